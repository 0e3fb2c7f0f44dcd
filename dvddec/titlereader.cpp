/*
 * Reads titles, chapters, streams and cells out of a disc's IFO tables. The title table in
 * VIDEO_TS maps a disc title to a title set and a number inside it; that set's chapter table gives
 * a PGC and program per chapter, and the PGC's program map leads to the cells with their times and
 * sectors. DescribeDisc follows this path for all titles, DescribePlay for a chapter range of one.
 * Table bytes are read through View, which turns a read past the end into a sticky error, and a
 * failed description is tried again from the backup copy.
 */
#include "dvddec/titlereader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dvddec/languages.h"

namespace dvddec {
namespace {

constexpr int kMaxTitles = 99;     // a DVD title table holds at most 99 titles
constexpr int kMaxChapters = 999;  // and a title at most 999 chapters

// IFO field offsets (ECMA-267 / DVD-Video layout, all big-endian).
constexpr size_t kVmgTitleSetCount = 0x3E;
// This and the two table pointers below hold sector numbers, so the code multiplies them by
// kSector to get a byte offset.
constexpr size_t kVmgTitleTable = 0xC4;
constexpr size_t kVtsChapterTable = 0xC8;
constexpr size_t kVtsPgcTable = 0xCC;
constexpr size_t kVtsVideo = 0x200;
constexpr size_t kVtsAudioCount = 0x202;
constexpr size_t kVtsAudio = 0x204;  // 8 bytes each
constexpr size_t kVtsSubpCount = 0x254;
constexpr size_t kVtsSubp = 0x256;  // 6 bytes each
// The fixed part of a PGC. LocatePgc requires all of it to be in the buffer, and the kPgc offsets
// below count from the PGC's start, not the file's.
constexpr size_t kPgcSize = 0xEC;
constexpr size_t kPgcAudioControl = 0x0C;
constexpr size_t kPgcSubpControl = 0x1C;
constexpr size_t kPgcPalette = 0xA4;
constexpr size_t kPgcProgramMap = 0xE6;
constexpr size_t kPgcCells = 0xE8;
constexpr size_t kCellSize = 24;

void Note(const NoteSink& note, int level, const char* format, ...) {
    // An empty std::function throws when called, and ParseTitles passes nullptr as its sink.
    if (!note) return;
    char text[512];
    va_list args;
    va_start(args, format);
    // Cuts the text at 511 characters plus the terminating zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    note(level, text);
}

// Big-endian reads that never run past the buffer: a read outside it
// answers 0 and marks the view bad, so a parse checks once at the end.
class View {
public:
    // Keeps a reference, so the buffer must outlive the view.
    explicit View(const Buffer& data) : data_(data) {}
    // Subtracts instead of adding, because at + count could wrap round for a huge offset and seem
    // to fit. With 12 bytes, Has(10, 4) compares 4 with 2 and fails. Has itself does not mark the
    // view bad.
    bool Has(size_t at, size_t count) const {
        return at <= data_.size() && count <= data_.size() - at;
    }
    uint8_t U8(size_t at) {
        if (!Has(at, 1)) return Fail();
        return data_[at];
    }
    uint16_t U16(size_t at) {
        if (!Has(at, 2)) return Fail();
        return static_cast<uint16_t>((data_[at] << 8) | data_[at + 1]);
    }
    uint32_t U32(size_t at) {
        if (!Has(at, 4)) return Fail();
        return (uint32_t{data_[at]} << 24) | (uint32_t{data_[at + 1]} << 16) |
               (uint32_t{data_[at + 2]} << 8) | data_[at + 3];
    }
    bool Identifier(const char* text) const {
        size_t n = std::strlen(text);
        return Has(0, n) && std::memcmp(data_.data(), text, n) == 0;
    }
    size_t Size() const { return data_.size(); }
    bool Bad() const { return bad_; }

private:
    // The mark is never cleared, so one check after several reads covers them all. A 0 can also be
    // real data; only Bad() tells the two apart.
    uint8_t Fail() {
        bad_ = true;
        return 0;
    }
    const Buffer& data_;
    bool bad_ = false;
};

struct TitleEntry {
    int titleSet = 0;
    int setTitle = 0;  // the title's number inside its title set
};

struct TitleTable {
    int titleSetCount = 0;
    std::vector<TitleEntry> titles;
};

std::optional<TitleTable> ParseTitleTable(const Buffer& vmg) {
    View v(vmg);
    if (!v.Identifier("DVDVIDEO-VMG")) return std::nullopt;
    TitleTable table;
    table.titleSetCount = v.U16(kVmgTitleSetCount);
    // A zero pointer would make the file's own first bytes the table: "DV" reads as a count of
    // 17494, which the limit of 99 rejects.
    size_t start = size_t{v.U32(kVmgTitleTable)} * kSector;
    int count = v.U16(start);
    if (v.Bad() || count < 1 || count > kMaxTitles || !v.Has(start + 8, size_t(count) * 12))
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        // Entries of 12 bytes follow an 8-byte header. With the table at 2048, title 3 starts at
        // 2080, its title set is at 2086 and its number in that set at 2087.
        size_t entry = start + 8 + size_t(i) * 12;
        table.titles.push_back(TitleEntry{v.U8(entry + 6), v.U8(entry + 7)});
    }
    return table;
}

// A PGC whose program map and cell table were checked to lie in the buffer; the size_t members are
// offsets from the start of the file.
struct Pgc {
    size_t at = 0;
    int programs = 0;
    int cells = 0;
    size_t programMap = 0;
    size_t cellTable = 0;
};

std::optional<Pgc> LocatePgc(View& v, size_t pgcTable, int pgcNumber) {
    int count = v.U16(pgcTable);
    if (v.Bad() || pgcNumber < 1 || pgcNumber > count) return std::nullopt;
    Pgc pgc;
    // Each 8-byte entry ends in a 4-byte offset relative to the PGC table. For PGC 2 it is read at
    // pgcTable + 20.
    pgc.at = pgcTable + v.U32(pgcTable + 8 + size_t(pgcNumber - 1) * 8 + 4);
    if (v.Bad() || !v.Has(pgc.at, kPgcSize)) return std::nullopt;
    pgc.programs = v.U8(pgc.at + 2);
    pgc.cells = v.U8(pgc.at + 3);
    uint16_t mapOffset = v.U16(pgc.at + kPgcProgramMap);
    uint16_t cellOffset = v.U16(pgc.at + kPgcCells);
    // A zero offset would point back at the PGC's own header, so it counts as a missing table.
    if (pgc.programs < 1 || pgc.cells < 1 || mapOffset == 0 || cellOffset == 0) return std::nullopt;
    pgc.programMap = pgc.at + mapOffset;
    pgc.cellTable = pgc.at + cellOffset;
    if (!v.Has(pgc.programMap, size_t(pgc.programs)) ||
        !v.Has(pgc.cellTable, size_t(pgc.cells) * kCellSize))
        return std::nullopt;
    return pgc;
}

// The playing time of one chapter (program `pgn` of its PGC); nothing when
// its cells lie outside the PGC.
std::optional<double> ChapterSeconds(View& v, const Pgc& pgc, int pgn) {
    if (pgn < 1 || pgn > pgc.programs) return std::nullopt;
    int first = v.U8(pgc.programMap + pgn - 1);
    // The map holds each program's first cell, so a program ends just before the next one begins,
    // and the last runs to the final cell. With 8 cells and a map of 1, 4, 6, program 2 has cells
    // 4 to 5 and program 3 has 6 to 8.
    int last = pgn < pgc.programs ? v.U8(pgc.programMap + pgn) - 1 : pgc.cells;
    if (v.Bad() || first < 1 || last > pgc.cells || first > last) return std::nullopt;
    double seconds = 0;
    for (int c = first; c <= last; ++c) {
        // Cell numbers start at 1, table positions at 0.
        size_t cell = pgc.cellTable + size_t(c - 1) * kCellSize;
        uint8_t flags = v.U8(cell);
        int blockMode = flags >> 6;
        int blockType = (flags >> 4) & 3;
        // Of an angle block only the first angle plays.
        if (blockType == 1 && blockMode != 1) continue;
        seconds += DvdTimeSeconds(v.U8(cell + 4), v.U8(cell + 5), v.U8(cell + 6), v.U8(cell + 7));
    }
    return seconds;
}

// The cells that play for one chapter, appended to `cells`.
bool ChapterCells(View& v, const Pgc& pgc, int pgn, int chapter, std::vector<PlayCell>& cells) {
    if (pgn < 1 || pgn > pgc.programs) return false;
    int first = v.U8(pgc.programMap + pgn - 1);
    int last = pgn < pgc.programs ? v.U8(pgc.programMap + pgn) - 1 : pgc.cells;
    if (v.Bad() || first < 1 || last > pgc.cells || first > last) return false;
    for (int c = first; c <= last; ++c) {
        size_t cell = pgc.cellTable + size_t(c - 1) * kCellSize;
        uint8_t flags = v.U8(cell);
        // Must skip the same cells as ChapterSeconds, or the length of a title and the length of
        // its playback would differ.
        if (((flags >> 4) & 3) == 1 && (flags >> 6) != 1) continue;
        PlayCell play;
        play.seconds =
            DvdTimeSeconds(v.U8(cell + 4), v.U8(cell + 5), v.U8(cell + 6), v.U8(cell + 7));
        play.firstSector = v.U32(cell + 8);
        play.lastSector = v.U32(cell + 20);
        play.chapter = chapter;
        // Cells already appended stay in the vector on failure; DescribeSetPlay then drops the
        // whole result.
        if (play.lastSector < play.firstSector) return false;
        cells.push_back(play);
    }
    return !v.Bad();
}

// Copies at most 63 bytes into the zeroed array, so the text always ends in a zero and no old
// bytes remain behind it.
void CopyText(char (&target)[64], const std::string& text) {
    std::memset(target, 0, sizeof target);
    std::memcpy(target, text.data(), std::min(text.size(), sizeof target - 1));
}

// Decodes two attribute bytes. A first byte of 0x5C gives a height of 576 and AspectCode 1; a
// second byte of 0x08 selects a width of 352.
void FillVideo(View& v, TDVDTitleInfo& info) {
    uint8_t first = v.U8(kVtsVideo);
    uint8_t second = v.U8(kVtsVideo + 1);
    int height = ((first >> 4) & 3) == 1 ? 576 : 480;  // PAL, else NTSC
    switch ((second >> 2) & 3) {
        case 0:
            info.Width = 720;
            info.Height = height;
            break;
        case 1:
            info.Width = 704;
            info.Height = height;
            break;
        case 2:
            info.Width = 352;
            info.Height = height;
            break;
        default:
            info.Width = 352;
            info.Height = height / 2;
            break;
    }
    switch ((first >> 2) & 3) {
        case 0:
            info.AspectCode = 0;
            break;
        case 3:
            info.AspectCode = 1;
            break;
        default:
            info.AspectCode = 2;
            break;  // reserved values: unknown
    }
}

void FillAudio(View& v, const Pgc& pgc, TDVDTitleInfo& info) {
    // Each pass adds at most one entry, so this limit also bounds AudioCount.
    int streams = std::min<int>(v.U16(kVtsAudioCount), DVD_MAX_AUDIO);
    for (int i = 0; i < streams; ++i) {
        uint16_t control = v.U16(pgc.at + kPgcAudioControl + size_t(i) * 2);
        if (!(control & 0x8000)) continue;  // not present in this title
        size_t attr = kVtsAudio + size_t(i) * 8;
        uint8_t coding = v.U8(attr);
        // Index i picks both the PGC's control word and the set's attributes, but the stream
        // number comes from the control word. Control 0x8100 with format 0 gives id 0x81.
        int id = AudioStreamId(coding >> 5, (control >> 8) & 0x07);
        if (id == 0) continue;
        // The count moves only for streams that are kept, so the list has no gaps even when i
        // skips some.
        TDVDAudioInfo& entry = info.Audio[info.AudioCount++];
        entry.ID = id;
        entry.Channels = (v.U8(attr + 1) & 0x07) + 1;
        bool hasLanguage = ((coding >> 2) & 3) == 1;
        CopyText(entry.Language, hasLanguage ? LanguageText(v.U16(attr + 2)) : "???");
    }
}

void FillSubtitles(View& v, const Pgc& pgc, TDVDTitleInfo& info) {
    int streams = std::min<int>(v.U16(kVtsSubpCount), DVD_MAX_SUBTITLES);
    for (int i = 0; i < streams; ++i) {
        // The top bit marks the stream as present, and separate 5-bit fields hold its number for
        // each picture shape. Control 0x81020000 gives ID 0x22 when AspectCode is 1, else 0x21.
        uint32_t control = v.U32(pgc.at + kPgcSubpControl + size_t(i) * 4);
        if (!(control & 0x80000000u)) continue;
        // The stream shown for the title's own shape: 4:3, else the wide one.
        int number = info.AspectCode == 1 ? (control >> 16) & 0x1f : (control >> 24) & 0x1f;
        size_t attr = kVtsSubp + size_t(i) * 6;
        TDVDSubtitleInfo& entry = info.Subtitles[info.SubtitleCount++];
        entry.ID = 0x20 + number;
        bool hasLanguage = (v.U8(attr) & 3) == 1;
        CopyText(entry.Language, hasLanguage ? LanguageText(v.U16(attr + 2)) : "???");
    }
}

// The PTT entries (PGC, program) of a title's chapters; nothing when the
// chapter table cannot describe the title.
std::optional<std::vector<std::pair<int, int>>> ChapterEntries(View& v, int setTitle) {
    size_t chapterTable = size_t{v.U32(kVtsChapterTable)} * kSector;
    int titles = v.U16(chapterTable);
    if (v.Bad() || setTitle < 1 || setTitle > titles) return std::nullopt;
    // From the title's offset to the next title's, the last one to the
    // table's end.
    size_t tableEnd = std::min(v.Size(), chapterTable + size_t{v.U32(chapterTable + 4)} + 1);
    size_t start = chapterTable + v.U32(chapterTable + 8 + size_t(setTitle - 1) * 4);
    size_t end = setTitle < titles ? chapterTable + v.U32(chapterTable + 8 + size_t(setTitle) * 4)
                                   : tableEnd;
    // Chapter data may not begin inside the header and offset list. For 3 titles that list ends at
    // 8 + 12 = 20, the lowest valid start.
    if (v.Bad() || start < chapterTable + 8 + size_t(titles) * 4 || end <= start || end > v.Size())
        return std::nullopt;
    // Each chapter takes 4 bytes, so offsets 20 to 44 hold 6 chapters.
    int chapters = static_cast<int>(std::min<size_t>((end - start) / 4, kMaxChapters));
    if (chapters < 1) return std::nullopt;
    std::vector<std::pair<int, int>> entries;
    for (int k = 0; k < chapters; ++k)
        entries.emplace_back(v.U16(start + size_t(k) * 4), v.U16(start + size_t(k) * 4 + 2));
    if (v.Bad()) return std::nullopt;
    return entries;
}

// Describes a title completely or not at all: one chapter that cannot be resolved rejects it, so
// that the caller can try another copy. Stream lists come from the PGC of the first chapter.
std::optional<TDVDTitleInfo> DescribeTitle(const Buffer& vts, int setTitle) {
    View v(vts);
    if (!v.Identifier("DVDVIDEO-VTS")) return std::nullopt;
    size_t pgcTable = size_t{v.U32(kVtsPgcTable)} * kSector;
    auto entries = ChapterEntries(v, setTitle);
    if (!entries) return std::nullopt;

    TDVDTitleInfo info;
    // The Fill functions and the length sum add to these fields, so they must start at zero.
    std::memset(&info, 0, sizeof info);
    std::optional<Pgc> firstPgc;
    for (const auto& [pgcNumber, program] : *entries) {
        auto pgc = LocatePgc(v, pgcTable, pgcNumber);
        if (!pgc) return std::nullopt;
        auto seconds = ChapterSeconds(v, *pgc, program);
        if (!seconds) return std::nullopt;
        if (!firstPgc) firstPgc = pgc;
        info.Length += *seconds;
    }
    info.ChapterCount = static_cast<int>(entries->size());
    // Must run before FillSubtitles, which chooses stream numbers by the AspectCode set here.
    // firstPgc is set by now, because ChapterEntries never returns an empty list.
    FillVideo(v, info);
    FillAudio(v, *firstPgc, info);
    FillSubtitles(v, *firstPgc, info);
    if (v.Bad()) return std::nullopt;
    return info;
}

// The title that `entry` of a title table names, from its set's IFO copy,
// else its BUP copy.
std::optional<TDVDTitleInfo> DescribeEntry(const InfoSource& info, const TitleTable& table,
                                           size_t index) {
    // Needed because DescribeDisc also asks the backup table for an index counted in the main one,
    // and the backup may be shorter.
    if (index >= table.titles.size()) return std::nullopt;
    const TitleEntry& entry = table.titles[index];
    if (entry.titleSet < 1 || entry.titleSet > table.titleSetCount ||
        entry.titleSet > kMaxTitleSets)
        return std::nullopt;
    auto title = DescribeTitle(info(entry.titleSet, false), entry.setTitle);
    if (!title) title = DescribeTitle(info(entry.titleSet, true), entry.setTitle);
    return title;
}

std::optional<TitlePlay> DescribeSetPlay(const Buffer& vts, int setTitle, int fromChapter,
                                         int toChapter) {
    View v(vts);
    if (!v.Identifier("DVDVIDEO-VTS")) return std::nullopt;
    auto entries = ChapterEntries(v, setTitle);
    if (!entries) return std::nullopt;
    TitlePlay play;
    play.chapterCount = static_cast<int>(entries->size());
    // Clamps only the end of the range. In a title of 12 chapters, 5 to 99 becomes 5 to 12, while
    // 13 to 99 fails the test below.
    toChapter = std::min(toChapter, play.chapterCount);
    play.lastChapter = toChapter;
    if (fromChapter < 1 || fromChapter > toChapter) return std::nullopt;
    size_t pgcTable = size_t{v.U32(kVtsPgcTable)} * kSector;
    for (int k = fromChapter; k <= toChapter; ++k) {
        auto [pgcn, pgn] = (*entries)[size_t(k - 1)];
        auto pgc = LocatePgc(v, pgcTable, pgcn);
        if (!pgc || !ChapterCells(v, *pgc, pgn, k, play.cells)) return std::nullopt;
        // Chapters may lie in different PGCs; the palette is taken from the one where the range
        // starts.
        if (k == fromChapter)
            for (size_t i = 0; i < 16; ++i) play.palette[i] = v.U32(pgc->at + kPgcPalette + i * 4);
    }
    for (const PlayCell& cell : play.cells) play.seconds += cell.seconds;
    if (v.Bad() || play.cells.empty()) return std::nullopt;
    return play;
}

}  // namespace

std::optional<TitlePlay> DescribePlay(const InfoSource& info, int title, int fromChapter,
                                      int toChapter) {
    std::optional<TitleTable> table = ParseTitleTable(info(0, false));
    if (!table) table = ParseTitleTable(info(0, true));
    if (!table || title < 1 || size_t(title) > table->titles.size()) return std::nullopt;
    const TitleEntry& entry = table->titles[size_t(title - 1)];
    if (entry.titleSet < 1 || entry.titleSet > table->titleSetCount ||
        entry.titleSet > kMaxTitleSets)
        return std::nullopt;
    auto play =
        DescribeSetPlay(info(entry.titleSet, false), entry.setTitle, fromChapter, toChapter);
    if (!play)
        play = DescribeSetPlay(info(entry.titleSet, true), entry.setTitle, fromChapter, toChapter);
    // DescribeSetPlay sees only one set's bytes, so the set number is filled in here.
    if (play) play->titleSet = entry.titleSet;
    return play;
}

TitleList DescribeDisc(const InfoSource& info, const NoteSink& note) {
    TitleList titles;
    // The BUP copy of the title table is read only when the IFO copy fails
    // somewhere; it then stands in for the whole table or for one entry.
    std::optional<TitleTable> backup;
    bool backupRead = false;
    auto backupTable = [&]() -> const std::optional<TitleTable>& {
        if (!backupRead) {
            // Set before parsing, so a backup that fails to parse is not read again for each
            // damaged title.
            backupRead = true;
            backup = ParseTitleTable(info(0, true));
        }
        return backup;
    };
    std::optional<TitleTable> table = ParseTitleTable(info(0, false));
    bool tableIsBackup = false;
    if (!table) {
        table = backupTable();
        tableIsBackup = true;
    }
    if (!table) {
        Note(note, DVDDEC_LOG_ERROR, "no readable title table");
        return titles;
    }
    titles.resize(table->titles.size());
    for (size_t i = 0; i < table->titles.size(); ++i) {
        titles[i] = DescribeEntry(info, *table, i);
        // The order of the tests matters: backupTable() reads the backup copy, so it is called
        // only after the main table's entry has failed.
        if (!titles[i] && !tableIsBackup && backupTable())
            titles[i] = DescribeEntry(info, *backupTable(), i);
        if (!titles[i])
            Note(note, DVDDEC_LOG_WARNING, "title %d: its IFO data is damaged",
                 static_cast<int>(i) + 1);
    }
    return titles;
}

// Each byte holds two decimal digits, and the frame byte keeps its count in the low six bits. 01
// 02 03 with a frame byte of 0x52 means 12 frames at 25 per second: 3723.48 seconds. Rate 3 counts
// 30000/1001 frames per second, so 0xD5 adds 15 frames, or 0.5005 seconds.
double DvdTimeSeconds(uint8_t hour, uint8_t minute, uint8_t second, uint8_t frames) {
    auto bcd = [](uint8_t value) { return (value >> 4) * 10 + (value & 0x0f); };
    double seconds = bcd(hour) * 3600.0 + bcd(minute) * 60.0 + bcd(second);
    int count = bcd(frames & 0x3f);
    switch (frames >> 6) {
        case 1:
            seconds += count / 25.0;
            break;
        case 3:
            seconds += count * 1001.0 / 30000.0;
            break;
        default:
            break;  // no valid rate: whole seconds only
    }
    return seconds;
}

// FillAudio passes stream numbers 0 to 7, so AC-3 takes 0x80 to 0x87 and DTS starts right after at
// 0x88. It drops a stream whose id is 0.
int AudioStreamId(int audioFormat, int streamNumber) {
    switch (audioFormat) {
        case 0:
            return 0x80 + streamNumber;  // AC-3
        case 2:
        case 3:
            return 0xC0 + streamNumber;  // MPEG audio
        case 4:
            return 0xA0 + streamNumber;  // LPCM
        case 6:
            return 0x88 + streamNumber;  // DTS
        default:
            return 0;
    }
}

TitleList ParseTitles(const Buffer& vmg, const std::vector<Buffer>& titleSets) {
    // Static because the lambda returns a reference, which must stay valid after the call.
    static const Buffer kNone;
    // The explicit return type matters: a deduced one would copy the buffer and leave InfoSource
    // with a reference to a temporary. The backup flag is ignored, so a retry sees the same bytes
    // and fails again.
    InfoSource info = [&](int titleSet, bool) -> const Buffer& {
        if (titleSet == 0) return vmg;
        return size_t(titleSet) < titleSets.size() ? titleSets[titleSet] : kNone;
    };
    return DescribeDisc(info, nullptr);
}

}  // namespace dvddec
