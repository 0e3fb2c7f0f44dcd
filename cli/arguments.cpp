#include "cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "conversion/trackoptions.h"
#include "sources/capsize.h"
#include "sources/tracks.h"

namespace qvconvert {

const char* const kUsage =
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
    "  --verbose                 also print the media libraries' own messages\n"
    "  --                        the words after it are files, even when they start with '-'\n"
    "\n"
    "exit status: 0 all converted, 1 a file failed or was skipped, 2 bad arguments,\n"
    "3 all converted but an output is incomplete (far shorter than its source).\n";

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ParseDouble(const std::string& text, double& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() &&
           std::isfinite(value);
}

bool ParseInt(const std::string& text, long long& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

long long IntArg(const std::string& option, const std::string& text, long long lo, long long hi) {
    long long v = 0;
    if (!ParseInt(text, v) || v < lo || v > hi)
        throw UsageError{option + " wants a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", not \"" + text + "\""};
    return v;
}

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
    static const std::map<std::string, std::pair<int, int>> ranges = {
        {"brightness", {-255, 255}}, {"contrast", {-255, 255}}, {"saturation", {-255, 255}},
        {"red", {-255, 255}},        {"green", {-255, 255}},    {"blue", {-255, 255}},
        {"mosaic", {0, 30}},         {"oldfilm", {0, 30}},      {"blur", {0, 10}},
        {"sharpen", {0, 10}},        {"emboss", {0, 10}},       {"noise", {0, 255}}};
    auto at = ranges.find(name);
    return at == ranges.end() ? nullptr : &at->second;
}

}  // namespace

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

Options ParseArguments(int argc, char** argv) {
    Options o;
    static const char* kPanelOptions[] = {"--size",     "--vbitrate", "--fps",  "--aspect",
                                          "--channels", "--abitrate", "--rate", "--volume",
                                          "--vencoder", "--aencoder"};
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
        } else if (a == "--verbose") {
            o.verbose = true;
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

std::string ApplyItemChoices(const Options& o, TDVDItem& item) {
    if (o.maxSize > 0) item.SizeCap = o.maxSize;
    ApplyEffects(item, o.effects);
    if (o.deinterlace && *o.deinterlace != "auto") {
        const bool on = *o.deinterlace == "on";
        item.DeinterlaceMode = on ? TDeinterlace::On : TDeinterlace::Off;
        item.Deinterlace = on;
    }
    if (o.trim) {
        item.TrimStart = static_cast<int64_t>(std::llround(o.trim->first * 1e6));
        int64_t end = static_cast<int64_t>(std::llround(o.trim->second * 1e6));
        item.TrimEnd = item.Duration > 0 ? std::min(end, item.Duration) : end;
        if (item.TrimEnd <= item.TrimStart)
            return "--trim starts after the end of " + item.SourceFile;
    }
    if (o.crop) {
        const auto& c = *o.crop;
        TRectInts r{static_cast<int32_t>(c[0]), static_cast<int32_t>(item.SourceWidth - c[2]),
                    static_cast<int32_t>(c[1]), static_cast<int32_t>(item.SourceHeight - c[3])};
        if (r.Right - r.Left < 16 || r.Bottom - r.Top < 16)
            return "--crop leaves too little of " + item.SourceFile;
        item.CropEnabled = true;
        item.CropRect = item.CropView = r;
    }
    return {};
}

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
    if (o.subtitleMode == "burn" && !PaintableSubtitle(item, *chosen))
        return "an MP4's WebVTT track cannot be painted into the picture; use --subtitle-mode keep";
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
            throw UsageError{"there is no profile " + wanted + " (0.." +
                             std::to_string(catalogue.size() - 1) + ")"};
        return static_cast<int>(index);
    }
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].Name == wanted) return static_cast<int>(i);
    throw UsageError{"there is no profile named \"" + wanted + "\""};
}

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
            t.VideoBitrate =
                smart(v) ? "Smart Fit" : std::to_string(IntArg(option, v, 1, 1000000)) + " kbps";
        } else if (option == "--fps") {
            double fps = 0;
            if (!smart(v) && (!ParseDouble(v, fps) || fps <= 0 || fps > 1000))
                throw UsageError{"--fps wants a frame rate above 0 or smart"};
            t.FrameRate = smart(v) ? "Smart Fit" : ShortestDecimal(fps) + " fps";
        } else if (option == "--aspect") {
            t.AspectRatio = v;
        } else if (option == "--channels") {
            t.Channels =
                smart(v) ? "Smart Fit" : ChannelsEntry(static_cast<int>(IntArg(option, v, 1, 8)));
            // Only what the panel offers for this profile.
            const auto& offered = filled.Channels.Entries;
            if (!smart(v) &&
                std::find(offered.begin(), offered.end(), t.Channels) == offered.end()) {
                std::string choices;
                for (const auto& e : offered)
                    if (e != "Smart Fit") choices += (choices.empty() ? "" : ", ") + e.substr(0, 1);
                throw UsageError{"--channels " + v + ": the profile \"" + profile.Name +
                                 "\" offers " +
                                 (choices.empty() ? std::string("no channel choice") : choices) +
                                 (offered.empty() ? "" : " or smart")};
            }
        } else if (option == "--abitrate") {
            double kbps = 0;
            if (!smart(v) && (!ParseDouble(v, kbps) || kbps <= 0 || kbps > 10000))
                throw UsageError{"--abitrate wants kbit/s above 0 or smart"};
            t.AudioBitrate = smart(v) ? "Smart Fit" : ShortestDecimal(kbps) + " kbps";
        } else if (option == "--rate") {
            t.SampleRate =
                smart(v) ? "Smart Fit" : std::to_string(IntArg(option, v, 1000, 384000)) + " Hz";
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

TBatchValues BatchValues(const Options& o, TFormat& profile, TDVDItem& first) {
    TBatchValues batch;
    batch.OutputFolder = o.outDir.empty() ? std::filesystem::current_path().string()
                                          : std::filesystem::absolute(o.outDir).string();
    batch.MergeEnabled = o.merge;
    batch.DvdMode = o.dvd.has_value();
    batch.Processors = ProcessorCount();
    if (o.vbr) {
        batch.VbrChecked = true;
        batch.VbrIndex = *o.vbr == "highest" ? 0 : *o.vbr == "medium" ? 1 : 2;
    }
    batch.NormIndex = o.norm ? (*o.norm == "pal"    ? 1
                                : *o.norm == "ntsc" ? 2
                                                    : 0)
                             : FillPanel(profile, first).NormIndex;
    auto encoders = SplitValueList(profile.AudioEnclist);
    auto at = std::find(encoders.begin(), encoders.end(), first.AudioEncoder);
    batch.AudioEncoderIndex = at == encoders.end() ? 0 : static_cast<int>(at - encoders.begin());
    return batch;
}

}  // namespace qvconvert
