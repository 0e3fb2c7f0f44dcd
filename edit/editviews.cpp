/*
 * Draws the pictures, crop rectangle and thumbnail strip, and turns mouse and key input into
 * signals. The crop view does not move its own rectangle: a drag emits a proposal, and the band
 * changes when the receiver calls SetBand. The strip leaves its cells to a painter callback and
 * reports where it was pressed. The number field keeps its last accepted value beside the text,
 * and both typing and stepping go through Commit, which emits Typed.
 */
#include "edit/editviews.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "edit/effectsliders.h"
#include "widgets/skin.h"

namespace edit {

namespace {

// Where a picture lies in a view of the given size.
QRect FittedRect(QSize picture, QSize view, double pixelAspect) {
    const TPictureFit fit =
        FitPicture(picture.width(), picture.height(), view.width(), view.height(), pixelAspect);
    // QRect's second corner is the last pixel inside, hence the - 1: a fit from 0 to 362 becomes 0
    // to 361, still 362 wide.
    return QRect(QPoint(fit.Left, fit.Top), QPoint(fit.Right - 1, fit.Bottom - 1));
}

constexpr int kHandle = 6;   // handle squares, pixels
constexpr double kGrip = 5;  // how near an edge a press takes it

}  // namespace

// ---------------------------------------------------------------- picture view

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {
    // Qt does not erase the background with this attribute, so paintEvent has to cover the whole
    // widget itself, which its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Works on images and sizes without touching a widget, so it can run on another thread. A picture
// that already has the fitted size comes back without resampling.
QImage FittedForView(const QImage& picture, QSize view, double pixelAspect) {
    if (picture.isNull()) return picture;
    const QRect r = FittedRect(picture.size(), view, pixelAspect);
    if (r.size() == picture.size()) return picture;
    return picture.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void TPictureView::SetPicture(QImage picture, QSize sourceSize, double pixelAspect) {
    // The size is read before `picture` is moved from below. A picture that was already fitted
    // with its pixel aspect should come with aspect 1, or paintEvent would apply the aspect a
    // second time.
    sourceSize_ = sourceSize.isEmpty() ? picture.size() : sourceSize;
    pixelAspect_ = pixelAspect;
    picture_ = std::move(picture);
    notice_.clear();
    update();
}

void TPictureView::SetNotice(const QString& text) {
    notice_ = text;
    update();
}

void TPictureView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!picture_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(FittedRect(picture_.size(), size(), pixelAspect_), picture_);
    }
    if (!notice_.isEmpty()) {
        QFont font = Skin::Font(12, true);
        p.setFont(font);
        p.setPen(QColor(0, 255, 0));
        const int w = p.fontMetrics().horizontalAdvance(notice_);
        p.drawText(width() / 2 - w / 2, height() / 2, notice_);
    }
}

// ---------------------------------------------------------------- crop view

TCropView::TCropView(QWidget* parent) : TPictureView(parent) { setMouseTracking(true); }

void TCropView::SetBand(const TRealRect& rect) {
    band_ = rect;
    update();
}

void TCropView::SetBandVisible(bool on) {
    bandVisible_ = on;
    update();
}

void TCropView::SetBandInteractive(bool on) {
    interactive_ = on;
    // Ends a drag in progress; otherwise later mouse moves would go on proposing rectangles after
    // the band was switched off.
    dragEdges_ = 0;
    setCursor(Qt::ArrowCursor);
}

void TCropView::paintEvent(QPaintEvent* event) {
    TPictureView::paintEvent(event);
    if (!bandVisible_) return;
    QPainter p(this);
    const QRectF r(QPointF(band_.Left, band_.Top), QPointF(band_.Right, band_.Bottom));
    const QRect frame = r.toRect().adjusted(0, 0, -1, -1);
    // The dashed frame: 4 red, 3 yellow, around the rectangle.
    auto dash = [&p](QPoint a, QPoint b) {
        // One step per pixel along the longer direction. The colour pattern repeats every 7 pixels
        // and starts afresh on each side; the max() calls avoid dividing by zero for a side of no
        // length.
        const int steps = std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
        for (int i = 0; i <= steps; ++i) {
            const int x = a.x() + (b.x() - a.x()) * i / std::max(steps, 1);
            const int y = a.y() + (b.y() - a.y()) * i / std::max(steps, 1);
            p.setPen(i % 7 < 4 ? QColor(0xff, 0x00, 0x00) : QColor(0xff, 0xff, 0x00));
            p.drawPoint(x, y);
        }
    };
    dash(frame.topLeft(), frame.topRight());
    dash(frame.topRight(), frame.bottomRight());
    dash(frame.bottomRight(), frame.bottomLeft());
    dash(frame.bottomLeft(), frame.topLeft());
    if (!interactive_) return;
    p.setPen(QColor(0xff, 0x00, 0x00));
    p.setBrush(QColor(0xff, 0xff, 0x00));
    const QPoint c = frame.center();
    for (QPoint h : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight(),
                     QPoint(c.x(), frame.top()), QPoint(c.x(), frame.bottom()),
                     QPoint(frame.left(), c.y()), QPoint(frame.right(), c.y())})
        p.drawRect(h.x() - kHandle / 2, h.y() - kHandle / 2, kHandle, kHandle);
}

// Presses count up to kGrip pixels outside the band. For a band from (100, 50) to (200, 150), a
// press at (103, 148) gives 1 | 8 = 9, the bottom left corner, while (150, 100) is near no edge
// and gives 15.
int TCropView::HitEdges(QPointF p) const {
    if (!bandVisible_ || !interactive_) return 0;
    const bool insideX = p.x() > band_.Left - kGrip && p.x() < band_.Right + kGrip;
    const bool insideY = p.y() > band_.Top - kGrip && p.y() < band_.Bottom + kGrip;
    if (!insideX || !insideY) return 0;
    int edges = 0;
    if (std::abs(p.x() - band_.Left) <= kGrip) edges |= 1;
    if (std::abs(p.y() - band_.Top) <= kGrip) edges |= 2;
    if (std::abs(p.x() - band_.Right) <= kGrip) edges |= 4;
    if (std::abs(p.y() - band_.Bottom) <= kGrip) edges |= 8;
    return edges ? edges : 15;
}

void TCropView::UpdateCursor(QPointF p) {
    const int e = HitEdges(p);
    Qt::CursorShape shape = Qt::ArrowCursor;
    // 15 is tested first because it also contains the bits of every edge. The exact corner pairs
    // come next, so the single-direction tests are reached by what remains.
    if (e == 15)
        shape = Qt::SizeAllCursor;
    else if (e == (1 | 2) || e == (4 | 8))
        shape = Qt::SizeFDiagCursor;
    else if (e == (4 | 2) || e == (1 | 8))
        shape = Qt::SizeBDiagCursor;
    else if (e & (1 | 4))
        shape = Qt::SizeHorCursor;
    else if (e & (2 | 8))
        shape = Qt::SizeVerCursor;
    setCursor(shape);
}

void TCropView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragEdges_ = HitEdges(event->position());
    dragFrom_ = event->position();
    // The band as it was at the press. Moves are measured from here rather than from the current
    // band, so corrections made by the receiver do not add up and the rectangle follows the
    // pointer again when it comes back.
    dragStart_ = band_;
}

void TCropView::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking, set in the constructor, brings moves with no button held; they just choose
    // the cursor.
    if (!dragEdges_) {
        if (interactive_) UpdateCursor(event->position());
        return;
    }
    const QPointF d = event->position() - dragFrom_;
    TRealRect r = dragStart_;
    if (dragEdges_ == 15) {
        r.Left += d.x();
        r.Right += d.x();
        r.Top += d.y();
        r.Bottom += d.y();
        emit BandDragged(r, false, false, false);
        return;
    }
    if (dragEdges_ & 1) r.Left += d.x();
    if (dragEdges_ & 2) r.Top += d.y();
    if (dragEdges_ & 4) r.Right += d.x();
    if (dragEdges_ & 8) r.Bottom += d.y();
    emit BandDragged(r, true, dragEdges_ & 1, dragEdges_ & 2);
}

void TCropView::mouseReleaseEvent(QMouseEvent*) { dragEdges_ = 0; }

// ---------------------------------------------------------------- strip

TStripView::TStripView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TStripView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The strip box shows part of this wide view: draw the cells from the
    // first one that can be seen.
    const int firstCell = std::max(0, -pos().x()) / 74;
    // The extra 100 pixels make up for the part of the first cell hidden on the left, at most 73
    // pixels, so the box stays filled to its right end.
    const QSize bufferSize(parentWidget() ? parentWidget()->width() + 100 : width(), height());
    if (buffer_.size() != bufferSize) buffer_ = QImage(bufferSize, QImage::Format_RGB888);
    buffer_.fill(Qt::black);
    if (painter_) painter_(buffer_, firstCell);
    p.fillRect(rect(), Qt::black);
    p.drawImage(firstCell * 74, 0, buffer_);
}

void TStripView::mousePressEvent(QMouseEvent* event) {
    // The position counts from the strip's own left edge, scrolled part included, so dividing by
    // the cell width gives the item.
    emit Pressed(event->button(), static_cast<int>(event->position().x()));
}

// ---------------------------------------------------------------- number field

TNumberField::TNumberField(int min, int max, QWidget* parent)
    : QLineEdit(parent), min_(min), max_(max) {
    setText("0");
    // textEdited comes from user edits and not from setText, so values set by the program do not
    // reach Commit this way.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (live_) Commit(text);
    });
}

void TNumberField::SetRange(int min, int max) {
    min_ = min;
    max_ = max;
}

void TNumberField::SetValue(int value) {
    // With the bounds the wrong way round std::clamp is undefined, so the value is then taken as
    // it is.
    value_ = min_ <= max_ ? std::clamp(value, min_, max_) : value;
    const QSignalBlocker quiet(this);
    setText(QString::number(value_));
}

void TNumberField::Type(const QString& text) {
    if (this->text() != text) {
        const QSignalBlocker quiet(this);
        setText(text);
    }
    Commit(text);
}

void TNumberField::Commit(const QString& text) {
    const std::optional<int> v = FieldValue(text.toStdString(), min_, max_);
    if (!v) {
        // "-" or "" on the way to a number; a field left that way shows
        // its value again.
        if (!live_ || !hasFocus()) SetValue(value_);
        return;
    }
    value_ = *v;
    // The text is rewritten just when it differs from the accepted value, because setText would
    // move the caret while the user types.
    if (QString::number(value_) != text.trimmed()) {
        const QSignalBlocker quiet(this);
        setText(QString::number(value_));
    }
    emit Typed(value_);
}

void TNumberField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!isReadOnly()) Commit(text());
            // Returning without the base class also means that QLineEdit's own returnPressed is
            // not emitted.
            selectAll();
            event->accept();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (!isReadOnly()) {
                const int step = event->key() == Qt::Key_Up ? 1 : -1;
                const std::optional<int> now = FieldValue(text().toStdString(), min_, max_);
                // Steps from the text shown, even if it is not committed yet; text that is no
                // number steps from the last value. Type then applies the range and reports the
                // result.
                Type(QString::number(now.value_or(value_) + step));
            }
            event->accept();
            return;
        default:
            QLineEdit::keyPressEvent(event);
    }
}

void TNumberField::focusOutEvent(QFocusEvent* event) {
    // A field left with its text unchanged emits nothing. Live fields have already committed each
    // keystroke.
    if (!live_ && !isReadOnly() && text() != QString::number(value_)) Commit(text());
    QLineEdit::focusOutEvent(event);
}

}  // namespace edit
