// The size cap: sizes read from text, the planned rate, the loop's choices
// from measured sizes, and real encodes of very different clips that must
// land at or under the cap and not far below it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "conversion/sizecap.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

// A number with no unit counts as bytes, letter case does not matter, and spaces around the text
// or before the unit are accepted. MB is 1000 based and MiB 1024 based: 25MB is 25000000 bytes,
// 25MiB is 25 * 1048576 = 26214400.
TEST(SizeText, ReadsDecimalAndBinaryUnits) {
    const struct {
        const char* text;
        int64_t bytes;
    } table[] = {
        {"25MB", 25000000},     {"25MiB", 26214400},  {"800KB", 800000},  {"4.7GB", 4700000000},
        {"4.7 GB", 4700000000}, {"1000000", 1000000}, {"25mb", 25000000}, {" 16 MB ", 16000000},
        {"1.5M", 1500000},      {"700B", 700},        {"2KiB", 2048},     {"1GiB", 1073741824},
        {"0.5 MB", 500000},     {"10 k", 10000},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        // The result may be empty, so it is asserted before it is read through the pointer syntax
        // below.
        auto bytes = ParseSizeText(row.text);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, row.bytes);
    }
    // Beside plain junk this covers results under one byte ("0", "0.1"), negative and non-finite
    // numbers, a value too large for int64_t ("1e20"), and text left over after the unit.
    for (const char* bad : {"", "MB", "0", "0MB", "-5MB", "25XB", "abc", "1e20", "nan", "inf",
                            "25 M B", "0.1", "MB25", "25MB extra"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseSizeText(bad));
    }
}

// FitIntoBytes takes the labels of the list as well as typed sizes. "700 MB CD" has to work here
// although ParseSizeText turns down trailing words such as "25MB extra". "Off", empty and
// unreadable text give no cap.
TEST(SizeText, FitIntoChoicesAndTypedSizes) {
    EXPECT_FALSE(FitIntoBytes("Off"));
    EXPECT_FALSE(FitIntoBytes(""));
    EXPECT_FALSE(FitIntoBytes("junk"));
    EXPECT_EQ(FitIntoBytes("10 MB"), 10000000);
    EXPECT_EQ(FitIntoBytes("700 MB CD"), 700000000);
    EXPECT_EQ(FitIntoBytes("4.7 GB DVD-R"), 4700000000);
    EXPECT_EQ(FitIntoBytes("12MiB"), 12582912);
    // Ties each label to its byte count: the label must begin with the text CapSizeText makes from
    // the bytes. For 4700000000 that is "4.7 GB", the first six characters of a label such as "4.7
    // GB DVD-R". A choice whose bytes and label drift apart fails here.
    for (const auto& c : FitChoices())
        EXPECT_EQ(CapSizeText(c.Bytes), std::string(c.Text).substr(0, CapSizeText(c.Bytes).size()));
}

// At most one decimal is shown, and none for whole values: 25000000 gives "25 MB", not "25.0 MB".
// 812345 bytes come out as 812 KB.
TEST(SizeText, ShowsSizesForPeople) {
    const struct {
        int64_t bytes;
        const char* text;
    } table[] = {{25000000, "25 MB"}, {4700000000, "4.7 GB"}, {812345, "812 KB"},
                 {900, "900 B"},      {3150000, "3.1 MB"},    {700000000, "700 MB"}};
    for (const auto& row : table) EXPECT_EQ(CapSizeText(row.bytes), row.text);
}

// Builds a request with 128 kbit/s of sound at 25 frames per second, so that tests vary just the
// cap, the length and the picture. Seconds become microseconds: 10 s is stored as 10000000.
TCapRequest Request(int64_t cap, double seconds, int width = 640, int height = 360) {
    TCapRequest r;
    r.CapBytes = cap;
    r.DurationUs = static_cast<int64_t>(seconds * 1e6);
    r.AudioBitrate = 128000;
    r.Container = "mp4";
    r.Width = width;
    r.Height = height;
    r.FrameRate = 25;
    return r;
}

// The sound alone takes 600 * 128000 / 8 = 9600000 bytes, so a cap of 1000000 cannot work at any
// video rate. The plan must still carry MinimumCap, because the refusal text quotes it.
TEST(SizeCapPlan, RefusesWhatCannotFitAndNamesTheSmallestThatDoes) {
    TCapRequest r = Request(1000000, 600, 1280, 720);
    TCapPlan plan = PlanCap(r);
    EXPECT_FALSE(plan.Possible);
    EXPECT_GT(plan.MinimumCap, r.CapBytes);
    EXPECT_NE(CapRefusalText(r, plan).find(CapSizeText(plan.MinimumCap)), std::string::npos);
    // The size it names works, and the audio alone already needs more than
    // 600 s at 128 kbit/s.
    r.CapBytes = plan.MinimumCap;
    // The minimum is inclusive: a cap of exactly that many bytes has to be possible, or the
    // refusal text would send the user to a size that is refused again.
    EXPECT_TRUE(PlanCap(r).Possible);
    EXPECT_GT(plan.MinimumCap, 600 * 128000 / 8);
    // Longer needs more; a bigger picture needs more.
    EXPECT_GT(PlanCap(Request(1, 1200, 1280, 720)).MinimumCap, plan.MinimumCap);
    // These requests use a cap of 1 byte because MinimumCap is expected to depend on length and
    // picture, and is filled in for a refused plan too.
    EXPECT_GT(PlanCap(Request(1, 600, 1920, 1080)).MinimumCap, plan.MinimumCap);
    // The rate spends the cap: video, sound and overhead add up to just under it.
    TCapRequest ok = Request(25000000, 120);
    // 25000000 bytes over 120 s are about 1667 kbit/s in all. Taking off 128 kbit/s of sound
    // leaves at most about 1539 kbit/s for video, before the container's overhead.
    TCapPlan fits = PlanCap(ok);
    ASSERT_TRUE(fits.Possible);
    // The rates are in bits per second, so they are multiplied by the seconds and divided by 8 to
    // give bytes. The overhead is in bytes already and is added afterwards.
    const double total = (fits.VideoBitrate + ok.AudioBitrate) * 120 / 8.0 + ContainerOverhead(ok);
    EXPECT_LE(total, 25000000);
    EXPECT_GT(total, 0.9 * 25000000);
    // No duration, no plan.
    EXPECT_FALSE(PlanCap(Request(25000000, 0)).Possible);
}

// The loop's choices, told made-up sizes: each row the sizes its encodes
// come out at, as shares of the cap.
TEST(SizeCapLoop, EncodesAgainLowerAndNeverDeliversOverTheCap) {
    // One share belongs to one finished encode, not to one pass: the first pass of a two-pass
    // encode uses up no share.
    struct Row {
        const char* name;
        std::vector<double> shares;
        bool delivered;
        double deliveredShare;
    };
    // The rows fix the limits of the loop. It stops after three encodes, a result far under the
    // cap (0.6) is tried again, and the largest file that fits is kept. With 0.5, 0.7, 0.6 that is
    // the middle one, and with 0.6, 1.1, 1.05 the first. If none fits, nothing is delivered.
    const Row table[] = {
        {"fits at once", {0.95}, true, 0.95},
        {"over once", {1.04, 0.97}, true, 0.97},
        {"over twice", {1.2, 1.05, 0.9}, true, 0.9},
        {"over three times", {1.2, 1.1, 1.01}, false, 0},
        {"wasted, then better", {0.6, 0.94}, true, 0.94},
        {"wasted, then over: the first stays", {0.6, 1.1, 1.05}, true, 0.6},
        {"wasted three times: the largest stays", {0.5, 0.7, 0.6}, true, 0.7},
    };
    const int64_t cap = 1000000;
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const std::string dir = testsupport::FreshDir("sizecap/logic");
        const std::string out = dir + "/clip.mp4";
        // The item's own rate is well above what the cap allows.
        TSizeCapLoop loop(Request(cap, 10),
                          " -c:v libx264 -b:v 5000k -qscale 3 -crf 18 -qmin 8 -qmax 20 -b:a 128k",
                          out);
        // The cap binds here: 1000000 bytes over 10 s are 800 kbit/s including 128 kbit/s of
        // sound, far below the 5000k in the option text.
        ASSERT_TRUE(loop.Possible());
        std::vector<int64_t> rates;
        size_t encode = 0;
        // Stands in for the encoder: take the current step, write a file of the chosen size at its
        // path, report the end. StepEnded moves the loop on, so Step is asked for anew in each
        // round.
        while (!loop.Done()) {
            const TCapStep& step = loop.Step();
            // The cap's own rate words replace the item's.
            for (const char* word : {"-qscale", "-crf", "-qmin", "-qmax"})
                EXPECT_EQ(step.OptionText.find(word), std::string::npos) << word;
            EXPECT_EQ(step.OptionText.find("5000k"), std::string::npos);
            EXPECT_NE(step.OptionText.find("-maxrate:v"), std::string::npos);
            EXPECT_NE(step.OptionText.find("-f mp4"), std::string::npos);
            // Attempt counts from 1, and rates gets one entry per first pass. At attempt 1 rates
            // is empty, 0 is not 1, so pass 1 is expected. After the push the size is 1, which
            // matches, so pass 2 follows. Attempt 2 starts with 1 against 2, which is pass 1
            // again.
            ASSERT_EQ(step.Pass, rates.size() == size_t(step.Attempt) ? 2 : 1);
            if (step.Pass == 1) rates.push_back(step.VideoBitrate);
            // A first pass writes a token 10 bytes that must not count as a result. A second pass
            // takes the next share: 0.95 gives 950000 bytes. The at() call throws if the loop
            // encodes more often than the row has shares.
            const int64_t bytes =
                step.Pass == 1 ? 10 : static_cast<int64_t>(row.shares.at(encode++) * cap);
            // The stream is a temporary, closed at the end of this statement, so the whole file is
            // on disk before StepEnded looks at it.
            std::ofstream(step.OutputPath, std::ios::binary) << std::string(bytes, 'x');
            loop.StepEnded(true);
        }
        // The other half of the at() check: the loop must not stop before the row's shares are
        // used up.
        EXPECT_EQ(encode, row.shares.size());
        // Encode i follows the size in shares[i - 1]. A lower rate is demanded just after a file
        // over the cap; after a wasteful one the row sets no direction here.
        for (size_t i = 1; i < rates.size(); ++i) {
            if (row.shares[i - 1] > 1) {
                EXPECT_LT(rates[i], rates[i - 1]);
            }
        }
        EXPECT_EQ(loop.Succeeded(), row.delivered) << loop.Error();
        if (row.delivered) {
            ASSERT_TRUE(fs::exists(out));
            // The same multiplication and cast made the file, so the comparison is exact to the
            // byte and shows which attempt was kept.
            EXPECT_EQ(int64_t(fs::file_size(out)), int64_t(row.deliveredShare * cap));
            EXPECT_EQ(testsupport::FileNames(dir), std::vector<std::string>{"clip.mp4"});
        } else {
            EXPECT_NE(loop.Error().find("could not be made to fit into 1 MB"), std::string::npos);
            // After giving up, the oversized attempts must be gone as well, not just the final
            // name.
            EXPECT_TRUE(testsupport::FileNames(dir).empty());
        }
    }
}

// A cap far above what the item needs never raises its rate: the item's own
// -b:v (or, on a quality scale, a rate no encoder needs more than), with a
// rate buffer the encoder takes, and a small file at that rate is done.
TEST(SizeCapLoop, ACapThatDoesNotBindKeepsTheItemsOwnRate) {
    // A share of 0.02 would count as waste in the table of the test before, yet here one encode is
    // enough: the rate already stands at the item's own limit and raising it is not allowed.
    const struct {
        const char* name;
        const char* options;
        int64_t firstRate;  // bit/s; 0: the quality ceiling at 1280x720, 25 fps
        std::vector<double> shares;
        int encodes;
    } table[] = {
        {"own rate, fits", " -c:v libx264 -b:v 1500k -b:a 128k", 1500000, {0.02}, 1},
        {"own rate, two-pass-less", " -c:v libx265 -b:v 800k -b:a 96k", 800000, {0.01}, 1},
        {"quality scale", " -c:v libx264 -qscale 0.01 -b:a 128k", 0, {0.05}, 1},
        // At the item's rate but over the cap after all: lower, as ever.
        {"own rate, over", " -c:v libx264 -b:v 1500k -b:a 128k", 1500000, {1.1, 0.9}, 2},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const std::string dir = testsupport::FreshDir("sizecap/unbound");
        const std::string out = dir + "/clip.mp4";
        const TCapRequest request = Request(25000000, 3, 1280, 720);
        TSizeCapLoop loop(request, row.options, out);
        ASSERT_TRUE(loop.Possible()) << loop.Error();
        // Without a rate of its own the item gets 0.33 bits per pixel and frame: 0.33 * 1280 * 720
        // * 25 = 7603200 bit/s.
        const int64_t first = row.firstRate > 0 ? row.firstRate : int64_t(0.33 * 1280 * 720 * 25);
        EXPECT_EQ(loop.Step().VideoBitrate, first);
        // Proves that the cap is not what holds the rate down: 25000000 bytes over 3 s are about
        // 66.7 Mbit/s.
        EXPECT_GT(PlanCap(request).VideoBitrate, first) << "the cap alone would allow more";
        std::vector<int64_t> rates;
        size_t encode = 0;
        while (!loop.Done()) {
            const TCapStep& step = loop.Step();
            // The option text has whole kilobits, cut off by integer division: 7603200 becomes
            // "7603k". The buffer below is doubled before its division, so it can be one more than
            // twice this number.
            const std::string kilo = std::to_string(step.VideoBitrate / 1000) + "k";
            EXPECT_NE(step.OptionText.find("-b:v " + kilo), std::string::npos) << step.OptionText;
            EXPECT_NE(step.OptionText.find("-bufsize:v " +
                                           std::to_string(step.VideoBitrate * 2 / 1000) + "k"),
                      std::string::npos)
                << step.OptionText;
            // libx264 and libx265 take the buffer as an int of bits.
            EXPECT_LT(step.VideoBitrate * 2, int64_t{INT32_MAX});
            // Holds for retries too: the item's own rate is a ceiling for the whole loop, not just
            // for the first encode.
            EXPECT_LE(step.VideoBitrate, first);
            // A first pass or a step with pass number 0 opens a new encode, while a second pass
            // repeats the rate already noted. That gives one entry per encode with either kind of
            // codec. A pass 0 step also takes a share below, as its file is a result.
            if (step.Pass <= 1) rates.push_back(step.VideoBitrate);
            const int64_t bytes =
                step.Pass == 1 ? 10 : static_cast<int64_t>(row.shares.at(encode++) * 25000000);
            std::ofstream(step.OutputPath, std::ios::binary) << std::string(bytes, 'x');
            loop.StepEnded(true);
        }
        EXPECT_EQ(int(encode), row.encodes);
        // The loop's own count must agree with the shares used up, so passes are not counted as
        // encodes.
        EXPECT_EQ(loop.Encodes(), row.encodes);
        ASSERT_TRUE(loop.Succeeded()) << loop.Error();
        EXPECT_EQ(int64_t(fs::file_size(out)), int64_t(row.shares.back() * 25000000));
        // Every retry has to go down here, without the condition of the earlier test, since the
        // one row with a second encode starts over the cap.
        for (size_t i = 1; i < rates.size(); ++i) EXPECT_LT(rates[i], rates[i - 1]);
        EXPECT_EQ(testsupport::FileNames(dir), std::vector<std::string>{"clip.mp4"});
    }
}

TEST(SizeCapLoop, ADiscTargetKeepsItsMuxerAndRateLimits) {
    const std::string dir = testsupport::FreshDir("sizecap/target");
    // 700000000 bytes over 1800 s are about 3.1 Mbit/s with sound, below the item's 5000k. The cap
    // therefore sets the video rate, while the limits belonging to the disc stay.
    TCapRequest r = Request(700000000, 1800, 720, 576);
    r.Container = "mpg";
    TSizeCapLoop loop(r, " -b:v 5000k -b:a 192k -target pal-dvd -maxrate 9000k -c:a ac3",
                      dir + "/film.mpg");
    ASSERT_TRUE(loop.Possible()) << loop.Error();
    const std::string text = loop.Step().OptionText;
    EXPECT_NE(text.find("-target pal-dvd"), std::string::npos) << text;
    EXPECT_NE(text.find("-maxrate 9000k"), std::string::npos) << text;
    // The target brings its own peak rate and its own container format. A second maxrate or an
    // explicit -f from the loop would compete with them, so both must be absent.
    EXPECT_EQ(text.find("-maxrate:v"), std::string::npos) << text;
    EXPECT_EQ(text.find(" -f "), std::string::npos) << text;
    EXPECT_EQ(text.find("5000k"), std::string::npos) << text;
    EXPECT_NE(text.find("-pass 1"), std::string::npos) << "mpeg2video keeps a pass log";
}

// The failure comes in the second pass, when the first pass has already left a file behind. The
// loop must end at once with the encoder's message, without a lower retry, and clear up what both
// passes wrote.
TEST(SizeCapLoop, AFailedOrStoppedEncodeLeavesNothing) {
    const std::string dir = testsupport::FreshDir("sizecap/failed");
    TSizeCapLoop loop(Request(1000000, 10), " -c:v libx264 -b:a 128k", dir + "/clip.mp4");
    std::ofstream(loop.Step().OutputPath) << "pass one";
    loop.StepEnded(true);
    // Step is read again because the first StepEnded moved the loop on to the next pass.
    std::ofstream(loop.Step().OutputPath) << "half";
    loop.StepEnded(false, "encoder: broken");
    EXPECT_TRUE(loop.Done());
    EXPECT_FALSE(loop.Succeeded());
    EXPECT_EQ(loop.Error(), "encoder: broken");
    EXPECT_TRUE(testsupport::FileNames(dir).empty());
}

// ------------------------------------------------------------ real encodes

struct Clip {
    const char* name;
    const char* source;  // ffmpeg arguments
    // Size and length are told to the loop through RequestFor and are not probed, so they must
    // match what the source arguments produce.
    int width, height;
    double seconds;
    // The extension decides the container named in the request.
    const char* fileName;
    const char* options;
    int64_t cap;
};

// Joined straight onto a clip's source text as a second input, hence the leading space.
const char* const kSound = " -f lavfi -i sine=f=330:sample_rate=44100";

// Later tests pick entries 0 and 1 by index, so the order matters. The caps are tight on purpose:
// 300000 bytes for 4 s of motion are 600 kbit/s, of which 96 go to the sound.
const Clip kClips[] = {
    // A detailed picture that never moves: one frame of noise held.
    {"still", "-f lavfi -i testsrc2=s=640x360:r=25,noise=alls=30,trim=end_frame=1,loop=-1:1", 640,
     360, 4, "still.mp4", " -b:a 64k -ac 2 -ar 44100 -c:a aac -c:v libx264 -t 4", 100000},
    {"motion", "-f lavfi -i testsrc2=s=640x360:r=25,noise=alls=40:allf=t+u", 640, 360, 4,
     "motion.mp4", " -b:a 96k -ac 2 -ar 44100 -c:a aac -c:v libx264", 300000},
    {"hd", "-f lavfi -i testsrc2=s=1920x1080:r=25", 1920, 1080, 2, "hd.mp4",
     " -b:a 96k -ac 2 -ar 44100 -c:a aac -c:v libx264 -t 2", 600000},
    {"motion_vp8", "-f lavfi -i testsrc2=s=640x360:r=25,noise=alls=40:allf=t+u", 640, 360, 3,
     "motion.webm", " -b:a 64k -ac 2 -ar 44100 -f webm -c:a libvorbis -c:v libvpx -t 3", 250000},
    // One pass under the rate cap, the loop alone keeping the size.
    {"motion_hevc", "-f lavfi -i testsrc2=s=640x360:r=25,noise=alls=40:allf=t+u", 640, 360, 3,
     "motion.mkv", " -b:a 96k -ac 2 -ar 44100 -c:a aac -c:v libx265 -preset fast -t 3", 250000},
};

// GoogleTest finds this by argument lookup in Clip's namespace and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const Clip& c, std::ostream* os) { *os << c.name; }

// The source is stored losslessly (ffv1 and PCM), so the noise that makes a clip hard to compress
// reaches the tested encoder intact. The -t comes after both inputs and so ends the output, which
// the endless lavfi sources need.
std::string MakeClip(const Clip& c) {
    const std::string seconds = std::to_string(c.seconds);
    return testsupport::MakeMedia(std::string("sizecap_") + c.name + ".mkv",
                                  std::string(c.source) + kSound + " -t " + seconds +
                                      " -pix_fmt yuv420p -c:v ffv1 -c:a pcm_s16le");
}

// The sound's rate is read from the option text, so request and encoder cannot disagree about it.
// The container is the extension without its dot, "mp4" from ".mp4"; a path without an extension
// would make substr throw.
TCapRequest RequestFor(const Clip& c, const std::string& options, const std::string& out) {
    const TCapTextFacts facts = ReadCapFacts(options);
    TCapRequest r;
    r.CapBytes = c.cap;
    r.DurationUs = static_cast<int64_t>(c.seconds * 1e6);
    r.AudioBitrate = facts.AudioBitrate;
    r.Container = fs::path(out).extension().string().substr(1);
    r.Width = c.width;
    r.Height = c.height;
    r.FrameRate = 25;
    return r;
}

class SizeCapEncodeTest : public ::testing::TestWithParam<Clip> {};

// Runs the real encoder through RunSizeCapLoop and checks the file on disk, not just the loop's
// report. For the still clip the accepted range is above 85000 and up to 100000 bytes.
TEST_P(SizeCapEncodeTest, LandsAtOrUnderTheCapWithoutWastingIt) {
    const Clip& c = GetParam();
    const std::string source = MakeClip(c);
    const std::string dir = testsupport::FreshDir(std::string("sizecap/") + c.name);
    const std::string out = dir + "/" + c.fileName;
    TSizeCapLoop loop(RequestFor(c, c.options, out), c.options, out);
    ASSERT_TRUE(loop.Possible()) << loop.Error();
    media::TInputOptions input;
    input.FileName = source;
    media::TOutputOptions output;
    output.FileName = out;
    // Required by the call and left false throughout, so nothing interrupts the run.
    std::atomic<bool> stop{false};
    RunSizeCapLoop(loop, {input}, output, {}, stop);
    ASSERT_TRUE(loop.Succeeded()) << loop.Error();
    const int64_t bytes = int64_t(fs::file_size(out));
    EXPECT_LE(bytes, c.cap);
    EXPECT_GT(bytes, 0.85 * c.cap) << "after " << loop.Encodes() << " encodes";
    EXPECT_EQ(loop.FinalBytes(), bytes);
    std::printf("[ cap      ] %s: %d encode(s), %.1f %% of the cap\n", c.name, loop.Encodes(),
                100.0 * bytes / c.cap);
    auto probed = testsupport::Probe(out);
    ASSERT_TRUE(probed);
    ASSERT_TRUE(probed->First("video"));
    EXPECT_EQ(probed->First("video")->width, c.width);
    EXPECT_EQ(probed->Count("audio"), 1);
    EXPECT_NEAR(probed->duration, c.seconds, 0.15);
    // Only the output: no attempt, no pass log.
    EXPECT_EQ(testsupport::FileNames(dir), std::vector<std::string>{c.fileName});
}

// Names each instance after its clip. GoogleTest takes only letters, digits and underscores in
// such names, so a new clip's name must keep to them.
INSTANTIATE_TEST_SUITE_P(Clips, SizeCapEncodeTest, ::testing::ValuesIn(kClips),
                         [](const auto& info) { return std::string(info.param.name); });

// A 4 s clip under a 25 MB cap: one encode at the item's own rate, done.
TEST(SizeCapEncode, ACapFarAboveTheClipEncodesAtItsOwnRate) {
    const Clip& c = kClips[1];
    const std::string source = MakeClip(c);
    const std::string dir = testsupport::FreshDir("sizecap/unbound_encode");
    const std::string out = dir + "/" + c.fileName;
    // The clip's own options have no video rate, so this one becomes the ceiling. The cap alone
    // would allow 25000000 * 8 / 4 = 50 Mbit/s.
    const std::string options = std::string(c.options) + " -b:v 400k";
    Clip roomy = c;
    roomy.cap = 25000000;
    TSizeCapLoop loop(RequestFor(roomy, options, out), options, out);
    ASSERT_TRUE(loop.Possible()) << loop.Error();
    EXPECT_EQ(loop.Step().VideoBitrate, 400000);
    media::TInputOptions input;
    input.FileName = source;
    media::TOutputOptions output;
    output.FileName = out;
    std::atomic<bool> stop{false};
    RunSizeCapLoop(loop, {input}, output, {}, stop);
    ASSERT_TRUE(loop.Succeeded()) << loop.Error();
    // At 400 kbit/s of video and 96 of sound, 4 s come to about 248000 bytes, some 1 % of the cap,
    // and still no second encode may follow.
    EXPECT_EQ(loop.Encodes(), 1);
    auto probed = testsupport::Probe(out);
    ASSERT_TRUE(probed);
    ASSERT_TRUE(probed->First("video"));
    EXPECT_EQ(probed->First("video")->codecName, "h264");
    EXPECT_NEAR(probed->duration, c.seconds, 0.15);
    // Far under the cap: about what 400 kbit/s and the sound take, not 25 MB.
    EXPECT_LT(int64_t(fs::file_size(out)), 1000000);
    EXPECT_EQ(testsupport::FileNames(dir), std::vector<std::string>{c.fileName});
}

TEST(SizeCapEncode, AnImpossibleCapIsRefusedWithNothingWritten) {
    const Clip& c = kClips[1];
    const std::string source = MakeClip(c);
    const std::string dir = testsupport::FreshDir("sizecap/impossible");
    const std::string out = dir + "/" + c.fileName;
    Clip tiny = c;
    // 20000 bytes over 4 s are 40 kbit/s, less than the 96 kbit/s the sound alone asks for.
    tiny.cap = 20000;
    TSizeCapLoop loop(RequestFor(tiny, c.options, out), c.options, out);
    EXPECT_FALSE(loop.Possible());
    // A refused loop counts as done from the start, so a caller that runs until Done makes no step
    // at all.
    EXPECT_TRUE(loop.Done());
    EXPECT_NE(loop.Error().find("cannot fit into 20 KB"), std::string::npos) << loop.Error();
    EXPECT_NE(
        loop.Error().find("the smallest size that works is " + CapSizeText(loop.Plan().MinimumCap)),
        std::string::npos);
    media::TInputOptions input;
    input.FileName = source;
    std::atomic<bool> stop{false};
    // Called in spite of the refusal: the runner itself must cope with a loop that has nothing to
    // do.
    RunSizeCapLoop(loop, {input}, media::TOutputOptions{}, {}, stop);
    EXPECT_TRUE(testsupport::FileNames(dir).empty());
}

// A file under the planned name, there before the loop starts or made
// while it encodes, is never replaced: the output takes the next free name.
TEST(SizeCapEncode, AnExistingFileIsNeverReplaced) {
    const Clip& c = kClips[0];
    const std::string source = MakeClip(c);
    const std::string stem = fs::path(c.fileName).stem().string();
    // For still.mp4 the next free name is still_(new_1).mp4.
    const std::string second = stem + "_(new_1)" + fs::path(c.fileName).extension().string();
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "there before" : "made meanwhile");
        const std::string dir = testsupport::FreshDir("sizecap/existing");
        const std::string out = dir + "/" + c.fileName;
        // In the first round the file exists before the constructor, which must step aside at
        // once. In the second it appears afterwards, so the name has to be checked again when the
        // result is put in place.
        if (before) std::ofstream(out) << "mine";
        TSizeCapLoop loop(RequestFor(c, c.options, out), c.options, out);
        EXPECT_EQ(loop.OutputPath(), before ? dir + "/" + second : out);
        if (!before) std::ofstream(out) << "mine";
        media::TInputOptions input;
        input.FileName = source;
        std::atomic<bool> stop{false};
        RunSizeCapLoop(loop, {input}, media::TOutputOptions{}, {}, stop);
        ASSERT_TRUE(loop.Succeeded()) << loop.Error();
        // OutputPath can change during the run. Callers must read it after the loop has ended and
        // not keep the value from before.
        EXPECT_EQ(loop.OutputPath(), dir + "/" + second);
        std::ifstream in(out);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, "mine");
        // The vector compares in order; the plain name comes first because a dot sorts before an
        // underscore.
        EXPECT_EQ(testsupport::FileNames(dir), (std::vector<std::string>{c.fileName, second}));
        auto probe = testsupport::Probe(loop.OutputPath());
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->Count("video"), 1);
        EXPECT_LE(int64_t(fs::file_size(loop.OutputPath())), c.cap);
    }
}

}  // namespace

namespace {

TEST(SizeCapEncode, JoinedInputsMakeOneCappedOutput) {
    const Clip& c = kClips[1];
    const std::string source = MakeClip(c);
    const std::string dir = testsupport::FreshDir("sizecap/joined");
    const std::string out = dir + "/joined.mp4";
    Clip both = c;
    // The request has to describe the joined result: 8 s under 600000 bytes, which leaves the same
    // 600 kbit/s as for one clip. With the length of a single clip the planned rate would be about
    // twice too high.
    both.seconds = 2 * c.seconds;
    both.cap = 2 * c.cap;
    TSizeCapLoop loop(RequestFor(both, c.options, out), c.options, out);
    media::TInputOptions input;
    input.FileName = source;
    media::TOutputOptions output;
    output.Join = true;
    std::atomic<bool> stop{false};
    RunSizeCapLoop(loop, {input, input}, output, {}, stop);
    ASSERT_TRUE(loop.Succeeded()) << loop.Error();
    EXPECT_LE(int64_t(fs::file_size(out)), both.cap);
    EXPECT_GT(int64_t(fs::file_size(out)), 0.85 * both.cap);
    auto probed = testsupport::Probe(out);
    ASSERT_TRUE(probed);
    EXPECT_NEAR(probed->duration, both.seconds, 0.2);
}

}  // namespace
