// Pictures follow a window to a screen of another pixel ratio.
#include "widgets/pixelratio.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cmath>

#include "tests/widgets/qtapp.h"
#include "widgets/kuvbutton.h"
#include "widgets/skin.h"

namespace {

void ExpectDrawnAt(const TKuvButton& button, const QLabel& label, double ratio) {
    EXPECT_DOUBLE_EQ(button.Picture().devicePixelRatio(), ratio);
    EXPECT_EQ(button.Picture(), Skin::Picture("ADD_video", ratio));
    EXPECT_EQ(button.Look(0).width(), int(std::ceil(button.width() * ratio)));
    EXPECT_DOUBLE_EQ(label.pixmap().devicePixelRatio(), ratio);
    EXPECT_EQ(
        label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        Skin::Picture("LOGO_panel", ratio).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace

TEST(PixelRatio, PicturesAreDrawnForTheWidgetsScreen) {
    TestApp();
    QWidget window;
    auto* button = new TKuvButton(&window);
    ShowSkinPicture(button, "ADD_video");
    auto* label = new QLabel(&window);
    ShowSkinPicture(label, "LOGO_panel");
    label->adjustSize();
    ExpectDrawnAt(*button, *label, window.devicePixelRatioF());
    // A picture set without a name is not drawn again.
    auto* other = new TKuvButton(&window);
    const QImage own(8, 8, QImage::Format_ARGB32_Premultiplied);
    other->SetPicture(own);
    RedrawSkinPictures(&window);
    EXPECT_EQ(other->Picture(), own);
    ExpectDrawnAt(*button, *label, window.devicePixelRatioF());
}

// Runs with two offscreen screens of ratios 1 and 2 (twoscreens.json, the
// ctest entry PixelRatio.OnTwoScreens); skipped on one screen.
TEST(PixelRatio, AWindowMovedToAScreenOfAnotherRatioIsDrawnAgain) {
    TestApp();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2) GTEST_SKIP() << "one screen only";
    QScreen* plain = nullptr;
    QScreen* dense = nullptr;
    for (QScreen* screen : screens) (screen->devicePixelRatio() == 1.0 ? plain : dense) = screen;
    ASSERT_TRUE(plain && dense);
    ASSERT_DOUBLE_EQ(dense->devicePixelRatio(), 2.0);
    const QPoint inside(100, 100);
    QWidget window;
    auto* button = new TKuvButton(&window);
    ShowSkinPicture(button, "ADD_video");
    auto* label = new QLabel(&window);
    ShowSkinPicture(label, "LOGO_panel");
    label->adjustSize();
    int redraws = 0;
    WatchPixelRatio(&window, [&] {
        ++redraws;
        RedrawSkinPictures(&window);
    });
    window.setGeometry(QRect(plain->geometry().topLeft() + inside, QSize(400, 300)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Shown on the plain screen: drawn for it, whatever was guessed before.
    ASSERT_DOUBLE_EQ(window.devicePixelRatioF(), 1.0);
    ExpectDrawnAt(*button, *label, 1.0);
    const int before = redraws;

    // Moved onto the other screen, as a user drags it there.
    window.move(dense->geometry().topLeft() + inside);
    ASSERT_TRUE(QTest::qWaitFor([&] { return redraws == before + 1; }, 10000));
    EXPECT_DOUBLE_EQ(window.devicePixelRatioF(), 2.0);
    ExpectDrawnAt(*button, *label, 2.0);

    window.move(plain->geometry().topLeft() + inside);
    ASSERT_TRUE(QTest::qWaitFor([&] { return redraws == before + 2; }, 10000));
    EXPECT_DOUBLE_EQ(window.devicePixelRatioF(), 1.0);
    ExpectDrawnAt(*button, *label, 1.0);
}
