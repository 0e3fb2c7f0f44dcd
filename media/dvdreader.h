// The opendvd: reader: one DVD title, or a range of its chapters, opened as
// if it were a media file.
//
//   opendvd:PATH|Title=T,FromChapter=F,ToChapter=L,AudioID=A,SubtitleID=S,
//               AudioChannels=C,Deinterlace=D[,Detelecine=1]
//
// PATH is a disc device, a VIDEO_TS folder (or its parent) or an ISO image.
// libdvdread reads the title's IFO and VOB files; the cells of chapters F..L
// are read in play order (of an angle block the first angle), the MPEG
// program stream between them is demuxed by libavformat, and the result is
// handed out by a demuxer of our own (an AVFormatContext like any other), so
// the decoder, every encoder task and the player take a locator wherever
// they take a file name: TFFDecoder calls OpenDvdTitle, the encoder task's
// demux stage and TFFPlayer reach it through OpenInputSource, where it is
// the source registered for "opendvd:".
//
// That demuxer gives a picture stream and its sound, already decoded:
//   - video: raw pictures of the title's MPEG-2 video, the subtitle stream
//     S painted onto them (S = 0: none) by the subtitle painter the encoder
//     tasks use (fftask_paint.h), deinterlaced when D = 1 (yadif, in a
//     FilterGraph of its own); with Detelecine=1 the film frames of 3:2
//     pulled-down video are put together again instead (fieldmatch, what
//     stays combed deinterlaced, decimate) and the stream runs at
//     24000/1001. NTSC film coded with soft pulldown (its pictures flagged
//     to repeat a field) is whole already: it always runs at 24000/1001,
//     each picture at its film time, none repeated; the open watches the
//     first pictures for those flags before it declares the stream;
//   - audio: the audio stream A (0x80.. AC-3, 0x88.. DTS, 0xA0.. LPCM,
//     0xC0.. MPEG) as 16-bit PCM at 48 kHz, mixed down to C channels (1 or
//     2). A = kNoAudioId (0), or C = 0, asks for no audio stream at all; an
//     audio stream that the first moments of the range do not hold gives no
//     audio stream either. An optional field ",MoreAudioIDs=129+130" asks
//     for further audio streams, decoded alike and handed out after A's, in
//     that order (those the range does not hold are left out).
// The duration is that of the chapter range in the IFO tables, not an
// estimate from the stream; the bit rate is the range's bytes over it.
// Picture times follow the stream's clock from the start of the range
// (restarted where it jumps); sound read before the first picture keeps its
// place; a range that ends before its title does is read a little further
// for the sound muxed after its last pictures. Seeking lands on the IFO
// cell that holds the time and decodes forward to it.
//
// Damage: an open whose first chapter gives no picture within a few seconds
// fails ("dvd: ..."), so callers can try the next chapter. Later unreadable
// sectors are skipped and counted (SkippedSectors in the log), never fatal.
//
// The reader meets the rest of the media layer only as that demuxer: an
// encoder task's demux stage reads its packets into the task's queues like
// any other input's, the player's demux thread into its own.
//
// Threads: an opened title belongs to the thread that reads it, like any
// AVFormatContext; everything above (reading, decoding, painting,
// deinterlacing, resampling) runs on that thread inside its reads.
#pragma once

#include <string>
#include <vector>

#include "media/avowners.h"

namespace media {

inline constexpr int kNoAudioId = 0;     // AudioID asking for no audio
inline constexpr int kNoSubtitleId = 0;  // SubtitleID asking for no subtitle

struct DvdLocator {
    std::string path;
    int title = 1;
    int fromChapter = 1;
    int toChapter = 1;
    int audioId = kNoAudioId;
    int subtitleId = kNoSubtitleId;
    int audioChannels = 2;
    bool deinterlace = false;
    // Film frames restored from 3:2 pulldown; wins over `deinterlace`.
    bool detelecine = false;
    // The subtitle stream handed out as it is (VobSub), instead of painted.
    bool keepSubtitle = false;
    std::vector<int> moreAudioIds;  // MoreAudioIDs: further audio streams, output in this order
};

bool IsDvdLocator(const std::string& name);
// Reads a locator; false with `error` set when it is not one.
bool ParseDvdLocator(const std::string& text, DvdLocator& locator, std::string& error);

// Opens a locator; null with `error` set ("dvd: ...") when it cannot be
// read. `interrupt` (may be null) breaks long reads. The stream parameters
// are known on return; avformat_find_stream_info may still be called.
InputFormatPtr OpenDvdTitle(const std::string& locator, std::string& error,
                            const AVIOInterruptCB* interrupt = nullptr);

}  // namespace media
