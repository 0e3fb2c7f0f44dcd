#include "dvddec/titlereader.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "dvddec/dvdowners.h"
#include "dvddec/languages.h"

namespace dvddec {
namespace {

constexpr int kMaxTitles = 99;  // a DVD title table holds at most 99 titles

void Note(const LogTarget& log, dvd_logger_level_t level, const char* format, ...) {
    if (!log.callbacks || !log.callbacks->pf_log) return;
    va_list args;
    va_start(args, format);
    log.callbacks->pf_log(log.opaque, level, format, args);
    va_end(args);
}

int Bcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0f); }

void CopyText(char (&target)[64], const std::string& text) {
    std::memset(target, 0, sizeof target);
    std::memcpy(target, text.data(), std::min(text.size(), sizeof target - 1));
}

// The PGC and cell range of one chapter (a program of a PGC), checked
// against the tables they index.
struct ChapterCells {
    const pgc_t* pgc = nullptr;
    int firstCell = 0;  // 1-based, inclusive
    int lastCell = 0;
};

std::optional<ChapterCells> LocateChapter(const pgcit_t& pgcit, const ptt_info_t& ptt) {
    if (!pgcit.pgci_srp || ptt.pgcn < 1 || ptt.pgcn > pgcit.nr_of_pgci_srp) return std::nullopt;
    const pgc_t* pgc = pgcit.pgci_srp[ptt.pgcn - 1].pgc;
    if (!pgc || !pgc->program_map || !pgc->cell_playback) return std::nullopt;
    if (ptt.pgn < 1 || ptt.pgn > pgc->nr_of_programs) return std::nullopt;
    ChapterCells cells;
    cells.pgc = pgc;
    cells.firstCell = pgc->program_map[ptt.pgn - 1];
    cells.lastCell =
        ptt.pgn < pgc->nr_of_programs ? pgc->program_map[ptt.pgn] - 1 : pgc->nr_of_cells;
    if (cells.firstCell < 1 || cells.lastCell > pgc->nr_of_cells ||
        cells.firstCell > cells.lastCell)
        return std::nullopt;
    return cells;
}

double ChapterSeconds(const ChapterCells& cells) {
    double seconds = 0;
    for (int c = cells.firstCell; c <= cells.lastCell; ++c) {
        const cell_playback_t& cell = cells.pgc->cell_playback[c - 1];
        // Only the first angle of an angle block plays.
        if (cell.block_type == BLOCK_TYPE_ANGLE_BLOCK && cell.block_mode != BLOCK_MODE_FIRST_CELL)
            continue;
        seconds += DvdTimeSeconds(cell.playback_time);
    }
    return seconds;
}

void FillVideo(const video_attr_t& video, TDVDTitleInfo& info) {
    bool pal = video.video_format == 1;
    int height = pal ? 576 : 480;
    switch (video.picture_size) {
        case 0: info.Width = 720; info.Height = height; break;
        case 1: info.Width = 704; info.Height = height; break;
        case 2: info.Width = 352; info.Height = height; break;
        default: info.Width = 352; info.Height = height / 2; break;
    }
    switch (video.display_aspect_ratio) {
        case 0: info.AspectCode = 0; break;
        case 3: info.AspectCode = 1; break;
        default: info.AspectCode = 2; break;  // reserved values: unknown
    }
}

void FillAudio(const vtsi_mat_t& mat, const pgc_t& pgc, TDVDTitleInfo& info) {
    int streams = std::min<int>(mat.nr_of_vts_audio_streams, DVD_MAX_AUDIO);
    for (int i = 0; i < streams; ++i) {
        uint16_t control = pgc.audio_control[i];
        if (!(control & 0x8000)) continue;  // not present in this title
        const audio_attr_t& attr = mat.vts_audio_attr[i];
        int id = AudioStreamId(attr.audio_format, (control >> 8) & 0x07);
        if (id == 0) continue;
        TDVDAudioInfo& entry = info.Audio[info.AudioCount++];
        entry.ID = id;
        entry.Channels = attr.channels + 1;
        CopyText(entry.Language, attr.lang_type == 1 ? LanguageText(attr.lang_code) : "???");
    }
}

void FillSubtitles(const vtsi_mat_t& mat, const pgc_t& pgc, TDVDTitleInfo& info) {
    int streams = std::min<int>(mat.nr_of_vts_subp_streams, DVD_MAX_SUBTITLES);
    for (int i = 0; i < streams; ++i) {
        uint32_t control = pgc.subp_control[i];
        if (!(control & 0x80000000u)) continue;
        // The stream shown for the title's own shape: 4:3, else the wide one.
        int number = info.AspectCode == 1 ? (control >> 16) & 0x1f : (control >> 24) & 0x1f;
        const subp_attr_t& attr = mat.vts_subp_attr[i];
        TDVDSubtitleInfo& entry = info.Subtitles[info.SubtitleCount++];
        entry.ID = 0x20 + number;
        CopyText(entry.Language, attr.type == 1 ? LanguageText(attr.lang_code) : "???");
    }
}

std::optional<TDVDTitleInfo> DescribeTitle(int number, const title_info_t& entry,
                                           const ifo_handle_t* vts, const LogTarget& log) {
    if (!vts || !vts->vtsi_mat || !vts->vts_ptt_srpt || !vts->vts_pgcit) {
        Note(log, DVD_LOGGER_LEVEL_WARN, "title %d: its title set cannot be read", number);
        return std::nullopt;
    }
    const vts_ptt_srpt_t& pttTable = *vts->vts_ptt_srpt;
    if (!pttTable.title || entry.vts_ttn < 1 || entry.vts_ttn > pttTable.nr_of_srpts) {
        Note(log, DVD_LOGGER_LEVEL_WARN, "title %d: no chapter table", number);
        return std::nullopt;
    }
    const ttu_t& chapters = pttTable.title[entry.vts_ttn - 1];
    if (chapters.nr_of_ptts < 1 || !chapters.ptt) {
        Note(log, DVD_LOGGER_LEVEL_WARN, "title %d: no chapters", number);
        return std::nullopt;
    }

    TDVDTitleInfo info;
    std::memset(&info, 0, sizeof info);
    const pgc_t* firstPgc = nullptr;
    for (int k = 0; k < chapters.nr_of_ptts; ++k) {
        auto cells = LocateChapter(*vts->vts_pgcit, chapters.ptt[k]);
        if (!cells) {
            Note(log, DVD_LOGGER_LEVEL_WARN, "title %d: chapter %d points outside the title set",
                 number, k + 1);
            return std::nullopt;
        }
        if (!firstPgc) firstPgc = cells->pgc;
        info.Length += ChapterSeconds(*cells);
    }
    info.ChapterCount = chapters.nr_of_ptts;
    FillVideo(vts->vtsi_mat->vts_video_attr, info);
    FillAudio(*vts->vtsi_mat, *firstPgc, info);
    FillSubtitles(*vts->vtsi_mat, *firstPgc, info);
    return info;
}

}  // namespace

double DvdTimeSeconds(const dvd_time_t& time) {
    double seconds = Bcd(time.hour) * 3600.0 + Bcd(time.minute) * 60.0 + Bcd(time.second);
    int frames = Bcd(time.frame_u & 0x3f);
    switch (time.frame_u >> 6) {
        case 1: seconds += frames / 25.0; break;
        case 3: seconds += frames * 1001.0 / 30000.0; break;
        default: break;  // no valid rate: whole seconds only
    }
    return seconds;
}

int AudioStreamId(int audioFormat, int streamNumber) {
    switch (audioFormat) {
        case 0: return 0x80 + streamNumber;  // AC-3
        case 2:
        case 3: return 0xC0 + streamNumber;  // MPEG audio
        case 4: return 0xA0 + streamNumber;  // LPCM
        case 6: return 0x88 + streamNumber;  // DTS
        default: return 0;
    }
}

TitleList ReadTitles(const std::string& sourcePath, const LogTarget& log) {
    TitleList titles;
    ReaderPtr reader(DVDOpen2(log.opaque, log.callbacks, sourcePath.c_str()));
    if (!reader) return titles;
    IfoPtr vmg(ifoOpen(reader.get(), 0));
    if (!vmg || !vmg->vmgi_mat || !vmg->tt_srpt || !vmg->tt_srpt->title) {
        Note(log, DVD_LOGGER_LEVEL_ERROR, "no readable title table in %s", sourcePath.c_str());
        return titles;
    }
    const tt_srpt_t& table = *vmg->tt_srpt;
    int titleCount = std::min<int>(table.nr_of_srpts, kMaxTitles);
    int setCount = vmg->vmgi_mat->vmg_nr_of_title_sets;

    // Each title set is read once, when its first title asks for it.
    std::vector<IfoPtr> sets(setCount + 1);
    std::vector<bool> tried(setCount + 1, false);
    titles.resize(titleCount);
    for (int i = 0; i < titleCount; ++i) {
        const title_info_t& entry = table.title[i];
        if (entry.title_set_nr < 1 || entry.title_set_nr > setCount) {
            Note(log, DVD_LOGGER_LEVEL_WARN, "title %d: title set %d does not exist", i + 1,
                 entry.title_set_nr);
            continue;
        }
        int set = entry.title_set_nr;
        if (!tried[set]) {
            tried[set] = true;
            sets[set].reset(ifoOpen(reader.get(), set));
        }
        titles[i] = DescribeTitle(i + 1, entry, sets[set].get(), log);
    }
    return titles;
}

}  // namespace dvddec
