#pragma once

// Window backgrounds, the welcome picture, the splash and the list pictures.

#include "widgets/skin_paint.h"

namespace skin {

QImage MainBackground(int height);  // 877 x 516 (collapsed) or 877 x 680 (expanded)
// The same at a larger window size; `tall` with the settings panel.
QImage MainBackground(int width, int height, bool tall);
// The collapsed background cut from the expanded one (the same pixels, cheaper).
QImage MainCollapsedFrom(const QImage& tall);
QImage WelcomePicture();   // 860 x 286
QImage Splash();           // 450 x 220
QImage AboutBackground();  // 431 x 280
QImage WaitBackground();   // 353 x 93
QImage DialogBackground(int w, int h, Glyph glyph, const QString& title);
QImage EditBackground();                         // 750 x 608
QImage EditBackground(int width, int height);    // at least 750 x 608
QImage ProfileBarStrip();                        // 2488 x 21
QImage ListRow(bool current);                    // 528 x 118
QImage CheckBox(bool checked, bool currentRow);  // 36 x 36
QImage ProgressFill(bool finished);              // 1 x 15
QImage ListMarks();  // 96 x 29: effects (current), effects, crop (current), crop
QImage SolidBar(int w, int h, const QColor& top, const QColor& bottom);

// The program's mark: a rounded tile with a play arrow cut by a swoosh.
void DrawLogoMark(QPainter& p, const QRectF& box);

}  // namespace skin
