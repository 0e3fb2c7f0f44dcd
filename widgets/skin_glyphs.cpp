// The glyphs of the skin: simple line icons on a 24 x 24 grid.
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "widgets/skin_paint.h"

namespace skin {

// Paints line icons onto a caller's QPainter and supplies the fonts, colours, text and blank
// images used alongside them. An icon is drawn in 24-unit coordinates: the painter is shifted and
// scaled to fit the target box, then one switch case strokes or fills paths built by the small
// path helpers. A per-thread scale, set by the scope object and read when an image is created,
// fixes how many device pixels back each logical pixel, so the scope must exist before the image
// does. Painter changes made while drawing text or icons are saved first and restored afterwards.
QFont UiFont(double pixelSize, bool bold) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    // Rounds to whole pixels with a floor of 1, since Qt rejects a pixel size of zero or less:
    // 10.5 becomes 11 and 0.3 becomes 1.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setBold(bold);
    // Without hinting, letter shapes aren't snapped to the pixel grid, so text keeps its
    // proportions across drawing scales.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

namespace {
// Each thread starts at 1.0 and has its own copy, so a scale set on one thread doesn't affect
// images made on another.
thread_local double t_scale = 1.0;
}

// The old scale is stored before the new one replaces it, so scopes nest: 2.0 inside 1.5 goes back
// to 1.5 when the inner one ends. Scopes must end in reverse order and on the thread that opened
// them. Zero, negative and NaN scales fail the comparison and become 1.0.
ScaleScope::ScaleScope(double scale) : previous_(t_scale) { t_scale = scale > 0 ? scale : 1.0; }
ScaleScope::~ScaleScope() { t_scale = previous_; }
double ScaleScope::Current() { return t_scale; }

QImage NewImage(int w, int h, QColor fill) {
    const double s = t_scale;
    // Rounding up keeps a fractional last pixel from being cut off: a width of 15 at scale 1.25
    // needs 18.75 and gets 19 device pixels. A negative size counts as 0, and a zero side gives a
    // null image.
    QImage img(static_cast<int>(std::ceil(std::max(w, 0) * s)),
               static_cast<int>(std::ceil(std::max(h, 0) * s)),
               QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, a painter on this image works in logical pixels, so callers don't
    // multiply coordinates by the scale themselves.
    img.setDevicePixelRatio(s);
    img.fill(fill);
    return img;
}

void Prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QColor Alpha(QColor c, double a) {
    // Replaces the colour's existing alpha instead of multiplying by it; the colour is a by-value
    // copy, so the caller's stays unchanged.
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

QColor Mix(const QColor& a, const QColor& b, double t) {
    // Linear step from x to y, rounded to nearest: 59 towards 255 at t = 0.25 gives 108. Keep t
    // within 0 to 1, because beyond that a channel can leave the 0 to 255 range QColor accepts.
    const auto m = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(m(a.red(), b.red()), m(a.green(), b.green()), m(a.blue(), b.blue()),
                  m(a.alpha(), b.alpha()));
}

void DrawText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
              const QColor& colour, int flags) {
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, flags, text);
    p.restore();
}

namespace {

QPainterPath Circle(double cx, double cy, double r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath Polygon(std::initializer_list<QPointF> pts) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : pts) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    // Joins the last point back to the first, so callers list each corner once.
    path.closeSubpath();
    return path;
}

// Arc from angle a0 to a1 (degrees, counter-clockwise from 3 o'clock).
void Arc(QPainterPath& path, double cx, double cy, double r, double a0, double span) {
    // The last argument is a sweep, not an end angle: 100 with 70 ends at 170, and a negative
    // sweep runs clockwise. Moving to the arc's start first prevents a connecting line from
    // whatever the path already holds.
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    path.arcMoveTo(box, a0);
    path.arcTo(box, a0, span);
}

}  // namespace

void DrawGlyph(QPainter& p, Glyph g, const QRectF& box, const QColor& colour) {
    if (g == Glyph::None) return;
    // Everything below, render hints included, is undone by the restore after the switch, so a
    // case must leave with break, not return.
    p.save();
    Prepare(p);
    const double s = std::min(box.width(), box.height()) / 24.0;
    // Centres the square grid in a box of any shape: a 48 x 24 box at the origin gives s = 1 and
    // an offset of (12, 0). Translation comes before scaling, so the offset is in the caller's
    // units.
    p.translate(box.center().x() - 12 * s, box.center().y() - 12 * s);
    p.scale(s, s);
    // Keep hairlines crisp at small sizes.
    const double w = std::clamp(1.9, 1.3 / s, 3.0);
    QPen pen(colour, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Fills without an outline, then puts back the standard pen and an empty brush. A case that
    // needs its own pen must therefore set it after its last fill.
    const auto fill = [&](const QPainterPath& path) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(path);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    // Lists each Glyph value and has no default, which lets a compiler warn when a new value has
    // no case.
    switch (g) {
        case Glyph::None:
            break;
        case Glyph::Disc: {
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            p.drawEllipse(QPointF(12, 12), 2.6, 2.6);
            QPainterPath shine;
            Arc(shine, 12, 12, 6.2, 100, 70);
            p.drawPath(shine);
            break;
        }
        case Glyph::Caret:
            fill(Polygon({{6.5, 9.5}, {17.5, 9.5}, {12, 15.5}}));
            break;
        case Glyph::FilmAdd: {
            p.drawRoundedRect(QRectF(2.5, 5, 15, 14), 2, 2);
            for (double y : {8.0, 12.0, 16.0}) {
                fill(Circle(5.2, y, 0.9));
            }
            p.drawLine(QPointF(8, 5), QPointF(8, 19));
            p.drawLine(QPointF(18.5, 12), QPointF(23, 12));
            p.drawLine(QPointF(20.75, 9.75), QPointF(20.75, 14.25));
            break;
        }
        case Glyph::Trash:
            p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
            p.drawPolyline(QPolygonF({{9.5, 6.5}, {9.5, 4}, {14.5, 4}, {14.5, 6.5}}));
            p.drawPolyline(QPolygonF({{6, 6.5}, {7, 20}, {17, 20}, {18, 6.5}}));
            p.drawLine(QPointF(10, 10), QPointF(10.3, 16.5));
            p.drawLine(QPointF(14, 10), QPointF(13.7, 16.5));
            break;
        case Glyph::Scissors:
            p.drawEllipse(QPointF(6.5, 17.5), 3, 3);
            p.drawEllipse(QPointF(17.5, 17.5), 3, 3);
            p.drawLine(QPointF(8.6, 15.3), QPointF(18, 3.5));
            p.drawLine(QPointF(15.4, 15.3), QPointF(6, 3.5));
            break;
        case Glyph::Gear: {
            QPainterPath teeth;
            const int n = 8;
            for (int i = 0; i < 2 * n; ++i) {
                // Sixteen steps of 22.5 degrees alternate between tooth tips at radius 10 and gaps
                // at 7.6. Each step adds two points 9.45 degrees either side of its middle: the
                // first covers 1.8 to 20.7 degrees and the next starts at 24.3, which leaves a
                // slightly slanted tooth flank.
                const double a = (i + 0.5) * std::numbers::pi / n;
                const double r = (i % 2 == 0) ? 10 : 7.6;
                const double da = std::numbers::pi / n * 0.42;
                const QPointF p1(12 + r * std::cos(a - da), 12 + r * std::sin(a - da));
                const QPointF p2(12 + r * std::cos(a + da), 12 + r * std::sin(a + da));
                if (i == 0)
                    teeth.moveTo(p1);
                else
                    teeth.lineTo(p1);
                teeth.lineTo(p2);
            }
            teeth.closeSubpath();
            p.drawPath(teeth);
            p.drawEllipse(QPointF(12, 12), 3, 3);
            break;
        }
        case Glyph::Help: {
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            QPainterPath q;
            q.moveTo(9.2, 9.6);
            q.cubicTo(9.2, 5.8, 15, 5.8, 15, 9.4);
            q.cubicTo(15, 11.8, 12, 12, 12, 14.2);
            p.drawPath(q);
            fill(Circle(12, 17.4, 1.25));
            break;
        }
        case Glyph::Minimise:
            p.drawLine(QPointF(6, 12.5), QPointF(18, 12.5));
            break;
        case Glyph::Maximise:
            p.drawRect(QRectF(7.5, 7.5, 9, 9));
            break;
        case Glyph::Close:
            p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
            p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
            break;
        case Glyph::Play: {
            QPainterPath tri = Polygon({{8, 5}, {19.5, 12}, {8, 19}});
            // Stroked as well as filled, so the round joins soften the corners; the fill helper
            // would drop the pen.
            p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(colour);
            p.drawPath(tri);
            break;
        }
        case Glyph::Pause:
            // The lambda is called on the spot to put both bars in one path, so a single fill
            // paints them.
            fill([] {
                QPainterPath path;
                path.addRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
                path.addRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
                return path;
            }());
            break;
        case Glyph::Stop:
            fill([] {
                QPainterPath path;
                path.addRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.8, 1.8);
                return path;
            }());
            break;
        case Glyph::Speaker:
        case Glyph::SpeakerMute: {
            // Both speaker states share this body; only the waves or the cross to its right
            // differ.
            fill(Polygon({{3.5, 9}, {7.5, 9}, {12.5, 4.5}, {12.5, 19.5}, {7.5, 15}, {3.5, 15}}));
            if (g == Glyph::Speaker) {
                QPainterPath waves;
                Arc(waves, 12.5, 12, 4, -45, 90);
                Arc(waves, 12.5, 12, 7.5, -50, 100);
                p.drawPath(waves);
            } else {
                p.drawLine(QPointF(15.5, 9), QPointF(21.5, 15));
                p.drawLine(QPointF(21.5, 9), QPointF(15.5, 15));
            }
            break;
        }
        case Glyph::Camera: {
            QPainterPath body;
            body.addRoundedRect(QRectF(2.5, 7, 19, 13), 2.5, 2.5);
            p.drawPath(body);
            p.drawPolyline(QPolygonF({{8, 7}, {9.5, 4.5}, {14.5, 4.5}, {16, 7}}));
            p.drawEllipse(QPointF(12, 13.5), 3.6, 3.6);
            fill(Circle(18.3, 9.8, 0.9));
            break;
        }
        case Glyph::Folder:
        case Glyph::FolderOpen: {
            QPainterPath f;
            f.moveTo(2.5, 18.5);
            f.lineTo(2.5, 6);
            f.quadTo(2.5, 5, 3.5, 5);
            f.lineTo(9, 5);
            f.lineTo(11, 7.5);
            f.lineTo(20.5, 7.5);
            f.quadTo(21.5, 7.5, 21.5, 8.5);
            if (g == Glyph::Folder) {
                f.lineTo(21.5, 18.5);
                f.quadTo(21.5, 19.5, 20.5, 19.5);
                f.lineTo(3.5, 19.5);
                f.quadTo(2.5, 19.5, 2.5, 18.5);
            } else {
                f.lineTo(21.5, 10.5);
                // The back of the open folder is drawn here, left unclosed, because the path is
                // then reused for the front flap. The shared draw after the branches paints the
                // flap, or the whole closed folder.
                p.drawPath(f);
                f = QPainterPath();
                f.moveTo(2.5, 19.5);
                f.lineTo(6, 10.5);
                f.lineTo(23, 10.5);
                f.lineTo(19.5, 19.5);
                f.closeSubpath();
            }
            p.drawPath(f);
            break;
        }
        case Glyph::Flag:
            p.drawLine(QPointF(5.5, 3.5), QPointF(5.5, 21));
            fill([] {
                QPainterPath path;
                path.moveTo(6, 4.5);
                path.cubicTo(10, 2.5, 13, 7, 19.5, 4.5);
                path.lineTo(19.5, 13);
                path.cubicTo(13, 15.5, 10, 11, 6, 13);
                path.closeSubpath();
                return path;
            }());
            break;
        case Glyph::ChevronDown:
            p.drawPolyline(QPolygonF({{5, 7}, {12, 12.5}, {19, 7}}));
            p.drawPolyline(QPolygonF({{5, 12.5}, {12, 18}, {19, 12.5}}));
            break;
        case Glyph::ChevronUp:
            p.drawPolyline(QPolygonF({{5, 17}, {12, 11.5}, {19, 17}}));
            p.drawPolyline(QPolygonF({{5, 11.5}, {12, 6}, {19, 11.5}}));
            break;
        case Glyph::Convert: {
            QPainterPath a;
            // Runs clockwise from 150 to -50 degrees; the second arc runs from -30 to -230, the
            // same direction as 130. The arrowheads below use those end angles, so change them
            // together.
            Arc(a, 12, 12, 8, 150, -200);
            p.drawPath(a);
            QPainterPath b;
            Arc(b, 12, 12, 8, -30, -200);
            p.drawPath(b);
            const auto head = [&](double deg, double dir) {
                const double r = deg * std::numbers::pi / 180;
                // Sine is subtracted because angles count counter-clockwise while y grows
                // downwards.
                const QPointF tip(12 + 8 * std::cos(r), 12 - 8 * std::sin(r));
                // With dir = 1 this is a quarter turn clockwise from the radius. At 130 degrees it
                // gives 40, so the head points up and right, following the arc.
                const double t = r - dir * std::numbers::pi / 2;  // tangent direction
                const QPointF d(std::cos(t), -std::sin(t));
                const QPointF n(-d.y(), d.x());
                // The point called tip is the middle of the triangle's base; the apex lies 3.6
                // units further along the tangent.
                fill(Polygon({tip + d * 3.6, tip - n * 3.2, tip + n * 3.2}));
            };
            head(-50, 1);
            head(130, 1);
            break;
        }
        case Glyph::Crop:
            // The two corners are the same shape with x and y swapped; they cross to frame a
            // square from 6.5 to 17.5.
            p.drawPolyline(QPolygonF({{6.5, 2.5}, {6.5, 17.5}, {21.5, 17.5}}));
            p.drawPolyline(QPolygonF({{2.5, 6.5}, {17.5, 6.5}, {17.5, 21.5}}));
            break;
        case Glyph::Sparkle: {
            const auto star = [&](double cx, double cy, double r) {
                QPainterPath path;
                path.moveTo(cx, cy - r);
                // Using the centre as control point pulls each side inwards, giving four sharp
                // points.
                path.quadTo(cx, cy, cx + r, cy);
                path.quadTo(cx, cy, cx, cy + r);
                path.quadTo(cx, cy, cx - r, cy);
                path.quadTo(cx, cy, cx, cy - r);
                fill(path);
            };
            star(10, 13, 8);
            star(18.5, 5.5, 4);
            star(19, 18.5, 2.8);
            break;
        }
        case Glyph::Reset: {
            QPainterPath a;
            Arc(a, 12, 12.5, 7.5, 120, 270);
            p.drawPath(a);
            const double r = 120 * std::numbers::pi / 180;
            // Recomputes the arc's starting point, about (8.25, 6.0), to place the arrowhead. Its
            // centre, radius and 120 degrees must match the arc above.
            const QPointF tip(12 + 7.5 * std::cos(r), 12.5 - 7.5 * std::sin(r));
            fill(Polygon(
                {tip + QPointF(-4.2, -1.2), tip + QPointF(1.4, -4.4), tip + QPointF(1.6, 2.2)}));
            break;
        }
        case Glyph::FlipV:
            // Solid and outlined halves mirror each other across y = 12, the flip axis; FlipH does
            // the same across x = 12.
            fill(Polygon({{5, 10}, {19, 10}, {12, 3}}));
            p.drawPolygon(QPolygonF({{5, 14}, {19, 14}, {12, 21}}));
            break;
        case Glyph::FlipH:
            fill(Polygon({{10, 5}, {10, 19}, {3, 12}}));
            p.drawPolygon(QPolygonF({{14, 5}, {14, 19}, {21, 12}}));
            break;
        case Glyph::MarkIn:
            p.drawPolyline(QPolygonF({{9, 4}, {5, 4}, {5, 20}, {9, 20}}));
            fill(Polygon({{10, 7.5}, {19.5, 12}, {10, 16.5}}));
            break;
        case Glyph::MarkOut:
            // The bracket mirrors the one in MarkIn, but the triangle still points right and is
            // only moved 5.5 units left.
            p.drawPolyline(QPolygonF({{15, 4}, {19, 4}, {19, 20}, {15, 20}}));
            fill(Polygon({{4.5, 7.5}, {14, 12}, {4.5, 16.5}}));
            break;
        case Glyph::Check:
            p.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({{5.5, 12.5}, {10, 17}, {18.5, 7}}));
            break;
        case Glyph::Film: {
            p.drawRoundedRect(QRectF(3, 3.5, 18, 17), 2.5, 2.5);
            p.drawLine(QPointF(7.5, 3.5), QPointF(7.5, 20.5));
            p.drawLine(QPointF(16.5, 3.5), QPointF(16.5, 20.5));
            p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
            break;
        }
        case Glyph::Note: {
            fill(Circle(7.5, 17.5, 3.2));
            fill(Circle(17, 15.5, 3.2));
            p.drawLine(QPointF(10.4, 17.5), QPointF(10.4, 5.5));
            p.drawLine(QPointF(19.9, 15.5), QPointF(19.9, 3.5));
            // Set after both note heads, since each fill restores the standard pen. Flat caps stop
            // the thick beam from sticking out past the stems at 10.4 and 19.9.
            p.setPen(QPen(colour, 3.2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
            p.drawLine(QPointF(10.4, 6), QPointF(19.9, 4));
            break;
        }
        case Glyph::Clock:
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            p.drawPolyline(QPolygonF({{12, 6.5}, {12, 12}, {16, 14.5}}));
            break;
        case Glyph::Globe: {
            p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
            // As tall as the outer circle, 2.5 to 21.5, so this meridian touches it at both poles.
            p.drawEllipse(QRectF(8, 2.5, 8, 19));
            p.drawLine(QPointF(2.5, 12), QPointF(21.5, 12));
            break;
        }
        case Glyph::ChevronRight:
            p.drawPolyline(QPolygonF({{9, 5}, {16, 12}, {9, 19}}));
            break;
        case Glyph::Dots:
            for (double x : {6.0, 12.0, 18.0}) fill(Circle(x, 12.5, 1.8));
            break;
    }
    p.restore();
}

}  // namespace skin
