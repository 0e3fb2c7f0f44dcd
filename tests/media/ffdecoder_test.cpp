// TFFDecoder against the ffmpeg and ffprobe tools on media they make.
#include "media/ffdecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "media/ffinfo.h"
#include "media/sdrpicture.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::MakeMedia;
using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace {

// Two seconds at 25 pictures a second make 50 pictures, 40 ms apart. Tests below rest on these
// numbers: the 50 pictures of a full read, the key frame at 1200000 µs and the limits for cut
// files all change if the rate or length does. The trailing space lets further options be appended
// directly.
const char* const kVideo2s = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 ";
const char* const kSine2s = "-f lavfi -i sine=frequency=440:duration=2 ";

struct Sample {
    // The file name also becomes the name of the test case, with other characters turned to
    // underscores, so two samples must still differ after that change.
    const char* file;
    std::string args;
};

// One clip per container, each with its own codecs.
std::vector<Sample> ContainerSamples() {
    std::string v = kVideo2s, a = kSine2s;
    // Some tests take samples by position: 0 is the H.264 MP4, 1 the MPEG-4 Matroska file and 3
    // the MPEG-2 program stream. New entries belong at the end. The key frame test also needs the
    // "-g 10" of entry 0.
    return {
        {"h264.mp4", v + a +
                         "-pix_fmt yuv420p -c:v libx264 -g 10 -bf 2 -colorspace bt709 "
                         "-color_primaries bt709 -color_trc bt709 -c:a aac -b:a 64k -shortest"},
        {"mpeg4.mkv", v + a + "-pix_fmt yuv420p -c:v mpeg4 -q:v 4 -c:a libmp3lame -shortest"},
        {"mpeg4.avi", v + a + "-pix_fmt yuv420p -c:v mpeg4 -q:v 4 -c:a mp2 -shortest"},
        {"mpeg2.mpg",
         v + a + "-pix_fmt yuv420p -c:v mpeg2video -q:v 4 -aspect 16:9 -c:a mp2 -shortest"},
        {"h264.ts", v + a + "-pix_fmt yuv420p -c:v libx264 -g 10 -c:a mp2 -shortest"},
        {"vp8.webm", v + a + "-pix_fmt yuv420p -c:v libvpx -b:v 300k -c:a libvorbis -shortest"},
        {"flv1.flv",
         v + a + "-pix_fmt yuv420p -c:v flv -q:v 4 -c:a libmp3lame -ar 44100 -shortest"},
        // Motion JPEG keeps the full-range picture of JPEG itself.
        {"mjpeg.mov", v + a + "-pix_fmt yuvj420p -c:v mjpeg -q:v 3 -c:a pcm_s16le -shortest"},
    };
}

std::string MediaPath(const Sample& s) { return MakeMedia(s.file, s.args); }

// compare() cuts the count to the length of the text, so a text shorter than the prefix compares
// unequal instead of throwing.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Strips the end alone, which drops the carriage return that stays when a CRLF text is cut at the
// line feed.
std::string TrimText(std::string t) {
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    return t;
}

// Every picture of the first video stream as packed bgr24, decoded by the
// ffmpeg tool from the start, in order. (Its own -ss is not exact for every
// container, so it is no reference for seeking.)
std::vector<std::vector<uint8_t>> ToolPictures(const std::string& path, int width, int height,
                                               int limit = 0) {
    // The string serves as a byte buffer here: the raw pictures in it may hold zero bytes, so its
    // size counts, not a terminator.
    std::string out;
    // A limit of 0 means all pictures.
    std::string frames = limit > 0 ? " -frames:v " + std::to_string(limit) : "";
    // The passthrough mode keeps ffmpeg from repeating or dropping pictures to even out the rate.
    // Picture n here therefore pairs with entry n of ToolPositions, which the seek test needs.
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:v:0" + frames +
                   " -fps_mode passthrough -f rawvideo -pix_fmt bgr24 - 2>/dev/null",
               &out);
    // Raw video carries no headers, so the caller must know the size the tool puts out. At 160x120
    // a picture is 160 * 120 * 3 = 57600 bytes; with a wrong size the cuts below would fall at the
    // wrong places.
    size_t size = static_cast<size_t>(width) * height * 3;
    std::vector<std::vector<uint8_t>> pictures;
    // An incomplete picture at the end is dropped. Without the check for a size of 0 the loop
    // would never advance.
    for (size_t at = 0; size > 0 && at + size <= out.size(); at += size)
        pictures.emplace_back(out.begin() + at, out.begin() + at + size);
    return pictures;
}

// Gives an empty vector when the tool yields no picture. Compare then returns its worst values, so
// a failed tool run can't pass as a match.
std::vector<uint8_t> ToolPicture(const std::string& path, int width = 160, int height = 120) {
    auto pictures = ToolPictures(path, width, height, 1);
    return pictures.empty() ? std::vector<uint8_t>{} : pictures.front();
}

// The positions of all pictures of the first video stream, µs from the file's start.
std::vector<int64_t> ToolPositions(const std::string& path) {
    // The compact output has one line per record, its kind first, such as
    // "frame|best_effort_timestamp_time=0.040000" or "format|start_time=0.000000".
    std::string text;
    RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries "
        "format=start_time:frame=best_effort_timestamp_time -of compact " +
            ShellQuote(path),
        &text);
    // Times are collected first and shifted at the end, because ffprobe prints the format record
    // with the start time after the frames.
    std::vector<double> times;
    double origin = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = TrimText(text.substr(pos, end - pos));
        auto eq = line.find('=');
        // A frame without a timestamp is left out, which makes the list shorter than the list of
        // pictures. Tests that pair the two compare their sizes first.
        if (eq != std::string::npos && line.compare(eq + 1, 3, "N/A") != 0) {
            // atof stops at the first character that is not part of the number, so anything after
            // the value does no harm.
            double value = std::atof(line.c_str() + eq + 1);
            if (StartsWith(line, "frame|")) times.push_back(value);
            if (StartsWith(line, "format|")) origin = value;
        }
        pos = end + 1;
    }
    std::vector<int64_t> positions;
    // Rounding matters because the difference of two doubles may fall just below the whole
    // microsecond. With an origin of 1.4 s, a picture at 1.44 s has to become 40000, not 39999.
    for (double t : times) positions.push_back(std::llround((t - origin) * 1e6));
    return positions;
}

// The defaults are the worst result, so a comparison that can't be made fails every upper limit a
// test sets.
struct PictureDiff {
    double mean = 1e9;
    int max = 255;
};

// Compares our bitmap with a packed bgr24 picture of the same size.
PictureDiff Compare(const media::TBGRBitmap& ours, const std::vector<uint8_t>& tool) {
    PictureDiff d;
    size_t rowBytes = static_cast<size_t>(ours.Width) * 3;
    // A size mismatch leaves the defaults in place. This also keeps the loops from reading past
    // the end of the tool's picture.
    if (tool.size() != rowBytes * ours.Height || ours.Width <= 0) return d;
    // 3 or 4 bytes per pixel. The loop over c covers blue, green and red, so the fourth byte of a
    // 32-bit bitmap is not compared.
    int bpp = ours.BitsPerPixel / 8;
    double sum = 0;
    d.max = 0;
    for (int y = 0; y < ours.Height; ++y) {
        const uint8_t* row = ours.Row(y);
        for (int x = 0; x < ours.Width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Our rows are reached through Row() because the stride may exceed the pixel
                // bytes, while the tool's rows follow each other without padding. The bytes are
                // promoted to int before the subtraction, so the difference can be negative and
                // abs() sees its true size.
                int diff = std::abs(row[x * bpp + c] - tool[y * rowBytes + x * 3 + c]);
                sum += diff;
                d.max = std::max(d.max, diff);
            }
        }
    }
    // The mean is per colour byte, not per pixel: a picture in which one channel of three is off
    // by 3 everywhere has a mean of 1.
    d.mean = sum / (rowBytes * ours.Height);
    return d;
}

// Splits at CRLF only, so a lone line feed stays inside its line. A CRLF at the very end adds no
// empty line: "a\r\nb\r\n" gives "a" and "b". The info text test counts stream lines back from the
// end and depends on that.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// The folder name is built from the file name, so files of different names don't share a folder.
// An empty vector writes a file of zero bytes.
std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (fs::path(testsupport::FreshDir("media_decoder_" + name)) / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream is closed as the function returns, so the bytes are flushed before the caller
    // opens the path.
    return path;
}

// A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Each TEST_P of this suite runs once for every entry of ContainerSamples, with the output of
// ffprobe or ffmpeg as the reference.
class ContainerTest : public ::testing::TestWithParam<Sample> {};

TEST_P(ContainerTest, InfoTextHasTheFixedLineForms) {
    std::string path = MediaPath(GetParam());
    auto probe = testsupport::Probe(path);
    ASSERT_TRUE(probe);
    media::TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
    std::string text = decoder.FileInfoText();
    // Checked first because the subtraction below would wrap around on a text shorter than two
    // characters.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    auto lines = Lines(text);
    // Five fixed lines stand at the top and one per stream at the bottom. More lines may come
    // between them, hence "at least".
    ASSERT_GE(lines.size(), 5u + probe->streams.size()) << text;
    EXPECT_EQ(lines[0], "File Name: " + path);
    EXPECT_EQ(lines[1], "Format Name: " + probe->formatName);
    // The label is 18 characters long with its space, so a longer line proves that a name follows
    // it.
    EXPECT_TRUE(StartsWith(lines[2], "Format Long Name: ") && lines[2].size() > 18) << lines[2];
    EXPECT_EQ(lines[3],
              "File Size: " + media::FileSizeText(static_cast<int64_t>(fs::file_size(path))));

    std::smatch m;
    // Groups 1 to 4 are hours, minutes, seconds and milliseconds, 5 is the start time and 6 the
    // bit rate. The start may be negative.
    std::regex durationLine(
        R"(Duration: (\d\d):(\d\d):(\d\d)\.(\d\d\d), start: (-?\d+\.\d{6}), bitrate: (\d+) kb/s)");
    ASSERT_TRUE(std::regex_match(lines[4], m, durationLine)) << lines[4];
    double seconds =
        std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]) + std::stoi(m[4]) / 1000.0;
    // The text is rounded to milliseconds, which can move the value by half of one, 0.0005 s. The
    // extra 1e-9 covers the error of the double arithmetic.
    EXPECT_NEAR(seconds, probe->duration, 0.0005 + 1e-9);
    // Whole kilobits are cut, not rounded: 64999 bit/s must read as 64 kb/s.
    EXPECT_EQ(std::stoll(m[6]), probe->bitRate / 1000);

    // One line per stream at the end, naming its kind and codec.
    size_t first = lines.size() - probe->streams.size();
    for (size_t i = 0; i < probe->streams.size(); ++i) {
        const auto& ps = probe->streams[i];
        // The samples hold only video and audio streams, so whatever is not video is taken for
        // audio.
        std::string kind = ps.codecType == "video" ? "Video: " : "Audio: ";
        EXPECT_TRUE(StartsWith(lines[first + i], "Stream #0:" + std::to_string(i)))
            << lines[first + i];
        EXPECT_NE(lines[first + i].find(kind + ps.codecName), std::string::npos)
            << lines[first + i];
    }
}

TEST_P(ContainerTest, StreamInformationMatchesFfprobe) {
    std::string path = MediaPath(GetParam());
    auto probe = testsupport::Probe(path);
    ASSERT_TRUE(probe);
    media::TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
    EXPECT_EQ(decoder.VideoStreamCount(), probe->Count("video"));
    EXPECT_EQ(decoder.AudioStreamCount(), probe->Count("audio"));

    media::TFFFileInfo file = decoder.FileInfo();
    EXPECT_EQ(file.FormatName, probe->formatName);
    // Our duration counts microseconds and ffprobe gives seconds. The tolerance of 2 µs leaves
    // room for rounding on either side.
    EXPECT_NEAR(file.Duration / 1e6, probe->duration, 2e-6);
    // An unknown bit rate reads as -1 on our side, whereas the probe may give any value that is
    // not positive.
    EXPECT_EQ(file.BitRate, probe->bitRate > 0 ? probe->bitRate : -1);
    EXPECT_EQ(file.FileSize, static_cast<int64_t>(fs::file_size(path)));

    const auto* pv = probe->First("video");
    ASSERT_NE(pv, nullptr);
    media::TFFVideoStreamInfo v = decoder.VideoStreamInfo();
    ASSERT_TRUE(v.Found);
    EXPECT_EQ(v.CodecName, pv->codecName);
    EXPECT_EQ(v.Width, pv->width);
    EXPECT_EQ(v.Height, pv->height);
    EXPECT_EQ(v.BitRate, pv->bitRate > 0 ? pv->bitRate : -1);
    // Has to stop the test here, as the next check divides by it.
    ASSERT_GT(v.FrameRateDen, 0);
    EXPECT_NEAR(static_cast<double>(v.FrameRateNum) / v.FrameRateDen,
                testsupport::RateValue(pv->realFrameRate), 0.01);
    // Square pixels are the assumption when ffprobe names no aspect or gives "0:1". The MPEG-2
    // sample shows the difference: its 160x120 picture is made with an aspect of 16:9, so 1.778 is
    // expected there instead of 1.333.
    double dar = static_cast<double>(pv->width) / pv->height;
    if (!pv->displayAspect.empty() && pv->displayAspect != "0:1") {
        auto colon = pv->displayAspect.find(':');
        dar = std::stod(pv->displayAspect.substr(0, colon)) /
              std::stod(pv->displayAspect.substr(colon + 1));
    }
    EXPECT_NEAR(v.DisplayAspect, dar, 1e-9);

    const auto* pa = probe->First("audio");
    ASSERT_NE(pa, nullptr);
    media::TFFAudioStreamInfo a = decoder.AudioStreamInfo();
    ASSERT_TRUE(a.Found);
    EXPECT_EQ(a.CodecName, pa->codecName);
    EXPECT_EQ(a.Channels, pa->channels);
    EXPECT_EQ(a.SampleRate, pa->sampleRate);
    EXPECT_EQ(a.BitRate, pa->bitRate > 0 ? pa->bitRate : -1);

    // A stream number of the other kind is not taken for this kind.
    EXPECT_FALSE(decoder.VideoStreamInfo(a.StreamIndex).Found);
    // A stream that was not found must give -1 as its aspect too, so a caller can't mistake it for
    // a real ratio.
    EXPECT_EQ(decoder.VideoStreamInfo(a.StreamIndex).DisplayAspect, -1);
    EXPECT_FALSE(decoder.AudioStreamInfo(v.StreamIndex).Found);
}

TEST_P(ContainerTest, FirstPictureMatchesTheFfmpegTool) {
    std::string path = MediaPath(GetParam());
    auto tool = ToolPicture(path);
    media::TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
    ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
    // The sizes come from the decoded picture here, not from the stream information.
    EXPECT_EQ(decoder.PictureWidth(), 160);
    EXPECT_EQ(decoder.PictureHeight(), 120);

    media::TBGRBitmap bgr;
    ASSERT_TRUE(decoder.CopyToBitmap(bgr)) << decoder.LastError();
    EXPECT_EQ(bgr.BitsPerPixel, 24);
    EXPECT_GE(bgr.Stride, bgr.Width * 3);
    // The buffer covers the full stride of every row, the last one included.
    EXPECT_EQ(bgr.Pixels.size(), static_cast<size_t>(bgr.Stride) * bgr.Height);
    PictureDiff d = Compare(bgr, tool);
    // The tool's picture and ours need not agree to the bit: conversion to RGB may round
    // differently. A low mean together with a small maximum still catches a shifted, swapped or
    // wrongly ranged picture.
    EXPECT_LT(d.mean, 0.5);
    EXPECT_LE(d.max, 3);

    // The depth is changed after Decode. The next copy must deliver the same picture in the new
    // layout without decoding another.
    ASSERT_TRUE(decoder.SetBitsPerPixel(32));
    media::TBGRBitmap bgra;
    ASSERT_TRUE(decoder.CopyToBitmap(bgra));
    EXPECT_EQ(bgra.BitsPerPixel, 32);
    EXPECT_GE(bgra.Stride, bgra.Width * 4);
    d = Compare(bgra, tool);
    EXPECT_LT(d.mean, 0.5);
    // Compare ignores the fourth byte, so alpha is checked on its own: 255 in every pixel.
    bool opaque = true;
    for (int y = 0; y < bgra.Height; ++y)
        for (int x = 0; x < bgra.Width; ++x) opaque = opaque && bgra.Row(y)[x * 4 + 3] == 255;
    EXPECT_TRUE(opaque);
}

TEST_P(ContainerTest, SeekLandsOnThePictureTheToolGives) {
    std::string path = MediaPath(GetParam());
    auto positions = ToolPositions(path);
    // The last target, 1.96 s, needs a list that reaches near the end of the clip's 50 pictures.
    ASSERT_GT(positions.size(), 40u);
    auto pictures = ToolPictures(path, 160, 120);
    // From here on pictures and positions are paired by index, which is valid only when both lists
    // have the same length.
    ASSERT_EQ(pictures.size(), positions.size());
    media::TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
    // Forward, backward (both between pictures), near the end.
    for (double t : {1.23, 0.5, 1.96}) {
        SCOPED_TRACE(t);
        // Rounded because a product such as 1.23 * 1e6 need not be exact in a double, and cutting
        // it could lose a microsecond.
        int64_t target = std::llround(t * 1e6);
        ASSERT_TRUE(decoder.Seek(target)) << decoder.LastError();
        ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
        // The expected picture is the first one at or after the target, or the last one if there
        // is none. With pictures at 0, 40 ms and so on, 1.23 s leads to index 31 at 1.24 s, 0.5 s
        // to index 13 at 0.52 s, and 1.96 s to index 49 exactly.
        size_t index = 0;
        while (index + 1 < positions.size() && positions[index] < target) ++index;
        EXPECT_NEAR(decoder.FramePosition(), positions[index], 2);
        media::TBGRBitmap bgr;
        ASSERT_TRUE(decoder.CopyToBitmap(bgr));
        // The position alone could be right with the wrong picture behind it, so the pixels are
        // compared as well.
        EXPECT_LT(Compare(bgr, pictures[index]).mean, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, ContainerTest, ::testing::ValuesIn(ContainerSamples()),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "h264.mp4" becomes "h264_mp4".
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Every picture of a clip of varying frame rate, in order, at the tool's positions.
TEST(TFFDecoder, VariableFrameRatePositionsFollowTheFile) {
    // The filter keeps pictures 0 to 2 of every ten, and picture 17. Positions therefore run 0,
    // 40, 80, 400, 440, 480, 680, 800 ms and so on, with gaps of several lengths. The backslashes
    // keep ffmpeg from reading the commas as separators between filters.
    std::string path = MakeMedia(
        "vfr.mkv", std::string(kVideo2s) +
                       "-vf select='lt(mod(n\\,10)\\,3)+eq(n\\,17)' -fps_mode vfr -pix_fmt yuv420p "
                       "-c:v libx264 -g 5");
    auto positions = ToolPositions(path);
    ASSERT_GT(positions.size(), 10u);
    media::TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
    std::vector<int64_t> ours;
    while (decoder.Decode()) ours.push_back(decoder.FramePosition());
    EXPECT_TRUE(decoder.Eof());
    // Asking again after the end must keep failing and not start over.
    EXPECT_FALSE(decoder.Decode());
    ASSERT_EQ(ours.size(), positions.size());
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], positions[i], 2) << i;

    // A seek into a gap lands on the next picture.
    ASSERT_TRUE(decoder.Seek(std::llround(0.2 * 1e6)));
    // The target of 200 ms lies between the pictures at 80 ms and 400 ms, so the later one is
    // expected.
    ASSERT_TRUE(decoder.Decode());
    EXPECT_NEAR(decoder.FramePosition(), 400000, 2);
}

TEST(TFFDecoder, SeekPastTheEndGivesTheLastPicture) {
    std::string path = MediaPath(ContainerSamples()[0]);
    auto positions = ToolPositions(path);
    ASSERT_FALSE(positions.empty());
    media::TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path));
    // Five seconds is well beyond the two-second clip, yet the seek itself succeeds. The following
    // Decode then gives the last picture instead of failing.
    ASSERT_TRUE(decoder.Seek(5000000));
    ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
    EXPECT_NEAR(decoder.FramePosition(), positions.back(), 2);
    // The end is already reported together with the last picture; the next Decode has nothing left
    // to give.
    EXPECT_TRUE(decoder.Eof());
    EXPECT_FALSE(decoder.Decode());
    // Reading goes on after a seek back from the end.
    ASSERT_TRUE(decoder.Seek(0));
    // Seek itself has to clear the end state, before any further Decode.
    EXPECT_FALSE(decoder.Eof());
    ASSERT_TRUE(decoder.Decode());
    EXPECT_EQ(decoder.FramePosition(), positions.front());
}

TEST(TFFDecoder, KeyFrameSeekStopsAtTheKeyFrame) {
    std::string path = MediaPath(ContainerSamples()[0]);  // a key frame every 10 pictures
    media::TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path));
    // With a key frame every 10 pictures of 40 ms, they stand at 0, 400, 800, 1200 and 1600 ms.
    // The one before 1.5 s is at 1200000 µs; an exact seek would give the picture at 1520000 µs
    // instead.
    ASSERT_TRUE(decoder.Seek(1500000, media::TFFDecoder::kSeekKeyFrame));
    ASSERT_TRUE(decoder.Decode());
    EXPECT_EQ(decoder.FramePosition(), 1200000);
}

// Picture files last one frame, so the import can tell them from video.
TEST(TFFDecoder, StillPictureReadsOneFrameDuration) {
    struct Case {
        const char* file;
        const char* args;
    } cases[] = {
        {"still.png", "-f lavfi -i testsrc2=size=64x48 -frames:v 1"},
        {"still.jpg", "-f lavfi -i testsrc2=size=64x48 -frames:v 1 -pix_fmt yuvj420p"},
        {"still.mp4", "-f lavfi -i testsrc2=size=64x48 -frames:v 1 -pix_fmt yuv420p -c:v libx264"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = MakeMedia(c.file, c.args);
        media::TFFDecoder decoder;
        ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
        std::string text = decoder.FileInfoText();
        auto at = text.find("Duration: ");
        ASSERT_NE(at, std::string::npos);
        // "Duration: " is 10 characters long and the time after it 12. One picture at the source's
        // default rate of 25 a second lasts 40 ms.
        EXPECT_EQ(text.substr(at + 10, 12), "00:00:00.040");
        EXPECT_EQ(decoder.FileInfo().Duration, 40000);
        // 100 ms is past the whole 40 ms of the file, and still the one picture has to come.
        ASSERT_TRUE(decoder.Seek(100000));
        EXPECT_TRUE(decoder.Decode()) << decoder.LastError();
        EXPECT_EQ(decoder.PictureWidth(), 64);
    }
}

TEST(TFFDecoder, AudioOnlyFileYieldsNoPicture) {
    struct Case {
        const char* file;
        const char* args;
    } cases[] = {
        {"tone.mp3", "-f lavfi -i sine=duration=1 -c:a libmp3lame"},
        {"tone.wav", "-f lavfi -i sine=duration=1"},
        // The cover picture of a song is no video.
        {"cover.mp3",
         "-f lavfi -i sine=duration=1 -f lavfi -i color=red:s=64x64:d=0.04 -map 0 -map 1 -c:a "
         "libmp3lame -c:v mjpeg -pix_fmt yuvj420p -disposition:v attached_pic -id3v2_version 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = MakeMedia(c.file, c.args);
        media::TFFDecoder decoder;
        ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
        EXPECT_EQ(decoder.VideoStreamCount(), 0);
        EXPECT_EQ(decoder.AudioStreamCount(), 1);
        // A seek succeeds even though there is no picture to find; the lack of video shows in
        // Decode.
        EXPECT_TRUE(decoder.Seek(100000));
        EXPECT_FALSE(decoder.Decode());
        // A failed Decode must leave a text, and the prefix tells that it comes from the decoder.
        EXPECT_TRUE(StartsWith(decoder.LastError(), "decoder: ")) << decoder.LastError();
        EXPECT_TRUE(decoder.Eof());  // a caller waiting for the end stops
        EXPECT_FALSE(decoder.HasFrame());
        media::TBGRBitmap bitmap;
        EXPECT_FALSE(decoder.CopyToBitmap(bitmap));
        EXPECT_FALSE(decoder.VideoStreamInfo().Found);
        // The sine source runs at 44100 Hz by default, and none of the three commands changes
        // that.
        EXPECT_EQ(decoder.AudioStreamInfo().SampleRate, 44100);
    }
}

// Files whose container gives no duration (a raw H.264 stream, a WebM as a
// browser's recorder writes it, an AVI with damaged headers) last as far as
// their stream goes: that is how long a conversion of them runs.
TEST(TFFDecoder, UnknownDurationIsReadToTheEndOfTheStream) {
    // All three files are made while this array is initialised, before the first case runs.
    const struct {
        const char* name;
        std::string path;
        double seconds;
    } cases[] = {
        {"raw h264", MakeMedia("raw.h264", std::string(kVideo2s) + "-pix_fmt yuv420p -c:v libx264"),
         2},
        {"live webm",
         MakeMedia("live.webm", std::string(kVideo2s) + kSine2s +
                                    "-pix_fmt yuv420p -c:v libvpx -b:v 200k "
                                    "-c:a libopus -live 1"),
         2},
        {"avi without lengths",
         testsupport::MakeDamagedAvi(testsupport::AviDamage::IndexAndLengths), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto probe = testsupport::Probe(c.path);
        ASSERT_TRUE(probe);
        ASSERT_LT(probe->duration, 0);  // the premise: ffprobe knows none either
        media::TFFDecoder decoder;
        ASSERT_TRUE(decoder.LoadFile(c.path)) << decoder.LastError();
        // The wider tolerance of 0.1 s suits a length measured from the stream and not read from a
        // header.
        EXPECT_NEAR(decoder.FileInfo().Duration / 1e6, c.seconds, 0.1);
        EXPECT_EQ(decoder.FileInfoText().find("\r\nDuration: N/A"), std::string::npos)
            << decoder.FileInfoText();
        // The file is still read from its start.
        int frames = 0;
        while (decoder.Decode()) ++frames;
        // At 25 pictures a second this is 50 for the first two cases and 75 for the AVI. Fewer
        // would mean that finding the duration had used up pictures and the reading had not gone
        // back to the start.
        EXPECT_EQ(frames, int(c.seconds * 25));
    }
}

// An AVI whose index is zeroed: the import's probe (seek, two pictures, a
// copy) reads it as the tool does, the seek falling back to the start.
TEST(TFFDecoder, DamagedAviIndexIsReadWithoutACrash) {
    const std::string path = testsupport::MakeDamagedAvi(testsupport::AviDamage::Index);
    const auto tool = ToolPictures(path, 160, 120);
    ASSERT_GE(tool.size(), 70u);  // the premise: the tool reads it
    media::TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
    // The result is left unchecked on purpose of the test's premise: with a zeroed index it
    // matters only that the two decodes below succeed.
    decoder.Seek(100000, 0);
    ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
    ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
    // Set between Decode and the copy, so the picture already decoded has to come out with 32
    // bits.
    decoder.SetBitsPerPixel(32);
    media::TBGRBitmap bgr;
    ASSERT_TRUE(decoder.CopyToBitmap(bgr)) << decoder.LastError();
    EXPECT_EQ(bgr.Width, 160);
    EXPECT_EQ(bgr.Height, 120);
    // Seeking on goes on working.
    for (int64_t at : {2000000, 500000, 0}) {
        // Forward, back and to the start. Only the arrival of some picture is asked for here, not
        // its position.
        ASSERT_TRUE(decoder.Seek(at)) << decoder.LastError();
        EXPECT_TRUE(decoder.Decode()) << at;
    }
}

// A transport stream cut in the middle of a group of pictures: the first
// pictures can't be decoded, later ones can.
TEST(TFFDecoder, UndecodableFirstPicturesArePassedBy) {
    // A key frame every 25 pictures puts them at 0 and 1 s. A cut at a third of the file is meant
    // to fall between the two, so that the first pictures left lack the key frame they build on.
    std::string whole = MakeMedia(
        "gop.ts", std::string(kVideo2s) + "-pix_fmt yuv420p -c:v libx264 -g 25 -bf 0 -an");
    auto bytes = ReadBytes(whole);
    // A transport stream consists of 188-byte packets, and rounding down makes the cut file begin
    // with a whole one. For 100000 bytes: a third is 33333, which holds 177 packets, so the cut is
    // at 33276.
    size_t cut = (bytes.size() / 3) / 188 * 188;
    std::string path = WriteBytes("cut.ts", std::vector<uint8_t>(bytes.begin() + cut, bytes.end()));
    // The tool passes over the undecodable pictures too, so its first output is the one our first
    // Decode has to match.
    auto tool = ToolPicture(path);
    ASSERT_FALSE(tool.empty());
    media::TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
    ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
    media::TBGRBitmap bgr;
    ASSERT_TRUE(decoder.CopyToBitmap(bgr));
    EXPECT_LT(Compare(bgr, tool).mean, 0.5);
}

// A picture stored on its side with a display matrix is decoded upright,
// as the ffmpeg tool shows it, and its sizes are the upright ones.
TEST(TFFDecoder, TurnedPicturesComeUpright) {
    const struct {
        int degrees;
        bool mirror;
        // True for the quarter turns, where width and height change places. A mirror alone keeps
        // the sides as they are.
        bool sidesSwap;
    } cases[] = {{90, false, true},
                 {180, false, false},
                 {270, false, true},
                 {0, true, false},
                 {90, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.degrees) + (c.mirror ? " mirrored" : ""));
        const std::string path = testsupport::MakeTurnedClip(160, 90, c.degrees, c.mirror);
        // A 160x90 clip turned by 90 or 270 degrees comes out as 90x160.
        const int w = c.sidesSwap ? 90 : 160, h = c.sidesSwap ? 160 : 90;
        // ffmpeg applies the display matrix by default, so w and h must be the upright sizes; the
        // stored ones would cut the raw output wrongly.
        const auto tool = ToolPictures(path, w, h, 1);
        ASSERT_EQ(tool.size(), 1u);
        media::TFFDecoder decoder;
        ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
        const media::TFFVideoStreamInfo info = decoder.VideoStreamInfo();
        EXPECT_EQ(info.Width, w);
        EXPECT_EQ(info.Height, h);
        // The aspect has to turn with the picture: 90 / 160 = 0.5625 for a quarter turn.
        EXPECT_NEAR(info.DisplayAspect, static_cast<double>(w) / h, 1e-9);
        ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
        EXPECT_EQ(decoder.PictureWidth(), w);
        EXPECT_EQ(decoder.PictureHeight(), h);
        for (int bits : {24, 32}) {
            decoder.SetBitsPerPixel(bits);
            media::TBGRBitmap bgr;
            ASSERT_TRUE(decoder.CopyToBitmap(bgr));
            // Asserted before the comparison so that a wrong size is reported as such and not as a
            // huge mean difference.
            ASSERT_EQ(bgr.Width, w);
            ASSERT_EQ(bgr.Height, h);
            EXPECT_LT(Compare(bgr, tool.front()).mean, 0.5) << bits << " bits";
        }
    }
}

TEST(TFFDecoder, BrokenFilesFailWithoutACrash) {
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(20261215);
    std::vector<uint8_t> noise(64 * 1024);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    std::string mp4 = MediaPath(ContainerSamples()[0]);  // index at the end
    // Half of this file is written below as the truncated case. Since the index is at the end,
    // that half has lost it and can't be opened.
    auto mp4Bytes = ReadBytes(mp4);
    struct Case {
        std::string name;
        std::string path;
    } cases[] = {
        {"zero bytes", WriteBytes("zero.mp4", {})},
        {"random bytes", WriteBytes("noise.avi", noise)},
        {"random bytes, no extension", WriteBytes("noise", noise)},
        {"truncated mp4",
         WriteBytes("cut.mp4", std::vector<uint8_t>(mp4Bytes.begin(),
                                                    mp4Bytes.begin() + mp4Bytes.size() / 2))},
        {"missing file", (fs::path(testsupport::MediaDir()) / "no-such-file.mkv").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        media::TFFDecoder decoder;
        // The checks after this one fix the state left by a failed load: the decoder is closed,
        // each call on it fails quietly, the info text is empty and the duration is -1.
        ASSERT_FALSE(decoder.LoadFile(c.path));
        EXPECT_TRUE(StartsWith(decoder.LastError(), "decoder: ")) << decoder.LastError();
        EXPECT_FALSE(decoder.IsOpen());
        EXPECT_FALSE(decoder.Decode());
        EXPECT_FALSE(decoder.Seek(0));
        EXPECT_EQ(decoder.FileInfoText(), "");
        EXPECT_EQ(decoder.FileInfo().Duration, -1);
    }
}

// Files with damaged bytes inside: reading goes on to the end, seeking still works.
TEST(TFFDecoder, DamagedFilesAreReadToTheEnd) {
    // One generator serves all samples in turn, so the damage done to a file also depends on the
    // samples before it.
    std::mt19937 random(7);
    for (const auto& sample : ContainerSamples()) {
        SCOPED_TRACE(sample.file);
        auto bytes = ReadBytes(MediaPath(sample));
        ASSERT_GT(bytes.size(), 4096u);
        // Runs of noise over the middle of the file; the head stays readable.
        for (int run = 0; run < 40; ++run) {
            // Starts fall from a quarter of the file up to three quarters: for 100000 bytes, from
            // 25000 to 74999. Forty runs of 24 bytes each may overlap.
            size_t at = bytes.size() / 4 + random() % (bytes.size() / 2);
            for (size_t k = at; k < std::min(at + 24, bytes.size()); ++k)
                bytes[k] = static_cast<uint8_t>(random());
        }
        std::string path = WriteBytes(std::string("damaged-") + sample.file, bytes);
        media::TFFDecoder decoder;
        // Damage may be bad enough to stop the file from opening. That is accepted as long as an
        // error text is given.
        if (!decoder.LoadFile(path)) {
            EXPECT_TRUE(StartsWith(decoder.LastError(), "decoder: "));
            continue;
        }
        // The limit of 1000, against the clip's 50 pictures, turns a decoder that never reaches
        // the end into a failed test and not a hanging one.
        int frames = 0;
        while (decoder.Decode() && frames < 1000) ++frames;
        EXPECT_TRUE(decoder.Eof());
        EXPECT_LT(frames, 1000);
        // Neither call has to succeed in a damaged file, but once a picture has come, it must be
        // possible to copy it at its reported size.
        if (decoder.Seek(1000000) && decoder.Decode()) {
            media::TBGRBitmap bgr;
            EXPECT_TRUE(decoder.CopyToBitmap(bgr));
            EXPECT_EQ(bgr.Width, decoder.PictureWidth());
        }
    }
}

// Files cut short, whose heads still open: every picture that is there comes, then the end.
TEST(TFFDecoder, TruncatedFilesDecodeWhatIsThere) {
    std::string v = kVideo2s;
    struct Case {
        const char* file;
        std::string args;
    } cases[] = {
        {"head.mp4", v + "-pix_fmt yuv420p -c:v libx264 -movflags +faststart"},
        {"head.mkv", v + "-pix_fmt yuv420p -c:v mpeg4"},
        {"head.mpg", v + "-pix_fmt yuv420p -c:v mpeg2video"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The index of the MP4 is moved to the front by "+faststart", so its first half still
        // opens. In the test of broken files the same cut makes the load fail.
        auto bytes = ReadBytes(MakeMedia(c.file, c.args));
        std::string path =
            WriteBytes(std::string("cut-") + c.file,
                       std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
        media::TFFDecoder decoder;
        ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
        int frames = 0;
        while (decoder.Decode()) ++frames;
        EXPECT_GT(frames, 5);
        // The whole clip has 50 pictures, so half the bytes must give fewer.
        EXPECT_LT(frames, 50);
        EXPECT_TRUE(decoder.Eof());
        // Running out of pictures leaves a text in LastError as well, even though it is a normal
        // end of the loop.
        EXPECT_TRUE(StartsWith(decoder.LastError(), "decoder: "));
        // A seek to the missing half gives the last picture there is.
        ASSERT_TRUE(decoder.Seek(1800000));
        EXPECT_TRUE(decoder.Decode());
        EXPECT_LT(decoder.FramePosition(), 1800000);
    }
}

TEST(TFFDecoder, OneInstanceReadsManyFilesInTurn) {
    auto samples = ContainerSamples();
    std::string mp4 = MediaPath(samples[0]);
    std::string mkv = MediaPath(samples[1]);
    std::string tone = MakeMedia("tone.wav", "-f lavfi -i sine=duration=1");
    std::string zero = WriteBytes("zero.mkv", {});
    media::TFFDecoder decoder;
    // The second round makes the MP4 follow the Matroska file, and each file gets opened again by
    // a decoder that has had it before.
    for (int round = 0; round < 2; ++round) {
        // The order puts an audio file and an unreadable one between the two videos, so a picture,
        // size or stream left over from an earlier file would show.
        for (const std::string& path : {mp4, tone, zero, mkv}) {
            SCOPED_TRACE(path);
            bool opened = decoder.LoadFile(path);
            EXPECT_EQ(opened, path != zero);
            // Loading alone gives no picture, and the one of the file before must be gone.
            EXPECT_EQ(decoder.HasFrame(), false);
            bool video = path == mp4 || path == mkv;
            EXPECT_EQ(decoder.Decode(), video);
            if (video) {
                media::TBGRBitmap bgr;
                ASSERT_TRUE(decoder.CopyToBitmap(bgr));
                EXPECT_LT(Compare(bgr, ToolPicture(path)).mean, 0.5);
                EXPECT_EQ(decoder.FileName(), path);
            }
            // Also called after the failed load of the empty file, where nothing is open to close.
            decoder.CloseFile();
            EXPECT_FALSE(decoder.IsOpen());
            EXPECT_FALSE(decoder.HasFrame());
            EXPECT_EQ(decoder.FileInfoText(), "");
        }
    }
}

// Instances share nothing: two threads read two files at once, each as alone.
TEST(TFFDecoder, InstancesOnTwoThreadsReadAsAlone) {
    auto samples = ContainerSamples();
    // The files are made here, before the second thread starts, so the threads only read them.
    std::vector<std::string> paths = {MediaPath(samples[0]), MediaPath(samples[3])};
    auto readAll = [](const std::string& path, std::vector<int64_t>& positions,
                      std::vector<uint8_t>& last) {
        media::TFFDecoder decoder;
        // A failed load leaves both outputs empty, and the check for 50 positions below reports
        // it.
        if (!decoder.LoadFile(path)) return;
        media::TBGRBitmap bgr;
        while (decoder.Decode()) {
            positions.push_back(decoder.FramePosition());
            // Overwritten with each picture, so after the loop it holds the pixels of the last one
            // copied.
            if (decoder.CopyToBitmap(bgr)) last = bgr.Pixels;
        }
    };
    // Each run writes to its own elements, index 0 on this thread and index 1 on the other, so no
    // lock is needed.
    std::vector<int64_t> alone[2], together[2];
    std::vector<uint8_t> aloneLast[2], togetherLast[2];
    for (int i = 0; i < 2; ++i) readAll(paths[i], alone[i], aloneLast[i]);
    std::thread other([&] { readAll(paths[1], together[1], togetherLast[1]); });
    readAll(paths[0], together[0], togetherLast[0]);
    // Has to come before the comparisons, which read what the other thread writes.
    other.join();
    for (int i = 0; i < 2; ++i) {
        // Guards against two runs that are equal only because both are empty.
        EXPECT_EQ(alone[i].size(), 50u);
        EXPECT_EQ(together[i], alone[i]);
        EXPECT_TRUE(togetherLast[i] == aloneLast[i]);
    }
}

TEST(TFFDecoder, DvdLocatorIsNotOpenedAsAFile) {
    media::TFFDecoder decoder;
    // The text has the form of a locator with options, not a path, and must be refused with an
    // ordinary decoder error.
    EXPECT_FALSE(decoder.LoadFile(
        "opendvd:/tmp|Title=1,FromChapter=1,ToChapter=1,AudioID=128,SubtitleID=0,AudioChannels=2,"
        "Deinterlace=0"));
    EXPECT_TRUE(StartsWith(decoder.LastError(), "decoder: "));
}

// ---- HDR pictures shown as SDR, fields detected

TEST(SdrFilterText, MapsHlgAndPqOnly) {
    // This part is the same for every HDR source. Only the three input settings before it follow
    // the stream's tags.
    const std::string tail =
        ":t=linear:npl=203,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:param=0.7:"
        "desat=0:peak=4.926,zscale=t=bt709:m=bt709:r=tv,format=yuv420p";
    struct Case {
        // The braces below fill transfer, primaries and matrix in this order. Only the transfer
        // decides: BT.2020 primaries with an smpte170m transfer get no filter.
        media::TSourceColour colour;
        std::string text;
    } cases[] = {
        {{"", "", ""}, ""},
        {{"bt709", "bt709", "bt709"}, ""},
        {{"smpte170m", "bt2020", "bt2020nc"}, ""},
        {{"arib-std-b67", "bt2020", "bt2020nc"},
         "zscale=tin=arib-std-b67:pin=bt2020:min=bt2020nc" + tail},
        // Untagged colours of an HDR stream are BT.2020's.
        {{"smpte2084", "", "unknown"}, "zscale=tin=smpte2084:pin=bt2020:min=bt2020nc" + tail},
        {{"smpte2084", "smpte432", "bt709"}, "zscale=tin=smpte2084:pin=smpte432:min=bt709" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour.Transfer);
        EXPECT_EQ(media::SdrFilterText(c.colour), c.text);
        // An empty filter text and "not HDR" have to mean the same.
        EXPECT_EQ(media::IsHdr(c.colour), !c.text.empty());
    }
}

// The ffmpeg tool's first picture of `path` through `filters`, packed bgr24.
std::vector<uint8_t> ToolFilteredPicture(const std::string& path, const std::string& filters) {
    // The output is returned uncut and unchecked; Compare turns away a picture of the wrong size.
    std::string out;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) + " -map 0:v:0 -frames:v 1 -vf " +
                   ShellQuote(filters) + " -f rawvideo -pix_fmt bgr24 - 2>/dev/null",
               &out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// The parameter is the transfer's name as libav writes it, used both to make the clip and to check
// the tag read back.
class HdrTest : public ::testing::TestWithParam<const char*> {};

TEST_P(HdrTest, PicturesLookAsTheirSdrMaster) {
    const std::string transfer = GetParam();
    const std::string path = testsupport::MakeHdrClip(320, 180, transfer);
    const auto master = ToolPicture(testsupport::MakeSdrMaster(320, 180), 320, 180);
    // The HDR clip as the tool decodes it with no tone mapping, kept as the measure of how wrong
    // an unmapped picture looks.
    const auto untouched = ToolPicture(path, 320, 180);
    media::TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
    const media::TFFVideoStreamInfo info = decoder.VideoStreamInfo();
    EXPECT_EQ(info.Colour.Transfer, transfer);
    EXPECT_EQ(info.Colour.Primaries, "bt2020");
    EXPECT_EQ(info.Colour.Matrix, "bt2020nc");
    ASSERT_TRUE(decoder.Decode()) << decoder.LastError();
    media::TBGRBitmap bgr;
    ASSERT_TRUE(decoder.CopyToBitmap(bgr)) << decoder.LastError();
    // The picture the tool makes from the same filter text...
    EXPECT_LT(Compare(bgr, ToolFilteredPicture(path, media::SdrFilterText(info.Colour))).mean, 1.5);
    // ... which is near the master, where the untouched picture is far off.
    const double mapped = Compare(bgr, master).mean;
    EXPECT_LT(mapped, 20);
    // If the decoder skipped the mapping, both differences would be about equal and this would
    // fail. With a mapped difference of 10, the untouched one must exceed 30.
    EXPECT_GT(testsupport::MeanDifference(untouched, master), 3 * mapped);
}

INSTANTIATE_TEST_SUITE_P(Transfers, HdrTest, ::testing::Values("arib-std-b67", "smpte2084"),
                         [](const auto& info) {
                             // The transfer names contain hyphens, which GoogleTest does not
                             // accept in test names, so short names stand in.
                             return std::string(info.param) == "smpte2084" ? "PQ" : "HLG";
                         });

// A damaged Matroska header's colour tags (255: no value libav knows) read
// as none, and the pictures decode as the tool decodes them.
TEST(TFFDecoder, ColourTagsOutsideTheirTablesReadAsNone) {
    const std::string plain =
        MakeMedia("colour_tags.mkv",
                  "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -pix_fmt yuv420p -c:v mpeg4 "
                  "-color_trc bt709 -color_primaries bt709 -colorspace bt709");
    const std::string path =
        testsupport::MakePatchedMedia("colour_tags_255.mkv", plain, [&](std::string& bytes) {
            // TransferCharacteristics, Primaries, MatrixCoefficients: one byte each.
            for (const char* id : {"\x55\xba\x81", "\x55\xbb\x81", "\x55\xb1\x81"}) {
                // Each pattern is the two-byte element ID followed by \x81, the Matroska size
                // field for one byte of data. The value itself is thus at offset 3.
                const size_t at = bytes.find(id);
                // Stops the test when a tag is absent, so that it can't pass on a file that was
                // never changed.
                if (at == std::string::npos) throw std::runtime_error("no colour tag in " + plain);
                // One byte replaces another, so the file keeps its length and the sizes and
                // offsets stored in it stay valid.
                bytes[at + 3] = '\xff';
            }
        });
    auto transfer = [](const std::string& file) {
        std::string text;
        RunCommand(
            "ffprobe -v error -select_streams v:0 -show_entries stream=color_transfer "
            "-of csv=p=0 " +
                ShellQuote(file),
            &text);
        // Keeps the first line of the output without its line end; npos, when there is none, keeps
        // the whole text.
        return text.substr(0, text.find_first_of("\r\n"));
    };
    // Shows that the tag was there before the patch, so an empty value later on comes from the
    // damage and not from a file made without tags.
    ASSERT_EQ(transfer(plain), "bt709");
    ASSERT_EQ(transfer(path), "unknown") << "libav knows no such value";
    media::TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
    const media::TSourceColour colour = decoder.VideoStreamInfo().Colour;
    // The decoder gives an empty string where ffprobe prints "unknown".
    EXPECT_EQ(colour.Transfer, "");
    EXPECT_EQ(colour.Primaries, "");
    EXPECT_EQ(colour.Matrix, "");
    ASSERT_TRUE(decoder.Decode());
    media::TBGRBitmap bgr;
    ASSERT_TRUE(decoder.CopyToBitmap(bgr));
    EXPECT_LT(Compare(bgr, ToolPicture(path, 160, 120)).mean, 0.5);
}

TEST(TFFDecoder, SdrPicturesAreLeftAsTheyAre) {
    const std::string path = testsupport::MakeSdrMaster(320, 180);
    media::TFFDecoder decoder;
    ASSERT_TRUE(decoder.LoadFile(path)) << decoder.LastError();
    EXPECT_EQ(decoder.VideoStreamInfo().Colour.Transfer, "bt709");
    ASSERT_TRUE(decoder.Decode());
    media::TBGRBitmap bgr;
    ASSERT_TRUE(decoder.CopyToBitmap(bgr));
    // The tight limit shows that no tone mapping took place: the picture must equal the tool's
    // plain decoding.
    EXPECT_LT(Compare(bgr, ToolPicture(path, 320, 180)).mean, 0.5);
}

TEST(TFFDecoder, FieldOrderComesFromTheStreamElseFromWatchingIt) {
    struct Case {
        std::string path;
        // What the stream's own data say, and what DetectFieldOrder finds from the pictures.
        media::TFieldOrder stream, watched;
    } cases[] = {
        {testsupport::MakeInterlacedClip(352, 288, 25, 2, "mpg"), media::TFieldOrder::TopFirst,
         media::TFieldOrder::TopFirst},
        // MPEG-4 in AVI says nothing of fields.
        {testsupport::MakeInterlacedClip(352, 288, 25, 2, "avi"), media::TFieldOrder::Unknown,
         media::TFieldOrder::TopFirst},
        {MakeMedia("progressive.avi", "-f lavfi -i " +
                                          testsupport::CameraPictures(352, 288, 25, 2) +
                                          " -pix_fmt yuv420p -c:v mpeg4 -q:v 2"),
         media::TFieldOrder::Unknown, media::TFieldOrder::Progressive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        media::TFFDecoder decoder;
        ASSERT_TRUE(decoder.LoadFile(c.path)) << decoder.LastError();
        // Asked before DetectFieldOrder runs, so this value comes from the stream alone.
        EXPECT_EQ(decoder.VideoStreamInfo().FieldOrder, c.stream);
        EXPECT_EQ(decoder.DetectFieldOrder(50), c.watched);
    }
    media::TFFDecoder closed;
    // With no file open there is nothing to watch, and the answer is Unknown instead of an error.
    EXPECT_EQ(closed.DetectFieldOrder(50), media::TFieldOrder::Unknown);
}

TEST(TFFDecoder, BitsPerPixelIs24Or32) {
    media::TFFDecoder decoder;
    EXPECT_EQ(decoder.BitsPerPixel(), 24);
    EXPECT_FALSE(decoder.SetBitsPerPixel(16));
    // A refused value leaves the earlier setting in place. None of this needs an open file.
    EXPECT_EQ(decoder.BitsPerPixel(), 24);
    EXPECT_TRUE(decoder.SetBitsPerPixel(32));
    EXPECT_EQ(decoder.BitsPerPixel(), 32);
}

TEST(TFFDecoder, LoadLibrariesNeedsTheDataFolder) {
    media::TFFDecoder decoder;
    EXPECT_FALSE(
        decoder.LoadLibraries((fs::path(testsupport::MediaDir()) / "no-such-folder").string()));
    EXPECT_TRUE(StartsWith(decoder.LastError(), "decoder: "));
    // The same instance must still load after the failed attempt above.
    EXPECT_TRUE(decoder.LoadLibraries(testsupport::MediaDir()));
    // Asked of the class and not of the instance, and only after the call that has to succeed.
    EXPECT_TRUE(media::TFFDecoder::LibrariesLoaded());
}

}  // namespace
