// Dragging a borderless window by its background: a tap never starts a move,
// a held drag does, and nothing follows the pointer once the button is up.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include "tests/widgets/qtapp.h"
#include "widgets/windowdrag.h"

namespace {

class DraggedWindow : public QWidget {
public:
    explicit DraggedWindow(bool systemMove) : QWidget(nullptr, Qt::FramelessWindowHint) {
        resize(200, 120);
        move(300, 200);
        drag_.SetStarter([this, systemMove](QWidget*) {
            ++systemMoves;
            return systemMove;
        });
    }
    int systemMoves = 0;
    TWindowDrag& Drag() { return drag_; }

protected:
    void mousePressEvent(QMouseEvent* e) override { drag_.Press(e); }
    void mouseMoveEvent(QMouseEvent* e) override { drag_.Move(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { drag_.Release(e); }

private:
    TWindowDrag drag_{this};
};

// A pointer move as the platform reports it, with `held` buttons down.
void MoveTo(QWidget& w, QPoint local, Qt::MouseButtons held) {
    QMouseEvent ev(QEvent::MouseMove, QPointF(local), QPointF(w.mapToGlobal(local)), Qt::NoButton,
                   held, Qt::NoModifier);
    QApplication::sendEvent(&w, &ev);
}

}  // namespace

TEST(WindowDrag, ATapLeavesTheWindowWhereItIs) {
    TestApp();
    for (bool systemMove : {true, false}) {
        DraggedWindow w(systemMove);
        const QPoint before = w.pos();
        // Press and release within a millisecond, as a quick tap arrives.
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50), 0);
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50), 0);
        EXPECT_FALSE(w.Drag().Armed());
        // The pointer wanders on with no button held.
        for (int step = 1; step <= 5; ++step) MoveTo(w, QPoint(50 + 30 * step, 50 + 20 * step), {});
        EXPECT_EQ(w.systemMoves, 0) << "system move " << systemMove;
        EXPECT_EQ(w.pos(), before) << "system move " << systemMove;
    }
}

TEST(WindowDrag, AHeldDragMovesTheWindow) {
    TestApp();
    struct Case {
        const char* what;
        bool systemMove;
        Qt::MouseButton button;
        QPoint to;
        int systemMoves;
        QPoint shift;  // how far the window moved here
    } cases[] = {
        {"manager moves it", true, Qt::LeftButton, {90, 80}, 1, {0, 0}},
        {"no manager move: moved here", false, Qt::LeftButton, {90, 80}, 1, {40, 30}},
        {"middle button drags too", false, Qt::MiddleButton, {90, 80}, 1, {40, 30}},
        {"right button does not", false, Qt::RightButton, {90, 80}, 0, {0, 0}},
        {"a jitter below the drag distance", true, Qt::LeftButton, {51, 50}, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        DraggedWindow w(c.systemMove);
        const QPoint before = w.pos();
        QTest::mousePress(&w, c.button, Qt::NoModifier, QPoint(50, 50), 0);
        MoveTo(w, c.to, c.button);
        QTest::mouseRelease(&w, c.button, Qt::NoModifier, c.to, 0);
        EXPECT_EQ(w.systemMoves, c.systemMoves) << c.what;
        EXPECT_EQ(w.pos() - before, c.shift) << c.what;
        EXPECT_FALSE(w.Drag().Armed()) << c.what;
        // After the release the window stays put whatever the pointer does.
        const QPoint after = w.pos();
        MoveTo(w, QPoint(150, 110), {});
        EXPECT_EQ(w.pos(), after) << c.what;
    }
}

TEST(WindowDrag, AReleaseLostElsewhereEndsTheDrag) {
    TestApp();
    DraggedWindow w(false);
    w.setMouseTracking(true);  // moves without a button reach it
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50), 0);
    MoveTo(w, QPoint(80, 50), Qt::LeftButton);
    EXPECT_TRUE(w.Drag().MovingHere());
    const QPoint at = w.pos();
    // The release went to another window: the next move has no button held.
    MoveTo(w, QPoint(140, 90), {});
    EXPECT_FALSE(w.Drag().Armed());
    EXPECT_EQ(w.pos(), at);
}

TEST(WindowDrag, ThePressOnTheBorderResizes) {
    TestApp();
    struct Case {
        const char* what;
        QPoint press;
        QPoint by;
        bool systemResize;
        int resizes;   // window manager resizes asked for
        QRect expect;  // relative change: x, y, width, height
    } cases[] = {
        {"bottom right, moved here", {198, 118}, {40, 30}, false, 1, {0, 0, 40, 30}},
        {"left edge, moved here", {1, 60}, {-25, 0}, false, 1, {-25, 0, 25, 0}},
        {"top edge, not below the least height", {100, 1}, {0, 200}, false, 1, {0, 20, 0, -20}},
        {"by the window manager", {198, 118}, {40, 30}, true, 1, {0, 0, 0, 0}},
        {"a tap on the border", {198, 118}, {0, 0}, true, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        DraggedWindow w(false);
        w.setMinimumSize(100, 100);
        int resizes = 0;
        w.Drag().SetResizeBorder(4);
        w.Drag().SetResizeStarter([&](QWidget*, Qt::Edges) {
            ++resizes;
            return c.systemResize;
        });
        const QRect before = w.geometry();
        QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, c.press, 0);
        if (c.by != QPoint(0, 0)) MoveTo(w, c.press + c.by, Qt::LeftButton);
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, c.press + c.by, 0);
        EXPECT_EQ(resizes, c.resizes) << c.what;
        EXPECT_EQ(w.systemMoves, 0) << c.what;
        const QRect after = w.geometry();
        EXPECT_EQ(QRect(after.x() - before.x(), after.y() - before.y(),
                        after.width() - before.width(), after.height() - before.height()),
                  c.expect)
            << c.what;
    }
}
