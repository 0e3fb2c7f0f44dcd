#include "widgets/windowdrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

TWindowDrag::TWindowDrag(QWidget* window, bool rightButtonDrags)
    : window_(window), rightButtonDrags_(rightButtonDrags), starter_([](QWidget* w) {
          QWindow* handle = w->windowHandle();
          return handle && handle->startSystemMove();
      }) {}

bool TWindowDrag::Press(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    if (button == Qt::NoButton || (button == Qt::RightButton && !rightButtonDrags_)) return false;
    button_ = int(button);
    pressGlobal_ = event->globalPosition().toPoint();
    windowAtPress_ = window_->pos();
    movingHere_ = false;
    return true;
}

bool TWindowDrag::Move(QMouseEvent* event) {
    if (!button_) return false;
    if (!(event->buttons() & Qt::MouseButton(button_))) {
        // The release went elsewhere: nothing is held, nothing follows.
        Disarm();
        return false;
    }
    const QPoint travelled = event->globalPosition().toPoint() - pressGlobal_;
    if (!movingHere_) {
        if (travelled.manhattanLength() < QApplication::startDragDistance()) return true;
        if (starter_(window_)) {
            // The window manager has the pointer now; its release ends the move.
            Disarm();
            return true;
        }
        movingHere_ = true;
    }
    window_->move(windowAtPress_ + travelled);
    return true;
}

bool TWindowDrag::Release(QMouseEvent* event) {
    if (!button_ || event->button() != Qt::MouseButton(button_)) return false;
    Disarm();
    return true;
}

void TWindowDrag::Disarm() {
    button_ = 0;
    movingHere_ = false;
}
