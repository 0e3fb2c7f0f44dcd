// The job list drawn as tall rows, one per item, with its own scroll bar.
//
// The view keeps no job state: the list, the current item index and the DVD
// mode belong to the main window, which passes them in and is told through
// signals what the user did. Everything the view draws or hits is computed by
// the plain functions of `listview`, which tests call directly.
//
// All of it lives on the user-interface thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <set>
#include <string>
#include <vector>

#include "sources/dvditem.h"

class QFont;
class QImage;
class QScrollBar;

namespace listview {

constexpr int kRowHeight = 118;
constexpr int kViewWidth = 549;  // the list surface
constexpr int kViewHeight = 276;
constexpr int kBitmapWidth = 555;  // the off-screen picture, wider than the surface
constexpr int kScrollLimit = 274;  // rows taller than this together need the scroll bar
constexpr int kScrollBoxHeight = 275;
constexpr QRect kScrollBarRect{532, 1, 17, 275};  // over the surface's right edge
constexpr int kRowsPerPaint = 7;
constexpr int kWheelStep = 30;    // the scroll bar's arrows
constexpr int kWheelNotch = 120;  // one notch of a mouse wheel: one row

// `viewHeight` is the surface's height: 276 as designed, more in a taller
// window (the rules keep their designed margins: the bar shows once the rows
// are taller than the surface less 2, and scrolls over its height less 1).
bool ScrollBarShown(int count, int viewHeight = kViewHeight);
// The height of the scrolled panel: count x 118 when the scroll bar shows, else the surface's.
int PanelHeight(int count, int viewHeight = kViewHeight);
// The largest scroll position.
int MaxScroll(int count, int viewHeight = kViewHeight);

// Where the first drawn row starts (0 or negative) and which row it is.
struct FirstRow {
    int top;
    int index;
};
FirstRow FirstVisibleRow(int scrollPos);

// The row under a point of the surface, which may be past the last item.
int RowAt(int y, int scrollPos);
// True when the point lies on the check box of one of the `count` rows.
bool OnCheckBox(QPoint at, int scrollPos, int count);

// The progress fill of a row starting at `rowTop`: (2, top+98)-(w+2, top+112)
// with w = round(progress x 5.22).
int ProgressWidth(int progress);
QRect ProgressRect(int progress, int rowTop);

// Mark places at the row's top: effects at 461, crop at 461 or after it at 490.
struct Marks {
    int effectsX = -1;  // -1 when not drawn
    int cropX = -1;
};
Marks MarkPlaces(const TDVDItem& item);

// The texts of a row, as drawn.
std::string ItemCaption(const TDVDItem& item, int index, bool dvdMode);  // "Item 3", "Title 2"
std::string OutputFileNameText(const TDVDItem& item);
std::string OutputFormatText(const std::string& outputExt);  // ".mp4" -> "MP4", else "Unknow"
std::string SourceResolutionText(const TDVDItem& item);      // empty for a song: none drawn
std::string OutputResolutionText(const TDVDItem& item);
std::string OutputDurationText(const TDVDItem& item);
// The font of a row's small texts (sizes, durations, formats).
QFont SmallFont();

// The row's caption and output name in the user's language, as drawn and
// as a screen reader or a menu names the item.
QString ShownItemCaption(const TDVDItem& item, int index, bool dvdMode);
QString ShownOutputFileName(const TDVDItem& item);

// One thing a row draws, in the row's coordinates (0, 0 its top left).
struct RowField {
    enum Kind { Text, Picture };
    Kind kind = Text;
    QRect rect;     // the text's ink box (its shown width x the font's height), or the picture's
    QString shown;  // as drawn: cut with an ellipsis where the room is short
    QString full;   // the whole text, the row's tool tip where `shown` is cut
    bool Cut() const { return shown != full; }
};
// Everything row `index` draws but its background and progress fill: each
// text placed after the width of the caption before it as translated, none
// overlapping another and all inside the row. In English every text stands
// where it always stood.
std::vector<RowField> RowFields(const TDVDItem& item, int index, bool dvdMode);
// The full text of a cut text under `at` (row coordinates), else empty.
QString RowToolTip(const TDVDItem& item, int index, bool dvdMode, QPoint at);

// Draws the rows into a 555 x `viewHeight` picture, white where nothing is
// drawn; the current row and the `selected` ones (when given) in the current look.
// At a `devicePixelRatio` above 1 the picture holds that many pixels per
// point, with the skin's pictures drawn at that ratio.
QImage RenderList(const TJobList& list, int current, bool dvdMode, int scrollPos,
                  int viewHeight = kViewHeight, const std::set<TItemId>* selected = nullptr,
                  double devicePixelRatio = 1.0);

// The destination column's heading: the item's target.
std::string DestinationHeading(const TDVDItem& item);

}  // namespace listview

class TJobListView : public QWidget {
    Q_OBJECT
public:
    TJobListView(TJobList& list, int& currentIndex, const bool& dvdMode, QWidget* parent = nullptr);

    // While a conversion runs the mouse selects and toggles nothing.
    void SetRunning(bool running);
    bool Running() const { return running_; }

    QScrollBar* ScrollBox1() const { return scrollBox_; }
    int ScrollPosition() const;
    void SetScrollPosition(int pos);

    // A wheel turn anywhere on the main window: positive moves the list up by
    // 30 pixels, negative down. Turns over the view and its bar arrive here
    // by themselves and are not passed on to the window.
    void WheelScroll(int delta);
    // Scrolls the least that shows row `index` whole (or from its top).
    void ShowRow(int index);

    // Updates the scroll bar for the current count and repaints; every change
    // of the list calls it.
    void PaintBox1Paint();

    bool HandCursor() const { return hand_; }

    // The whole text of a cut row text under a point of the surface, else empty.
    QString ToolTipAt(QPoint at) const;

    // The rows picked with Ctrl+click, by item id; a plain click picks none.
    const std::set<TItemId>& Selection() const { return selected_; }
    void ClearSelection();

signals:
    // A row became the current item by a click (the preview and the track
    // boxes follow it).
    void RowSelected(int index);
    // The user toggled an item's check box (the run button becomes enabled).
    // A double click toggles the row's check silently.
    void CheckToggled(int index);
    // The right button went up: the list's menu opens at this screen point.
    void ContextMenuRequested(QPoint globalPos);
    // A row was dragged onto another one: the item moves there.
    void RowDragged(int from, int to);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The keys' current row: `index`, kept inside the list and in view.
    void MoveCurrentTo(int index);
    void PaintBox1MouseDown(QPoint at, bool control = false);
    void PaintBox1MouseMove(QPoint at, bool leftHeld = false);
    void PaintBox1MouseUp(Qt::MouseButton button, QPoint globalAt);
    void PaintBox1DblClick(QPoint at);
    void UpdateScrollBar();
    void SetHand(bool hand);

    TJobList& list_;
    int& current_;
    int wheelRest_ = 0;  // a touchpad's part of a notch, not yet a pixel
    const bool& dvdMode_;
    QScrollBar* scrollBox_ = nullptr;  // child
    bool running_ = false;
    bool hand_ = false;
    std::set<TItemId> selected_;
    int dragFrom_ = -1;  // the row a left press went down on, while it is held
    bool dragging_ = false;
};
