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
};

// One message naming every file an import left out, each with its reason;
// empty when none was.
std::string LeftOutMessage(const std::vector<TLeftOutFile>& files);

// Probes `path` and returns its item, or nothing when the file doesn't open,
// yields no video frame, or is a single still picture (then `why`, when
// given, says which). `position` is the 1-based list position the item will
// take (it names the output). The item's thumbnail goes into `thumbnails`,
// when given. The decoder is closed again whatever happens.
std::unique_ptr<TDVDItem> ImportVideoFile(media::TFFDecoder& decoder, const std::string& path,
                                          const TFormat& profile, int profileIndex, int position,
                                          TLeftOut* why = nullptr,
                                          TThumbnails* thumbnails = nullptr);

// Copies a profile's output values into an item.
void ApplyProfile(TDVDItem& item, const TFormat& profile, int profileIndex);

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
