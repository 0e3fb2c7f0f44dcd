#include "conversion/codecoptions.h"

#include <algorithm>
#include <sstream>

#include "sources/itemrules.h"

namespace {

bool AppleContainer(const std::string& key) {
    return key == ".mp4" || key == ".m4v" || key == ".mov";
}

}  // namespace

bool HasProfileTrait(const TDVDItem& item, const std::string& word) {
    std::istringstream words(item.ExtraText);
    for (std::string w; words >> w;)
        if (w == word) return true;
    return false;
}

bool KeepsHdr(const TDVDItem& item) { return HasProfileTrait(item, "HDR"); }

bool IsTodaysVideoEncoder(const std::string& ffmpegName) {
    return ffmpegName == "libx265" || ffmpegName == "libsvtav1" || ffmpegName == "libvpx-vp9";
}

std::string WebmAudioEncoder(const std::string& videoEncoder) {
    return videoEncoder == "libvpx-vp9" || videoEncoder == "libsvtav1" ? "libopus" : "libvorbis";
}

const TQualityScale* QualityScaleOf(const std::string& e) {
    // CRF levels: x264's 18 is near transparent and 23 its default, HEVC and
    // AV1 spend fewer bits for the same picture at a higher number. MPEG's
    // quantisers run 1..31 (2 the finest a decoder shows no gain above);
    // Theora's quality 0..10 the other way round. libvpx keeps constant
    // quality only with "-b:v 0" (VP9); VP8 wants the ceiling it may reach.
    static const TQualityScale kX264{"-crf", {18, 23, 28}, 0, 51, -1, TQualityScale::None};
    static const TQualityScale kX265{"-crf", {20, 26, 32}, 0, 51, -1, TQualityScale::None};
    static const TQualityScale kSvtAv1{"-crf", {24, 35, 46}, 1, 63, -1, TQualityScale::None};
    static const TQualityScale kVp9{"-crf", {24, 34, 44}, 0, 63, -1, TQualityScale::Zero};
    static const TQualityScale kVp8{"-crf", {8, 20, 36}, 4, 63, -1, TQualityScale::Cap};
    static const TQualityScale kMpeg{"-q:v", {2, 5, 12}, 1, 31, -1, TQualityScale::None};
    static const TQualityScale kTheora{"-q:v", {9, 6, 3}, 0, 10, 1, TQualityScale::None};
    if (e == "libx264" || e == "libx264rgb") return &kX264;
    if (e == "libx265") return &kX265;
    if (e == "libsvtav1") return &kSvtAv1;
    if (e == "libvpx-vp9") return &kVp9;
    if (e == "libvpx") return &kVp8;
    if (e == "libtheora") return &kTheora;
    static const char* kMpegFamily[] = {
        "",     "mpeg4", "libxvid", "mpeg2video", "mpeg1video", "msmpeg4", "msmpeg4v2", "msmpeg4v3",
        "wmv1", "wmv2",  "flv",     "h263",       "h263p",      "rv10",    "rv20",      "mjpeg"};
    for (const char* name : kMpegFamily)
        if (e == name) return &kMpeg;
    return nullptr;
}

TOptionList QualityOptions(const TQualityScale& scale, double value, int64_t capBitsPerSecond) {
    TOptionList o;
    value = std::clamp(value, scale.lowest, scale.highest);
    o.Add(scale.option, {DecimalText(value)});
    if (scale.rate == TQualityScale::Zero)
        o.Add("-b:v", {"0"});
    else if (scale.rate == TQualityScale::Cap) {
        // VP8 spends its whole rate whatever its CRF; the quantiser range
        // around the value makes the level count.
        const int q = static_cast<int>(value);
        o.Add("-qmin", {std::to_string(q)}).Add("-qmax", {std::to_string(std::min(q + 12, 63))});
        o.Add("-b:v", {std::to_string(std::max<int64_t>(capBitsPerSecond, 1000000) / 1000) + "k"});
    }
    return o;
}

double QualityValue(const TQualityScale& scale, const TDVDItem& item, int level) {
    if (item.VideoQuality >= 0) return item.VideoQuality;
    if (level < 0) return -1;
    return scale.levels[std::min(level, 2)];
}

int EncoderSpeedOf(const TDVDItem& item) {
    if (item.EncoderSpeed >= 1 && item.EncoderSpeed <= 3) return item.EncoderSpeed;
    if (HasProfileTrait(item, "Faster")) return 1;
    if (HasProfileTrait(item, "Better")) return 3;
    return 2;
}

const char* SpeedName(int speed) {
    return speed == 1 ? "Faster" : speed == 3 ? "Better" : "Balanced";
}

TOptionList VideoEncoderOptions(const TDVDItem& item, const std::string& videoEncoder,
                                const std::string& key) {
    TOptionList o;
    // "Balanced" is what keeps a 720p30 clip above half real time on two
    // cores (the encoders' own defaults are tuned for archives, far below);
    // "Faster" about twice that, "Better" about half of it for a smaller file.
    // 4:2:0 is what phones, TVs and browsers decode; a 4:2:2 or 4:4:4 source
    // would otherwise give a file of a profile few of them play.
    const int speed = EncoderSpeedOf(item) - 1;  // 0 faster, 1 balanced, 2 better
    if (videoEncoder == "libx264" || videoEncoder == "libx264rgb") {
        // Balanced is x264's own default.
        static const char* kPreset[] = {"veryfast", nullptr, "slow"};
        if (kPreset[speed]) o.Add("-preset", {kPreset[speed]});
    } else if (videoEncoder == "libx265") {
        static const char* kPreset[] = {"superfast", "faster", "medium"};
        if (KeepsHdr(item))
            o.Add("-pix_fmt", {"yuv420p10le"}).Add("-profile:v", {"main10"});
        else
            o.Add("-pix_fmt", {"yuv420p"}).Add("-profile:v", {"main"});
        o.Add("-preset", {kPreset[speed]}).Add("-x265-params", {"log-level=error"});
        // Apple's players open HEVC in MP4 and QuickTime only under this tag.
        if (AppleContainer(key)) o.Add("-tag:v", {"hvc1"});
    } else if (videoEncoder == "libsvtav1") {
        static const char* kPreset[] = {"10", "8", "6"};
        o.Add("-pix_fmt", {"yuv420p"}).Add("-preset", {kPreset[speed]});
    } else if (videoEncoder == "libvpx-vp9") {
        static const char* kCpuUsed[] = {"6", "4", "2"};
        o.Add("-pix_fmt", {"yuv420p"})
            .Add("-deadline", {"good"})
            .Add("-cpu-used", {kCpuUsed[speed]});
        o.Add("-row-mt", {"1"});
    } else if (videoEncoder == "libvpx") {
        // VP8's alternate reference frames (and the look-ahead that builds
        // them) cost half its time on two cores.
        static const char* kCpuUsed[] = {"8", "4", "2"};
        o.Add("-deadline", {"good"})
            .Add("-cpu-used", {kCpuUsed[speed]})
            .Add("-auto-alt-ref", {"0"});
        o.Add("-lag-in-frames", {"0"});
    }
    return o;
}

TOptionList FastStartOptions(const TDVDItem& item, const std::string& key) {
    TOptionList o;
    if (!HasProfileTrait(item, "FastStart")) return o;
    if (key == ".webm" || key == ".mkv")
        o.Add("-cues_to_front", {"1"});
    else if (AppleContainer(key))
        o.Add("-movflags", {"+faststart"});
    return o;
}
