/*
 * Authors a small three-title DVD with external tools and gives callers one shared description of
 * it. Disc() runs MakeDisc() on first use, which reuses a finished disc from a folder named by a
 * hash of the recipe, or lets Author() build one in a work folder and renames that into place. The
 * tools depend on each other's output: spumux writes title1.mpg, dvdauthor reads it and writes the
 * disc folder, and genisoimage packs that folder. Describe() does not read the disc but restates
 * its contents by hand, so its numbers must follow the XML and the audio options.
 */
#include "tests/dvddec/dvdfixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::MakeMedia;
using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace dvdtest {
namespace {

const char kLabel[] = "QVTESTDISC";

// The three lavfi sources become input 0, the picture, and inputs 1 and 2, two tones; `audio` must
// hold the -map options that choose among them.
std::string Clip(const std::string& name, double seconds, const std::string& aspect,
                 const std::string& audio) {
    std::string d = std::to_string(seconds);
    return MakeMedia(name, "-f lavfi -i testsrc=size=720x576:rate=25:duration=" + d +
                               " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + d +
                               " -f lavfi -i sine=frequency=660:sample_rate=48000:duration=" + d +
                               " -target pal-dvd -pix_fmt yuv420p -b:v 300k -maxrate 1000k"
                               " -aspect " +
                               aspect + " " + audio);
}

// The first track is stereo and the second has 6 channels, as Describe() states for ids 0x80 and
// 0x81.
const char kTwoAc3[] = "-map 0:v -map 1:a -map 2:a -c:a ac3 -b:a 64k -ac:a:0 2 -ac:a:1 6";
const char kOneMp2[] = "-map 0:v -map 1:a -c:a mp2 -b:a 64k -ac 2";

const char kSubtitleXml[] = R"(<subpictures format="PAL">
 <stream>
  <spu start="00:00:00.50" end="00:00:01.50" image="sub.png" transparent="000000" force="yes"/>
 </stream>
</subpictures>
)";

// A change here needs one in Describe(): the chapter list "0,1,2.5" is its 3 chapters, and
// title3.mpg without a list counts as 1.
const char kDiscXml[] = R"(<dvdauthor dest="disc">
 <vmgm />
 <titleset>
  <titles>
   <video format="pal" aspect="4:3"/>
   <audio lang="en"/>
   <audio lang="fr"/>
   <subpicture lang="es"/>
   <pgc><vob file="title1.mpg" chapters="0,1,2.5"/></pgc>
   <pgc><vob file="title2.mpg" chapters="0,1.5"/></pgc>
  </titles>
 </titleset>
 <titleset>
  <titles>
   <video format="pal" aspect="16:9"/>
   <audio lang="de"/>
   <pgc><vob file="title3.mpg"/></pgc>
  </titles>
 </titleset>
</dvdauthor>
)";

void WriteText(const fs::path& path, const std::string& text) {
    // A stream that fails to open keeps its fail bit, so the one check after the write covers the
    // open too.
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void Run(const std::string& what, const std::string& command) {
    std::string log;
    // The parentheses make the redirect cover the whole command list, so an error from `cd` lands
    // in the log as well as the tool's own.
    if (RunCommand("( " + command + " ) 2>&1", &log) != 0)
        throw std::runtime_error(what + " failed: " + log);
}

// Builds the disc in `work`: clips, subtitle, VIDEO_TS, ISO.
void Author(const fs::path& work) {
    // Title 1 gets a different name because spumux reads it and writes title1.mpg; with one name
    // for both, the shell would empty the input before it was read.
    fs::copy_file(Clip("dvd-title1.mpg", 4, "4:3", kTwoAc3), work / "title1-plain.mpg");
    fs::copy_file(Clip("dvd-title2.mpg", 3, "4:3", kTwoAc3), work / "title2.mpg");
    fs::copy_file(Clip("dvd-title3.mpg", 2, "16:9", kOneMp2), work / "title3.mpg");
    fs::copy_file(MakeMedia("dvd-subtitle.png",
                            "-f lavfi -i color=c=black:s=720x576,drawbox=x=100:y=480:w=300:h=40:"
                            "color=white:t=fill -frames:v 1 -pix_fmt rgb24"),
                  work / "sub.png");
    WriteText(work / "sub.xml", kSubtitleXml);
    WriteText(work / "disc.xml", kDiscXml);
    // Repeated for each tool, since a `cd` inside Run()'s parentheses ends with them and the XML
    // texts use relative file names.
    std::string cd = "cd " + ShellQuote(work.string()) + " && ";
    Run("spumux", cd + "spumux -s 0 sub.xml < title1-plain.mpg > title1.mpg");
    Run("dvdauthor", cd + "VIDEO_FORMAT=PAL dvdauthor -x disc.xml");
    Run("genisoimage", cd + "genisoimage -quiet -dvd-video -V " + kLabel + " -o disc.iso disc");
}

TestDisc Describe(const fs::path& dir) {
    TestDisc disc;
    disc.root = (dir / "disc").string();
    disc.videoTs = (dir / "disc" / "VIDEO_TS").string();
    disc.iso = (dir / "disc.iso").string();
    disc.label = kLabel;
    // AC-3 ids count from 0x80, MPEG audio from 0xC0 and subtitles from 0x20. The number after the
    // chapter count is the aspect code, 0 for 4:3 and 1 for 16:9.
    disc.titles = {
        {(dir / "title1.mpg").string(),
         3,
         0,
         {{0x80, 2, "English"}, {0x81, 6, "French"}},
         {{0x20, 0, "Spanish"}}},
        {(dir / "title2.mpg").string(), 2, 0, {{0x80, 2, "English"}, {0x81, 6, "French"}}, {}},
        {(dir / "title3.mpg").string(), 1, 1, {{0xC0, 2, "German"}}, {}},
    };
    return disc;
}

TestDisc MakeDisc() {
    // The recipe's hash names the folder, so a changed recipe makes a new disc.
    auto key = std::hash<std::string>{}(std::string(kDiscXml) + kSubtitleXml + kTwoAc3 + kOneMp2);
    char tag[32];
    std::snprintf(tag, sizeof tag, "%08zx", key & 0xffffffffu);
    fs::path target = fs::path(testsupport::MediaDir()) / (std::string("dvd-disc-") + tag);
    // Author() makes disc.iso last, so its presence stands for a complete disc.
    if (fs::exists(target / "disc.iso")) return Describe(target);

    // Made under a temporary name and renamed, so parallel tests never see half a disc.
    fs::path work = target;
    // The process id keeps parallel builders apart; a leftover from an earlier process with the
    // same id is removed before use.
    work += ".part" + std::to_string(getpid());
    fs::remove_all(work);
    fs::create_directories(work);
    try {
        Author(work);
    } catch (...) {
        fs::remove_all(work);
        throw;
    }
    std::error_code ec;
    // The error code form keeps a lost race from throwing. The check for disc.iso below then tells
    // a race won by another process from a real failure.
    fs::rename(work, target, ec);
    if (ec) fs::remove_all(work);  // another test process got there first
    if (!fs::exists(target / "disc.iso")) throw std::runtime_error("the test disc is missing");
    return Describe(target);
}

}  // namespace

const TestDisc& Disc() {
    // If MakeDisc() throws, the static stays uninitialised and the next call tries again.
    static const TestDisc disc = MakeDisc();
    return disc;
}

std::string CopyIfoFiles(const std::string& folder) {
    fs::path target = fs::path(folder) / "VIDEO_TS";
    fs::create_directories(target);
    for (const auto& entry : fs::directory_iterator(Disc().videoTs)) {
        std::string ext = entry.path().extension().string();
        // Overwriting lets a test call this again on the same folder to replace the copies it
        // damaged.
        if (ext == ".IFO" || ext == ".BUP")
            fs::copy_file(entry.path(), target / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
    }
    return folder;
}

std::string PluginFolder() { return std::string(QV_BIN_DIR) + "/Data"; }

}  // namespace dvdtest
