// DVD and Video CD outputs as the authoring programs see them: our encoder
// converts a wide and a 4:3 source with the shipped disc profiles, dvdauthor
// and vcdimager author the results without a warning, and HandBrake's scan
// of the authored DVD reports the display aspect the picture should have.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "catalogue/catalogue.h"
#include "conversion/optionbuilder.h"
#include "sources/fileimport.h"
#include "tests/conversion/runtasks.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::ShellQuote;

namespace {

using convtest::ProfileIndex;
using convtest::Shipped;

// The size is part of the file name, so the wide and the 4:3 source never share one generated
// file. 320x180 gives 16:9 and 320x240 gives 4:3.
std::string Source(int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return testsupport::MakeMedia(
        "disc_source_" + size + ".mp4",
        "-f lavfi -i testsrc=size=" + size +
            ":rate=25:duration=1.2 -f lavfi -i sine=frequency=440:duration=1.2 "
            "-pix_fmt yuv420p -c:v libx264 -c:a aac -ac 1 -ar 22050");
}

// Converts `source` with the named profile into `dir`; the output path.
std::string Convert(const std::string& profileName, const std::string& source,
                    const std::string& dir) {
    // The index picks the profile and is also handed to the import. EXPECT doesn't end the
    // function, and ASSERT can't be used where a value is returned, so each failure is noted and
    // then left with an empty path, which the caller asserts on.
    const int index = ProfileIndex(profileName);
    EXPECT_GE(index, 0) << profileName;
    if (index < 0) return {};
    media::TFFDecoder decoder;
    auto item = ImportVideoFile(decoder, source, Shipped()[index], index, 1);
    EXPECT_TRUE(item);
    if (!item) return {};
    TBatchValues batch;
    batch.OutputFolder = dir;
    batch.NormIndex = Shipped()[index].Norm;
    batch.Processors = 2;
    const media::TOutputOptions out = BuildOutputOptions(*item, batch);
    const media::TInputOptions in = BuildInputOptions(*item);

    media::TFFEncoder encoder;
    const int task = encoder.AddTask(in.FileName, in);
    EXPECT_GE(task, 0) << encoder.LastErrorMsg();
    // The output is set only for a task that was accepted: a negative id ends the condition before
    // SetOutput is called.
    if (task < 0 || encoder.SetOutput(task, out.FileName, out) < 0) {
        ADD_FAILURE() << out.Options << ": " << encoder.LastErrorMsg();
        return {};
    }
    // An empty text means the tasks succeeded; otherwise it says what failed.
    const std::string failure = convtest::RunQueuedTasks(encoder);
    EXPECT_EQ(failure, "") << out.Options;
    return failure.empty() ? out.FileName : std::string();
}

// One shipped profile with a source size. `handbrakeAspect` also chooses the path through the
// test: with text in it the output is authored as a DVD, without it as a Video CD.
struct DiscCase {
    const char* profile;
    const char* norm;  // VIDEO_FORMAT for dvdauthor
    int width, height;
    const char* handbrakeAspect;  // empty for Video CD
};

// Names the case in ctest's list instead of its bytes.
void PrintTo(const DiscCase& c, std::ostream* os) {
    *os << c.profile << " " << c.width << "x" << c.height;
}

class DiscAuthoring : public ::testing::TestWithParam<DiscCase> {};

TEST_P(DiscAuthoring, AuthorsWithoutAWarning) {
    const DiscCase& c = GetParam();
    // ctest runs the cases side by side: each needs a folder of its own.
    const std::string dir =
        testsupport::FreshDir(std::string("authoring_") + c.profile + "_" +
                              std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string mpeg = Convert(c.profile, Source(c.width, c.height), dir + "/");
    ASSERT_FALSE(mpeg.empty());
    std::string log;
    if (*c.handbrakeAspect) {
        const std::string disc = dir + "/disc";
        // This first run adds the title to the disc folder. Error output is merged into the log,
        // since the search for "WARN" below sees only what was captured there.
        ASSERT_EQ(testsupport::RunCommand("cd " + ShellQuote(dir) + " && VIDEO_FORMAT=" + c.norm +
                                              " dvdauthor -o disc -t " + ShellQuote(mpeg) + " 2>&1",
                                          &log),
                  0)
            << log;
        EXPECT_EQ(log.find("WARN"), std::string::npos) << log;
        // The second run writes the disc's table of contents from the titles already there, so it
        // has to follow the first and come before the scan.
        ASSERT_EQ(testsupport::RunCommand("VIDEO_FORMAT=" + std::string(c.norm) + " dvdauthor -o " +
                                              ShellQuote(disc) + " -T 2>&1",
                                          &log),
                  0)
            << log;
        std::string scan;
        testsupport::RunCommand("HandBrakeCLI --scan -i " + ShellQuote(disc) + " 2>&1", &scan);
        // A 320x180 source must be reported as 1.78 (16:9) and a 320x240 one as 1.33 (4:3), which
        // shows that the aspect survived both encoding and authoring.
        EXPECT_NE(scan.find(std::string("display aspect: ") + c.handbrakeAspect), std::string::npos)
            << scan;
    } else {
        // Changing into the case's folder first keeps disc.cue and disc.bin there, apart from
        // those of cases running beside it.
        ASSERT_EQ(testsupport::RunCommand("cd " + ShellQuote(dir) +
                                              " && vcdimager -t vcd2 -c disc.cue -b disc.bin " +
                                              ShellQuote(mpeg) + " 2>&1",
                                          &log),
                  0)
            << log;
        EXPECT_EQ(log.find("WARN"), std::string::npos) << log;
        EXPECT_NE(log.find("finished ok"), std::string::npos) << log;
        // Video CD shows every frame at 4:3.
        auto probe = testsupport::Probe(mpeg);
        ASSERT_TRUE(probe && probe->First("video"));
        const std::string dar = probe->First("video")->displayAspect;
        // The aspect is text such as "4:3", so it is split at the colon and divided. The assertion
        // comes first because without a colon there would be no second number to read. 4:3 gives
        // 1.333, and the tolerance accepts about 1.323 to 1.343.
        const size_t colon = dar.find(':');
        ASSERT_NE(colon, std::string::npos) << dar;
        EXPECT_NEAR(std::stod(dar.substr(0, colon)) / std::stod(dar.substr(colon + 1)), 4.0 / 3.0,
                    0.01)
            << dar;
    }
}

// Each profile meets both a wide and a 4:3 source. The Video CD rows leave the aspect empty for
// both, as their picture must come out at 4:3 whatever the source was.
const DiscCase kDiscCases[] = {
    {"DVD Video - PAL", "PAL", 320, 180, "1.78"},   {"DVD Video - PAL", "PAL", 320, 240, "1.33"},
    {"DVD Video - NTSC", "NTSC", 320, 180, "1.78"}, {"DVD Video - NTSC", "NTSC", 320, 240, "1.33"},
    {"Video CD - PAL", "PAL", 320, 180, ""},        {"Video CD - PAL", "PAL", 320, 240, ""},
    {"Video CD - NTSC", "NTSC", 320, 180, ""},      {"Video CD - NTSC", "NTSC", 320, 240, ""},
};

// GoogleTest accepts only letters, digits and underscores in a parameter name, and names must
// differ within the suite. "DVD Video - PAL" at 320x180 becomes "DVD_Video___PAL_320x180"; the
// size keeps the two cases of a profile apart.
std::string DiscCaseName(const ::testing::TestParamInfo<DiscCase>& info) {
    std::string name = std::string(info.param.profile) + "_" + std::to_string(info.param.width) +
                       "x" + std::to_string(info.param.height);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, DiscAuthoring, ::testing::ValuesIn(kDiscCases), DiscCaseName);

}  // namespace
