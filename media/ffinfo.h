// The decoder's info text: a summary of an open file in fixed line
// forms that the import reads back ("Duration: ", "File Size: ", "bitrate: ").
#pragma once

#include <cstdint>
#include <string>

struct AVFormatContext;

namespace media {

// "%d Byte" below 1 KB, then "%.2f KB", "%.2f MB", "%.2f GB" (1 KB = 1024
// bytes); "N/A" for an unknown (negative) size.
std::string FileSizeText(int64_t bytes);

// Microseconds as hh:mm:ss.mmm, to the nearest millisecond, hours not
// wrapped; "N/A" for a negative duration.
std::string InfoDurationText(int64_t microseconds);

// Seconds as the info text writes a start time: "0.000000", "-1.500000".
std::string InfoStartText(int64_t microseconds);

// The whole text, lines ending in "\r\n": "File Name: ", "Format Name: ",
// "Format Long Name: ", "File Size: ", the line "Duration: <hh:mm:ss.mmm or
// N/A>[, start: <s>], bitrate: <N kb/s or N/A>", then one line per chapter,
// program and stream.
std::string BuildFileInfoText(const AVFormatContext* input, const std::string& fileName,
                              int64_t fileSize);

}  // namespace media
