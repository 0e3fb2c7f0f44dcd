// Today's video encoders (HEVC by x265, AV1 by SVT-AV1, VP9 by libvpx) and
// VP8: which containers keep them, and the options that make their output
// play where the profile promises (pixel format, the hvc1 tag) at a pace a
// desktop can bear (each encoder's speed preset). The option builder calls
// these; the words they return are the ffmpeg tool's own options.
#pragma once

#include <string>

#include "conversion/optionplan.h"
#include "sources/dvditem.h"

// A profile's traits: blank-separated words of its ExtraText, copied into
// every item it is applied to.
//   "HDR"       the picture stays HDR: 10-bit, its transfer and colour tags
//               kept, never tone-mapped to SDR.
//   "FastStart" the index goes in front so a browser starts playing while
//               the file is still loading.
bool HasProfileTrait(const TDVDItem& item, const std::string& word);
// The "HDR" trait: an HDR source keeps its HLG or PQ picture and tags.
bool KeepsHdr(const TDVDItem& item);

// libx265, libsvtav1 and libvpx-vp9: a container that otherwise fixes its
// video encoder (mkv H.264, webm VP8) keeps these when the profile names them.
bool IsTodaysVideoEncoder(const std::string& ffmpegName);
// The sound webm carries with a video encoder: Opus with VP9 and AV1, Vorbis with VP8.
std::string WebmAudioEncoder(const std::string& videoEncoder);

// Options for FFmpeg video encoder `videoEncoder` writing output type `key`
// (".mp4", ".mkv", ...): its speed preset, the pixel format players accept
// and the tag Apple's players need. Empty for the other encoders.
TOptionList VideoEncoderOptions(const TDVDItem& item, const std::string& videoEncoder,
                                const std::string& key);

// The muxer options of the "FastStart" trait for output type `key`.
TOptionList FastStartOptions(const TDVDItem& item, const std::string& key);
