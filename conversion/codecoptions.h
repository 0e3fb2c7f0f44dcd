// Today's video encoders (HEVC by x265, AV1 by SVT-AV1, VP9 by libvpx) and
// VP8: which containers keep them, and the options that make their output
// play where the profile promises (pixel format, the hvc1 tag) at a pace a
// desktop can bear (each encoder's speed preset). The option builder calls
// these; the words they return are the ffmpeg tool's own options.
#pragma once

#include <cstdint>
#include <string>

#include "conversion/optionplan.h"
#include "sources/dvditem.h"

// A profile's traits: blank-separated words of its ExtraText, copied into
// every item it is applied to.
//   "HDR"       the picture stays HDR: 10-bit, its transfer and colour tags
//               kept, never tone-mapped to SDR.
//   "FastStart" the index goes in front so a browser starts playing while
//               the file is still loading.
//   "SameAsSource" the output keeps the source's size and frame rate
//               unless the user picks others (read by ApplyProfile).
//   "Faster", "Better"  the encoder's pace when the item leaves it to the
//               profile (else "Balanced").
bool HasProfileTrait(const TDVDItem& item, const std::string& word);
// The "HDR" trait: an HDR source keeps its HLG or PQ picture and tags.
bool KeepsHdr(const TDVDItem& item);

// libx265, libsvtav1 and libvpx-vp9: a container that otherwise fixes its
// video encoder (mkv H.264, webm VP8) keeps these when the profile names them.
bool IsTodaysVideoEncoder(const std::string& ffmpegName);
// The sound webm carries with a video encoder: Opus with VP9 and AV1, Vorbis with VP8.
std::string WebmAudioEncoder(const std::string& videoEncoder);

// Options for FFmpeg video encoder `videoEncoder` writing output type `key`
// (".mp4", ".mkv", ...): its speed preset (by EncoderSpeedOf), the pixel format players accept
// and the tag Apple's players need. Empty for the other encoders.
TOptionList VideoEncoderOptions(const TDVDItem& item, const std::string& videoEncoder,
                                const std::string& key);

// Quality-based video in each encoder's own scale. A scale names the option
// the encoder reads, the values of the three levels (0 "Highest", 1 "Medium",
// 2 "Lowest") and the range a value of one's own is kept in; `better` is +1
// where a larger value is the better picture (Theora), -1 where it is the
// worse (CRF, quantisers).
struct TQualityScale {
    const char* option;  // "-crf", "-q:v"
    double levels[3];
    double lowest, highest;  // the range of values the encoder takes
    int better;
    enum TRate { None, Zero, Cap } rate;  // "-b:v" beside it: none, 0, or a ceiling
};
// The scale of FFmpeg video encoder `videoEncoder` ("" is the container's
// own, an MPEG-family encoder); nullptr for encoders that read none, which
// keep a bit rate.
const TQualityScale* QualityScaleOf(const std::string& videoEncoder);
// The options for quality `value` in the scale (clamped into its range);
// `capBitsPerSecond` is the ceiling of encoders that want one.
TOptionList QualityOptions(const TQualityScale& scale, double value, int64_t capBitsPerSecond);
// The value the item asks for in the scale: its own value, else its level's
// (`level` -1: none, then -1 comes back).
double QualityValue(const TQualityScale& scale, const TDVDItem& item, int level);

// The encoder's pace: the item's choice, else the profile's trait ("Faster",
// "Better"), else "Balanced". 1 "Faster", 2 "Balanced", 3 "Better".
int EncoderSpeedOf(const TDVDItem& item);
const char* SpeedName(int speed);

// The muxer options of the "FastStart" trait for output type `key`.
TOptionList FastStartOptions(const TDVDItem& item, const std::string& key);
