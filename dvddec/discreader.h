// Reading the title records of a disc through libdvdread's file access:
// a disc device, a VIDEO_TS folder (or its parent) or a UDF image.
#pragma once

#include <dvdread/dvd_reader.h>

#include <string>

#include "dvddec/titlereader.h"

namespace dvddec {

// The IFO and BUP files of an open disc, each read once when first asked
// for (an unreadable one is empty). Lives no longer than its reader.
class InfoFiles {
public:
    explicit InfoFiles(dvd_reader_t* reader) : reader_(reader), cache_(2 * (kMaxTitleSets + 1)) {}
    const Buffer& Get(int titleSet, bool backup);
    InfoSource Source() {
        return [this](int titleSet, bool backup) -> const Buffer& { return Get(titleSet, backup); };
    }

private:
    struct Cached {
        bool read = false;
        Buffer bytes;
    };
    dvd_reader_t* reader_;
    std::vector<Cached> cache_;
};

// An unreadable source gives an empty list. libdvdread's messages go to
// `logger`, ours to `note`; neither writes to the console.
TitleList ReadTitles(const std::string& sourcePath, const dvd_logger_cb* logger,
                     const NoteSink& note);

}  // namespace dvddec
