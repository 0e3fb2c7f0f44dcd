// Pictures as an SDR screen shows them. Phones record HDR (HLG or PQ
// transfer, BT.2020 colours, 10 bits); every target we write and every
// preview we draw is 8-bit BT.709. The conversion and the previews take the
// same filter text from SdrFilterText, so what the user sees before a
// conversion is what the file shows after it:
// - the option builder writes the text into -vf (so the ffmpeg tool, given
//   the same option text, makes the same picture);
// - the decoder's bitmaps (thumbnails, the edit window's previews) and the
//   player's pictures (the preview panel, snapshots) pass decoded frames
//   through a TSdrMapper, which runs the text on a small filter graph.
//
// The mapping anchors HDR reference white (203 cd/m², BT.2408) at SDR white,
// keeps everything below 70% of it as it is, and rolls the highlights up to
// the format's nominal 1000 cd/m² peak into the top of the SDR range
// (libavfilter's zscale for the transfers, tonemap's Möbius curve).
//
// Threads: the functions are pure; a TSdrMapper belongs to the thread that
// calls Map (the decoder's owner, the player's video thread).
#pragma once

#include <memory>
#include <string>

struct AVFrame;
struct SwsContext;

namespace media {

// How a source's picture levels are coded, in FFmpeg's names
// ("arib-std-b67", "bt2020", "bt2020nc"); empty when the source says nothing.
struct TSourceColour {
    std::string Transfer;
    std::string Primaries;
    std::string Matrix;
};

enum class TDynamicRange { Sdr, Hlg, Pq };
TDynamicRange DynamicRange(const std::string& transfer);
inline bool IsHdr(const TSourceColour& c) { return DynamicRange(c.Transfer) != TDynamicRange::Sdr; }

// The filters that turn an HLG or PQ picture into 8-bit 4:2:0 BT.709 SDR,
// tagged BT.709 throughout; empty for an SDR source.
std::string SdrFilterText(const TSourceColour& colour);

// The colour a decoded frame is tagged with.
TSourceColour FrameColour(const AVFrame* frame);
// The colour of libavutil's tag numbers (AVColorTransferCharacteristic,
// AVColorPrimaries, AVColorSpace).
TSourceColour TaggedColour(int transfer, int primaries, int matrix);

// Makes `context` read the frame's colour matrix and range as the ffmpeg
// tool does (a BT.709 picture is not turned into RGB as a BT.601 one).
void UseFrameColours(SwsContext* context, const AVFrame* frame);

// Runs SdrFilterText over decoded frames for the previews.
class TSdrMapper {
public:
    TSdrMapper();
    ~TSdrMapper();
    TSdrMapper(const TSdrMapper&) = delete;
    TSdrMapper& operator=(const TSdrMapper&) = delete;

    // `frame` itself when it needs no mapping; otherwise the mapped picture,
    // owned by the mapper until the next call. `width` x `height` > 0 asks
    // for the picture at that size (the mapping then runs on the smaller
    // picture, which keeps a playing preview in time). A frame the filters
    // refuse comes back unmapped rather than not at all.
    const AVFrame* Map(const AVFrame* frame, int width = 0, int height = 0);

private:
    struct Graph;  // the filter graph of the last frame's kind, in sdrpicture.cpp
    std::unique_ptr<Graph> graph_;
};

}  // namespace media
