/*
 * Turns the command line into an Options value and carries those choices over to the items, the
 * panel texts and the batch settings. ParseArguments checks each word alone, then whether the
 * options go together; values that end up in the panel stay as text until PanelTexts.
 * ApplyItemChoices and ApplyTrackChoices change one item and return an error text, empty on
 * success, while the parsing and panel functions throw UsageError. Words such as those of --speed
 * or --norm are stored in lower case because later steps compare them with lower-case literals.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "conversion/trackoptions.h"
#include "media/blackbars.h"
#include "sources/capsize.h"
#include "sources/itemrules.h"
#include "sources/languages.h"
#include "sources/tracks.h"

namespace qvconvert {

// Repeats by hand the ranges and words the code below checks, such as 1..10 for --jobs, -70..-5
// for --loudness and the span of each effect, so a change to a check has to be made here too.
const char* const kUsage =
    "usage: qvconvert --list-profiles\n"
    "       qvconvert -p PROFILE [options] FILE...\n"
    "       qvconvert -p PROFILE [options] --dvd PATH [--main-movie] [--title N]...\n"
    "       qvconvert --queue FILE [--out DIR] [--jobs N]\n"
    "       qvconvert -p PROFILE [options] --watch DIR --out OUT\n"
    "\n"
    "PROFILE is a profile index or its exact name (see --list-profiles).\n"
    "options:\n"
    "  --dvd PATH                read the titles of a disc device, VIDEO_TS folder or ISO file\n"
    "                            instead of files; the longest titles are converted\n"
    "  --main-movie              list only the longest titles (default: all titles)\n"
    "  --title N                 convert title N (1-based) instead, repeatable\n"
    "  --out DIR                 output folder (default: the current folder)\n"
    "  --size WxH|source|smart   picture size; source: the source's, at most the profile's largest\n"
    "  --vbitrate KBPS|smart     video bit rate\n"
    "  --vbr highest|medium|lowest  quality-based video rate instead\n"
    "  --quality N               quality-based video at N in the encoder's own scale instead:\n"
    "                            CRF for H.264, HEVC, AV1, VP9, VP8 (lower is better),\n"
    "                            the quantiser for MPEG-4, Xvid, MPEG-2 (1..31), Theora 0..10\n"
    "  --speed faster|balanced|better  the video encoder's pace (default: the profile's)\n"
    "  --fps F|source|smart      frame rate; source: the source's (its frame times where the\n"
    "                            container keeps them)\n"
    "  --aspect TEXT             Auto, 4:3, 16:9, 37:20, 47:20 or a number\n"
    "  --channels N|smart|same   audio channels, as the profile offers them (1, 2, 6, 8);\n"
    "                            same keeps the source's where the target holds them\n"
    "  --abitrate KBPS|smart     audio bit rate\n"
    "  --rate HZ|smart           audio sample rate\n"
    "  --volume N                audio volume (256 = unchanged)\n"
    "  --loudness LUFS|off       bring the sound to LUFS (EBU R128, -70..-5; -16 for the web,\n"
    "                            -23 for broadcast), true peak at most -1 dBTP\n"
    "  --vencoder NAME           video encoder (H264, MPEG4, XVID, DIVX, ...)\n"
    "  --aencoder NAME|copy      audio encoder (AAC, MP3, AC3, MP2, ...); copy passes the\n"
    "                            source's sound through where the output type takes it\n"
    "  --norm auto|pal|ntsc      TV norm of disc outputs\n"
    "  --trim START,END          keep START to END seconds of every file\n"
    "  --crop L,T,R,B|auto       cut L, T, R, B source pixels off the left, top, right, bottom;\n"
    "                            auto cuts the black bars every part of the file shows\n"
    "  --rotate 90|180|270       turn the picture clockwise\n"
    "  --detelecine              restore film frames from 3:2 pulled-down video (23.976 fps;\n"
    "                            found by itself in files and disc titles that need it)\n"
    "  --denoise light|medium|strong  smooth out noise\n"
    "  --deblock                 smooth out the blocks of heavily compressed video\n"
    "  --grayscale               black and white\n"
    "  --jobs N                  convert N files at once, 1..10 (default 5)\n"
    "  --merge                   join all files into one output\n"
    "  --resume                  go on where the same command stopped: outputs it finished\n"
    "                            are kept, a long one cut short goes on from its last finished\n"
    "                            part (kept beside it as OUTPUT.qvresume-...), the rest converted\n"
    "  --max-size SIZE           keep each output (a merge's one) at or under SIZE:\n"
    "                            25MB = 25,000,000 bytes, 25MiB, 800KB, 4.7GB\n"
    "  --effect NAME=VALUE       a picture effect, repeatable: brightness, contrast, saturation,\n"
    "                            red, green, blue (-255..255), mosaic, oldfilm (0..30),\n"
    "                            blur, sharpen, emboss (0..10), noise (0..255)\n"
    "  --flip, --mirror          turn the picture upside down, left to right, or both (with an\n"
    "                            --effect)\n"
    "  --deinterlace auto|on|off  deinterlace interlaced files (auto, the default), every\n"
    "                            picture, or none; on and off set a disc title's Deinterlace\n"
    "  --audio N|LANG[,...]|all  the audio tracks: places (1 = first) or languages (de, ger,\n"
    "                            German), comma-separated, or all of them\n"
    "  --subtitle N|LANG|none|all  the subtitle track; all keeps every track the output type takes\n"
    "  --subtitle-file FILE[:LANG]  a subtitle file (.srt, .ass, .ssa, .vtt) for every file,\n"
    "                            chosen unless --subtitle names another\n"
    "  --subtitle-mode burn|keep paint the subtitle into the picture, or keep it as a track (the\n"
    "                            default where the output type takes its kind)\n"
    "  --queue FILE              convert a job list the window saved, each item with its own\n"
    "                            profile and choices; items already converted are left out\n"
    "  --watch DIR               convert every file that arrives in DIR, once its size stays\n"
    "                            the same for 2 s, into OUT; runs until SIGINT or SIGTERM\n"
    "  --my-profiles FILE        your own profiles (default: those the window saved); -p takes\n"
    "                            one by its name, --list-profiles lists them last\n"
    "  --print-options           print each item's encoder options as JSON, convert nothing\n"
    "  --probe                   print each imported item as JSON, convert nothing\n"
    "  --verbose                 also print the media libraries' own messages\n"
    "  --                        the words after it are files, even when they start with '-'\n"
    "\n"
    "exit status: 0 all converted, 1 a file failed or was skipped, 2 bad arguments,\n"
    "3 all converted but an output is incomplete (far shorter than its source).\n";

namespace {

// Works byte by byte and keeps the length, so a position found in the lowered text also fits the
// original; PanelTexts relies on that for --size. The cast is needed because tolower is undefined
// for negative char values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Accepts a text only as a whole: "23.976" passes, while "24fps", " 24", "+24" and an empty text
// fail. from_chars reads a point as the decimal mark whatever the locale. It also reads "inf" and
// "nan", which isfinite turns away; a nan would slip through comparisons such as v < 0.
bool ParseDouble(const std::string& text, double& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() &&
           std::isfinite(value);
}

bool ParseInt(const std::string& text, long long& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Both bounds are allowed values. Callers that narrow the result to int count on this range check.
long long IntArg(const std::string& option, const std::string& text, long long lo, long long hi) {
    long long v = 0;
    if (!ParseInt(text, v) || v < lo || v > hi)
        throw UsageError{option + " wants a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", not \"" + text + "\""};
    return v;
}

// Each part must be a number of its own, so "1,,2" fails on the empty part; an empty text gives no
// parts and fails on the count. Negative values are refused because the callers read seconds and
// pixel counts.
std::vector<double> NumberList(const std::string& option, const std::string& text, size_t count) {
    std::vector<double> values;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        double v = 0;
        if (!ParseDouble(part, v) || v < 0)
            throw UsageError{option + ": \"" + part + "\" is not a number >= 0"};
        values.push_back(v);
    }
    if (values.size() != count)
        throw UsageError{option + " wants " + std::to_string(count) +
                         " numbers separated by commas"};
    return values;
}

// The slider range of each effect.
const std::pair<int, int>* EffectRange(const std::string& name) {
    // The map is static, so the returned pointer stays valid after the call; null means there is
    // no such effect. A new effect needs an entry here and one in ApplyEffects.
    static const std::map<std::string, std::pair<int, int>> ranges = {
        {"brightness", {-255, 255}}, {"contrast", {-255, 255}}, {"saturation", {-255, 255}},
        {"red", {-255, 255}},        {"green", {-255, 255}},    {"blue", {-255, 255}},
        {"mosaic", {0, 30}},         {"oldfilm", {0, 30}},      {"blur", {0, 10}},
        {"sharpen", {0, 10}},        {"emboss", {0, 10}},       {"noise", {0, 255}}};
    auto at = ranges.find(name);
    return at == ranges.end() ? nullptr : &at->second;
}

}  // namespace

// Writes only the effects named in values and leaves the item's others as they were. An unknown
// name makes at() throw std::out_of_range; ParseArguments has already turned such names away
// through EffectRange.
void ApplyEffects(TDVDItem& item, const std::map<std::string, int>& values) {
    const std::map<std::string, int32_t TDVDItem::*> fields = {
        {"brightness", &TDVDItem::Brightness},
        {"contrast", &TDVDItem::Contrast},
        {"saturation", &TDVDItem::Saturation},
        {"red", &TDVDItem::Red},
        {"green", &TDVDItem::Green},
        {"blue", &TDVDItem::Blue},
        {"mosaic", &TDVDItem::Mosaic},
        {"oldfilm", &TDVDItem::OldFilm},
        {"blur", &TDVDItem::Blur},
        {"sharpen", &TDVDItem::Sharpen},
        {"emboss", &TDVDItem::Emboss},
        {"noise", &TDVDItem::Noise}};
    for (const auto& [name, value] : values) item.*fields.at(name) = value;
}

// Goes through the words once and checks combinations only afterwards, so the order of the options
// does not matter to those checks. A repeated option replaces its earlier value, except that files
// and titles add up and effects are kept per name.
Options ParseArguments(int argc, char** argv) {
    Options o;
    // The values of these options are stored unchecked under the option's name; PanelTexts checks
    // and converts them later, when the profile is known, so a mistake in one shows only then.
    static const char* kPanelOptions[] = {"--size",     "--vbitrate", "--fps",     "--aspect",
                                          "--channels", "--abitrate", "--rate",    "--volume",
                                          "--loudness", "--vencoder", "--aencoder"};
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // After "--" every word is a file, also one that starts with '-'.
        if (optionsEnded) {
            o.files.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // Takes the next word and moves i past it, so the loop does not see it as an option or a
        // file. Words starting with '-' are accepted, which --loudness -16 needs.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{a + " needs a value"};
            return argv[++i];
        };
        bool panel = false;
        for (const char* p : kPanelOptions) {
            if (a == p) {
                o.panel[a] = value();
                panel = true;
            }
        }
        if (panel) continue;
        if (a == "--list-profiles") {
            o.listProfiles = true;
        } else if (a == "--print-options") {
            o.printOptions = true;
        } else if (a == "--probe") {
            o.probe = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--resume") {
            o.resume = true;
        } else if (a == "--merge") {
            o.merge = true;
        } else if (a == "--max-size") {
            const std::string text = value();
            auto bytes = ParseSizeText(text);
            if (!bytes)
                throw UsageError{"--max-size: \"" + text +
                                 "\" is not a size such as 25MB, 25MiB or 800KB"};
            o.maxSize = *bytes;
        } else if (a == "-p" || a == "--profile") {
            o.profile = value();
        } else if (a == "--out") {
            o.outDir = value();
        } else if (a == "--jobs") {
            o.jobs = static_cast<int>(IntArg(a, value(), 1, 10));
        } else if (a == "--vbr") {
            // --vbr, --norm and --deinterlace are only lowered in the loop; their words are
            // checked after it.
            o.vbr = Lower(value());
        } else if (a == "--quality") {
            const std::string text = value();
            double q = 0;
            // The bound is wide because each encoder has its own scale, such as 1..31 for MPEG-4;
            // the narrower limits are not checked here.
            if (!ParseDouble(text, q) || q < 0 || q > 100)
                throw UsageError{"--quality wants a number from 0 to 100"};
            o.quality = q;
        } else if (a == "--speed") {
            o.speed = Lower(value());
            if (*o.speed != "faster" && *o.speed != "balanced" && *o.speed != "better")
                throw UsageError{"--speed wants faster, balanced or better"};
        } else if (a == "--norm") {
            o.norm = Lower(value());
        } else if (a == "--deinterlace") {
            o.deinterlace = Lower(value());
        } else if (a == "--trim") {
            auto v = NumberList(a, value(), 2);
            // NumberList has made sure that both are at least 0. An equal pair is refused as well,
            // since nothing would be left.
            if (v[1] <= v[0]) throw UsageError{"--trim: END must lie after START"};
            o.trim = std::pair{v[0], v[1]};
        } else if (a == "--crop") {
            // Each form of --crop clears the other, so the last one given wins and
            // ApplyItemChoices finds at most one of them set.
            const std::string text = value();
            if (Lower(text) == "auto")
                o.cropAuto = true, o.crop.reset();
            else
                o.crop = NumberList(a, text, 4), o.cropAuto = false;
        } else if (a == "--rotate") {
            // 0 is taken as well: ApplyItemChoices passes over it and leaves the item's rotation
            // alone. stoi cannot fail here, as only four texts get this far.
            const std::string text = value();
            if (text != "0" && text != "90" && text != "180" && text != "270")
                throw UsageError{"--rotate wants 90, 180 or 270"};
            o.rotation = std::stoi(text);
        } else if (a == "--detelecine") {
            o.detelecine = true;
        } else if (a == "--denoise") {
            const std::string text = Lower(value());
            if (text == "light")
                o.denoise = TDenoise::Light;
            else if (text == "medium")
                o.denoise = TDenoise::Medium;
            else if (text == "strong")
                o.denoise = TDenoise::Strong;
            else
                throw UsageError{"--denoise wants light, medium or strong"};
        } else if (a == "--deblock") {
            o.deblock = true;
        } else if (a == "--grayscale") {
            o.grayscale = true;
        } else if (a == "--effect") {
            std::string spec = value();
            // Splits at the first '='. "blur=5" stores 5 under "blur"; "blur=11" is refused with
            // the range 0 to 10, and "blur=" because an empty text is not a number.
            size_t eq = spec.find('=');
            if (eq == std::string::npos) throw UsageError{"--effect wants NAME=VALUE"};
            std::string name = Lower(spec.substr(0, eq));
            const auto* range = EffectRange(name);
            if (!range) throw UsageError{"--effect: there is no effect named \"" + name + "\""};
            o.effects[name] = static_cast<int>(
                IntArg("--effect " + name, spec.substr(eq + 1), range->first, range->second));
        } else if (a == "--flip") {
            o.flip = true;
        } else if (a == "--mirror") {
            o.mirror = true;
        } else if (a == "--dvd") {
            o.dvd = value();
        } else if (a == "--audio") {
            o.audio = value();
        } else if (a == "--subtitle") {
            o.subtitle = value();
        } else if (a == "--subtitle-file") {
            o.subtitleFile = value();
        } else if (a == "--subtitle-mode") {
            o.subtitleMode = Lower(value());
            if (*o.subtitleMode != "burn" && *o.subtitleMode != "keep")
                throw UsageError{"--subtitle-mode wants burn or keep"};
        } else if (a == "--queue") {
            o.queue = value();
        } else if (a == "--watch") {
            o.watch = value();
        } else if (a == "--my-profiles") {
            o.myProfiles = value();
        } else if (a == "--main-movie") {
            o.mainMovie = true;
        } else if (a == "--title") {
            // 99 is the highest title number a DVD-Video disc can have. Titles are kept in the
            // order given, repeats included.
            o.titles.push_back(static_cast<int>(IntArg(a, value(), 1, 99)));
        } else if (a == "-h" || a == "--help") {
            // The empty message tells a request for help from a mistake, which comes with a text.
            throw UsageError{""};
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            throw UsageError{"unknown option " + a};
        } else {
            o.files.push_back(a);
        }
    }
    if (o.vbr && *o.vbr != "highest" && *o.vbr != "medium" && *o.vbr != "lowest")
        throw UsageError{"--vbr wants highest, medium or lowest"};
    if (o.norm && *o.norm != "auto" && *o.norm != "pal" && *o.norm != "ntsc")
        throw UsageError{"--norm wants auto, pal or ntsc"};
    if (o.deinterlace && *o.deinterlace != "auto" && *o.deinterlace != "on" &&
        *o.deinterlace != "off")
        throw UsageError{"--deinterlace wants auto, on or off"};
    if (!o.dvd && (o.mainMovie || !o.titles.empty()))
        throw UsageError{"--main-movie and --title go with --dvd"};
    if (o.dvd && !o.files.empty())
        throw UsageError{"--dvd reads the disc alone; name no FILE with it"};
    // An option given with an empty word, such as a quoted shell variable that is not set, still
    // counts as present, so emptiness needs its own test.
    if (o.dvd && o.dvd->empty()) throw UsageError{"--dvd needs a path"};
    if (o.queue) {
        // Each saved item carries its own profile and choices.
        const bool choices = !o.profile.empty() || !o.panel.empty() || o.vbr || o.norm ||
                             o.deinterlace || o.trim || o.crop || !o.effects.empty() || o.flip ||
                             o.mirror || o.audio || o.subtitle || o.subtitleMode || o.maxSize > 0 ||
                             o.merge;
        if (choices)
            throw UsageError{
                "--queue runs the saved items as they were set; it takes only "
                "--out, --jobs, --resume, --probe and --print-options"};
        if (o.dvd || !o.files.empty() || o.watch)
            throw UsageError{"--queue reads its items from FILE; name no FILE, --dvd or --watch"};
        if (o.queue->empty()) throw UsageError{"--queue needs a file"};
        return o;
    }
    // Returns early like --queue: a profile is still required, but no FILE, since the files come
    // from the directory. --out has to be named here and does not fall back to the current folder.
    if (o.watch) {
        if (o.dvd || !o.files.empty()) throw UsageError{"--watch takes its files from DIR alone"};
        if (o.outDir.empty()) throw UsageError{"--watch needs --out OUT"};
        if (o.merge || o.probe || o.printOptions || o.resume)
            throw UsageError{
                "--watch converts each file as it comes; no --merge, --resume, --probe or "
                "--print-options"};
        if (o.profile.empty()) throw UsageError{"choose a profile with -p"};
        return o;
    }
    if (!o.listProfiles) {
        if (o.profile.empty()) throw UsageError{"choose a profile with -p"};
        if (o.files.empty() && !o.dvd) throw UsageError{"name at least one file"};
    }
    return o;
}

// Fields are written as the choices are worked through, so after an error the item may already be
// partly changed. Options not given leave the item's values alone. The trim comes before the size
// estimate and the black-bar search because both depend on the span.
std::string ApplyItemChoices(const Options& o, TDVDItem& item) {
    if (o.maxSize > 0) item.SizeCap = o.maxSize;
    ApplyEffects(item, o.effects);
    // auto leaves both fields as the item came; on and off set the mode and the flag together so
    // that they agree.
    if (o.deinterlace && *o.deinterlace != "auto") {
        const bool on = *o.deinterlace == "on";
        item.DeinterlaceMode = on ? TDeinterlace::On : TDeinterlace::Off;
        item.Deinterlace = on;
    }
    if (o.trim) {
        // Times are in microseconds: 1.5 s becomes 1500000. Rounding matters because many decimals
        // have no exact double, and the product may fall just below a whole number, which a cast
        // alone would cut down.
        item.TrimStart = static_cast<int64_t>(std::llround(o.trim->first * 1e6));
        int64_t end = static_cast<int64_t>(std::llround(o.trim->second * 1e6));
        // An end past the source is pulled back to its length, and a Duration of 0 sets no limit.
        // For a 60 s file, 10,90 keeps 10 to 60 s, while 70,90 becomes 70 to 60 and is reported as
        // starting too late.
        item.TrimEnd = item.Duration > 0 ? std::min(end, item.Duration) : end;
        if (item.TrimEnd <= item.TrimStart)
            return "--trim starts after the end of " + item.SourceFile;
    }
    // Levels count from the best: 0 highest, 1 medium, 2 lowest. BatchValues uses the same numbers
    // for VbrIndex, so change both together. The last arm needs no test, since ParseArguments lets
    // only these three words pass.
    if (o.vbr) item.QualityLevel = *o.vbr == "highest" ? 0 : *o.vbr == "medium" ? 1 : 2;
    if (o.quality) item.VideoQuality = *o.quality;
    if (o.speed) item.EncoderSpeed = *o.speed == "faster" ? 1 : *o.speed == "balanced" ? 2 : 3;
    // The estimate follows the span and the kind of rate.
    item.OutputSizeText = OutputSizeText(item);
    if (o.crop) {
        // c holds the cuts as L, T, R, B, while the rectangle takes edges in the order left,
        // right, top, bottom. 10,20,30,40 on a 1920x1080 source gives left 10, right 1890, top 20
        // and bottom 1040, a picture of 1880x1020.
        const auto& c = *o.crop;
        TRectInts r{static_cast<int32_t>(c[0]), static_cast<int32_t>(item.SourceWidth - c[2]),
                    static_cast<int32_t>(c[1]), static_cast<int32_t>(item.SourceHeight - c[3])};
        if (r.Right - r.Left < 16 || r.Bottom - r.Top < 16)
            return "--crop leaves too little of " + item.SourceFile;
        item.CropEnabled = true;
        item.CropRect = item.CropView = r;
    }
    if (o.cropAuto) {
        if (item.SourceFormat == "DVD") return "--crop auto reads files, not disc titles";
        media::TFFDecoder decoder;
        if (!decoder.LoadFile(item.SourceFile) || decoder.VideoStreamCount() <= 0)
            return "--crop auto cannot read the pictures of " + item.SourceFile;
        // TrimEnd above TrimStart means a span is set, and only that part is searched. Otherwise
        // the search runs to the end of the source.
        const int64_t end = item.TrimEnd > item.TrimStart ? item.TrimEnd : item.Duration;
        const media::TBlackBars bars = media::DetectBlackBars(decoder, item.TrimStart, end);
        TRectInts r{bars.Left, item.SourceWidth - bars.Right, bars.Top,
                    item.SourceHeight - bars.Bottom};
        // Cropping is turned on only when at least one edge moved. Without bars the flag is
        // cleared, and CropRect and CropView keep their values.
        item.CropEnabled =
            r.Left > 0 || r.Top > 0 || r.Right < item.SourceWidth || r.Bottom < item.SourceHeight;
        // Where explicit numbers fail with an error, found bars that leave less than 16 pixels
        // just switch the crop off, and the item goes on uncropped.
        if (r.Right - r.Left < 16 || r.Bottom - r.Top < 16) item.CropEnabled = false;
        if (item.CropEnabled) item.CropRect = item.CropView = r;
    }
    // 0, Off and false mean the option was not given, so from here on the item's own setting stays
    // unless the command line names one.
    if (o.rotation != 0) item.Rotation = o.rotation;
    if (o.detelecine) item.DetelecineMode = TDetelecine::On;
    if (o.denoise != TDenoise::Off) item.Denoise = o.denoise;
    if (o.deblock) item.Deblock = true;
    if (o.grayscale) item.Grayscale = true;
    return {};
}

// The order matters: the subtitle file is added first, so that --subtitle can then pick another
// track, and the mode is judged last, against the track finally chosen. An error may leave the
// earlier choices applied.
std::string ApplyTrackChoices(const Options& o, TDVDItem& item) {
    std::string error;
    if (o.subtitleFile && item.SourceFormat != "DVD") {
        // FILE:LANG, where the part after the last colon is a language.
        std::string file = *o.subtitleFile, language;
        // In "film.srt:de" the tail "de" becomes the language if LanguageTag knows it. A tail it
        // gives nothing for stays part of the name, so a path may hold colons of its own.
        const size_t colon = file.rfind(':');
        if (colon != std::string::npos && !LanguageTag(file.substr(colon + 1)).empty()) {
            language = file.substr(colon + 1);
            file.resize(colon);
        }
        // What one adds is what one wants, unless --subtitle says otherwise.
        if (!AddChosenSubtitleFile(item, file, language, error)) return error;
    }
    if (o.audio && !ChooseAudioTracks(item, *o.audio, error)) return error;
    if (o.subtitle && !ChooseSubtitleTrack(item, *o.subtitle, error)) return error;
    const TTrack* chosen = ChosenSubtitle(item);
    if (item.SourceFormat == "DVD") {
        // Matroska keeps a disc's subpictures as they are; elsewhere the
        // reader paints them.
        if (o.subtitleMode == "keep" && Lower(item.OutputExt) != ".mkv")
            return "a disc's subtitles are kept as a track in .mkv outputs only; elsewhere they "
                   "are painted into the picture";
        // subtitleMode is an optional, and an empty one is unequal to any string, so without
        // --subtitle-mode a disc title gets false here.
        item.SubtitleBurn = o.subtitleMode == "burn";
        return "";
    }
    // With no subtitle chosen the mode has nothing to act on, so it is not checked and
    // SubtitleBurn stays as it was.
    if (!chosen) return "";
    const bool keeps = CanKeepSubtitle(item, *chosen);
    if (o.subtitleMode == "keep" && !keeps)
        return "a " + item.OutputExt + " output keeps no " +
               (chosen->Picture ? "picture" : "text") + " subtitle track; use --subtitle-mode burn";
    if (o.subtitleMode == "burn" && !PaintableSubtitle(item, *chosen))
        return "an MP4's WebVTT track cannot be painted into the picture; use --subtitle-mode keep";
    if (o.subtitleMode == "burn" && !CanBurnSubtitle(item, *chosen))
        return "an output without pictures has nothing to paint subtitles on";
    // Each part of a merge goes through its own picture chain, which paints text only.
    if (o.subtitleMode == "burn" && o.merge && chosen->Picture)
        return "picture subtitles are not painted into a merged output";
    // Without --subtitle-mode the track is kept where the output can hold it and painted
    // otherwise: keeps being true gives false here.
    item.SubtitleBurn = o.subtitleMode ? *o.subtitleMode == "burn" : !keeps;
    return "";
}

// A whole number is taken as an index first, so "12" means profile 12 even if another profile has
// that name. Names must match exactly, case included, and the first of several equal names wins.
int FindProfile(const TCatalogue& catalogue, const std::string& wanted) {
    long long index = 0;
    if (ParseInt(wanted, index)) {
        if (index < 0 || index >= static_cast<long long>(catalogue.size()))
            throw UsageError{"there is no profile " + wanted + " (0.." +
                             std::to_string(catalogue.size() - 1) + ")"};
        return static_cast<int>(index);
    }
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].Name == wanted) return static_cast<int>(i);
    throw UsageError{"there is no profile named \"" + wanted + "\""};
}

// Builds the texts in three layers, each over the one before: what FillPanel gives for the profile
// and the first item, the texts of one's own profile, then the command line. The results are panel
// texts, hence the unit endings and entries such as "Smart Fit".
TPanelTexts PanelTexts(const Options& o, TFormat& profile, TDVDItem& first) {
    TFilledPanel filled = FillPanel(profile, first);
    TPanelTexts t = TextsOf(filled);
    if (o.myTexts) {
        // One's own profile: what it kept, over what its base shows.
        const TPanelTexts& m = *o.myTexts;
        // An empty kept text leaves the base's text in place, so a field can be overridden by
        // itself without filling in the others.
        for (auto [field, kept] :
             std::initializer_list<std::pair<std::string*, const std::string*>>{
                 {&t.Size, &m.Size},
                 {&t.VideoEncoder, &m.VideoEncoder},
                 {&t.VideoBitrate, &m.VideoBitrate},
                 {&t.FrameRate, &m.FrameRate},
                 {&t.AspectRatio, &m.AspectRatio},
                 {&t.Channels, &m.Channels},
                 {&t.AudioEncoder, &m.AudioEncoder},
                 {&t.AudioBitrate, &m.AudioBitrate},
                 {&t.SampleRate, &m.SampleRate},
                 {&t.Volume, &m.Volume},
                 {&t.FitInto, &m.FitInto}})
            if (!kept->empty()) *field = *kept;
    }
    auto smart = [](const std::string& v) { return Lower(v) == "smart"; };
    for (const auto& [option, v] : o.panel) {
        if (option == "--size") {
            if (smart(v)) {
                t.Size = "Smart Fit";
            } else if (Lower(v) == "source") {
                t.Size = kSameAsSource;
            } else {
                // The 'x' is searched in the lowered text so that 1280X720 works too. "1280x720"
                // splits at position 4 into 1280 and 720; a missing number, as in "1280x", is
                // refused by IntArg.
                size_t x = Lower(v).find('x');
                if (x == std::string::npos) throw UsageError{"--size wants WxH, source or smart"};
                long long w = IntArg("--size", v.substr(0, x), 16, 8192);
                long long h = IntArg("--size", v.substr(x + 1), 16, 8192);
                t.Size = SizeEntry(static_cast<int>(w), static_cast<int>(h));
            }
        } else if (option == "--vbitrate") {
            t.VideoBitrate =
                smart(v) ? "Smart Fit" : std::to_string(IntArg(option, v, 1, 1000000)) + " kbps";
        } else if (option == "--fps") {
            double fps = 0;
            const bool source = Lower(v) == "source";
            if (!smart(v) && !source && (!ParseDouble(v, fps) || fps <= 0 || fps > 1000))
                throw UsageError{"--fps wants a frame rate above 0, source or smart"};
            t.FrameRate = source     ? kSameAsSource
                          : smart(v) ? "Smart Fit"
                                     : ShortestDecimal(fps) + " fps";
        } else if (option == "--aspect") {
            t.AspectRatio = v;
        } else if (option == "--channels") {
            // The range 1 to 8 is only a first sieve: a number, and same as well, must also be
            // among the entries FillPanel made for this profile. smart is accepted for every
            // profile.
            t.Channels = smart(v) ? "Smart Fit"
                         : Lower(v) == "same"
                             ? kSameAsSource
                             : ChannelsEntry(static_cast<int>(IntArg(option, v, 1, 8)));
            // Only what the panel offers for this profile.
            const auto& offered = filled.Channels.Entries;
            if (!smart(v) &&
                std::find(offered.begin(), offered.end(), t.Channels) == offered.end()) {
                std::string choices;
                for (const auto& e : offered)
                    if (e != "Smart Fit" && e != kSameAsSource)
                        choices += (choices.empty() ? "" : ", ") + e.substr(0, 1);
                throw UsageError{"--channels " + v + ": the profile \"" + profile.Name +
                                 "\" offers " +
                                 (choices.empty() ? std::string("no channel choice") : choices) +
                                 (offered.empty() ? "" : " or smart")};
            }
        } else if (option == "--abitrate") {
            double kbps = 0;
            // Fractions are allowed here, unlike for --vbitrate, which goes through IntArg.
            if (!smart(v) && (!ParseDouble(v, kbps) || kbps <= 0 || kbps > 10000))
                throw UsageError{"--abitrate wants kbit/s above 0 or smart"};
            t.AudioBitrate = smart(v) ? "Smart Fit" : ShortestDecimal(kbps) + " kbps";
        } else if (option == "--rate") {
            t.SampleRate =
                smart(v) ? "Smart Fit" : std::to_string(IntArg(option, v, 1000, 384000)) + " Hz";
        } else if (option == "--volume") {
            t.Volume = std::to_string(IntArg(option, v, 0, 4096));
        } else if (option == "--loudness") {
            t.Loudness = v == "off" ? std::string("Off")
                                    : std::to_string(IntArg(option, v, -70, -5)) + " LUFS";
        } else if (option == "--vencoder") {
            t.VideoEncoder = v;
        } else if (option == "--aencoder") {
            t.AudioEncoder = Lower(v) == "copy" ? kSameAsSource : v;
        }
    }
    return t;
}

// Gathers the settings shared by the whole batch. It reads first.AudioEncoder, so a chosen encoder
// has to be in that item before the call.
TBatchValues BatchValues(const Options& o, TFormat& profile, TDVDItem& first) {
    TBatchValues batch;
    // Made absolute so that a later change of the working folder cannot move the outputs: "out"
    // given in /work becomes /work/out.
    batch.OutputFolder = o.outDir.empty() ? std::filesystem::current_path().string()
                                          : std::filesystem::absolute(o.outDir).string();
    batch.MergeEnabled = o.merge;
    batch.DvdMode = o.dvd.has_value();
    batch.Processors = ProcessorCount();
    if (o.vbr) {
        batch.VbrChecked = true;
        batch.VbrIndex = *o.vbr == "highest" ? 0 : *o.vbr == "medium" ? 1 : 2;
    }
    // 1 is PAL, 2 NTSC and 0 automatic, the numbers TFormat::Norm uses too. Without --norm the
    // index is the one FillPanel gives for the profile.
    batch.NormIndex = o.norm ? (*o.norm == "pal"    ? 1
                                : *o.norm == "ntsc" ? 2
                                                    : 0)
                             : FillPanel(profile, first).NormIndex;
    auto encoders = SplitValueList(profile.AudioEnclist);
    // The index is the encoder's place in the profile's own list: MP3 in "AAC,MP3,AC3" gives 1. An
    // encoder that is not in the list gives 0, the same as the first entry.
    auto at = std::find(encoders.begin(), encoders.end(), first.AudioEncoder);
    batch.AudioEncoderIndex = at == encoders.end() ? 0 : static_cast<int>(at - encoders.begin());
    return batch;
}

}  // namespace qvconvert
