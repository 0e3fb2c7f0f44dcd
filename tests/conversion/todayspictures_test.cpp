// Sources as phones and camcorders write them today, converted through the
// shipped profiles: HDR clips come out as their SDR master tagged BT.709,
// interlaced clips come out without combing or flagged as fields, odd frame
// sizes convert on every profile that pads. Each output is read with
// ffprobe and the tool's own filters (idet), and the ffmpeg tool given the
// same option text makes the same picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "catalogue/catalogue.h"
#include "conversion/optionbuilder.h"
#include "sources/fileimport.h"
#include "tests/conversion/runtasks.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace {

// The static is filled on the first call and lives to the end of the run, so the format file is
// read once and references into the list stay valid, as Convert needs for its `profile`.
// QV_SOURCE_DIR makes the path independent of the folder the tests start in.
const TCatalogue& Shipped() {
    static const TCatalogue catalogue =
        LoadCatalogue(std::string(QV_SOURCE_DIR) + "/assets/format.dat").formats;
    return catalogue;
}

// Takes the first exact match and returns its index, because ImportVideoFile wants the index as
// well as the profile. An unknown name throws, which fails the test there instead of letting a bad
// index reach Shipped()[index].
int ProfileIndex(const std::string& name) {
    for (size_t i = 0; i < Shipped().size(); ++i)
        if (Shipped()[i].Name == name) return static_cast<int>(i);
    throw std::runtime_error("no profile " + name);
}

// Letters and digits of `text`, the rest as '_': a test or folder name.
std::string Slug(std::string text) {
    // "HD MP4 - 720p (H.264)" becomes "HD_MP4___720p__H_264_". GoogleTest accepts only letters,
    // digits and underscores in parameter names. The cast matters because isalnum is undefined for
    // a negative char.
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return text;
}

// `ours` and `tool` are the two output paths, `options` the output option text both were made
// from. `ok` stays false on every early return, so callers assert it before they open either file.
struct Converted {
    std::string ours, tool, options;
    bool ok = false;
};

// `source` through the profile, by our encoder and by the tool from the same
// option text; `seconds` of it.
Converted Convert(const std::string& source, const std::string& profileName,
                  const std::string& dirName, double seconds,
                  TDeinterlace mode = TDeinterlace::Auto, int width = 0, int height = 0) {
    Converted c;
    const int index = ProfileIndex(profileName);
    const TFormat& profile = Shipped()[index];
    media::TFFDecoder decoder;
    auto item = ImportVideoFile(decoder, source, profile, index, 1);
    // EXPECT and a plain return stand in for ASSERT, which GoogleTest allows only in functions
    // returning void. The caller's ASSERT on `ok` then ends the test.
    EXPECT_TRUE(item) << source;
    if (!item) return c;
    // Trim points are in microseconds: 1 second gives 1000000.
    item->TrimEnd = static_cast<int64_t>(seconds * 1e6);
    item->DeinterlaceMode = mode;
    // Width 0 leaves the item's size settings as the import made them; `height` is read only
    // together with a width.
    if (width > 0) {  // a size picked in the panel
        item->SizeAsSource = false;
        item->OutputWidth = width;
        item->OutputHeight = height;
    }
    const std::string dir = testsupport::FreshDir(dirName);
    TBatchValues batch;
    batch.OutputFolder = dir;
    batch.NormIndex = profile.Norm;
    batch.Processors = 2;
    // Both option sets are built once, after the last change to the item, and then serve our
    // encoder and the tool alike. A setting changed below this point would reach neither.
    const media::TOutputOptions out = BuildOutputOptions(*item, batch);
    const media::TInputOptions in = BuildInputOptions(*item);
    c.options = out.Options;
    c.ours = out.FileName;
    media::TFFEncoder encoder;
    // A negative result means failure for AddTask and SetOutput. The output is attached to the
    // task number returned here, so this order is fixed, and both must come before the queue is
    // run.
    const int task = encoder.AddTask(in.FileName, in);
    EXPECT_GE(task, 0) << encoder.LastErrorMsg();
    EXPECT_GE(encoder.SetOutput(task, out.FileName, out), 0) << encoder.LastErrorMsg();
    const std::string errors = convtest::RunQueuedTasks(encoder);
    EXPECT_EQ(errors, "") << profileName << ":" << out.Options;

    // The tool writes into a subfolder under the same file name, so it can't overwrite our output.
    // The kept extension also lets ffmpeg pick the same container when the options name none.
    fs::create_directories(dir + "/tool");
    c.tool = dir + "/tool/" + fs::path(out.FileName).filename().string();
    std::string log;
    // ffmpeg applies options to the next file named, so the input options must stand before -i and
    // the output options after it. Both texts bring their own leading space. -y avoids a prompt
    // that -nostdin would leave unanswered, and 2>&1 brings the error text into `log`.
    const int status =
        RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y" + in.Options + " -i " +
                       ShellQuote(in.FileName) + out.Options + " " + ShellQuote(c.tool) + " 2>&1",
                   &log);
    EXPECT_EQ(status, 0) << "the tool refused " << out.Options << ": " << log;
    c.ok = errors.empty() && status == 0;
    return c;
}

// ffprobe's "key=value" lines of the first video stream.
std::map<std::string, std::string> VideoFacts(const std::string& path) {
    std::string text;
    // nw=1 drops ffprobe's section wrappers, leaving bare lines such as "pix_fmt=yuv420p". Callers
    // read the map with at(), so a key ffprobe left out throws and fails the test rather than
    // comparing as empty text.
    RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=width,height,pix_fmt,color_transfer,color_primaries,color_space,"
        "field_order,sample_aspect_ratio -of default=nw=1 " +
            ShellQuote(path),
        &text);
    std::map<std::string, std::string> facts;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline runs to the end of the text; `at` then becomes size + 1
        // and the loop ends.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // Splits at the first '=', so a value may hold further ones. Lines without any are
        // skipped.
        if (size_t eq = line.find('='); eq != std::string::npos)
            facts[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    return facts;
}

// Picture counts by verdict: top field first, bottom field first, progressive. All stay 0 when the
// detector's line isn't found, and the interlaced test fails on such zeros in both of its
// branches.
struct Fields {
    int tff = 0, bff = 0, progressive = 0;
    int Interlaced() const { return tff + bff; }
};

// What the tool's interlace detector makes of a file's pictures.
Fields Idet(const std::string& path) {
    std::string log;
    // idet writes its totals to stderr at the info level, so the log level isn't lowered here and
    // stderr is joined to stdout before grep. The "Multi frame" line is the verdict that also
    // weighs neighbouring pictures.
    RunCommand("ffmpeg -nostdin -hide_banner -i " + ShellQuote(path) +
                   " -map 0:v:0 -vf idet -f null - 2>&1 | grep 'Multi frame'",
               &log);
    Fields f;
    const size_t at = log.find("TFF:");
    // A space in a scanf format matches any run of blanks, which takes care of the padding idet
    // puts before its numbers.
    if (at != std::string::npos)
        std::sscanf(log.c_str() + at, "TFF: %d BFF: %d Progressive: %d", &f.tff, &f.bff,
                    &f.progressive);
    return f;
}

// The first picture of a file, as the tool decodes it at `width` x `height`.
std::vector<uint8_t> Picture(const std::string& path, int width, int height) {
    std::string raw;
    // The pixels come over stdout, so stderr is not merged in here: a log line would shift every
    // byte after it. At three bytes a pixel, a whole 1280x720 picture is 2764800 bytes.
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) +
                   " -frames:v 1 -vf scale=" + std::to_string(width) + ":" +
                   std::to_string(height) + " -f rawvideo -pix_fmt bgr24 -",
               &raw);
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

class HdrSource : public ::testing::TestWithParam<const char*> {};

TEST_P(HdrSource, ComesOutAsItsSdrMasterTaggedBt709) {
    const std::string transfer = GetParam();
    const std::string source = testsupport::MakeHdrClip(640, 360, transfer);
    // The master is made at the source's size and scaled to 1280x720, as both outputs are below,
    // so the pictures compare byte for byte.
    const auto master = Picture(testsupport::MakeSdrMaster(640, 360), 1280, 720);
    for (const char* profile : {"HD MP4 - 720p (H.264)", "YouTube - WebM (VP8)"}) {
        SCOPED_TRACE(profile);
        const Converted c =
            Convert(source, profile, Slug(std::string("hdr_") + GetParam() + profile), 1);
        ASSERT_TRUE(c.ok);
        EXPECT_NE(c.options.find("tonemap="), std::string::npos) << c.options;
        for (const std::string& file : {c.ours, c.tool}) {
            const auto facts = VideoFacts(file);
            EXPECT_EQ(facts.at("pix_fmt"), "yuv420p") << file;
            EXPECT_EQ(facts.at("color_transfer"), "bt709") << file;
            EXPECT_EQ(facts.at("color_primaries"), "bt709") << file;
            EXPECT_EQ(facts.at("color_space"), "bt709") << file;
        }
        const auto ours = Picture(c.ours, 1280, 720);
        // The tool worked from the same option text, so its picture must be nearly identical. The
        // master never went through the tone mapping, so its limit is ten times wider.
        EXPECT_LT(testsupport::MeanDifference(ours, Picture(c.tool, 1280, 720)), 2.0);
        EXPECT_LT(testsupport::MeanDifference(ours, master), 20.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Transfers, HdrSource, ::testing::Values("arib-std-b67", "smpte2084"),
                         [](const auto& info) {
                             // The transfer names contain hyphens, which a GoogleTest name can't,
                             // so each gets a short name.
                             return std::string(info.param) == "smpte2084" ? "PQ" : "HLG";
                         });

TEST(SdrSource, IsNotToneMapped) {
    const Converted c =
        Convert(testsupport::MakeSdrMaster(640, 360), "HD MP4 - 720p (H.264)", "sdr_source", 1);
    ASSERT_TRUE(c.ok);
    // With the mode left at Auto, a progressive SDR source must get neither the colour conversion
    // nor the deinterlacer.
    EXPECT_EQ(c.options.find("zscale"), std::string::npos) << c.options;
    EXPECT_EQ(c.options.find("bwdif"), std::string::npos) << c.options;
}

// A camcorder's fields through progressive and interlaced targets: no
// combing where the output is progressive, fields flagged where kept.
struct InterlacedCase {
    int width, height;
    std::string container, profile;
    // Selects the branch of the test: true expects fields that are present and flagged, false
    // expects progressive pictures.
    bool fieldsKept;
    // A frame picked in the panel; 0: the profile's. (At 1500 kbit/s x264's
    // blocks at full PAL size read as combing to the detector.)
    int outputWidth = 0, outputHeight = 0;
};

class InterlacedSource : public ::testing::TestWithParam<InterlacedCase> {};

TEST_P(InterlacedSource, IsDeinterlacedOrFlagged) {
    const InterlacedCase& c = GetParam();
    const std::string source =
        testsupport::MakeInterlacedClip(c.width, c.height, 25, c.height > 576 ? 1 : 2, c.container);
    const Converted out = Convert(
        source, c.profile, Slug("interlaced_" + std::to_string(c.height) + c.container + c.profile),
        1, TDeinterlace::Auto, c.outputWidth, c.outputHeight);
    ASSERT_TRUE(out.ok);
    for (const std::string& file : {out.ours, out.tool}) {
        const auto facts = VideoFacts(file);
        const Fields fields = Idet(file);
        if (c.fieldsKept) {
            // Both values say that the top field is coded first.
            EXPECT_TRUE(facts.at("field_order") == "tt" || facts.at("field_order") == "tb")
                << file << " " << facts.at("field_order");
            // Top-field-first pictures must outnumber the rest by more than three to one: 20
            // against 5 passes, 15 against 5 fails.
            EXPECT_GT(fields.tff, 3 * (fields.bff + fields.progressive)) << file;
        } else {
            EXPECT_EQ(facts.at("field_order"), "progressive") << file;
            // Needed beside the next check, which would also hold if the detector had counted
            // nothing.
            EXPECT_GT(fields.progressive, 0) << file;
            // Allows one interlaced verdict for each ten progressive ones: 2 against 20 passes, 3
            // against 25 fails.
            EXPECT_LE(fields.Interlaced() * 10, fields.progressive) << file;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, InterlacedSource,
    ::testing::Values(InterlacedCase{1920, 1080, "ts", "HD MP4 - 1080p (H.264)", false},
                      // At its 29.97 fps the fields can't stay: deinterlaced.
                      InterlacedCase{1920, 1080, "ts", "HD MPG - MPEG-2 HD", false},
                      InterlacedCase{1920, 1080, "ts", "DVD Video - PAL", false},
                      InterlacedCase{720, 576, "mpg", "DVD Video - PAL", true},
                      InterlacedCase{720, 576, "mpg", "MP4 - MPEG-4 Video (H.264)", false, 640,
                                     480},
                      // No field order in the stream: found by watching at import.
                      InterlacedCase{720, 576, "avi", "DVD Video - PAL", true},
                      InterlacedCase{720, 576, "avi", "HD MP4 - 720p (H.264)", false}),
    [](const auto& info) {
        // The profile has to be part of the name, since height and container repeat between cases
        // and GoogleTest needs unique names.
        return Slug(std::to_string(info.param.height) + info.param.container + "_" +
                    info.param.profile);
    });

TEST(InterlacedSource, OffLeavesTheFieldsAndSaysSo) {
    const std::string source = testsupport::MakeInterlacedClip(720, 576, 25, 2, "mpg");
    const Converted c =
        Convert(source, "HD MP4 - 720p (H.264)", "interlaced_off", 1, TDeinterlace::Off);
    ASSERT_TRUE(c.ok);
    // Off must win over what the source is: these are real fields, yet no deinterlacer is added.
    // The second half is the mirror image, a progressive source that gets one because the mode is
    // On.
    EXPECT_EQ(c.options.find("bwdif"), std::string::npos) << c.options;
    const Converted on = Convert(testsupport::MakeSdrMaster(640, 360), "HD MP4 - 720p (H.264)",
                                 "interlaced_on", 1, TDeinterlace::On);
    ASSERT_TRUE(on.ok);
    EXPECT_NE(on.options.find("bwdif="), std::string::npos) << on.options;
}

// Screen recordings and cut-outs of any size, through the profiles that
// border the picture to another shape, 4:2:0 VP9 as browsers record.
class OddSizedSource : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(OddSizedSource, ConvertsOnEveryPaddingProfile) {
    const auto [w, h] = GetParam();
    const char* profiles[] = {"YouTube - WebM (VP8)",
                              "YouTube - HD 720p",
                              "iPhone 5",
                              "HD MP4 - 1080p (H.264)",
                              "N9",
                              "Xperia X10",
                              "DVD Video - PAL",
                              "MP4 - MPEG-4 Video (H.264)"};
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string source = testsupport::MakeMedia(
        "odd_" + size + ".webm", "-f lavfi -i testsrc2=size=" + size +
                                     ":rate=25:duration=1 -pix_fmt yuv420p -c:v libvpx-vp9 "
                                     "-deadline realtime -cpu-used 8 -b:v 500k");
    for (const char* profile : profiles) {
        SCOPED_TRACE(size + " " + profile);
        const Converted c = Convert(source, profile, Slug("odd_" + size + profile), 1);
        ASSERT_TRUE(c.ok) << c.options;
        for (const std::string& file : {c.ours, c.tool}) {
            const auto facts = VideoFacts(file);
            ASSERT_TRUE(facts.count("width")) << file;
            // 4:2:0 stores one colour sample for each two pixels both ways, so encoders such as
            // x264 refuse odd sizes.
            EXPECT_EQ(std::stoi(facts.at("width")) % 2, 0);
            EXPECT_EQ(std::stoi(facts.at("height")) % 2, 0);
            // The pixel shape is a small exact ratio, never 32767:32766.
            int sn = 0, sd = 0;
            // Both numbers must be read; a text such as "N/A" gives 0 and ends the test before the
            // limits are checked.
            ASSERT_EQ(std::sscanf(facts.at("sample_aspect_ratio").c_str(), "%d:%d", &sn, &sd), 2)
                << facts.at("sample_aspect_ratio");
            EXPECT_LE(sn, 255) << facts.at("sample_aspect_ratio");
            EXPECT_LE(sd, 255) << facts.at("sample_aspect_ratio");
        }
        const auto ours = VideoFacts(c.ours), tool = VideoFacts(c.tool);
        EXPECT_EQ(ours.at("width"), tool.at("width"));
        EXPECT_EQ(ours.at("height"), tool.at("height"));
        EXPECT_EQ(ours.at("sample_aspect_ratio"), tool.at("sample_aspect_ratio"));
    }
}

// Every width and height here is odd, so no side can pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Sizes, OddSizedSource,
                         ::testing::Values(std::pair{641, 479}, std::pair{853, 481},
                                           std::pair{719, 405}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

}  // namespace
