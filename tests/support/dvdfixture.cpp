/*
 * Synthesizes small DVDs for tests with command-line tools and describes what a reader ought to
 * find on them. An accessor such as Disc() builds its disc on first use and keeps the description
 * in a static. Behind it a recipe string is hashed into a folder name, BuildOnce reuses or fills
 * that folder, and a describing step lists the expected titles by hand. Those lists mirror the
 * authoring XML and the clip lengths, so the two have to change together. The finished folders on
 * disk are the state shared between test processes. HandBrakeScan stands apart and gives a second
 * opinion on a disc by parsing HandBrake's log.
 */
#include "tests/support/dvdfixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::MakeMedia;
using testsupport::RunCommand;
using testsupport::ShellQuote;

namespace dvdtest {
namespace {

const char kLabel[] = "QVTESTDISC";

// Offers ffmpeg one video and two tones; the -map options in `audio` decide which tones are used.
// Aspect and audio options follow -target so that they override its presets.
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

// The 440 Hz tone becomes stereo and the 660 Hz tone six channels, which is what the {0x80, 2} and
// {0x81, 6} entries in the title lists expect.
const char kTwoAc3[] = "-map 0:v -map 1:a -map 2:a -c:a ac3 -b:a 64k -ac:a:0 2 -ac:a:1 6";
const char kOneMp2[] = "-map 0:v -map 1:a -c:a mp2 -b:a 64k -ac 2";

// Black is made transparent, so just the white box of sub.png shows, from 0.5 s to 1.5 s of the 4
// s title.
const char kSubtitleXml[] = R"(<subpictures format="PAL">
 <stream>
  <spu start="00:00:00.50" end="00:00:01.50" image="sub.png" transparent="000000" force="yes"/>
 </stream>
</subpictures>
)";

// Audio and video attributes belong to a whole titleset, so the 16:9 title with German sound needs
// a second one. Each pgc becomes a title, numbered through both sets: 1 and 2 in the first, 3 in
// the second.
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

// A failed open is caught too: the stream is then already in a failed state and the check after
// writing throws.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void Run(const std::string& what, const std::string& command) {
    std::string log;
    // The parentheses make 2>&1 cover the whole chain, including a failing cd; without them it
    // would apply to the last command alone.
    if (RunCommand("( " + command + " ) 2>&1", &log) != 0)
        throw std::runtime_error(what + " failed: " + log);
}

// Muxes the subtitle into title 1, authors VIDEO_TS from disc.xml and
// makes the ISO, all inside `work`.
void AuthorInto(const fs::path& work, const std::string& videoFormat) {
    // The XML files name their clips and images without a path, so the tools have to run inside
    // the work folder.
    std::string cd = "cd " + ShellQuote(work.string()) + " && ";
    // Input and output need different names, because the shell empties title1.mpg before spumux
    // starts reading. Stream 0 is the subpicture id 0x20 in the title lists.
    Run("spumux", cd + "spumux -s 0 sub.xml < title1-plain.mpg > title1.mpg");
    // VIDEO_FORMAT supplies the norm for parts of the disc that state none, such as the empty
    // vmgm.
    Run("dvdauthor", cd + "VIDEO_FORMAT=" + videoFormat + " dvdauthor -x disc.xml");
    // Comes last, as it packs the finished disc folder; that makes disc.iso a good sign of a
    // complete build.
    Run("genisoimage", cd + "genisoimage -quiet -dvd-video -V " + kLabel + " -o disc.iso disc");
}

// The disc's paths and label in a built folder; titles left to the caller.
TestDisc DiscAt(const fs::path& dir) {
    TestDisc disc;
    disc.root = (dir / "disc").string();
    disc.videoTs = (dir / "disc" / "VIDEO_TS").string();
    disc.iso = (dir / "disc.iso").string();
    disc.label = kLabel;
    return disc;
}

// Builds the disc in `work`: clips, subtitle, VIDEO_TS, ISO.
void Author(const fs::path& work) {
    // Title 1 gets a "-plain" name because spumux still has to write the real title1.mpg. The
    // other names must match the XML.
    fs::copy_file(Clip("dvd-title1.mpg", 4, "4:3", kTwoAc3), work / "title1-plain.mpg");
    fs::copy_file(Clip("dvd-title2.mpg", 3, "4:3", kTwoAc3), work / "title2.mpg");
    fs::copy_file(Clip("dvd-title3.mpg", 2, "16:9", kOneMp2), work / "title3.mpg");
    // A single full-size PAL frame, so the box keeps its screen position: x from 100 to 400, y
    // from 480 to 520.
    fs::copy_file(MakeMedia("dvd-subtitle.png",
                            "-f lavfi -i color=c=black:s=720x576,drawbox=x=100:y=480:w=300:h=40:"
                            "color=white:t=fill -frames:v 1 -pix_fmt rgb24"),
                  work / "sub.png");
    WriteText(work / "sub.xml", kSubtitleXml);
    WriteText(work / "disc.xml", kDiscXml);
    AuthorInto(work, "PAL");
}

// In each entry the number after the path equals the count of chapter starts at its end, and the
// next one is 0 for a 4:3 title and 1 for 16:9. The lengths repeat those passed to Clip.
TestDisc Describe(const fs::path& dir) {
    TestDisc disc = DiscAt(dir);
    disc.titles = {
        {(dir / "title1.mpg").string(),
         3,
         0,
         {{0x80, 2, "English"}, {0x81, 6, "French"}},
         {{0x20, 0, "Spanish"}},
         4,
         {0, 1, 2.5}},
        {(dir / "title2.mpg").string(),
         2,
         0,
         {{0x80, 2, "English"}, {0x81, 6, "French"}},
         {},
         3,
         {0, 1.5}},
        {(dir / "title3.mpg").string(), 1, 1, {{0xC0, 2, "German"}}, {}, 2, {0}},
    };
    return disc;
}

// Makes a disc folder once: `author` fills a work folder that is then
// renamed to `name` plus the recipe's hash, so a changed recipe makes a new
// disc and parallel tests never see half a disc.
fs::path BuildOnce(const std::string& name, const std::string& recipe, const std::string& done,
                   const std::function<void(const fs::path&)>& author) {
    // Only text in the recipe changes the folder name. Anything else that is edited leaves an
    // existing folder in use.
    auto key = std::hash<std::string>{}(recipe);
    char tag[32];
    // Keeps the low 32 bits as exactly eight hex digits, so a hash ending in abc after zeros gives
    // "00000abc".
    std::snprintf(tag, sizeof tag, "%08zx", key & 0xffffffffu);
    fs::path target = fs::path(testsupport::MediaDir()) / (name + "-" + tag);
    // The target name appears only through the rename below, so finding `done` in it means that
    // the build had finished.
    if (fs::exists(target / done)) return target;
    fs::path work = target;
    // The += extends the last path component and adds no separator, so the work folder lies beside
    // the target and the rename stays within one directory. The process id keeps parallel builders
    // apart.
    work += ".part" + std::to_string(getpid());
    // Clears what an aborted run with the same process id may have left; copy_file would throw on
    // files that already exist.
    fs::remove_all(work);
    fs::create_directories(work);
    try {
        author(work);
    } catch (...) {
        fs::remove_all(work);
        throw;
    }
    std::error_code ec;
    // Renaming onto a non-empty folder fails, and the error code turns that into a normal outcome
    // instead of an exception.
    fs::rename(work, target, ec);
    if (ec) fs::remove_all(work);  // another test process got there first
    // Covers both ways to end without a disc: the rename failed for another reason, or `author`
    // returned without producing `done`.
    if (!fs::exists(target / done))
        throw std::runtime_error("the test disc " + name + " is missing");
    return target;
}

TestDisc MakeDisc() {
    std::string recipe = std::string(kDiscXml) + kSubtitleXml + kTwoAc3 + kOneMp2;
    return Describe(BuildOnce("dvd-disc", recipe, "disc.iso", Author));
}

// ---------------------------------------------------------------- movie discs

struct Norm {
    std::string name;  // "PAL", "NTSC"
    // The lower-case form goes into ffmpeg's -target and dvdauthor's video format; the upper-case
    // one goes into VIDEO_FORMAT and the subtitle XML.
    std::string lower;
    int width, height;
    // Kept as text so that ffmpeg gets the exact fraction 30000/1001 and not a rounded 29.97.
    std::string rate;
};

// Any name other than "NTSC" gives PAL, the same fallback as in MovieDisc.
Norm NormOf(const std::string& name) {
    if (name == "NTSC") return {"NTSC", "ntsc", 352, 240, "30000/1001"};
    return {"PAL", "pal", 352, 288, "25"};
}

// Constant bit rates, so that a part of a title is the same part of its bytes.
std::string MovieClip(const Norm& n, const std::string& name, int seconds,
                      const std::string& audio) {
    std::string d = std::to_string(seconds);
    std::string size = std::to_string(n.width) + "x" + std::to_string(n.height);
    // Equal -b:v, -minrate and -maxrate hold the video rate steady. The size is repeated after
    // -target, which would otherwise choose the full DVD frame.
    return MakeMedia(name, "-f lavfi -i testsrc=size=" + size + ":rate=" + n.rate +
                               ":duration=" + d +
                               " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + d +
                               " -f lavfi -i sine=frequency=660:sample_rate=48000:duration=" + d +
                               " -target " + n.lower + "-dvd -s " + size +
                               " -pix_fmt yuv420p -b:v 800k -minrate 800k -maxrate 800k"
                               " -bufsize 224k -aspect 4:3 " +
                               audio);
}

const char kMovieAudio2[] = "-map 0:v -map 1:a -map 2:a -c:a ac3 -b:a 64k -ac:a:0 2 -ac:a:1 6";
const char kMovieMp2[] = "-map 0:v -map 1:a -c:a mp2 -b:a 64k -ac 2";

// Titles 1 and 2 share a titleset, so their data follow each other in one VOB; MakeDamagedDisc
// relies on that. Title 1 falls into three chapters of 4 s, title 3 into two of 6 s.
std::string MovieXml(const Norm& n) {
    return "<dvdauthor dest=\"disc\">\n <vmgm />\n <titleset>\n  <titles>\n"
           "   <video format=\"" +
           n.lower +
           "\" aspect=\"4:3\"/>\n"
           "   <audio lang=\"en\"/>\n   <audio lang=\"fr\"/>\n   <subpicture lang=\"es\"/>\n"
           "   <pgc><vob file=\"title1.mpg\" chapters=\"0,4,8\"/></pgc>\n"
           "   <pgc><vob file=\"title2.mpg\"/></pgc>\n"
           "  </titles>\n </titleset>\n <titleset>\n  <titles>\n"
           "   <video format=\"" +
           n.lower +
           "\" aspect=\"4:3\"/>\n"
           "   <audio lang=\"de\"/>\n"
           "   <pgc><vob file=\"title3.mpg\" chapters=\"0,6\"/></pgc>\n"
           "  </titles>\n </titleset>\n</dvdauthor>\n";
}

// The subtitle ends at 3.5 s, before the second chapter begins at 4 s.
std::string MovieSubtitleXml(const Norm& n) {
    return "<subpictures format=\"" + n.name +
           "\">\n <stream>\n"
           "  <spu start=\"00:00:00.50\" end=\"00:00:03.50\" image=\"sub.png\""
           " transparent=\"000000\" force=\"yes\"/>\n </stream>\n</subpictures>\n";
}

void AuthorMovie(const Norm& n, const fs::path& work) {
    // The norm is part of the clip names, so PAL and NTSC clips do not claim the same media file.
    std::string tag = "dvd-movie-" + n.lower + "-";
    fs::copy_file(MovieClip(n, tag + "title1.mpg", 12, kMovieAudio2), work / "title1-plain.mpg");
    fs::copy_file(MovieClip(n, tag + "title2.mpg", 3, kMovieAudio2), work / "title2.mpg");
    fs::copy_file(MovieClip(n, tag + "title3.mpg", 12, kMovieMp2), work / "title3.mpg");
    // Read as x, y, width and height. Both norms use the same box, so it has to fit the smaller
    // 352x240 frame to appear whole on either.
    const int* b = kSubtitleBox;
    fs::copy_file(MakeMedia(tag + "subtitle.png",
                            "-f lavfi -i color=c=black:s=" + std::to_string(n.width) + "x" +
                                std::to_string(n.height) + ",drawbox=x=" + std::to_string(b[0]) +
                                ":y=" + std::to_string(b[1]) + ":w=" + std::to_string(b[2]) +
                                ":h=" + std::to_string(b[3]) +
                                ":color=white:t=fill -frames:v 1 -pix_fmt rgb24"),
                  work / "sub.png");
    WriteText(work / "sub.xml", MovieSubtitleXml(n));
    WriteText(work / "disc.xml", MovieXml(n));
    AuthorInto(work, n.name);
}

// Serves both norms, since chapters, languages and lengths do not depend on them.
TestDisc DescribeMovie(const fs::path& dir) {
    TestDisc disc = DiscAt(dir);
    disc.titles = {
        {(dir / "title1.mpg").string(),
         3,
         0,
         {{0x80, 2, "English"}, {0x81, 6, "French"}},
         {{0x20, 0, "Spanish"}},
         12,
         {0, 4, 8}},
        {(dir / "title2.mpg").string(),
         1,
         0,
         {{0x80, 2, "English"}, {0x81, 6, "French"}},
         {},
         3,
         {0}},
        {(dir / "title3.mpg").string(), 2, 0, {{0xC0, 2, "German"}}, {}, 12, {0, 6}},
    };
    return disc;
}

TestDisc MakeMovieDisc(const std::string& normName) {
    Norm n = NormOf(normName);
    // "800k-cbr" stands in for the encoder settings written inline in MovieClip; a different text
    // there forces a new build.
    std::string recipe = MovieXml(n) + MovieSubtitleXml(n) + kMovieAudio2 + kMovieMp2 + "800k-cbr";
    return DescribeMovie(BuildOnce("dvd-movie-" + n.lower, recipe, "disc.iso",
                                   [&](const fs::path& work) { AuthorMovie(n, work); }));
}

// ---------------------------------------------------------------- film disc

const char kFilmFrames[] = "testsrc2=size=352x240:rate=24000/1001:duration=4,gblur=sigma=1.5";
// Codes the pictures as interlaced with the top field first, for the two titles whose frames hold
// separate fields.
const char kFilmCoding[] =
    " -target ntsc-dvd -s 352x240 -aspect 4:3 -pix_fmt yuv420p -b:v 3000k -maxrate 5000k"
    " -flags +ildct+ilme -top 1 -c:a ac3 -b:a 64k -ac 2";

const char kFilmXml[] = R"(<dvdauthor dest="disc">
 <vmgm />
 <titleset>
  <titles>
   <video format="ntsc" aspect="4:3"/>
   <audio lang="en"/>
   <pgc><vob file="title1.mpg" chapters="0,2"/></pgc>
   <pgc><vob file="title2.mpg"/></pgc>
   <pgc><vob file="title3.mpg"/></pgc>
  </titles>
 </titleset>
</dvdauthor>
)";

// The film as 23.976 fps MPEG-2 pictures without B pictures (so coded
// order is display order), its sequence said to be 29.97 fps video.
const char kSoftCoding[] =
    " -c:v mpeg2video -b:v 3000k -bf 0 -g 12 -aspect 4:3 -pix_fmt yuv420p -f mpeg2video"
    " -bsf:v mpeg2_metadata=frame_rate=30000/1001";

// Soft pulldown written into an MPEG-2 stream: the sequence is marked
// interlaced, each picture progressive with top-field-first and
// repeat-first-field flags cycling (1,1) (0,0) (0,1) (1,0): 3, 2, 3, 2
// fields per picture.
std::string SoftPulldown(std::string stream) {
    // Each row is {top_field_first, repeat_first_field}. A repeat adds a third field, so four
    // pictures fill 10 fields, or five video frames. The order also keeps fields alternating:
    // top-bottom-top is followed by a picture that starts with the bottom field.
    const int pattern[4][2] = {{1, 1}, {0, 0}, {0, 1}, {1, 0}};
    size_t pictures = 0;
    // The explicit length 4 is needed because the pattern starts with a zero byte and would
    // otherwise count as empty. The check on at + 9 keeps the accesses up to at + 8 inside the
    // stream.
    for (size_t at = stream.find("\x00\x00\x01\xb5", 0, 4);
         at != std::string::npos && at + 9 < stream.size();
         at = stream.find("\x00\x00\x01\xb5", at + 4, 4)) {
        // The upper four bits name the kind of extension; kinds other than 1 and 8 pass through
        // unchanged.
        const int id = static_cast<unsigned char>(stream[at + 4]) >> 4;
        if (id == 1) {  // sequence extension: progressive_sequence = 0
            // In a progressive sequence repeat_first_field would repeat whole frames instead of
            // single fields, so the bit has to be cleared.
            stream[at + 5] = char(stream[at + 5] & ~0x08);
        } else if (id == 8) {  // picture coding extension
            const int* p = pattern[pictures++ % 4];
            // Clears just the two flags, 0x80 and 0x02, and keeps the other six bits, which
            // describe how the picture data are coded.
            int flags = static_cast<unsigned char>(stream[at + 7]) & ~0x82;
            stream[at + 7] = char(flags | (p[0] ? 0x80 : 0) | (p[1] ? 0x02 : 0));
            // MPEG-2 allows repeat_first_field only on progressive frames.
            stream[at + 8] = char(stream[at + 8] | 0x80);  // progressive_frame
        }
    }
    // At 24000/1001 fps, pictures 0 to 95 start within 4 s, the last at about 3.96 s, hence 96.
    // The count also catches an empty or unreadable input, which would give 0.
    if (pictures != 96) throw std::runtime_error("soft pulldown: " + std::to_string(pictures));
    return stream;
}

// Coded losslessly, as it is both the source of titles 1 and 3 and the reference handed to tests
// in filmMaster.
std::string FilmMaster() {
    return MakeMedia("dvd-film-master.mkv", std::string("-f lavfi -i ") + kFilmFrames +
                                                " -pix_fmt yuv420p -c:v libx264 -qp 0");
}

void AuthorFilm(const fs::path& work) {
    // Hard pulldown: pattern 23 spreads four film frames over five video frames, so 96 become 120
    // and the repeated fields are really coded.
    fs::copy_file(MakeMedia("dvd-film-title1.mpg",
                            "-i " + ShellQuote(FilmMaster()) +
                                " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=4"
                                " -map 0:v -map 1:a -vf telecine=first_field=top:pattern=23" +
                                kFilmCoding),
                  work / "title1.mpg");
    // True interlaced video: each pair of 59.94 fps frames gives one frame, with its top field
    // from the first and its bottom field from the second, so the two fields show different
    // moments.
    fs::copy_file(MakeMedia("dvd-film-title2.mpg",
                            "-f lavfi -i testsrc2=size=176x120:rate=60000/1001:duration=3,"
                            "scale=352:240,tinterlace=mode=interleave_top,setfield=tff"
                            " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3"
                            " -map 0:v -map 1:a" +
                                std::string(kFilmCoding)),
                  work / "title2.mpg");
    {
        std::ifstream in(
            MakeMedia("dvd-film-soft.m2v", "-i " + ShellQuote(FilmMaster()) + " -an" + kSoftCoding),
            std::ios::binary);
        // The flags are patched in the bare video stream before muxing, where pack and packet
        // headers cannot split an extension.
        WriteText(work / "soft.m2v", SoftPulldown({std::istreambuf_iterator<char>(in),
                                                   std::istreambuf_iterator<char>()}));
    }
    std::string cd = "cd " + ShellQuote(work.string()) + " && ";
    // Copying the video preserves the patched flags, which a new encode would replace. A bare
    // stream carries no timestamps, so genpts has to create them for the muxer.
    Run("ffmpeg", cd + "ffmpeg -nostdin -v error -y -fflags +genpts -i soft.m2v -f lavfi -i "
                       "sine=frequency=440:sample_rate=48000:duration=4 -map 0:v -map 1:a "
                       "-c:v copy -c:a ac3 -b:a 64k -ac 2 -f dvd title3.mpg");
    WriteText(work / "disc.xml", kFilmXml);
    // Repeats the last two steps of AuthorInto directly, because that function also runs spumux
    // and this disc has no subtitle.
    Run("dvdauthor", cd + "VIDEO_FORMAT=NTSC dvdauthor -x disc.xml");
    Run("genisoimage", cd + "genisoimage -quiet -dvd-video -V " + kLabel + " -o disc.iso disc");
}

FilmTestDisc MakeFilmDisc() {
    // "interleave_top" and "genpts" mark steps written inline in AuthorFilm, so that they count
    // towards the hash as well.
    const std::string recipe = std::string(kFilmXml) + kFilmFrames + kFilmCoding +
                               "interleave_top" + kSoftCoding + "genpts";
    const fs::path dir = BuildOnce("dvd-film", recipe, "disc.iso", AuthorFilm);
    FilmTestDisc disc;
    // Fills only the base part; DiscAt returns a plain TestDisc, and filmMaster is set separately
    // below.
    static_cast<TestDisc&>(disc) = DiscAt(dir);
    disc.titles = {
        {(dir / "title1.mpg").string(), 2, 0, {{0x80, 2, "English"}}, {}, 4, {0, 2}},
        {(dir / "title2.mpg").string(), 1, 0, {{0x80, 2, "English"}}, {}, 3, {0}},
        {(dir / "title3.mpg").string(), 1, 0, {{0x80, 2, "English"}}, {}, 4, {0}},
    };
    disc.filmMaster = FilmMaster();
    return disc;
}

// Overwrites `count` bytes of `path` at `offset` with `value`.
void Overwrite(const fs::path& path, uintmax_t offset, uintmax_t count, char value) {
    // Opening for both reading and writing keeps the existing content; output mode alone would
    // empty the file. A missing file is not created and ends in the throw below.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(offset));
    std::string bytes(size_t(count), value);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    if (!file) throw std::runtime_error("cannot damage " + path.string());
}

TestDisc MakeDamagedDisc() {
    const TestDisc& good = MovieDisc("PAL");
    // The path of the good disc contains its own hash, so a changed movie disc leads to a new
    // damaged one too. No ISO is made here, so an IFO file serves as the completion mark.
    fs::path dir =
        BuildOnce("dvd-damaged", good.root + "zero 4.25/15, cut 10/15, garble set 2",
                  "disc/VIDEO_TS/VIDEO_TS.IFO", [&](const fs::path& work) {
                      fs::copy(good.root, work / "disc", fs::copy_options::recursive);
                      fs::path ts = work / "disc" / "VIDEO_TS";
                      // Title 1 (12 s) and title 2 (3 s) share VTS_01_1.VOB at one bit rate.
                      fs::path vob = ts / "VTS_01_1.VOB";
                      uintmax_t size = fs::file_size(vob);
                      // Blanks about the first 4.25 of 15 s, just past the chapter at 4 s. For
                      // 1,500,000 bytes that is 425,000; multiplying first avoids losing the
                      // fraction in integer division.
                      Overwrite(vob, 0, size * 425 / 1500, '\0');
                      // Keeps about 10 of 15 s: title 1 loses its last 2 s and title 2 all of its
                      // data.
                      fs::resize_file(vob, size * 10 / 15);
                      // The backup is garbled along with the IFO, or a reader could fall back on
                      // it. The first 0x80 bytes stay, so the file identifier at the start still
                      // matches.
                      for (const char* name : {"VTS_02_0.IFO", "VTS_02_0.BUP"})
                          Overwrite(ts / name, 0x80, fs::file_size(ts / name) - 0x80, '\x5a');
                  });
    // DiscAt is not used because it would name an ISO that was not built. The titles are left
    // unset as well.
    TestDisc disc;
    disc.root = (dir / "disc").string();
    disc.videoTs = (dir / "disc" / "VIDEO_TS").string();
    disc.label = kLabel;
    return disc;
}

}  // namespace

// The static is built on the first call, even with several threads. If building throws, it stays
// uninitialized and the next call tries again.
const TestDisc& Disc() {
    static const TestDisc disc = MakeDisc();
    return disc;
}

const TestDisc& MovieDisc(const std::string& norm) {
    if (norm == "NTSC") {
        // Each norm has its own static in its own branch, so asking for one does not build the
        // other.
        static const TestDisc ntsc = MakeMovieDisc("NTSC");
        return ntsc;
    }
    static const TestDisc pal = MakeMovieDisc("PAL");
    return pal;
}

const FilmTestDisc& FilmDisc() {
    static const FilmTestDisc disc = MakeFilmDisc();
    return disc;
}

// The first call may also build the PAL movie disc, which this one is copied from.
const TestDisc& DamagedMovieDisc() {
    static const TestDisc disc = MakeDamagedDisc();
    return disc;
}

// Gives `folder` a VIDEO_TS with the disc's structure but no VOB data. Returns `folder` itself,
// and may be repeated on the same one because existing files are overwritten.
std::string CopyIfoFiles(const std::string& folder) {
    fs::path target = fs::path(folder) / "VIDEO_TS";
    fs::create_directories(target);
    for (const auto& entry : fs::directory_iterator(Disc().videoTs)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".IFO" || ext == ".BUP")
            fs::copy_file(entry.path(), target / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
    }
    return folder;
}

std::string PluginFolder() { return std::string(QV_BIN_DIR) + "/Data"; }

Scanned HandBrakeScan(const std::string& source) {
    std::string log;
    // The exit status is ignored and the log alone decides. Title 0 means all titles, and the zero
    // minimum keeps clips of a few seconds that would be dropped by default.
    testsupport::RunCommand(
        "HandBrakeCLI --scan --min-duration 0 -t 0 -i " + testsupport::ShellQuote(source) + " 2>&1",
        &log);
    Scanned scan;
    const std::regex count(R"(scan: DVD has (\d+) title)");
    const std::regex title(R"(scan: scanning title (\d+))");
    const std::regex duration(R"(scan: duration is .*\((\d+) ms\))");
    const std::regex chapter(R"(scan: chap (\d+), (\d+) ms)");
    std::istringstream lines(log);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, count)) {
            scan.titleCount = std::stoi(m[1]);
        } else if (std::regex_search(line, m, title)) {
            scan.titles.emplace_back();
            scan.titles.back().number = std::stoi(m[1]);
        } else if (scan.titles.empty()) {
            // Skips lines before the first title, so back() in the branches below is not called on
            // an empty list. The title count is tested earlier because it has to be read even
            // then.
            continue;
        } else if (std::regex_search(line, m, duration)) {
            // Dividing by 1000.0 keeps fractions: 2500 ms gives 2.5.
            scan.titles.back().seconds = std::stoi(m[1]) / 1000.0;
        } else if (std::regex_search(line, m, chapter)) {
            // The chapter number is matched but not stored, so the entries simply follow the order
            // of the log.
            scan.titles.back().chapterSeconds.push_back(std::stoi(m[2]) / 1000.0);
        }
    }
    // Records a test failure with the full log attached but does not stop, so the caller still
    // receives whatever was parsed.
    EXPECT_GT(scan.titleCount, 0) << log;
    return scan;
}

}  // namespace dvdtest
