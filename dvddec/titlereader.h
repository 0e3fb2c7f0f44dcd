// Reading a disc's title table into title records.
//
// libdvdread gives us the files (disc device, folder or UDF image); the IFO
// tables are parsed here, every field checked against the bytes that hold
// it, because libdvdread's own IFO parser can be crashed by a damaged file.
// A damaged title becomes an empty entry, a damaged title table an empty
// list. Each table is read from the IFO file and, when that copy cannot
// describe it, from the BUP file.
#pragma once

#include <dvdread/dvd_reader.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// The titles described by the bytes of a VIDEO_TS.IFO and its title sets'
// IFO files (index 0 unused, a missing set empty): the parsing alone, for
// tests that feed it bytes of their own.
TitleList ParseTitles(const std::vector<uint8_t>& vmg,
                      const std::vector<std::vector<uint8_t>>& titleSets);

// A DVD BCD time (frame rate in the two high bits of the frame byte) in seconds.
double DvdTimeSeconds(uint8_t hour, uint8_t minute, uint8_t second, uint8_t frames);

// The stream id DVD players use for an audio stream of the given attribute
// format at the given stream number; 0 for a format DVDs do not define.
int AudioStreamId(int audioFormat, int streamNumber);

}  // namespace dvddec
