#pragma once

// TWindowDrag: a borderless window dragged by its background picture.
//
// A press only arms the drag; the move starts once the pointer has travelled
// the platform's drag distance with the button still held. Handing the window
// manager a move at the press itself (QWindow::startSystemMove) goes wrong for
// a tap: the button is up again before the manager grabs the pointer, and the
// window then follows a pointer with no button held until the next click,
// which the manager swallows. Where the platform has no system move, the
// window is moved here, step by step, while the button stays down.
//
// The window calls Press, Move and Release from its own mouse handlers; all on
// the user-interface thread.

#include <QPoint>
#include <functional>

class QMouseEvent;
class QWidget;

class TWindowDrag {
public:
    // Starts the window manager's move of `window`; false where the platform
    // has none. The default asks the window's QWindow.
    using Starter = std::function<bool(QWidget* window)>;

    // `rightButtonDrags` false: right clicks leave the window alone.
    explicit TWindowDrag(QWidget* window, bool rightButtonDrags = false);

    void SetStarter(Starter starter) { starter_ = std::move(starter); }

    // Each returns whether the event belonged to a drag.
    bool Press(QMouseEvent* event);
    bool Move(QMouseEvent* event);
    bool Release(QMouseEvent* event);

    // A press waiting for the pointer to travel, or a move under way here.
    bool Armed() const { return button_ != 0; }
    bool MovingHere() const { return movingHere_; }

private:
    void Disarm();

    QWidget* window_;
    bool rightButtonDrags_;
    Starter starter_;
    int button_ = 0;  // the Qt::MouseButton that armed the drag, 0 when none
    QPoint pressGlobal_;
    QPoint windowAtPress_;
    bool movingHere_ = false;
};
