// The import of one video file into a job item: probe it with the decoder,
// skip what can't be converted, and fill a complete record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "media/ffdecoder.h"
#include "sources/dvditem.h"
#include "sources/thumbnails.h"

// True when an item of `list` has exactly this source path (case matters).
bool ListHasSource(const TJobList& list, const std::string& path);

// Why an import left a file out of the list.
enum class TLeftOut {
    None,
    AlreadyListed,
    NoVideo,
    StillPicture,
    Unreadable,
    Missing,
    Folder,
    BrokenLink,
    NotAFile,   // a FIFO, a socket, a device: opening it could wait for ever
    Encrypted,  // DRM: it would decode to noise
};

// "already in the list", "no video", "a still picture", "cannot be read",
// "not found", "a folder", "a broken link", "not a regular file",
// "encrypted (DRM) and cannot be converted".
const char* LeftOutReason(TLeftOut why);

struct TLeftOutFile {
    std::string Path;
    TLeftOut Why = TLeftOut::None;
    std::string Cause;  // said instead of the reason when known (LeftOutCause)
};

// What to say of a file left out: for one that cannot be read, its cause
// when it can be told ("H.266/VVC video cannot be decoded", "is cut short or
// damaged: its index is missing"), else LeftOutReason. Reads the file again.
std::string LeftOutCause(const std::string& path, TLeftOut why);

// One message naming every file an import left out, each with its reason;
// empty when none was.
std::string LeftOutMessage(const std::vector<TLeftOutFile>& files);

// Probes `path` and returns its item, or nothing when the file doesn't open,
// yields neither a video frame nor sound, or is a single still picture (then `why`, when
// given, says which). `position` is the 1-based list position the item will
// take (it names the output). The item's thumbnail goes into `thumbnails`,
// when given. The decoder is closed again whatever happens.
std::unique_ptr<TDVDItem> ImportVideoFile(media::TFFDecoder& decoder, const std::string& path,
                                          const TFormat& profile, int profileIndex, int position,
                                          TLeftOut* why = nullptr,
                                          TThumbnails* thumbnails = nullptr);

// The same for a file of sound only (ImportVideoFile hands such files here,
// opened): duration, codec, rate, channels and tags of its tracks; the
// thumbnail is its cover picture, else a drawn sound picture.
std::unique_ptr<TDVDItem> ImportSoundFile(media::TFFDecoder& decoder, const std::string& path,
                                          const TFormat& profile, int profileIndex, int position,
                                          TThumbnails* thumbnails);

// Copies a profile's output values into an item, with the limits of its
// lists and whether it follows the source (its "SameAsSource" trait).
void ApplyProfile(TDVDItem& item, const TFormat& profile, int profileIndex);

// The largest frame of a profile's size list (by area) and the fastest rate
// of its frame-rate list; 0 where the list names none.
struct TProfileLimits {
    int Width = 0, Height = 0;
    double FrameRate = 0;
};
TProfileLimits ProfileLimits(const TFormat& profile);

// The parts of the decoder's info text that the import reads.
std::string InfoDurationText(const std::string& infoText);  // "hh:mm:ss"
std::string InfoFileSizeText(const std::string& infoText);  // "12.34 MB"
// The container's bit rate in kb/s as text, "" when unknown.
std::string InfoBitrateText(const std::string& infoText);

// The source video bit rate in bit/s: the container's from the info text,
// unless the stream's own rate is a believable one (1 kbit/s to 5 Mbit/s).
int64_t SourceVideoBitrate(const std::string& infoText, int64_t streamBitRate);

// A small picture of the frame: scaled into the box keeping its proportions,
// centred on black.
QImage MakeThumbnail(const media::TBGRBitmap& frame, int width = 50, int height = 38);

// True when a picture is black or nearly (a fade-in, a leader): its pixels'
// brightest channel averages below 20 of 255.
bool IsNearlyBlack(const media::TBGRBitmap& frame);

// The picture that shows what a video is: the one after the last decoded
// (the decoder was seeked and has decoded once), or when that is nearly
// black the first that is not at 1 s, 3 s, then a tenth, a quarter and half
// of `duration` (µs). Gives the first picture when all are black; false when
// none decodes.
bool DecodeTellingPicture(media::TFFDecoder& decoder, int64_t duration, media::TBGRBitmap& frame);
