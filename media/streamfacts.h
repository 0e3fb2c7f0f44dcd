// What an opened input says of its streams, mended once before any of our
// code reads it, on the thread that opened the input.
//
// - Damaged files carry colour tags, chroma sites and field orders outside
//   libav's enumerations (a Matroska TransferCharacteristics of 255 passes
//   the demuxer as it is, an MPEG-2 sequence extension's into each frame).
//   Such a value is no value of its enum type, so it becomes "unspecified"
//   before anything loads it as one.
// - libavformat reads MP4 WebVTT tracks ("wvtt" sample entries, ISO/IEC
//   14496-30) as data of no codec. They are text subtitles: the stream
//   becomes a WebVTT subtitle stream, and each sample (boxes: "vttc" cues
//   with their "payl" text, "vtte" for no cue) becomes the cue text the
//   WebVTT decoder reads, as a .vtt file's demuxer hands it.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// Mends every stream of a freshly opened input (after its stream info).
void MendStreamFacts(AVFormatContext* input);

// The same for a decoded picture's tags.
void MendFrameFacts(AVFrame* frame);

// Whether packets of `st` are MP4 WebVTT samples, to be unboxed.
bool IsBoxedWebVtt(const AVStream* st);

// Turns one MP4 WebVTT sample into the text of its cues (cues shown
// together are joined by a line break), keeping its times. False when the
// sample holds no cue (an empty "vtte" sample, or boxes that cannot be
// read): such a packet is no subtitle. Throws nothing.
bool UnboxWebVtt(AVPacket* pkt);

// Whether an MP4 or MOV file is written in fragments: a top-level movie
// fragment ("moof") follows its header. Its header's length is only what
// the writer expected; the fragments hold what there is.
bool IsFragmentedMovie(const std::string& path);

// A fragmented MP4's header gives only the length its writer expected: the
// opened input `in` takes the length its packets hold instead (a bounded
// read of its own; ffdecoder.cpp), and no stream lasts longer.
void MendFragmentedMovieLength(AVFormatContext* in, const std::string& fileName);

// A broadcast recording (TS, PS) whose clock jumps where pieces were joined
// gives a length from its first and last times that spans the jump: a
// small one (up to 256 MB) takes the length of its pieces, read with the
// jumps joined as the conversion joins them (ffdecoder.cpp).
void MendJumpingClockLength(AVFormatContext* in, const std::string& fileName);

}  // namespace media
