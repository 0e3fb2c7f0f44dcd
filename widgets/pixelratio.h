// Pictures at the pixel ratio of the screen a window is on, drawn again when
// the window comes to a screen of another ratio.
#pragma once

#include <QString>
#include <functional>

class QLabel;
class QWidget;
class TKuvButton;

// Shows the skin's picture `name` at the widget's pixel ratio and remembers
// the name, so that RedrawSkinPictures draws it again.
void ShowSkinPicture(TKuvButton* button, const QString& name);
void ShowSkinPicture(QLabel* label, const QString& name);
// The same with the button's looks drawn `width` wide (a strip that follows
// its window's width); the width is remembered with the name.
void ShowSkinPicture(TKuvButton* button, const QString& name, int width);

// Draws every picture ShowSkinPicture placed inside `window` again at the
// window's pixel ratio.
void RedrawSkinPictures(QWidget* window);

// Calls `redraw` whenever `window` comes to a screen of another pixel ratio
// than the one it was last drawn for.
void WatchPixelRatio(QWidget* window, std::function<void()> redraw);
