// qvconvert: the converter without its window, for people who script. It
// reads the same catalogue, imports files by the same rules, builds the same
// options and converts with the same engine as Brenlowe.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/consolerun.h"
#include "conversion/batchqueue.h"
#include "conversion/eventqueue.h"
#include "conversion/optionbuilder.h"
#include "conversion/outputfolder.h"
#include "conversion/session.h"
#include "conversion/trackoptions.h"
#include "media/partfile.h"
#include "platform/opticaldrives.h"
#include "profiles/catalogue.h"
#include "profiles/panel.h"
#include "sources/capsize.h"
#include "sources/dvd/dvdimport.h"
#include "sources/fileimport.h"
#include "sources/itemrules.h"
#include "sources/languages.h"
#include "sources/tracks.h"

namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage: qvconvert --list-profiles\n"
    "       qvconvert -p PROFILE [options] FILE...\n"
    "       qvconvert -p PROFILE [options] --dvd PATH [--main-movie] [--title N]...\n"
    "\n"
    "PROFILE is a profile index or its exact name (see --list-profiles).\n"
    "options:\n"
    "  --dvd PATH                read the titles of a disc device, VIDEO_TS folder or ISO file\n"
    "                            instead of files; the longest titles are converted\n"
    "  --main-movie              list only the longest titles (default: all titles)\n"
    "  --title N                 convert title N (1-based) instead, repeatable\n"
    "  --out DIR                 output folder (default: the current folder)\n"
    "  --size WxH|smart          picture size\n"
    "  --vbitrate KBPS|smart     video bit rate\n"
    "  --vbr highest|medium|lowest  quality-based video rate instead\n"
    "  --fps F|smart             frame rate\n"
    "  --aspect TEXT             Auto, 4:3, 16:9, 37:20, 47:20 or a number\n"
    "  --channels N|smart        audio channels, as the profile offers them (1, 2, 6)\n"
    "  --abitrate KBPS|smart     audio bit rate\n"
    "  --rate HZ|smart           audio sample rate\n"
    "  --volume N                audio volume (256 = unchanged)\n"
    "  --vencoder NAME           video encoder (H264, MPEG4, XVID, DIVX, ...)\n"
    "  --aencoder NAME           audio encoder (AAC, MP3, AC3, MP2, ...)\n"
    "  --norm auto|pal|ntsc      TV norm of disc outputs\n"
    "  --trim START,END          keep START to END seconds of every file\n"
    "  --crop L,T,R,B            cut L, T, R, B source pixels off the left, top, right, bottom\n"
    "  --jobs N                  convert N files at once, 1..10 (default 5)\n"
    "  --merge                   join all files into one output\n"
    "  --max-size SIZE           keep each output (a merge's one) at or under SIZE:\n"
    "                            25MB = 25,000,000 bytes, 25MiB, 800KB, 4.7GB\n"
    "  --effect NAME=VALUE       a picture effect, repeatable: brightness, contrast, saturation,\n"
    "                            red, green, blue (-255..255), mosaic, oldfilm (0..30),\n"
    "                            blur, sharpen, emboss (0..10), noise (0..255)\n"
    "  --flip, --mirror          turn the picture upside down, left to right (with an --effect)\n"
    "  --deinterlace auto|on|off  deinterlace interlaced files (auto, the default), every\n"
    "                            picture, or none; on and off set a disc title's Deinterlace\n"
    "  --audio N|LANG            the audio track: its place (1 = first) or language (de, ger, German)\n"
    "  --subtitle N|LANG|none|all  the subtitle track; all keeps every track the output type takes\n"
    "  --subtitle-mode burn|keep paint the subtitle into the picture, or keep it as a track (the\n"
    "                            default where the output type takes its kind)\n"
    "  --print-options           print each item's encoder options as JSON, convert nothing\n"
    "  --probe                   print each imported item as JSON, convert nothing\n"
    "  --                        the words after it are files, even when they start with '-'\n"
    "\n"
    "exit status: 0 all converted, 1 a file failed or was skipped, 2 bad arguments,\n"
    "3 all converted but an output is incomplete (far shorter than its source).\n";

// SIGINT, SIGTERM and SIGHUP stop the batch as a cancel does: the running
// tasks end and take their unfinished outputs with them. Before the tasks
// start there is nothing to clean up and the program ends at once, as it
// does on a second SIGINT.
std::atomic<int> gStopSignal{0};
std::atomic<bool> gConverting{false};

extern "C" void OnStopSignal(int sig) {
    if (!gConverting.load() || (sig == SIGINT && gStopSignal.load() == SIGINT)) {
        media::RemoveOwnTemporariesNow();
        _exit(128 + sig);
    }
    gStopSignal.store(sig);
}

void InstallStopSignals() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

using qvconvert::kIncompleteStatus;

struct UsageError {
    std::string text;
};

std::string ProgramDir() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("./") : exe.parent_path().string() + "/";
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ParseDouble(const std::string& text, double& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(value);
}

bool ParseInt(const std::string& text, long long& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

long long IntArg(const std::string& option, const std::string& text, long long lo, long long hi) {
    long long v = 0;
    if (!ParseInt(text, v) || v < lo || v > hi)
        throw UsageError{option + " wants a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                         ", not \"" + text + "\""};
    return v;
}

std::vector<double> NumberList(const std::string& option, const std::string& text, size_t count) {
    std::vector<double> values;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        double v = 0;
        if (!ParseDouble(part, v) || v < 0) throw UsageError{option + ": \"" + part + "\" is not a number >= 0"};
        values.push_back(v);
    }
    if (values.size() != count)
        throw UsageError{option + " wants " + std::to_string(count) + " numbers separated by commas"};
    return values;
}

// The slider range of each effect.
const std::pair<int, int>* EffectRange(const std::string& name) {
    static const std::map<std::string, std::pair<int, int>> ranges = {
        {"brightness", {-255, 255}}, {"contrast", {-255, 255}}, {"saturation", {-255, 255}},
        {"red", {-255, 255}},        {"green", {-255, 255}},    {"blue", {-255, 255}},
        {"mosaic", {0, 30}},         {"oldfilm", {0, 30}},      {"blur", {0, 10}},
        {"sharpen", {0, 10}},        {"emboss", {0, 10}},       {"noise", {0, 255}}};
    auto at = ranges.find(name);
    return at == ranges.end() ? nullptr : &at->second;
}

void ApplyEffects(TDVDItem& item, const std::map<std::string, int>& values) {
    const std::map<std::string, int32_t TDVDItem::*> fields = {
        {"brightness", &TDVDItem::Brightness}, {"contrast", &TDVDItem::Contrast},
        {"saturation", &TDVDItem::Saturation}, {"red", &TDVDItem::Red},
        {"green", &TDVDItem::Green},           {"blue", &TDVDItem::Blue},
        {"mosaic", &TDVDItem::Mosaic},         {"oldfilm", &TDVDItem::OldFilm},
        {"blur", &TDVDItem::Blur},             {"sharpen", &TDVDItem::Sharpen},
        {"emboss", &TDVDItem::Emboss},         {"noise", &TDVDItem::Noise}};
    for (const auto& [name, value] : values) item.*fields.at(name) = value;
}

struct Options {
    bool listProfiles = false;
    bool printOptions = false;
    bool probe = false;
    bool merge = false;
    std::string profile;
    std::string outDir;
    int jobs = 5;
    std::map<std::string, std::string> panel;  // option name -> value
    std::optional<std::string> vbr;
    std::optional<std::string> norm;
    std::optional<std::string> deinterlace;
    std::optional<std::pair<double, double>> trim;
    std::optional<std::vector<double>> crop;
    std::map<std::string, int> effects;  // name -> value
    bool flip = false;
    bool mirror = false;
    std::vector<std::string> files;
    std::optional<std::string> dvd;  // disc device, VIDEO_TS folder or ISO file
    bool mainMovie = false;
    std::vector<int> titles;  // 1-based; empty: the checked (longest) titles
    std::optional<std::string> audio;         // --audio
    std::optional<std::string> subtitle;      // --subtitle
    std::optional<std::string> subtitleMode;  // --subtitle-mode
    int64_t maxSize = 0;      // bytes; 0 no cap
};

Options ParseArguments(int argc, char** argv) {
    Options o;
    static const char* kPanelOptions[] = {"--size", "--vbitrate", "--fps", "--aspect", "--channels", "--abitrate",
                                          "--rate", "--volume", "--vencoder", "--aencoder"};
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
            o.vbr = Lower(value());
        } else if (a == "--norm") {
            o.norm = Lower(value());
        } else if (a == "--deinterlace") {
            o.deinterlace = Lower(value());
        } else if (a == "--trim") {
            auto v = NumberList(a, value(), 2);
            if (v[1] <= v[0]) throw UsageError{"--trim: END must lie after START"};
            o.trim = std::pair{v[0], v[1]};
        } else if (a == "--crop") {
            o.crop = NumberList(a, value(), 4);
        } else if (a == "--effect") {
            std::string spec = value();
            size_t eq = spec.find('=');
            if (eq == std::string::npos) throw UsageError{"--effect wants NAME=VALUE"};
            std::string name = Lower(spec.substr(0, eq));
            const auto* range = EffectRange(name);
            if (!range) throw UsageError{"--effect: there is no effect named \"" + name + "\""};
            o.effects[name] =
                static_cast<int>(IntArg("--effect " + name, spec.substr(eq + 1), range->first, range->second));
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
        } else if (a == "--subtitle-mode") {
            o.subtitleMode = Lower(value());
            if (*o.subtitleMode != "burn" && *o.subtitleMode != "keep")
                throw UsageError{"--subtitle-mode wants burn or keep"};
        } else if (a == "--main-movie") {
            o.mainMovie = true;
        } else if (a == "--title") {
            o.titles.push_back(static_cast<int>(IntArg(a, value(), 1, 99)));
        } else if (a == "-h" || a == "--help") {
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
    if (o.dvd && o.dvd->empty()) throw UsageError{"--dvd needs a path"};
    if (!o.listProfiles) {
        if (o.profile.empty()) throw UsageError{"choose a profile with -p"};
        if (o.files.empty() && !o.dvd) throw UsageError{"name at least one file"};
    }
    return o;
}

// --audio, --subtitle and --subtitle-mode on one item; the reason when it
// cannot take them, else empty.
std::string ApplyTrackChoices(const Options& o, TDVDItem& item) {
    std::string error;
    if (o.audio && !ChooseAudioTrack(item, *o.audio, error)) return error;
    if (o.subtitle && !ChooseSubtitleTrack(item, *o.subtitle, error)) return error;
    const TTrack* chosen = ChosenSubtitle(item);
    if (item.SourceFormat == "DVD") {
        if (o.subtitleMode == "keep") return "a disc's subtitles are painted into the picture";
        return "";
    }
    if (!chosen) return "";
    const bool keeps = CanKeepSubtitle(item, *chosen);
    if (o.subtitleMode == "keep" && !keeps)
        return "a " + item.OutputExt + " output keeps no " +
               (chosen->Picture ? "picture" : "text") + " subtitle track; use --subtitle-mode burn";
    if (o.subtitleMode == "burn" && !CanBurnSubtitle(item, *chosen))
        return "an output without pictures has nothing to paint subtitles on";
    // Each part of a merge goes through its own picture chain, which paints text only.
    if (o.subtitleMode == "burn" && o.merge && chosen->Picture)
        return "picture subtitles are not painted into a merged output";
    item.SubtitleBurn = o.subtitleMode ? *o.subtitleMode == "burn" : !keeps;
    return "";
}

int FindProfile(const TCatalogue& catalogue, const std::string& wanted) {
    long long index = 0;
    if (ParseInt(wanted, index)) {
        if (index < 0 || index >= static_cast<long long>(catalogue.size()))
            throw UsageError{"there is no profile " + wanted + " (0.." + std::to_string(catalogue.size() - 1) + ")"};
        return static_cast<int>(index);
    }
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].Name == wanted) return static_cast<int>(i);
    throw UsageError{"there is no profile named \"" + wanted + "\""};
}

// The panel's box texts from the command line, over those the profile shows.
TPanelTexts PanelTexts(const Options& o, TFormat& profile, TDVDItem& first) {
    TFilledPanel filled = FillPanel(profile, first);
    TPanelTexts t;
    t.Size = filled.Size.Text();
    t.VideoEncoder = filled.VideoEncoder.Text();
    t.VideoBitrate = filled.VideoBitrate.Text();
    t.FrameRate = filled.FrameRate.Text();
    t.Channels = filled.Channels.Text();
    t.AudioEncoder = filled.AudioEncoder.Text();
    t.AudioBitrate = filled.AudioBitrate.Text();
    t.SampleRate = filled.SampleRate.Text();
    auto smart = [](const std::string& v) { return Lower(v) == "smart"; };
    for (const auto& [option, v] : o.panel) {
        if (option == "--size") {
            if (smart(v)) {
                t.Size = "Smart Fit";
            } else {
                size_t x = Lower(v).find('x');
                if (x == std::string::npos) throw UsageError{"--size wants WxH or smart"};
                long long w = IntArg("--size", v.substr(0, x), 16, 8192);
                long long h = IntArg("--size", v.substr(x + 1), 16, 8192);
                t.Size = SizeEntry(static_cast<int>(w), static_cast<int>(h));
            }
        } else if (option == "--vbitrate") {
            t.VideoBitrate = smart(v) ? "Smart Fit" : std::to_string(IntArg(option, v, 1, 1000000)) + " kbps";
        } else if (option == "--fps") {
            double fps = 0;
            if (!smart(v) && (!ParseDouble(v, fps) || fps <= 0 || fps > 1000))
                throw UsageError{"--fps wants a frame rate above 0 or smart"};
            t.FrameRate = smart(v) ? "Smart Fit" : ShortestDecimal(fps) + " fps";
        } else if (option == "--aspect") {
            t.AspectRatio = v;
        } else if (option == "--channels") {
            t.Channels = smart(v) ? "Smart Fit" : ChannelsEntry(static_cast<int>(IntArg(option, v, 1, 8)));
            // Only what the panel offers for this profile.
            const auto& offered = filled.Channels.Entries;
            if (!smart(v) && std::find(offered.begin(), offered.end(), t.Channels) == offered.end()) {
                std::string choices;
                for (const auto& e : offered)
                    if (e != "Smart Fit") choices += (choices.empty() ? "" : ", ") + e.substr(0, 1);
                throw UsageError{"--channels " + v + ": the profile \"" + profile.Name + "\" offers " +
                                 (choices.empty() ? std::string("no channel choice") : choices) +
                                 (offered.empty() ? "" : " or smart")};
            }
        } else if (option == "--abitrate") {
            double kbps = 0;
            if (!smart(v) && (!ParseDouble(v, kbps) || kbps <= 0 || kbps > 10000))
                throw UsageError{"--abitrate wants kbit/s above 0 or smart"};
            t.AudioBitrate = smart(v) ? "Smart Fit" : ShortestDecimal(kbps) + " kbps";
        } else if (option == "--rate") {
            t.SampleRate = smart(v) ? "Smart Fit" : std::to_string(IntArg(option, v, 1000, 384000)) + " Hz";
        } else if (option == "--volume") {
            t.Volume = std::to_string(IntArg(option, v, 0, 4096));
        } else if (option == "--vencoder") {
            t.VideoEncoder = v;
        } else if (option == "--aencoder") {
            t.AudioEncoder = v;
        }
    }
    return t;
}

// The length of the UTF-8 character at `at`, or 0 when the bytes there are
// none (a stray byte, an overlong form, a surrogate, past U+10FFFF).
size_t Utf8Length(const std::string& s, size_t at) {
    const auto byte = [&](size_t k) -> unsigned {
        return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0;
    };
    const unsigned c = byte(0);
    const auto follows = [&](size_t k, unsigned low, unsigned high) {
        return byte(k) >= low && byte(k) <= high;
    };
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return follows(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return follows(1, low, high) && follows(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return follows(1, low, high) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// A file name may hold bytes that are no UTF-8; each is written as the code
// point U+DC80..U+DCFF, as Python's "surrogateescape" reads such names, so
// the line stays JSON and os.fsencode() gives the bytes back.
std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (size_t at = 0; at < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[at]);
        const size_t length = Utf8Length(s, at);
        if (length > 1) {
            out.append(s, at, length);
            at += length;
            continue;
        }
        ++at;
        if (length == 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", 0xDC00 + c);
            out += buf;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

class JsonLine {
public:
    JsonLine& Text(const char* key, const std::string& v) { return Raw(key, JsonText(v)); }
    JsonLine& Int(const char* key, long long v) { return Raw(key, std::to_string(v)); }
    JsonLine& Real(const char* key, double v) { return Raw(key, std::isfinite(v) ? DecimalText(v) : "null"); }
    JsonLine& Bool(const char* key, bool v) { return Raw(key, v ? "true" : "false"); }
    JsonLine& Array(const char* key, const std::vector<JsonLine>& items) {
        std::string list;
        for (const auto& item : items) list += (list.empty() ? "" : ", ") + item.str();
        return Raw(key, "[" + list + "]");
    }
    std::string str() const { return "{" + body_ + "}"; }

private:
    JsonLine& Raw(const char* key, const std::string& v) {
        if (!body_.empty()) body_ += ", ";
        body_ += JsonText(key) + ": " + v;
        return *this;
    }
    std::string body_;
};

const char* FieldOrderText(media::TFieldOrder order) {
    switch (order) {
        case media::TFieldOrder::Progressive:
            return "progressive";
        case media::TFieldOrder::TopFirst:
            return "tff";
        case media::TFieldOrder::BottomFirst:
            return "bff";
        default:
            return "unknown";
    }
}

JsonLine ProbeFields(const TDVDItem& i) {
    JsonLine j;
    j.Text("SourceFile", i.SourceFile).Int("Duration", i.Duration).Text("DurationText", i.DurationText)
        .Text("SourceSizeText", i.SourceSizeText).Text("SourceFormat", i.SourceFormat)
        .Int("Width", i.Info.Width).Int("Height", i.Info.Height).Int("AspectCode", i.Info.AspectCode)
        .Int("SourceWidth", i.SourceWidth).Int("SourceHeight", i.SourceHeight)
        .Int("SourceVideoBitrate", i.SourceVideoBitrate).Real("SourceFrameRate", i.SourceFrameRate)
        .Text("SourceVideoCodec", i.SourceVideoCodec).Text("SourceAspectText", i.SourceAspectText)
        .Int("SourceSampleRate", i.SourceSampleRate).Int("SourceAudioBitrate", i.SourceAudioBitrate)
        .Int("SourceChannels", i.SourceChannels).Bool("Checked", i.Checked)
        .Int("ProfileIndex", i.ProfileIndex).Text("ProfileName", i.ProfileName).Text("OutputExt", i.OutputExt)
        .Text("OutputName", i.OutputName).Text("OutputFileName", i.OutputFileName)
        .Text("OutputSizeText", i.OutputSizeText).Text("StatusText", i.StatusText)
        .Int("OutputWidth", i.OutputWidth).Int("OutputHeight", i.OutputHeight).Text("AspectChoice", i.AspectChoice)
        .Int("VideoBitrate", i.VideoBitrate).Real("FrameRate", i.FrameRate).Int("SampleRate", i.SampleRate)
        .Int("AudioBitrate", i.AudioBitrate).Int("Channels", i.Channels).Text("VideoEncoder", i.VideoEncoder)
        .Text("AudioEncoder", i.AudioEncoder).Int("Volume", i.Volume).Int("Norm", i.Norm)
        .Int("SubtitleIndex", i.SubtitleIndex).Int("TrimStart", i.TrimStart).Int("TrimEnd", i.TrimEnd)
        .Bool("CropEnabled", i.CropEnabled).Int("CropLeft", i.CropRect.Left).Int("CropRight", i.CropRect.Right)
        .Int("CropTop", i.CropRect.Top).Int("CropBottom", i.CropRect.Bottom)
        .Int("Brightness", i.Brightness).Int("Mosaic", i.Mosaic).Int("Contrast", i.Contrast)
        .Int("Saturation", i.Saturation).Int("Blur", i.Blur).Int("Sharpen", i.Sharpen).Int("Emboss", i.Emboss)
        .Int("Noise", i.Noise).Int("OldFilm", i.OldFilm).Int("Red", i.Red).Int("Green", i.Green)
        .Int("Blue", i.Blue).Text("SourceTransfer", i.SourceColour.Transfer)
        .Text("SourceFieldOrder", FieldOrderText(i.SourceFieldOrder));
    return j;
}


// The source's tracks and chapters, as --audio and --subtitle count them.
void AddTracks(JsonLine& j, const TDVDItem& i) {
    std::vector<JsonLine> audio, subtitles;
    for (size_t k = 0; k < i.AudioTracks.size(); ++k) {
        const TTrack& t = i.AudioTracks[k];
        JsonLine a;
        a.Int("Number", static_cast<long long>(k + 1)).Text("Language", LanguageName(t.Language)).Text("Codec", t.Codec)
            .Int("Channels", t.Channels).Bool("Default", t.Default).Bool("Chosen", t.Stream == i.AudioStream)
            .Text("Text", TrackText(t));
        audio.push_back(a);
    }
    for (size_t k = 0; k < i.SubtitleTracks.size(); ++k) {
        const TTrack& t = i.SubtitleTracks[k];
        JsonLine s;
        s.Int("Number", static_cast<long long>(k + 1)).Text("Language", LanguageName(t.Language))
            .Text("Kind", t.Picture ? "picture" : "text").Text("Codec", t.Codec).Bool("Forced", t.Forced)
            .Bool("Chosen", t.Stream == i.SubtitleStream).Text("Text", TrackText(t));
        subtitles.push_back(s);
    }
    j.Array("AudioTracks", audio).Array("SubtitleTracks", subtitles).Int("Chapters", i.SourceChapters);
}

std::string ProbeLine(const TDVDItem& i) {
    JsonLine j = ProbeFields(i);
    AddTracks(j, i);
    return j.str();
}

// A DVD title: the file fields, then its title and the locator it is read by.
std::string DvdProbeLine(const TDVDItem& i, const std::string& dvdPath) {
    JsonLine j = ProbeFields(i);
    j.Int("Title", i.Title)
        .Int("ChapterCount", i.Info.ChapterCount)
        .Int("FromChapter", i.FromChapter)
        .Int("ToChapter", i.ToChapter)
        .Int("AudioID", i.AudioID)
        .Int("AudioChannels", i.AudioChannels)
        .Int("SubtitleID", i.SubtitleID)
        .Bool("Deinterlace", i.Deinterlace)
        .Real("Length", i.Info.Length)
        .Text("Locator", DvdLocator(dvdPath, i, i.FromChapter));
    AddTracks(j, i);
    return j.str();
}

// The import of a disc, as the window's DVD button makes it. Returns 0, or
// the exit status of a failure already reported.
int ImportDvd(const Options& o, const std::string& programDir, const TFormat& profile,
              int profileIndex, TSession& session, std::string& dvdPath) {
    dvd::DvdPlugin& plugin = session.DvdPlugin();
    TJobList& list = session.JobList();
    if (!plugin.Bind(programDir + "Data")) {
        std::cerr << "qvconvert: Initialization failed, please reinstall! Code=001 ("
                  << plugin.LastError() << ")\n";
        return 1;
    }
    // Folders as the window's folder picker gives them: absolute, ending in '/'.
    dvdPath = *o.dvd;
    std::error_code ec;
    if (fs::is_directory(dvdPath, ec)) {
        dvdPath = fs::absolute(dvdPath).lexically_normal().string();
        if (dvdPath.back() != '/') dvdPath += '/';
    } else if (!dvdPath.starts_with("/dev/")) {
        dvdPath = fs::absolute(dvdPath).lexically_normal().string();
    }
    dvd::PluginTitleSource titles(plugin);
    dvd::DecoderTitleProbe probe(session.Decoder());
    dvd::TDvdImport import(titles, probe);
    dvd::IImportProgress quiet;
    const int count = import.CountTitles(dvdPath);
    if (count < 1) {
        std::cerr << "qvconvert: " << *o.dvd << ": " << dvd::kNoTitlesMessage << "\n";
        return 1;
    }
    dvd::ImportRequest request;
    request.SourcePath = dvdPath;
    request.AllMovies = !o.mainMovie;
    request.VolumeLabel = dvd::VolumeLabelOf(platform::LinuxOpticalDrives(), dvdPath);
    request.Profile = &profile;
    request.ProfileIndex = profileIndex;
    import.AddTitles(request, count, list, quiet);
    const std::vector<int> damaged = import.DamagedTitles(count);
    for (int title : damaged)
        std::cerr << "qvconvert: title " << title
                  << " is damaged or missing on the disc: its IFO data cannot be read\n";
    if (!o.titles.empty()) {
        for (auto& item : list)
            item->Checked =
                std::find(o.titles.begin(), o.titles.end(), item->Title) != o.titles.end();
        for (int wanted : o.titles) {
            if (std::find(damaged.begin(), damaged.end(), wanted) != damaged.end()) {
                std::cerr << "qvconvert: title " << wanted << " cannot be converted\n";
                return 1;
            }
            if (std::none_of(list.begin(), list.end(),
                             [&](const auto& item) { return item->Title == wanted; })) {
                std::string listed;
                for (const auto& item : list)
                    listed += (listed.empty() ? "" : ", ") + std::to_string(item->Title);
                std::cerr << "qvconvert: the disc has no title " << wanted
                          << " to convert (listed: " << listed << ")\n";
                return 2;
            }
        }
    }
    return 0;
}

int Convert(EventQueue& events, TSession& session, const TBatchValues& batch, int jobs,
            const Options& o, const std::string& programDir) {
    media::TFFEncoder& encoder = session.Encoder();
    TJobList& list = session.JobList();
    qvconvert::TConsoleRun run(encoder, list, events, gStopSignal);
    if (!run.Queue(batch)) return 1;

    // Picture effects: one renderer state for the whole batch, as the window has.
    effects::TRendererState& effectState = session.EffectState();
    effectState.FlipVertical = o.flip;
    effectState.MirrorHorizontal = o.mirror;
    if (!o.effects.empty()) {
        session.OpenFilmClip(programDir);
        const TDVDItem& first = *list.front();
        if (first.OldFilm > 0) {
            media::TOutputOptions firstOptions = encoder.TaskOutputOptions(0);
            effectState.RebuildLines(first.OldFilm,
                                     firstOptions.VideoInputHook ? first.SourceWidth : first.OutputWidth);
        }
        run.SetEffectState(&effectState);
    }

    gConverting.store(true);
    return run.Run(jobs);
}

int Run(int argc, char** argv) {
    Options o = ParseArguments(argc, argv);
    const std::string dir = ProgramDir();
    // Declared before the session, so it outlives the encoder's workers.
    EventQueue events;
    TSession session;
    session.Encoder().SetDispatcher([&](std::function<void()> f) { events.Post(std::move(f)); });
    CatalogueResult catalogue = LoadCatalogue(dir + "format.dat");
    if (!catalogue.ok) {
        std::cerr << "qvconvert: Initialization failed, please reinstall! Code=003 (" << catalogue.error << ")\n";
        return 1;
    }
    TCatalogue& formats = session.Catalogue();
    formats = std::move(catalogue.formats);
    if (o.listProfiles) {
        for (size_t i = 0; i < formats.size(); ++i) {
            const TFormat& f = formats[i];
            const auto& pages = CategoryNames();
            std::string page = f.Category >= 1 && f.Category < static_cast<int>(pages.size()) ? pages[f.Category] : "";
            std::cout << i << "\t" << page << "\t" << f.Name << "\n";
        }
        return 0;
    }
    const int profileIndex = FindProfile(formats, o.profile);
    TFormat& profile = formats[profileIndex];

    TJobList& list = session.JobList();
    media::TFFDecoder& decoder = session.Decoder();
    bool skipped = false;
    std::string dvdPath;
    if (o.dvd) {
        if (int status = ImportDvd(o, dir, profile, profileIndex, session, dvdPath); status != 0)
            return status;
    }
    for (const auto& file : o.files) {
        std::string path = fs::absolute(file).lexically_normal().string();
        std::unique_ptr<TDVDItem> item;
        TLeftOut why = TLeftOut::AlreadyListed;
        if (!ListHasSource(list, path))
            item = ImportVideoFile(decoder, path, profile, profileIndex,
                                   static_cast<int>(list.size()) + 1, &why);
        if (!item) {
            std::cerr << "qvconvert: skipped " << file << " (" << LeftOutReason(why) << ")\n";
            skipped = true;
            continue;
        }
        list.push_back(std::move(item));
    }
    // The last file read stays open in the decoder; its buffers would sit
    // beside the conversion's for nothing.
    decoder.CloseFile();
    if (list.empty()) {
        std::cerr << "qvconvert: no file to convert\n";
        return 1;
    }

    TPanelTexts texts = PanelTexts(o, profile, *list.front());
    if (!o.panel.empty())
        for (auto& item : list) ApplyPanelTexts(*item, texts);
    if ((o.flip || o.mirror) && o.effects.empty())
        std::cerr << "qvconvert: --flip and --mirror take effect together with an --effect\n";
    for (auto& item : list) {
        if (o.maxSize > 0) item->SizeCap = o.maxSize;
        ApplyEffects(*item, o.effects);
        if (o.deinterlace && *o.deinterlace != "auto") {
            const bool on = *o.deinterlace == "on";
            item->DeinterlaceMode = on ? TDeinterlace::On : TDeinterlace::Off;
            item->Deinterlace = on;
        }
        if (o.trim) {
            item->TrimStart = static_cast<int64_t>(std::llround(o.trim->first * 1e6));
            int64_t end = static_cast<int64_t>(std::llround(o.trim->second * 1e6));
            item->TrimEnd = item->Duration > 0 ? std::min(end, item->Duration) : end;
            if (item->TrimEnd <= item->TrimStart) {
                std::cerr << "qvconvert: --trim starts after the end of " << item->SourceFile << "\n";
                return 2;
            }
        }
        if (o.crop) {
            const auto& c = *o.crop;
            TRectInts r{static_cast<int32_t>(c[0]), static_cast<int32_t>(item->SourceWidth - c[2]),
                        static_cast<int32_t>(c[1]), static_cast<int32_t>(item->SourceHeight - c[3])};
            if (r.Right - r.Left < 16 || r.Bottom - r.Top < 16) {
                std::cerr << "qvconvert: --crop leaves too little of " << item->SourceFile << "\n";
                return 2;
            }
            item->CropEnabled = true;
            item->CropRect = item->CropView = r;
        }
    }

    for (auto& item : list) {
        if (!item->Checked) continue;
        if (std::string error = ApplyTrackChoices(o, *item); !error.empty()) {
            std::cerr << "qvconvert: "
                      << (o.dvd ? "title " + std::to_string(item->Title) : item->SourceFile) << ": "
                      << error << "\n";
            return 2;
        }
    }

    TBatchValues batch;
    batch.OutputFolder = o.outDir.empty() ? fs::current_path().string() : fs::absolute(o.outDir).string();
    batch.MergeEnabled = o.merge;
    batch.DvdMode = o.dvd.has_value();
    batch.Processors = ProcessorCount();
    if (o.vbr) {
        batch.VbrChecked = true;
        batch.VbrIndex = *o.vbr == "highest" ? 0 : *o.vbr == "medium" ? 1 : 2;
    }
    batch.NormIndex = o.norm ? (*o.norm == "pal" ? 1 : *o.norm == "ntsc" ? 2 : 0) : FillPanel(profile, *list.front()).NormIndex;
    {
        auto encoders = SplitValueList(profile.AudioEnclist);
        auto at = std::find(encoders.begin(), encoders.end(), list.front()->AudioEncoder);
        batch.AudioEncoderIndex = at == encoders.end() ? 0 : static_cast<int>(at - encoders.begin());
    }

    if (o.dvd && !o.probe) {
        // Each converting title is read from its first chapter that can be read.
        dvd::DecoderTitleProbe probe(decoder);
        dvd::IImportProgress quiet;
        for (auto& item : list)
            if (item->Checked)
                item->SourceFile = dvd::ReadableLocator(probe, dvdPath, *item, quiet);
    }
    if (o.probe) {
        for (const auto& item : list)
            std::cout << (o.dvd ? DvdProbeLine(*item, dvdPath) : ProbeLine(*item)) << "\n";
        return 0;
    }
    if (o.printOptions) {
        for (auto& item : list) {
            if (!item->Checked) continue;
            media::TOutputOptions out = BuildOutputOptions(*item, batch);
            media::TInputOptions in = BuildInputOptions(*item);
            JsonLine j;
            j.Text("input_file", in.FileName).Text("input_options", in.Options).Text("output_file", out.FileName)
                .Text("output_options", out.Options).Bool("video_input_hook", out.VideoInputHook)
                .Bool("video_output_hook", out.VideoOutputHook).Bool("join", out.Join);
            std::cout << j.str() << "\n";
        }
        return 0;
    }
    if (std::string reason = PrepareOutputFolder(batch.OutputFolder); !reason.empty()) {
        std::cerr << "qvconvert: " << OutputFolderMessage(batch.OutputFolder, reason) << "\n";
        return 1;
    }
    media::RemoveStalePartFiles(batch.OutputFolder);
    int status = Convert(events, session, batch, o.jobs, o, dir);
    // A file left out is a failure, which outweighs an incomplete output.
    return skipped && (status == 0 || status == kIncompleteStatus) ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
    InstallStopSignals();
    try {
        return Run(argc, argv);
    } catch (const UsageError& e) {
        if (!e.text.empty()) std::cerr << "qvconvert: " << e.text << "\n";
        std::cerr << kUsage;
        return e.text.empty() ? 0 : 2;
    } catch (const std::exception& e) {
        std::cerr << "qvconvert: " << e.what() << "\n";
        return 1;
    }
}
