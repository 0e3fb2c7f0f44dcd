// Reading a disc's title table into title records. Everything read from
// the IFO files is checked before it is used: a damaged title becomes an
// empty entry, a damaged title table an empty list, never a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_types.h>

#include "dvddec/dvdtitleinfo.h"

namespace dvddec {

// One entry per title of the disc's title table, in disc order (entry i is
// title number i + 1); empty where the IFO data cannot describe the title.
using TitleList = std::vector<std::optional<TDVDTitleInfo>>;

// Where libdvdread's messages and our own notes go.
struct LogTarget {
    const dvd_logger_cb* callbacks = nullptr;
    void* opaque = nullptr;
};

// Reads the titles of a disc device, a VIDEO_TS folder (or its parent) or
// an ISO image. An unreadable source gives an empty list.
TitleList ReadTitles(const std::string& sourcePath, const LogTarget& log);

// A DVD BCD time (frame rate in the two high bits of frame_u) in seconds.
double DvdTimeSeconds(const dvd_time_t& time);

// The stream id DVD players use for an audio stream of the given attribute
// format at the given stream number; 0 for a format DVDs do not define.
int AudioStreamId(int audioFormat, int streamNumber);

}  // namespace dvddec
