/*
 * Paints the button strips and the page tabs of the windows. ButtonStrip sizes an image for the
 * current scale, translates the caption and has PaintButtonLook paint the four looks into cells
 * side by side; that function picks the painter for the design's style. The painters work in
 * logical coordinates within the cell they are given, and most start from the normal colours and
 * let the look override them. They leave their pen and brush set on the painter, which is why
 * ButtonStrip saves and restores it around each cell. PageTabStrip is separate and draws three
 * looks in its own loop.
 */
#include "widgets/skin_buttons.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace skin {
namespace {

// The values are the positions of the looks in a strip, and ButtonStrip passes its loop counter as
// the look. Renumbering them would change which cell shows which state.
enum Look { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

// Colour of a glyph that stands on a tool or ghost button. The default covers the normal look.
QColor GlyphColour(int look) {
    switch (look) {
        case kHover:
            return colour::kAccentLight;
        case kPressed:
            return colour::kAccent;
        case kDisabled:
            return colour::kTextOff;
        default:
            return colour::kGlyph;
    }
}

// Differs from GlyphColour under the pointer: the caption turns white while the glyph takes the
// light accent.
QColor CaptionColour(int look) {
    switch (look) {
        case kHover:
            return Qt::white;
        case kPressed:
            return colour::kAccentLight;
        case kDisabled:
            return colour::kTextOff;
        default:
            return colour::kText;
    }
}

// A rounded rectangle with chosen corners rounded.
QPainterPath Plate(const QRectF& r, double radius, bool left, bool right) {
    QPainterPath path;
    // A side that is not rounded gets radius 0. The straight lines then meet exactly in the corner
    // and the curve is skipped, so the outline stays closed either way.
    const double rl = left ? radius : 0, rr = right ? radius : 0;
    path.moveTo(r.left() + rl, r.top());
    path.lineTo(r.right() - rr, r.top());
    // The control point is the square corner itself, which bends the curve towards it. The path
    // runs clockwise from the top left.
    if (rr > 0) path.quadTo(r.right(), r.top(), r.right(), r.top() + rr);
    path.lineTo(r.right(), r.bottom() - rr);
    if (rr > 0) path.quadTo(r.right(), r.bottom(), r.right() - rr, r.bottom());
    path.lineTo(r.left() + rl, r.bottom());
    if (rl > 0) path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - rl);
    path.lineTo(r.left(), r.top() + rl);
    if (rl > 0) path.quadTo(r.left(), r.top(), r.left() + rl, r.top());
    path.closeSubpath();
    return path;
}

void ToolPlate(QPainter& p, const QRectF& r, int look, bool left, bool right) {
    // In the normal and disabled looks a tool button has no plate, and the window's background
    // shows through.
    if (look != kHover && look != kPressed) return;
    const QPainterPath plate = Plate(r, 7, left, right);
    if (look == kHover) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        // A white of low opacity brightens whatever lies behind it, so the plate needs no
        // knowledge of the background.
        g.setColorAt(0, QColor(255, 255, 255, 30));
        g.setColorAt(1, QColor(255, 255, 255, 14));
        p.fillPath(plate, g);
        p.setPen(QPen(QColor(255, 255, 255, 34), 1));
    } else {
        p.fillPath(plate, Alpha(colour::kAccent, 0.22));
        p.setPen(QPen(Alpha(colour::kAccent, 0.55), 1));
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(plate);
}

// Paints a tool button: a plate under the pointer, then a glyph above a caption, or a centred
// glyph if there is no caption. The two split styles are halves of one button and leave out margin
// and rounding on the side where they meet.
void PaintTool(QPainter& p, const QRectF& r, const ButtonDesign& s, int look) {
    const bool splitLeft = s.style == ButtonStyle::ToolSplitLeft;
    const bool splitRight = s.style == ButtonStyle::ToolSplitRight;
    // A whole button keeps 3.5 free on both sides. A left half 127 wide runs from 3.5 to 126.5,
    // and a right half 37 wide from 0.5 to 33.5, so the plates meet at the seam. The half units
    // put a line one unit wide on whole pixels at scale 1.
    const QRectF plateRect(r.left() + (splitRight ? 0.5 : 3.5), r.top() + 3.5,
                           r.width() - (splitRight  ? 4
                                        : splitLeft ? 4
                                                    : 7),
                           r.height() - 7);
    ToolPlate(p, plateRect, look, !splitRight, !splitLeft);
    // The divider between the halves belongs to the right one and is drawn in all looks, brighter
    // while hovered or pressed. At a height of 62 it runs from 14 to 48.
    if (splitRight) {
        p.setPen(QPen(
            look == kHover || look == kPressed ? QColor(255, 255, 255, 40) : colour::kPanelBorder,
            1));
        p.drawLine(QPointF(r.left() + 0.5, r.top() + 14), QPointF(r.left() + 0.5, r.bottom() - 14));
    }
    // A pressed button moves its contents down by one unit; the plate stays in place.
    const double shift = look == kPressed ? 1 : 0;
    const QColor gc = GlyphColour(look);
    if (s.caption.isEmpty()) {
        // The glyph is at most 26 wide and keeps 5 free at each side of a narrow button. With a
        // caret it moves up by 4: in a button 62 high it spans 14 to 40, and the caret follows
        // from 41 to 53.
        const double g = std::min(r.width() - 10, 26.0);
        QRectF box(r.center().x() - g / 2, r.center().y() - g / 2 + shift - (s.caret ? 4 : 0), g,
                   g);
        DrawGlyph(p, s.glyph, box, gc);
        if (s.caret)
            DrawGlyph(p, Glyph::Caret, QRectF(r.center().x() - 6, box.bottom() + 1, 12, 12), gc);
        return;
    }
    // These offsets are fixed and fit the height of 62 used by the tool buttons in the picture
    // table: glyph from 8 to 34, caption from 37 to 54.
    const QRectF glyphBox(r.center().x() - 13, r.top() + 8 + shift, 26, 26);
    DrawGlyph(p, s.glyph, glyphBox, gc);
    DrawText(p, QRectF(r.left(), r.top() + 37 + shift, r.width(), 17), s.caption,
             UiFont(12.5, true), CaptionColour(look));
}

// Paints a round button; lead selects the accent face with a white glyph. The look tests come
// after the base colours because each may replace them, and pressed looks the same for both kinds.
void PaintRound(QPainter& p, const QRectF& r, const ButtonDesign& s, int look, bool lead) {
    // A cell of 37 x 36 gives a face of 32 and, at half of that, a glyph of 16.
    const double d = std::min(r.width(), r.height()) - 4;
    const QRectF face(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    QColor fill = colour::kRaised, glyph = colour::kText;
    if (lead) fill = colour::kAccent, glyph = Qt::white;
    if (look == kHover) fill = lead ? colour::kAccentLight : colour::kRaisedHover;
    if (look == kHover && !lead) glyph = Qt::white;
    if (look == kPressed) fill = colour::kAccentDark, glyph = Qt::white;
    if (look == kDisabled) fill = colour::kPanel, glyph = colour::kTextOff;
    p.setPen(look == kDisabled ? QPen(colour::kPanelBorder, 1) : Qt::NoPen);
    QLinearGradient g(face.topLeft(), face.bottomLeft());
    // A factor of 100 leaves the colour as it is, so a disabled face is flat while the others are
    // lighter at the top.
    g.setColorAt(0, fill.lighter(look == kDisabled ? 100 : 112));
    g.setColorAt(1, fill);
    p.setBrush(g);
    p.drawEllipse(face);
    const double gs = d * 0.5;
    DrawGlyph(p, s.glyph, QRectF(face.center().x() - gs / 2, face.center().y() - gs / 2, gs, gs),
              glyph);
}

void PaintBig(QPainter& p, const QRectF& r, const ButtonDesign& s, int look, bool danger) {
    const QColor base = danger ? colour::kDanger : colour::kAccent;
    const QColor dark = danger ? colour::kDangerDark : colour::kAccentDark;
    // The 12 taken off leave a ring of 6 for the halo: a cell of 104 gives a face of 92, and the
    // halo's radius of 46 + 6 = 52 just reaches the edge of the cell.
    const double d = std::min(r.width(), r.height()) - 12;
    const QRectF face(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    if (look != kDisabled) {
        // A soft halo; stronger under the pointer.
        QRadialGradient halo(face.center(), d / 2 + 6);
        const double a = look == kHover ? 0.45 : 0.22;
        // The fade begins at 0.80 of the radius, 41.6 of 52, which is under the face with its
        // radius of 46. The visible ring is therefore already fading where it leaves the edge.
        halo.setColorAt(0.80, Alpha(base, a));
        halo.setColorAt(1.0, Alpha(base, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(face.center(), d / 2 + 6, d / 2 + 6);
    }
    // Hover moves the whole gradient up, with the base colour at the bottom; pressed moves it
    // down, starting from the dark colour. Disabled drops the hue, so Convert and Cancel look
    // alike then.
    QColor top = base.lighter(118), bottom = dark;
    if (look == kHover) top = base.lighter(135), bottom = base;
    if (look == kPressed) top = dark, bottom = dark.darker(115);
    if (look == kDisabled) top = colour::kRaised, bottom = colour::kPanel;
    QLinearGradient g(face.topLeft(), face.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(QPen(look == kDisabled ? colour::kPanelBorder : QColor(255, 255, 255, 60), 1));
    p.drawEllipse(face);
    const QColor ink = look == kDisabled ? colour::kTextOff : QColor(Qt::white);
    const double shift = look == kPressed ? 1 : 0;
    const double gs = d * 0.36;
    DrawGlyph(p, s.glyph, QRectF(face.center().x() - gs / 2, face.top() + d * 0.2 + shift, gs, gs),
              ink);
    // A long caption (another language's) gets a smaller font, not cut edges.
    QFont font = UiFont(std::max(11.0, d * 0.14), true);
    // Goes down one pixel at a time until the caption fits 0.86 of the face, about 79 of 92, or
    // the font is down to 8 pixels. The circle is narrower at the caption's height than at its
    // middle, hence the margin.
    while (font.pixelSize() > 8 && QFontMetricsF(font).horizontalAdvance(s.caption) > d * 0.86)
        font.setPixelSize(font.pixelSize() - 1);
    // The caption line takes 0.6 to 0.78 of the face's height, below the glyph, which ends at
    // 0.56.
    DrawText(p, QRectF(face.left(), face.top() + d * 0.6 + shift, d, d * 0.18), s.caption, font,
             ink);
}

// Paints a bare glyph that gets a plate under the pointer or when pressed. The hover glyph is
// white here, not the light accent that GlyphColour would give.
void PaintGhost(QPainter& p, const QRectF& r, const ButtonDesign& s, int look) {
    if (look == kHover || look == kPressed) {
        const QRectF plate = r.adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(look == kHover ? QColor(255, 255, 255, 26) : Alpha(colour::kAccent, 0.28));
        p.drawRoundedRect(plate, 5, 5);
    }
    const QColor c = look == kHover ? QColor(Qt::white) : GlyphColour(look);
    // The smallest of the three limits counts: a cell of 26 x 24 gives 20, and a narrow one of 13
    // x 36 gives 11.
    const double g = std::min(r.width() - 2, std::min(r.height() - 4, 22.0));
    DrawGlyph(p, s.glyph, QRectF(r.center().x() - g / 2, r.center().y() - g / 2, g, g), c);
}

// Paints a flat rounded button whose glyph, caption and caret are centred together as one group.
// Primary changes the colours of the normal and hover looks; pressed and disabled are the same for
// both kinds.
void PaintPill(QPainter& p, const QRectF& r, const ButtonDesign& s, int look, bool primary) {
    const QRectF plate = r.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = primary ? colour::kAccent : colour::kRaised;
    QColor line = primary ? colour::kAccentLight : colour::kPanelBorder.lighter(120);
    QColor ink = primary ? QColor(Qt::white) : colour::kText;
    if (look == kHover) {
        fill = primary ? colour::kAccentLight : colour::kRaisedHover;
        line = colour::kAccentLight;
        ink = Qt::white;
    } else if (look == kPressed) {
        fill = colour::kAccentDark;
        line = colour::kAccent;
        ink = Qt::white;
    } else if (look == kDisabled) {
        fill = colour::kPanel;
        line = colour::kPanelBorder;
        ink = colour::kTextOff;
    }
    QLinearGradient g(plate.topLeft(), plate.bottomLeft());
    g.setColorAt(0, fill.lighter(look == kDisabled ? 100 : 110));
    g.setColorAt(1, fill);
    p.setBrush(g);
    p.setPen(QPen(line, 1));
    p.drawRoundedRect(plate, 5, 5);
    // At a height of 25 the limit of 12 applies; lower buttons get half their height.
    const QFont font = UiFont(std::min(12.0, r.height() * 0.5), true);
    const QFontMetricsF fm(font);
    const double glyphW = s.glyph == Glyph::None ? 0 : r.height() * 0.62;
    const double caretW = s.caret ? 10 : 0;
    // The gap is there only between a glyph and a caption, so a button with a glyph alone stays
    // centred.
    const double gap = (glyphW > 0 && !s.caption.isEmpty()) ? 5 : 0;
    const double textW = fm.horizontalAdvance(s.caption);
    const double total = glyphW + gap + textW + caretW;
    // With a height of 25 the glyph takes 15.5 and the gap 5. A caption 30 wide makes a total of
    // 50.5, which starts at 11.25 in a cell of 73.
    double x = r.center().x() - total / 2;
    if (glyphW > 0) {
        DrawGlyph(p, s.glyph, QRectF(x, r.center().y() - glyphW / 2, glyphW, glyphW), ink);
        x += glyphW + gap;
    }
    // The box is one unit wider than the measured text, so rounding does not cut the last letter.
    // The text is left aligned because x already holds the centring.
    DrawText(p, QRectF(x, r.top(), textW + 1, r.height()), s.caption, font, ink,
             Qt::AlignLeft | Qt::AlignVCenter);
    x += textW;
    if (s.caret) DrawGlyph(p, Glyph::Caret, QRectF(x + 1, r.center().y() - 5, 10, 10), ink);
}

// Paints a window control, with a plate under the pointer or when pressed. Close turns that plate
// to the danger colours; the glyph is white on either plate.
void PaintWindowButton(QPainter& p, const QRectF& r, const ButtonDesign& s, int look, bool close) {
    if (look == kHover || look == kPressed) {
        QColor fill = close ? colour::kDanger : QColor(255, 255, 255, 30);
        if (look == kPressed) fill = close ? colour::kDangerDark : QColor(255, 255, 255, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    }
    QColor c = colour::kTextDim;
    if (look == kHover || look == kPressed) c = Qt::white;
    if (look == kDisabled) c = colour::kTextOff;
    // Limited to 18, so a button 20 high keeps one unit free above and below its glyph.
    const double g = std::min(r.height(), 18.0);
    DrawGlyph(p, s.glyph, QRectF(r.center().x() - g / 2, r.center().y() - g / 2, g, g), c);
}

// Paints a long, low bar with a glyph and caption in its middle. The positions come from the
// cell's width, so a strip that ButtonPicture requests wider gets a longer bar with the contents
// centred again, not stretched.
void PaintStrip(QPainter& p, const QRectF& r, const ButtonDesign& s, int look) {
    QColor fill = QColor(255, 255, 255, 10), ink = colour::kTextDim;
    if (look == kHover) fill = QColor(255, 255, 255, 22), ink = Qt::white;
    if (look == kPressed) fill = Alpha(colour::kAccent, 0.25), ink = colour::kAccentLight;
    if (look == kDisabled) fill = QColor(255, 255, 255, 5), ink = colour::kTextOff;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0, 1, 0, -1), 6, 6);
    const QFont font = UiFont(10, true);
    const double textW = QFontMetricsF(font).horizontalAdvance(s.caption);
    // A bar 15 high gives a glyph of 13; the 6 added below is the space between it and the
    // caption.
    const double g = r.height() - 2;
    const double total = g + 6 + textW;
    const double x = r.center().x() - total / 2;
    DrawGlyph(p, s.glyph, QRectF(x, r.top() + 1, g, g),
              look == kHover ? colour::kAccentLight : ink);
    DrawText(p, QRectF(x + g + 6, r.top(), textW + 2, r.height()), s.caption, font, ink,
             Qt::AlignLeft | Qt::AlignVCenter);
}

// Paints a pin that points down. The design is not passed in, so a glyph or caption set for this
// style has no effect.
void PaintMarker(QPainter& p, const QRectF& r, int look) {
    QColor fill = colour::kAccent;
    if (look == kHover) fill = colour::kAccentLight;
    if (look == kPressed) fill = colour::kAccentDark;
    if (look == kDisabled) fill = colour::kTextOff;
    QPainterPath pin;
    const double w = r.width(), h = r.height();
    pin.moveTo(r.left() + 1.5, r.top() + 2.5);
    pin.quadTo(r.left() + 1.5, r.top() + 0.5, r.left() + 3.5, r.top() + 0.5);
    pin.lineTo(r.right() - 3.5, r.top() + 0.5);
    pin.quadTo(r.right() - 1.5, r.top() + 0.5, r.right() - 1.5, r.top() + 2.5);
    // The sides run straight to 0.62 of the height and then slant to the tip at the middle of the
    // bottom edge. In a cell of 12 x 17 the shoulders are at 10.54 and the tip is at 6, 16.5.
    pin.lineTo(r.right() - 1.5, r.top() + h * 0.62);
    pin.lineTo(r.left() + w / 2, r.bottom() - 0.5);
    pin.lineTo(r.left() + 1.5, r.top() + h * 0.62);
    pin.closeSubpath();
    p.setPen(QPen(fill.darker(130), 1));
    p.setBrush(fill);
    p.drawPath(pin);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
    // Ends at 0.55 of the height, so the light line stays inside the straight part of the pin.
    p.drawLine(QPointF(r.left() + w / 2, r.top() + 3.5),
               QPointF(r.left() + w / 2, r.top() + h * 0.55));
}

// Paints a small square button. The pressed look is filled with the accent and has a light
// outline, so it stands out clearly from the other three.
void PaintToggle(QPainter& p, const QRectF& r, const ButtonDesign& s, int look) {
    QColor fill = colour::kRaised, ink = colour::kGlyph;
    if (look == kHover) fill = colour::kRaisedHover, ink = Qt::white;
    if (look == kPressed) fill = colour::kAccent, ink = Qt::white;
    if (look == kDisabled) fill = colour::kPanel, ink = colour::kTextOff;
    p.setPen(QPen(look == kPressed ? colour::kAccentLight : colour::kPanelBorder, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // A cell of 25 x 26 leaves a glyph of 17, taken from the shorter side so that it stays square.
    const double g = std::min(r.width(), r.height()) - 8;
    DrawGlyph(p, s.glyph, QRectF(r.center().x() - g / 2, r.center().y() - g / 2, g, g), ink);
}

}  // namespace

// Sends one look to the painter of its style; the flag at the end of a call selects the accent,
// danger, primary or close variant. There is no default case, so a style added to the enumeration
// needs a case here, or its cells stay transparent. The painter's pen and brush are changed on
// return.
void PaintButtonLook(QPainter& p, const QRectF& r, const ButtonDesign& s, int look) {
    switch (s.style) {
        case ButtonStyle::Tool:
        case ButtonStyle::ToolSplitLeft:
        case ButtonStyle::ToolSplitRight:
            PaintTool(p, r, s, look);
            break;
        case ButtonStyle::Round:
            PaintRound(p, r, s, look, false);
            break;
        case ButtonStyle::RoundAccent:
            PaintRound(p, r, s, look, true);
            break;
        case ButtonStyle::Big:
            PaintBig(p, r, s, look, false);
            break;
        case ButtonStyle::BigDanger:
            PaintBig(p, r, s, look, true);
            break;
        case ButtonStyle::Ghost:
            PaintGhost(p, r, s, look);
            break;
        case ButtonStyle::Pill:
            PaintPill(p, r, s, look, false);
            break;
        case ButtonStyle::PillPrimary:
            PaintPill(p, r, s, look, true);
            break;
        case ButtonStyle::Window:
            PaintWindowButton(p, r, s, look, false);
            break;
        case ButtonStyle::WindowClose:
            PaintWindowButton(p, r, s, look, true);
            break;
        case ButtonStyle::Strip:
            PaintStrip(p, r, s, look);
            break;
        case ButtonStyle::Marker:
            PaintMarker(p, r, look);
            break;
        case ButtonStyle::Toggle:
            PaintToggle(p, r, s, look);
            break;
    }
}

QImage ButtonStrip(const ButtonDesign& design) {
    // Each look a whole number of device pixels wide, so a button cuts the
    // strip into four equal looks at any scale.
    const double scale = ScaleScope::Current();
    // Rounded up per look, not for the strip as a whole: a look 37 wide at scale 1.25 is 46.25
    // pixels and becomes 47, so the strip is 188 pixels wide.
    const int lookPixels = static_cast<int>(std::ceil(design.w * scale));
    QImage strip(4 * lookPixels, static_cast<int>(std::ceil(design.h * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that the drawing below can use logical units.
    strip.setDevicePixelRatio(scale);
    // A new QImage has undefined pixels, and most looks leave part of their cell unpainted.
    strip.fill(Qt::transparent);
    // The caption in the user's language where a translation is loaded.
    ButtonDesign shown = design;
    if (!design.caption.isEmpty())
        shown.caption = QCoreApplication::translate("Skin", design.caption.toUtf8().constData());
    QPainter p(&strip);
    Prepare(p);
    for (int k = 0; k < 4; ++k) {
        // The cell's first pixel turned back into logical units. In the example with 47 pixels,
        // look 1 starts at 37.6, not 37, and so falls exactly on pixel 47.
        const double left = k * lookPixels / scale;
        p.save();
        // Keeps halos, outlines and long captions out of the neighbouring looks. The restore below
        // removes the clip along with the pen and brush.
        p.setClipRect(QRectF(left, 0, design.w, design.h));
        PaintButtonLook(p, QRectF(left, 0, design.w, design.h), shown, k);
        p.restore();
    }
    return strip;
}

// Draws a page tab in three looks of 99 x 46: normal, pointed and selected. There is no pressed or
// disabled look, so the numbers of Look do not apply here. The caption comes already translated,
// unlike the one in a ButtonDesign.
QImage PageTabStrip(Glyph glyph, const QString& caption) {
    const int w = 99, h = 46;
    QImage strip = NewImage(3 * w, h);
    QPainter p(&strip);
    Prepare(p);
    for (int k = 0; k < 3; ++k) {
        // Two units stay free around each tab, which leaves 95 x 42 for its face.
        const QRectF r(k * w + 2, 2, w - 4, h - 4);
        QColor fill = colour::kRaised, ink = colour::kGlyph, text = colour::kText;
        if (k == 1) fill = colour::kRaisedHover, ink = colour::kAccentLight, text = Qt::white;
        if (k == 2)
            fill = Mix(colour::kPanel, colour::kAccent, 0.28), ink = Qt::white, text = Qt::white;
        p.setPen(QPen(k == 2 ? colour::kAccent : colour::kPanelBorder, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        // The selected tab also gets an accent bar near its lower edge, 14 in from each side and
        // so 67 wide.
        if (k == 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour::kAccent);
            p.drawRoundedRect(QRectF(r.left() + 14, r.bottom() - 4, r.width() - 28, 3), 1.5, 1.5);
        }
        DrawGlyph(p, glyph, QRectF(r.left() + 12, r.center().y() - 11, 22, 22), ink);
        // A caption longer than the English ones is drawn smaller, not cut.
        const QRectF room(r.left() + 38, r.top(), r.width() - 42, r.height());
        // The room beside the glyph is 95 - 42 = 53 wide. The size goes down from 13 in steps of
        // 0.5 until the caption fits or 9 is reached. The search depends on nothing that differs
        // between the looks, so all three end up with the same size.
        double size = 13;
        QFont font = UiFont(size, true);
        while (size > 9 && QFontMetricsF(font).horizontalAdvance(caption) > room.width())
            font = UiFont(size -= 0.5, true);
        DrawText(p, room, caption, font, text, Qt::AlignLeft | Qt::AlignVCenter);
    }
    return strip;
}

}  // namespace skin
