/*
 * Builds the menu's pages, finds profiles by typed words and tracks the tabs under the pointer.
 * Each page owns a sprite engine filled by BuildPageEngine, which lays tiles out with GridCell and
 * tags them with their catalogue index. The engines all draw on the one surface the caller passes
 * in. Hot and Active flags live in the pages, while the current page number is held by the caller
 * and passed through PressTab.
 */
#include "profiles/menupages.h"

#include <cctype>

#include "profiles/tilebadge.h"
#include "widgets/skin.h"

// The strings are static so that a reference can be returned for every case; a page outside the
// range gives an empty caption. Page 0 answers before the category names are consulted.
const std::string& PageCaption(int page) {
    static const std::string recent = "Recent";
    static const std::string none;
    if (page == 0) return recent;
    const auto& names = CategoryNames();
    if (page < 0 || page >= static_cast<int>(names.size())) return none;
    return names[page];
}

// Icon 7 sits at x = 681; one more step makes 776, past 760, so icon 8 starts the next row at (16,
// 160).
TGridCell GridCell(int i) {
    // Walks the grid the way the menu fills it: x += 95, wrapping past 760.
    int32_t x = 16;
    int32_t y = 40;
    for (int k = 0; k < i; ++k) {
        x += 95;
        if (x > 760) {
            x = 16;
            y += 120;
        }
    }
    return {x, y};
}

std::vector<int> CategoryProfiles(const TCatalogue& catalogue, int page) {
    std::vector<int> out;
    for (size_t p = 0; p < catalogue.size(); ++p)
        if (catalogue[p].Category == page) out.push_back(static_cast<int>(p));
    return out;
}

std::unique_ptr<TSpriteEngine> BuildPageEngine(const TCatalogue& catalogue,
                                               const std::vector<int>& profiles, QImage* surface,
                                               double devicePixelRatio) {
    auto engine = std::make_unique<TSpriteEngine>(surface);
    int i = 0;
    for (int p : profiles) {
        if (p < 0 || p >= static_cast<int>(catalogue.size())) continue;
        const TFormat& f = catalogue[p];
        // The cell counter moves only for profiles that are placed, so a skipped index leaves no
        // hole in the grid.
        TGridCell cell = GridCell(i++);
        const QImage icon =
            Skin::ProfileIcon(QString::fromStdString(f.IconName),
                              QString::fromStdString(TileBadge(catalogue, p)), devicePixelRatio);
        // The sprite keeps the catalogue index p, not its place on the page, and takes the cell's
        // Y before its X.
        engine->Add(std::make_unique<TPlayer>(icon, f.Name, p, cell.Y, cell.X));
    }
    engine->SetSurface(surface);
    return engine;
}

std::vector<TMYPages> BuildPages(const TCatalogue& catalogue, const std::vector<int>& recent,
                                 QImage* surface, double devicePixelRatio) {
    std::vector<TMYPages> pages(kMenuPageCount);
    for (int i = 0; i < kMenuPageCount; ++i) {
        TMYPages& page = pages[i];
        page.Left = 65 * i;
        page.Caption = PageCaption(i);
        std::vector<int> shown = i == 0 ? recent : std::vector<int>{};
        std::vector<int> own = CategoryProfiles(catalogue, i);
        shown.insert(shown.end(), own.begin(), own.end());
        page.Engine = BuildPageEngine(catalogue, shown, surface, devicePixelRatio);
    }
    pages[1].Active = true;
    return pages;
}

void RebuildRecentPage(std::vector<TMYPages>& pages, const TCatalogue& catalogue,
                       const std::vector<int>& recent, QImage* surface, double devicePixelRatio) {
    if (pages.empty()) return;
    // The old engine and its sprites are destroyed here, so pointers into them must not be kept.
    // The tab's caption and flags stay as they are.
    pages[0].Engine = BuildPageEngine(catalogue, recent, surface, devicePixelRatio);
}

namespace {

std::string Lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which bytes of UTF-8 text
    // become where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// What a profile can be found by, in lower case.
std::string SearchText(const TFormat& f) {
    std::string text = f.Name + ' ' + PageCaption(f.Category) + ' ' + f.Extension + ' ' +
                       f.VideoEncoder + ' ' + f.AudioEncoder;
    text = Lower(text);
    // The other spellings are added on evidence from the video encoder or the profile's name, so
    // an encoder called "libx265" is also found by "hevc".
    const std::string codecs = Lower(f.VideoEncoder + ' ' + f.Name);
    if (codecs.find("265") != std::string::npos || codecs.find("hevc") != std::string::npos)
        text += " hevc h265 h.265";
    if (codecs.find("264") != std::string::npos || codecs.find("avc") != std::string::npos)
        text += " avc h264 h.264";
    return text;
}

}  // namespace

std::vector<int> FindProfiles(const TCatalogue& catalogue, const std::string& query) {
    std::vector<std::string> words;
    std::string word;
    // The added blank ends the last word, which would otherwise never be pushed; the empty check
    // drops runs of blanks.
    for (char c : Lower(query) + ' ') {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    std::vector<int> found;
    if (words.empty()) return found;
    for (size_t p = 0; p < catalogue.size(); ++p) {
        const std::string text = SearchText(catalogue[p]);
        bool all = true;
        // Words match as substrings in any order, so "26" finds both H.264 and H.265 profiles, and
        // each further word can only narrow the result.
        for (const std::string& w : words) all = all && text.find(w) != std::string::npos;
        if (all) found.push_back(static_cast<int>(p));
    }
    return found;
}

bool InTabRow(int x, int y) { return 0 < x && x < kMenuSurfaceWidth && 0 < y && y < 30; }

namespace {
// Both edges are excluded. With tabs 65 wide placed at 65 * i, x = 65 belongs neither to tab 0 nor
// to tab 1, and TabAt gives -1 there.
bool InsideTab(const TMYPages& p, int x, int y) {
    return p.Left < x && x < p.Left + p.Width && p.Top < y && y < p.Top + p.Height;
}
}  // namespace

int TabAt(const std::vector<TMYPages>& pages, int x, int y) {
    for (size_t i = 0; i < pages.size(); ++i)
        if (InsideTab(pages[i], x, y)) return static_cast<int>(i);
    return -1;
}

void HoverTabs(std::vector<TMYPages>& pages, int x, int y) {
    for (auto& p : pages) p.Hot = InsideTab(p, x, y);
}

void ClearTabHover(std::vector<TMYPages>& pages) {
    for (auto& p : pages) p.Hot = false;
}

int PressTab(std::vector<TMYPages>& pages, int currentPage, int x, int y) {
    for (auto& p : pages) p.Active = false;
    int hit = TabAt(pages, x, y);
    if (hit < 0) return currentPage;
    // Pressing the current tab again leaves its animation running; a page without an engine can
    // still become current.
    if (hit != currentPage && pages[hit].Engine) pages[hit].Engine->ResetAnimation();
    pages[hit].Active = true;
    return hit;
}
