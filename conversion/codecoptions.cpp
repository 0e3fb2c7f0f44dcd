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

std::string VideoEncoderOptions(const TDVDItem& item, const std::string& videoEncoder,
                                const std::string& key) {
    // The encoders' own defaults are tuned for archives, far below real time
    // on two cores; these presets keep a 720p30 clip above half real time.
    // 4:2:0 is what phones, TVs and browsers decode; a 4:2:2 or 4:4:4 source
    // would otherwise give a file of a profile few of them play.
    if (videoEncoder == "libx265") {
        std::string o = KeepsHdr(item) ? "-pix_fmt yuv420p10le -profile:v main10"
                                       : "-pix_fmt yuv420p -profile:v main";
        o += " -preset faster -x265-params log-level=error";
        // Apple's players open HEVC in MP4 and QuickTime only under this tag.
        if (AppleContainer(key)) o += " -tag:v hvc1";
        return o;
    }
    if (videoEncoder == "libsvtav1") return "-pix_fmt yuv420p -preset 8";
    if (videoEncoder == "libvpx-vp9")
        return "-pix_fmt yuv420p -deadline good -cpu-used 4 -row-mt 1";
    // VP8's alternate reference frames (and the look-ahead that builds them)
    // cost half its time on two cores.
    if (videoEncoder == "libvpx") return "-deadline good -cpu-used 4 -auto-alt-ref 0 -lag-in-frames 0";
    return {};
}

std::string FastStartOptions(const TDVDItem& item, const std::string& key) {
    if (!HasProfileTrait(item, "FastStart")) return {};
    if (key == ".webm" || key == ".mkv") return "-cues_to_front 1";
    if (AppleContainer(key)) return "-movflags +faststart";
    return {};
}
