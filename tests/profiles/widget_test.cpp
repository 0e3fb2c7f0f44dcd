/*
 * Drives the profile menu and the profile bar through their public handlers and synthetic Qt
 * events, then reads back visibility, sprites, painted pixels and reported choices. The menu
 * paints into a buffer of 845 by 296 points with a row of tabs above the icons; each page has its
 * own sprite engine, and page 0 holds the recent profiles. Tests step the animation themselves, so
 * the number of steps is known. Mouse positions are in points, which stay the same at other pixel
 * ratios.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "profiles/menupages.h"
#include "profiles/profilemenu.h"
#include "tests/profiles/qtapp.h"
#include "widgets/skin.h"

namespace {

// Twelve profiles alternate between two pages, so page 1 holds the even numbers 0 to 10 and page 2
// the odd ones 1 to 11, six each. Icon names repeat if there are fewer than twelve, but there must
// be at least one, or the remainder divides by zero.
TCatalogue MenuCatalogue() {
    TCatalogue cat;
    const QStringList icons = Skin::ProfileIconNames();
    for (int i = 0; i < 12; ++i) {
        TFormat f;
        f.Category = 1 + i % 2;  // pages 1 and 2
        f.Name = "Profile " + std::to_string(i);
        f.IconName = icons[i % icons.size()].toStdString();
        cat.push_back(f);
    }
    return cat;
}

// Exact colours of the painted menu: kFace for the active tab and the empty canvas, kIdle for
// another tab, kHot for a tab under the pointer.
const QRgb kFace = qRgb(237, 238, 242);
const QRgb kIdle = qRgb(204, 206, 216);
const QRgb kHot = qRgb(222, 223, 230);

// The ProfileChosen reports a menu made, in order.
struct Chosen {
    // The connection captures this object's address, so a Chosen must not be copied or moved and
    // must outlive the last report. Choices made before it is built are not counted.
    explicit Chosen(TProfileMenu* menu) {
        QObject::connect(menu, &TProfileMenu::ProfileChosen,
                         [this](int p, const QString& page) { got.emplace_back(p, page); });
    }
    int count() const { return static_cast<int>(got.size()); }
    std::vector<std::pair<int, QString>> got;
};

class ProfileMenuTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    TCatalogue cat = MenuCatalogue();
};

// The menu closes without a choice as a drop-down does: Escape, or a press
// anywhere outside it (which then does nothing else).
TEST_F(ProfileMenuTest, EscapeOrAPressOutsideClosesItWithoutAChoice) {
    QWidget window;
    window.resize(877, 680);
    auto* menu = new TProfileMenu(cat, {3}, &window);
    auto* bar = new QWidget(&window);
    bar->setGeometry(97, 404 + 200, 400, 30);  // below the menu
    window.show();
    Chosen chosen(menu);
    int barPresses = 0;
    struct Count : QObject {
        int& n;
        explicit Count(int& c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) ++n;
            return false;
        }
    } counter(barPresses);
    bar->installEventFilter(&counter);

    menu->Open();
    ASSERT_TRUE(menu->isVisible());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the window, not to the menu, so the menu has to notice events meant for
    // other widgets.
    QApplication::sendEvent(&window, &escape);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(menu->Animating());

    menu->Open();
    const QPointF at(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The same event object is sent twice: while the menu is open the press is used up by closing
    // it, afterwards it gets through to the bar.
    QApplication::sendEvent(bar, &press);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(barPresses, 0) << "the closing press does nothing else";
    QApplication::sendEvent(bar, &press);
    EXPECT_EQ(barPresses, 1) << "once closed, presses reach the window again";
    EXPECT_EQ(chosen.count(), 0);
}

TEST_F(ProfileMenuTest, OpeningRestartsTheUnfoldingAndAniStepsIt) {
    TProfileMenu menu(cat, {3});
    EXPECT_EQ(menu.size(), QSize(861, 306));
    EXPECT_EQ(menu.CurrentPage(), 1);
    menu.Open();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(menu.Animating());
    TSpriteEngine& e = *menu.Pages()[1].Engine;
    ASSERT_EQ(e.Sprites.size(), 6u);
    EXPECT_EQ(e.Sprites[3]->Delay, -6);
    EXPECT_EQ(e.Sprites[0]->DrawRect.Width(), 0);
    // Each step widens an icon by 4 points. After five, the first is 5 * 4 = 20 wide, while the
    // second has waited two steps and is 3 * 4 = 12.
    for (int i = 0; i < 5; ++i) menu.AniTimer();
    EXPECT_EQ(e.Sprites[0]->DrawRect.Width(), 20);
    EXPECT_EQ(e.Sprites[1]->DrawRect.Width(), 12);
    // The sixth icon waits 10 steps and unfolds in 21, so 31 steps are enough and 45 have run.
    for (int i = 0; i < 40; ++i) menu.AniTimer();
    for (auto& s : e.Sprites) EXPECT_FALSE(s->Entering);
    // The painted buffer shows the icon over its whole place.
    const QImage icon = Skin::ProfileIcon(QString::fromStdString(cat[0].IconName));
    EXPECT_EQ(menu.MenuBuffer().pixel(16 + 41, 40 + 50), icon.pixel(41, 50));
    menu.CloseMenu();
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(menu.Animating());
}

TEST_F(ProfileMenuTest, TabsFollowThePointerAndPresses) {
    TProfileMenu menu(cat, {});
    menu.Open();
    const QImage& buf = menu.MenuBuffer();
    EXPECT_EQ(buf.pixel(80, 4), kFace);   // the active tab, page 1
    EXPECT_EQ(buf.pixel(140, 4), kIdle);  // page 2
    menu.Menu_CanvasMouseMove(150, 20);
    EXPECT_TRUE(menu.Pages()[2].Hot);
    EXPECT_EQ(buf.pixel(140, 4), kHot);
    EXPECT_TRUE(menu.MenuArmed());

    // A press exactly on the boundary belongs to neither tab: the page stays, but no tab is marked
    // active and the menu stays open.
    menu.Menu_CanvasMouseDown(130, 15);  // the boundary between pages 1 and 2
    EXPECT_EQ(menu.CurrentPage(), 1);
    for (const auto& p : menu.Pages()) EXPECT_FALSE(p.Active);
    EXPECT_TRUE(menu.isVisible());

    Chosen chosen(&menu);
    menu.Menu_CanvasMouseDown(150, 15);
    EXPECT_EQ(menu.CurrentPage(), 2);
    EXPECT_TRUE(menu.Pages()[2].Active);
    EXPECT_EQ(buf.pixel(140, 4), kFace);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_TRUE(menu.Animating());
}

TEST_F(ProfileMenuTest, AnIconClickReportsItsProfileAndPage) {
    TProfileMenu menu(cat, {5, 2});
    menu.Open();
    Chosen chosen(&menu);
    // The icon has hardly begun to unfold, yet the press counts, because it is tested against the
    // tile's full place, 111 to 193.
    menu.Menu_CanvasMouseDown(111 + 40, 100);  // second icon of page 1: profile 2
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.got[0].first, 2);
    EXPECT_EQ(chosen.got[0].second, "Video");

    menu.Menu_CanvasMouseDown(5, 5 + 100);  // beside the icons: stays open
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_TRUE(menu.isVisible());

    menu.Menu_CanvasMouseDown(20, 15);  // the Recent page shows 5, 2
    menu.Menu_CanvasMouseDown(20, 100);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.got[1].first, 5);
    EXPECT_EQ(chosen.got[1].second, "Recent");

    // Replaces the recent list while its page is showing; the same spot now gives 7 without
    // another press on the tab.
    menu.RebuildRecent({7});
    menu.Menu_CanvasMouseDown(20, 100);
    ASSERT_EQ(chosen.count(), 3);
    EXPECT_EQ(chosen.got[2].first, 7);
}

TEST_F(ProfileMenuTest, TheHotIconGrowsAndShowsItsName) {
    TProfileMenu menu(cat, {});
    menu.Open();
    for (int i = 0; i < 60; ++i) menu.AniTimer();
    auto captionInk = [&] {
        int ink = 0;
        for (int y = 280; y < 296; ++y)
            for (int x = 0; x < 200; ++x) ink += menu.MenuBuffer().pixel(x, y) != kFace;
        return ink;
    };
    EXPECT_EQ(captionInk(), 0);
    // Once the move has marked the icon, the next step sets its edges to 16 - 5 = 11 and 98 + 5 =
    // 103 and paints the name.
    menu.Menu_CanvasMouseMove(50, 100);
    menu.AniTimer();
    EXPECT_TRUE(menu.Pages()[1].Engine->Sprites[0]->Hot);
    EXPECT_EQ(menu.Pages()[1].Engine->Sprites[0]->DrawRect, (TSpriteRect{11, 35, 103, 152}));
    EXPECT_GT(captionInk(), 0);
}

TEST_F(ProfileMenuTest, TheFrameClosesTheMenuOnlyAfterThePointerWasOnIt) {
    TProfileMenu menu(cat, {});
    menu.Open();
    // The pointer may cross the frame on its way in, so the frame is ignored until a move over the
    // canvas has armed the menu. Closing disarms it again.
    menu.PRO_MENUMouseMove();
    EXPECT_TRUE(menu.isVisible());
    menu.Menu_CanvasMouseMove(400, 200);
    menu.PRO_MENUMouseMove();
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(menu.Animating());
    EXPECT_FALSE(menu.MenuArmed());
}

TEST_F(ProfileMenuTest, TheBarShowsItsLookAndReportsPresses) {
    TProfileBar bar;
    EXPECT_EQ(bar.size(), QSize(622, 21));
    const QImage strip = Skin::Picture("profile_bak");
    // The strip holds four looks side by side, 4 * 622 = 2488; look 4 begins at x 1866.
    ASSERT_EQ(strip.size(), QSize(2488, 21));
    for (int look : {1, 2, 4}) {
        bar.SetLook(look);
        bar.SetProfile("A long profile name", 3);
        QImage shot = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The right end holds neither name nor icon: the look shows through
        // wherever the strip is opaque.
        int same = 0, opaque = 0;
        for (int y = 0; y < 21; ++y)
            for (int x = 604; x < 622; ++x) {
                QRgb want = strip.pixel(622 * (look - 1) + x, y);
                // Pixels that aren't fully opaque are mixed with what lies beneath, so the strip
                // alone doesn't give their colour.
                if (qAlpha(want) != 255) continue;
                ++opaque;
                same += shot.pixel(x, y) == want;
            }
        // Guards against an empty comparison: more than 180 of the 18 * 21 = 378 pixels must have
        // been compared.
        EXPECT_GT(opaque, 18 * 10) << look;
        EXPECT_EQ(same, opaque) << look;
    }
    EXPECT_EQ(bar.CurrentProfileName(), "A long profile name");
    EXPECT_EQ(bar.CurrentCategory(), 3);

    int pressed = 0, released = 0;
    QObject::connect(&bar, &TProfileBar::Pressed, [&] { ++pressed; });
    QObject::connect(&bar, &TProfileBar::Released, [&] { ++released; });
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), button, button,
                         Qt::NoModifier);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), button,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &down);
        QApplication::sendEvent(&bar, &up);
    }
    EXPECT_EQ(pressed, 1);  // the right button is ignored
    EXPECT_EQ(released, 1);
}

}  // namespace

TEST_F(ProfileMenuTest, TypingFindsProfilesAndATabEndsTheSearch) {
    TProfileMenu menu(cat, {});
    menu.Open();
    Chosen chosen(&menu);
    ASSERT_NE(menu.SearchField(), nullptr);
    // Focus can only be expected in an active window, and the platform may not activate one during
    // a test run.
    EXPECT_TRUE(menu.SearchField()->hasFocus() || !menu.isActiveWindow());
    // "profile 1" finds Profile 1, 10 and 11, whatever their pages.
    QTest::keyClicks(menu.SearchField(), "PROFILE 1");
    EXPECT_TRUE(menu.Searching());
    menu.grab().save(QStringLiteral(QV_TEST_OUTPUT_DIR "/profile_search.png"));
    menu.Menu_CanvasMouseDown(20, 100);  // the first tile found
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.got[0].first, 1);
    // A found tile reports the page of its own category, here 2, instead of a page for the search.
    EXPECT_EQ(chosen.got[0].second.toStdString(), PageCaption(cat[1].Category));
    menu.Menu_CanvasMouseDown(111 + 40 + 95, 100);  // the third: Profile 11
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.got[1].first, 11);
    menu.Menu_CanvasMouseDown(111 + 40 + 95 * 3, 100);  // no fourth tile
    EXPECT_EQ(chosen.count(), 2);
    // A tab shows its page again and clears the field.
    menu.Menu_CanvasMouseDown(150, 15);
    EXPECT_FALSE(menu.Searching());
    EXPECT_TRUE(menu.SearchField()->text().isEmpty());
    menu.Menu_CanvasMouseDown(20, 100);
    ASSERT_EQ(chosen.count(), 3);
    EXPECT_EQ(cat[chosen.got[2].first].Category, 2) << "the page's own first tile";
}

namespace {

// An empty subclass gives these tests a suite name of their own, so a run with QT_SCALE_FACTOR set
// can select them by it.
class ProfileMenuScale : public ProfileMenuTest {};

// QImage's == treats images of different formats as unequal, so both sides are brought to RGB32
// and ratio 1 before they are compared.
QImage Plain(const QImage& img) {
    QImage out = img.convertToFormat(QImage::Format_RGB32);
    out.setDevicePixelRatio(1);
    return out;
}

TEST_F(ProfileMenuScale, TheBufferAndTilesFollowTheScreensRatio) {
    TProfileMenu menu(cat, {});
    // Made for the screen it is on (2 where the run sets QT_SCALE_FACTOR=2).
    const double screen = menu.devicePixelRatioF();
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    if (scale && std::string(scale) == "2") {
        EXPECT_DOUBLE_EQ(screen, 2.0);
    }
    EXPECT_DOUBLE_EQ(menu.PixelRatio(), screen);
    EXPECT_DOUBLE_EQ(menu.MenuBuffer().devicePixelRatio(), screen);

    for (const double ratio : {2.0, 1.5, 1.0}) {
        SCOPED_TRACE(ratio);
        menu.SetPixelRatio(ratio);
        const QImage& buffer = menu.MenuBuffer();
        EXPECT_DOUBLE_EQ(buffer.devicePixelRatio(), ratio);
        // Pixel sizes round up: at 1.5 the buffer is 1267.5, so 1268, by 444, and a tile is 123
        // wide.
        EXPECT_EQ(buffer.size(), QSize(int(std::ceil(845 * ratio)), int(std::ceil(296 * ratio))));
        TSpriteEngine& engine = *menu.Pages()[menu.CurrentPage()].Engine;
        ASSERT_FALSE(engine.Sprites.empty());
        for (const auto& sprite : engine.Sprites) {
            EXPECT_DOUBLE_EQ(sprite->Picture.devicePixelRatio(), ratio) << sprite->Caption;
            // Places and sizes stay in points.
            EXPECT_EQ(sprite->Width, 82) << sprite->Caption;
            EXPECT_EQ(sprite->Height, 107) << sprite->Caption;
            EXPECT_EQ(sprite->Picture.width(), int(std::ceil(82 * ratio))) << sprite->Caption;
        }
        // Every tile in its place: the buffer holds each tile's own pixels
        // (at whole ratios, where a tile starts on a whole pixel).
        for (int step = 0; step < 400; ++step) engine.MoveAll();
        engine.HitTest(-1, -1, false);
        menu.PaintMenu();
        for (const auto& sprite : engine.Sprites) {
            // At 1.5 a tile at x 111 starts on pixel 166.5, so its pixels can't be compared one by
            // one.
            if (ratio != std::floor(ratio)) break;
            const QImage& tile = sprite->Picture;
            const QImage shown =
                Plain(buffer).copy(std::lround(sprite->X * ratio), std::lround(sprite->Y * ratio),
                                   tile.width(), tile.height());
            EXPECT_EQ(shown, Plain(tile)) << sprite->Caption;
        }
        // The mouse still finds the tiles in points.
        const auto& first = *engine.Sprites.front();
        EXPECT_EQ(engine.HitTest(first.X + 41, first.Y + 50, true), first.Value);
        // Tiles do not overlap.
        for (size_t i = 0; i < engine.Sprites.size(); ++i)
            for (size_t j = i + 1; j < engine.Sprites.size(); ++j) {
                const auto& a = *engine.Sprites[i];
                const auto& b = *engine.Sprites[j];
                EXPECT_FALSE(QRect(a.X, a.Y, a.Width, a.Height)
                                 .intersects(QRect(b.X, b.Y, b.Width, b.Height)))
                    << a.Caption << " / " << b.Caption;
            }
    }
}

}  // namespace
