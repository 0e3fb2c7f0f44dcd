/*
 * Works out what a job item's fields imply: output names, size estimates, output dimensions, the
 * outcome of a run and the locator strings that open a DVD title. The functions keep no state
 * between calls; the outcome setters change the item they are given, the others only read their
 * arguments. The size texts build on one another: OutputSizeText picks the bit rates, takes the
 * length from ConvertedSpan and, for constant quality, the video rate from QualityVideoEstimate,
 * which may ask SameAsSourceSize for the frame. SizeText then turns the result into words.
 * Durations are in microseconds and bit rates in bit/s.
 */
#include "sources/itemrules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

// Takes microseconds and cuts fractions of a second off: 3725900000 gives "01:02:05". Hours don't
// wrap at 24, and an unknown duration of -1 divides to zero throughout, giving "00:00:00".
std::string FormatDuration(int64_t d) {
    const int64_t h = d / 3600000000LL;
    const int64_t m = (d / 60000000LL) % 60;
    const int64_t s = (d / 1000000LL) % 60;
    char text[64];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", static_cast<long long>(h),
                  static_cast<long long>(m), static_cast<long long>(s));
    return text;
}

// The extension stays as part of the name, with its dot replaced: "/films/a.b.mkv" at position 3
// gives "a_b_mkv_Output_3".
std::string FileOutputName(const std::string& sourcePath, int position) {
    std::string name = std::filesystem::path(sourcePath).filename().string();
    for (char& c : name)
        if (c == '.') c = '_';
    return name + "_Output_" + std::to_string(position);
}

// Replaces the characters Windows forbids in file names, and the path separators among them. Dots
// stay, unlike in FileOutputName: "A/B:C", title 2, gives "A_B_C_Title2".
std::string DvdOutputName(const std::string& volumeLabel, int title) {
    std::string name = volumeLabel;
    for (char& c : name) {
        switch (c) {
            case '/':
            case '\\':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
                c = '_';
                break;
            default:
                break;
        }
    }
    return name + "_Title" + std::to_string(title);
}

namespace {
// "0.0" with a point whatever the locale.
std::string OneDecimal(double value) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    // Fixed notation writes every digit, so an enormous value can overrun the buffer; that ends
    // here.
    if (ec != std::errc()) return "0.0";
    return std::string(text, end);
}
}  // namespace

// Units are decimal, 1000 and not 1024. 128000 audio and 1000000 video make 16 + 125 = 141 kB/s,
// and 60 s of that is 8.46 MB, shown as "8.5 MB".
std::string SizeText(int64_t audioBitrate, int64_t videoBitrate, int64_t durationMicroseconds) {
    const double rate = audioBitrate / 1000.0 / 8 + videoBitrate / 1000.0 / 8;  // kB/s
    // An unknown duration (-1) estimates nothing rather than "-0.0 MB".
    const double megabytes = std::max(0.0, durationMicroseconds / 1000000.0 * rate / 1000);
    if (megabytes >= 1000) return OneDecimal(megabytes / 1000) + " GB";
    return OneDecimal(megabytes) + " MB";
}

void ForgetLastRun(TDVDItem& item) { item.Outcome() = {}; }

void MarkFailed(TDVDItem& item, const std::string& reason) {
    // Has to come first: it clears the whole outcome, including the flag and text set below.
    ForgetLastRun(item);
    item.Failed = true;
    item.ProgressText = "Failed: " + reason;
}

// `written` and `reason` must not refer to the item's own outcome fields, which are cleared before
// the two are read.
void MarkIncomplete(TDVDItem& item, const std::string& written, const std::string& reason,
                    int percent) {
    ForgetLastRun(item);
    item.Incomplete = true;
    item.WrittenFile = written;
    // Stops at 99 so that a partial output never shows as complete.
    item.Progress = std::clamp(percent, 0, 99);
    item.ProgressText = "Incomplete: " + reason;
}

// Zero is the neutral value of each effect. A new effect field has to be added to this array too,
// or an item using only that one counts as having none.
bool HasEffects(const TDVDItem& item) {
    const int values[] = {item.Brightness, item.Mosaic,  item.Contrast, item.Saturation,
                          item.Blur,       item.Sharpen, item.Emboss,   item.Noise,
                          item.OldFilm,    item.Red,     item.Green,    item.Blue};
    return std::any_of(std::begin(values), std::end(values), [](int v) { return v != 0; });
}

bool IsDvdItem(const TDVDItem& item) { return item.Title > 0; }

// The caller's flag decides, not IsDvdItem. Info.Length is in seconds and is rounded to the
// nearest microsecond.
int64_t PreviewDuration(const TDVDItem& item, bool dvdMode) {
    if (!dvdMode) return item.Duration;
    return static_cast<int64_t>(std::nearbyint(item.Info.Length * 1'000'000.0));
}

// With a 60 s source, trims at 10 s and 25 s give 15 s. A span that is empty, reversed or as long
// as the source gives the full duration; when the duration is unknown, any positive span counts.
int64_t ConvertedSpan(const TDVDItem& item) {
    const int64_t span = item.TrimEnd - item.TrimStart;
    if (span > 0 && (item.Duration <= 0 || span < item.Duration)) return span;
    return item.Duration;
}

int64_t QualityVideoEstimate(const TDVDItem& item) {
    // Bits per pixel and frame that constant quality spends on everyday
    // video at each level, in H.264's terms; the newer codecs need less.
    static const double kBitsPerPixel[] = {0.15, 0.08, 0.04};
    // An explicit VideoQuality has no place in the table, so the middle level stands in for it.
    // The clamp keeps the index inside the array.
    const int level = item.VideoQuality >= 0 ? 1 : std::clamp(item.QualityLevel, 0, 2);
    std::string codec = item.VideoEncoder;
    for (char& c : codec) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool newer =
        codec.find("265") != std::string::npos || codec.find("hevc") != std::string::npos ||
        codec.find("av1") != std::string::npos || codec.find("vp9") != std::string::npos;
    const auto [followW, followH] = SameAsSourceSize(item);
    const double w = item.SizeAsSource      ? followW
                     : item.OutputWidth > 0 ? item.OutputWidth
                                            : item.SourceWidth;
    const double h = item.SizeAsSource       ? followH
                     : item.OutputHeight > 0 ? item.OutputHeight
                                             : item.SourceHeight;
    const double fps = item.FrameRate > 0         ? item.FrameRate
                       : item.SourceFrameRate > 0 ? item.SourceFrameRate
                                                  : 25;
    // 1920x1080 at 25 frames/s and level 1 gives 51840000 x 0.08 = 4147200 bit/s, or 2488320 with
    // a newer codec.
    return static_cast<int64_t>(w * h * fps * kBitsPerPixel[level] * (newer ? 0.6 : 1.0));
}

std::string OutputSizeText(const TDVDItem& item) {
    // A capped output is made to fill its cap, whatever the rates say.
    if (item.SizeCap > 0) return "\u2264 " + SizeText(0, item.SizeCap * 8, 1000000);
    const int64_t audio = item.AudioBitrate == -1 ? item.SourceAudioBitrate : item.AudioBitrate;
    const int64_t span = ConvertedSpan(item);
    // Constant quality spends what the pictures need: only a guess.
    if (item.QualityLevel >= 0 || item.VideoQuality >= 0)
        return "~ " + SizeText(audio, QualityVideoEstimate(item), span);
    int64_t video = item.VideoBitrate;
    // A file is assumed to keep its source rate. A DVD title gets a flat 3 Mbit/s for the two
    // exact encoder names, otherwise 80% of its source: 5000000 becomes 4000000.
    if (video == -1) {
        if (!IsDvdItem(item))
            video = item.SourceVideoBitrate;
        else if (item.VideoEncoder == "H264" || item.VideoEncoder == "AVC1")
            video = 3000000;
        else
            video = static_cast<int64_t>(std::nearbyint(item.SourceVideoBitrate * 0.8));
    }
    return SizeText(audio, video, span);
}

std::pair<int, int> SameAsSourceSize(const TDVDItem& item) {
    int w = item.SourceWidth, h = item.SourceHeight;
    if (item.CropEnabled) {
        w = item.CropRect.Right - item.CropRect.Left;
        h = item.CropRect.Bottom - item.CropRect.Top;
    }
    if (w <= 0 || h <= 0) return {item.SourceWidth, item.SourceHeight};
    // The largest frame holds a portrait picture turned: its long side
    // along the picture's.
    const int longSide = std::max(item.LargestWidth, item.LargestHeight);
    const int shortSide = std::min(item.LargestWidth, item.LargestHeight);
    const int maxW = w >= h ? longSide : shortSide;
    const int maxH = w >= h ? shortSide : longSide;
    // A limit of 0 means none, and a picture that fits is returned untouched, odd sides included;
    // nothing is ever enlarged.
    if (maxW <= 0 || maxH <= 0 || (w <= maxW && h <= maxH)) return {w, h};
    // The tighter ratio wins, which keeps the proportions: 4096x1716 into 1920x1080 scales by
    // 0.46875 to 1920x804.
    const double s = std::min(static_cast<double>(maxW) / w, static_cast<double>(maxH) / h);
    // Even sides, as 4:2:0 wants them, and never past the frame.
    auto even = [](double v, int most) {
        int e = static_cast<int>(std::lround(v / 2)) * 2;
        return std::max(2, std::min(e, most - most % 2));
    };
    return {even(w * s, maxW), even(h * s, maxH)};
}

std::string SourceSizeTextOfDvd(const TDVDItem& item) {
    return SizeText(item.SourceAudioBitrate, item.SourceVideoBitrate, item.Duration);
}

std::string AspectName(int aspectCode) {
    switch (aspectCode) {
        case 0:
            return "TV(4:3)";
        case 1:
            return "HDTV(16:9)";
        default:
            return "Unknown";
    }
}

// Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 reads "0.3", and the point
// doesn't depend on the locale. Trailing zeros are dropped: 25.0 gives "25".
std::string DecimalText(double value) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    if (ec != std::errc()) return "0";
    return std::string(text, end);
}

// The start chapter comes from the argument, not from item.FromChapter, while the end chapter is
// the item's. The path is joined outside the fixed buffer, so its length doesn't matter.
std::string DvdLocator(const std::string& sourcePath, const TDVDItem& item, int fromChapter) {
    char numbers[200];
    std::snprintf(
        numbers, sizeof numbers,
        "|Title=%d,FromChapter=%d,ToChapter=%d,AudioID=%d,SubtitleID=%d,AudioChannels=%d,Deinterlace=%d",
        item.Title, fromChapter, item.ToChapter, item.AudioID, item.SubtitleID, item.AudioChannels,
        item.Deinterlace ? 1 : 0);
    // Further kept audio streams, after the chosen one.
    std::string more;
    // Entry 0 is skipped as the chosen stream: 128, 129, 130 gives ",MoreAudioIDs=129+130". One
    // entry or none adds nothing.
    for (size_t k = 1; k < item.AudioStreams.size(); ++k)
        more += (more.empty() ? ",MoreAudioIDs=" : "+") + std::to_string(item.AudioStreams[k]);
    return "opendvd:" + sourcePath + numbers + more;
}

// On applies whatever the source is; Auto needs the source marked as telecined.
bool FilmRestored(const TDVDItem& item) {
    return item.DetelecineMode == TDetelecine::On ||
           (item.DetelecineMode == TDetelecine::Auto && item.SourceTelecined);
}

// Only this form carries the detelecine option; a locator straight from DvdLocator never mentions
// it.
std::string DvdConversionLocator(const std::string& sourcePath, const TDVDItem& item,
                                 int fromChapter) {
    return DvdLocator(sourcePath, item, fromChapter) + (FilmRestored(item) ? ",Detelecine=1" : "");
}

// A single nonzero output side is enough to show that the item still has a video profile.
bool NeedsAudioProfile(const TDVDItem& item) {
    return item.AudioOnly && (item.OutputWidth != 0 || item.OutputHeight != 0);
}
