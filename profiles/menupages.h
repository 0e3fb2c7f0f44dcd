// The 13 pages of the profile menu ("Recent" and the twelve categories): their
// tabs, their icon grids, and which tab a point falls on.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "profiles/profilemenu.h"

struct TMYPages {
    int32_t Unused = 0;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 65;
    int32_t Height = 30;
    bool Active = false;
    bool Hot = false;
    std::string Caption;
    std::unique_ptr<TSpriteEngine> Engine;
};

constexpr int kMenuPageCount = 13;
constexpr int kMenuSurfaceWidth = 845;
constexpr int kMenuSurfaceHeight = 296;

// "Recent", then the category names.
const std::string& PageCaption(int page);

// Top-left corner of the i-th icon of a page (from 0): 8 per row, 95 apart,
// rows 120 apart, from (16, 40).
struct TGridCell {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TGridCell&) const = default;
};
TGridCell GridCell(int i);

// The catalogue indexes a category page shows, in catalogue order.
std::vector<int> CategoryProfiles(const TCatalogue& catalogue, int page);

// An engine on `surface` with one sprite per profile, on the grid. Profiles
// outside the catalogue are skipped. The tiles are drawn at `devicePixelRatio`.
std::unique_ptr<TSpriteEngine> BuildPageEngine(const TCatalogue& catalogue,
                                               const std::vector<int>& profiles, QImage* surface,
                                               double devicePixelRatio = 1.0);

// All 13 pages: page 0 from `recent` (catalogue indexes, already cleaned) and
// then its category's profiles, every other page from its category. Page 1 is Active.
std::vector<TMYPages> BuildPages(const TCatalogue& catalogue, const std::vector<int>& recent,
                                 QImage* surface, double devicePixelRatio = 1.0);

// Replaces page 0's engine by one showing `recent`.
void RebuildRecentPage(std::vector<TMYPages>& pages, const TCatalogue& catalogue,
                       const std::vector<int>& recent, QImage* surface,
                       double devicePixelRatio = 1.0);

// The profiles a typed search finds, in catalogue order: every word of
// `query` (blanks between words, any case) appears in the profile's name,
// its page's caption, its extension or its encoders' names, where an H.265
// encoder also answers to "hevc" and "h265", an H.264 one to "avc" and "h264".
// An empty query finds nothing.
std::vector<int> FindProfiles(const TCatalogue& catalogue, const std::string& query);
// How many tiles a page shows at most (two rows of eight).
constexpr int kPageTiles = 16;

// The tab row: 0 < x < 845 and 0 < y < 30.
bool InTabRow(int x, int y);
// The page whose tab holds the point strictly inside, or -1 (a boundary, outside).
int TabAt(const std::vector<TMYPages>& pages, int x, int y);

// Pointer over the tab row: each page's Hot flag follows the point.
void HoverTabs(std::vector<TMYPages>& pages, int x, int y);
void ClearTabHover(std::vector<TMYPages>& pages);

// A press in the tab row: clears every Active flag; the tab under the point,
// if any, restarts its animation (when it isn't current), becomes current and
// Active. Returns the current page afterwards.
int PressTab(std::vector<TMYPages>& pages, int currentPage, int x, int y);
