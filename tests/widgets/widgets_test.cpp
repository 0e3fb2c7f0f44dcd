/*
 * Drives a strip-painted button, and at the end an image widget, with synthetic events and
 * compares the pixels, fade levels and signals that result. Pictures for the button are strips of
 * four equal looks: normal, hover, pressed and disabled, at columns 0 to 3. The helpers build a
 * strip, cut one look out of it and grab what the button paints, so a test can compare whole
 * images. Fades are mostly stepped by hand through FadeStep, which keeps tick counts exact; one
 * test lets the real timer run inside an event loop. The application object must exist before a
 * widget is built, hence the TestApp call ahead of each test body.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QEnterEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <vector>

#include "tests/widgets/qtapp.h"
#include "widgets/kuvbutton.h"
#include "widgets/kuvimage.h"
#include "widgets/skin.h"

namespace {

// Four looks of width w, each a flat colour with a small distinct pattern, so
// both the choice of look and its column offset show in the pixels.
const QColor kLookColour[4] = {QColor(200, 40, 10), QColor(13, 220, 90), QColor(60, 60, 250),
                               QColor(120, 120, 120)};

// The total width is 4 * w, so dividing by four later gives back w exactly. Look k fills the
// columns from k * w up to, but not including, (k + 1) * w.
QImage MakeStrip(int w, int h) {
    QImage strip(4 * w, h, QImage::Format_RGB32);
    for (int k = 0; k < 4; ++k)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                QColor c = kLookColour[k];
                // Every seventh diagonal gets a colour that depends on x, y and k, so a look
                // shifted by a column or row no longer matches. Pixels off these diagonals, such
                // as (1, 0) and (0, 1), keep the flat colour, which later tests rely on.
                if ((x + y) % 7 == 0) c = QColor((x * 5 + k * 40) % 256, (y * 9) % 256, k * 60);
                strip.setPixelColor(k * w + x, y, c);
            }
    return strip;
}

// grab() renders the widget even if it was never shown, so most tests need no window. QImage's ==
// also compares the format, hence the conversion to the strip's RGB32. The grab is scaled by the
// device pixel ratio, so comparing it with a strip needs a ratio of 1.
QImage Painted(TKuvButton& b) { return b.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The expected image for look k, cut from the strip itself and brought to the same format as
// Painted(), so the two can be compared with ==.
QImage LookOf(const QImage& strip, int k) {
    const int w = strip.width() / 4;
    return strip.copy(k * w, 0, w, strip.height()).convertToFormat(QImage::Format_RGB32);
}

// sendEvent delivers at once and does not take ownership, so the event can live on the stack and
// its effects are complete when the call returns.
void Enter(QWidget& w) {
    QEnterEvent ev(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&w, &ev);
}

void Leave(QWidget& w) {
    QEvent ev(QEvent::Leave);
    QApplication::sendEvent(&w, &ev);
}

void Mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // Qt leaves the button being released out of buttons(), so a release reports none held. For
    // the other types the given button counts as held; a move without a button must therefore pass
    // Qt::NoButton, as the default is the left one.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent ev(type, QPointF(at), QPointF(at), QPointF(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &ev);
}

// Runs fade ticks until the fade ends; returns how many ran.
int RunFade(TKuvButton& b, std::vector<int>* levels = nullptr) {
    int ticks = 0;
    // The cap turns a fade that never ends into a wrong count instead of a hang. No event loop
    // runs here, so the button's own timer cannot slip in extra ticks.
    while (b.TimerActive() && ticks < 1000) {
        // Recorded before the step, so the list holds the level each tick started from. The final
        // level is not in it and has to be read from Level() afterwards.
        if (levels) levels->push_back(b.Level());
        b.FadeStep();
        ++ticks;
    }
    return ticks;
}

class KuvButtonTest : public ::testing::Test {
protected:
    // Qt requires a QApplication before the first QWidget is constructed, and the test bodies
    // build theirs right after this.
    void SetUp() override { TestApp(); }
};

// The keyboard's ring shows on a button whose face is the accent itself (OK).
TEST_F(KuvButtonTest, TheFocusRingShowsOnAFaceOfTheAccent) {
    TKuvButton b;
    b.SetPicture(Skin::Picture(QStringLiteral("TForm_EDIT.KuvButton1")));
    ASSERT_GT(b.width(), 12);
    b.setFocusPolicy(Qt::TabFocus);
    b.show();
    b.activateWindow();
    // hasFocus() is true only in the active window, so the focus checks below would fail without
    // waiting for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
    const auto whiteOnTheRingRow = [&b] {
        const QImage look = b.grab().toImage();
        // The row 3.5 logical pixels down, turned into device pixels: row 3 at a ratio of 1, row 7
        // at 2. Only the middle half of the row is scanned, which leaves out the corners.
        const int y = static_cast<int>(3.5 * look.devicePixelRatio());
        int white = 0;
        for (int x = look.width() / 4; x < 3 * look.width() / 4; ++x)
            white += QColor(look.pixel(x, y)).lightness() > 225;
        return white;
    };
    // Activation may already have given the button the focus. Clearing it makes the first count a
    // baseline of the light pixels the face has on that row anyway.
    b.clearFocus();
    const int plain = whiteOnTheRingRow();
    b.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(b.hasFocus());
    // The scan covers half the width, so at a ratio of 1 more than about half of the scanned
    // pixels must turn light on top of the baseline.
    EXPECT_GT(whiteOnTheRingRow(), plain + b.width() / 4);
}

TEST_F(KuvButtonTest, StripSizesTheButtonAndLooksComeFromTheirColumns) {
    TKuvButton b;
    EXPECT_EQ(b.size(), QSize(105, 105));
    EXPECT_FALSE(b.Ani());
    const QImage strip = MakeStrip(127, 62);
    ASSERT_EQ(strip.size(), QSize(508, 62));
    b.SetPicture(strip);
    // 508 / 4 = 127: one look wide and the full strip high, replacing the 105 by 105 a button has
    // before it gets a picture.
    EXPECT_EQ(b.size(), QSize(127, 62));
    EXPECT_TRUE(b.Ani());
    EXPECT_EQ(Painted(b), LookOf(strip, 0));
    b.SetEnabled(false);
    const QImage disabled = Painted(b);
    // The disabled look is the fourth, so it starts at column 3 * 127 = 381.
    EXPECT_EQ(disabled, strip.copy(381, 0, 127, 62));
    EXPECT_EQ(disabled.pixelColor(0, 1), strip.pixelColor(381, 1));
    b.SetEnabled(true);
    EXPECT_EQ(Painted(b), LookOf(strip, 0));
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        // Returning false lets the paint event go on to the button; true would swallow it.
        return false;
    }
};

TEST_F(KuvButtonTest, DisablingAShownButtonRepaintsIt) {
    QWidget window;
    window.resize(200, 100);
    auto* b = new TKuvButton(&window);
    b->SetPicture(MakeStrip(40, 20));
    window.show();
    QCoreApplication::processEvents();
    PaintCounter counter;
    b->installEventFilter(&counter);
    // Drains paints still pending from the first showing, so that any counted after `before` come
    // from SetEnabled.
    QCoreApplication::processEvents();
    const int before = counter.paints;
    b->SetEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, before);
    const int disabled = counter.paints;
    b->SetEnabled(true);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, disabled);
}

// A modal dialog over the window changes nothing of how its buttons look:
// each shows the look of its own enabled state, and follows a change made
// while the dialog is up.
TEST_F(KuvButtonTest, UnderAModalDialogEachButtonShowsItsOwnState) {
    QWidget window;
    window.resize(200, 100);
    const QImage strip = MakeStrip(40, 20);
    auto* on = new TKuvButton(&window);
    on->SetPicture(strip);
    auto* off = new TKuvButton(&window);
    off->SetPicture(strip);
    off->move(100, 0);
    off->SetEnabled(false);
    window.show();
    QCoreApplication::processEvents();

    // Declared after the window, its parent, so it is destroyed first and the window does not try
    // to delete a stack object.
    QDialog dialog(&window);
    std::vector<std::pair<QImage, QImage>> seen;  // (on, off) as painted
    // The zero timer fires only once exec() runs its event loop, so the body executes while the
    // dialog is up. The images are stored and checked afterwards; reject() is what lets exec()
    // return.
    QTimer::singleShot(0, &dialog, [&] {
        seen.emplace_back(Painted(*on), Painted(*off));
        on->SetEnabled(false);
        off->SetEnabled(true);
        QCoreApplication::processEvents();
        seen.emplace_back(Painted(*on), Painted(*off));
        dialog.reject();
    });
    dialog.exec();
    // Stops the test before the indexing below if the timer body did not run to its end.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, LookOf(strip, 0));
    EXPECT_EQ(seen[0].second, LookOf(strip, 3));
    EXPECT_EQ(seen[1].first, LookOf(strip, 3));
    EXPECT_EQ(seen[1].second, LookOf(strip, 0));
}

TEST_F(KuvButtonTest, NarrowOrEmptyStrips) {
    TKuvButton narrow;
    // 3 / 4 rounds down to 0, so the button becomes 0 wide but keeps the strip's height. The
    // picture is not null, so Ani still turns on.
    narrow.SetPicture(QImage(3, 10, QImage::Format_RGB32));
    EXPECT_EQ(narrow.width(), 0);
    EXPECT_EQ(narrow.height(), 10);
    EXPECT_TRUE(narrow.Ani());

    TKuvButton empty;
    // A null image leaves both the initial size and Ani as they were.
    empty.SetPicture(QImage());
    EXPECT_EQ(empty.size(), QSize(105, 105));
    EXPECT_FALSE(empty.Ani());
}

TEST_F(KuvButtonTest, EnteringADisabledButtonOnlyRaisesTheEvent) {
    TKuvButton b;
    const QImage strip = MakeStrip(40, 20);
    b.SetPicture(strip);
    b.SetEnabled(false);
    int enters = 0, leaves = 0;
    QObject::connect(&b, &TKuvButton::MouseEnter, [&] { ++enters; });
    QObject::connect(&b, &TKuvButton::MouseLeave, [&] { ++leaves; });
    Enter(b);
    EXPECT_EQ(enters, 1);
    // Only the signal is raised: no fade starts, and the level stays 0, so a later enabling does
    // not begin from a half-faded state.
    EXPECT_FALSE(b.TimerActive());
    EXPECT_FALSE(b.FadingIn());
    EXPECT_EQ(b.Level(), 0);
    EXPECT_EQ(Painted(b), LookOf(strip, 3));
    Leave(b);
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(b.TimerActive());
    EXPECT_EQ(Painted(b), LookOf(strip, 3));
}

TEST_F(KuvButtonTest, FullFadeInTakes26TicksAndEndsOnTheHoverLook) {
    TKuvButton b;
    const QImage strip = MakeStrip(30, 12);
    b.SetPicture(strip);
    Enter(b);
    EXPECT_TRUE(b.FadingIn());
    EXPECT_TRUE(b.TimerActive());
    std::vector<int> levels;
    EXPECT_EQ(RunFade(b, &levels), 26);
    ASSERT_EQ(levels.size(), 26u);
    // Ticks start at 0, 10 and so on up to 250, which makes 26. The last step would reach 260 and
    // is held at 255.
    for (int i = 0; i < 26; ++i) EXPECT_EQ(levels[i], 10 * i);
    EXPECT_EQ(b.Level(), 255);
    EXPECT_FALSE(b.FadingIn());
    // The finished fade must show the hover look itself. A blend at level 255 would not match,
    // since a rising byte ends one short: 0 towards 255 gives 254.
    EXPECT_EQ(Painted(b), LookOf(strip, 1));
}

TEST_F(KuvButtonTest, LeavingDuringFadeInAt100FadesBackIn11Ticks) {
    TKuvButton b;
    const QImage strip = MakeStrip(30, 12);
    b.SetPicture(strip);
    Enter(b);
    for (int i = 0; i < 10; ++i) b.FadeStep();
    ASSERT_EQ(b.Level(), 100);
    Leave(b);
    EXPECT_TRUE(b.FadingOut());
    EXPECT_FALSE(b.FadingIn());
    std::vector<int> levels;
    // The fade turns round from the current level: ticks start at 100, 90 and so on down to 0,
    // which makes 11. The tick that starts at 0 is the one that ends the fade.
    EXPECT_EQ(RunFade(b, &levels), 11);
    EXPECT_EQ(levels.front(), 100);
    EXPECT_EQ(levels.back(), 0);
    EXPECT_EQ(b.Level(), 0);
    EXPECT_FALSE(b.FadingOut());
    EXPECT_EQ(Painted(b), LookOf(strip, 0));
}

TEST_F(KuvButtonTest, BlendFollowsTheShiftRuleByteForByte) {
    // Normal (200, 40, 10) towards hover (13, 220, 90): negative differences
    // must round down, so 200 + ((100 * -187) >> 8) = 126, not 127.
    QImage strip(8, 2, QImage::Format_RGB32);
    strip.fill(QColor(0, 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // With a strip 8 wide each look has two columns: normal at 0 and 1, hover at 2 and 3.
            // The other two looks stay black, as this test does not show them.
            strip.setPixelColor(x, y, QColor(200, 40, 10));
            strip.setPixelColor(2 + x, y, QColor(13, 220, 90));
        }
    TKuvButton b;
    b.SetPicture(strip);
    Enter(b);
    for (int i = 0; i < 10; ++i) b.FadeStep();
    ASSERT_EQ(b.Level(), 100);
    // A step blends at the level it starts from and then raises it, so one more step is needed
    // after Level() reads 100. The blend at 90 would give a red of 134 instead of 126.
    b.FadeStep();  // blends at level 100
    const QColor c = b.Shown().pixelColor(1, 1);
    EXPECT_EQ(c.red(), 126);
    // 18000 >> 8 = 70, so green is 110; 8000 >> 8 = 31, so blue is 41.
    EXPECT_EQ(c.green(), 40 + ((100 * 180) >> 8));
    EXPECT_EQ(c.blue(), 10 + ((100 * 80) >> 8));
    EXPECT_EQ(c.red(), TKuvButton::BlendByte(200, 13, 100));
    // The rule itself on a few values, both signs and the ends of the range.
    struct Case {
        int a, b, level, want;
    };
    // Rounding down makes the directions differ. At 255, 0 towards 255 stops at 254, while 255
    // towards 0 arrives exactly. At 128, 10 towards 11 stays at 10, but 11 towards 10 has already
    // dropped to 10.
    const Case cases[] = {{200, 13, 100, 126}, {0, 255, 255, 254}, {255, 0, 255, 0},
                          {10, 11, 128, 10},   {11, 10, 128, 10},  {77, 77, 200, 77},
                          {90, 10, 0, 90}};
    for (const Case& t : cases) EXPECT_EQ(TKuvButton::BlendByte(t.a, t.b, t.level), t.want);
}

TEST_F(KuvButtonTest, WithoutAniTheLooksSwitchAtOnce) {
    TKuvButton b;
    const QImage strip = MakeStrip(30, 12);
    b.SetPicture(strip);
    // Must follow SetPicture, which turns Ani on for a strip.
    b.SetAni(false);
    int enters = 0;
    QObject::connect(&b, &TKuvButton::MouseEnter, [&] { ++enters; });
    Enter(b);
    EXPECT_EQ(enters, 1);
    EXPECT_FALSE(b.TimerActive());
    EXPECT_EQ(Painted(b), LookOf(strip, 1));
    Leave(b);
    EXPECT_FALSE(b.TimerActive());
    EXPECT_EQ(Painted(b), LookOf(strip, 0));
}

TEST_F(KuvButtonTest, PressAndReleaseShowTheirLooksAndRaiseEventsInOrder) {
    TKuvButton b;
    const QImage strip = MakeStrip(30, 12);
    b.SetPicture(strip);
    // One list shared by the handlers, so the order across different signals can be checked, not
    // just how often each was raised.
    std::vector<std::string> events;
    QObject::connect(&b, &TKuvButton::MouseDown,
                     [&](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
                         events.push_back("down " + std::to_string(x) + "," + std::to_string(y));
                     });
    QObject::connect(
        &b, &TKuvButton::MouseUp,
        [&](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { events.push_back("up"); });
    QObject::connect(&b, &TKuvButton::Click, [&] { events.push_back("click"); });
    QObject::connect(&b, &TKuvButton::MouseEnter, [&] { events.push_back("enter"); });
    Enter(b);
    // One tick leaves the fade running at a low level, so the checks after the press prove that it
    // stops the timer and jumps straight to 255.
    b.FadeStep();
    ASSERT_TRUE(b.TimerActive());
    Mouse(b, QEvent::MouseButtonPress, {5, 6});
    EXPECT_FALSE(b.TimerActive());
    EXPECT_FALSE(b.FadingIn());
    EXPECT_EQ(b.Level(), 255);
    EXPECT_EQ(Painted(b), LookOf(strip, 2));
    Mouse(b, QEvent::MouseButtonRelease, {5, 6});
    // The pointer is still over the button, so it returns to the hover look, not the normal one.
    // The up signal comes before the click.
    EXPECT_EQ(Painted(b), LookOf(strip, 1));
    EXPECT_EQ(events, (std::vector<std::string>{"enter", "down 5,6", "up", "click"}));

    // Released outside: the up event, the hover look, no click.
    events.clear();
    Mouse(b, QEvent::MouseButtonPress, {5, 6});
    // x = 200 lies outside the button, which is 30 wide.
    Mouse(b, QEvent::MouseButtonRelease, {200, 6});
    EXPECT_EQ(events, (std::vector<std::string>{"down 5,6", "up"}));
    EXPECT_EQ(Painted(b), LookOf(strip, 1));

    // The right button only reports; no look changes, no click.
    events.clear();
    Mouse(b, QEvent::MouseButtonPress, {3, 3}, Qt::RightButton);
    Mouse(b, QEvent::MouseButtonRelease, {3, 3}, Qt::RightButton);
    EXPECT_EQ(events, (std::vector<std::string>{"down 3,3", "up"}));
}

TEST_F(KuvButtonTest, ADoubleClickClicksOnceAndShowsThePressedLook) {
    TKuvButton b;
    const QImage strip = MakeStrip(30, 12);
    b.SetPicture(strip);
    int clicks = 0, downs = 0, ups = 0;
    QObject::connect(&b, &TKuvButton::Click, [&] { ++clicks; });
    QObject::connect(&b, &TKuvButton::MouseDown,
                     [&](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++downs; });
    QObject::connect(&b, &TKuvButton::MouseUp,
                     [&](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++ups; });
    Mouse(b, QEvent::MouseButtonPress, {4, 4});
    Mouse(b, QEvent::MouseButtonRelease, {4, 4});
    // Qt sends the second press of a double click as MouseButtonDblClick in place of a press. The
    // button treats it as a press for its look and MouseDown, but the release that follows raises
    // no second Click.
    Mouse(b, QEvent::MouseButtonDblClick, {4, 4});
    EXPECT_EQ(Painted(b), LookOf(strip, 2));
    EXPECT_EQ(b.Level(), 255);
    Mouse(b, QEvent::MouseButtonRelease, {4, 4});
    EXPECT_EQ(Painted(b), LookOf(strip, 1));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(ups, 2);
}

TEST_F(KuvButtonTest, MovesAreReportedWithoutAButtonHeld) {
    TKuvButton b;
    b.SetPicture(MakeStrip(30, 12));
    // Qt drops moves with no button held for a widget without mouse tracking, so the move sent
    // below depends on this.
    EXPECT_TRUE(b.hasMouseTracking());
    std::vector<int> xs;
    QObject::connect(&b, &TKuvButton::MouseMove,
                     [&](Qt::MouseButtons held, Qt::KeyboardModifiers, int x, int) {
                         EXPECT_EQ(held, Qt::NoButton);
                         xs.push_back(x);
                     });
    Mouse(b, QEvent::MouseMove, {7, 3}, Qt::NoButton);
    EXPECT_EQ(xs, std::vector<int>{7});
}

TEST_F(KuvButtonTest, AfterAPressTheLeaveFadesFromTheHoverLook) {
    TKuvButton b;
    const QImage strip = MakeStrip(30, 12);
    b.SetPicture(strip);
    Enter(b);
    Mouse(b, QEvent::MouseButtonPress, {5, 5});
    Mouse(b, QEvent::MouseButtonRelease, {5, 5});
    Leave(b);
    b.FadeStep();  // first blend at level 255: one step short of the hover look
    // Both looks are flat at (1, 0), red 200 for normal and 13 for hover. At level 255 that gives
    // 200 + ((255 * -187) >> 8) = 13; the rising green would stop at 219, short of 220.
    const QColor hover = strip.pixelColor(30 + 1, 0);
    const QColor normal = strip.pixelColor(1, 0);
    EXPECT_EQ(b.Shown().pixelColor(1, 0).red(),
              TKuvButton::BlendByte(normal.red(), hover.red(), 255));
    // The step above took the level from 255 to 245. Ticks starting at 245, 235 and so on down to
    // 5 make 25 more, and the last is held at 0 rather than going negative.
    EXPECT_EQ(RunFade(b), 25);
    EXPECT_EQ(b.Level(), 0);
    EXPECT_EQ(Painted(b), LookOf(strip, 0));
}

TEST_F(KuvButtonTest, TheTimerDrivesTheFadeToItsEnd) {
    TKuvButton b;
    b.SetPicture(MakeStrip(10, 10));
    Enter(b);
    // Let the real 10 ms timer run; no timing is asserted, only the end state.
    QEventLoop loop;
    QTimer poll, guard;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Polling ends the loop soon after the fade stops. The guard ends it after ten seconds, so
        // a stuck fade fails the checks below instead of hanging the test.
        if (!b.TimerActive()) loop.quit();
    });
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(5);
    guard.start(10000);
    loop.exec();
    EXPECT_FALSE(b.TimerActive());
    EXPECT_EQ(b.Level(), 255);
}

TEST_F(KuvButtonTest, DisablingMidFadeShowsTheDisabledLook) {
    TKuvButton b;
    const QImage strip = MakeStrip(30, 12);
    b.SetPicture(strip);
    Enter(b);
    for (int i = 0; i < 5; ++i) b.FadeStep();
    b.SetEnabled(false);
    EXPECT_EQ(Painted(b), LookOf(strip, 3));
    // Runs whatever ticks are left, possibly none, to show that no later blend paints over the
    // disabled look.
    RunFade(b);
    EXPECT_EQ(Painted(b), LookOf(strip, 3));
}

TEST(KuvImageTest, ReportsEnterLeaveAndClick) {
    // This test does not use the fixture, so it has to set up the application itself.
    TestApp();
    TKuvImage img;
    // The same size as the picture, so the pixel read at the end falls inside it.
    img.resize(50, 20);
    QImage pic(50, 20, QImage::Format_RGB32);
    pic.fill(Qt::red);
    img.SetPicture(pic);
    EXPECT_EQ(img.Picture().size(), QSize(50, 20));
    std::vector<std::string> events;
    QObject::connect(&img, &TKuvImage::MouseEnter, [&] { events.push_back("enter"); });
    QObject::connect(&img, &TKuvImage::MouseLeave, [&] { events.push_back("leave"); });
    QObject::connect(
        &img, &TKuvImage::MouseDown,
        [&](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { events.push_back("down"); });
    QObject::connect(
        &img, &TKuvImage::MouseUp,
        [&](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { events.push_back("up"); });
    QObject::connect(&img, &TKuvImage::Click, [&] { events.push_back("click"); });
    Enter(img);
    Mouse(img, QEvent::MouseButtonPress, {4, 4});
    Mouse(img, QEvent::MouseButtonRelease, {4, 4});
    Leave(img);
    EXPECT_EQ(events, (std::vector<std::string>{"enter", "down", "up", "click", "leave"}));
    QObject::connect(&img, &TKuvImage::DblClick, [&] { events.push_back("double"); });
    events.clear();
    Mouse(img, QEvent::MouseButtonPress, {4, 4});
    Mouse(img, QEvent::MouseButtonRelease, {4, 4});
    Mouse(img, QEvent::MouseButtonDblClick, {4, 4});
    Mouse(img, QEvent::MouseButtonRelease, {4, 4});
    // The double click reports a down first and then the double, and its release gives an up
    // without another click.
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up", "click", "down", "double", "up"}));
    const QImage shown = img.grab().toImage();
    // Reading a single pixel as a colour needs no format conversion, unlike the whole-image
    // comparisons.
    EXPECT_EQ(shown.pixelColor(10, 10), QColor(Qt::red));
}

}  // namespace
