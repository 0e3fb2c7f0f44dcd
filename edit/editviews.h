// The edit window's own controls: the two picture views (the left one with
// the rubber-band crop rectangle), the thumbnail strip and the integer
// number field. They draw and report the mouse; the window decides.
#pragma once

#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <functional>

#include "edit/cropgeometry.h"

namespace edit {

// A frame fitted into the view keeping its aspect, centred, nearest-neighbour
// resampling on black; optionally a notice written over it.
class TPictureView : public QWidget {
    Q_OBJECT
public:
    explicit TPictureView(QWidget* parent = nullptr);
    // `picture` may come already fitted to the view; `sourceSize` is the
    // size of the frame it shows (empty: the picture's own). `pixelAspect`:
    // the width of one of its pixels over its height, as it is shown.
    void SetPicture(QImage picture, QSize sourceSize = {}, double pixelAspect = 1);
    const QImage& Picture() const { return picture_; }
    QSize SourceSize() const { return sourceSize_; }
    // "Seeking please wait..." in bold lime, until the next picture.
    void SetNotice(const QString& text);
    const QString& Notice() const { return notice_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    QSize sourceSize_;
    double pixelAspect_ = 1;
    QString notice_;
};

// A picture resampled (nearest) to the size it takes when fitted into a view.
QImage FittedForView(const QImage& picture, QSize view, double pixelAspect = 1);

// The left view with the crop rectangle: a dashed frame of 4 red and 3
// yellow pixels with eight handles. Dragging inside moves it, a handle or an
// edge resizes it; each step is reported and the window places it.
class TCropView : public TPictureView {
    Q_OBJECT
public:
    explicit TCropView(QWidget* parent = nullptr);
    void SetBand(const TRealRect& rect);
    const TRealRect& Band() const { return band_; }
    void SetBandVisible(bool on);
    bool BandVisible() const { return bandVisible_; }
    // Whether the rectangle takes the mouse (the crop page is active).
    void SetBandInteractive(bool on);
    bool BandInteractive() const { return interactive_; }

signals:
    // The rectangle as the mouse would have it; `resize` false for a move.
    void BandDragged(const edit::TRealRect& proposed, bool resize, bool movedLeft, bool movedTop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Which edges a press at `p` takes: bits 1 left, 2 top, 4 right, 8
    // bottom; 15 = inside (move); 0 = nothing.
    int HitEdges(QPointF p) const;
    void UpdateCursor(QPointF p);

    TRealRect band_;
    bool bandVisible_ = false;
    bool interactive_ = false;
    int dragEdges_ = 0;
    QPointF dragFrom_;
    TRealRect dragStart_;
};

// The thumbnail strip: cells of 74 pixels, drawn by the window's callback
// into a back buffer; reports presses.
class TStripView : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<void(QImage& buffer, int firstCell)>;
    explicit TStripView(QWidget* parent = nullptr);
    void SetPainter(Painter painter) { painter_ = std::move(painter); }

signals:
    void Pressed(Qt::MouseButton button, int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Painter painter_;
    QImage buffer_;
};

// An integer field with a range: an entered number is taken to the nearest
// integer and clamped to the range (the field then shows the clamped value);
// a value set by the program reports nothing. Up and Down step by one. A
// live field takes each keystroke; otherwise a value counts when Enter is
// pressed or the field is left, so typing over a number passes through no
// half-typed values. Enter stays in the field (no default button fires).
class TNumberField : public QLineEdit {
    Q_OBJECT
public:
    TNumberField(int min, int max, QWidget* parent = nullptr);
    void SetRange(int min, int max);
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetLive(bool live) { live_ = live; }
    // Set by the program: shown, clamped, not reported.
    void SetValue(int value);
    int Value() const { return value_; }
    // A whole value entered, as typing `text` and pressing Enter does.
    void Type(const QString& text);

signals:
    void Typed(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The text entered: taken, shown as taken, and reported.
    void Commit(const QString& text);

    int min_, max_;
    int value_ = 0;
    bool live_ = true;
};

}  // namespace edit
