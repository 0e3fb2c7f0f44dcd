#pragma once

// Profile icons (82 x 107 cards: a device outline or a format badge with its
// name) and the 16 x 16 category icons of the profile bar.

#include "widgets/skin_paint.h"

namespace skin {

constexpr int kProfileIconWidth = 82;
constexpr int kProfileIconHeight = 107;
constexpr int kCategoryCount = 13;

// Empty for an icon name the program does not carry (case-insensitive match).
QImage ProfileCard(const QString& iconName);
bool HasProfileCard(const QString& iconName);
QStringList ProfileCardNames();

// Page 0 is the recent list, 1..12 the categories; other numbers: empty.
QImage CategoryGlyph(int page);

}  // namespace skin
