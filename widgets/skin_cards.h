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
// Puts a small codec label ("XviD", "720p") on a card in its page's hue, at
// the stage's top right corner, so profiles that share an icon tell apart.
void StampCodecBadge(QImage& card, const QString& iconName, const QString& badge);

// Page 0 is the recent list, 1..12 the categories; other numbers: empty.
QImage CategoryGlyph(int page);

}  // namespace skin
