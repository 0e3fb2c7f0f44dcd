/*
 * Checks the engine that animates the profile icons, on made-up pictures and without a menu. The
 * engine owns its players in the order they were added; HitTest marks an icon under a point as
 * hot, MoveAll advances them a step and removes dead ones, and DrawAll paints them. A hot icon's
 * new size is read after the following MoveAll.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "profiles/profilemenu.h"
#include "tests/profiles/qtapp.h"

namespace {

QImage Icon(QColor colour = Qt::red) {
    QImage img(82, 107, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

TEST(Sprites, APlayerStartsFoldedOnItsCentreLine) {
    TPlayer p(Icon(), "MP4", 7, 40, 111);
    EXPECT_EQ(p.Width, 82);
    EXPECT_EQ(p.Height, 107);
    EXPECT_EQ(p.SourceRect, (TSpriteRect{0, 0, 82, 107}));
    // Left and right both start on the centre, 111 + 82 / 2 = 152, while top and bottom already
    // have their full height.
    EXPECT_EQ(p.DrawRect, (TSpriteRect{152, 40, 152, 147}));
    EXPECT_TRUE(p.Entering);
    EXPECT_FALSE(p.Hot);
    EXPECT_EQ(p.Value, 7);
    EXPECT_EQ(p.Caption, "MP4");
}

TEST(Sprites, IconsUnfoldTwoPixelsASideOneAfterAnother) {
    TSpriteEngine engine;
    for (int i = 0; i < 3; ++i)
        engine.Add(std::make_unique<TPlayer>(Icon(), "", i, 40, 16 + 95 * i));
    engine.ResetAnimation();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(engine.Sprites[i]->Delay, -2 * i);

    auto& first = *engine.Sprites[0];
    auto& second = *engine.Sprites[1];
    for (int step = 1; step <= 20; ++step) {
        engine.MoveAll();
        EXPECT_EQ(first.DrawRect, (TSpriteRect{57 - 2 * step, 40, 57 + 2 * step, 147})) << step;
        // The second icon waits two steps before it starts.
        int grown = step <= 2 ? 0 : 2 * (step - 2);
        EXPECT_EQ(second.DrawRect.Width(), 2 * grown) << step;
    }
    EXPECT_TRUE(first.Entering);
    // After 20 steps the left edge is at 57 - 40 = 17; one more would give 15, past 16, so the
    // place itself is used.
    engine.MoveAll();  // step 21 passes the left edge and snaps to full size
    EXPECT_FALSE(first.Entering);
    EXPECT_EQ(first.DrawRect, (TSpriteRect{16, 40, 98, 147}));
    EXPECT_TRUE(second.Entering);
    // The second icon lags by two steps, so it arrives at step 23.
    engine.MoveAll();
    engine.MoveAll();
    EXPECT_FALSE(second.Entering);
    EXPECT_EQ(second.DrawRect, (TSpriteRect{111, 40, 193, 147}));
}

TEST(Sprites, HitTestIsStrictlyInsideAndAHotIconGrowsFivePixels) {
    TSpriteEngine engine;
    engine.Add(std::make_unique<TPlayer>(Icon(), "a", 3, 40, 16));
    engine.Add(std::make_unique<TPlayer>(Icon(), "b", 9, 40, 111));
    struct Case {
        int x, y, value;
    };
    // Both icons are still folded to no width here, yet they are hit, so the test goes by the full
    // place. Its edges don't count: 16 and 98 miss, 17 and 97 hit, and 105 lies between the icons.
    const Case cases[] = {{17, 41, 3},   {16, 41, -1},   {97, 100, 3},  {98, 100, -1},
                          {112, 146, 9}, {112, 147, -1}, {105, 100, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(engine.HitTest(c.x, c.y, true), c.value) << c.x << "," << c.y;
    // Without stopAtFirst every sprite is tested and -1 comes back.
    EXPECT_EQ(engine.HitTest(150, 100, false), -1);
    EXPECT_FALSE(engine.Sprites[0]->Hot);
    EXPECT_TRUE(engine.Sprites[1]->Hot);
    // Entering is switched off by hand so that the next move gives the resting size instead of
    // unfolding further.
    for (auto& s : engine.Sprites) s->Entering = false;
    engine.MoveAll();
    EXPECT_EQ(engine.Sprites[1]->DrawRect, (TSpriteRect{106, 35, 198, 152}));
    EXPECT_EQ(engine.Sprites[0]->DrawRect, (TSpriteRect{16, 40, 98, 147}));
}

TEST(Sprites, AnEmptyPictureTakesItsPlaceButCannotBeHit) {
    TSpriteEngine engine;
    engine.Add(std::make_unique<TPlayer>(QImage(), "none", 1, 40, 16));
    engine.Add(std::make_unique<TPlayer>(Icon(), "next", 2, 40, 111));
    // A null image has width 0, so no point lies strictly between its edges.
    EXPECT_EQ(engine.Sprites[0]->Width, 0);
    EXPECT_EQ(engine.HitTest(16, 40, true), -1);
    EXPECT_EQ(engine.HitTest(17, 41, true), -1);
    EXPECT_EQ(engine.HitTest(112, 41, true), 2);
}

TEST(Sprites, DeadSpritesLeaveOnTheNextMove) {
    TSpriteEngine engine;
    for (int i = 0; i < 3; ++i)
        engine.Add(std::make_unique<TPlayer>(Icon(), "", i, 40, 16 + 95 * i));
    engine.Sprites[1]->Kill();
    engine.MoveAll();
    ASSERT_EQ(engine.Sprites.size(), 2u);
    EXPECT_EQ(engine.Sprites[1]->Value, 2);
    QImage other(10, 10, QImage::Format_RGB32);
    engine.SetSurface(&other);
    for (auto& s : engine.Sprites) EXPECT_EQ(s->Target, &other);
    engine.Clear();
    EXPECT_TRUE(engine.Sprites.empty());
}

TEST(Sprites, DrawAllPaintsIconsAndTheHotCaption) {
    // Drawing a caption uses fonts, which need Qt's application object to exist first.
    TestApp();
    QImage surface(845, 296, QImage::Format_RGB32);
    const QRgb bg = qRgb(237, 238, 242);
    TSpriteEngine engine(&surface);
    engine.Add(std::make_unique<TPlayer>(Icon(Qt::red), "Hot name", 1, 40, 16));
    engine.Add(std::make_unique<TPlayer>(Icon(Qt::blue), "Cold", 2, 40, 111));
    for (auto& s : engine.Sprites) s->Entering = false;
    engine.HitTest(20, 50, false);
    engine.MoveAll();

    auto captionInk = [&] {
        int ink = 0;
        for (int y = 280; y < 296; ++y)
            for (int x = 0; x < 200; ++x) ink += surface.pixel(x, y) != bg;
        return ink;
    };
    surface.fill(bg);
    {
        QPainter p(&surface);
        engine.DrawAll(p);
    }
    EXPECT_EQ(surface.pixel(12, 36), qRgb(255, 0, 0));  // the enlarged hot icon
    EXPECT_EQ(surface.pixel(111, 40), qRgb(0, 0, 255));
    EXPECT_EQ(surface.pixel(108, 38), bg);  // the cold icon isn't enlarged
    EXPECT_GT(captionInk(), 0);

    // No icon lies at 0, 0, so this clears the hot mark, and the next move brings the icon back to
    // its own size.
    engine.HitTest(0, 0, false);
    engine.MoveAll();
    surface.fill(bg);
    {
        QPainter p(&surface);
        engine.DrawAll(p);
    }
    EXPECT_EQ(surface.pixel(12, 36), bg);
    EXPECT_EQ(captionInk(), 0);
}

}  // namespace
