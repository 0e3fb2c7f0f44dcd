/*
 * Pins down the text, file name, join flag and picture hooks that BuildOutputOptions derives from
 * one item and the batch values, and with them the smaller helpers for input options, crops, pads,
 * rates and numbers. The usual path is to take ExampleItem, change a few fields, build, and then
 * compare either the whole text, a slice of it or single pieces through Has. The fixture supplies
 * a folder named after the running test, because the built name depends on the files already
 * there, and a batch that keeps a test's changes until that test ends. Building can write into the
 * item, so table cases begin with a new one. The expected strings fix the order of options and
 * filters too, so moving a piece in the builder shows up here.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <functional>

#include "conversion/optionbuilder.h"
#include "conversion/sourcepicture.h"
#include "sources/itemrules.h"
#include "tests/support/testmedia.h"

namespace {

// The ".mp4" example item: a 640 x 480 source at the profile values 640 x 480,
// 1000 kbit/s, 128 kbit/s, 44100 Hz, 2 channels, 25 fps, untrimmed 10 s.
TDVDItem ExampleItem() {
    TDVDItem item;
    item.Info.AspectCode = 999;
    item.ProfileName = "MP4";
    item.SourceFile = "/videos/clip.avi";
    // The built path follows OutputFileName: OutputFolderRules changes that field alone and the
    // file name changes with it. The two start out equal, and LongNamesAreCutBetweenCharacters
    // sets both again.
    item.OutputName = item.OutputFileName = "clip_avi_Output_1";
    item.OutputExt = ".mp4";
    item.SourceWidth = 640;
    item.SourceHeight = 480;
    item.OutputWidth = 640;
    item.OutputHeight = 480;
    // The ratio as text, 640 / 480 with fifteen significant digits, the form DecimalText gives. It
    // has to be changed along with the source size when a test wants another picture shape, since
    // the shape is read from here and not from the pixel counts.
    item.SourceAspectText = "1.33333333333333";
    item.AspectChoice = "Auto";
    item.SourceFrameRate = 25;
    item.FrameRate = 25;
    // The base for automatic video rates: with VideoBitrate at -1 the expected values in
    // AutomaticVideoRates are multiples of these 2000 kbit/s.
    item.SourceVideoBitrate = 2000000;
    item.SourceVideoCodec = "mpeg4";
    item.VideoBitrate = 1000000;
    // Differs from the output's 44100 Hz, so a test can tell a rate taken from the source (-ar
    // 48000) from the item's own.
    item.SourceSampleRate = 48000;
    item.SampleRate = 44100;
    item.AudioBitrate = 128000;
    item.SourceChannels = 2;
    item.Channels = 2;
    item.VideoEncoder = "libx264";
    item.AudioEncoder = "aac";
    // Times are in microseconds: 10000000 comes out as "-t 10". TrimStart keeps its default, which
    // the input options print as "-ss 0".
    item.Duration = item.TrimEnd = 10000000;
    return item;
}

// GoogleTest makes a new fixture object for each test, so changes to `batch` cannot reach another
// test. Within one test they stay, and a block that follows another must set the values it depends
// on. Tables that change the batch per case work on a copy instead.
class OptionBuilderTest : public ::testing::Test {
protected:
    // The test's name goes into the folder name so that tests do not see one another's files. An
    // output file left in the folder would turn an expected "clip_avi_Output_1.mp4" into a
    // "_(new_1)" name.
    void SetUp() override {
        folder =
            testsupport::FreshDir(std::string("builder_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "/";
        batch.OutputFolder = folder;
        // Shows up in the expected texts as "-threads 4", and also as "pools=4" for libx265 and
        // "lp=4" for SVT-AV1. Changing it here means changing those strings.
        batch.Processors = 4;
    }
    // Takes the item by plain reference because building writes a resolved output size back into
    // it. Tests that need other batch values per case call BuildOutputOptions directly with their
    // copy.
    media::TOutputOptions Build(TDVDItem& item) { return BuildOutputOptions(item, batch); }
    std::string folder;
    TBatchValues batch;
};

// Matches whole words: the piece must stand between blanks, so "-r 30" is not found in "-r
// 30000/1001" or "-r 30.5". The added blank lets the last option match; the first one matches
// because AppendOption puts a blank before what it adds.
bool Has(const std::string& options, const std::string& piece) {
    return (options + " ").find(" " + piece + " ") != std::string::npos;
}

// The one test that compares a complete option text, and so the order of all pieces for a plain
// item. The others look at slices or single pieces and lean on this one for the rest.
TEST_F(OptionBuilderTest, TheMp4Example) {
    TDVDItem item = ExampleItem();
    auto out = Build(item);
    // The expected text below names "aac", so a library with another AAC encoder stops here with
    // the reason instead of failing on a long string comparison.
    ASSERT_EQ(AacEncoderName(), "aac") << "Debian's libavcodec has no libfaac";
    EXPECT_EQ(
        out.Options,
        " -b:v 1000k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a aac -astrict experimental -c:v libx264"
        " -aspect 1.33333333333333 -t 10 -vf \"scale=640:480\" -threads 4");
    EXPECT_EQ(out.FileName, folder + "clip_avi_Output_1.mp4");
    EXPECT_FALSE(out.Join);
    EXPECT_FALSE(out.VideoInputHook);
    EXPECT_FALSE(out.VideoOutputHook);
    EXPECT_EQ(out.VideoHookBitsPixel, 24);
}

// Today's encoders keep their container, take their speed preset, the
// pixel format players decode and Apple's tag; the profile's traits add HDR
// and a fast start.
TEST_F(OptionBuilderTest, TodaysEncoders) {
    struct Case {
        const char* ext;
        const char* video;
        const char* audio;
        const char* traits;
        const char* codecs;  // from -c:a on, up to -aspect
        const char* tail;    // from -t on
    };
    // The processor count of 4 is written in up to two places: "-threads 4" in each tail, and once
    // more in the encoder's own form, "pools=4" among the libx265 parameters or "lp=4" after
    // -threads for SVT-AV1. Matroska rows also carry "-c:s copy" between the span and the filters.
    // The MPEG4 row shows that .mkv turns that choice into libx264.
    const Case cases[] = {
        {".mp4", "LIBX265", "AAC", "",
         "-c:a aac -astrict experimental -c:v libx265 -pix_fmt yuv420p -profile:v main -preset faster"
         " -x265-params log-level=error:pools=4 -tag:v hvc1",
         "-t 10 -vf \"scale=640:480\" -threads 4"},
        {".mp4", "LIBX265", "AAC", "HDR",
         "-c:a aac -astrict experimental -c:v libx265 -pix_fmt yuv420p10le -profile:v main10 -preset faster"
         " -x265-params log-level=error:pools=4 -tag:v hvc1",
         "-t 10 -vf \"scale=640:480\" -threads 4"},
        {".mkv", "LIBX265", "AC3", "",
         "-c:a ac3 -c:v libx265 -pix_fmt yuv420p -profile:v main -preset faster -x265-params log-level=error:pools=4",
         "-t 10 -c:s copy -vf \"scale=640:480\" -threads 4"},
        {".mkv", "LIBSVTAV1", "LIBOPUS", "",
         "-c:a libopus -c:v libsvtav1 -pix_fmt yuv420p -preset 8",
         "-t 10 -c:s copy -vf \"scale=640:480\" -threads 4 -svtav1-params lp=4"},
        {".mkv", "MPEG4", "AAC", "", "-c:a aac -astrict experimental -c:v libx264",
         "-t 10 -c:s copy -vf \"scale=640:480\" -threads 4"},
        {".mp4", "LIBSVTAV1", "AAC", "",
         "-c:a aac -astrict experimental -c:v libsvtav1 -pix_fmt yuv420p -preset 8",
         "-t 10 -vf \"scale=640:480\" -threads 4 -svtav1-params lp=4"},
        {".webm", "LIBSVTAV1", "LIBOPUS", "",
         "-c:a libopus -c:v libsvtav1 -pix_fmt yuv420p -preset 8",
         "-t 10 -vf \"scale=640:480\" -threads 4 -svtav1-params lp=4"},
        {".webm", "LIBVPX-VP9", "LIBOPUS", "",
         "-c:a libopus -c:v libvpx-vp9 -pix_fmt yuv420p -deadline good -cpu-used 4 -row-mt 1",
         "-t 10 -vf \"scale=640:480\" -threads 4"},
        {".webm", "LIBVPX-VP9", "LIBOPUS", "FastStart",
         "-c:a libopus -c:v libvpx-vp9 -pix_fmt yuv420p -deadline good -cpu-used 4 -row-mt 1 -cues_to_front 1",
         "-t 10 -vf \"scale=640:480\" -threads 4"},
        {".webm", "LIBVPX", "LIBVORBIS", "",
         "-c:a libvorbis -c:v libvpx -deadline good -cpu-used 4 -auto-alt-ref 0 -lag-in-frames 0",
         "-t 10 -vf \"scale=640:480\" -threads 4"},
        {".mp4", "H264", "AAC", "FastStart",
         "-c:a aac -astrict experimental -c:v libx264 -movflags +faststart",
         "-t 10 -vf \"scale=640:480\" -threads 4"},
    };
    for (const Case& c : cases) {
        TDVDItem item = ExampleItem();
        item.OutputExt = c.ext;
        item.VideoEncoder = c.video;
        item.AudioEncoder = c.audio;
        item.ExtraText = c.traits;
        const std::string options = Build(item).Options;
        SCOPED_TRACE(std::string(c.ext) + " " + c.video + " " + c.traits + ":" + options);
        // Two anchors cut the text: the codec options lie between them, while the rates before
        // -c:a and the ratio after -aspect are left to other tests. Both must be found, or the
        // positions used in substr would be meaningless.
        const size_t codecs = options.find(" -c:a "), aspect = options.find(" -aspect ");
        ASSERT_NE(codecs, std::string::npos);
        ASSERT_NE(aspect, std::string::npos);
        // The slice starts one past the blank before -c:a and ends ahead of the blank before
        // -aspect, so the expected strings have no blanks at their ends.
        EXPECT_EQ(options.substr(codecs + 1, aspect - codecs - 1), c.codecs);
        // Runs to the end of the text, so an option appended after the thread settings by mistake
        // makes the comparison fail.
        EXPECT_EQ(options.substr(options.find(" -t ") + 1), c.tail);
    }
}

TEST_F(OptionBuilderTest, NumbersUseAPointWhateverTheLocale) {
    // A German locale writes 12.5 as "12,5", which would break both the rate and the ratio in the
    // option text. The test is skipped where the locale can be neither found nor made, since a run
    // in the C locale would prove nothing.
    if (!testsupport::GermanLocale() || !std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale here, nor localedef and the locales package to make one";
    TDVDItem item = ExampleItem();
    item.FrameRate = 12.5;
    auto out = Build(item);
    // setlocale changes the whole process, so the C locale returns right after the build and ahead
    // of the checks; later tests in the same run then format their numbers as usual.
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(Has(out.Options, "-r 12.5")) << out.Options;
    EXPECT_TRUE(Has(out.Options, "-aspect 1.33333333333333")) << out.Options;
}

// The rest of the item is complete, so the profile name "---" alone empties the record. An empty
// FileName together with empty Options is how a caller can recognise this result.
TEST_F(OptionBuilderTest, NoProfileGivesAnEmptyRecord) {
    TDVDItem item = ExampleItem();
    item.ProfileName = "---";
    auto out = Build(item);
    EXPECT_EQ(out.FileName, "");
    EXPECT_EQ(out.Options, "");
    EXPECT_FALSE(out.Join);
}

TEST_F(OptionBuilderTest, SameAsSourceSizeIsWrittenIntoTheItem) {
    TDVDItem item = ExampleItem();
    // A size of -1 by -1 means the source's size. It is resolved during the build and stored in
    // the item, so a second build of the same item sees 720 x 576 and no longer -1.
    item.OutputWidth = item.OutputHeight = -1;
    item.SourceWidth = 720;
    item.SourceHeight = 576;
    // The returned record is dropped on purpose: the sizes written into the item are what is
    // checked.
    Build(item);
    EXPECT_EQ(item.OutputWidth, 720);
    EXPECT_EQ(item.OutputHeight, 576);
}

// A table of single rules. Each case names its change to the item or the batch, the pieces that
// must be in the text and those that must not. A new rule usually needs just a new row.
TEST_F(OptionBuilderTest, PieceRules) {
    struct Case {
        const char* what;
        std::function<void(TDVDItem&, TBatchValues&)> change;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"six channels of a stereo source give two",
         [](TDVDItem& i, TBatchValues&) { i.Channels = 6; },
         {"-ac 2"},
         {}},
        {"six channels of a 5.1 source stay 5.1 in MP4",
         [](TDVDItem& i, TBatchValues&) {
             i.Channels = 6;
             // The source must have six channels as well, because the output gets no more than the
             // source has: in the case before this one, six wanted from a stereo source came out
             // as two.
             i.SourceChannels = 6;
         },
         {"-ac 6"},
         {}},
        {"six channels of a 5.1 source give two in MP3",
         [](TDVDItem& i, TBatchValues&) {
             i.Channels = 6;
             i.SourceChannels = 6;
             i.OutputExt = ".avi";
             // MP3 carries no 5.1 sound, so the same six-channel wish that AAC in MP4 keeps is
             // brought down to two here.
             i.AudioEncoder = "MP3";
         },
         {"-ac 2"},
         {}},
        {"six channels give two on a DVD",
         [](TDVDItem& i, TBatchValues& b) {
             i.Channels = 6;
             i.SourceChannels = 6;
             i.OutputExt = ".dvd";
             b.NormIndex = 1;
         },
         {"-ac 2"},
         {}},
        {"smart channels of a 5.1 source give two",
         [](TDVDItem& i, TBatchValues&) {
             i.Channels = -1;
             // Automatic channels stop at two: a 5.1 source gives 2 here and the mono source of
             // the next case gives 1. Six channels have to be chosen by name.
             i.SourceChannels = 6;
         },
         {"-ac 2"},
         {}},
        {"automatic channels of a mono source",
         [](TDVDItem& i, TBatchValues&) {
             i.Channels = -1;
             i.SourceChannels = 1;
         },
         {"-ac 1"},
         {}},
        {"a source without channels gives no -ac",
         [](TDVDItem& i, TBatchValues&) {
             i.Channels = -1;
             // With no channel count in the source there is no number to write, and the option is
             // left out altogether instead of becoming "-ac 0".
             i.SourceChannels = 0;
         },
         {},
         {"-ac"}},
        {"volume", [](TDVDItem& i, TBatchValues&) { i.Volume = 512; }, {"-vol 512"}, {}},
        {"automatic sample rate takes the source's",
         [](TDVDItem& i, TBatchValues&) { i.SampleRate = -1; },
         {"-ar 48000"},
         {}},
        {"audio 64k", [](TDVDItem& i, TBatchValues&) { i.AudioBitrate = 64000; }, {"-b:a 64k"}, {}},
        {"audio 192k",
         [](TDVDItem& i, TBatchValues&) { i.AudioBitrate = 192000; },
         {"-b:a 192k"},
         {}},
        {"audio 320k falls back",
         [](TDVDItem& i, TBatchValues&) { i.AudioBitrate = 320000; },
         {"-b:a 128k"},
         {}},
        {"automatic audio falls back",
         [](TDVDItem& i, TBatchValues&) { i.AudioBitrate = -1; },
         {"-b:a 128k"},
         {}},
        {"VBR highest",
         [](TDVDItem&, TBatchValues& b) {
             b.VbrChecked = true;
             // Index 0 is the best quality and 2 the lowest: for libx264 the CRF goes 18, 23, 28,
             // where a smaller number means better pictures. The -b:v option has to disappear,
             // since a bit rate beside the CRF would ask for two kinds of rate control at once.
             b.VbrIndex = 0;
         },
         {"-c:v libx264 -crf 18"},
         {"-b:v", "-qscale", "-preset"}},
        {"VBR medium",
         [](TDVDItem&, TBatchValues& b) {
             b.VbrChecked = true;
             b.VbrIndex = 1;
         },
         {"-c:v libx264 -crf 23"},
         {"-b:v", "-qscale"}},
        {"VBR lowest",
         [](TDVDItem&, TBatchValues& b) {
             b.VbrChecked = true;
             b.VbrIndex = 2;
         },
         {"-c:v libx264 -crf 28"},
         {"-b:v", "-qscale"}},
        {"automatic frame rate 29.97002997",
         [](TDVDItem& i, TBatchValues&) {
             i.FrameRate = 0;
             // A decimal reading of 30000/1001, which is 29.97002997..., so the exact ratio is
             // written and not the rounded number.
             i.SourceFrameRate = 29.97002997;
         },
         {"-r 30000/1001"},
         {}},
        {"automatic frame rate 11",
         [](TDVDItem& i, TBatchValues&) {
             i.FrameRate = 0;
             // Below the range that is kept as it is, which AutomaticFrameRates shows beginning at
             // 12, so film's 24000/1001 is taken instead.
             i.SourceFrameRate = 11;
         },
         {"-r 24000/1001"},
         {}},
        {"automatic frame rate 25",
         [](TDVDItem& i, TBatchValues&) {
             i.FrameRate = 0;
             i.SourceFrameRate = 25;
         },
         {"-r 25"},
         {}},
        {"dts",
         [](TDVDItem& i, TBatchValues&) {
             i.OutputExt = ".avi";
             // The profile's name is not the encoder's: ffmpeg calls its DTS encoder "dca" and
             // counts it as experimental, hence the -astrict piece that MP3 below must not have.
             i.AudioEncoder = "DTS";
         },
         {"-c:a dca -astrict experimental"},
         {}},
        {"mp3",
         [](TDVDItem& i, TBatchValues&) {
             i.OutputExt = ".avi";
             i.AudioEncoder = "MP3";
         },
         {"-c:a libmp3lame"},
         {"-astrict"}},
        {"xvid",
         [](TDVDItem& i, TBatchValues&) {
             i.OutputExt = ".avi";
             i.VideoEncoder = "XVID";
         },
         {"-c:v libxvid"},
         {"-threads"}},
        {"h264 name",
         [](TDVDItem& i, TBatchValues&) {
             i.OutputExt = ".avi";
             i.VideoEncoder = "H264";
         },
         {"-c:v libx264", "-threads 4"},
         {}},
        {"Smart Fit encoders are cleared",
         [](TDVDItem& i, TBatchValues&) {
             i.OutputExt = ".avi";
             i.VideoEncoder = "Smart Fit";
             // "Smart Fit" and "-1" both stand for no choice. Neither may reach the text as an
             // encoder name, so no -c:v or -c:a is written and the container's own default
             // applies.
             i.AudioEncoder = "-1";
         },
         {},
         {"-c:v", "-c:a"}},
        {"Default encoders leave the choice to the container",
         [](TDVDItem& i, TBatchValues&) {
             i.OutputExt = ".avi";
             i.VideoEncoder = "Default";
             i.AudioEncoder = "Default";
         },
         {},
         {"-c:v", "-c:a"}},
        {"one processor gives one thread",
         [](TDVDItem&, TBatchValues& b) { b.Processors = 1; },
         {"-threads 1"},
         {"-threads 4"}},
        {"subtitles disabled",
         [](TDVDItem& i, TBatchValues&) { i.SubtitleIndex = 1; },
         {"-sn"},
         {"-c:s"}},
        {"mkv copies subtitles",
         [](TDVDItem& i, TBatchValues&) { i.OutputExt = ".MKV"; },
         {"-c:s copy", "-c:v libx264"},
         {"-sn"}},
        {"no subtitle options in DVD mode",
         [](TDVDItem& i, TBatchValues& b) {
             i.OutputExt = ".mkv";
             i.SubtitleIndex = 1;
             // DVD mode wins over the two settings above it: without it .mkv would give "-c:s
             // copy" and a SubtitleIndex of 1 would give "-sn".
             b.DvdMode = true;
         },
         {},
         {"-sn", "-c:s"}},
        {"webm",
         [](TDVDItem& i, TBatchValues&) { i.OutputExt = ".webm"; },
         {"-f webm", "-c:v libvpx", "-c:a libvorbis"},
         {}},
        {"wmv",
         [](TDVDItem& i, TBatchValues&) { i.OutputExt = ".wmv"; },
         {"-c:v wmv2", "-c:a wmav2"},
         {}},
        {"wma",
         [](TDVDItem& i, TBatchValues&) { i.OutputExt = ".wma"; },
         {"-vn", "-c:a wmav2"},
         {}},
        {"ogg",
         [](TDVDItem& i, TBatchValues&) { i.OutputExt = ".ogg"; },
         {"-c:v libtheora", "-c:a libvorbis"},
         {}},
        {"flv keeps 22050",
         [](TDVDItem& i, TBatchValues&) {
             i.OutputExt = ".flv";
             i.SampleRate = 22050;
         },
         {"-ar 22050"},
         {}},
        {"flv moves 48000 to 44100",
         [](TDVDItem& i, TBatchValues&) {
             i.OutputExt = ".flv";
             // FLV sound runs at 44100 Hz or its fractions such as 22050, so 48000 has to move to
             // 44100 while the 22050 of the case before is left alone.
             i.SampleRate = 48000;
         },
         {"-ar 44100"},
         {}},
        {"no span when no length is known",
         [](TDVDItem& i, TBatchValues&) { i.Duration = i.TrimEnd = -1; },
         {},
         {"-t"}},
        {"pal dv takes 25 frames a second",
         [](TDVDItem& i, TBatchValues&) {
             i.OutputExt = ".dv";
             i.OutputWidth = 720;
             // The frame picks the DV system: 720 x 576 goes with 25 frames a second, which
             // overrides the chosen 30.
             i.OutputHeight = 576;
             i.FrameRate = 30;
         },
         {"-r 25"},
         {"-r 30", "-target"}},
        {"ntsc dv takes 29.97 frames a second",
         [](TDVDItem& i, TBatchValues&) {
             i.OutputExt = ".dv";
             i.OutputWidth = 720;
             // With 480 lines the system is NTSC, so the example's 25 frames a second give way to
             // 30000/1001.
             i.OutputHeight = 480;
         },
         {"-r 30000/1001"},
         {"-r 25", "-target"}},
        {"mpeg-1 with the pal norm is a video cd",
         [](TDVDItem& i, TBatchValues& b) {
             i.OutputExt = ".mpg";
             i.VideoEncoder = "MPEG1VIDEO";
             // NormIndex 1 stands for PAL and 2 for NTSC. With an MPEG-1 encoder an .mpg becomes a
             // Video CD and not a DVD, and its fixed 1150k replaces the item's 1000k.
             b.NormIndex = 1;
         },
         {"-target pal-vcd", "-b:v 1150k"},
         {"-target pal-dvd", "-c:v mpeg2video"}},
        {"mpeg-1 with the ntsc norm is a video cd",
         [](TDVDItem& i, TBatchValues& b) {
             i.OutputExt = ".mpg";
             i.VideoEncoder = "MPEG1VIDEO";
             b.NormIndex = 2;
         },
         {"-target ntsc-vcd", "-b:v 1150k"},
         {"-target ntsc-dvd", "-c:v mpeg2video"}},
        {"mov keeps a chosen audio encoder",
         [](TDVDItem& i, TBatchValues& b) {
             i.OutputExt = ".mov";
             i.AudioEncoder = "MP3";
             b.AudioEncoderIndex = 2;
         },
         {"-c:a libmp3lame"},
         {}},
        {"mov with the first audio encoder takes AAC",
         [](TDVDItem& i, TBatchValues& b) {
             i.OutputExt = ".mov";
             i.AudioEncoder = "MP3";
             // The item is the same as in the case before and the batch's index alone differs: 2
             // keeps the item's MP3, 0 replaces it with AAC.
             b.AudioEncoderIndex = 0;
         },
         {"-c:a aac"},
         {}},
        {"rm10", [](TDVDItem& i, TBatchValues&) { i.OutputExt = ".rm10"; }, {"-c:v rv10"}, {}},
    };
    for (const auto& c : cases) {
        TDVDItem item = ExampleItem();
        // A copy, so what one case does to the batch is gone for the next. BuildOutputOptions is
        // called directly below because Build would use the fixture's batch.
        TBatchValues b = batch;
        c.change(item, b);
        auto out = BuildOutputOptions(item, b);
        for (const auto& piece : c.present)
            EXPECT_TRUE(Has(out.Options, piece)) << c.what << ": " << out.Options;
        // The same blank-bounded search as in Has. A bare name such as "-ac" or "-b:v" matches
        // whatever value follows it and so forbids the option itself, while "-r 30" forbids just
        // that value. For the same reason "-t" does not trip over "-target".
        for (const auto& piece : c.absent)
            EXPECT_EQ((out.Options + " ").find(" " + piece + " "), std::string::npos)
                << c.what << ": " << out.Options;
    }
}

// Quality-based video speaks each encoder's own scale; an encoder that reads
// none keeps the bit rate.
TEST_F(OptionBuilderTest, QualityInTheEncodersOwnScale) {
    // Each encoder has its own scale and direction: a lower -crf or MPEG-4 -q:v is better, while
    // for Theora a higher -q:v is. Values outside the scale are brought to its ends, 0 to 1 for
    // SVT-AV1 and 99 to 31 for MPEG-4. For VP8 the ceiling is 640 x 480 x 25 = 7680000 bits a
    // second, and the top of the quantiser range lies 12 above the bottom, as in 8 to 20 and 36 to
    // 48.
    struct Case {
        const char* ext;
        const char* encoder;
        int level;       // the VBR box, -1 off
        double quality;  // a value of one's own, -1 none
        const char* expected;
    } cases[] = {
        {".mp4", "libx264", 0, -1, "-c:v libx264 -crf 18"},
        {".mp4", "libx264", 2, -1, "-c:v libx264 -crf 28"},
        {".mp4", "libx264", 0, 30, "-c:v libx264 -crf 30"},
        {".mkv", "libx265", 1, -1, "-c:v libx265 -crf 26"},
        {".mkv", "libsvtav1", 0, -1, "-c:v libsvtav1 -crf 24"},
        {".mkv", "libsvtav1", -1, 0, "-c:v libsvtav1 -crf 1"},
        {".webm", "libvpx-vp9", 2, -1, "-c:v libvpx-vp9 -crf 44 -b:v 0"},
        // VP8 keeps its quality only in a quantiser range under a ceiling:
        // a bit per pixel.
        {".webm", "", 0, -1, "-c:v libvpx -crf 8 -qmin 8 -qmax 20 -b:v 7680k"},
        {".webm", "", 2, -1, "-c:v libvpx -crf 36 -qmin 36 -qmax 48 -b:v 7680k"},
        {".avi", "mpeg4", 0, -1, "-c:v mpeg4 -q:v 2"},
        {".avi", "xvid", 1, -1, "-c:v libxvid -q:v 5"},
        {".avi", "mpeg4", -1, 99, "-c:v mpeg4 -q:v 31"},
        {".mpg", "mpeg2video", 2, -1, "-c:v mpeg2video -q:v 12"},
        {".ogg", "", 0, -1, "-c:v libtheora -q:v 9"},
        {".ogg", "", 2, -1, "-c:v libtheora -q:v 3"},
        // DV reads no quality: the bit rate stays.
        {".dv", "dvvideo", 0, -1, "-b:v 1000k"},
    };
    for (const auto& c : cases) {
        TDVDItem item = ExampleItem();
        item.OutputExt = c.ext;
        item.VideoEncoder = c.encoder;
        // A value of 0 or more beats the level of the VBR box: level 0 with quality 30 gives -crf
        // 30, not 18. It also works with the box off, as the SVT-AV1 row with level -1 shows.
        item.VideoQuality = c.quality;
        TBatchValues b = batch;
        b.VbrChecked = c.level >= 0;
        // Level -1 means the box is off; the index is held at 0 then, so that no negative index
        // reaches the builder.
        b.VbrIndex = std::max(c.level, 0);
        const std::string text = BuildOutputOptions(item, b).Options;
        EXPECT_TRUE(Has(text, c.expected)) << c.ext << " " << c.encoder << ": " << text;
        EXPECT_EQ(text.find("-qscale"), std::string::npos) << text;
        // Wherever the quality took effect, the item's 1000k must be gone. DV is the exception,
        // since its row expects that very rate.
        if (std::string(c.ext) != ".dv") {
            EXPECT_EQ(text.find("-b:v 1000k"), std::string::npos) << text;
        }
    }
}

// The pace: the item's choice, else the profile's trait, else Balanced.
TEST_F(OptionBuilderTest, EncoderSpeed) {
    // Speed 0 leaves the choice to the traits, 1 is the quick setting, 2 Balanced and 3 the slow
    // one. Balanced writes no preset for libx264, so an explicit 2 cancels a "Better" trait and
    // gives no -preset. For libx265 Balanced does write one, "faster".
    struct Case {
        const char* ext;
        const char* encoder;
        int speed;
        const char* traits;
        const char* expected;  // "" no preset at all
    } cases[] = {
        {".mp4", "libx264", 0, "", ""},
        {".mp4", "libx264", 1, "", "-preset veryfast"},
        {".mp4", "libx264", 3, "", "-preset slow"},
        {".mp4", "libx264", 0, "FastStart Better", "-preset slow"},
        {".mp4", "libx264", 2, "Better", ""},
        {".mkv", "libx265", 0, "", "-preset faster"},
        {".mkv", "libx265", 1, "", "-preset superfast"},
        {".mkv", "libx265", 0, "Faster", "-preset superfast"},
        {".mkv", "libsvtav1", 3, "", "-preset 6"},
        {".mkv", "libsvtav1", 1, "", "-preset 10"},
        {".webm", "libvpx-vp9", 1, "", "-cpu-used 6"},
        {".webm", "", 3, "", "-cpu-used 2"},
    };
    for (const auto& c : cases) {
        TDVDItem item = ExampleItem();
        item.OutputExt = c.ext;
        item.VideoEncoder = c.encoder;
        item.EncoderSpeed = c.speed;
        // Traits are words in one text: "FastStart Better" must yield the slow preset although
        // "Better" is not the first word.
        item.ExtraText = c.traits;
        const std::string text = Build(item).Options;
        // An empty expectation cannot go through Has, so it is checked as the absence of any
        // -preset option.
        if (*c.expected)
            EXPECT_TRUE(Has(text, c.expected)) << c.encoder << " " << c.speed << ": " << text;
        else
            EXPECT_EQ(text.find("-preset"), std::string::npos) << text;
    }
}

// Sources up to 30.5 fps keep their rate; faster ones drop every other frame.
TEST_F(OptionBuilderTest, AutomaticFrameRates) {
    // Rates under 12, including an unknown 0, become 24000/1001. From 12 to 30.5 the source's rate
    // stays, and above that it is halved: 31 gives 15.5 and 60000/1001 gives 30000/1001.
    const struct {
        double source;
        const char* expected;
    } cases[] = {{11, "24000/1001"},
                 {12, "12"},
                 {24000.0 / 1001, "24000/1001"},
                 {24, "24"},
                 {25, "25"},
                 {30000.0 / 1001, "30000/1001"},
                 {30, "30"},
                 {30.5, "30.5"},
                 {31, "15.5"},
                 {50, "25"},
                 {60000.0 / 1001, "30000/1001"},
                 {60, "30"},
                 {0, "24000/1001"}};
    for (const auto& c : cases) {
        TDVDItem item = ExampleItem();
        // Zero is the automatic setting; another value would be used as chosen and the source's
        // rate would not matter.
        item.FrameRate = 0;
        item.SourceFrameRate = c.source;
        auto out = Build(item);
        EXPECT_TRUE(Has(out.Options, std::string("-r ") + c.expected))
            << c.source << ": " << out.Options;
    }
}

// The catalogue's and the panel's NTSC rates ("29.97") reach the encoder as
// the exact ratios; typed rates of other values stay as typed.
TEST_F(OptionBuilderTest, NtscRatesReachTheEncoderExactly) {
    // A decimal NTSC rate times 1.001 lands close to a whole number: 23.976 gives 24.000, 23.97
    // gives 23.994 and 59.94 gives 60.000, so these become ratios over 1001. 29.9 gives 29.930,
    // too far from 30, and is kept as typed.
    const struct {
        double chosen;
        const char* expected;
    } cases[] = {{29.97, "30000/1001"},
                 {23.976, "24000/1001"},
                 {23.97, "24000/1001"},
                 {59.94, "60000/1001"},
                 {14.985, "15000/1001"},
                 {30, "30"},
                 {24, "24"},
                 {25, "25"},
                 {29.9, "29.9"},
                 {12.5, "12.5"}};
    for (const auto& c : cases) {
        TDVDItem item = ExampleItem();
        item.FrameRate = c.chosen;
        const std::string options = Build(item).Options;
        EXPECT_TRUE(Has(options, std::string("-r ") + c.expected)) << c.chosen << ": " << options;
        // Unlike the output size, the exact rate is not written back: the ratio exists in the
        // option text alone, and the item still holds 29.97.
        EXPECT_EQ(item.FrameRate, c.chosen) << "the item keeps the value the panel shows";
    }
    // A text that is already a ratio passes through unchanged, so applying the function twice does
    // no harm. The decimals below include multiples beyond 60: 119.88 x 1.001 is 120.000 and 47.95
    // x 1.001 is 47.998.
    EXPECT_EQ(ExactRateText("30000/1001"), "30000/1001");
    EXPECT_EQ(ExactRateText("15000/1001"), "15000/1001");
    EXPECT_EQ(ExactRateText("119.88"), "120000/1001");
    EXPECT_EQ(ExactRateText("47.95"), "48000/1001");
    EXPECT_EQ(ExactRateText("48"), "48");
}

TEST_F(OptionBuilderTest, AutomaticVideoRates) {
    // The expected rates are the source's 2000k times a factor set by the two codecs. A disc title
    // gives 1.5 for H.264 names and 0.8 for MPEG4. A file gives 1.5 from AVC to MPEG4, 0.65 from
    // MPEG-4 to H.264 and otherwise 1.
    struct Case {
        bool dvdMode;
        const char* sourceCodec;
        const char* encoder;
        const char* expected;
    } cases[] = {
        {true, "mpeg2video", "H264", "-b:v 3000k"},
        {true, "mpeg2video", "AVC1", "-b:v 3000k"},
        {true, "mpeg2video", "MPEG4", "-b:v 1600k"},
        {false, "h264", "-1", "-b:v 2000k"},
        {false, "avc1", "MPEG4", "-b:v 3000k"},
        {false, "mpeg4", "H264", "-b:v 1300k"},
        {false, "mpeg4", "XVID", "-b:v 2000k"},
        {false, "H264", "XVID", "-b:v 2000k"},  // the codec test is case-sensitive
    };
    for (const auto& c : cases) {
        TDVDItem item = ExampleItem();
        item.OutputExt = ".avi";
        // Asks for the automatic rate; with the example's 1000000 left in place the codecs would
        // have no say.
        item.VideoBitrate = -1;
        item.SourceVideoCodec = c.sourceCodec;
        item.VideoEncoder = c.encoder;
        TBatchValues b = batch;
        b.DvdMode = c.dvdMode;
        auto out = BuildOutputOptions(item, b);
        EXPECT_TRUE(Has(out.Options, c.expected))
            << c.sourceCodec << "/" << c.encoder << ": " << out.Options;
    }
}

TEST_F(OptionBuilderTest, GeometryWorkedCases) {
    {
        TDVDItem item = ExampleItem();
        item.OutputExt = ".avi";
        item.SourceWidth = 720;
        item.SourceHeight = 480;
        // The stored frame is 3:2 in pixels, but this text makes the picture 16:9. Shown in a 4:3
        // frame it needs 480 x (16/9) / (4/3) = 640 rows, so 80 black rows go above and below
        // before the scale to 640 x 480.
        item.SourceAspectText = "1.77777777777778";
        item.VideoEncoder = "MPEG4";
        auto out = Build(item);
        EXPECT_TRUE(Has(out.Options, "-aspect 1.33333333333333")) << out.Options;
        EXPECT_TRUE(Has(out.Options, "-vf \"pad=720:640:0:80:black,scale=640:480\""))
            << out.Options;
    }
    {
        TDVDItem item = ExampleItem();
        // A 4:3 picture in a 16:9 frame: 480 rows need 853.33 columns, so each side would get
        // 106.67. The border is brought to the even number 106, which makes the padded width 640 +
        // 2 x 106 = 852.
        item.OutputWidth = 1280;
        item.OutputHeight = 720;
        auto out = Build(item);
        EXPECT_TRUE(Has(out.Options, "-vf \"pad=852:480:106:0:black,scale=1280:720\""))
            << out.Options;
        EXPECT_TRUE(Has(out.Options, "-aspect 1.77777777777778")) << out.Options;
    }
}

TEST_F(OptionBuilderTest, PortraitSourceGetsSideBorders) {
    TDVDItem item = ExampleItem();
    item.SourceWidth = 480;
    item.SourceHeight = 640;
    // Must follow the size set above, 480 / 640; with the example's 4:3 left in place the picture
    // would count as landscape and get no borders.
    item.SourceAspectText = "0.75";
    auto out = Build(item);
    // S = 0.75, D = 1, X = (4/3 x 640 - 480) / 2 = 186.67, p = 186
    EXPECT_TRUE(Has(out.Options, "-vf \"pad=852:640:186:0:black,scale=640:480\"")) << out.Options;
}

TEST_F(OptionBuilderTest, PspPreset) {
    TDVDItem item = ExampleItem();
    item.OutputExt = ".psp";
    auto out = Build(item);
    // The output type overrides the item here: 44100 Hz, 25 frames a second and libx264 were set,
    // and none of them survives.
    for (const char* piece : {"-f psp", "-ar 24000", "-r 15000/1001", "-c:v mpeg4", "-c:a aac"})
        EXPECT_TRUE(Has(out.Options, piece)) << piece << ": " << out.Options;
    // The closing quote is part of the search, so the scale to 320 x 240 must also be the last
    // filter of the chain.
    EXPECT_NE(out.Options.find("scale=320:240\""), std::string::npos) << out.Options;
    // ".psp" names an output type and not a file ending: the file is an .mp4 whose name carries a
    // "_psp" suffix.
    EXPECT_EQ(out.FileName, folder + "clip_avi_Output_1_psp.mp4");
}

TEST_F(OptionBuilderTest, ThreeGpAddsItsOwnAudioRate) {
    TDVDItem item = ExampleItem();
    item.OutputExt = ".3gp";
    item.OutputWidth = 176;
    item.OutputHeight = 144;
    auto out = Build(item);
    // Both audio rates are written, the item's 128k and after it the type's 12.2k. The order
    // counts, because ffmpeg uses the last value of a repeated option. Channels and sample rate
    // appear as the type's own, 1 and 8000, in place of the item's 2 and 44100.
    EXPECT_NE(out.Options.find(" -b:a 128k -b:a 12.2k -ac 1 -ar 8000"), std::string::npos)
        << out.Options;
}

// The blocks share the fixture's batch, so each sets NormIndex for itself. The block that turns on
// DvdMode has to stay last, or the ones after it would be built as disc titles.
TEST_F(OptionBuilderTest, DiscTargets) {
    {
        TDVDItem item = ExampleItem();
        item.OutputExt = ".dvd";
        item.AudioEncoder = "MP2";
        item.VideoEncoder = "";
        batch.NormIndex = 1;
        auto out = Build(item);
        EXPECT_TRUE(Has(out.Options, "-target pal-dvd")) << out.Options;
        // MP2 is DVD audio: kept, at the standard's 48 kHz.
        EXPECT_TRUE(Has(out.Options, "-ar 48000 -c:a mp2")) << out.Options;
        EXPECT_EQ(out.Options.find("-astrict"), std::string::npos) << out.Options;
        // The target fixes the frame rate, so the item's 25 is not written a second time.
        EXPECT_EQ(out.Options.find(" -r "), std::string::npos) << out.Options;
        // Norm and type both go into the name, and the file ends in .mpg. Plain .mpg output
        // further down gets no such suffix.
        EXPECT_EQ(out.FileName, folder + "clip_avi_Output_1_pal_dvd.mpg");
        // A 4:3 picture fills a 4:3 disc frame: scaled only.
        EXPECT_TRUE(Has(out.Options, "-vf \"scale=720:576\"")) << out.Options;
        EXPECT_TRUE(Has(out.Options, "-aspect 4:3")) << out.Options;
    }
    {
        TDVDItem item = ExampleItem();
        item.OutputExt = ".svcd";
        item.OutputWidth = 480;
        item.OutputHeight = 576;
        // Index 0 is no norm: the target is a bare "svcd", the name says "auto", and there is no
        // standard frame to take a ratio from. The text keeps the source's 4:3, not the 480 / 576
        // = 0.83 of the output size.
        batch.NormIndex = 0;
        auto out = Build(item);
        EXPECT_TRUE(Has(out.Options, "-target svcd")) << out.Options;
        EXPECT_EQ(out.FileName, folder + "clip_avi_Output_1_auto_svcd.mpg");
        EXPECT_TRUE(Has(out.Options, "-aspect 1.33333333333333"))
            << "no ratio from a 0 x 0 frame: " << out.Options;
        EXPECT_EQ(out.Options.find("pad="), std::string::npos) << out.Options;
    }
    {
        TDVDItem item = ExampleItem();
        item.OutputExt = ".mpg";
        item.SourceWidth = item.OutputWidth = 720;
        // 720 x 480 pixels are 3:2, but the aspect text still says 4:3. With source and frame
        // already those of an NTSC DVD, nothing is left to pad or scale, and the whole -vf option
        // is dropped.
        item.SourceHeight = item.OutputHeight = 480;
        item.AudioEncoder = "MP2";
        batch.NormIndex = 2;
        auto out = Build(item);
        EXPECT_TRUE(Has(out.Options, "-target ntsc-dvd")) << out.Options;
        EXPECT_TRUE(Has(out.Options, "-c:a mp2")) << out.Options;
        EXPECT_EQ(out.Options.find("-vf"), std::string::npos)
            << "already the disc's frame: " << out.Options;
        EXPECT_TRUE(Has(out.Options, "-aspect 4:3")) << out.Options;
        EXPECT_EQ(out.FileName, folder + "clip_avi_Output_1.mpg");
    }
    {
        TDVDItem item = ExampleItem();
        item.OutputExt = ".vob";
        item.AudioEncoder = "MP2";
        batch.NormIndex = 1;
        auto out = Build(item);
        EXPECT_TRUE(Has(out.Options, "-target pal-dvd")) << out.Options;
        EXPECT_TRUE(Has(out.Options, "-c:a mp2")) << out.Options;
    }
    {
        // A DVD title already has the target's frame and a 4:3 picture.
        TDVDItem item = ExampleItem();
        item.OutputExt = ".dvd";
        item.Info.AspectCode = 0;
        item.SourceWidth = 720;
        item.SourceHeight = 576;
        item.OutputWidth = 720;
        item.OutputHeight = 576;
        batch.NormIndex = 1;
        batch.DvdMode = true;
        auto out = Build(item);
        EXPECT_EQ(out.Options.find("-vf"), std::string::npos) << out.Options;
        EXPECT_TRUE(Has(out.Options, "-aspect 4:3")) << out.Options;
    }
}

// DVD frames are shown at 4:3 or 16:9 only and Video CD frames at 4:3: the
// picture is padded to that shape, never stretched.
TEST_F(OptionBuilderTest, DiscShapes) {
    // Pictures of 16:9 and wider use the wide frame, while 3:2 and narrower use 4:3. Borders are
    // counted in source pixels and made even. For 47:20 in 1280 x 720, 16:9 needs 951.75 rows, so
    // 116 go on each side and give 952. For the portrait, 4:3 needs 1706.67 columns, 493.33 a
    // side, which becomes 494 and a width of 1708.
    const struct {
        const char* what;
        const char* ext;
        int norm;
        int width, height;
        const char* sourceAspect;
        const char* choice;
        const char* chain;  // empty: no -vf
        const char* aspect;
    } cases[] = {
        {"16:9 on PAL DVD", ".dvd", 1, 1280, 720, "1.77777777777778", "Auto", "scale=720:576",
         "16:9"},
        {"16:9 on NTSC DVD", ".dvd", 2, 1280, 720, "1.77777777777778", "Auto", "scale=720:480",
         "16:9"},
        {"square pixels 720 x 576", ".dvd", 1, 720, 576, "1.25", "Auto",
         "pad=768:576:24:0:black,scale=720:576", "4:3"},
        {"2.35 gets bands", ".dvd", 1, 1280, 720, "1.77777777777778", "47:20",
         "pad=1280:952:0:116:black,scale=720:576", "16:9"},
        {"3:2 is not wide", ".dvd", 1, 720, 480, "1.5", "Auto",
         "pad=720:540:0:30:black,scale=720:576", "4:3"},
        {"portrait", ".dvd", 1, 720, 1280, "0.5625", "Auto",
         "pad=1708:1280:494:0:black,scale=720:576", "4:3"},
        {"16:9 on PAL VCD", ".vcd", 1, 1280, 720, "1.77777777777778", "Auto",
         "pad=1280:960:0:120:black,scale=352:288", "4:3"},
        {"4:3 on NTSC VCD", ".vcd", 2, 640, 480, "1.33333333333333", "Auto", "scale=352:240",
         "4:3"},
        {"VCD-sized MPG", ".mpg", 1, 352, 288, "1.22222222222222", "Auto",
         "pad=384:288:16:0:black,scale=352:288", "4:3"},
        {"no norm: the target sizes the frame", ".vob", 0, 1280, 720, "1.77777777777778", "Auto",
         "", "16:9"},
    };
    for (const auto& c : cases) {
        TDVDItem item = ExampleItem();
        item.OutputExt = c.ext;
        // The output size equals the source's, yet the chain must end in the disc's own frame. In
        // the .mpg row it also selects the target, as 352 x 288 makes a Video CD.
        item.SourceWidth = item.OutputWidth = c.width;
        item.SourceHeight = item.OutputHeight = c.height;
        item.SourceAspectText = c.sourceAspect;
        item.AspectChoice = c.choice;
        TBatchValues b = batch;
        b.NormIndex = c.norm;
        auto out = BuildOutputOptions(item, b);
        if (*c.chain)
            EXPECT_TRUE(Has(out.Options, std::string("-vf \"") + c.chain + "\""))
                << c.what << ": " << out.Options;
        else
            EXPECT_EQ(out.Options.find("-vf"), std::string::npos) << c.what << ": " << out.Options;
        EXPECT_TRUE(Has(out.Options, std::string("-aspect ") + c.aspect))
            << c.what << ": " << out.Options;
        // Looks for a second -aspect after the first. The disc's ratio has to replace the one
        // computed for ordinary files, because two of them would leave the shape to whichever is
        // read last.
        EXPECT_EQ(out.Options.find("-aspect", out.Options.find("-aspect") + 1), std::string::npos)
            << out.Options;
    }
}

// Video CD fixes its rates; DVD rates are kept where the standard allows them.
TEST_F(OptionBuilderTest, DiscRates) {
    // Video CD ignores the item's rates altogether: 1150k video and 224k stereo sound at 44100 Hz.
    // DVD accepts the item's values within limits: 6000k stays, 15000k drops to 9000k, and 100k of
    // sound becomes 96k, the closest step of the standard.
    struct Case {
        const char* what;
        const char* ext;
        std::function<void(TDVDItem&, TBatchValues&)> change;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"VCD",
         ".vcd",
         [](TDVDItem& i, TBatchValues&) {
             i.AudioBitrate = 128000;
             i.SampleRate = 22050;
             // Sound rate, sample rate and channels all differ from the Video CD's, so the
             // expected pieces can come from nowhere but the target.
             i.Channels = 1;
         },
         {"-b:v 1150k", "-b:a 224k", "-ac 2", "-ar 44100"},
         {"-b:a 128k", "-c:a", "-c:v", "-b:v 1000k"}},
        {"VCD with VBR",
         ".vcd",
         [](TDVDItem&, TBatchValues& b) { b.VbrChecked = true; },
         {"-b:v 1150k"},
         {"-qscale", "-q:v"}},
        {"VCD from a small MPG",
         ".mpg",
         [](TDVDItem& i, TBatchValues&) {
             i.SourceWidth = i.OutputWidth = 352;
             // The 352 x 288 frame is what turns this .mpg into a Video CD. The MP3 choice then
             // has to vanish, since the target brings its own sound format.
             i.SourceHeight = i.OutputHeight = 288;
             i.AudioEncoder = "MP3";
         },
         {"-target pal-vcd", "-b:v 1150k", "-b:a 224k", "-ar 44100"},
         {"-c:a"}},
        {"DVD keeps a rate it allows",
         ".dvd",
         [](TDVDItem& i, TBatchValues&) { i.VideoBitrate = 6000000; },
         {"-b:v 6000k", "-b:a 128k", "-ar 48000"},
         {}},
        {"DVD video rate clamped",
         ".dvd",
         [](TDVDItem& i, TBatchValues&) { i.VideoBitrate = 15000000; },
         {"-b:v 9000k"},
         {"-b:v 15000k"}},
        {"DVD automatic video rate clamped",
         ".dvd",
         [](TDVDItem& i, TBatchValues&) {
             i.VideoBitrate = -1;
             // The limit is applied after the automatic rate has been worked out, so a 40000k
             // source cannot push the disc over 9000k.
             i.SourceVideoBitrate = 40000000;
         },
         {"-b:v 9000k"},
         {}},
        {"DVD audio rate between the standard's",
         ".dvd",
         [](TDVDItem& i, TBatchValues&) { i.AudioBitrate = 100000; },
         {"-b:a 96k"},
         {}},
        {"DVD audio AC-3 kept",
         ".dvd",
         [](TDVDItem& i, TBatchValues&) { i.AudioEncoder = "AC3"; },
         {"-c:a ac3"},
         {}},
        {"DVD audio AAC is not DVD audio",
         ".dvd",
         [](TDVDItem& i, TBatchValues&) { i.AudioEncoder = "AAC"; },
         {},
         {"-c:a", "-astrict"}},
        {"DVD video must be MPEG-2",
         ".dvd",
         [](TDVDItem& i, TBatchValues&) { i.VideoEncoder = "H264"; },
         {},
         {"-c:v", "-threads"}},
        {"DVD MPEG-2 kept",
         ".dvd",
         [](TDVDItem& i, TBatchValues&) { i.VideoEncoder = "MPEG2VIDEO"; },
         {"-c:v mpeg2video"},
         {}},
    };
    for (const auto& c : cases) {
        TDVDItem item = ExampleItem();
        item.OutputExt = c.ext;
        TBatchValues b = batch;
        b.NormIndex = 1;
        // Runs after the extension and the PAL norm are set, so a case can override either of
        // them.
        c.change(item, b);
        auto out = BuildOutputOptions(item, b);
        for (const auto& piece : c.present)
            EXPECT_TRUE(Has(out.Options, piece)) << c.what << ": " << out.Options;
        for (const auto& piece : c.absent)
            EXPECT_EQ((out.Options + " ").find(" " + piece + " "), std::string::npos)
                << c.what << ": " << out.Options;
    }
}

// DivX takes 15000/1001 frames a second only when nothing fixed a rate; the
// rate an output type needs (DV's, by its norm) stays the only one.
TEST_F(OptionBuilderTest, DivxKeepsAFixedFrameRate) {
    TDVDItem item = ExampleItem();
    item.OutputExt = ".dv";
    // DIVX is a name for MPEG-4 with a tag and not an encoder: it becomes "-c:v mpeg4 -tag:v
    // DIVX". The example's 480 lines give DV 30000/1001, and the lower DivX rate must not appear
    // beside it.
    item.VideoEncoder = "DIVX";
    auto out = Build(item);
    EXPECT_NE(out.Options.find(" -r 30000/1001 "), std::string::npos) << out.Options;
    EXPECT_NE(out.Options.find(" -c:v mpeg4 -tag:v DIVX -vstrict unofficial"), std::string::npos)
        << out.Options;
    EXPECT_EQ(out.Options.find("15000/1001"), std::string::npos) << out.Options;
    EXPECT_EQ(out.Options.find("-c:v divx"), std::string::npos);
}

TEST_F(OptionBuilderTest, ExistingOutputsGetANewNumber) {
    // Existence is what counts, not content. With the plain name and "_(new_1)" taken, the search
    // goes on to the first free number, 2.
    std::ofstream(folder + "clip_avi_Output_1.mp4") << "x";
    std::ofstream(folder + "clip_avi_Output_1_(new_1).mp4") << "x";
    TDVDItem item = ExampleItem();
    EXPECT_EQ(Build(item).FileName, folder + "clip_avi_Output_1_(new_2).mp4");
}

// Source names of 249 and 254 bytes (legal here) in three-byte characters:
// the output names keep within 255 bytes with their suffix and "_(new_n)",
// cut between characters, never inside one.
TEST_F(OptionBuilderTest, LongNamesAreCutBetweenCharacters) {
    for (size_t bytes : {249u, 254u}) {
        std::string name;
        while (name.size() + 3 + 4 <= bytes) name += "\xE5\xAD\x97";  // U+5B57
        // Fills up with single bytes, leaving 4 for ".avi". For 249 bytes that is 81 characters
        // (243 bytes) and two letters, for 254 it is 83 characters (249 bytes) and one. The loop
        // above stops while such a remainder still fits.
        name.append(bytes - 4 - name.size(), 'a');
        name += ".avi";
        ASSERT_EQ(name.size(), bytes);
        TDVDItem item = ExampleItem();
        item.SourceFile = "/videos/" + name;
        // Uses the program's own naming, so the name tested has the suffix a real import would
        // give it and is longer than the source's.
        item.OutputName = item.OutputFileName = FileOutputName(item.SourceFile, 1);
        std::vector<std::string> made;
        // The same item is built three times. Each round creates its file at the end, which forces
        // the next round to a new number and a longer tail, so the stem may have to be cut
        // further.
        for (const std::string tail : {".mp4", "_(new_1).mp4", "_(new_2).mp4"}) {
            const std::string path = Build(item).FileName;
            ASSERT_EQ(path.rfind(folder, 0), 0u);
            const std::string file = path.substr(folder.size());
            EXPECT_LE(file.size(), 255u) << bytes;
            ASSERT_GE(file.size(), tail.size());
            EXPECT_EQ(file.substr(file.size() - tail.size()), tail) << file;
            const std::string stem = file.substr(0, file.size() - tail.size());
            // The stem must be a prefix of the item's output name: shortening may drop bytes from
            // the end but not change those that stay.
            EXPECT_EQ(item.OutputName.compare(0, stem.size(), stem), 0)
                << "a cut of the output name";
            // An uncut name has no byte after the stem, so the check below would have nothing to
            // look at.
            if (stem.size() < item.OutputName.size()) {
                // In UTF-8 a byte of the form 10xxxxxx continues a character. The first byte
                // dropped must not be one: 0xE5 starts a character and passes, while 0xAD & 0xC0
                // is 0x80 and would mean the character was split.
                EXPECT_NE(static_cast<unsigned char>(item.OutputName[stem.size()]) & 0xC0, 0x80)
                    << "cut inside a character";
            }
            std::ofstream(path) << "x";
            // The length check above is arithmetic; this one asks the real file system whether the
            // name could be created.
            EXPECT_TRUE(std::ifstream(path).good()) << "the file system takes the name";
            made.push_back(path);
        }
        // Both lengths cut to the same stem: the next one starts afresh.
        for (const auto& path : made) std::remove(path.c_str());
    }
}

TEST_F(OptionBuilderTest, OutputFolderRules) {
    TDVDItem item = ExampleItem();
    batch.OutputFolder = folder.substr(0, folder.size() - 1);  // no trailing separator
    EXPECT_EQ(Build(item).FileName, folder + "clip_avi_Output_1.mp4");
    batch.OutputFolder = "";
    // Used when the batch names no folder. This one lacks a trailing separator too, and the
    // builder adds it.
    batch.DefaultOutputFolder = folder + "default";
    EXPECT_EQ(Build(item).FileName, folder + "default/clip_avi_Output_1.mp4");
    item.OutputFileName = "/somewhere/else/name.with.dots";
    // The folder part of the name is dropped, so the file stays in the batch's folder. What
    // follows the last dot counts as an extension and is replaced: "name.with.dots" becomes
    // "name.with.mp4".
    EXPECT_EQ(Build(item).FileName, folder + "default/name.with.mp4");
}

TEST_F(OptionBuilderTest, TrimsAndAudioSources) {
    TDVDItem item = ExampleItem();
    // The start goes to the input as "-ss 12.5", and the output gets a length and not an end: 20 -
    // 12.5 = 7.5 seconds.
    item.TrimStart = 12500000;
    item.TrimEnd = 20000000;
    EXPECT_EQ(BuildInputOptions(item).Options, " -ss 12.5");
    EXPECT_EQ(BuildInputOptions(item).FileName, "/videos/clip.avi");
    EXPECT_TRUE(Has(Build(item).Options, "-t 7.5"));

    // The file name's ending alone decides, in either letter case: sound files get "-vn" ahead of
    // the start time. Containers that can hold pictures, and names with no ending, do not.
    struct Case {
        const char* file;
        const char* options;
    } cases[] = {
        {"/music/song.flac", " -vn -ss 0"}, {"/music/SONG.MP3", " -vn -ss 0"},
        {"/m/a.aiff", " -vn -ss 0"},        {"/m/clip.mkv", " -ss 0"},
        {"/m/noextension", " -ss 0"},       {"/m/x.mp4", " -ss 0"},
    };
    for (const auto& c : cases) {
        TDVDItem audio = ExampleItem();
        audio.SourceFile = c.file;
        EXPECT_EQ(BuildInputOptions(audio).Options, c.options) << c.file;
    }
}

TEST_F(OptionBuilderTest, CropComesFirstAndSetsTheWorkingSize) {
    TDVDItem item = ExampleItem();
    item.OutputExt = ".avi";
    item.SourceWidth = item.OutputWidth = 720;
    item.SourceHeight = item.OutputHeight = 576;
    item.SourceAspectText = "1.25";
    item.CropEnabled = true;
    // The order is left, right, top, bottom, and the values are edges, not sizes: 712 - 8 = 704
    // columns and 568 - 8 = 560 rows, starting at 8:8.
    item.CropRect = {8, 712, 8, 568};
    EXPECT_EQ(CropFilter(item), "crop=704:560:8:8");
    auto out = Build(item);
    // The comma in the search requires another filter behind the crop; the quote before it makes
    // the crop the first one.
    EXPECT_NE(out.Options.find("-vf \"crop=704:560:8:8,"), std::string::npos) << out.Options;
    EXPECT_NE(out.Options.find("scale=720:576\""), std::string::npos) << out.Options;

    // The crop stays enabled, so the empty result comes from the edges matching the source's
    // frame.
    item.CropRect = {0, 720, 0, 576};
    EXPECT_EQ(CropFilter(item), "") << "a full-frame crop crops nothing";
}

TEST_F(OptionBuilderTest, HooksFollowThePictureWithFewerPixels) {
    TDVDItem item = ExampleItem();
    auto none = Build(item);
    EXPECT_FALSE(none.VideoInputHook || none.VideoOutputHook);

    // One effect away from neutral is enough to ask for a hook. Source and output both have 640 x
    // 480 pixels here, and such a tie goes to the output side.
    item.Brightness = -40;
    auto same = Build(item);
    EXPECT_TRUE(same.VideoOutputHook);
    EXPECT_FALSE(same.VideoInputHook);

    // Now the output has 1228800 pixels against the source's 307200, so the effect moves to the
    // input, where there are fewer to work on.
    item.OutputWidth = 1280;
    item.OutputHeight = 960;
    auto larger = Build(item);
    EXPECT_TRUE(larger.VideoInputHook);
    EXPECT_FALSE(larger.VideoOutputHook);
}

TEST_F(OptionBuilderTest, AudioOnlyProfile) {
    TDVDItem item = ExampleItem();
    item.OutputExt = ".mp3";
    // A size of 0 by 0 means no picture at all, unlike -1, which means the source's size.
    item.OutputWidth = item.OutputHeight = 0;
    item.AudioEncoder = "MP3";
    item.VideoEncoder = "";
    // An effect that would ask for a hook on a video item; without a picture neither hook may be
    // set.
    item.Blur = 3;
    auto out = Build(item);
    EXPECT_TRUE(Has(out.Options, "-vn")) << out.Options;
    EXPECT_EQ(out.Options.find(" -r "), std::string::npos) << out.Options;
    EXPECT_EQ(out.Options.find("-b:v"), std::string::npos) << out.Options;
    EXPECT_EQ(out.Options.find("-qscale"), std::string::npos) << out.Options;
    EXPECT_FALSE(out.VideoInputHook || out.VideoOutputHook);
    EXPECT_EQ(out.FileName, folder + "clip_avi_Output_1.mp3");
}

TEST_F(OptionBuilderTest, MergeSetsJoin) {
    TDVDItem item = ExampleItem();
    batch.MergeEnabled = true;
    EXPECT_TRUE(Build(item).Join);
}

// Fifteen digits keep 4/3 and 16/9 exact enough for a ratio, the last digit rounded as in ...778,
// while 23.97 still prints as typed and not with the tail of its binary value. Trailing zeros and
// a bare point are dropped.
TEST(DecimalText, FifteenSignificantDigits) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {{23.97, "23.97"},
                 {0.01, "0.01"},
                 {4, "4"},
                 {4.0 / 3.0, "1.33333333333333"},
                 {16.0 / 9.0, "1.77777777777778"},
                 {12.5, "12.5"},
                 {0, "0"},
                 {-1.5, "-1.5"}};
    for (const auto& c : cases) EXPECT_EQ(DecimalText(c.value), c.text);
}

// The arguments are width, height, then the left, right, top and bottom borders. The filter text
// wants the finished frame and the picture's place in it: 480 + 80 + 80 = 640 rows with the
// picture at 0:80.
TEST(PadFilter, AddsTheBordersToTheFrame) {
    EXPECT_EQ(PadFilter(720, 480, 0, 0, 80, 80), "pad=720:640:0:80:black");
    EXPECT_EQ(PadFilter(640, 480, 106, 106, 0, 0), "pad=852:480:106:0:black");
}

// An option gets a blank before it even when it is the first, which Has counts on. A filter gets a
// comma just between two entries, and an empty one leaves the chain as it was, so callers can pass
// on the result of a filter that does not apply.
TEST(AppendHelpers, BlanksAndCommas) {
    std::string options;
    AppendOption(options, "-a 1");
    AppendOption(options, "-b 2");
    EXPECT_EQ(options, " -a 1 -b 2");
    std::string chain;
    AppendFilter(chain, "");
    AppendFilter(chain, "crop=1:1:0:0");
    AppendFilter(chain, "");
    AppendFilter(chain, "scale=2:2");
    EXPECT_EQ(chain, "crop=1:1:0:0,scale=2:2");
}

}  // namespace

namespace {

// An imported file's chosen tracks reach the option text as -map pieces,
// after the span and before the chain, whose last filter paints a burned
// subtitle at the output's size.
TEST_F(OptionBuilderTest, ChosenTracksFollowTheSpan) {
    TDVDItem item = ExampleItem();
    item.SourceFile = "/v/film.mkv";
    item.AudioTracks = {{1, "eng", "aac", "", 2}, {2, "ger", "ac3", "", 6}};
    item.SubtitleTracks = {{3, "eng", "subrip", ""}};
    // Tracks are chosen by their stream number in the file: 2 is the German one, so "-map 0:2" and
    // its language are expected, not the first track's.
    item.AudioStream = 2;
    // Stream 3 in the file but the first among the subtitles. The subtitles filter counts subtitle
    // streams alone, hence "si=0" at the end of the chain.
    item.SubtitleStream = 3;
    // Burning paints the text into the picture, so no subtitle stream is mapped. The filter stands
    // after the scale, where letters are drawn at the output's resolution.
    item.SubtitleBurn = true;
    item.OutputWidth = 320;
    item.OutputHeight = 240;
    const std::string o = Build(item).Options;
    EXPECT_NE(o.find(" -t 10 -map 0:v:0 -map 0:2 -metadata:s:a:0 language=ger -vf \"scale=320:240,"
                     "subtitles=filename=/v/film.mkv:si=0\""),
              std::string::npos)
        << o;
}

}  // namespace

namespace {

// The "-vf" chain of an option text, without its quotes.
std::string Chain(const std::string& options) {
    // The five characters of the opening -vf and its quote are skipped, and the closing quote ends
    // the chain. A text without -vf gives an empty string.
    const size_t at = options.find("-vf \"");
    if (at == std::string::npos) return {};
    const size_t end = options.find('"', at + 5);
    return options.substr(at + 5, end - at - 5);
}

}  // namespace

TEST_F(OptionBuilderTest, TurnsComeAfterTheCropAndTurnTheFrame) {
    // Sizes follow the turned picture. The crop leaves 600 x 440, which a quarter turn makes 440 x
    // 600. In a 4:3 frame 600 rows need 800 columns, so 180 go on each side. A half turn keeps the
    // sides and needs no transpose, just the two flips.
    struct Case {
        int rotation;
        int outW, outH;  // -1: as the source
        std::string chain, aspect;
        int itemW, itemH;
    } cases[] = {
        // As the source: the turned source's frame, the cropped picture kept at its shape.
        {90, -1, -1, "crop=600:440:20:20,transpose=clock,pad=448:600:4:0:black,scale=480:640",
         "-aspect 0.75", 480, 640},
        {270, -1, -1, "crop=600:440:20:20,transpose=cclock,pad=448:600:4:0:black,scale=480:640",
         "-aspect 0.75", 480, 640},
        {180, -1, -1, "crop=600:440:20:20,hflip,vflip,scale=640:480", "-aspect 1.33333333333333",
         640, 480},
        // A turned 4:3 picture in a 4:3 frame gets side borders.
        {90, 640, 480, "crop=600:440:20:20,transpose=clock,pad=800:600:180:0:black,scale=640:480",
         "-aspect 1.33333333333333", 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        TDVDItem item = ExampleItem();
        item.Rotation = c.rotation;
        item.OutputWidth = c.outW;
        item.OutputHeight = c.outH;
        item.CropEnabled = true;
        // Given in the unturned source's coordinates, which is why the crop has to come before the
        // transpose: 620 - 20 = 600 columns and 460 - 20 = 440 rows.
        item.CropRect = {20, 620, 20, 460};
        auto out = Build(item);
        EXPECT_EQ(Chain(out.Options), c.chain) << out.Options;
        EXPECT_TRUE(Has(out.Options, c.aspect)) << out.Options;
        // With -1 the size written back already has its sides exchanged, 480 x 640 for a quarter
        // turn. Sizes that were chosen stay as they are.
        EXPECT_EQ(item.OutputWidth, c.itemW);
        EXPECT_EQ(item.OutputHeight, c.itemH);
    }
    // Without a crop, as the source: the turned source's sides.
    TDVDItem item = ExampleItem();
    item.Rotation = 90;
    item.OutputWidth = item.OutputHeight = -1;
    auto out = Build(item);
    EXPECT_EQ(Chain(out.Options), "transpose=clock,scale=480:640") << out.Options;
    EXPECT_TRUE(Has(out.Options, "-aspect 0.75")) << out.Options;
}

TEST_F(OptionBuilderTest, FilmFiltersWorkOnThePictureBeforeItsBorders) {
    // Each denoise step doubles the numbers of the one below it, from 2:1.5:3:2.25 to 8:6:12:9.
    // Denoising comes first, then deblocking, then grey.
    struct Case {
        TDenoise denoise;
        bool deblock, grey;
        std::string filters;
    } cases[] = {
        {TDenoise::Light, false, false, "hqdn3d=2:1.5:3:2.25"},
        {TDenoise::Medium, false, false, "hqdn3d=4:3:6:4.5"},
        {TDenoise::Strong, true, false, "hqdn3d=8:6:12:9,deblock"},
        {TDenoise::Off, true, true, "deblock,hue=s=0"},
        {TDenoise::Off, false, true, "hue=s=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filters);
        TDVDItem item = ExampleItem();
        // A wide output forces side borders, so the chain shows that the filters run before the
        // pad and have no black edges to work on.
        item.OutputWidth = 1280;
        item.OutputHeight = 720;
        item.Denoise = c.denoise;
        item.Deblock = c.deblock;
        item.Grayscale = c.grey;
        auto out = Build(item);
        EXPECT_EQ(Chain(out.Options), c.filters + ",pad=852:480:106:0:black,scale=1280:720")
            << out.Options;
    }
    TDVDItem plain = ExampleItem();
    // An item with nothing to clean gives an empty text, which AppendFilter leaves out of the
    // chain.
    EXPECT_EQ(CleanupFilters(plain), "");
}

TEST_F(OptionBuilderTest, PulledDownFilmIsRestoredAtTheFilmsRate) {
    const std::string restore =
        "fieldmatch=order=tff:combmatch=full,bwdif=mode=send_frame:parity=tff:deint=interlaced,"
        "decimate";
    // Pulldown spreads 4 film frames over 5 video frames; `decimate` drops the extra one, and
    // 30000/1001 x 4/5 = 24000/1001. Auto follows what was found in the source, On restores
    // without a finding, and Off leaves even pulled-down film alone. A chosen rate replaces the
    // output rate but does not stop the restoring.
    struct Case {
        const char* what;
        bool telecined;
        TDetelecine mode;
        double frameRate;
        bool restored;
        std::string rate;
    } cases[] = {
        {"found", true, TDetelecine::Auto, 0, true, "-r 24000/1001"},
        {"found, rate chosen", true, TDetelecine::Auto, 25, true, "-r 25"},
        {"found but off", true, TDetelecine::Off, 0, false, "-r 30000/1001"},
        {"asked for", false, TDetelecine::On, 0, true, "-r 24000/1001"},
        {"video", false, TDetelecine::Auto, 0, false, "-r 30000/1001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDVDItem item = ExampleItem();
        item.SourceFrameRate = 30000.0 / 1001;
        item.FrameRate = c.frameRate;
        // The same in each case, so the telecine flag and the mode alone decide whether the chain
        // begins with the restoring filters.
        item.SourceFieldOrder = media::TFieldOrder::Progressive;
        item.SourceTelecined = c.telecined;
        item.DetelecineMode = c.mode;
        auto out = Build(item);
        // rfind from position 0 tests for a beginning: the restoring filters must lead the chain,
        // because scaling or padding first would mix the fields they have to match.
        EXPECT_EQ(Chain(out.Options).rfind(restore, 0) == 0, c.restored) << out.Options;
        EXPECT_TRUE(Has(out.Options, c.rate)) << out.Options;
    }
    // Disc titles are read by the disc reader, which knows their fields.
    TDVDItem title = ExampleItem();
    title.SourceTelecined = true;
    // The strongest request for restoring, flag and mode together, and still no filter may appear
    // in DVD mode.
    title.DetelecineMode = TDetelecine::On;
    batch.DvdMode = true;
    EXPECT_EQ(Build(title).Options.find("fieldmatch"), std::string::npos);
    // ... and restore its film frames: the output runs at the film's rate.
    title.SourceFrameRate = 30000.0 / 1001;
    title.FrameRate = 0;
    title.SourceFieldOrder = media::TFieldOrder::Progressive;
    EXPECT_TRUE(Has(Build(title).Options, "-r 24000/1001")) << Build(title).Options;
    // With restoring off, the disc reader delivers the video frames, and the rate has to go back
    // to 30000/1001 to fit them.
    title.DetelecineMode = TDetelecine::Off;
    EXPECT_TRUE(Has(Build(title).Options, "-r 30000/1001")) << Build(title).Options;
}

TEST_F(OptionBuilderTest, EffectsOnTheOutputLeaveItsBordersAlone) {
    // 640 x 480 at 4:3 into 320 x 180: side borders, the effects after the scale.
    TDVDItem item = ExampleItem();
    // Fewer pixels than the source, so the effect runs on the output, where the black borders are
    // already part of the picture. The hook area exists to keep them out.
    item.OutputWidth = 320;
    item.OutputHeight = 180;
    item.Brightness = 80;
    auto out = Build(item);
    ASSERT_TRUE(out.VideoOutputHook);
    EXPECT_EQ(Chain(out.Options), "pad=852:480:106:0:black,scale=320:180") << out.Options;
    // 106 and 746 of 852 columns are 39.8 and 280.2 of 320: the whole columns inside.
    EXPECT_EQ(out.VideoOutputHookArea.Left, 40);
    EXPECT_EQ(out.VideoOutputHookArea.Width, 240);
    EXPECT_EQ(out.VideoOutputHookArea.Top, 0);
    EXPECT_EQ(out.VideoOutputHookArea.Height, 180);

    // A DVD's frame: the borders, then the standard frame.
    TDVDItem disc = ExampleItem();
    disc.OutputExt = ".dvd";
    disc.SourceWidth = 1280;
    disc.SourceHeight = 536;
    disc.SourceAspectText = "2.38805970149254";
    disc.Brightness = 80;
    batch.NormIndex = 1;
    auto dvd = Build(disc);
    // Reset before the assertions and the later items, which share this batch and are meant to be
    // built without a norm.
    batch.NormIndex = 0;
    ASSERT_TRUE(dvd.VideoOutputHook) << dvd.Options;
    ASSERT_EQ(Chain(dvd.Options), "pad=1280:720:0:92:black,scale=720:576") << dvd.Options;
    // Rows 92 and 628 of 720 are 73.6 and 502.4 of 576.
    EXPECT_EQ(dvd.VideoOutputHookArea.Top, 74);
    EXPECT_EQ(dvd.VideoOutputHookArea.Height, 502 - 74);
    EXPECT_EQ(dvd.VideoOutputHookArea.Left, 0);
    EXPECT_EQ(dvd.VideoOutputHookArea.Width, 720);

    TDVDItem unpadded = ExampleItem();
    unpadded.OutputWidth = 320;
    unpadded.OutputHeight = 240;
    unpadded.Brightness = 80;
    auto whole = Build(unpadded);
    ASSERT_TRUE(whole.VideoOutputHook);
    EXPECT_EQ(whole.VideoOutputHookArea.Width, 0) << "no borders: the whole picture";

    // Turned or grey pictures take their effects after the chain, as the
    // edit window shows them, even when the output is larger.
    TDVDItem turned = ExampleItem();
    turned.OutputWidth = 1280;
    turned.OutputHeight = 960;
    turned.Brightness = 80;
    EXPECT_TRUE(Build(turned).VideoInputHook);
    // The output is still the larger picture, and without the turn the hook was on the input. The
    // turn alone moves it to the output.
    turned.Rotation = 90;
    EXPECT_TRUE(Build(turned).VideoOutputHook);
    // Undone so that the grey setting on the next line is tested by itself.
    turned.Rotation = 0;
    turned.Grayscale = true;
    EXPECT_TRUE(Build(turned).VideoOutputHook);
}
