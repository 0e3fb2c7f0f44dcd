#include "conversion/codecoptions.h"

#include <sstream>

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

TOptionList VideoEncoderOptions(const TDVDItem& item, const std::string& videoEncoder,
                                const std::string& key) {
    TOptionList o;
    // The encoders' own defaults are tuned for archives, far below real time
    // on two cores; these presets keep a 720p30 clip above half real time.
    // 4:2:0 is what phones, TVs and browsers decode; a 4:2:2 or 4:4:4 source
    // would otherwise give a file of a profile few of them play.
    if (videoEncoder == "libx265") {
        if (KeepsHdr(item))
            o.Add("-pix_fmt", {"yuv420p10le"}).Add("-profile:v", {"main10"});
        else
            o.Add("-pix_fmt", {"yuv420p"}).Add("-profile:v", {"main"});
        o.Add("-preset", {"faster"}).Add("-x265-params", {"log-level=error"});
        // Apple's players open HEVC in MP4 and QuickTime only under this tag.
        if (AppleContainer(key)) o.Add("-tag:v", {"hvc1"});
    } else if (videoEncoder == "libsvtav1") {
        o.Add("-pix_fmt", {"yuv420p"}).Add("-preset", {"8"});
    } else if (videoEncoder == "libvpx-vp9") {
        o.Add("-pix_fmt", {"yuv420p"}).Add("-deadline", {"good"}).Add("-cpu-used", {"4"});
        o.Add("-row-mt", {"1"});
    } else if (videoEncoder == "libvpx") {
        // VP8's alternate reference frames (and the look-ahead that builds
        // them) cost half its time on two cores.
        o.Add("-deadline", {"good"}).Add("-cpu-used", {"4"}).Add("-auto-alt-ref", {"0"});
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
