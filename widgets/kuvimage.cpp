/*
 * Shows a picture through QLabel and turns Qt's mouse events into signals. Enter and leave go to
 * QLabel first and are signalled afterwards; the button and move handlers emit their signals
 * without calling QLabel. pressed_ links a left press to its release, which decides whether a
 * Click follows MouseUp.
 */
#include "widgets/kuvimage.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPixmap>

TKuvImage::TKuvImage(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setContentsMargins(0, 0, 0, 0);
    setMouseTracking(true);  // moves are reported without a button held
}

void TKuvImage::SetPicture(const QImage& picture) {
    picture_ = picture;
    setPixmap(QPixmap::fromImage(picture_));
}

void TKuvImage::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    emit MouseEnter();
}

void TKuvImage::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    emit MouseLeave();
}

void TKuvImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
    const QPoint at = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

// Qt sends press, release, double click, release. With pressed_ cleared here, the last release
// emits MouseUp but no Click.
void TKuvImage::mouseDoubleClickEvent(QMouseEvent* event) {
    // A press of its own, followed by the double click; no second click.
    pressed_ = false;
    const QPoint at = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), at.x(), at.y());
    if (event->button() == Qt::LeftButton) emit DblClick();
}

void TKuvImage::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Worked out before pressed_ is cleared; a left release outside the control gives MouseUp
    // alone.
    const bool clicked = event->button() == Qt::LeftButton && pressed_ && rect().contains(at);
    if (event->button() == Qt::LeftButton) pressed_ = false;
    emit MouseUp(event->button(), event->modifiers(), at.x(), at.y());
    if (clicked) emit Click();
}

void TKuvImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit MouseMove(event->buttons(), event->modifiers(), at.x(), at.y());
}
