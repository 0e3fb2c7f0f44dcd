/*
 * Makes the media files that tests work on, by running ffmpeg and related tools through the shell,
 * and measures files with ffprobe, ffmpeg and Qt's JSON classes. A clip normally comes from
 * MakeMedia, which caches it under a name made from its arguments. Clips that ffmpeg cannot write
 * itself then go through MakePatchedMedia, which changes the bytes of such a cached clip and
 * stores the result beside it. Test programs share the media folder and may run at once, so a file
 * is built under a name holding the process id and put in place only when complete. The patches
 * edit container fields at fixed offsets, so they depend on the layout the muxer writes and mostly
 * throw when a marker they look for is absent. The remaining helpers prepare a test's
 * surroundings: locale, processors, output folders and the event loop.
 */
#include "tests/support/testmedia.h"

#include <sys/wait.h>
#include <unistd.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

// Runs the command through the shell and returns its exit status, or -1 when it could not be
// started or did not exit normally. Only standard output is caught, so callers that want error
// messages add 2>&1. The text is appended to `output`, which is not cleared first.
int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        // The pipe is read to its end even without an `output`, as a command with much to say
        // would otherwise block or be cut off.
        if (output) output->append(buffer.data(), n);
    }
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Wraps the text in single quotes, inside which the shell expands nothing. A single quote in the
// text has to close the string, stand escaped and open it again: it's becomes 'it'\''s'. An empty
// text becomes '', still one argument.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// The folder is created on demand; create_directories does nothing when it is already there, so
// each caller may ask without an order between them.
std::string MediaDir() {
    fs::path dir = QV_TEST_MEDIA_DIR;
    fs::create_directories(dir);
    return dir.string();
}

// Tries the system's German locale first and compiles one into the test output folder when there
// is none. The answer is worked out once per process and kept, including a failure. LC_NUMERIC is
// put back after each try, so the caller's own locale does not change.
bool GermanLocale() {
    static const bool available = [] {
        const auto takes = [] {
            // Copied into a string, because the pointer setlocale returns may be overwritten by
            // the next call.
            const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
            const bool ok = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
            std::setlocale(LC_NUMERIC, saved.c_str());
            return ok;
        };
        if (takes()) return true;
        const fs::path dir = fs::path(QV_TEST_OUTPUT_DIR) / "locale";
        const fs::path target = dir / "de_DE.UTF-8";
        // A locale compiled by an earlier run or another test is used again; the LC_NUMERIC file
        // inside stands for the whole folder.
        if (!fs::exists(target / "LC_NUMERIC")) {
            // Made under a temporary name and renamed, as parallel tests may ask at once.
            fs::create_directories(dir);
            const fs::path partial = dir / ("de_DE.UTF-8.part" + std::to_string(getpid()));
            // Its warnings (exit status 1) leave a usable locale: the files decide.
            std::string log;
            RunCommand("localedef -i de_DE -f UTF-8 " + ShellQuote(partial.string()) + " 2>&1",
                       &log);
            std::error_code ec;
            // A folder cannot be renamed onto one that has files in it, so when another test was
            // first this fails into `ec` and the leftover is removed below. The check that follows
            // looks at the target alone and accepts either test's result.
            if (fs::exists(partial / "LC_NUMERIC")) fs::rename(partial, target, ec);
            fs::remove_all(partial, ec);
            if (!fs::exists(target / "LC_NUMERIC")) return false;
        }
        // The C library looks in this folder from now on, and so do the programs started later,
        // which inherit the environment. It must be set before the second try, which would
        // otherwise search only the usual places.
        setenv("LOCPATH", dir.c_str(), 1);
        return takes();
    }();
    return available;
}

// Names of files and subfolders directly in `dir`, without their paths. They are sorted because a
// directory is listed in no fixed order, and tests compare whole lists.
std::vector<std::string> FileNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Puts a finished `partial` under `target` unless another test has put its
// own there meanwhile: a file a test is reading, or will convert again, is
// never replaced under it (a new file is a new source to a resumed run).
static void PublishOnce(const fs::path& partial, const fs::path& target) {
    std::error_code ec;
    // Making a link fails when the name is taken, where a rename would replace the file. The
    // partial file's name is then dropped either way; the data lives on under `target` if the link
    // was made.
    fs::create_hard_link(partial, target, ec);
    fs::remove(partial);
    // An error with the target present only means that another test was first, and its file serves
    // as well.
    if (ec && !fs::exists(target)) throw std::runtime_error("cannot make " + target.string());
}

// Returns the path of the clip ffmpeg makes from `ffmpegArgs`, running it only if the clip is not
// cached. The output path is added at the end, so the arguments must hold the inputs and options
// but no output. They go to the shell as they are: paths in them need ShellQuote.
std::string MakeMedia(const std::string& fileName, const std::string& ffmpegArgs) {
    fs::path name(fileName);
    auto key = std::hash<std::string>{}(ffmpegArgs);
    // The low 32 bits of the arguments' hash as eight hex digits: "a.mp4" might become
    // "a-0012ab34.mp4". Changed arguments thus give a new file rather than an old clip. The hash
    // covers the text of the arguments, not the contents of files they name.
    char tag[32];
    std::snprintf(tag, sizeof tag, "-%08zx", key & 0xffffffffu);
    fs::path target =
        fs::path(MediaDir()) / (name.stem().string() + tag + name.extension().string());
    if (fs::exists(target) && fs::file_size(target) > 0) return target.string();

    // Made under a temporary name and renamed, so parallel tests never see half a file.
    fs::path partial = target;
    // The extension is repeated at the end because ffmpeg chooses the container from it:
    // "a-0012ab34.mp4.part77.mp4" is still written as MP4.
    partial += ".part" + std::to_string(getpid()) + name.extension().string();
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + ffmpegArgs + " " +
                          ShellQuote(partial.string()) + " 2>&1";
    std::string log;
    // The status alone is not enough, so the file must exist too. What ffmpeg printed goes into
    // the exception, which is why the command sends its errors to the pipe.
    if (RunCommand(command, &log) != 0 || !fs::exists(partial)) {
        fs::remove(partial);
        throw std::runtime_error("ffmpeg could not make " + fileName + ": " + log);
    }
    PublishOnce(partial, target);
    return target.string();
}

namespace {
// Seconds as the tool reads them, without a trail of zeros.
std::string DecimalArg(double seconds) {
    char text[32];
    // The %g format drops the zeros that std::to_string would leave: 2.0 gives "2" and 0.8 gives
    // "0.8". It keeps six significant digits.
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}
}  // namespace

// Returns an input for ffmpeg's lavfi device, not a file. The test pattern is drawn at half the
// size and scaled up, so its edges are softer than testsrc2 draws them at full size: 720x576 is
// drawn at 360x288. There are no spaces in it, so it can stand in a command unquoted.
std::string CameraPictures(int width, int height, int rate, double seconds) {
    return "testsrc2=size=" + std::to_string(width / 2) + "x" + std::to_string(height / 2) +
           ":rate=" + std::to_string(rate) + ":duration=" + DecimalArg(seconds) +
           ",scale=" + std::to_string(width) + ":" + std::to_string(height);
}

// One second, 25 pictures, coded by x264 without loss (-qp 0), so clips derived from it start from
// exact pictures. The bt709 tags state the colours that MakeHdrClip names as its input.
std::string MakeSdrMaster(int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return MakeMedia("sdr_master_" + size + ".mkv",
                     "-f lavfi -i testsrc2=size=" + size +
                         ":rate=25:duration=1 -pix_fmt yuv420p -c:v libx264 -qp 0 "
                         "-color_primaries bt709 -color_trc bt709 -colorspace bt709");
}

// Converts the SDR master to BT.2020 in 10 bits with the given transfer curve. `transfer` is used
// for zscale, for the stream's tag and in the file name, so it must be a name that both zscale and
// -color_trc accept, such as smpte2084. The input's properties are spelled out (tin, pin, min), so
// the conversion does not depend on how the master's tags are read. x265 codes without loss, so
// differences from the master come from the conversion.
std::string MakeHdrClip(int width, int height, const std::string& transfer) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return MakeMedia("hdr_" + transfer + "_" + size + ".mp4",
                     "-i " + ShellQuote(MakeSdrMaster(width, height)) +
                         " -vf zscale=tin=bt709:pin=bt709:min=bt709:t=" + transfer +
                         ":p=bt2020:m=bt2020nc:npl=203,format=yuv420p10le -c:v libx265 "
                         "-x265-params log-level=error:lossless=1 -tag:v hvc1 "
                         "-color_primaries bt2020 -color_trc " +
                         transfer + " -colorspace bt2020nc");
}

// Draws pictures at twice the frame rate and weaves each pair into one frame, the first giving the
// top lines. With a `frameRate` of 25, 50 moments a second become 25 frames of two fields each, so
// the two fields of a frame show different moments.
std::string MakeInterlacedClip(int width, int height, int frameRate, double seconds,
                               const std::string& container) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string args = "-f lavfi -i " + CameraPictures(width, height, 2 * frameRate, seconds) +
                       " -f lavfi -i sine=duration=" + DecimalArg(seconds) +
                       " -vf tinterlace=mode=interleave_top,setfield=tff -aspect 16:9"
                       " -pix_fmt yuv420p ";
    // `container` is both the file's extension and the choice of coder. For "avi" the woven
    // pictures are coded as ordinary MPEG-4 frames; for the others MPEG-2 uses its interlaced
    // tools and marks the top field as first.
    if (container == "avi")
        args += "-c:v mpeg4 -q:v 2 -c:a mp2";
    else
        args +=
            "-c:v mpeg2video -b:v 15M -maxrate 15M -bufsize 4M -flags +ildct+ilme -top 1 -c:a mp2";
    return MakeMedia("interlaced_" + size + "_" + std::to_string(frameRate) + "." + container,
                     args);
}

// Writes `bytes` whole under a temporary name, then renames, so parallel
// tests never see half a file.
static std::string WriteWhole(const fs::path& target, const std::string& bytes) {
    fs::path partial = target;
    partial += ".part" + std::to_string(getpid());
    {
        // The inner block closes the stream before the rename, so what it still buffers is written
        // before the file gets its final name.
        std::ofstream out(partial, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + partial.string());
    }
    // Unlike PublishOnce, this replaces a file already there. A program that has the old file open
    // keeps reading the old one.
    fs::rename(partial, target);
    return target.string();
}

// Stores the text under exactly this name and writes it again at every call. No hash is added to
// the name, so two different texts need two names, or the later one replaces the earlier.
std::string MediaText(const std::string& fileName, const std::string& text) {
    return WriteWhole(fs::path(MediaDir()) / fileName, text);
}

// Builds the clip in steps, as ffmpeg does not turn a picture into DVD subtitles by itself: a PAL
// DVD stream, a PNG of the painted box, spumux to mux the box in as a subtitle, then a copy of all
// the streams into Matroska.
std::string PictureSubtitleClip() {
    const std::string plain = MakeMedia(
        "vobsub_plain.mpg",
        "-f lavfi -i testsrc=size=720x576:rate=25:duration=3 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000:duration=3 -target pal-dvd -pix_fmt yuv420p "
        "-b:v 300k -maxrate 1000k -c:a mp2 -b:a 64k -ac 2");
    const PaintedBox b = kPaintedBox;
    // A white box on black at the size of the video. The XML below declares black transparent, so
    // only the box remains, at the same coordinates as in the picture.
    const std::string box = MakeMedia(
        "vobsub_box.png", "-f lavfi -i color=c=black:s=720x576,drawbox=x=" + std::to_string(b.x) +
                              ":y=" + std::to_string(b.y) + ":w=" + std::to_string(b.w) +
                              ":h=" + std::to_string(b.h) +
                              ":color=white:t=fill -frames:v 1 -pix_fmt rgb24");
    const std::string xml =
        "<subpictures format=\"PAL\">\n <stream>\n  <spu start=\"00:00:00.50\" "
        "end=\"00:00:01.50\" image=\"" +
        box +
        "\" transparent=\"000000\"/>\n </stream>\n"
        "</subpictures>\n";
    char tag[32];
    // spumux is run outside MakeMedia, so the tag is made here. It covers the XML and the path of
    // the plain clip, and the XML holds the PNG's path with its own tag: moving the box changes
    // every name down the chain.
    std::snprintf(tag, sizeof tag, "-%08zx", std::hash<std::string>{}(xml + plain) & 0xffffffffu);
    const fs::path subbed = fs::path(MediaDir()) / (std::string("vobsub_subbed") + tag + ".mpg");
    if (!fs::exists(subbed) || fs::file_size(subbed) == 0) {
        const std::string spec = MediaText(std::string("vobsub") + tag + ".xml", xml);
        fs::path partial = subbed;
        partial += ".part" + std::to_string(getpid()) + ".mpg";
        std::string log;
        // Its messages to the pipe, the stream to the file.
        if (RunCommand("spumux -s 0 " + ShellQuote(spec) + " < " + ShellQuote(plain) + " 2>&1 > " +
                           ShellQuote(partial.string()),
                       &log) != 0) {
            fs::remove(partial);
            throw std::runtime_error("spumux could not make the subtitles: " + log);
        }
        PublishOnce(partial, subbed);
    }
    // Streams are copied, not coded again. The genpts flag fills in presentation times the MPEG
    // stream leaves out, which Matroska needs.
    return MakeMedia("vobsub.mkv", "-fflags +genpts -i " + ShellQuote(subbed.string()) +
                                       " -map 0:v -map 0:a -map 0:s -c copy"
                                       " -metadata:s:s:0 language=eng");
}

// A 3 s clip with three sound tracks, two subtitle tracks, titles and chapters. The tracks differ
// in language, channels, codec and tone, so a test can tell which one it was given.
std::string TracksClip() {
    const std::string srt = MediaText("tracks_eng.srt",
                                      "1\n00:00:00,500 --> 00:00:01,200\nHello there\n\n"
                                      "2\n00:00:01,500 --> 00:00:02,400\nGood bye\n\n");
    // The script's PlayRes equals the 160x120 picture, so the font size of 40 and the margins are
    // in picture pixels. ASS colours are written blue, green, red: 0000FFFF is opaque yellow.
    const std::string ass = MediaText(
        "tracks_ger.ass",
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 160\nPlayResY: 120\n\n"
        "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
        "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
        "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default,DejaVu Sans,40,&H0000FFFF,&H0000FFFF,&H00000000,&H00000000,1,0,0,0,100,"
        "100,0,0,1,2,0,2,4,4,10,1\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
        "Text\nDialogue: 0,0:00:00.80,0:00:02.00,Default,,0,0,0,,HALLO\n");
    // The time base of 1/1000 makes the chapter times milliseconds: START=1000 is 1 s.
    const std::string chapters =
        MediaText("tracks_chapters.txt",
                  ";FFMETADATA1\ntitle=Tracks clip\n"
                  "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Opening\n"
                  "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Middle\n"
                  "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=3000\ntitle=End\n");
    std::string args = "-f lavfi -i testsrc=d=3:s=160x120:r=25";
    // Each tone is an input of its own after the video (input 0). The numbers in the maps below
    // count on three tones: inputs 1 to 3 are sound, 4 and 5 the subtitles and 6 the chapter file.
    // A fourth tone would shift them all.
    for (double tone : kTrackTones)
        args += " -f lavfi -i sine=f=" + std::to_string(int(tone)) + ":d=3:sample_rate=48000";
    // The -map options fix the order of the output tracks, on which the per-track options rely.
    // The flags are set against the order on purpose: the second sound track is the default, not
    // the first, and the second subtitle is forced.
    args += " -i " + ShellQuote(srt) + " -i " + ShellQuote(ass) + " -i " + ShellQuote(chapters) +
            " -map 0 -map 1 -map 2 -map 3 -map 4 -map 5 -map_metadata 6 -map_chapters 6"
            " -pix_fmt yuv420p -c:v libx264 -g 25"
            " -c:a:0 aac -ac:a:0 2 -c:a:1 ac3 -ac:a:1 6 -c:a:2 aac -ac:a:2 1 -c:s:0 srt -c:s:1 ass"
            " -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger"
            " -metadata:s:a:2 language=fre -metadata:s:a:2 title=Commentary"
            " -metadata:s:s:0 language=eng -metadata:s:s:1 language=ger"
            " -disposition:a:0 0 -disposition:a:1 default -disposition:a:2 0"
            " -disposition:s:0 0 -disposition:s:1 forced";
    return MakeMedia("tracks.mkv", args);
}

// Reads `source` whole, lets `patch` change the bytes in memory and writes them as `fileName`.
// When the target exists the patch is not run at all, so it must have no other effect a caller
// counts on. A patch that throws leaves no file. The name has no tag, so a changed patch needs a
// new name or an emptied media folder.
std::string MakePatchedMedia(const std::string& fileName, const std::string& source,
                             const std::function<void(std::string&)>& patch) {
    fs::path target = fs::path(MediaDir()) / fileName;
    if (fs::exists(target) && fs::file_size(target) > 0) return target.string();
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A source that cannot be opened also ends up here, as reading it gives no bytes.
    if (bytes.empty()) throw std::runtime_error("cannot read " + source);
    patch(bytes);
    return WriteWhole(target, bytes);
}

// Makes a clip with the timed-text codec ffmpeg writes for MP4, then turns that track into WebVTT
// in place. Every rewritten box takes exactly the bytes it had, so the sample sizes and offsets
// stored elsewhere in the file stay true.
std::string WebVttClip() {
    // Each cue's text starts with 14 bytes of room, which its sample's
    // 2-byte length and those bytes become a "vttc" box holding a "payl"
    // box of the rest; a gap's sample becomes "vtte" and a "free" box.
    const std::string room(14, '@'), gap(14, '=');
    // The cues follow each other without a break from 0 to 3 s, so the stretches without text also
    // get samples, which the patch can find by their row of = signs.
    const std::string srt =
        MediaText("webvtt_source.srt",
                  "1\n00:00:00,000 --> 00:00:00,500\n" + gap + "gap\n\n" +
                      "2\n00:00:00,500 --> 00:00:01,500\n" + room + "Hello there\n\n" +
                      "3\n00:00:01,500 --> 00:00:02,000\n" + gap + "gap\n\n" +
                      "4\n00:00:02,000 --> 00:00:03,000\n" + room + kWebVttSecondCue + "\n\n");
    const std::string plain = MakeMedia(
        "webvtt_source.mp4", "-f lavfi -i testsrc=d=3:s=160x120:r=25 -i " + ShellQuote(srt) +
                                 " -map 0 -map 1 -pix_fmt yuv420p -c:v libx264 -c:s mov_text"
                                 " -metadata:s:s:0 language=eng");
    // MP4 numbers have their most significant byte first.
    auto put32 = [](std::string& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    auto get16 = [](const std::string& b, size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(b.at(at)) << 8 |
                                     static_cast<unsigned char>(b.at(at + 1)));
    };
    return MakePatchedMedia("webvtt.mp4", plain, [&](std::string& bytes) {
        // The sample entry: "wvtt", then a "vttC" box and "free" room.
        const size_t entry = bytes.find("tx3g");
        // The box's size stands in the four bytes before its type, so a match nearer than that to
        // the start cannot be a box.
        if (entry == std::string::npos || entry < 4)
            throw std::runtime_error("no tx3g in " + plain);
        const uint32_t size =
            static_cast<uint32_t>(get16(bytes, entry - 4) << 16 | get16(bytes, entry - 2));
        // The box starts at `entry` - 4; 8 bytes of header, 6 reserved and 2 of index make 16.
        // Those stay as they are, and only what follows is rewritten.
        const size_t body = entry - 4 + 16;  // after the box header, reserved bytes and index
        const uint32_t rest = size - 16;
        // Room is needed for the 14-byte "vttC" box (an 8-byte header and the six letters WEBVTT)
        // and at least the 8-byte header of the "free" box.
        if (rest < 14 + 8) throw std::runtime_error("a small tx3g entry in " + plain);
        bytes.replace(entry, 4, "wvtt");
        put32(bytes, body, 14);
        bytes.replace(body + 4, 10, "vttCWEBVTT");
        // The "free" box takes all that is left. With a `rest` of 48 it is 34 bytes: its 8-byte
        // header and 26 zeros, which the fill below writes from `body` + 22.
        put32(bytes, body + 14, rest - 14);
        bytes.replace(body + 18, 4, "free");
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(body + 22), rest - 22, '\0');
        for (const auto& [marker, cue] : {std::pair{room, true}, std::pair{gap, false}}) {
            for (size_t at = bytes.find(marker); at != std::string::npos;
                 at = bytes.find(marker, at + marker.size())) {
                const size_t sample = at - 2;
                // The text's length plus the two bytes that hold it, the whole sample. "Hello
                // there" has 11 letters, so with its 14 bytes of room the sample is 27 bytes: a
                // "vttc" box of 27 holding a "payl" box of 19, which is 8 of header and the 11
                // letters.
                const uint32_t length = get16(bytes, sample) + 2;
                // An empty cue box is its header alone, 8 bytes, and the "free" box after it
                // covers the rest. For the text "gap" the sample of 19 bytes becomes 8 and 11.
                put32(bytes, sample, cue ? length : 8);
                bytes.replace(sample + 4, 4, cue ? "vttc" : "vtte");
                put32(bytes, sample + 8, length - 8);
                bytes.replace(sample + 12, 4, cue ? "payl" : "free");
            }
        }
    });
}

// Cuts the file after half its bytes (rounded down), as if a copy had stopped. The new name comes
// from the source's file name without its folder, so sources should differ in that.
std::string HalfCopy(const std::string& path) {
    return MakePatchedMedia("half_" + fs::path(path).filename().string(), path,
                            [](std::string& bytes) { bytes.resize(bytes.size() / 2); });
}

// Changes only the display matrix in the track header; the coded pictures are the same for every
// turn, and so is the source clip. `degrees` must be 0, 90, 180 or 270, as other values give a
// matrix without a direction.
std::string MakeTurnedClip(int width, int height, int degrees, bool mirror) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string plain =
        MakeMedia("turn_source_" + size + ".mp4",
                  "-f lavfi -i testsrc2=size=" + size +
                      ":rate=25:duration=1 -f lavfi -i sine=duration=1 -pix_fmt yuv420p "
                      "-c:v libx264 -c:a aac -ac 1");
    const std::string name =
        "turned_" + size + "_" + std::to_string(degrees) + (mirror ? "_mirror" : "") + ".mp4";
    return MakePatchedMedia(name, plain, [&](std::string& bytes) {
        // tkhd (version 0): 4 bytes version and flags, 20 of times, ids and
        // duration, 16 of reserved, layer, group, volume; then the matrix.
        const size_t box = bytes.find("tkhd");
        // Version 1 has longer time fields, which would move the matrix, so only version 0 is
        // taken. The first "tkhd" in the file is that of the video, the first track.
        if (box == std::string::npos || bytes[box + 4] != 0 || box + 4 + 40 + 36 > bytes.size())
            throw std::runtime_error("no track header in " + plain);
        // Counter-clockwise turns of a picture in 16.16 fixed point, as
        // libavutil's av_display_rotation_set writes them.
        const int c = degrees == 0 ? 1 : degrees == 180 ? -1 : 0;
        const int s = degrees == 90 ? -1 : degrees == 270 ? 1 : 0;
        // For 90 degrees c is 0 and s is -1, which gives the rows (0, 65536, 0), (-65536, 0, 0)
        // and (0, 0, 1 << 30). 65536 is one in 16.16 fixed point; the last column has 30 fraction
        // bits, so its one is 1 << 30.
        int32_t matrix[9] = {c << 16, -s * (1 << 16), 0, s * (1 << 16), c << 16, 0, 0, 0, 1 << 30};
        // These two factors make up the horizontal coordinate of the result, so negating them
        // flips the picture left to right after the turn.
        if (mirror) matrix[0] = -matrix[0], matrix[3] = -matrix[3];
        for (int i = 0; i < 9; ++i) {
            const uint32_t v = static_cast<uint32_t>(matrix[i]);
            for (int b = 0; b < 4; ++b)
                bytes[box + 44 + i * 4 + b] = static_cast<char>(v >> (24 - 8 * b));
        }
    });
}

namespace {

// Reads and writes a 33-bit PES time of 5 bytes.
uint64_t PesTime(const std::string& b, size_t at) {
    // The 33 bits are split 3, 15 and 15, each group followed by a marker bit that the shifts
    // drop. The bytes 21 00 05 BF 21 give 2 << 15 | 0xBF << 7 | 16, which is 90000 or 1 s. Reading
    // past the end throws.
    auto u = [&](size_t i) { return uint64_t(static_cast<unsigned char>(b.at(at + i))); };
    return ((u(0) >> 1) & 7) << 30 | u(1) << 22 | (u(2) >> 1) << 15 | u(3) << 7 | u(4) >> 1;
}

void SetPesTime(std::string& b, size_t at, uint64_t v) {
    // The upper four bits tell whether the field is a PTS alone, a PTS with a DTS, or a DTS, so
    // they are kept. The marker bits are written as 1. `v` must be less than 2 to the 33rd, as
    // higher bits have no place.
    const int prefix = static_cast<unsigned char>(b.at(at)) >> 4;
    b[at] = static_cast<char>(prefix << 4 | ((v >> 30) & 7) << 1 | 1);
    b[at + 1] = static_cast<char>(v >> 22);
    b[at + 2] = static_cast<char>(((v >> 15) & 0x7f) << 1 | 1);
    b[at + 3] = static_cast<char>(v >> 7);
    b[at + 4] = static_cast<char>((v & 0x7f) << 1 | 1);
}

}  // namespace

std::string MakeUndecodableSoundClip() {
    const std::string plain =
        MakeMedia("float_sound.mov",
                  "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                  "sine=duration=2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a pcm_f32le");
    // Only the four letters naming the sample format are replaced, by as many, so no box changes
    // its size and the sound data stays as it was.
    return MakePatchedMedia("fpcm_sound.mp4", plain, [&](std::string& bytes) {
        const size_t entry = bytes.find("fl32");
        if (entry == std::string::npos) throw std::runtime_error("no fl32 entry in " + plain);
        bytes.replace(entry, 4, "fpcm");
    });
}

std::string MakeRefusedSoundClip() {
    const std::string plain =
        MakeMedia("refused_sound_source.mp4",
                  "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                  "sine=duration=2 -ac 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
    return MakePatchedMedia("refused_sound.mp4", plain, [&](std::string& bytes) {
        // The decoder configuration in the "esds" box: tag 5, its size in
        // four bytes as the muxer writes it, then the AudioSpecificConfig.
        const size_t esds = bytes.find("esds");
        // Without an "esds" box there is no sensible place to start the second search, so the
        // missing marker is passed on to the check below.
        const size_t info = esds == std::string::npos
                                ? std::string::npos
                                : bytes.find(std::string("\x05\x80\x80\x80", 4), esds);
        if (info == std::string::npos || info + 5 >= bytes.size())
            throw std::runtime_error("no decoder configuration in " + plain);
        // The last of the four size bytes, enough for a configuration shorter than 128 bytes; the
        // three before it only say that more follows.
        const size_t size = static_cast<unsigned char>(bytes[info + 4]);
        // These two bytes hold the AAC object type, the sample rate index and the channel layout.
        // Zeroed, they name no kind of AAC. The size is left alone, so the boxes still parse, and
        // at most `size` bytes are touched.
        std::fill_n(bytes.begin() + long(info + 5), std::min<size_t>(size, 2), '\0');
    });
}

// Zeroes the data of the sound packets and leaves the container whole: the track, its times and
// its packet sizes still read as before, but there is no sound data in them. `codec` is the name
// of an ffmpeg encoder and becomes part of the file names.
std::string MakeZeroedSoundClip(const std::string& codec) {
    // The first kind made keeps its old names, for the media already cached.
    const std::string kind = codec == "libmp3lame" ? "" : "_" + codec;
    const std::string plain =
        MakeMedia("zeroed_sound_source" + kind + ".mp4",
                  "-f lavfi -i testsrc=size=160x120:rate=25:duration=12 -f lavfi -i "
                  "sine=duration=12 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a " +
                      codec + " -b:a 64k");
    return MakePatchedMedia("zeroed_sound" + kind + ".mp4", plain, [&](std::string& bytes) {
        std::string table;
        // ffprobe reads the unpatched clip on disk. Its byte positions hold for `bytes` too, which
        // is a copy of that file.
        if (RunCommand("ffprobe -v error -select_streams a -show_entries packet=pos,size "
                       "-of compact " +
                           ShellQuote(plain),
                       &table) != 0)
            throw std::runtime_error("ffprobe cannot list the packets of " + plain);
        // Finds a value in a line such as packet|size=209|pos=48. The bar and the equals sign are
        // part of the search, so a longer key ending in the same letters does not match; the
        // number ends at the next bar.
        auto field = [](const std::string& line, const std::string& key) -> size_t {
            const size_t at = line.find("|" + key + "=");
            if (at == std::string::npos) return std::string::npos;
            return std::stoull(line.substr(at + key.size() + 2));
        };
        std::istringstream lines(table);
        std::string line;
        int zeroed = 0;
        while (std::getline(lines, line)) {
            const size_t pos = field(line, "pos"), size = field(line, "size");
            if (pos == std::string::npos || size == std::string::npos) continue;
            if (pos + size > bytes.size()) throw std::runtime_error("a packet past the end");
            std::fill_n(bytes.begin() + std::ptrdiff_t(pos), size, '\0');
            ++zeroed;
        }
        // 12 s of sound make hundreds of packets. Far fewer mean that the list was not understood,
        // and the clip would keep most of its sound.
        if (zeroed < 100) throw std::runtime_error("too few sound packets in " + plain);
    });
}

namespace {

// The MPEG-2 systems CRC (polynomial 0x04C11DB7, no reflection), as PSI
// sections end with it.
uint32_t MpegCrc32(const std::string& data) {
    // Works from the highest bit down, starting from all ones and with no inversion at the end.
    // Reading the bytes as unsigned matters: a sign-extended one would spill into the upper bits.
    uint32_t crc = 0xffffffffu;
    for (unsigned char byte : data) {
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// Built from four characters rather than a literal, so zero bytes are kept and the result is four
// bytes long for every value.
std::string Be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
}

}  // namespace

// Adds a protection header to an otherwise plain clip: the samples are not encrypted. The box goes
// inside "moov" by being appended to the file and counted in that box's size.
std::string MakePsshClip() {
    const std::string plain =
        MakeMedia("pssh_source.mp4",
                  "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i "
                  "sine=duration=1 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
    return MakePatchedMedia("pssh.mp4", plain, [&](std::string& bytes) {
        // The top-level boxes: the tool writes the header ("moov") last, so
        // a box added at its end moves no sample.
        size_t at = 0, moov = std::string::npos;
        while (at + 8 <= bytes.size()) {
            const uint32_t size = uint32_t(static_cast<unsigned char>(bytes[at])) << 24 |
                                  uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 16 |
                                  uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 8 |
                                  uint32_t(static_cast<unsigned char>(bytes[at + 3]));
            // A size below 8 is a special form (0 for up to the end, 1 for a 64-bit size), which
            // this walk does not follow. It stops there, and the check after the loop throws
            // because the end was not reached.
            if (size < 8) break;
            if (bytes.compare(at + 4, 4, "moov") == 0) moov = at;
            at += size;
        }
        if (moov == std::string::npos || at != bytes.size())
            throw std::runtime_error("the header is not the last box of " + plain);
        // Version 0: the protection system's id (Widevine's), 8 bytes of data.
        const std::string system =
            "\xed\xef\x8b\xa9\x79\xd6\x4a\xce\xa3\xc8\x27\xdc\xd5\x1d\x21\xed";
        const std::string data(8, '\0');
        // 4 bytes of version and flags, 16 of id, 4 of length and 8 of data make 32; with its
        // header the box has 40, and "moov" grows by as much.
        const std::string body = std::string(4, '\0') + system + Be32(uint32_t(data.size())) + data;
        const std::string box = Be32(uint32_t(8 + body.size())) + "pssh" + body;
        // Taken before the box is appended. Because "moov" is last, it reaches to the end of the
        // file.
        const uint32_t moovSize = uint32_t(bytes.size() - moov);
        bytes.replace(moov, 4, Be32(moovSize + uint32_t(box.size())));
        bytes += box;
    });
}

// Marks the video track as encrypted in its header only; the frames stay as the encoder wrote
// them.
std::string MakeEncryptedWebm() {
    // A 40-letter track name makes the room the encryption's elements take.
    const std::string name(40, 'x');
    const std::string plain =
        MakeMedia("encrypted_source.webm",
                  "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v libvpx "
                  "-b:v 100k -metadata:s:v:0 title=" +
                      name);
    return MakePatchedMedia("encrypted.webm", plain, [&](std::string& bytes) {
        // The track's Name element (0x536E, a one-byte size) becomes its
        // ContentEncodings (0x6D80) of one ContentEncoding (0x6240): type 1
        // (0x5033, encryption), a ContentEncryption (0x5035) with algorithm
        // 5 (0x47E1, AES) and a 16-byte key id (0x47E2); then a Void
        // (0xEC) fills the rest, so no size around it changes.
        const std::string element = std::string("\x53\x6e") + char(0x80 | name.size()) + name;
        const size_t at = bytes.find(element);
        if (at == std::string::npos) throw std::runtime_error("no track name in " + plain);
        // Writes an element with a one-byte size, whose top bit marks it as one byte long. That
        // holds bodies up to 126 bytes, enough for those made here.
        auto sized = [](const std::string& id, const std::string& body) {
            return id + char(0x80 | body.size()) + body;
        };
        std::string key;
        // The key id is the bytes 0 to 15. They are added one by one because a literal starting
        // with a zero byte would end there.
        for (int i = 0; i < 16; ++i) key += char(i);
        const std::string encryption =
            sized("\x50\x35", sized("\x47\xe1", "\x05") + sized("\x47\xe2", key));
        const std::string encodings =
            sized("\x6d\x80", sized("\x62\x40", sized("\x50\x33", "\x01") + encryption));
        // The name element has 2 + 1 + 40 = 43 bytes and the encodings take 36, which leaves 7:
        // the Void element's id, its size and 5 zeros. A further element must fit into this room
        // and leave at least 2 bytes for the Void, or the name has to grow.
        const size_t room = element.size() - encodings.size();
        bytes.replace(at, element.size(), encodings + sized("\xec", std::string(room - 2, '\0')));
    });
}

// Adds a stream of SCTE-35 cues to an ordinary transport stream: the program map is rewritten to
// announce it, and cue packets are put in between the others. A transport stream stores no file
// offsets, so added packets need no corrections elsewhere.
std::string MakeScte35Clip() {
    const std::string plain = MakeMedia(
        "scte35_source.ts",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=0.8 -f lavfi -i sine=duration=0.8 "
        "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a mp2");
    return MakePatchedMedia("scte35.ts", plain, [&](std::string& bytes) {
        constexpr size_t kPacket = 188;
        constexpr int kCues = 0x1ff0;
        if (bytes.size() % kPacket != 0) throw std::runtime_error("not 188-byte packets: " + plain);
        auto byte = [](const std::string& b, size_t at) {
            return static_cast<unsigned char>(b[at]);
        };
        // The packet id is 13 bits: the low five of the second byte and all of the third.
        auto pidOf = [&](const std::string& p) { return (byte(p, 1) & 0x1f) << 8 | byte(p, 2); };
        // The program map's PID, from the first program association section.
        int pmt = -1;
        for (size_t at = 0; at < bytes.size() && pmt < 0; at += kPacket) {
            const std::string p = bytes.substr(at, kPacket);
            if (pidOf(p) == 0 && (byte(p, 1) & 0x40)) {
                // The byte after the 4-byte packet header says how far on the section starts. In
                // it, 8 bytes of table header and 2 of program number come before the map's PID.
                const size_t section = 5 + byte(p, 4);
                pmt = (byte(p, section + 10) & 0x1f) << 8 | byte(p, section + 11);
            }
        }
        if (pmt < 0) throw std::runtime_error("no program association in " + plain);
        // A splice_info_section: protocol 0, not encrypted, no PTS
        // adjustment, cw_index 0xFF, tier 0xFFF, a splice_null command, no
        // descriptors, its CRC.
        std::string cue = std::string("\xfc\x30\x00", 3) + std::string(6, '\0') + "\xff\xff\xf0";
        cue += std::string(4, '\0');  // the length's end, the command's type, no descriptors
        // The length counts what follows it, with the 4-byte checksum still to come: 16 bytes so
        // far, less 3, plus 4 make 17. It has to be set before the checksum, which covers it.
        cue[2] = char(cue.size() - 3 + 4);
        cue += Be32(MpegCrc32(cue));
        std::string out;
        int cues = 0;
        for (size_t at = 0; at < bytes.size(); at += kPacket) {
            std::string p = bytes.substr(at, kPacket);
            if (pidOf(p) == pmt && (byte(p, 1) & 0x40)) {
                // The program map gains the SCTE registration ("CUEI") and a
                // stream of type 0x86 on its own PID.
                const size_t start = 5 + byte(p, 4);
                const size_t length = size_t(byte(p, start + 1) & 0x0f) << 8 | byte(p, start + 2);
                // The section without its old checksum, which would no longer match.
                std::string section = p.substr(start, 3 + length - 4);
                const std::string registration =
                    "\x05\x04"
                    "CUEI";
                const size_t info = size_t(byte(section, 10) & 0x0f) << 8 | byte(section, 11);
                // The program's descriptors start at byte 12, right after their length. The new
                // one is put before those already there, and the length grows by its 6 bytes.
                section.insert(12, registration);
                const size_t newInfo = info + registration.size();
                // The upper four bits of this byte are not part of the length and are kept; the
                // same holds for the section's length below.
                section[10] = char((byte(section, 10) & 0xf0) | newInfo >> 8);
                section[11] = char(newInfo & 0xff);
                section += std::string{char(0x86), char(0xe0 | kCues >> 8), char(kCues & 0xff),
                                       char(0xf0), char(0x00)};
                // The checksum is counted in and the 3 bytes up to the length field are not. A map
                // of two streams without descriptors has the length 23; with 6 bytes of
                // registration and 5 of the new stream it becomes 34.
                const size_t newLength = section.size() + 4 - 3;
                section[1] = char((byte(section, 1) & 0xf0) | newLength >> 8);
                section[2] = char(newLength & 0xff);
                section += Be32(MpegCrc32(section));
                p = p.substr(0, start) + section;
                // The map has to fit in its one packet, as there is no code here to carry it on
                // into a second.
                if (p.size() > kPacket) throw std::runtime_error("a full program map in " + plain);
                // Stuffing bytes of 0xFF fill the packet up to 188 again.
                p.resize(kPacket, '\xff');
            }
            out += p;
            // After the first pictures that carry a clock reference: a cue,
            // which takes its time from that clock, before the pictures'.
            const bool pcr =
                pidOf(p) == 0x100 && (byte(p, 3) & 0x20) && byte(p, 4) > 0 && (byte(p, 5) & 0x10);
            // At most three cues, one after each of the first clock references.
            if (pcr && cues < 3) {
                // The sync byte, the start flag with the PID, payload only with a continuity
                // counter (the cue's number, 0 to 2), and a pointer of 0, as the section starts at
                // once.
                std::string packet = {char(0x47), char(0x40 | kCues >> 8), char(kCues & 0xff),
                                      char(0x10 | cues), char(0x00)};
                packet += cue;
                packet.resize(kPacket, '\xff');
                out += packet;
                ++cues;
            }
        }
        if (cues == 0) throw std::runtime_error("no clock reference in " + plain);
        bytes = out;
    });
}

// ffmpeg's MP4 muxer encrypts the samples itself, so no patch is needed. The key and its id are
// fixed values for this clip alone and part of the arguments, so a change of either makes a new
// file.
std::string MakeEncryptedClip() {
    return MakeMedia("encrypted_cenc.mp4",
                     "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i "
                     "sine=duration=1 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac "
                     "-encryption_scheme cenc-aes-ctr -encryption_key "
                     "76a6c65c5ea762046bd749a2e632ccbb -encryption_kid "
                     "a7e61c373e219033c21091fa607bf3b8");
}

// Damages the time of a single packet and leaves its neighbours. In a transport stream `seconds`
// is added to the 40th picture's time; in FLV it replaces the time of the 12th video or sound
// packet.
std::string MakeDamagedTime(DamagedTime which, double seconds) {
    // The name holds only the whole seconds, so 5.2 and 5.8 would share one cached file. Callers
    // should pass whole, non-negative values.
    const std::string name = std::string(which == DamagedTime::FlvVideo   ? "flv_video"
                                         : which == DamagedTime::FlvAudio ? "flv_audio"
                                                                          : "ts_video") +
                             "_time_at_" + std::to_string(int64_t(seconds));
    if (which == DamagedTime::TsVideo) {
        // Without B-frames (-bf 0) the pictures are stored in the order they are shown, so the
        // 40th PES packet is the 40th picture, 39/25 = 1.56 s after the first.
        const std::string plain = MakeMedia(
            "damaged_time_source.ts",
            "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i sine=duration=3 "
            "-pix_fmt yuv420p -c:v mpeg2video -bf 0 -c:a mp2");
        return MakePatchedMedia(name + ".ts", plain, [&](std::string& bytes) {
            int picture = 0;
            for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
                const auto byte = [&](size_t i) {
                    return static_cast<unsigned char>(bytes[at + i]);
                };
                const int pid = (byte(1) & 0x1f) << 8 | byte(2);
                if (!(byte(1) & 0x40) || pid != 0x100) continue;  // the video's PES starts
                size_t pes = 4;
                // An adaptation field before the payload takes one byte for its length and then
                // that many more.
                if (byte(3) & 0x20) pes += 1 + byte(4);
                if (bytes.compare(at + pes, 3, std::string("\0\0\1", 3)) != 0) continue;
                if (++picture != 40) continue;
                const int flags = byte(pes + 7) >> 6;  // 2: PTS, 3: PTS and DTS
                // PES times tick at 90000 a second, so 10 s become 900000.
                const uint64_t shift = uint64_t(seconds * 90000);
                // The DTS, when there is one, follows the PTS by 5 bytes and gets the same shift,
                // so the picture is not shown before it is decoded.
                for (int t = 0; t < (flags == 3 ? 2 : 1); ++t) {
                    const size_t field = at + pes + 9 + 5 * t;
                    // The time wraps at 33 bits, as the format's own clock does after about 26.5
                    // hours.
                    SetPesTime(bytes, field, (PesTime(bytes, field) + shift) % (uint64_t{1} << 33));
                }
                return;
            }
            throw std::runtime_error("no 40th picture in " + plain);
        });
    }
    const std::string plain =
        MakeMedia("damaged_time_source.flv",
                  "-f lavfi -i testsrc=size=320x240:rate=25:duration=0.9 -f lavfi -i "
                  "sine=duration=0.9 -c:v flv1 -c:a libmp3lame -ar 44100");
    // FLV's tag types: 9 is video, 8 is sound.
    const int type = which == DamagedTime::FlvVideo ? 9 : 8;
    return MakePatchedMedia(name + ".flv", plain, [&](std::string& bytes) {
        const auto byte = [&](size_t i) {
            return uint32_t(static_cast<unsigned char>(bytes.at(i)));
        };
        // The header's length, then tags of 11 bytes' head, their data and
        // a 4-byte back pointer.
        size_t at = (byte(5) << 24 | byte(6) << 16 | byte(7) << 8 | byte(8)) + 4;
        int seen = 0;
        while (at + 11 <= bytes.size()) {
            const size_t size = byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
            // The type is compared first, so `seen` counts only tags of the wanted kind.
            if (int(byte(at)) == type && ++seen == 12) {
                // The time is in milliseconds: its low 24 bits come first and its top 8 bits in a
                // fourth byte. 20000 s are 0x01312D00 and are stored as 31 2D 00 01.
                const uint32_t ms = static_cast<uint32_t>(seconds * 1000);
                bytes[at + 4] = static_cast<char>(ms >> 16);
                bytes[at + 5] = static_cast<char>(ms >> 8);
                bytes[at + 6] = static_cast<char>(ms);
                bytes[at + 7] = static_cast<char>(ms >> 24);
                return;
            }
            at += 11 + size + 4;
        }
        throw std::runtime_error("no 12th packet in " + plain);
    });
}

namespace {

// Little-endian 32-bit field of a RIFF file.
uint32_t RiffU32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // Goes from the last byte to the first, as RIFF stores the lowest first: 10 27 00 00 gives
    // 0x2710, which is 10000. A field past the end throws.
    for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(bytes.at(at + b));
    return v;
}

}  // namespace

// Zeroes the index's entries but keeps the chunk with its name and size. With IndexAndLengths the
// lengths in the headers go too, so neither tells how long the clip is.
std::string MakeDamagedAvi(AviDamage damage) {
    const std::string plain =
        MakeMedia("avi_source.avi",
                  "-f lavfi -i testsrc=size=160x120:rate=25:duration=3 -f lavfi -i sine=duration=3 "
                  "-pix_fmt yuv420p -c:v mpeg4 -g 25 -c:a libmp3lame");
    const bool header = damage == AviDamage::IndexAndLengths;
    return MakePatchedMedia(
        header ? "avi_no_lengths.avi" : "avi_zeroed_index.avi", plain, [&](std::string& bytes) {
            // The index chunk's entries, all zero.
            const size_t idx = bytes.rfind("idx1");
            if (idx == std::string::npos) throw std::runtime_error("no index in " + plain);
            const size_t size = RiffU32(bytes, idx + 4);
            // The entries start after the chunk's name and size, 8 bytes on. The count is held to
            // the end of the file, in case the stated size reaches past it.
            std::fill_n(bytes.begin() + idx + 8, std::min(size, bytes.size() - idx - 8), '\0');
            if (!header) return;
            // The main header's frame count and each
            // stream header's length.
            const size_t avih = bytes.find("avih");
            // The first 8 is the chunk's name and size; the frame count stands 16 bytes into the
            // main header. In a stream header the length is 32 bytes in, and the loop reaches
            // every such header.
            std::fill_n(bytes.begin() + avih + 8 + 16, 4, '\0');
            for (size_t at = bytes.find("strh"); at != std::string::npos;
                 at = bytes.find("strh", at + 4))
                std::fill_n(bytes.begin() + at + 8 + 32, 4, '\0');
        });
}

// Limits the calling thread to the first two processors it may use, or to one if it has no more.
// Threads it starts afterwards inherit the limit; those already running do not.
OnTwoCpus::OnTwoCpus() {
    CPU_ZERO(&was_);
    // On failure `was_` stays empty, which tells the destructor that there is nothing to put back.
    if (sched_getaffinity(0, sizeof was_, &was_) != 0) return;
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &was_)) {
            CPU_SET(cpu, &two);
            ++kept;
        }
    sched_setaffinity(0, sizeof two, &two);
}

OnTwoCpus::~OnTwoCpus() {
    // Acts on the calling thread, so the object must end on the thread that made it.
    if (CPU_COUNT(&was_) > 0) sched_setaffinity(0, sizeof was_, &was_);
}

std::string FreshDir(const std::string& name) {
    // A second ctest entry running the same tests (on a German desktop, at
    // twice the pixels) names itself, so the two never share a folder.
    const char* run = std::getenv("QV_TEST_RUN");
    fs::path dir =
        fs::path(QV_TEST_OUTPUT_DIR) / (run && *run ? std::string(run) + "-" + name : name);
    // What an earlier run left is deleted, so a test sees only its own files. Asking for the same
    // name twice in one test empties the folder again.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// The pointer leads into `streams`: it holds only while this result lives and its list is not
// changed. Null when there is no stream of that type.
const ProbeStream* ProbeResult::First(const std::string& codecType) const {
    for (const auto& s : streams)
        if (s.codecType == codecType) return &s;
    return nullptr;
}

int ProbeResult::Count(const std::string& codecType) const {
    int n = 0;
    for (const auto& s : streams)
        if (s.codecType == codecType) ++n;
    return n;
}

// ffprobe writes some numbers as JSON strings ("3.000000") and others as plain numbers, so both
// are read. A missing field or a text such as "N/A" gives the fallback. QString's conversion
// expects a decimal point whatever the locale.
static double NumberField(const QJsonObject& o, const char* key, double fallback) {
    QJsonValue v = o.value(key);
    if (v.isString()) {
        bool ok = false;
        double d = v.toString().toDouble(&ok);
        return ok ? d : fallback;
    }
    if (v.isDouble()) return v.toDouble();
    return fallback;
}

// Reads the file's streams, tags and chapters into a ProbeResult, or returns nothing when ffprobe
// fails or prints no JSON object. Unknown durations and packet counts are -1, unknown rates 0 and
// absent texts empty.
std::optional<ProbeResult> Probe(const std::string& path) {
    std::string json;
    // Counting packets makes ffprobe read the whole file, which gives a count even where the
    // header states none. Its messages are dropped, so only JSON is parsed.
    std::string command =
        "ffprobe -v error -count_packets -print_format json -show_format -show_streams -show_chapters " +
        ShellQuote(path) + " 2>/dev/null";
    if (RunCommand(command, &json) != 0) return std::nullopt;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    if (!doc.isObject()) return std::nullopt;
    QJsonObject root = doc.object();
    ProbeResult result;
    QJsonObject format = root.value("format").toObject();
    result.formatName = format.value("format_name").toString().toStdString();
    result.duration = NumberField(format, "duration", -1);
    result.bitRate = static_cast<int64_t>(NumberField(format, "bit_rate", 0));
    for (const QJsonValue& value : root.value("streams").toArray()) {
        QJsonObject s = value.toObject();
        ProbeStream stream;
        stream.codecType = s.value("codec_type").toString().toStdString();
        stream.codecName = s.value("codec_name").toString().toStdString();
        stream.codecTag = s.value("codec_tag_string").toString().toStdString();
        stream.width = s.value("width").toInt();
        stream.height = s.value("height").toInt();
        stream.displayAspect = s.value("display_aspect_ratio").toString().toStdString();
        stream.sampleAspect = s.value("sample_aspect_ratio").toString().toStdString();
        stream.avgFrameRate = s.value("avg_frame_rate").toString().toStdString();
        stream.realFrameRate = s.value("r_frame_rate").toString().toStdString();
        stream.sampleRate = static_cast<int>(NumberField(s, "sample_rate", 0));
        stream.channels = s.value("channels").toInt();
        stream.bitRate = static_cast<int64_t>(NumberField(s, "bit_rate", 0));
        stream.duration = NumberField(s, "duration", -1);
        // Packets counted in the file, not pictures decoded.
        stream.frameCount = static_cast<int64_t>(NumberField(s, "nb_read_packets", -1));
        QJsonObject tags = s.value("tags").toObject();
        stream.language = tags.value("language").toString().toStdString();
        stream.title = tags.value("title").toString().toStdString();
        QJsonObject disposition = s.value("disposition").toObject();
        stream.isDefault = disposition.value("default").toInt() != 0;
        stream.forced = disposition.value("forced").toInt() != 0;
        result.streams.push_back(stream);
    }
    for (const QJsonValue& value : root.value("chapters").toArray()) {
        QJsonObject c = value.toObject();
        ProbeChapter chapter;
        chapter.start = NumberField(c, "start_time", 0);
        chapter.end = NumberField(c, "end_time", 0);
        chapter.title = c.value("tags").toObject().value("title").toString().toStdString();
        result.chapters.push_back(chapter);
    }
    return result;
}

// Turns ffprobe's fractions into a number: "30000/1001" gives about 29.97 and "25" gives 25.
// "0/0", which ffprobe prints for an unknown rate, gives 0, and so does text that is no number.
double RateValue(const std::string& rate) {
    auto slash = rate.find('/');
    try {
        if (slash == std::string::npos) return std::stod(rate);
        double num = std::stod(rate.substr(0, slash));
        double den = std::stod(rate.substr(slash + 1));
        return den == 0 ? 0 : num / den;
    } catch (const std::exception&) {
        return 0;
    }
}

// Estimates the pitch of the first sound track from its sign changes, of which a tone has two per
// cycle. One second at 440 Hz gives about 880 changes in 16000 samples, so 880 / 2 / 1 = 440. It
// means something only for a single clean tone. `seconds` of 0 or less measures to the end.
double ToneFrequency(const std::string& path, double start, double seconds) {
    std::string out;
    const int rate = 16000;
    std::string span = " -ss " + std::to_string(start);
    if (seconds > 0) span += " -t " + std::to_string(seconds);
    RunCommand("ffmpeg -nostdin -v error" + span + " -i " + ShellQuote(path) +
                   " -map 0:a:0 -ac 1 -ar " + std::to_string(rate) + " -f s16le - 2>/dev/null",
               &out);
    const size_t count = out.size() / 2;
    // Too few samples to compare, which is also the case when ffmpeg fails.
    if (count < 2) return 0;
    std::vector<int16_t> samples(count);
    std::memcpy(samples.data(), out.data(), count * 2);
    int crossings = 0;
    for (size_t i = 1; i < count; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    // Divides by the length that was decoded, not the one asked for, so a span running past the
    // end still gives the right pitch.
    return crossings / 2.0 / (double(count) / rate);
}

// Presentation times of a stream's packets, in the order of the file. `spec` is an ffprobe stream
// specifier such as s:0 and goes to the shell unquoted.
std::vector<double> PacketTimes(const std::string& path, const std::string& spec) {
    std::string out;
    RunCommand("ffprobe -v error -select_streams " + spec +
                   " -show_entries packet=pts_time,size -of csv=p=0 " + ShellQuote(path) +
                   " 2>/dev/null",
               &out);
    std::vector<double> times;
    std::stringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        try {
            const size_t comma = line.find(',');
            // Packets of 2 bytes or less are left out: in MP4 timed text an empty sample, which
            // only ends a subtitle, is just its 2-byte length. Lines without a usable time throw
            // in the conversion and are skipped.
            if (comma != std::string::npos && std::stol(line.substr(comma + 1)) > 2)
                times.push_back(std::stod(line.substr(0, comma)));
        } catch (const std::exception&) {
        }
    }
    return times;
}

// Decodes the whole first video stream to BGR pictures in memory, so it suits short, small clips.
// `width` and `height` must be those of the pictures ffmpeg puts out, as nothing is scaled here
// and the output is only cut into equal pieces.
std::vector<std::vector<uint8_t>> ToolPictures(const std::string& path, int width, int height) {
    std::string out;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path) +
                   " -map 0:v:0 -f rawvideo -pix_fmt bgr24 - 2>/dev/null",
               &out);
    // Three bytes per pixel without padding between rows: 320x240 takes 230400 bytes. An
    // incomplete last picture is dropped.
    const size_t size = static_cast<size_t>(width) * height * 3;
    std::vector<std::vector<uint8_t>> pictures;
    for (size_t at = 0; size > 0 && at + size <= out.size(); at += size)
        pictures.emplace_back(out.begin() + at, out.begin() + at + size);
    return pictures;
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Pictures that cannot be compared count as very far apart, so a test that asks for a small
    // difference fails. For others the result lies between 0 and 255.
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / a.size();
}

// Keeps the Qt event loop going until `done` holds, for tests that wait on signals, timers or
// queued calls. `done` is asked many times, so it should only look. It is asked before the clock,
// so a condition that already holds gives true even with a guard of 0.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds guard) {
    const auto end = std::chrono::steady_clock::now() + guard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A short sleep, so that waiting with no events pending does not keep a processor busy.
        QThread::msleep(5);
    }
    return true;
}

}  // namespace testsupport
