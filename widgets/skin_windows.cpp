/*
 * Draws the program's window backgrounds, start panel, splash and job list parts in code, with
 * gradients, glyphs and text. A typical function makes a fresh image, sets up a painter with
 * Prepare, lays down the body, then cards and recesses, and last the captions, because later steps
 * cover earlier ones. Small helpers supply the shared frame, cards and recesses. The main and edit
 * backgrounds can grow: they are clamped to a designed size, and the surplus shifts or stretches
 * their parts. Strip pictures put several looks side by side at fixed cell widths, which the code
 * that cuts them must match.
 */
#include "widgets/skin_windows.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace skin {
namespace {

// The marks in the title bar depend on this height: a 16 pixel glyph at y 5 and an 18 pixel logo
// at y 4 are both centred in 26. The glow of the about window starts just below it.
constexpr int kTitleHeight = 26;

// A raised panel. The fill is slightly lighter at the top, and the half pixel inset puts the one
// pixel outline on whole pixels inside r, so the card does not spill over its rectangle. Painter
// state is saved and restored, so callers keep their own pen and brush.
void Card(QPainter& p, const QRectF& r, const QColor& fill = colour::kPanel,
          const QColor& line = colour::kPanelBorder, double radius = 8) {
    p.save();
    p.setPen(QPen(line, 1));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, fill.lighter(104));
    g.setColorAt(1, fill);
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

// A sunken field, the counterpart of Card: dark outline, flat fill and a faint light line beneath.
void Recess(QPainter& p, const QRectF& r, const QColor& fill = QColor(0x14, 0x17, 0x1d),
            double radius = 5) {
    p.save();
    p.setPen(QPen(QColor(0x0d, 0x0f, 0x13), 1));
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    // The light line lies in the row just below r, so a recess takes up one pixel more in height
    // than its rectangle. It is shortened by the radius at both ends to stay clear of the rounded
    // corners.
    p.drawLine(QPointF(r.left() + radius, r.bottom() + 0.5),
               QPointF(r.right() - radius, r.bottom() + 0.5));
    p.restore();
}

// The chrome every window shares: body gradient, title bar with the mark and a title.
void WindowOutline(QPainter& p, int w, int h) {
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    // The brush is cleared so that the body already painted stays visible. Pen and brush are not
    // restored, so code that draws afterwards has to set its own.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 5, 5);
}

// The main window's body shades over the tall height in both states, so the
// short background is the top of the tall one.
constexpr int kMainTall = 680;
// The 164 pixels between the two heights make room for the settings card, which runs from 519 to
// 673 in the tall state.
constexpr int kMainShort = 516;

// Paints body, title bar and title, and the outline last so that the title bar does not cover it.
// A logo takes precedence over a glyph; with neither, the title starts at x 10. A shadeHeight of 0
// means the gradient spans the window's own height; a larger one shows just the upper part of a
// longer gradient.
void WindowBase(QPainter& p, int w, int h, const QString& title, Glyph glyph, bool logo,
                int shadeHeight = 0) {
    QLinearGradient body(0, 0, 0, shadeHeight > 0 ? shadeHeight : h);
    body.setColorAt(0, colour::kWindowTop);
    body.setColorAt(1, colour::kWindowBottom);
    p.fillRect(QRect(0, 0, w, h), body);
    p.fillRect(QRect(0, 0, w, kTitleHeight), colour::kTitleBar);
    p.setPen(QPen(QColor(0x0e, 0x10, 0x14), 1));
    // A dark line in the last row of the title bar and a faint light one in the row below make the
    // edge look engraved. Both sit on half pixels so that they fill one row instead of blurring
    // over two.
    p.drawLine(QPointF(0, kTitleHeight - 0.5), QPointF(w, kTitleHeight - 0.5));
    p.setPen(QPen(QColor(255, 255, 255, 10), 1));
    p.drawLine(QPointF(0, kTitleHeight + 0.5), QPointF(w, kTitleHeight + 0.5));
    double x = 10;
    if (logo) {
        DrawLogoMark(p, QRectF(x, 4, 18, 18));
        x += 25;
    } else if (glyph != Glyph::None) {
        DrawGlyph(p, glyph, QRectF(x, 5, 16, 16), colour::kAccentLight);
        x += 23;
    }
    const QFont font = UiFont(13, true);
    // Leaves 100 pixels free at the right for the window's buttons, which are drawn separately.
    DrawText(p, QRectF(x, 0, w - x - 100, kTitleHeight), title, font, colour::kText,
             Qt::AlignLeft | Qt::AlignVCenter);
    // A hairline outline so the rounded window edge reads on any desktop.
    WindowOutline(p, w, h);
}

// The words drawn into the pictures, in the user's language where a
// translation is loaded (before the first picture is drawn).
QString Caption(const char* s) { return QCoreApplication::translate("Skin", s); }

}  // namespace

// All measures are fractions of the box's width, so the mark scales to any size but expects a
// square box. The painter is saved around it because Prepare and the brushes would otherwise carry
// over into the caller's drawing.
void DrawLogoMark(QPainter& p, const QRectF& box) {
    p.save();
    Prepare(p);
    const double s = box.width();
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, colour::kAccentLight);
    g.setColorAt(1, colour::kAccentDark);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(box, s * 0.26, s * 0.26);
    // Two play arrows, one a step behind the other: a picture turning into another.
    const auto arrow = [&](double left) {
        QPainterPath tri;
        tri.moveTo(box.left() + s * left, box.top() + s * 0.27);
        tri.lineTo(box.left() + s * (left + 0.36), box.top() + s * 0.5);
        tri.lineTo(box.left() + s * left, box.top() + s * 0.73);
        tri.closeSubpath();
        return tri;
    };
    // The rear arrow is translucent and drawn first; the solid white one then covers the part
    // where they overlap.
    p.setBrush(QColor(255, 255, 255, 95));
    p.drawPath(arrow(0.22));
    p.setBrush(Qt::white);
    p.drawPath(arrow(0.42));
    p.restore();
}

// The height alone chooses the state here: 516 or less gives the short window, anything above it
// the tall one. A height of 600 therefore counts as tall and is raised to 680.
QImage MainBackground(int height) { return MainBackground(877, height, height > kMainShort); }

QImage MainBackground(int width, int height, bool tall) {
    // The designed picture is 877 wide and 516 (or 680) high; more room goes
    // to the preview (wider and taller) and the list (taller), and the output
    // row and the settings panel move down with the window's bottom.
    const int w = std::max(width, 877);
    const int h = std::max(height, tall ? kMainTall : kMainShort);
    // Because of the clamping neither value is negative. A tall window of 1000 x 780 gives dx 123
    // and dy 100, so the list card moves from x 312 to 435 and the settings card from y 519 to
    // 619.
    const double dx = w - 877, dy = h - (tall ? kMainTall : kMainShort);
    QImage img = NewImage(w, h, colour::kWindowBottom);
    QPainter p(&img);
    Prepare(p);
    // The short state passes its height plus 164 as the shade height, so 516 is shaded over 680
    // just like the tall window. MainCollapsedFrom depends on this match when it cuts the short
    // picture out of the tall one.
    WindowBase(p, w, h, QStringLiteral("Qovinta"), Glyph::None, true,
               tall ? h : h + (kMainTall - kMainShort));
    DrawText(p, QRectF(100, 0, 300, kTitleHeight),
             Caption(QT_TRANSLATE_NOOP("Skin", "Video & DVD Converter")), UiFont(11.5),
             colour::kTextDim, Qt::AlignLeft | Qt::AlignVCenter);

    // Preview: the player's black screen, seek row, transport row.
    Card(p, QRectF(8, 97, 301 + dx, 283 + dy));
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(QColor(0, 0, 0));
    p.drawRoundedRect(QRectF(11.5, 100.5, 293 + dx, 169 + dy), 4, 4);
    // Half of the surplus keeps the faint film glyph in the middle of the growing screen; its
    // centre is at x 158 plus dx / 2, the same as the screen's.
    DrawGlyph(p, Glyph::Film, QRectF(140 + dx / 2, 166 + dy / 2, 36, 36),
              QColor(255, 255, 255, 28));
    p.setPen(QPen(colour::kPanelBorder, 1));
    p.drawLine(QPointF(16, 327.5 + dy), QPointF(301 + dx, 327.5 + dy));

    // The job list: a light sheet in a dark frame.
    Card(p, QRectF(312 + dx, 97, 556, 283 + dy));
    p.setPen(Qt::NoPen);
    p.setBrush(colour::kSurface);
    p.drawRoundedRect(QRectF(315 + dx, 100, 550, 277 + dy), 3, 3);

    // Output row: format and folder, then the convert button's corner.
    Card(p, QRectF(8, 386 + dy, 726 + dx, 101));
    Recess(p, QRectF(94, 439 + dy, 443 + dx, 22));
    if (tall) {
        Card(p, QRectF(8, 519 + dy, 861 + dx, 154));
        DrawText(p, QRectF(20, 521 + dy, 300, 14),
                 Caption(QT_TRANSLATE_NOOP("Skin", "OUTPUT SETTINGS")), UiFont(9.5, true),
                 colour::kTextDim, Qt::AlignLeft | Qt::AlignVCenter);
        p.setPen(QPen(colour::kPanelBorder, 1));
        // Two dividers split the settings card into three rows of controls. They belong to the
        // card and move with dy, like everything inside it.
        for (double y : {578.5, 628.5}) p.drawLine(QPointF(20, y + dy), QPointF(857 + dx, y + dy));
    }
    return img;
}

// Gets the short background by cutting the top off a finished tall one, which saves drawing all
// cards and text again. The result must look the same as MainBackground(kMainShort), so changes to
// the body shade, the outline or the output card have to be made with both in mind.
QImage MainCollapsedFrom(const QImage& tall) {
    const int w = 877;
    const double s = ScaleScope::Current();
    // The shortcut holds for a picture of the designed size at the scale now in force. At another
    // scale or size the cut would fall in the wrong place, so the short picture is drawn from
    // scratch.
    if (tall.devicePixelRatio() != s || tall.deviceIndependentSize() != QSizeF(w, kMainTall))
        return MainBackground(kMainShort);
    // copy counts device pixels, so the height is multiplied by the scale and rounded up: 516 at
    // 1.25 gives 645, and at 1.1 it gives 568 rather than losing part of the last row.
    QImage img = tall.copy(0, 0, tall.width(), static_cast<int>(std::ceil(kMainShort * s)));
    img.setDevicePixelRatio(s);
    QPainter p(&img);
    Prepare(p);
    // Below the output card only the body shade and the window edge are drawn.
    const QRect foot(0, 490, w, kMainShort - 490);
    // The outline is translucent, so drawing it a second time over the upper part would brighten
    // it. The clip limits it to the strip, where the fill has just removed the old side lines.
    p.setClipRect(foot);
    QLinearGradient body(0, 0, 0, kMainTall);
    body.setColorAt(0, colour::kWindowTop);
    body.setColorAt(1, colour::kWindowBottom);
    // The gradient runs over the tall height here too, so the strip joins the kept part above
    // without a visible step.
    p.fillRect(foot, body);
    WindowOutline(p, w, kMainShort);
    return img;
}

// The panel shown while the job list is empty: heading, three numbered steps and a tip. Texts go
// through Caption when the picture is drawn, so after a change of language the picture has to be
// drawn again.
QImage WelcomePicture() {
    const int w = 860, h = 286;
    QImage img = NewImage(w, h, colour::kWindowBottom);
    QPainter p(&img);
    Prepare(p);
    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0, QColor(0x21, 0x27, 0x33));
    bg.setColorAt(1, QColor(0x19, 0x1d, 0x26));
    p.setPen(QPen(colour::kPanelBorder, 1));
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(0.5, 2.5, w - 1, h - 4), 8, 8);
    // The glow's centre lies 40 pixels above the picture, so just its lower part shows as light
    // falling from the top edge. It fades to the same colour at zero alpha, which avoids a visible
    // rim.
    QRadialGradient glow(QPointF(w / 2.0, -40), 420);
    glow.setColorAt(0, Alpha(colour::kAccent, 0.22));
    glow.setColorAt(1, Alpha(colour::kAccent, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRoundedRect(QRectF(1, 3, w - 2, h - 6), 8, 8);

    DrawLogoMark(p, QRectF(w / 2.0 - 150, 26, 34, 34));
    DrawText(p, QRectF(w / 2.0 - 106, 22, 360, 42),
             Caption(QT_TRANSLATE_NOOP("Skin", "Welcome to Qovinta")), UiFont(25, true), Qt::white,
             Qt::AlignLeft | Qt::AlignVCenter);
    DrawText(p, QRectF(0, 66, w, 22),
             Caption(QT_TRANSLATE_NOOP("Skin",
                                       "Convert videos and DVDs for any device in three steps.")),
             UiFont(13.5), colour::kTextDim);

    struct Step {
        Glyph glyph;
        const char* title;
        const char* text;
    };
    // QT_TRANSLATE_NOOP marks the texts for the translation tools and leaves them untranslated;
    // Caption looks them up in the loop below. The first text is split before "Add" because a hex
    // escape takes in all hex digits that follow, and A and d are such digits.
    const Step steps[3] = {
        {Glyph::FilmAdd, QT_TRANSLATE_NOOP("Skin", "Load"),
         QT_TRANSLATE_NOOP("Skin",
                           "Press \xe2\x80\x9cLoad DVD\xe2\x80\x9d for a disc or \xe2\x80\x9c"
                           "Add Video\xe2\x80\x9d for files.")},
        {Glyph::Film, QT_TRANSLATE_NOOP("Skin", "Choose a format"),
         QT_TRANSLATE_NOOP("Skin",
                           "Click the Output Format bar and pick a device or a file type.")},
        {Glyph::Convert, QT_TRANSLATE_NOOP("Skin", "Convert"),
         QT_TRANSLATE_NOOP("Skin", "Press Convert. Finished files go to the output folder.")},
    };
    const double tileW = 236, gap = 26, top = 106, tileH = 132;
    // Centres the row: (860 - 708 - 52) / 2 = 50, so the tiles start at 50, 312 and 574 and the
    // last one ends 50 pixels from the right edge.
    const double x0 = (w - 3 * tileW - 2 * gap) / 2;
    for (int i = 0; i < 3; ++i) {
        const QRectF t(x0 + i * (tileW + gap), top, tileW, tileH);
        Card(p, t, colour::kRaised, colour::kPanelBorder.lighter(115), 10);
        const QRectF badge(t.left() + 18, t.top() + 18, 44, 44);
        p.setPen(Qt::NoPen);
        p.setBrush(Alpha(colour::kAccent, 0.18));
        p.drawEllipse(badge);
        DrawGlyph(p, steps[i].glyph, badge.adjusted(10, 10, -10, -10), colour::kAccentLight);
        DrawText(p, QRectF(t.left() + 74, t.top() + 18, 40, 16), QString::number(i + 1),
                 UiFont(11, true), colour::kAccentLight, Qt::AlignLeft | Qt::AlignVCenter);
        DrawText(p, QRectF(t.left() + 74, t.top() + 34, tileW - 84, 24), Caption(steps[i].title),
                 UiFont(16, true), Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
        DrawText(p, QRectF(t.left() + 18, t.top() + 74, tileW - 36, 48), Caption(steps[i].text),
                 UiFont(12), colour::kTextDim, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
        // The arrow is 16 wide with 5 pixels on both sides, which fills the gap of 26. The last
        // tile has no step after it and so gets no arrow.
        if (i < 2)
            DrawGlyph(p, Glyph::ChevronRight, QRectF(t.right() + 5, t.center().y() - 8, 16, 16),
                      colour::kTextOff);
    }
    DrawText(p, QRectF(0, 250, w, 20),
             Caption(QT_TRANSLATE_NOOP(
                 "Skin", "Tip: Edit trims, crops and adds effects to the selected item.")),
             UiFont(11.5), colour::kTextOff);
    return img;
}

// The start-up picture has no title bar, so it paints its own body, glow and outline instead of
// calling WindowBase.
QImage Splash() {
    const int w = 450, h = 220;
    QImage img = NewImage(w, h, colour::kWindowBottom);
    QPainter p(&img);
    Prepare(p);
    QLinearGradient bg(0, 0, w, h);
    bg.setColorAt(0, QColor(0x1f, 0x25, 0x33));
    bg.setColorAt(1, QColor(0x11, 0x13, 0x19));
    // rect() counts device pixels while the painter works in logical ones. At a scale above 1 the
    // rectangle reaches past the picture and is simply clipped.
    p.fillRect(img.rect(), bg);
    QRadialGradient glow(QPointF(86, 92), 190);
    glow.setColorAt(0, Alpha(colour::kAccent, 0.35));
    glow.setColorAt(1, Alpha(colour::kAccent, 0));
    p.fillRect(img.rect(), glow);
    DrawLogoMark(p, QRectF(44, 58, 76, 76));
    DrawText(p, QRectF(142, 52, 290, 52), QStringLiteral("Qovinta"), UiFont(44, true), Qt::white,
             Qt::AlignLeft | Qt::AlignVCenter);
    DrawText(p, QRectF(145, 104, 290, 24),
             Caption(QT_TRANSLATE_NOOP("Skin", "Video & DVD Converter")), UiFont(16),
             colour::kAccentLight, Qt::AlignLeft | Qt::AlignVCenter);
    p.setPen(QPen(QColor(255, 255, 255, 24), 1));
    p.drawLine(QPointF(24, 176.5), QPointF(w - 24, 176.5));
    DrawText(p, QRectF(24, 182, 250, 24),
             Caption(QT_TRANSLATE_NOOP("Skin", "Starting\xe2\x80\xa6")), UiFont(11.5),
             colour::kTextDim, Qt::AlignLeft | Qt::AlignVCenter);
    // Right aligned in a box that ends 24 pixels from the edge, the same margin as the divider
    // above, so the version lines up with the end of that line.
    DrawText(p, QRectF(w - 224, 182, 200, 24), Caption(QT_TRANSLATE_NOOP("Skin", "Version 0.1")),
             UiFont(11.5), colour::kTextDim, Qt::AlignRight | Qt::AlignVCenter);
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 5, 5);
    return img;
}

// Draws the frame, the mark and the product texts. The card at the bottom is left empty, with a
// margin of 16 pixels at the sides and below.
QImage AboutBackground() {
    const int w = 431, h = 280;
    QImage img = NewImage(w, h, colour::kWindowBottom);
    QPainter p(&img);
    Prepare(p);
    WindowBase(p, w, h, Caption(QT_TRANSLATE_NOOP("Skin", "About Qovinta")), Glyph::Help, false);
    QRadialGradient glow(QPointF(w / 2.0, 40), 220);
    glow.setColorAt(0, Alpha(colour::kAccent, 0.18));
    glow.setColorAt(1, Alpha(colour::kAccent, 0));
    // The glow starts at y 27, under the title bar and its dark line, and stops one row above the
    // bottom so that it does not tint the outline there.
    p.fillRect(QRect(0, kTitleHeight + 1, w, h - kTitleHeight - 2), glow);
    DrawLogoMark(p, QRectF(w / 2.0 - 28, 46, 56, 56));
    DrawText(p, QRectF(0, 108, w, 34), QStringLiteral("Qovinta"), UiFont(26, true), Qt::white);
    DrawText(p, QRectF(0, 142, w, 20),
             Caption(QT_TRANSLATE_NOOP("Skin", "Video & DVD Converter \xc2\xb7 Version 0.1")),
             UiFont(12.5), colour::kTextDim);
    DrawText(p, QRectF(0, 164, w, 18),
             Caption(QT_TRANSLATE_NOOP("Skin", "Built on Qt, FFmpeg, SDL and libdvdread.")),
             UiFont(11), colour::kTextOff);
    Card(p, QRectF(16, 196, w - 32, h - 212));
    return img;
}

// A small window without a title bar. The outline is drawn last so that it lies over the body
// gradient.
QImage WaitBackground() {
    const int w = 353, h = 93;
    QImage img = NewImage(w, h, colour::kWindowBottom);
    QPainter p(&img);
    Prepare(p);
    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0, colour::kWindowTop);
    body.setColorAt(1, colour::kWindowBottom);
    p.fillRect(img.rect(), body);
    DrawLogoMark(p, QRectF(14, 14, 26, 26));
    DrawText(p, QRectF(50, 10, 280, 20),
             Caption(QT_TRANSLATE_NOOP("Skin", "Please wait\xe2\x80\xa6")), UiFont(14, true),
             Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
    DrawText(p, QRectF(50, 28, 280, 16),
             Caption(QT_TRANSLATE_NOOP("Skin", "Qovinta is working on it.")), UiFont(11),
             colour::kTextDim, Qt::AlignLeft | Qt::AlignVCenter);
    // The groove the loading animation runs in (331 x 10 at 11,54).
    p.setPen(QPen(QColor(0x0d, 0x0f, 0x13), 1));
    p.setBrush(QColor(0x25, 0x2b, 0x37));
    // The outline covers 9 to 344 across and 52 to 66 down, which leaves one pixel of groove
    // showing around the animation on all four sides. If the animation changes size or place, this
    // rectangle has to follow.
    p.drawRoundedRect(QRectF(9.5, 52.5, 334, 13), 4, 4);
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 5, 5);
    return img;
}

// The shared frame and nothing else, for windows whose contents are placed on top. Size and title
// are used as given: there is no minimum here, and the title is not passed through Caption, so a
// caller hands it over already translated.
QImage DialogBackground(int w, int h, Glyph glyph, const QString& title) {
    QImage img = NewImage(w, h, colour::kWindowBottom);
    QPainter p(&img);
    Prepare(p);
    WindowBase(p, w, h, title, glyph, false);
    return img;
}

QImage EditBackground() { return EditBackground(750, 608); }

QImage EditBackground(int width, int height) {
    // Designed at 750 x 608; more room goes to the two pictures (half the
    // width each, all the height), and the player row and the tool pages
    // move down with the window's bottom.
    const int w = std::max(width, 750), h = std::max(height, 608);
    const double dx = w - 750, dy = h - 608;
    // Rounded down so that the picture edges stay on whole pixels. The right picture takes the
    // rest: a surplus of 101 gives 50 to the left one, now 412 wide, and 51 to the right one, now
    // 416 wide.
    const double half = std::floor(dx / 2);
    QImage img = NewImage(w, h, colour::kWindowBottom);
    QPainter p(&img);
    Prepare(p);
    WindowBase(p, w, h, Caption(QT_TRANSLATE_NOOP("Skin", "Edit")), Glyph::Scissors, false);
    DrawText(p, QRectF(8, 29, 300, 16), Caption(QT_TRANSLATE_NOOP("Skin", "ITEMS")),
             UiFont(9.5, true), colour::kTextDim, Qt::AlignLeft | Qt::AlignVCenter);
    Recess(p, QRectF(8, 46, 733 + dx, 53), QColor(0, 0, 0));
    Card(p, QRectF(6, 110, 738 + dx, 300 + dy));
    DrawText(p, QRectF(14, 118, 200, 16), Caption(QT_TRANSLATE_NOOP("Skin", "ORIGINAL")),
             UiFont(9.5, true), colour::kTextDim, Qt::AlignLeft | Qt::AlignVCenter);
    DrawText(p, QRectF(379 + half, 118, 200, 16), Caption(QT_TRANSLATE_NOOP("Skin", "PREVIEW")),
             UiFont(9.5, true), colour::kTextDim, Qt::AlignLeft | Qt::AlignVCenter);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    p.drawRect(QRectF(12, 138, 362 + half, 227 + dy));
    p.drawRect(QRectF(377 + half, 138, 365 + dx - half, 227 + dy));
    // Timeline groove under the kept-span bar, as long as the window allows.
    p.setBrush(QColor(0x14, 0x17, 0x1d));
    p.drawRoundedRect(QRectF(19, 378 + dy, 707 + dx, 9), 4, 4);
    // Player row above the tool pages, one card with a divider between.
    Card(p, QRectF(6, 416 + dy, 738, 143));
    p.setPen(QPen(colour::kPanelBorder, 1));
    p.drawLine(QPointF(7, 463.5 + dy), QPointF(743, 463.5 + dy));
    return img;
}

// Four looks of the format bar, 622 wide each, in one strip: plain, accent outline, blue fill, and
// plain with a light accent outline. Code that cuts a look out steps by that width, so it has to
// change together with w.
QImage ProfileBarStrip() {
    const int w = 622, h = 21;
    QImage img = NewImage(4 * w, h);
    QPainter p(&img);
    Prepare(p);
    for (int k = 0; k < 4; ++k) {
        const QRectF r(k * w + 0.5, 0.5, w - 1, h - 1);
        // The plain colours are the starting point, and the looks below override just what
        // differs. The commas join several assignments into one statement, so all of them depend
        // on the if.
        QColor top(0xf1, 0xf4, 0xf9), bottom(0xe1, 0xe6, 0xee), line(0xb9, 0xc2, 0xd1);
        QColor caret(0x5b, 0x65, 0x78);
        if (k == 1)
            top = Qt::white, bottom = QColor(0xee, 0xf3, 0xfb), line = colour::kAccent,
            caret = colour::kAccent;
        if (k == 2)
            top = QColor(0xdc, 0xe8, 0xff), bottom = QColor(0xcd, 0xde, 0xff),
            line = colour::kAccentDark, caret = colour::kAccentDark;
        if (k == 3) line = colour::kAccentLight;
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.setPen(QPen(line, k == 1 || k == 3 ? 1.4 : 1));
        p.setBrush(g);
        p.drawRoundedRect(r, 6, 6);
        p.setPen(QPen(QColor(0, 0, 0, 28), 1));
        // The divider stands at 600.5 within a look and the caret starts at 604. Text on the bar
        // has to end before that.
        p.drawLine(QPointF(k * w + w - 21.5, 4), QPointF(k * w + w - 21.5, h - 4));
        DrawGlyph(p, Glyph::Caret, QRectF(k * w + w - 18, 3, 15, 15), caret);
    }
    return img;
}

// The background of one job, 528 x 118, with no text of its own; names, sizes and marks are drawn
// over it. Its fixed positions, such as the arrow at 284 and the groove at 2,98, must agree with
// the code that writes the texts.
QImage ListRow(bool current) {
    const int w = 528, h = 118;
    QImage img = NewImage(w, h, Qt::white);
    QPainter p(&img);
    Prepare(p);
    if (current) {
        p.fillRect(img.rect(), QColor(0xec, 0xf3, 0xff));
        // The accent stripe stops one row short of the bottom so that the separator line runs
        // across the full width.
        p.fillRect(QRect(0, 0, 3, h - 1), colour::kAccent);
    }
    p.setPen(QPen(colour::kSurfaceLine, 1));
    p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
    // Source column to destination column, below where the percentage goes.
    DrawGlyph(p, Glyph::ChevronRight, QRectF(284, 76, 16, 16),
              current ? Alpha(colour::kAccent, 0.5) : QColor(0xc4, 0xcb, 0xd7));
    // Progress groove: white text is written over it.
    p.setPen(Qt::NoPen);
    p.setBrush(current ? QColor(0x5d, 0x6c, 0x88) : QColor(0x6b, 0x76, 0x89));
    // The groove is 522 wide, which makes it the full length of the progress bar at 100 percent.
    p.drawRoundedRect(QRectF(2, 98, 522, 14), 3, 3);
    return img;
}

// The box of 20 sits centred in a picture of 36, leaving a clear margin of 8 around it. currentRow
// matters just for the unchecked box, where it turns the outline to the accent colour.
QImage CheckBox(bool checked, bool currentRow) {
    QImage img = NewImage(36, 36);
    QPainter p(&img);
    Prepare(p);
    const QRectF box(8, 8, 20, 20);
    if (checked) {
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, colour::kAccentLight);
        g.setColorAt(1, colour::kAccent);
        p.setPen(QPen(colour::kAccentDark, 1));
        p.setBrush(g);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        DrawGlyph(p, Glyph::Check, box.adjusted(2, 2, -2, -2), Qt::white);
    } else {
        p.setPen(QPen(currentRow ? colour::kAccent : QColor(0xaa, 0xb3, 0xc2), 1.5));
        p.setBrush(Qt::white);
        // The inset is half the pen's width, 0.75 for a pen of 1.5, so the outer edge matches the
        // checked box with its inset of 0.5 and pen of 1.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    }
    return img;
}

// A plain vertical gradient. It fills whole pixels with straight edges, so it does not need
// Prepare.
QImage SolidBar(int w, int h, const QColor& top, const QColor& bottom) {
    QImage img = NewImage(w, h);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    return img;
}

// One pixel is wide enough because the colours change from top to bottom only; the bar is
// stretched sideways to the length needed. Green stands for a finished job, the accent colours for
// a running one.
QImage ProgressFill(bool finished) {
    return finished ? SolidBar(1, 15, QColor(0x4c, 0xd6, 0x8a), QColor(0x22, 0xa0, 0x5c))
                    : SolidBar(1, 15, colour::kAccentLight, colour::kAccentDark);
}

// Four badges in cells 24 wide. An even k is for the current row, and the first two show the
// sparkle, the last two the crop glyph, so the crop mark of another row is k 3 at x 72. The order
// is a contract with the code that picks a cell by its offset.
QImage ListMarks() {
    QImage img = NewImage(96, 29);
    QPainter p(&img);
    Prepare(p);
    for (int k = 0; k < 4; ++k) {
        const bool current = k % 2 == 0;
        const Glyph g = k < 2 ? Glyph::Sparkle : Glyph::Crop;
        const QRectF badge(k * 24 + 1, 4, 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(current ? colour::kAccent : QColor(0xe3, 0xe8, 0xf0));
        p.drawRoundedRect(badge, 6, 6);
        DrawGlyph(p, g, badge.adjusted(4, 4, -4, -4),
                  current ? QColor(Qt::white) : QColor(0x4f, 0x5a, 0x6e));
    }
    return img;
}

}  // namespace skin
