// The picture tools as a user sees them in the output: a turn, the film
// filters, effects beside borders. Our encoder and the ffmpeg tool convert
// the same source with the same option text; both outputs are read with
// ffprobe and the tool's own decoder and filters (idet).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "conversion/effecthooks.h"
#include "conversion/optionbuilder.h"
#include "sources/fileimport.h"
#include "tests/conversion/runtasks.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace {

constexpr const char* kProfile = "MP4 - MPEG-4 Video (H.264)";

struct Converted {
    std::string ours, tool, options;
};

// `source` through the MP4 profile at the source's size and automatic frame
// rate, with `choose` changing the item first; by our encoder (its effect
// hooks attached) and by the tool from the same option text.
Converted Convert(const std::string& source, const std::string& dirName,
                  const std::function<void(TDVDItem&)>& choose, bool tool = true) {
    Converted c;
    const int index = convtest::ProfileIndex(kProfile);
    const TFormat& profile = convtest::Shipped()[index];
    media::TFFDecoder decoder;
    auto item = ImportVideoFile(decoder, source, profile, index, 1);
    EXPECT_TRUE(item) << source;
    if (!item) return c;
    decoder.CloseFile();
    item->OutputWidth = item->OutputHeight = -1;
    item->FrameRate = 0;
    item->VideoBitrate = 2000000;
    choose(*item);
    const std::string dir = testsupport::FreshDir(dirName);
    TBatchValues batch;
    batch.OutputFolder = dir;
    batch.Processors = 2;
    const media::TOutputOptions out = BuildOutputOptions(*item, batch);
    const media::TInputOptions in = BuildInputOptions(*item);
    c.options = out.Options;
    c.ours = out.FileName;
    TJobList list;
    list.push_back(std::move(item));
    const std::vector<int> taskItems{0};
    effects::TRendererState state;
    media::TFFEncoder encoder;
    AttachEffectHooks(encoder, list, taskItems, state);
    const int task = encoder.AddTask(in.FileName, in);
    EXPECT_GE(task, 0) << encoder.LastErrorMsg();
    EXPECT_GE(encoder.SetOutput(task, out.FileName, out), 0) << encoder.LastErrorMsg();
    EXPECT_EQ(convtest::RunQueuedTasks(encoder), "") << out.Options;
    if (!tool) return c;
    fs::create_directories(dir + "/tool");
    c.tool = dir + "/tool/" + fs::path(out.FileName).filename().string();
    std::string log;
    const int status =
        RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y" + in.Options + " -i " +
                       ShellQuote(in.FileName) + out.Options + " " + ShellQuote(c.tool) + " 2>&1",
                   &log);
    EXPECT_EQ(status, 0) << "the tool refused " << out.Options << ": " << log;
    return c;
}

std::string Probe(const std::string& path, const std::string& entries) {
    std::string text;
    RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=" +
                   entries + " -of csv=p=0 " + ShellQuote(path),
               &text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The luma of a file's picture at `seconds`, as the tool decodes it.
struct Gray {
    int width = 0, height = 0;
    std::string pixels;
    int At(int x, int y) const {
        return static_cast<unsigned char>(pixels[static_cast<size_t>(y) * width + x]);
    }
};
Gray PictureAt(const std::string& path, double seconds = 0.5) {
    Gray g;
    std::sscanf(Probe(path, "width,height").c_str(), "%d,%d", &g.width, &g.height);
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", seconds);
    RunCommand("ffmpeg -nostdin -v error -ss " + std::string(at) + " -i " + ShellQuote(path) +
                   " -frames:v 1 -f rawvideo -pix_fmt gray -",
               &g.pixels);
    EXPECT_EQ(g.pixels.size(), static_cast<size_t>(g.width) * g.height) << path;
    return g;
}

// A still, lopsided picture: black, with a white block in the top left
// corner and a grey one along the bottom edge.
std::string LopsidedClip() {
    return testsupport::MakeMedia(
        "lopsided_160x96.mp4",
        "-f lavfi -i color=c=black:s=160x96:r=25:d=1 -vf "
        "drawbox=x=0:y=0:w=40:h=24:color=white:t=fill,"
        "drawbox=x=60:y=80:w=100:h=16:color=gray:t=fill -pix_fmt yuv420p -c:v libx264 -qp 0");
}

TEST(PictureTools, ATurnOf90DegreesTurnsThePictureAndItsFrame) {
    for (int rotation : {90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const Converted c = Convert(LopsidedClip(), "turn_" + std::to_string(rotation),
                                    [rotation](TDVDItem& item) { item.Rotation = rotation; });
        for (const std::string& file : {c.ours, c.tool}) {
            SCOPED_TRACE(file);
            const Gray g = PictureAt(file);
            if (g.pixels.empty()) continue;
            const bool swapped = rotation != 180;
            EXPECT_EQ(g.width, swapped ? 96 : 160);
            EXPECT_EQ(g.height, swapped ? 160 : 96);
            // Where the white top-left block and the grey bottom strip went.
            int wx = 10, wy = 10;  // white, in the turned picture
            int gx = 0, gy = 0;    // grey
            if (rotation == 90) wx = 96 - 12, wy = 20, gx = 8, gy = 120;
            if (rotation == 180) wx = 160 - 20, wy = 96 - 12, gx = 40, gy = 8;
            if (rotation == 270) wx = 12, wy = 160 - 20, gx = 96 - 8, gy = 40;
            EXPECT_GT(g.At(wx, wy), 200) << "white block";
            EXPECT_GT(g.At(gx, gy), 90) << "grey strip";
            EXPECT_LT(g.At(gx, gy), 170) << "grey strip";
            // The untouched corner stays black.
            EXPECT_LT(g.At(g.width - 1 - wx, wy), 30);
        }
    }
}

// The luma of every picture of a file, as the tool decodes it.
std::vector<std::string> Pictures(const std::string& path, int width, int height) {
    std::string raw;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) +
                   " -vsync passthrough -f rawvideo -pix_fmt gray -",
               &raw);
    std::vector<std::string> pictures;
    const size_t size = static_cast<size_t>(width) * height;
    for (size_t at = 0; at + size <= raw.size(); at += size)
        pictures.push_back(raw.substr(at, size));
    return pictures;
}

// How far the picture of `file` that is least like any picture of the film
// lies from its nearest one (mean luma difference): a picture woven from two
// film frames is like neither.
double WorstMatch(const std::string& file, const std::vector<std::string>& film) {
    const std::vector<std::string> pictures = Pictures(file, 320, 240);
    EXPECT_FALSE(pictures.empty()) << file;
    double worst = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The film frame of the same time, or one beside it.
        const size_t near = i * film.size() / std::max<size_t>(pictures.size(), 1);
        double best = 1e9;
        for (size_t j = near >= 3 ? near - 3 : 0; j < std::min(film.size(), near + 4); ++j) {
            int64_t sum = 0;
            for (size_t k = 0; k < film[j].size(); ++k)
                sum += std::abs(int(static_cast<unsigned char>(pictures[i][k])) -
                                int(static_cast<unsigned char>(film[j][k])));
            best = std::min(best, double(sum) / film[j].size());
        }
        worst = std::max(worst, best);
    }
    return worst;
}

// The pictures the tool's interlace detector calls interlaced, judging each
// with those around it (idet's multi-frame count).
int CombedPictures(const std::string& file) {
    std::string log;
    RunCommand("ffmpeg -nostdin -hide_banner -i " + ShellQuote(file) +
                   " -vf idet -f null - 2>&1 | grep 'Multi frame'",
               &log);
    int tff = -1, bff = -1;
    const size_t at = log.find("TFF:");
    EXPECT_NE(at, std::string::npos) << log;
    if (at != std::string::npos) std::sscanf(log.c_str() + at, "TFF: %d BFF: %d", &tff, &bff);
    return tff + bff;
}

TEST(PictureTools, PulledDownFilmComesBackAt23976WithoutCombing) {
    // Film at 23.976 fps with camera-like detail, and the same film 3:2
    // pulled down to 29.97 fps video as an NTSC disc holds it; the stream
    // says nothing of its fields.
    const std::string frames = "testsrc2=size=320x240:rate=24000/1001:duration=4,gblur=sigma=1.5";
    const std::string master = testsupport::MakeMedia(
        "film_320x240.mkv", "-f lavfi -i " + frames + " -pix_fmt yuv420p -c:v libx264 -qp 0");
    const std::string source = testsupport::MakeMedia(
        "telecined_320x240.mp4",
        "-i " + ShellQuote(master) +
            " -vf telecine=pattern=23 -pix_fmt yuv420p -c:v libx264 -crf 12");
    ASSERT_EQ(Probe(source, "r_frame_rate"), "30000/1001");
    media::TFFDecoder decoder;
    const int index = convtest::ProfileIndex(kProfile);
    auto item = ImportVideoFile(decoder, source, convtest::Shipped()[index], index, 1);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->SourceTelecined) << "found as the interlace is";

    const Converted c = Convert(source, "detelecine", [](TDVDItem&) {});
    EXPECT_NE(c.options.find("fieldmatch"), std::string::npos) << c.options;
    // Without the film filters: the same rate by dropping pictures, combed
    // ones among them.
    const Converted dropped = Convert(
        source, "detelecine_off",
        [](TDVDItem& i) {
            i.DetelecineMode = TDetelecine::Off;
            i.FrameRate = 24000.0 / 1001;
        },
        false);
    const std::vector<std::string> film = Pictures(master, 320, 240);
    ASSERT_EQ(film.size(), 96u);
    const double combed = WorstMatch(dropped.ours, film);
    EXPECT_GT(CombedPictures(dropped.ours), 40);
    for (const std::string& file : {c.ours, c.tool}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Probe(file, "avg_frame_rate"), "24000/1001");
        int frames = 0;
        std::sscanf(Probe(file, "nb_read_frames").c_str(), "%d", &frames);
        EXPECT_NEAR(frames, 96, 1) << "one picture per film frame";
        // Every picture is one film frame again, none woven from two.
        const double worst = WorstMatch(file, film);
        EXPECT_LT(worst, 1.2) << "a combed picture";
        EXPECT_LT(worst * 3, combed);
        // The tool's interlace detector, over picture after picture, finds
        // no combing either (the pictures dropped to the rate combs 3 of 4).
        EXPECT_EQ(CombedPictures(file), 0);
    }

    // Plain progressive and interlaced video at the same rate are not film.
    for (const std::string& video :
         {testsupport::MakeMedia("progressive_ntsc_320x240.mp4",
                                 "-f lavfi -i " + testsupport::CameraPictures(320, 240, 30, 2) +
                                     " -pix_fmt yuv420p -c:v libx264 -crf 12 -r 30000/1001"),
          testsupport::MakeInterlacedClip(320, 240, 30, 2, "avi")}) {
        SCOPED_TRACE(video);
        auto plain = ImportVideoFile(decoder, video, convtest::Shipped()[index], index, 1);
        ASSERT_TRUE(plain);
        EXPECT_FALSE(plain->SourceTelecined);
    }
}

TEST(PictureTools, CleanedUpGreyPicturesHaveNoColourLeft) {
    const std::string source = testsupport::MakeMedia(
        "colour_bars_320x240.mp4", "-f lavfi -i " + testsupport::CameraPictures(320, 240, 25, 1) +
                                       " -pix_fmt yuv420p -c:v libx264 -crf 30");
    const Converted c = Convert(source, "cleanup", [](TDVDItem& item) {
        item.Denoise = TDenoise::Strong;
        item.Deblock = true;
        item.Grayscale = true;
    });
    EXPECT_NE(c.options.find("hqdn3d=8:6:12:9,deblock,hue=s=0"), std::string::npos) << c.options;
    for (const std::string& file : {c.ours, c.tool}) {
        SCOPED_TRACE(file);
        std::string stats;
        RunCommand("ffprobe -v error -f lavfi -i " + ShellQuote("movie=" + file + ",signalstats") +
                       " -show_entries frame_tags=lavfi.signalstats.UMIN,lavfi.signalstats.UMAX,"
                       "lavfi.signalstats.VMIN,lavfi.signalstats.VMAX -of csv=p=0",
                   &stats);
        int frames = 0;
        for (size_t at = 0; at < stats.size();) {
            size_t end = stats.find('\n', at);
            if (end == std::string::npos) end = stats.size();
            int umin = 0, umax = 255, vmin = 0, vmax = 255;
            if (std::sscanf(stats.c_str() + at, "%d,%d,%d,%d", &umin, &umax, &vmin, &vmax) == 4) {
                ++frames;
                EXPECT_GE(umin, 124);
                EXPECT_LE(umax, 132);
                EXPECT_GE(vmin, 124);
                EXPECT_LE(vmax, 132);
            }
            at = end + 1;
        }
        EXPECT_GE(frames, 20);
    }
}

TEST(PictureTools, BarsStayBlackUnderBrightness) {
    // 4:3 into a 16:9 frame smaller than the source: side borders, the
    // effect on the output's pictures.
    const std::string source = testsupport::MakeMedia(
        "mid_grey_640x480.mp4",
        "-f lavfi -i color=c=0x606060:s=640x480:r=25:d=1 -pix_fmt yuv420p -c:v libx264 -qp 0");
    auto make = [](int brightness) {
        return [brightness](TDVDItem& item) {
            item.SizeAsSource = false;  // the frame chosen, as the size box sets it
            item.OutputWidth = 320;
            item.OutputHeight = 180;
            item.AspectChoice = "16:9";
            item.Brightness = brightness;
        };
    };
    const Converted plain = Convert(source, "bars_plain", make(0), false);
    const Converted bright = Convert(source, "bars_bright", make(80), false);
    const Gray p = PictureAt(plain.ours), b = PictureAt(bright.ours);
    ASSERT_EQ(b.width, 320);
    ASSERT_EQ(b.height, 180);
    for (int y : {10, 90, 170}) {
        for (int x : {2, 20, 300, 317}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_LE(b.At(x, y), 20) << "a border";
        }
        EXPECT_GT(b.At(160, y), p.At(160, y) + 40) << "the picture is brighter";
    }
}

}  // namespace
