// --probe: each imported item as one JSON line, its fields named as the
// item's, with the source's tracks and chapters.
#pragma once

#include <string>

#include "sources/fileimport.h"

namespace qvconvert {

// A file item.
std::string ProbeLine(const TDVDItem& item);
// A DVD title: the file fields, then its title and the locator it is read by.
std::string DvdProbeLine(const TDVDItem& item, const std::string& dvdPath);

}  // namespace qvconvert
