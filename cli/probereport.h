// --probe: each imported item as one JSON line, its fields named as the
// item's, with the source's tracks and chapters. --print-options: each
// converting item's encoder records as one JSON line.
#pragma once

#include <string>

#include "conversion/optionbuilder.h"
#include "sources/fileimport.h"

namespace qvconvert {

// A file item.
std::string ProbeLine(const TDVDItem& item);
// A DVD title: the file fields, then its title and the locator it is read by.
std::string DvdProbeLine(const TDVDItem& item, const std::string& dvdPath);

// The input and output records the encoder would be given for the item;
// the builder writes its resolved values back into it.
std::string OptionsLine(TDVDItem& item, const TBatchValues& batch);

}  // namespace qvconvert
