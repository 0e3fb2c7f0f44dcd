#include "profiles/tilebadge.h"

#include <gtest/gtest.h>

#include <map>

#include "profiles/menupages.h"
#include "tests/profiles/qtapp.h"
#include "widgets/skin.h"

namespace {

const TCatalogue& Shipped() {
    static const TCatalogue cat =
        LoadCatalogue(std::string(QV_SOURCE_DIR) + "/assets/format.dat").formats;
    return cat;
}

QString Upper(const std::string& s) { return QString::fromStdString(s).trimmed().toUpper(); }

// Catalogue indexes by icon, for the icons more than one profile carries.
std::map<QString, std::vector<int>> SharedIcons(const TCatalogue& cat) {
    std::map<QString, std::vector<int>> byIcon;
    for (size_t i = 0; i < cat.size(); ++i)
        byIcon[Upper(cat[i].IconName)].push_back(static_cast<int>(i));
    std::erase_if(byIcon, [](const auto& kv) { return kv.second.size() < 2; });
    return byIcon;
}

int ByName(const TCatalogue& cat, const std::string& name) {
    for (size_t i = 0; i < cat.size(); ++i)
        if (cat[i].Name == name) return static_cast<int>(i);
    return -1;
}

TEST(TileBadge, TheLookAlikesOfTheShippedCatalogueEachSayWhatTheyAre) {
    const TCatalogue& cat = Shipped();
    ASSERT_FALSE(cat.empty());
    struct Case {
        const char* name;
        const char* badge;
    };
    // Told apart by codec, by picture height, by audio codec.
    const Case cases[] = {
        {"AVI - XviD Video", "XviD"},        {"AVI - DivX Video", "DivX"},
        {"MPG - MPEG-1 Video", "MPEG-1"},    {"MPG - MPEG-2 Video", "MPEG-2"},
        {"M4A - MPEG-4 Audio (AAC)", "AAC"}, {"M4A - Apple Lossless Audio", "ALAC"},
        {"HD MP4 - 720p (H.264)", "720p"},   {"HD MP4 - 1080p (H.264)", "1080p"},
        {"YouTube - WebM (VP8)", "VP8"},     {"YouTube - HD 720p", "720p"},
        {"Xbox 360 - WMV", "WMV"},           {"Zune HD", "H.264"},
        {"PlayStation 3 - DivX", "DivX"},    {"PSP - MPEG-4", "MPEG-4"},
    };
    for (const Case& c : cases) {
        const int p = ByName(cat, c.name);
        ASSERT_GE(p, 0) << c.name;
        EXPECT_EQ(TileBadge(cat, p), c.badge) << c.name;
    }
    // A profile with an icon of its own keeps the icon as it is.
    const auto shared = SharedIcons(cat);
    for (size_t i = 0; i < cat.size(); ++i) {
        if (!shared.contains(Upper(cat[i].IconName))) {
            EXPECT_EQ(TileBadge(cat, static_cast<int>(i)), "") << cat[i].Name;
        }
    }
    EXPECT_EQ(TileBadge(cat, -1), "");
    EXPECT_EQ(TileBadge(cat, static_cast<int>(cat.size())), "");
}

TEST(TileBadge, ProfilesWithNoTraitOfTheirOwnJoinTheTraitsTheyDifferIn) {
    // Three H.264 MP4s share an icon: 720p with AAC, 720p with Opus, 1080p
    // with AAC. The second and third each have a trait of their own, the
    // first only the pair.
    TCatalogue cat(3);
    for (TFormat& f : cat) {
        f.IconName = "mp4";
        f.Extension = ".mp4";
        f.VideoEncoder = "H264";
        f.Width = 1280;
        f.Height = 720;
    }
    cat[0].AudioEncoder = "AAC";
    cat[1].AudioEncoder = "LIBOPUS";
    cat[2].AudioEncoder = "AAC";
    cat[2].Width = 1920;
    cat[2].Height = 1080;
    EXPECT_EQ(TileBadge(cat, 0), "720p AAC");
    EXPECT_EQ(TileBadge(cat, 1), "Opus");
    EXPECT_EQ(TileBadge(cat, 2), "1080p");
}

TEST(TileBadge, LookAlikeTilesDrawDifferentlyAndKeepTheirIconOutsideTheBadge) {
    TestApp();
    const TCatalogue& cat = Shipped();
    QImage surface(kMenuSurfaceWidth, kMenuSurfaceHeight, QImage::Format_RGB32);
    const std::vector<TMYPages> pages = BuildPages(cat, {}, &surface);
    // The tile each profile has on its category page.
    std::map<int, QImage> tile;
    for (const TMYPages& page : pages)
        for (const auto& s : page.Engine->Sprites) tile[s->Value] = s->Picture;

    const auto shared = SharedIcons(cat);
    ASSERT_GE(shared.size(), 10u);
    for (const auto& [icon, members] : shared) {
        const QImage plain = Skin::ProfileIcon(icon);
        ASSERT_FALSE(plain.isNull()) << icon.toStdString();
        for (size_t a = 0; a < members.size(); ++a) {
            const QImage& mine = tile.at(members[a]);
            ASSERT_EQ(mine.size(), plain.size());
            for (size_t b = a + 1; b < members.size(); ++b)
                EXPECT_NE(mine, tile.at(members[b]))
                    << cat[members[a]].Name << " and " << cat[members[b]].Name << " look alike";
            // Below the badge's row the icon is the plain one, pixel for pixel.
            int changedBelow = 0;
            for (int y = 20; y < plain.height(); ++y)
                for (int x = 0; x < plain.width(); ++x)
                    changedBelow += mine.pixel(x, y) != plain.pixel(x, y);
            EXPECT_EQ(changedBelow, 0) << cat[members[a]].Name;
        }
    }
}

}  // namespace
