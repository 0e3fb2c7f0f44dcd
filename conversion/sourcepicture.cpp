/*
 * Turns an item's picture settings into pieces of filter and option text for an encode. The
 * functions work from their arguments alone and share no state; an empty string or plan means
 * nothing needs adding. PlanFields can fill either end of the filter chain, because deinterlacing
 * needs the source's lines before anything mixes them, while a field flag describes the finished
 * picture. PlanAspect's answer holds only for the frame size it is given, so sizes are rounded
 * before it is asked.
 */
#include "conversion/sourcepicture.h"

#include <climits>
#include <cstdlib>

#include "conversion/codecoptions.h"
#include "media/optiontext.h"
#include "media/sdrpicture.h"
#include "sources/itemrules.h"

std::string SdrFilters(const TDVDItem& item) {
    if (KeepsHdr(item)) return {};
    return media::SdrFilterText(item.SourceColour);
}

bool CodecCarriesFields(const std::string& videoCodec) { return videoCodec == "mpeg2video"; }

bool RestoresFilm(const TDVDItem& item, bool /*dvdMode*/) { return FilmRestored(item); }

std::string TurnFilter(const TDVDItem& item) {
    switch (item.Rotation) {
        case 90:
            return "transpose=clock";
        case 180:
            return "hflip,vflip";
        case 270:
            return "transpose=cclock";
        default:
            // Any other angle, not only 0, leaves the picture unturned.
            return {};
    }
}

bool TurnSwapsSides(const TDVDItem& item) { return item.Rotation == 90 || item.Rotation == 270; }

std::string DenoiseFilter(TDenoise strength) {
    // hqdn3d's own defaults (4:3:6:4.5) are the middle; light halves them,
    // strong doubles them.
    switch (strength) {
        case TDenoise::Light:
            return "hqdn3d=2:1.5:3:2.25";
        case TDenoise::Medium:
            return "hqdn3d=4:3:6:4.5";
        case TDenoise::Strong:
            return "hqdn3d=8:6:12:9";
        default:
            return {};
    }
}

std::string CleanupFilters(const TDVDItem& item) {
    std::string chain = DenoiseFilter(item.Denoise);
    auto add = [&chain](const char* filter) {
        chain += (chain.empty() ? "" : ",") + std::string(filter);
    };
    if (item.Deblock) add("deblock");
    if (item.Grayscale) add("hue=s=0");
    return chain;
}

TFieldPlan PlanFields(const TDVDItem& item, bool dvdMode, bool codecCarriesFields, bool untouched) {
    TFieldPlan plan;
    if (dvdMode) return plan;
    const media::TFieldOrder order = item.SourceFieldOrder;
    // Tested before DeinterlaceMode, so film restoring wins over On and Off alike.
    if (RestoresFilm(item, dvdMode)) {
        // Field matching puts each film frame together again; what it can't
        // match is deinterlaced; decimate drops the one repeated of five.
        const char* matchOrder = order == media::TFieldOrder::BottomFirst ? "bff" : "tff";
        // The order matters: decimate can spot the repeat only once matching has made whole
        // frames, and bwdif touches just the frames still marked interlaced. Five frames in give
        // four out, so 30000/1001 becomes 24000/1001.
        plan.firstFilter = std::string("fieldmatch=order=") + matchOrder +
                           ":combmatch=full,bwdif=mode=send_frame:parity=" + matchOrder +
                           ":deint=interlaced,decimate";
        return plan;
    }
    const bool interlaced =
        order == media::TFieldOrder::TopFirst || order == media::TFieldOrder::BottomFirst;
    const bool keep = codecCarriesFields && untouched;
    // An order other than top or bottom first counts as not interlaced, so Auto leaves it alone;
    // On still deinterlaces it, with parity "auto".
    const bool deinterlace = item.DeinterlaceMode == TDeinterlace::On ||
                             (item.DeinterlaceMode == TDeinterlace::Auto && interlaced && !keep);
    const char* parity = order == media::TFieldOrder::TopFirst      ? "tff"
                         : order == media::TFieldOrder::BottomFirst ? "bff"
                                                                    : "auto";
    if (deinterlace) {
        // One picture per picture, at the source's rate, so nothing else in
        // the option text changes.
        plan.firstFilter = std::string("bwdif=mode=send_frame:parity=") + parity + ":deint=all";
    } else if (interlaced && codecCarriesFields) {
        // Reached with Off, or with Auto when `keep` holds. As `interlaced` is true, parity is
        // "tff" or "bff" here.
        plan.lastFilter = std::string("setfield=") + parity;
        plan.options = "-flags +ildct+ilme";
    }
    return plan;
}

int SizeStep(const std::string& videoCodec) {
    if (videoCodec == "rv10") return 16;
    if (videoCodec == "rv20" || videoCodec == "h263" || videoCodec == "h263p") return 4;
    return 2;
}

int RoundToStep(int size, int step) {
    if (step <= 1) return size;
    // 854 with step 16 gives 848, and 10 gives 16 rather than 0.
    return size < step ? step : size / step * step;
}

namespace {

// The display aspect a text means: "16:9" exactly, a decimal as the ratio
// of sizes it was written from.
media::TRatio MeantAspect(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        const int w = std::atoi(text.substr(0, colon).c_str());
        const int h = std::atoi(text.substr(colon + 1).c_str());
        return media::ReducedRatio(w, h, INT_MAX);
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Trailing characters are refused, and the negated test also catches NaN.
    if (end == text.c_str() || *end || !(value > 0)) return {};
    // Fifteen digits hold a ratio of picture sizes exactly enough to find it
    // again among the ratios of terms up to a million.
    return media::NearRatio(value, 1 << 20);
}

std::string RatioText(const media::TRatio& r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

}  // namespace

TAspectPlan PlanAspect(const std::string& aspectText, int width, int height) {
    TAspectPlan plan;
    if (aspectText.empty()) return plan;
    plan.option = "-aspect " + aspectText;
    const media::TRatio meant = MeantAspect(aspectText);
    // With no usable size or ratio the plain option set above stands.
    if (width <= 0 || height <= 0 || meant.num <= 0) return plan;
    // Pixel shape is display aspect times height over width: 16:9 at 720 x 576 is 9216/6480, or
    // 64/45. The products are 64-bit so large terms can't overflow.
    const media::TRatio sar =
        media::ReducedRatio(int64_t(meant.num) * height, int64_t(meant.den) * width, 255);
    const media::TRatio tool = media::ToolAspect(aspectText);
    // The tool's ratio is reduced with no small limit, so a slight deviation shows as a difference
    // instead of being rounded away.
    if (tool.num > 0 &&
        media::ReducedRatio(int64_t(tool.num) * height, int64_t(tool.den) * width, INT_MAX) == sar)
        return plan;
    // The option has to go, since -aspect would override the shape setsar gives.
    plan.option.clear();
    plan.filter = "setsar=sar=" + RatioText(sar) + ":max=255";
    return plan;
}
