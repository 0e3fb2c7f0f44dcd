/*
 * Turns a source's colour tags into one filter description and runs it over decoded frames for
 * previews. Tag numbers become names first, and the transfer name alone decides whether a picture
 * needs mapping. TSdrMapper::Map asks for the description before anything else, so an SDR frame
 * never builds a graph; for HDR it reuses its graph until a frame of another kind or another
 * output size arrives. A graph that failed is kept without filters, so later frames of that kind
 * pass unmapped without a new try.
 */
#include "media/sdrpicture.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>

#include "media/avlibs.h"
#include "media/fftask_stage.h"
#include "media/filtergraph.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace media {
namespace {

// BT.2408: HDR reference white (and so SDR white) sits at 203 cd/m².
constexpr const char* kReferenceWhite = "203";
// The nominal 1000 cd/m² peak of HLG (and of most PQ phone video) over that
// white: the top of the range the curve rolls the highlights into.
constexpr const char* kPeakOverWhite = "4.926";
// Below 70% of reference white (mid-tones, skin) the curve is the identity.
constexpr const char* kLinearPart = "0.7";

bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// A tag's name, empty for "unknown" (unspecified).
std::string KnownName(const char* name) {
    // libavutil gives null for a number it has no name for, and a std::string must not be built
    // from null.
    return name && std::string(name) != "unknown" ? name : "";
}

}  // namespace

// Any other name, the empty one included, counts as SDR, so an untagged source is left unmapped.
TDynamicRange DynamicRange(const std::string& transfer) {
    if (transfer == "arib-std-b67") return TDynamicRange::Hlg;
    if (transfer == "smpte2084") return TDynamicRange::Pq;
    return TDynamicRange::Sdr;
}

std::string SdrFilterText(const TSourceColour& colour) {
    if (!IsHdr(colour)) return {};
    // HDR video is BT.2020 unless it says otherwise in a name zscale knows.
    const std::string primaries =
        OneOf(colour.Primaries, {"bt709", "bt2020", "smpte431", "smpte432"}) ? colour.Primaries
                                                                             : "bt2020";
    const std::string matrix =
        OneOf(colour.Matrix, {"bt709", "bt2020nc", "bt2020c", "bt470bg", "smpte170m"})
            ? colour.Matrix
            : "bt2020nc";
    // The order matters: light is made linear first, with 1.0 at 203 cd/m², so the peak is 1000 /
    // 203 = 4.926. Float RGB keeps values above 1.0 alive until tonemap has rolled them in; only
    // then do the BT.709 curve, limited range and 8 bits follow. The transfer goes in unchecked
    // because IsHdr lets just two names through.
    return std::string("zscale=tin=") + colour.Transfer + ":pin=" + primaries + ":min=" + matrix +
           ":t=linear:npl=" + kReferenceWhite +
           ",format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:param=" + kLinearPart +
           ":desat=0:peak=" + kPeakOverWhite + ",zscale=t=bt709:m=bt709:r=tv,format=yuv420p";
}

// All three are plain ints, so swapped arguments would still compile; the order follows
// TSourceColour's fields.
TSourceColour TaggedColour(int transfer, int primaries, int matrix) {
    return {KnownName(av_color_transfer_name(AVColorTransferCharacteristic(transfer))),
            KnownName(av_color_primaries_name(AVColorPrimaries(primaries))),
            KnownName(av_color_space_name(AVColorSpace(matrix)))};
}

TSourceColour FrameColour(const AVFrame* frame) {
    if (!frame) return {};
    return TaggedColour(frame->color_trc, frame->color_primaries, frame->colorspace);
}

void UseFrameColours(SwsContext* context, const AVFrame* f) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    // RGB pictures have no YUV matrix to choose.
    if (!context || !desc || (desc->flags & AV_PIX_FMT_FLAG_RGB)) return;
    int* inverse = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    // The present settings are read so that the destination's table and range and the picture
    // adjustments go back unchanged.
    if (sws_getColorspaceDetails(context, &inverse, &srcRange, &table, &dstRange, &brightness,
                                 &contrast, &saturation) < 0)
        return;
    const int space = f->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : f->colorspace;
    // Any other range tag keeps what the context already had; it does not force limited range.
    if (f->color_range == AVCOL_RANGE_JPEG) srcRange = 1;
    sws_setColorspaceDetails(context, sws_getCoefficients(space), srcRange, table, dstRange,
                             brightness, contrast, saturation);
}

// One graph for frames of one kind; a frame of another kind builds anew.
struct TSdrMapper::Graph {
    // These fields are the key Same compares. The defaults match no frame that Map lets this far,
    // as its sizes are above zero.
    int width = 0, height = 0, format = -1, outWidth = 0, outHeight = 0;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVRational sar{0, 1};
    std::optional<FilterGraph> filters;  // empty: this kind of frame failed to map
    FramePtr in = MakeFrame();
    FramePtr out = MakeFrame();

    bool Same(const AVFrame* f, int w, int h) const {
        return f->width == width && f->height == height && f->format == format && w == outWidth &&
               h == outHeight && f->color_trc == transfer && f->color_primaries == primaries &&
               f->colorspace == matrix && av_cmp_q(f->sample_aspect_ratio, sar) == 0;
    }
};

// Defined here because unique_ptr can destroy a Graph only where that type is complete.
TSdrMapper::TSdrMapper() = default;
TSdrMapper::~TSdrMapper() = default;

const AVFrame* TSdrMapper::Map(const AVFrame* frame, int width, int height) {
    if (!frame || frame->width <= 0 || frame->height <= 0) return frame;
    const std::string chain = SdrFilterText(FrameColour(frame));
    if (chain.empty()) return frame;
    if (width <= 0 || height <= 0) width = frame->width, height = frame->height;

    if (!graph_ || !graph_->Same(frame, width, height)) {
        // Replacing the graph also frees the picture the last call returned. The key is filled in
        // before the build, so a failed kind is remembered too.
        graph_ = std::make_unique<Graph>();
        Graph& g = *graph_;
        g.width = frame->width, g.height = frame->height, g.format = frame->format;
        g.outWidth = width, g.outHeight = height;
        g.transfer = frame->color_trc, g.primaries = frame->color_primaries;
        g.matrix = frame->colorspace, g.sar = frame->sample_aspect_ratio;
        char args[256];
        std::snprintf(args, sizeof args,
                      "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=%d/%d", frame->width,
                      frame->height, frame->format, g.sar.num > 0 ? g.sar.num : 0,
                      g.sar.num > 0 ? g.sar.den : 1);
        // A smaller preview is made smaller first: the mapping costs per pixel.
        std::string text = chain;
        // For 3840x2160 shown at 960x540, the costly filters see a sixteenth of the pixels.
        if (width != frame->width || height != frame->height)
            text = "scale=" + std::to_string(width) + ":" + std::to_string(height) +
                   ":flags=bilinear," + chain;
        try {
            g.filters.emplace(false, args, text, "flags=bicubic", "", "");
        } catch (const TaskFailure& failure) {
            Log(LogLevel::Warning, "preview: " + failure.text);
        }
    }
    Graph& g = *graph_;
    if (!g.filters) return frame;
    try {
        av_frame_unref(g.in.get());
        // The mapper's own reference lets pts be set without touching the caller's frame.
        if (av_frame_ref(g.in.get(), frame) < 0) return frame;
        g.in->pts = 0;
        g.filters->Push(g.in.get(), 0);
        av_frame_unref(g.out.get());
        if (g.filters->Pull(g.out.get()) < 0) return frame;
        return g.out.get();
    } catch (const TaskFailure& failure) {
        Log(LogLevel::Warning, "preview: " + failure.text);
        // Only the filters go; the key stays, so the next frame of this kind returns early above.
        g.filters.reset();
        return frame;
    }
}

}  // namespace media
