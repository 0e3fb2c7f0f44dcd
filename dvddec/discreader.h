// Reading the title records of a disc through libdvdread's file access:
// a disc device, a VIDEO_TS folder (or its parent) or a UDF image.
#pragma once

#include <dvdread/dvd_reader.h>

#include <string>

#include "dvddec/titlereader.h"

namespace dvddec {

// An unreadable source gives an empty list. libdvdread's messages go to
// `logger`, ours to `note`; neither writes to the console.
TitleList ReadTitles(const std::string& sourcePath, const dvd_logger_cb* logger,
                     const NoteSink& note);

}  // namespace dvddec
