// Title records from a disc's IFO tables.
//
// The tables are parsed here, every field checked against the bytes that
// hold it, rather than by libdvdread's IFO parser, which a damaged file can
// crash. A damaged title becomes an empty entry, a damaged title table an
// empty list. Each table is taken from the IFO copy and, when that copy
// cannot describe it, from the BUP copy.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dvddec/dvddec.h"

namespace dvddec {

using Buffer = std::vector<uint8_t>;

inline constexpr size_t kSector = 2048;
inline constexpr int kMaxTitleSets = 99;

// One entry per title of the disc's title table, in disc order (entry i is
// title number i + 1); empty where the IFO data cannot describe the title.
using TitleList = std::vector<std::optional<TDVDTitleInfo>>;

// Notes about damage, at a DVDDEC_LOG_* level.
using NoteSink = std::function<void(int level, const std::string& text)>;

// The IFO bytes of a disc: title set 0 is VIDEO_TS, 1...99 the title sets;
// `backup` asks for the BUP copy. Empty when the file cannot be read.
using InfoSource = std::function<const Buffer&(int titleSet, bool backup)>;

TitleList DescribeDisc(const InfoSource& info, const NoteSink& note);

// What plays for a chapter range of one title: its cells in play order,
// sectors counted in the title set's VOB files. Of an angle block only the
// first angle plays.
struct PlayCell {
    uint32_t firstSector = 0;
    uint32_t lastSector = 0;  // inclusive
    double seconds = 0;
    int chapter = 0;  // 1-based
};

struct TitlePlay {
    int titleSet = 0;
    int chapterCount = 0;  // of the whole title
    int lastChapter = 0;   // of the range
    std::vector<PlayCell> cells;
    double seconds = 0;         // of the range
    uint32_t palette[16] = {};  // subpicture colours of the first PGC, 0x00YYCrCb
};

// The cells of chapters `fromChapter`..`toChapter` (1-based, inclusive; a
// last chapter beyond the title's end means its end) of title `title`
// (1-based). Nothing when the title or the range cannot be described.
std::optional<TitlePlay> DescribePlay(const InfoSource& info, int title, int fromChapter,
                                      int toChapter);

// DescribeDisc over bytes in memory, without backups: VIDEO_TS.IFO and the
// title sets' IFO files (index 0 unused, a missing set empty).
TitleList ParseTitles(const Buffer& vmg, const std::vector<Buffer>& titleSets);

// A DVD BCD time (frame rate in the two high bits of the frame byte) in seconds.
double DvdTimeSeconds(uint8_t hour, uint8_t minute, uint8_t second, uint8_t frames);

// The stream id DVD players use for an audio stream of the given attribute
// format at the given stream number; 0 for a format DVDs do not define.
int AudioStreamId(int audioFormat, int streamNumber);

}  // namespace dvddec
