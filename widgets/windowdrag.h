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
// A resizable window is resized the same way from a press on its border
// (`SetResizeBorder`): the window manager's resize starts only once the
// pointer travels with the button held.
//
// The window calls Press, Move and Release from its own mouse handlers; all on
// the user-interface thread.

#include <QPoint>
#include <QRect>
#include <functional>

class QMouseEvent;
class QWidget;

class TWindowDrag {
public:
    // Starts the window manager's move of `window`; false where the platform
    // has none. The default asks the window's QWindow.
    using Starter = std::function<bool(QWidget* window)>;
    // Starts the window manager's resize from `edges`; false where it has none.
    using ResizeStarter = std::function<bool(QWidget* window, Qt::Edges edges)>;

    // `rightButtonDrags` false: right clicks leave the window alone.
    explicit TWindowDrag(QWidget* window, bool rightButtonDrags = false);

    void SetStarter(Starter starter) { starter_ = std::move(starter); }
    void SetResizeStarter(ResizeStarter starter) { resizeStarter_ = std::move(starter); }
    // Presses within `pixels` of the window's edges resize it; 0: never.
    void SetResizeBorder(int pixels) { border_ = pixels; }
    // The edges a point of the window (its own coordinates) lies on; none
    // while the window is maximised or full screen.
    Qt::Edges EdgesAt(QPoint local) const;
    // Shows the resize pointer over the border at `local`, the window's own elsewhere.
    void ShowEdgeCursor(QPoint local) const;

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
    QRect windowAtPress_;
    Qt::Edges edges_;  // resizing from these, none when moving
    ResizeStarter resizeStarter_;
    int border_ = 0;
    bool movingHere_ = false;
};
