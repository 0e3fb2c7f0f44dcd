#pragma once

// Drawing helpers shared by the skin's picture families. Internal to widgets/.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace skin {

// The palette: a dark chrome, light content surfaces, one blue accent.
namespace colour {
inline const QColor kWindowTop(0x1b, 0x1f, 0x28);
inline const QColor kWindowBottom(0x13, 0x16, 0x1c);
inline const QColor kTitleBar(0x1e, 0x22, 0x2c);
inline const QColor kPanel(0x20, 0x25, 0x30);
inline const QColor kPanelBorder(0x2e, 0x34, 0x42);
inline const QColor kRaised(0x2a, 0x30, 0x3c);
inline const QColor kRaisedHover(0x34, 0x3b, 0x49);
inline const QColor kText(0xe6, 0xe9, 0xf0);
inline const QColor kTextDim(0x95, 0x9e, 0xb0);
inline const QColor kTextOff(0x56, 0x5e, 0x6e);
inline const QColor kGlyph(0xc6, 0xce, 0xdc);
inline const QColor kAccent(0x3b, 0x8c, 0xff);
inline const QColor kAccentLight(0x66, 0xa6, 0xff);
inline const QColor kAccentDark(0x25, 0x6c, 0xd9);
inline const QColor kDanger(0xe5, 0x48, 0x4d);
inline const QColor kDangerDark(0xc0, 0x35, 0x3a);
inline const QColor kSuccess(0x2f, 0xbf, 0x71);
inline const QColor kSurface(0xff, 0xff, 0xff);
inline const QColor kSurfaceLine(0xe1, 0xe5, 0xec);
inline const QColor kMenu(237, 238, 242);  // the profile menu's panel colour
}  // namespace colour

enum class Glyph {
    None,
    Disc,
    Caret,
    FilmAdd,
    Trash,
    Scissors,
    Gear,
    Help,
    Minimise,
    Close,
    Play,
    Pause,
    Stop,
    Speaker,
    SpeakerMute,
    Camera,
    Folder,
    FolderOpen,
    Flag,
    ChevronDown,
    ChevronUp,
    Convert,
    Crop,
    Sparkle,
    Reset,
    FlipV,
    FlipH,
    MarkIn,
    MarkOut,
    Check,
    Film,
    Note,
    Clock,
    Globe,
    Dots,
    ChevronRight,
    Maximise,
};

QFont UiFont(double pixelSize, bool bold = false);
// A w x h picture (in logical pixels) at this thread's drawing scale: w x s
// by h x s device pixels with a device pixel ratio of s; painters on it draw
// in logical pixels.
QImage NewImage(int w, int h, QColor fill = Qt::transparent);

// The drawing scale of this thread while it lives (1 outside any).
class ScaleScope {
public:
    explicit ScaleScope(double scale);
    ~ScaleScope();
    ScaleScope(const ScaleScope&) = delete;
    ScaleScope& operator=(const ScaleScope&) = delete;
    static double Current();

private:
    double previous_;
};
void Prepare(QPainter& p);

// Draws a glyph scaled into box (designed on a 24 x 24 grid).
void DrawGlyph(QPainter& p, Glyph g, const QRectF& box, const QColor& colour);

// Text helpers.
void DrawText(QPainter& p, const QRectF& box, const QString& text, const QFont& font,
              const QColor& colour, int flags = Qt::AlignCenter);
QColor Alpha(QColor c, double a);
QColor Mix(const QColor& a, const QColor& b, double t);

}  // namespace skin
