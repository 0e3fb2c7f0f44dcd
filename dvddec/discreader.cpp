#include "dvddec/discreader.h"

#include <algorithm>

#include "dvddec/dvdowners.h"
#include "dvddec/sourcecheck.h"

namespace dvddec {
namespace {

constexpr size_t kMaxInfoFile = 32u << 20;  // IFO files are a few MB at most

Buffer ReadInfoFile(dvd_reader_t* reader, int titleSet, bool backup) {
    FilePtr file(
        DVDOpenFile(reader, titleSet, backup ? DVD_READ_INFO_BACKUP_FILE : DVD_READ_INFO_FILE));
    if (!file) return {};
    ssize_t blocks = DVDFileSize(file.get());
    if (blocks <= 0) return {};
    Buffer bytes(std::min(size_t(blocks) * kSector, kMaxInfoFile));
    ssize_t got = DVDReadBytes(file.get(), bytes.data(), bytes.size());
    if (got <= 0) return {};
    bytes.resize(static_cast<size_t>(got));
    return bytes;
}

}  // namespace

const Buffer& InfoFiles::Get(int titleSet, bool backup) {
    static const Buffer kNone;
    if (titleSet < 0 || titleSet > kMaxTitleSets) return kNone;
    Cached& slot = cache_[size_t(titleSet) * 2 + (backup ? 1 : 0)];
    if (!slot.read) {
        slot.read = true;
        slot.bytes = ReadInfoFile(reader_, titleSet, backup);
    }
    return slot.bytes;
}

TitleList ReadTitles(const std::string& sourcePath, const dvd_logger_cb* logger,
                     const NoteSink& note) {
    // libdvdread reports a missing path on stderr itself, and would wait
    // for ever on a FIFO: we look first and say it here.
    if (std::string problem = DiscSourceProblem(sourcePath); !problem.empty()) {
        if (note) note(DVDDEC_LOG_ERROR, sourcePath + " " + problem);
        return {};
    }
    ReaderPtr reader(DVDOpen2(nullptr, logger, sourcePath.c_str()));
    if (!reader) return {};

    InfoFiles files(reader.get());
    return DescribeDisc(files.Source(), note);
}

}  // namespace dvddec
