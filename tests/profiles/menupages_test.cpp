#include "profiles/menupages.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "tests/profiles/qtapp.h"
#include "widgets/skin.h"

namespace {

// A catalogue with `perPage[c]` profiles in category c, each with a real icon.
TCatalogue MakeCatalogue(const std::vector<int>& perPage) {
    TCatalogue cat;
    const QStringList icons = Skin::ProfileIconNames();
    for (size_t c = 0; c < perPage.size(); ++c)
        for (int k = 0; k < perPage[c]; ++k) {
            TFormat f;
            f.Category = static_cast<int>(c);
            f.Name = "P" + std::to_string(cat.size());
            f.IconName = icons[static_cast<int>(cat.size()) % icons.size()].toStdString();
            cat.push_back(f);
        }
    return cat;
}

std::vector<int> Values(const TSpriteEngine& e) {
    std::vector<int> v;
    for (const auto& s : e.Sprites) v.push_back(s->Value);
    return v;
}

TEST(MenuPages, GridHoldsEightIconsARow) {
    struct Case {
        int i;
        TGridCell cell;
    };
    const Case cases[] = {{0, {16, 40}},  {1, {111, 40}},   {7, {681, 40}},
                          {8, {16, 160}}, {15, {681, 160}}, {16, {16, 280}}};
    for (const Case& c : cases) EXPECT_EQ(GridCell(c.i), c.cell) << c.i;
}

TEST(MenuPages, PagesCarryTheirTabsAndProfiles) {
    TestApp();
    TCatalogue cat = MakeCatalogue({0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    QImage surface(kMenuSurfaceWidth, kMenuSurfaceHeight, QImage::Format_RGB32);
    std::vector<TMYPages> pages = BuildPages(cat, {4, 0}, &surface);
    ASSERT_EQ(pages.size(), 13u);
    const char* captions[] = {"Recent", "Video", "Audio",    "HD",  "DVD/VCD",
                              "Web",    "Apple", "Samsung",  "HTC", "Blackberry",
                              "Nokia",  "Sony",  "Microsoft"};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(pages[i].Caption, captions[i]);
        EXPECT_EQ(pages[i].Left, 65 * i);
        EXPECT_EQ(pages[i].Width, 65);
        EXPECT_EQ(pages[i].Height, 30);
        EXPECT_EQ(pages[i].Active, i == 1);
        ASSERT_TRUE(pages[i].Engine);
        EXPECT_EQ(pages[i].Engine->Surface, &surface);
    }
    EXPECT_EQ(Values(*pages[0].Engine), (std::vector<int>{4, 0}));
    EXPECT_EQ(Values(*pages[1].Engine), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Values(*pages[2].Engine), (std::vector<int>{3, 4}));
    EXPECT_EQ(Values(*pages[12].Engine), (std::vector<int>{5}));
    const TSprite& second = *pages[1].Engine->Sprites[1];
    EXPECT_EQ(second.X, 111);
    EXPECT_EQ(second.Y, 40);
    EXPECT_EQ(second.Caption, "P1");
    EXPECT_EQ(second.Width, 82);
    EXPECT_EQ(second.Height, 107);
    EXPECT_EQ(second.Target, &surface);

    RebuildRecentPage(pages, cat, {2, 99, 5}, &surface);  // 99 is outside the catalogue
    EXPECT_EQ(Values(*pages[0].Engine), (std::vector<int>{2, 5}));
    EXPECT_EQ(pages[0].Engine->Sprites[1]->X, 111);
}

TEST(MenuPages, TabHitsAreStrictlyInside) {
    std::vector<TMYPages> pages(13);
    for (int i = 0; i < 13; ++i) pages[i].Left = 65 * i;
    struct Case {
        int x, y, tab;
        bool row;
    };
    const Case cases[] = {{1, 1, 0, true},      {64, 29, 0, true},   {65, 15, -1, true},
                          {66, 15, 1, true},    {130, 15, -1, true}, {844, 15, 12, true},
                          {845, 15, -1, false}, {0, 15, -1, false},  {100, 0, -1, false},
                          {100, 30, -1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(TabAt(pages, c.x, c.y), c.tab) << c.x << "," << c.y;
        EXPECT_EQ(InTabRow(c.x, c.y), c.row) << c.x << "," << c.y;
    }
}

TEST(MenuPages, ABoundaryClickLeavesNoPageActiveAndTheCurrentPageShown) {
    TestApp();
    TCatalogue cat = MakeCatalogue({0, 2, 2});
    QImage surface(kMenuSurfaceWidth, kMenuSurfaceHeight, QImage::Format_RGB32);
    std::vector<TMYPages> pages = BuildPages(cat, {}, &surface);
    EXPECT_EQ(PressTab(pages, 1, 130, 15), 1);
    for (const auto& p : pages) EXPECT_FALSE(p.Active);

    // A real tab press restarts that page's unfolding and makes it current.
    for (auto& s : pages[2].Engine->Sprites) s->Entering = false;
    EXPECT_EQ(PressTab(pages, 1, 140, 15), 2);
    EXPECT_TRUE(pages[2].Active);
    EXPECT_TRUE(pages[2].Engine->Sprites[1]->Entering);
    EXPECT_EQ(pages[2].Engine->Sprites[1]->Delay, -2);

    // Pressing the current page's tab again doesn't restart it.
    pages[2].Engine->Sprites[1]->Entering = false;
    EXPECT_EQ(PressTab(pages, 2, 140, 15), 2);
    EXPECT_FALSE(pages[2].Engine->Sprites[1]->Entering);

    HoverTabs(pages, 200, 10);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(pages[i].Hot, i == 3);
    HoverTabs(pages, 195, 10);
    for (const auto& p : pages) EXPECT_FALSE(p.Hot);
}

}  // namespace
