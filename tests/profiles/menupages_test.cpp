/*
 * Checks the profile menu: icon positions, the pages built from a catalogue, mouse handling on the
 * tabs and the text search. BuildPages makes one page per tab, page 0 from the recent list and the
 * others from the profiles of their category, and each page has an engine whose sprites carry
 * profile indexes. Tests that build pages call TestApp() first and keep the drawing surface alive,
 * since engines and sprites hold its address. The search test runs on the catalogue file instead
 * of a made-up one.
 */
#include "profiles/menupages.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cctype>
#include <string>

#include "catalogue/catalogue.h"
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
            // The size before the push is the new profile's index, so names number on across
            // categories; the icon list is reused from its start when it runs out.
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

// Columns are 95 apart from x 16 and rows 120 apart from y 40: icon 15 is column 7 of row 1, so 16
// + 7 * 95 = 681 and 40 + 120 = 160.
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
    // Indexes run on through the categories: page 1 gets profiles 0 to 2, page 2 gets 3 and 4, and
    // page 12 gets 5.
    TCatalogue cat = MakeCatalogue({0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    // Declared before pages so that it is destroyed after them; their engines and sprites point to
    // it.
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
    // Profile 5 takes the second cell, so a skipped recent entry leaves no hole in the grid.
    EXPECT_EQ(pages[0].Engine->Sprites[1]->X, 111);
}

TEST(MenuPages, TabHitsAreStrictlyInside) {
    std::vector<TMYPages> pages(13);
    for (int i = 0; i < 13; ++i) pages[i].Left = 65 * i;
    struct Case {
        int x, y, tab;
        bool row;
    };
    // Tab i covers x strictly between 65 * i and 65 * i + 65, and y strictly between 0 and 30. So
    // x 65 belongs to neither tab 0 nor tab 1 but is still in the row, which ends before 13 * 65 =
    // 845.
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
    // x 130 is the border of tabs 1 and 2, so no tab is hit: the current page 1 is returned
    // although every tab loses its active mark.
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
    // Page 2 is now passed as current, so the press hits its own tab and Entering stays false.
    EXPECT_EQ(PressTab(pages, 2, 140, 15), 2);
    EXPECT_FALSE(pages[2].Engine->Sprites[1]->Entering);

    HoverTabs(pages, 200, 10);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(pages[i].Hot, i == 3);
    // 195 is the border of tabs 2 and 3; hitting no tab also clears the mark left on tab 3 by the
    // hover before.
    HoverTabs(pages, 195, 10);
    for (const auto& p : pages) EXPECT_FALSE(p.Hot);
}

}  // namespace

// Compares FindProfiles with plain scans over lower-cased names and encoders, so the expected
// results follow the catalogue file and no indexes are written down here.
TEST(FindProfiles, NamesPagesAndCodecsOfTheShippedCatalogue) {
    const CatalogueResult shipped = LoadCatalogue(std::string(QV_BIN_DIR) + "/format.dat");
    ASSERT_TRUE(shipped.ok);
    const TCatalogue& cat = shipped.formats;
    const auto lower = [](std::string s) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which a plain char can hold for non-ASCII bytes.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // "iph": the iPhone profiles and nothing else.
    const std::vector<int> iphone = FindProfiles(cat, "iph");
    // Without this, a catalogue with no match would pass the count check below as 0 == 0.
    ASSERT_FALSE(iphone.empty());
    int named = 0;
    for (size_t p = 0; p < cat.size(); ++p)
        if (lower(cat[p].Name).find("iphone") != std::string::npos) ++named;
    EXPECT_EQ(static_cast<int>(iphone.size()), named);
    for (int p : iphone) EXPECT_NE(lower(cat[p].Name).find("iphone"), std::string::npos);
    // "hevc": every profile that encodes H.265, each found.
    const std::vector<int> hevc = FindProfiles(cat, "HEVC");
    ASSERT_FALSE(hevc.empty());
    for (size_t p = 0; p < cat.size(); ++p) {
        // The space keeps a match from forming across the end of the encoder and the start of the
        // name.
        const std::string codec = lower(cat[p].VideoEncoder + " " + cat[p].Name);
        const bool h265 =
            codec.find("265") != std::string::npos || codec.find("hevc") != std::string::npos;
        const bool found = std::find(hevc.begin(), hevc.end(), int(p)) != hevc.end();
        EXPECT_EQ(found, h265) << cat[p].Name << " / " << cat[p].VideoEncoder;
    }
    // Words narrow down; a page's name finds its profiles; nothing for noise.
    const std::vector<int> both = FindProfiles(cat, "hevc  mp4");
    EXPECT_LE(both.size(), hevc.size());
    for (int p : both) EXPECT_NE(std::find(hevc.begin(), hevc.end(), p), hevc.end());
    // Starts at 1 because page 0 is the recent page, filled from stored choices and not from a
    // category. The check goes one way only: a caption may also find profiles of other pages.
    for (int page = 1; page < kMenuPageCount; ++page) {
        const std::vector<int> found = FindProfiles(cat, PageCaption(page));
        for (int p : CategoryProfiles(cat, page))
            EXPECT_NE(std::find(found.begin(), found.end(), p), found.end())
                << PageCaption(page) << ": " << cat[p].Name;
    }
    EXPECT_TRUE(FindProfiles(cat, "zzqx").empty());
    EXPECT_TRUE(FindProfiles(cat, "   ").empty());
}
