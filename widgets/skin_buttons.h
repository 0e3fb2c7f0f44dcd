#pragma once

// Picture strips of the buttons: four looks side by side (normal, hover,
// pressed, disabled), each drawn from one description.

#include "widgets/skin_paint.h"

namespace skin {

enum class ButtonStyle {
    Tool,            // toolbar button: glyph above caption
    ToolSplitLeft,   // toolbar button joined to a menu arrow on its right
    ToolSplitRight,  // the menu arrow part of a split button
    Round,           // transport button: a round face
    RoundAccent,     // transport button that leads (play)
    Big,             // the round convert button
    BigDanger,       // the round cancel button
    Ghost,           // glyph only, a soft plate on hover
    Pill,            // text button
    PillPrimary,     // text button that confirms
    Window,          // title bar button
    WindowClose,     // title bar close button
    Strip,           // the long expand/collapse strip
    Marker,          // timeline marker pin
    Toggle,          // flat toggle: the pressed look is the "down" state
};

struct ButtonDesign {
    int w = 0;
    int h = 0;
    ButtonStyle style = ButtonStyle::Tool;
    Glyph glyph = Glyph::None;
    QString caption;
    bool caret = false;  // small menu arrow after the caption
};

QImage ButtonStrip(const ButtonDesign& design);
void PaintButtonLook(QPainter& p, const QRectF& r, const ButtonDesign& design, int look);

// Three looks (normal, pointed, selected) of a page switch of 99 x 46.
QImage PageTabStrip(Glyph glyph, const QString& caption);

}  // namespace skin
