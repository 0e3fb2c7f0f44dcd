// Names of the ISO 639-1 language codes that DVD attributes carry.
#pragma once

#include <cstdint>
#include <string>

namespace dvddec {

// The English name of a DVD language code (first letter in the high byte),
// the two letters themselves when the code is well formed but not listed,
// and "???" when there is no usable code.
std::string LanguageText(uint16_t code);

}  // namespace dvddec
