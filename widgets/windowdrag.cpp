/*
 * Turns mouse events on a window into a move or a resize. Press records the button, pointer and
 * geometry; Move waits for the drag distance, then hands over to the window manager or, if that is
 * refused, follows the pointer itself; Release disarms. A non-zero button_ marks an armed drag,
 * and without it Move and Release decline their events.
 */
#include "widgets/windowdrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

TWindowDrag::TWindowDrag(QWidget* window, bool rightButtonDrags)
    : window_(window),
      rightButtonDrags_(rightButtonDrags),
      starter_([](QWidget* w) {
          // A widget with no native window yet has no handle; that counts as a refusal, so Move
          // does the work itself.
          QWindow* handle = w->windowHandle();
          return handle && handle->startSystemMove();
      }),
      resizeStarter_([](QWidget* w, Qt::Edges edges) {
          QWindow* handle = w->windowHandle();
          return handle && handle->startSystemResize(edges);
      }) {}

void TWindowDrag::ShowEdgeCursor(QPoint local) const {
    const Qt::Edges edges = EdgesAt(local);
    // Corners need an exact match and come first, as the single-edge tests below would also accept
    // them.
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        window_->setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        window_->setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        window_->setCursor(Qt::SizeHorCursor);
    else if (edges)
        window_->setCursor(Qt::SizeVerCursor);
    else
        window_->unsetCursor();
}

Qt::Edges TWindowDrag::EdgesAt(QPoint local) const {
    Qt::Edges edges;
    if (border_ <= 0 || window_->isMaximized() || window_->isFullScreen()) return edges;
    if (window_->minimumSize() == window_->maximumSize()) return edges;
    if (local.x() < border_) edges |= Qt::LeftEdge;
    // With a width of 400 and a border of 6, x from 394 to 399 is the right edge.
    if (local.x() >= window_->width() - border_) edges |= Qt::RightEdge;
    if (local.y() < border_) edges |= Qt::TopEdge;
    if (local.y() >= window_->height() - border_) edges |= Qt::BottomEdge;
    return edges;
}

bool TWindowDrag::Press(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    if (button == Qt::NoButton || (button == Qt::RightButton && !rightButtonDrags_)) return false;
    button_ = int(button);
    pressGlobal_ = event->globalPosition().toPoint();
    windowAtPress_ = window_->geometry();
    // Only the left button resizes; another button pressed on the border moves the window.
    edges_ = button == Qt::LeftButton ? EdgesAt(window_->mapFromGlobal(pressGlobal_)) : Qt::Edges();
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
        // Short travel still belongs to the drag, so the event is claimed though nothing moves.
        if (travelled.manhattanLength() < QApplication::startDragDistance()) return true;
        if (edges_ ? resizeStarter_(window_, edges_) : starter_(window_)) {
            // The window manager has the pointer now; its release ends the move.
            Disarm();
            return true;
        }
        // Set after a refusal, so the starters are asked once per press and the distance test is
        // not repeated.
        movingHere_ = true;
    }
    if (!edges_) {
        // Total travel is added to the geometry at the press, so rounding or skipped events cannot
        // accumulate.
        window_->move(windowAtPress_.topLeft() + travelled);
        return true;
    }
    // Resized here: the dragged edges follow, within the window's limits.
    QRect r = windowAtPress_;
    const QSize least = window_->minimumSize().expandedTo(QSize(1, 1));
    // QRect's right() is left + width - 1, hence the + 1. From left 100, right 399 and least width
    // 200, the left edge stops at 200 and the right one stays put.
    if (edges_ & Qt::LeftEdge)
        r.setLeft(std::min(r.left() + travelled.x(), r.right() - least.width() + 1));
    if (edges_ & Qt::RightEdge) r.setWidth(std::max(r.width() + travelled.x(), least.width()));
    if (edges_ & Qt::TopEdge)
        r.setTop(std::min(r.top() + travelled.y(), r.bottom() - least.height() + 1));
    if (edges_ & Qt::BottomEdge) r.setHeight(std::max(r.height() + travelled.y(), least.height()));
    window_->setGeometry(r);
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
