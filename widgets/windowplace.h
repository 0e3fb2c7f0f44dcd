// Where a resizable window reopens: the place it was left at, while that is
// still on one of the screens (a monitor may have gone).
#pragma once

#include <QRect>

class QWidget;

// Sizes and moves `window` to `stored` (maximised when asked) and returns
// true, when enough of it lies on a screen with its title bar; else false.
bool RestoreWindowPlace(QWidget& window, const QRect& stored, bool maximized);
