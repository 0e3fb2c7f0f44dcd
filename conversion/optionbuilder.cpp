#include "conversion/optionbuilder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <tuple>
#include <utility>

#include "conversion/codecoptions.h"
#include "conversion/encoderthreads.h"
#include "conversion/sourcepicture.h"
#include "conversion/trackoptions.h"
#include "media/avlibs.h"
#include "media/partfile.h"
#include "media/threads.h"
#include "sources/itemrules.h"
#include "sources/tracks.h"

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Within(const std::string& needle, const std::string& haystack) {
    return haystack.find(needle) != std::string::npos;
}

// Nearest integer with halves to even; a ratio that is not finite (a zero-sized
// picture) counts as 0 rather than an undefined conversion.
long long RoundEven(double value) {
    if (!std::isfinite(value)) return 0;
    double r = std::nearbyint(value);
    if (r > static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r < static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<long long>(r);
}

std::string Kilo(int64_t bitsPerSecond) { return std::to_string(bitsPerSecond / 1000) + "k"; }

// Reads a decimal number as the aspect text holds it; 0 when it is none.
double ReadDecimal(const std::string& text) {
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first != last && *first == ' ') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || !std::isfinite(value)) return 0;
    return value;
}

// The ratio between the parentheses of an aspect name; 0 for "Unknown".
double AspectNameRatio(const std::string& name) {
    if (name == "TV(4:3)") return 4.0 / 3.0;
    if (name == "HDTV(16:9)") return 16.0 / 9.0;
    return 0;
}

int Border(long long x) { return static_cast<int>(2 * ((x / 2) / 2)); }

// A decimal number, or two of them with `separator` between ("16:9",
// "15000/1001") as their ratio; 0 when the text is neither.
double RatioValue(const std::string& text, char separator) {
    const size_t at = text.find(separator);
    if (at == std::string::npos) return ReadDecimal(text);
    const double w = ReadDecimal(text.substr(0, at));
    const double h = ReadDecimal(text.substr(at + 1));
    return w > 0 && h > 0 ? w / h : 0;
}

double AspectValue(const std::string& text) { return RatioValue(text, ':'); }
double RateValue(const std::string& text) { return RatioValue(text, '/'); }

// The disc standard an output type writes: "dvd", "vcd", "svcd" or empty,
// chosen as the output type rules below choose their target. An MPEG-1
// profile given a norm is a Video CD whatever the source's size: the "dvd"
// target would make it MPEG-2.
std::string DiscStandard(const std::string& key, int ws, int hs, int norm,
                         const std::string& videoEncoder) {
    if (key == ".dv") return {};
    if (Within(key, ".vcd.svcd.dvd"))
        return key == ".vcd" ? "vcd" : key == ".svcd" ? "svcd" : "dvd";
    if (Within(key, ".mpg") && norm >= 1)
        return (Lower(videoEncoder) != "mpeg1video" && (ws > 352 || hs > 288)) ? "dvd" : "vcd";
    if (key == ".vob") return "dvd";
    return {};
}

// DVD-Video audio: AC-3 and MP2 share these rates at 48 kHz; a rate between
// them goes down to the next one.
int64_t DvdAudioBitrate(int64_t bitsPerSecond) {
    static const int64_t kRates[] = {192000, 160000, 128000, 112000, 96000, 80000, 64000};
    for (int64_t rate : kRates)
        if (bitsPerSecond >= rate) return rate;
    return 128000;
}

// H.264 as a device plays it: old phones decode the Baseline profile only,
// a few early players Main, the others High; phones and tablets stop at
// level 4.1. The pictures are 8-bit 4:2:0 for all of them.
TOptionList DeviceH264Options(const TDVDItem& item) {
    constexpr int kFirstDevicePage = 6, kLastDevicePage = 12;
    if (item.ProfileCategory < kFirstDevicePage || item.ProfileCategory > kLastDevicePage)
        return {};
    auto options = [](const char* profile, const char* level) {
        TOptionList o;
        o.Add("-pix_fmt", {"yuv420p"}).Add("-profile:v", {profile}).Add("-level", {level});
        return o;
    };
    static const char* kBaseline[] = {"iPhone 3GS",
                                      "iPod touch 3G",
                                      "iPod classic",
                                      "iPod nano",
                                      "Galaxy i7500",
                                      "Galaxy Spica",
                                      "Moment",
                                      "Intercept",
                                      "Aria",
                                      "Wildfire",
                                      "BlackBerry Tour",
                                      "BlackBerry Curve",
                                      "BlackBerry Storm",
                                      "BlackBerry Bold",
                                      "N900",
                                      "N97",
                                      "N98",
                                      "X6",
                                      "5800 XpressMusic",
                                      "5530 XpressMusic",
                                      "5230",
                                      "E72",
                                      "E63",
                                      "X3",
                                      "Xperia X8",
                                      "Vivaz",
                                      "Zune",
                                      "3GP - 3GPP Mobile Video",
                                      "3G2 - 3GPP2 Mobile Video"};
    static const char* kMain[] = {"iPhone 4", "iPod touch 4G", "iPad",
                                  "Apple TV", "Apple TV 2",    "PSP - H.264"};
    for (const char* name : kBaseline)
        if (item.ProfileName == name) return options("baseline", "3.0");
    for (const char* name : kMain)
        if (item.ProfileName == name) return options("main", "3.1");
    // Today's devices decode 4K, which needs level 5.1.
    static const char* kCurrent[] = {"iPhone 15",     "iPad Pro",      "Apple TV 4K",
                                     "Galaxy S24",    "Galaxy Tab S9", "Pixel 8",
                                     "PlayStation 5", "Xperia 1",      "Xbox Series X|S"};
    for (const char* name : kCurrent)
        if (item.ProfileName == name) return options("high", "5.1");
    return options("high", "4.1");
}

// Players know no video rate above the DVD target's own peak rate.
constexpr long long kDvdMaxVideoKbps = 9000;

// Borders and size for a disc: the picture (display aspect `a`, working size
// ws x hs) is padded to the disc's display aspect `d` so nothing is
// distorted, then brought to the standard frame when the norm gives one.
void DiscGeometry(std::string& sizeText, int ws, int hs, double a, double d, int wt, int ht,
                  const std::function<void(int, int, int, int, int, int)>& pad) {
    int w = ws, h = hs;
    if (a > 0 && ws > 0 && hs > 0) {
        if (a > d * 1.01) {
            const int p = static_cast<int>(RoundEven(hs * (a / d - 1) / 2 / 2)) * 2;
            if (p > 0) pad(ws, hs, 0, 0, p, p), h = hs + 2 * p;
        } else if (a < d / 1.01) {
            const int p = static_cast<int>(RoundEven(ws * (d / a - 1) / 2 / 2)) * 2;
            if (p > 0) pad(ws, hs, p, p, 0, 0), w = ws + 2 * p;
        }
    }
    // Without a norm the target picks the frame itself.
    sizeText = wt > 0 && ht > 0 && (w != wt || h != ht)
                   ? std::to_string(wt) + "x" + std::to_string(ht)
                   : "";
}

std::string FileExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

// The name's stem gives way (on a character boundary) so that the file name
// with its suffix and any "_(new_n)" fits the file system's limit.
// A name that is itself a second name ("_(new_2)", as an earlier run wrote
// it) counts on from its own stem instead of nesting another.
std::string UniqueOutputPath(const std::string& folder, const std::string& name,
                             const std::string& suffix) {
    const std::string stem = media::SplitNewNumber(name).first;
    std::string path = media::OutputNameCandidate(folder, stem, suffix, 0);
    std::error_code ec;
    for (int n = 1; fs::exists(path, ec); ++n)
        path = media::OutputNameCandidate(folder, stem, suffix, n);
    return path;
}

}  // namespace

std::string LoudnessFilter(int targetLufs, const std::string& sampleRate) {
    // The tool takes this in one pass; the engine measures each input
    // first and keeps to one gain. loudnorm works at 192 kHz: back to the
    // output's rate.
    const bool rateKnown = !sampleRate.empty() && sampleRate != "0" && sampleRate[0] != '-';
    return "loudnorm=I=" + std::to_string(targetLufs) +
           ":TP=-1:LRA=20,aresample=" + (rateKnown ? sampleRate : std::string("48000"));
}

std::string RateText(double fps) {
    // NTSC's rates exactly, as the tool writes them.
    for (int k : {24, 30, 48, 60, 120})
        if (std::abs(fps - k * 1000.0 / 1001) < 0.002) return std::to_string(k * 1000) + "/1001";
    return DecimalText(std::nearbyint(fps * 1000) / 1000);
}

std::string ExactRateText(const std::string& rate) {
    if (rate.find('/') != std::string::npos) return rate;
    const double fps = ReadDecimal(rate);
    for (int k : {15, 24, 30, 48, 60, 120}) {
        const double ntsc = k * 1000.0 / 1001;
        if (fps != k && std::abs(fps - ntsc) < 0.01) return std::to_string(k * 1000) + "/1001";
    }
    return rate;
}

std::string SameAsSourceRate(const TDVDItem& item, const std::string& key) {
    const double source = item.SourceFrameRate;
    const double fastest = item.FastestRate;
    // Faster than the target plays: every n-th frame, evenly.
    if (fastest > 0 && source > fastest + 0.01)
        return RateText(source / std::ceil(source / (fastest + 0.01)));
    // These containers store each frame's time: without "-r" a variable-rate
    // phone clip keeps its timing and a constant one its rate.
    const std::string lower = Lower(key);
    for (const char* k : {".mp4", ".m4v", ".mov", ".mkv", ".webm"})
        if (lower == k) return {};
    return RateText(source);
}

void AppendOption(std::string& options, const std::string& text) { options += " " + text; }

void AddSpanOption(TOptionList& options, const TDVDItem& item) {
    const int64_t span = item.TrimEnd - item.TrimStart;
    if (span > 0) options.Add("-t", {DecimalText(span / 1000000.0)});
}

void AppendFilter(std::string& chain, const std::string& text) {
    if (text.empty()) return;
    chain = chain.empty() ? text : chain + "," + text;
}

const char* NormText(int normIndex) {
    switch (normIndex) {
        case 1:
            return "PAL";
        case 2:
            return "NTSC";
        default:
            return "Auto";
    }
}

std::string CropFilter(const TDVDItem& item) {
    const int w = item.SourceWidth;
    const int h = item.SourceHeight;
    const TRectInts& r = item.CropRect;
    if (r.Left > 0 || w - r.Right > 0 || r.Top > 0 || h - r.Bottom > 0) {
        return "crop=" + std::to_string(w - r.Left - (w - r.Right)) + ":" +
               std::to_string(h - r.Top - (h - r.Bottom)) + ":" + std::to_string(r.Left) + ":" +
               std::to_string(r.Top);
    }
    return {};
}

std::string PadFilter(int width, int height, int left, int right, int top, int bottom) {
    // 4:2:0 pictures pad to even sides at even offsets; an odd picture gets
    // the extra line or column, never one too few.
    auto even = [](int v) { return v + (v & 1); };
    return "pad=" + std::to_string(even(width + left + right)) + ":" +
           std::to_string(even(height + top + bottom)) + ":" + std::to_string(left & ~1) + ":" +
           std::to_string(top & ~1) + ":black";
}

std::string AacEncoderName() { return media::HasEncoder("libfaac") ? "libfaac" : "aac"; }

int ProcessorCount() { return media::UsableProcessors(); }

TBuiltInput BuildInputPlan(const TDVDItem& item) {
    TBuiltInput built;
    media::TInputOptions& input = built.Input;
    input.FileName = item.SourceFile;
    if (DvdSubtitleKept(item) && input.FileName.rfind("opendvd:", 0) == 0)
        input.FileName += ",KeepSubtitle=1";
    // Audio-only sources by their extension; whole words, so a file with no
    // extension at all keeps its video.
    static const char* kAudioExtensions[] = {"aac", "ac3", "mp2", "mp3",  "wav",
                                             "wma", "mka", "au",  "aiff", "flac"};
    const std::string ext = Lower(FileExtension(item.SourceFile));
    for (const char* audio : kAudioExtensions)
        if (ext == audio && !built.Options.Has("-vn") && !CoverKept(item)) built.Options.Add("-vn");
    built.Options.Add("-ss", {DecimalText(item.TrimStart / 1000000.0)});
    return built;
}

media::TInputOptions BuildInputOptions(const TDVDItem& item) {
    TBuiltInput built = BuildInputPlan(item);
    built.Input.Options = RenderOptions(built.Options);
    return std::move(built.Input);
}

namespace {

// One item's output options in the making. BuildOutputOptions runs the steps
// in the order their options appear in the text; each step reads what the
// earlier ones decided and adds its own.
struct OutputSteps {
    OutputSteps(TDVDItem& it, const TBatchValues& b);

    void SourceValues();
    void Bitrates();
    void ContainerRules();
    void DiscRules();
    void RatesAndCodecs();
    void QualityRate();
    void CodecFrameSides();
    void CropAndBorders();
    void AspectAndScale();
    void FieldsAndColour();
    void FileName();
    void TrimAndSubtitles();
    void FiltersAndThreads();
    void EffectHooks();

    std::pair<int, int> StandardSize(const std::string& name) const;
    void AddTarget();
    void ClearWhenSameSize() {
        if (hs == ho && ws == wo) sizeForced = targetMode = false;
    }
    // Appends the pad filter and remembers where the picture lies in the
    // padded frame, so the effects can leave the borders alone.
    void Pad(int width, int height, int left, int right, int top, int bottom);
    // The source's display aspect `a` as the turned picture shows it.
    double Turned(double a) const { return turned && a > 0 ? 1 / a : a; }

    TDVDItem& item;
    const TBatchValues& batch;
    media::TOutputOptions out;
    TOptionPlan plan;
    TOptionList& options = plan.Output;

    bool hasVideo = false;
    const std::string key;  // the output type, lower case with its dot
    const int norm;
    std::string disc;  // "vcd", "svcd", "dvd" when a disc standard applies
    std::string suffix;
    std::string channels, sampleRate, frameRate, sizeText, aspect, audioCodec, videoCodec, target;
    int ws, hs;          // the source picture, cropped once the crop is applied
    int wo = 0, ho = 0;  // the output frame
    int wt = 0, ht = 0;  // the disc target's frame
    bool sizeForced = false, targetMode = false;
    bool keepFrameTimes = false;  // no "-r": each frame keeps the source's time
    bool qualityWanted = false;   // quality-based video, decided once the codec is known
    int qualityLevel = -1;
    std::string fallbackRate;  // "-b:v" for encoders that read no quality
    std::string pixelShape;    // a setsar filter when "-aspect" can't say it exactly
    std::vector<std::string> sideInputs;
    const bool turned;  // the Rotation swaps width and height
    // The padded frame and the picture's place in it; padW 0: no borders.
    int padW = 0, padH = 0, padX = 0, padY = 0, padPictureW = 0, padPictureH = 0;
};

void OutputSteps::Pad(int width, int height, int left, int right, int top, int bottom) {
    plan.AppendFilter(PadFilter(width, height, left, right, top, bottom));
    padW = width + left + right + ((width + left + right) & 1);
    padH = height + top + bottom + ((height + top + bottom) & 1);
    padX = left & ~1, padY = top & ~1;
    padPictureW = width, padPictureH = height;
}

OutputSteps::OutputSteps(TDVDItem& it, const TBatchValues& b)
    : item(it),
      batch(b),
      key(Lower(it.OutputExt)),
      norm(b.NormIndex),
      suffix(key),
      ws(it.SourceWidth),
      hs(it.SourceHeight),
      turned(TurnSwapsSides(it)) {
    if (item.SizeAsSource && item.SourceWidth > 0 && item.SourceHeight > 0) {
        std::tie(item.OutputWidth, item.OutputHeight) = SameAsSourceSize(item);
        if (turned) std::swap(item.OutputWidth, item.OutputHeight);
    }
    // As the source: the turned source's sides.
    if (item.OutputWidth == -1) item.OutputWidth = turned ? item.SourceHeight : item.SourceWidth;
    if (item.OutputHeight == -1) item.OutputHeight = turned ? item.SourceWidth : item.SourceHeight;
    hasVideo = item.OutputWidth + item.OutputHeight > 0;
    // Disc standards fix their own rates, codecs and shapes.
    disc = DiscStandard(key, ws, hs, norm, item.VideoEncoder);
}

// Channels, volume, sample rate, frame size, frame rate and aspect as the
// item and its source give them.
void OutputSteps::SourceValues() {
    // Channels: two at most, until RatesAndCodecs knows what the target holds.
    if (item.Channels >= 1)
        channels = std::to_string(item.Channels > 2 ? 2 : item.Channels);
    else if (item.SourceChannels >= 1)
        channels = std::to_string(item.SourceChannels > 2 ? 2 : item.SourceChannels);

    if (item.Volume != -1) options.Add("-vol", {std::to_string(item.Volume)});
    sampleRate = std::to_string(item.SampleRate > 0 ? item.SampleRate : item.SourceSampleRate);
    if (item.LoudnessTarget < 0 && LoudnessApplies(item))
        options.Add("-af", {LoudnessFilter(item.LoudnessTarget, sampleRate)});
    if (item.OutputWidth > 0 && item.OutputHeight > 0) {
        sizeText = std::to_string(item.OutputWidth) + "x" + std::to_string(item.OutputHeight);
        wo = item.OutputWidth;
        ho = item.OutputHeight;
    }
    if (hasVideo) {
        // A target that plays the source's rate keeps it; a slower one gets
        // every other frame, evenly.
        const bool plays = item.FastestRate > 0 && item.SourceFrameRate <= item.FastestRate + 0.01;
        if (item.RateAsSource && item.SourceFrameRate > 0) {
            // A disc title's times are the reader's own, joined over cells:
            // it keeps its rate, not its times.
            frameRate = SameAsSourceRate(item, batch.DvdMode ? std::string() : key);
            keepFrameTimes = frameRate.empty();
        } else if (item.FrameRate > 0)
            frameRate = DecimalText(item.FrameRate);
        else if (item.SourceFrameRate >= 12 && (item.SourceFrameRate <= 30.5 || plays))
            frameRate = DecimalText(std::trunc(item.SourceFrameRate * 100) / 100);
        else if (item.SourceFrameRate > 30.5)
            frameRate = DecimalText(std::trunc(item.SourceFrameRate / 2 * 100) / 100);
        else
            frameRate = "23.97";
        // The catalogue and the panel keep "29.97"; the encoder gets the rate meant.
        frameRate = ExactRateText(frameRate);
    }
    aspect = (!item.AspectChoice.empty() && item.AspectChoice != "Auto") ? item.AspectChoice
                                                                         : item.SourceAspectText;
    // The source's own shape, turned with the picture.
    if (turned && aspect == item.SourceAspectText && AspectValue(aspect) > 0)
        aspect = DecimalText(1 / AspectValue(aspect));
    // Restored film runs at the film's rate, also where the rate follows the source.
    if (hasVideo && (item.FrameRate <= 0 || item.RateAsSource) &&
        RestoresFilm(item, batch.DvdMode)) {
        frameRate = "24000/1001";
        keepFrameTimes = false;
    }
}

// Video bitrate (or quality) and audio bitrate; the encoder names normalised.
void OutputSteps::Bitrates() {
    if (hasVideo && disc == "vcd") {
        options.Add("-b:v", {"1150k"});
    } else if (hasVideo) {
        // Quality-based video waits for the encoder's name (its scale), after "-c:v".
        qualityLevel = batch.VbrChecked ? std::clamp(batch.VbrIndex, 0, 2) : item.QualityLevel;
        if (qualityLevel >= 0 || item.VideoQuality >= 0) {
            qualityWanted = true;
            fallbackRate = "-b:v " +
                           std::to_string(item.VideoBitrate > 0 ? item.VideoBitrate / 1000
                                                                : item.SourceVideoBitrate / 1000) +
                           "k";
        } else if (item.VideoBitrate > 0) {
            long long kbps = item.VideoBitrate / 1000;
            if (disc == "dvd") kbps = std::min(kbps, kDvdMaxVideoKbps);
            options.Add("-b:v", {std::to_string(kbps) + "k"});
        } else {
            const bool avcTarget = item.VideoEncoder == "H264" || item.VideoEncoder == "AVC1";
            const bool avcSource =
                Within("h264", item.SourceVideoCodec) || Within("avc", item.SourceVideoCodec);
            const double source = static_cast<double>(item.SourceVideoBitrate);
            long long kbps;
            if (batch.DvdMode)
                kbps = avcTarget ? 3000 : RoundEven(source * 0.8) / 1000;
            else if (avcSource)
                kbps = item.VideoEncoder == "-1" ? item.SourceVideoBitrate / 1000
                                                 : RoundEven(source * 1.5) / 1000;
            else
                kbps = avcTarget ? RoundEven(source * 0.65) / 1000 : item.SourceVideoBitrate / 1000;
            if (disc == "dvd") kbps = std::min(kbps, kDvdMaxVideoKbps);
            options.Add("-b:v", {std::to_string(kbps) + "k"});
        }
    }
    if (disc == "vcd")
        options.Add("-b:a", {"224k"});
    else if (item.AudioBitrate >= 64000 && item.AudioBitrate <= 192000)
        options.Add("-b:a",
                    {Kilo(disc == "dvd" ? DvdAudioBitrate(item.AudioBitrate) : item.AudioBitrate)});
    else
        options.Add("-b:a", {"128k"});

    for (std::string* name : {&item.VideoEncoder, &item.AudioEncoder}) {
        if (*name == "-1" || *name == "Smart Fit") name->clear();
        *name = Lower(*name);
    }
    videoCodec = item.VideoEncoder;
    audioCodec = item.AudioEncoder;
    // "Default" (an empty encoder list) leaves the choice to the container.
    if (videoCodec == "default") videoCodec.clear();
    if (audioCodec == "default") audioCodec.clear();
}

std::pair<int, int> OutputSteps::StandardSize(const std::string& name) const {
    if (norm == 1 || norm == 2) {
        if (name == "vcd") return {352, norm == 1 ? 288 : 240};
        if (name == "dvd") return {720, norm == 1 ? 576 : 480};
    }
    return {0, 0};
}

// "-target" with the norm's prefix; the target's frame size where the norm fixes one.
void OutputSteps::AddTarget() {
    target = disc;
    std::tie(wt, ht) = StandardSize(target);
    target = (norm == 1 ? "pal-" : norm == 2 ? "ntsc-" : "") + target;
    options.Add("-target", {target});
}

// What each output type fixes: muxer, codecs, rates, frame size, disc target
// and the file name's suffix.
void OutputSteps::ContainerRules() {
    if (key == ".flv" || key == ".swf") {
        if (sampleRate != "11025" && sampleRate != "22050" && sampleRate != "44100")
            sampleRate = "44100";
    } else if (key == ".ogg") {
        audioCodec = "libvorbis";
        videoCodec = "libtheora";
    } else if (key == ".psp") {
        options.Add("-f", {"psp"});
        videoCodec = "mpeg4";
        audioCodec = AacEncoderName();
        sizeText = "320x240";
        wo = 320, ho = 240, sizeForced = true;
        sampleRate = "24000";
        frameRate = "15000/1001";
        suffix = "_psp.mp4";
    } else if (key == ".ipod") {
        videoCodec = "mpeg4";
        audioCodec = AacEncoderName();
        sizeText = "320x240";
        wo = 320, ho = 240, sizeForced = true;
        if (frameRate.empty()) frameRate = "15000/1001";
        suffix = "_ipod.mp4";
    } else if (key == ".mp4") {
        audioCodec = AacEncoderName();
        if (videoCodec.empty()) videoCodec = "libx264";
    } else if (key == ".m4v") {
        audioCodec = AacEncoderName();
    } else if (key == ".mov") {
        if (batch.AudioEncoderIndex == 0) audioCodec = AacEncoderName();
    } else if (key == ".rm10") {
        videoCodec = "rv10";
        suffix = "_rv10.rm";
    } else if (key == ".rm") {
        videoCodec = "rv20";
        suffix = "_rv20.rm";
    } else if (key == ".webm") {
        options.Add("-f", {"webm"});
        if (!IsTodaysVideoEncoder(videoCodec)) videoCodec = "libvpx";
        audioCodec = WebmAudioEncoder(videoCodec);
    } else if (key == ".wmv") {
        videoCodec = "wmv2";
        audioCodec = "wmav2";
    } else if (key == ".mkv") {
        if (!IsTodaysVideoEncoder(videoCodec)) videoCodec = "libx264";
    } else if (key == ".wma") {
        options.Add("-vn");
        audioCodec = "wmav2";
    } else if (key == ".3gp" || key == ".3g2") {
        channels = "1";
        sampleRate = "8000";
        options.Add("-b:a", {"12.2k"});
    } else if (key == ".dv") {
        // DV knows two frame rates, by its norm's line count; the muxer takes
        // no other.
        frameRate = ho == 480 ? "30000/1001" : "25";
    } else if (Within(key, ".vcd.svcd.dvd")) {
        frameRate.clear();
        targetMode = sizeForced = true;
        AddTarget();
        wo = wt, ho = ht;
    } else if (Within(key, ".mpg") && norm >= 1) {
        frameRate.clear();
        targetMode = true;
        AddTarget();
        ClearWhenSameSize();
    } else if (key == ".vob") {
        frameRate.clear();
        targetMode = true;
        AddTarget();
        ClearWhenSameSize();
    }
}

// The disc standards' own codecs and rates, whatever the item chose.
void OutputSteps::DiscRules() {
    if (disc == "vcd") {
        // MPEG-1 video with MP2 audio, 224 kbit/s stereo at 44.1 kHz.
        videoCodec.clear();
        audioCodec.clear();
        channels = "2";
        sampleRate = "44100";
    } else if (disc == "dvd") {
        // MPEG-2 video; AC-3 (the target's own) or MP2 audio at 48 kHz.
        if (videoCodec != "mpeg2video") videoCodec.clear();
        if (audioCodec != "ac3" && audioCodec != "mp2") audioCodec.clear();
        sampleRate = "48000";
    }
    if (Within(key, ".vcd.svcd.dvd") && key != ".dv")
        suffix = "_" + Lower(NormText(norm)) + "_" + key.substr(key.empty() ? 0 : 1) + ".mpg";
}

// "-ac", "-ar", "-r" and the codecs by their library names.
void OutputSteps::RatesAndCodecs() {
    // "6 Channels" and "8 Channels" keep 5.1 and 7.1 where the source has
    // that many and the target's codec holds them; "Same as source" keeps
    // the source's count as far as the target holds it. Fewer are mixed
    // down, the centre channel into both sides.
    const int most = TargetMaxChannels(key, audioCodec);
    const int wanted = item.Channels == kSourceChannels ? item.SourceChannels : item.Channels;
    if (channels == "2" && wanted > 2 && item.SourceChannels > 2 && most > 2) {
        const int kept = std::min({wanted, item.SourceChannels, most});
        // A target takes 5.1 and 7.1 layouts, not any count between.
        channels = std::to_string(kept >= 8 ? 8 : kept >= 6 ? 6 : 2);
    }
    if (!channels.empty()) options.Add("-ac", {channels});
    if (!sampleRate.empty()) options.Add("-ar", {sampleRate});
    if (!frameRate.empty())
        options.Add("-r", {frameRate});
    else if (keepFrameTimes)
        options.Add("-fps_mode", {"vfr"});  // MP4 and QuickTime would fill a constant rate

    if (audioCodec == "dts") audioCodec = "dca";
    if (audioCodec == "mp3") audioCodec = "libmp3lame";
    if (!audioCodec.empty()) options.Add("-c:a", {audioCodec});
    // FFmpeg's DTS encoder is experimental as its AAC encoder once was: without
    // the same permission every DTS output would be refused.
    if (audioCodec == "aac" || audioCodec == "dca") options.Add("-astrict", {"experimental"});

    if (videoCodec == "xvid") videoCodec = "libxvid";
    if (videoCodec == "x264" || videoCodec == "h264") videoCodec = "libx264";
    if (videoCodec == "divx") {
        videoCodec.clear();
        options.Add("-c:v", {"mpeg4"}).Add("-tag:v", {"DIVX"}).Add("-vstrict", {"unofficial"});
        if (frameRate.empty()) options.Add("-r", {"15000/1001"});
    }
    if (!videoCodec.empty()) options.Add("-c:v", {videoCodec});
    if (qualityWanted) QualityRate();
    if (videoCodec == "libx264" && hasVideo) options.Append(DeviceH264Options(item));
    if (hasVideo) options.Append(VideoEncoderOptions(item, videoCodec, key));
    options.Append(FastStartOptions(item, key));
}

// The encoder's own quality option for the item's level or value; an encoder
// that reads none keeps the item's bit rate.
void OutputSteps::QualityRate() {
    const TQualityScale* scale = QualityScaleOf(videoCodec);
    const double value = scale ? QualityValue(*scale, item, qualityLevel) : -1;
    if (!scale || value < 0) {
        options.AddPiece(fallbackRate);
        return;
    }
    // VP8's ceiling: a bit per pixel, above what its finest level spends.
    const double fps = item.FrameRate > 0 ? item.FrameRate : item.SourceFrameRate;
    const int64_t pixels =
        static_cast<int64_t>(std::max(item.OutputWidth, 16)) * std::max(item.OutputHeight, 16);
    const int64_t cap = static_cast<int64_t>(pixels * std::max(fps, 1.0));
    options.Append(QualityOptions(*scale, value, cap));
}

// Frame sides the codec takes: an odd source kept at its own size becomes
// even for 4:2:0, and a few old codecs want multiples of 4 or 16.
void OutputSteps::CodecFrameSides() {
    const int step = SizeStep(videoCodec);
    if (!hasVideo || wo <= 0 || ho <= 0 || (wo % step == 0 && ho % step == 0)) return;
    wo = RoundToStep(wo, step), ho = RoundToStep(ho, step);
    sizeText = std::to_string(wo) + "x" + std::to_string(ho);
}

// The crop, then the borders that keep the picture's display aspect inside the
// output frame (or the disc's 4:3 and 16:9 shapes).
void OutputSteps::CropAndBorders() {
    if (item.CropEnabled) {
        plan.AppendFilter(CropFilter(item));
        ws = item.CropRect.Right - item.CropRect.Left;
        hs = item.CropRect.Bottom - item.CropRect.Top;
        sizeForced = true;
    }
    if (hasVideo) {
        // The turn and the clean-up work on the picture itself, before any
        // border is added.
        plan.AppendFilter(TurnFilter(item));
        if (turned) std::swap(ws, hs), sizeForced = true;
        plan.AppendFilter(CleanupFilters(item));
    }
    auto pad = [this](int w, int h, int l, int r, int t, int b) { Pad(w, h, l, r, t, b); };

    if (!hasVideo) {
        // A song's cover picture is the one picture such an output keeps.
        if (!CoverKept(item)) options.Add("-vn");
    } else if (disc == "dvd" || disc == "vcd") {
        // DVD-Video knows 4:3 and 16:9 only, Video CD 4:3 only.
        const bool chosen = !item.AspectChoice.empty() && item.AspectChoice != "Auto";
        double a = chosen ? AspectValue(item.AspectChoice) : 0;
        if (a == 0) a = AspectNameRatio(AspectName(item.Info.AspectCode));
        if (a == 0) a = ReadDecimal(item.SourceAspectText);
        if (a == 0 && item.SourceHeight > 0)
            a = static_cast<double>(item.SourceWidth) / item.SourceHeight;
        // A crop keeps the pixels' shape: the cropped picture's aspect follows.
        if (item.CropEnabled && item.SourceWidth > 0 && hs > 0) {
            const int cw = turned ? hs : ws, ch = turned ? ws : hs;
            a = a * cw / ch * item.SourceHeight / item.SourceWidth;
        }
        a = Turned(a);
        const bool wide = disc == "dvd" && a > 1.5;
        DiscGeometry(sizeText, ws, hs, a, wide ? 16.0 / 9.0 : 4.0 / 3.0, wt, ht, pad);
        aspect = wide ? "16:9" : "4:3";
    } else if (ws != wo || hs != ho || sizeForced || key == ".wmv" || key == ".asf" ||
               key == ".avi") {
        // A frame with no size of its own (svcd) takes the target's size in the
        // encoder, so no border is derived from it.
        if (wo > 0 && ho > 0) {
            const double r = static_cast<double>(wo) / ho;
            double a = Turned(AspectNameRatio(AspectName(item.Info.AspectCode)));
            if (a == 0) a = Turned(ReadDecimal(item.SourceAspectText));
            if (a == 0 && hs != 0) a = static_cast<double>(ws) / hs;
            aspect = DecimalText(r);
            if (targetMode && item.CropEnabled) {
                if (Within("vcd", suffix) || Within("dvd", suffix) || Within("vob", suffix))
                    aspect.clear();
                else
                    aspect = DecimalText(a);
                if (ws < hs) {
                    int p = Border(std::llabs(RoundEven(hs * a / r - ws)));
                    if (p > 0) Pad(ws, hs, p, p, 0, 0);
                } else {
                    int p = Border(std::llabs(RoundEven(ws / a * r - hs)));
                    if (p > 0) Pad(ws, hs, 0, 0, p, p);
                }
            } else if (targetMode) {
                long long wPrime = RoundEven(ht * a);
                long long k = RoundEven(static_cast<double>(ht) * ht / (wPrime / a));
                long long x = RoundEven(k * wPrime / (ht * r)) - ht;
                int p = Border(x);
                if (p > 0) {
                    // The borders are measured on the target's frame: bring a
                    // picture of another size to that frame first, or it would
                    // sit in the corner of the padded frame.
                    if (ws != wt || hs != ht)
                        plan.AppendFilter("scale=" + std::to_string(wt) + ":" + std::to_string(ht));
                    Pad(wt, ht, 0, 0, p, p);
                }
            } else if (ws > hs) {
                long long h = RoundEven(wo / a);
                if (h > ho) {
                    int p = Border(RoundEven(ws / a * r) - ws);
                    if (p > 0) Pad(ws, hs, p, p, 0, 0);
                } else {
                    int p = Border(RoundEven(hs * a / r) - hs);
                    if (p > 0) Pad(ws, hs, 0, 0, p, p);
                }
            } else {
                double s = turned ? static_cast<double>(item.SourceHeight) / item.SourceWidth
                                  : static_cast<double>(item.SourceWidth) / item.SourceHeight;
                double d = a - s + 1;
                double x = (r * hs - d * ws) / d / 2;
                int p = static_cast<int>(2 * (RoundEven(x) / 2));
                if (p > 0) Pad(ws, hs, p, p, 0, 0);
            }
            sizeText = std::to_string(wo) + "x" + std::to_string(ho);
        }
    }
}

// "-aspect", and the scale to the output frame at the end of the chain.
void OutputSteps::AspectAndScale() {
    const std::string aspectName = AspectName(item.Info.AspectCode);
    const bool discShape = disc == "dvd" || disc == "vcd";
    if (!(discShape && hasVideo) && aspectName != "Unknown" && !item.CropEnabled && !turned &&
        item.OutputWidth == item.SourceWidth && item.OutputHeight == item.SourceHeight) {
        size_t open = aspectName.find('('), close = aspectName.find(')');
        aspect = aspectName.substr(open + 1, close - open - 1);
    }
    // The frame the encoder gets: the scaled size, a disc's standard frame,
    // else the (cropped) source's; 0 x 0 when the target picks it.
    int width = ws, height = hs;
    if (!hasVideo)
        width = height = 0;
    else if (!sizeText.empty())
        width = wo, height = ho;
    else if (discShape || Within(key, ".vcd.svcd.dvd"))
        width = wt, height = ht;
    const TAspectPlan shape = PlanAspect(aspect, width, height);
    if (!shape.option.empty()) options.AddPiece(shape.option);
    pixelShape = shape.filter;
    if (!sizeText.empty()) {
        std::string scale = sizeText;
        scale[scale.find('x')] = ':';
        plan.AppendFilter("scale=" + scale);
    }
}

// Interlaced pictures deinterlaced first, unless an MPEG-2 target takes them
// as they are (same size and rate) and is told they are fields; HDR mapped to
// SDR; the exact pixel shape last.
void OutputSteps::FieldsAndColour() {
    if (!hasVideo) return;
    const double rate = disc == "dvd" || disc == "vcd" ? (norm == 1   ? 25
                                                          : norm == 2 ? 30000.0 / 1001
                                                                      : 0)
                        : frameRate.empty()            ? item.SourceFrameRate
                                                       : RateValue(frameRate);
    const std::string sourceSize =
        "scale=" + std::to_string(item.SourceWidth) + ":" + std::to_string(item.SourceHeight);
    const bool untouched =
        (plan.Filters.empty() || (plan.Filters.size() == 1 && plan.Filters[0] == sourceSize)) &&
        std::abs(rate - item.SourceFrameRate) < 0.01;
    const TFieldPlan fields =
        PlanFields(item, batch.DvdMode,
                   CodecCarriesFields(disc == "dvd" ? "mpeg2video" : videoCodec), untouched);
    plan.PrependFilter(fields.firstFilter);
    if (!batch.DvdMode) plan.AppendFilter(SdrFilters(item));
    plan.AppendFilter(fields.lastFilter);
    plan.AppendFilter(pixelShape);
    if (!fields.options.empty()) options.AddPiece(fields.options);
}

// The output path: the item's name in the output folder, made unique.
void OutputSteps::FileName() {
    std::string folder =
        batch.OutputFolder.empty() ? batch.DefaultOutputFolder : batch.OutputFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string name = fs::path(item.OutputFileName).filename().string();
    if (size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    out.FileName = UniqueOutputPath(folder, name, suffix);
    out.NameSuffix = suffix;
    out.Join = batch.MergeEnabled;
}

// "-t" from the trim, and what happens to subtitles.
void OutputSteps::TrimAndSubtitles() {
    AddSpanOption(options, item);
    // The chosen tracks; items without track lists keep the encoder's own choice.
    const TTrackPlan tracks = TrackPlan(item, key, hasVideo, batch.DvdMode, batch.MergeEnabled);
    plan.ChainHead = tracks.Overlay;
    if (!batch.DvdMode) {
        if (item.SubtitleIndex == 1)
            options.Add("-sn");
        else if (key == ".mkv" && tracks.Options.Empty())
            options.Add("-c:s", {"copy"});
    }
    options.Append(tracks.Options);
    plan.AppendFilter(tracks.Filter);
    sideInputs = tracks.SideFiles;
    // Each further kept track with fewer channels than "-ac" keeps its own:
    // a stereo commentary beside 5.1 is not spread over six.
    const int all = std::atoi(channels.c_str());
    const std::vector<const TTrack*> kept = KeptAudioTracks(item);
    for (size_t k = 1; !batch.DvdMode && !batch.MergeEnabled && k < kept.size(); ++k)
        if (kept[k]->Channels > 0 && kept[k]->Channels < all && !AudioPassedThrough(item, *kept[k]))
            options.Add("-ac:a:" + std::to_string(k), {std::to_string(kept[k]->Channels)});
}

// The filter chain as "-vf", and the encoder's threads: always said, so
// one CPU given means one thread, not the encoder's count of the machine.
void OutputSteps::FiltersAndThreads() {
    plan.AddChainOption();
    if (videoCodec == "libx264" || videoCodec == "libvpx" || IsTodaysVideoEncoder(videoCodec))
        AddEncoderThreads(options, videoCodec, batch.Processors);
}

// The effects work on the source's frames when the output is larger, on the
// output's frames otherwise.
void OutputSteps::EffectHooks() {
    if (HasEffects(item) && hasVideo) {
        // A turn or grey in the chain comes before the effects, as the edit
        // window shows them: those pictures are the output's.
        if (static_cast<int64_t>(item.SourceWidth) * item.SourceHeight <
                static_cast<int64_t>(item.OutputWidth) * item.OutputHeight &&
            item.Rotation == 0 && !item.Grayscale)
            out.VideoInputHook = true;
        else
            out.VideoOutputHook = true;
    }
    // Borders stay black: the output hook works on the picture inside them.
    if (out.VideoOutputHook && padW > 0 && padH > 0) {
        // The frame the chain ends with: the scale's, else the padded one.
        int fw = padW, fh = padH;
        if (const size_t x = sizeText.find('x'); x != std::string::npos)
            fw = std::atoi(sizeText.c_str()), fh = std::atoi(sizeText.c_str() + x + 1);
        if (fw <= 0 || fh <= 0) fw = padW, fh = padH;
        const double sx = static_cast<double>(fw) / padW, sy = static_cast<double>(fh) / padH;
        media::THookArea& area = out.VideoOutputHookArea;
        area.Left = static_cast<int>(std::ceil(padX * sx));
        area.Top = static_cast<int>(std::ceil(padY * sy));
        area.Width = std::min(fw, static_cast<int>((padX + padPictureW) * sx)) - area.Left;
        area.Height = std::min(fh, static_cast<int>((padY + padPictureH) * sy)) - area.Top;
        if (area.Width <= 0 || area.Height <= 0) area = {};
    }
}

}  // namespace

TBuiltOutput BuildOutputPlan(TDVDItem& item, const TBatchValues& batch) {
    if (item.ProfileName == "---") return {};
    OutputSteps step(item, batch);
    step.SourceValues();
    step.Bitrates();
    step.ContainerRules();
    step.DiscRules();
    step.RatesAndCodecs();
    step.CodecFrameSides();
    step.CropAndBorders();
    step.AspectAndScale();
    step.FieldsAndColour();
    step.FileName();
    step.TrimAndSubtitles();
    step.FiltersAndThreads();
    step.EffectHooks();
    step.out.Resume = batch.Resume;
    return {std::move(step.out), std::move(step.plan), std::move(step.sideInputs)};
}

media::TOutputOptions BuildOutputOptions(TDVDItem& item, const TBatchValues& batch) {
    TBuiltOutput built = BuildOutputPlan(item, batch);
    built.Output.Options = RenderOutput(built.Plan);
    return std::move(built.Output);
}
