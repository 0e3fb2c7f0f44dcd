// The splash: its fade in, hold and fade out, and what clicks do to them.
#include "app/splash.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <vector>

#include "tests/app/windowtest.h"
#include "tests/support/screenratio.h"
#include "widgets/skin.h"

namespace {

// Ticks the fade timer while it runs; the alphas it applied, in order.
std::vector<int> RunFade(TLOGO_FLASH& splash) {
    std::vector<int> applied;
    // Ticks are called directly, so a fade plays out without waiting for real timer events. The
    // splash stops its own timer at the end of a fade, which ends the loop; the guard turns a fade
    // that never stops into a failed comparison after 1000 ticks instead of a hang.
    for (int guard = 0; splash.FadeTimer().isActive() && guard < 1000; ++guard) {
        // Read before the tick, because the tick moves the counter on after applying it. Fading
        // in, the tick that applies 255 leaves 270; the next one finds 270, ends the fade and is
        // kept out of the list.
        const int before = splash.AlphaCounter();
        splash.FadeTimerTimer();
        // The tick that finds 256 or more applies nothing.
        if (before < 256) applied.push_back(splash.AppliedAlpha());
    }
    return applied;
}

// An inclusive run, up or down by the sign of step, which must not be zero. Steps(0, 255, 15)
// gives 18 values, Steps(255, 5, -10) gives 26.
std::vector<int> Steps(int from, int to, int step) {
    std::vector<int> values;
    for (int a = from; step > 0 ? a <= to : a >= to; a += step) values.push_back(a);
    return values;
}

}  // namespace

TEST(Splash, StartsTransparentWithItsTimers) {
    TestApp();
    TLOGO_FLASH splash;
    EXPECT_EQ(splash.size(), QSize(450, 220));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.windowOpacity(), 0.0);
    EXPECT_EQ(splash.AlphaCounter(), 0);
    EXPECT_FALSE(splash.FadingOut());
    EXPECT_EQ(splash.FadeTimer().interval(), 30);
    EXPECT_EQ(splash.HoldTimer().interval(), 2000);
    EXPECT_FALSE(splash.FadeTimer().isActive());
    EXPECT_FALSE(splash.HoldTimer().isActive());
}

TEST(Splash, FadesInHoldsFadesOutAndCloses) {
    TestApp();
    TLOGO_FLASH splash;
    // Showing is what starts the fade and sets the wait cursor; construction leaves both timers
    // idle.
    splash.show();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_TRUE(splash.FadeTimer().isActive());

    EXPECT_EQ(RunFade(splash), Steps(0, 255, 15));
    EXPECT_EQ(splash.AlphaCounter(), 255);
    // Opacity is a fraction, so it is scaled back to 0..255 and rounded rather than compared
    // exactly.
    EXPECT_EQ(qRound(splash.windowOpacity() * 255), 255);
    EXPECT_TRUE(splash.HoldTimer().isActive());
    EXPECT_TRUE(splash.isVisible());

    // Called by hand in place of waiting out the 2000 ms hold.
    splash.HoldTimerTimer();
    EXPECT_TRUE(splash.FadingOut());
    EXPECT_FALSE(splash.HoldTimer().isActive());
    // The tick that applies 5 also closes the splash. If closing took one more tick, the list
    // would end with a second 5.
    EXPECT_EQ(RunFade(splash), Steps(255, 5, -10));
    EXPECT_EQ(qRound(splash.windowOpacity() * 255), 5);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.HoldTimer().isActive());
    // The override cursor belongs to the whole application, which these tests share, so closing
    // has to take it off again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Splash, ClicksHurryItAlong) {
    TestApp();
    enum class Phase { FadingIn, Holding, FadingOut };
    struct Case {
        const char* what;
        Phase phase;
        QEvent::Type event;
        bool twice;  // press and release
        // The state expected after the events. A press or a release during the fade in jumps to
        // full alpha and starts the hold; the next event ends the hold and starts the fade out at
        // 255. A click is two events, so it goes through both steps.
        int counter;
        bool fadeRuns, holdRuns, fadingOut;
    } cases[] = {
        {"press while fading in", Phase::FadingIn, QEvent::MouseButtonPress, false, 255, false,
         true, false},
        {"release while fading in", Phase::FadingIn, QEvent::MouseButtonRelease, false, 255, false,
         true, false},
        {"click while fading in", Phase::FadingIn, QEvent::MouseButtonPress, true, 255, true, false,
         true},
        {"press while holding", Phase::Holding, QEvent::MouseButtonPress, false, 255, true, false,
         true},
        {"press while fading out", Phase::FadingOut, QEvent::MouseButtonPress, false, 235, true,
         false, true},
    };
    for (const Case& c : cases) {
        TLOGO_FLASH splash;
        splash.show();
        // The counter now stands at 60, so a jump to 255 can be told from ordinary ticking.
        for (int i = 0; i < 4; ++i) splash.FadeTimerTimer();  // applied 0..45
        if (c.phase != Phase::FadingIn) {
            RunFade(splash);
            if (c.phase == Phase::FadingOut) {
                splash.HoldTimerTimer();
                splash.FadeTimerTimer();  // 255
                splash.FadeTimerTimer();  // 245
            }
        }
        // For the fade out case the counter is already 235 here, after 255 and 245 were applied,
        // and the press must leave it alone.
        SendMouse(splash, c.event, QPoint(100, 100));
        if (c.twice) SendMouse(splash, QEvent::MouseButtonRelease, QPoint(100, 100));
        EXPECT_EQ(splash.AlphaCounter(), c.counter) << c.what;
        EXPECT_EQ(splash.FadeTimer().isActive(), c.fadeRuns) << c.what;
        EXPECT_EQ(splash.HoldTimer().isActive(), c.holdRuns) << c.what;
        EXPECT_EQ(splash.FadingOut(), c.fadingOut) << c.what;
        if (c.phase == Phase::FadingIn) {
            EXPECT_EQ(splash.AppliedAlpha(), 255) << c.what;
        }
    }
}

TEST(Splash, ClickWhileFadingInFadesOutFromFullAlpha) {
    TestApp();
    TLOGO_FLASH splash;
    splash.show();
    splash.FadeTimerTimer();
    splash.FadeTimerTimer();
    Click(splash, QPoint(10, 10));
    // Only 0 and 15 had been applied before the click, yet the fade out starts at 255: the press
    // completes the fade in and the release ends the hold.
    EXPECT_EQ(RunFade(splash), Steps(255, 5, -10));
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Splash, DrawsItsPicture) {
    TestApp();
    TLOGO_FLASH splash;
    // At the screen's pixels (twice as many at QT_SCALE_FACTOR=2), drawn for them.
    const double ratio = testsupport::ScreenRatio(splash);
    const QImage shot = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(RenderPath("splash.png"));
    EXPECT_DOUBLE_EQ(splash.Background().devicePixelRatio(), ratio);
    const QImage picture =
        Skin::Picture("TLOGO_FLASH.MAIN_BACK", ratio).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(picture.width(), testsupport::Pixels(splash.width(), ratio));
    // Sizes are asserted first, so a wrong pixel ratio shows up as such and not as a bare image
    // mismatch.
    ASSERT_EQ(shot.size(), picture.size());
    EXPECT_EQ(shot, picture);
}

TEST(Splash, ShownModallyItReturnsWhenItClosesItself) {
    TestApp();
    TLOGO_FLASH splash;
    bool stepped = false;
    // With no delay this runs as soon as exec() turns its event loop, when the splash is already
    // showing. The splash is the timer's context, so nothing fires after it is destroyed.
    QTimer::singleShot(0, &splash, [&] {
        stepped = true;
        Click(splash, QPoint(10, 10));
        RunFade(splash);
    });
    // Only a guard against hanging; the steps above close the splash first.
    QTimer::singleShot(10000, &splash, &QDialog::reject);
    splash.exec();
    EXPECT_TRUE(stepped);
    // The last step applied 5 and took 10 off, so the splash closed by its own fade; the guard's
    // reject would leave another value.
    EXPECT_EQ(splash.AlphaCounter(), -5);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
