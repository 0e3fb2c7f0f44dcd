/*
 * Checks the drawn skin: picture sizes, colours, names, button looks, icons, the loading
 * animation, the picture cache, the application style and drawing at higher pixel ratios. Most
 * tests ask Skin for a picture by name and compare the returned QImage with a listed size, with
 * another way of drawing it, or with a count of its distinct colours. Qt needs an application
 * object first, so the fixture calls TestApp() before its tests and the plain tests call it
 * themselves. The picture cache and the application's palette are shared by the whole process, so
 * the tests that change them begin from a cleared cache or put the palette back.
 */
#include "widgets/skin.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImageReader>
#include <QMovie>
#include <QSet>
#include <QStyle>
#include <cmath>
#include <random>
#include <thread>

#include "catalogue/catalogue.h"
#include "tests/widgets/qtapp.h"
#include "widgets/gifwriter.h"
#include "widgets/kuvbutton.h"
#include "widgets/skin_windows.h"

namespace {

// Counts the different pixel values in a picture as a cheap test that something was drawn.
// Counting stops at cap, so a result of 64 means "64 or more", and a limit tested against it has
// to lie below cap. A null image has no rows and gives 0, which fails the "greater than" checks.
int DistinctColours(const QImage& img, int cap = 64) {
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            seen.insert(img.pixel(x, y));
            // Leaving at the cap saves reading the rest of a large picture such as the 877 by 680
            // background.
            if (seen.size() >= cap) return cap;
        }
    return int(seen.size());
}

class SkinTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, because fonts and font metrics need a living
    // application object.
    void SetUp() override { TestApp(); }
};

// The sizes the windows place these pictures at; strips hold four looks.
TEST_F(SkinTest, NamedPicturesHaveTheirWindowsSizes) {
    // w is the width of the whole picture, not of one look: ADD_video is listed as 4 * 158, so an
    // image 632 pixels wide is expected. Not all strips have four parts: ROOTPRO has 13 of 16
    // pixels (208) and TForm_EDIT.Image1 has 3 of 99 (297).
    struct Want {
        const char* name;
        int w, h;
    };
    const Want wants[] = {
        {"MAIN_DUAN", 877, 516},
        {"MAIN_BACK", 877, 680},
        {"LOGO_panel", 860, 286},
        {"DVD_Button", 4 * 127, 62},
        {"select_Button", 4 * 37, 62},
        {"ADD_video", 4 * 158, 62},
        {"Clear_button", 4 * 143, 62},
        {"Edit_button", 4 * 109, 62},
        {"Option_button", 4 * 141, 62},
        {"KuvButton4", 4 * 38, 62},
        {"KuvButton6", 4 * 32, 20},
        {"Close_button", 4 * 49, 20},
        {"Play_Button", 4 * 37, 36},
        {"Pause_Button", 4 * 37, 36},
        {"Stop_Button", 4 * 37, 36},
        {"Mute_button", 4 * 26, 24},
        {"SOUND_button", 4 * 26, 24},
        {"snap_button", 4 * 30, 36},
        {"snot_button", 4 * 13, 36},
        {"RUN_Button", 4 * 104, 104},
        {"cancel_Button", 4 * 104, 104},
        {"KuvButton1", 4 * 29, 25},
        {"KuvButton2", 4 * 73, 25},
        {"KuvButton3", 4 * 73, 25},
        {"KuvButton5", 4 * 860, 15},
        {"profile_bak", 2488, 21},
        {"ROOTPRO", 13 * 16, 16},
        {"list_1", 528, 118},
        {"list_2", 528, 118},
        {"check_false", 36, 36},
        {"check_true", 36, 36},
        {"check_yes_false", 36, 36},
        {"check_yes_true", 36, 36},
        {"Progress_image", 1, 15},
        {"Progress_ok_image", 1, 15},
        {"ImageList2", 4 * 24, 29},
        {"TForm_EDIT.MAIN_BACK", 750, 608},
        {"TForm_EDIT.KuvButton_start", 4 * 12, 17},
        {"TForm_EDIT.KuvButoon_end", 4 * 12, 17},
        {"TForm_EDIT.Image_clip", 703, 5},
        {"TForm_EDIT.Image1", 3 * 99, 46},
        {"TForm_EDIT.Image2", 3 * 99, 46},
        {"TForm_EDIT.KuvButton3", 4 * 115, 25},
        {"TForm_EDIT.KuvButton1", 4 * 75, 25},
        {"TForm_EDIT.SpeedButton1", 4 * 25, 26},
        {"TForm_loaddvd.MAIN_BACK", 353, 152},
        {"TForm_loaddvdprogress.MAIN_BACK", 353, 152},
        {"TForm_wait.MAIN_BACK", 353, 93},
        {"TForm_about.MAIN_BACK", 431, 280},
        {"TForm_option.MAIN_BACK", 434, 353},
        {"TLOGO_FLASH.MAIN_BACK", 450, 220},
    };
    for (const Want& w : wants) {
        // No ratio is given, so the size in pixels is the one listed in the table.
        const QImage img = Skin::Picture(QString::fromLatin1(w.name));
        EXPECT_EQ(img.size(), QSize(w.w, w.h)) << w.name;
    }
}

// PictureNames(), PictureSize() and Picture() have to agree: a listed name must have a size, and
// the drawn image must match it.
TEST_F(SkinTest, EveryPictureIsDrawnAtItsListedSizeAndIsNotBlank) {
    for (const QString& name : Skin::PictureNames()) {
        const QImage img = Skin::Picture(name);
        EXPECT_EQ(img.size(), Skin::PictureSize(name)) << name.toStdString();
        // Tiny pictures are left out of the colour check: Progress_image is 1 by 15, just 15
        // pixels, and may rightly hold very few colours.
        if (img.width() * img.height() >= 64) {
            EXPECT_GT(DistinctColours(img), 2) << name.toStdString();
        }
    }
}

// A caption with a full-width colon is drawn with glyphs the font has: as it
// is, or with an ordinary colon where no glyph for it exists.
TEST_F(SkinTest, CaptionsAreDrawnWithGlyphsTheFontHas) {
    const QFont font = Skin::Font(10);
    // The three bytes are the UTF-8 form of U+FF1A, the full-width colon.
    const QString caption = QString::fromUtf8("Brightness\xEF\xBC\x9A");
    const QString drawn = Skin::Drawable(caption, font);
    const QFontMetrics metrics(font);
    // Each QChar is one UTF-16 unit, which is enough here because both accepted captions lie in
    // the basic plane.
    for (const QChar c : drawn) EXPECT_TRUE(metrics.inFont(c)) << int(c.unicode());
    // The replacement is a colon and a space, so the caption may come back one character longer
    // than it went in.
    EXPECT_TRUE(drawn == caption || drawn == "Brightness: ") << drawn.toStdString();
    // An ordinary colon passes through unchanged and gains no space.
    EXPECT_EQ(Skin::Drawable("Left:", font), "Left:");
}

TEST_F(SkinTest, NamesMatchWithoutCaseAndUnknownNamesAreEmpty) {
    EXPECT_EQ(Skin::Picture(QStringLiteral("main_duan")),
              Skin::Picture(QStringLiteral("MAIN_DUAN")));
    // A name with a form prefix that has no picture of its own gives the picture of the bare name.
    EXPECT_EQ(Skin::Picture(QStringLiteral("TForm1.RUN_Button")),
              Skin::Picture(QStringLiteral("RUN_Button")));
    EXPECT_TRUE(Skin::Picture(QStringLiteral("NoSuchPicture")).isNull());
    // An unknown name gives an invalid size, which callers can tell from a real one.
    EXPECT_FALSE(Skin::PictureSize(QStringLiteral("NoSuchPicture")).isValid());
}

TEST_F(SkinTest, ButtonLooksDifferFromEachOther) {
    // A strip whose hover or disabled look equals the normal one would make
    // the fade or the disabled state invisible.
    for (const QString& name : Skin::PictureNames()) {
        const QImage strip = Skin::Picture(name);
        if (name.endsWith(QLatin1String("MAIN_BACK")) || name == QLatin1String("MAIN_DUAN"))
            continue;
        // A strip of four equal looks has a width divisible by four, but so have some single
        // pictures: list_1 is 528 = 4 * 132. That is why the names are filtered as well below.
        if (Skin::PictureSize(name).width() % 4 != 0 || strip.height() < 12) continue;
        TKuvButton b;
        b.SetPicture(strip);
        if (!b.Ani() || b.width() < 10) continue;
        const QString lower = name.toLower();
        const bool isStrip =
            !lower.contains(QLatin1String("list_")) && !lower.contains(QLatin1String("check")) &&
            !lower.contains(QLatin1String("logo")) && !lower.contains(QLatin1String("rootpro")) &&
            !lower.contains(QLatin1String("imagelist")) &&
            !lower.contains(QLatin1String("profile_bak")) &&
            !lower.contains(QLatin1String("image1")) && !lower.contains(QLatin1String("image2"));
        // The button must have taken exactly a quarter of the picture as its width; otherwise
        // Look() would not stand for one of four looks.
        if (!isStrip || strip.width() != 4 * b.width()) continue;
        // Looks 1, 2 and 3 are each compared with look 0, not with one another.
        EXPECT_NE(b.Look(0), b.Look(1)) << name.toStdString();
        EXPECT_NE(b.Look(0), b.Look(2)) << name.toStdString();
        EXPECT_NE(b.Look(0), b.Look(3)) << name.toStdString();
    }
}

TEST_F(SkinTest, EveryCatalogueIconHasACard) {
    // The names the catalogue may give, from the catalogue itself.
    const std::vector<std::string>& names = ProfileIconNames();
    // Both lists are held to 133 names, so a card added to one side alone fails here.
    ASSERT_EQ(names.size(), 133u);
    EXPECT_EQ(Skin::ProfileIconNames().size(), 133);
    QSet<QByteArray> seen;
    for (const std::string& n : names) {
        const QString name = QString::fromStdString(n);
        const QImage icon = Skin::ProfileIcon(name);
        ASSERT_EQ(icon.size(), QSize(82, 107)) << n;
        EXPECT_GE(DistinctColours(icon), 32) << n;
        EXPECT_EQ(Skin::ProfileIcon(name.toLower()), icon) << n;
        // The byte array copies the pixels and serves as a key. Finding twins through the set
        // takes one lookup per card instead of comparing 133 * 132 / 2 = 8778 pairs.
        const QByteArray bytes(reinterpret_cast<const char*>(icon.constBits()),
                               int(icon.sizeInBytes()));
        EXPECT_FALSE(seen.contains(bytes)) << n << " looks like another card";
        seen.insert(bytes);
    }
    EXPECT_TRUE(Skin::ProfileIcon(QStringLiteral("NOSUCHICON")).isNull());
    EXPECT_TRUE(Skin::ProfileIcon(QString()).isNull());
}

TEST_F(SkinTest, CategoryIconsForThirteenPages) {
    for (int page = 0; page < 13; ++page) {
        const QImage icon = Skin::CategoryIcon(page);
        EXPECT_EQ(icon.size(), QSize(16, 16)) << page;
        EXPECT_GT(DistinctColours(icon), 3) << page;
    }
    // Valid pages run from 0 to 12; the numbers just outside both ends give a null image.
    EXPECT_TRUE(Skin::CategoryIcon(-1).isNull());
    EXPECT_TRUE(Skin::CategoryIcon(13).isNull());
    const QImage strip = Skin::Picture(QStringLiteral("ROOTPRO"));
    // Page 7 starts at x = 16 * 7 = 112 in the strip. QImage equality also compares the pixel
    // format, so the icon is converted to the strip's format first.
    EXPECT_EQ(strip.copy(16 * 7, 0, 16, 16), Skin::CategoryIcon(7).convertToFormat(strip.format()));
}

TEST_F(SkinTest, LoadGifIsAnAnimationBesideTheProgram) {
    const QString path = QStringLiteral(QV_BIN_DIR "/Load.gif");
    ASSERT_TRUE(QFile::exists(path));
    QMovie movie(path);
    ASSERT_TRUE(movie.isValid());
    EXPECT_GE(movie.frameCount(), 8);
    ASSERT_TRUE(movie.jumpToFrame(0));
    const QImage first = movie.currentImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(first.size(), QSize(331, 10));
    // Steps frame by frame to the middle; with the eight or more frames checked above, that is at
    // least four steps from the first.
    for (int i = 0; i < movie.frameCount() / 2; ++i) ASSERT_TRUE(movie.jumpToNextFrame());
    const QImage middle = movie.currentImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(first, middle);
    EXPECT_GT(DistinctColours(middle), 8);
}

TEST_F(SkinTest, GifWriterRoundTripsThroughQtsReader) {
    // Random indices defeat the dictionary, so codes reach 4095 and the coder
    // must emit clear codes; Qt's reader is the independent check.
    const int w = 97, h = 181;
    // A fixed seed gives the same indices on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<std::uint32_t> palette(256);
    // The factor is odd, so the 256 products stay different after the cut to 24 bits. With no
    // colour repeated, a wrongly decoded index shows up as a wrong pixel.
    for (int i = 0; i < 256; ++i) palette[i] = std::uint32_t(i * 0x010305 + 0x102030) & 0xffffff;
    std::vector<widgets::GifFrame> frames(3);
    for (int f = 0; f < 3; ++f) {
        frames[f].indices.resize(std::size_t(w) * h);
        // Frame 1 uses three values and so compresses well, with long dictionary matches; frames 0
        // and 2 use all 256. One frame has 97 * 181 = 17557 pixels, far more than the 3838 free
        // codes from 258 to 4095.
        for (auto& v : frames[f].indices) v = std::uint8_t(f == 1 ? (rng() % 3) : rng() % 256);
    }
    const std::vector<std::uint8_t> gif = widgets::EncodeAnimatedGif(w, h, palette, frames);
    ASSERT_FALSE(gif.empty());
    QByteArray bytes(reinterpret_cast<const char*>(gif.data()), int(gif.size()));
    // The buffer reads from bytes and the reader from the buffer without owning them, so both must
    // outlive the reading loop.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "gif");
    for (int f = 0; f < 3; ++f) {
        // Each read() moves on to the next frame, so the loop has to follow the order in which the
        // frames were encoded.
        QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << f << reader.errorString().toStdString();
        img = img.convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(img.size(), QSize(w, h));
        // Mismatches are counted and reported once per frame, since a check on each pixel could
        // print thousands of failures.
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((img.pixel(x, y) & 0xffffff) !=
                    palette[frames[f].indices[std::size_t(y) * w + x]])
                    ++wrong;
        EXPECT_EQ(wrong, 0) << "frame " << f;
    }
    // Input that cannot be encoded gives an empty vector: here a zero width, no palette, and a
    // palette of four entries for indices up to 255.
    EXPECT_TRUE(widgets::EncodeAnimatedGif(0, 5, palette, frames).empty());
    EXPECT_TRUE(widgets::EncodeAnimatedGif(w, h, {}, frames).empty());
    std::vector<std::uint32_t> small(4, 0);
    EXPECT_TRUE(widgets::EncodeAnimatedGif(w, h, small, frames).empty());  // index 255 > palette
}

TEST_F(SkinTest, WriteFileAtomicallyLeavesNoPartialFile) {
    const std::string dir = QV_TEST_OUTPUT_DIR "/widgets";
    QDir().mkpath(QString::fromStdString(dir));
    const std::string good = dir + "/load.gif";
    std::string error;
    ASSERT_TRUE(widgets::WriteFileAtomically(good, widgets::MakeLoadGif(), &error)) << error;
    // After a successful write the temporary ".part" file next to the target must be gone.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(good + ".part")));
    EXPECT_TRUE(QMovie(QString::fromStdString(good)).isValid());
    // mkpath() above made just the outer folder. The missing folders below it make the write fail,
    // which must fill in the error and leave no target file.
    const std::string bad = dir + "/no/such/folder/load.gif";
    EXPECT_FALSE(widgets::WriteFileAtomically(bad, {1, 2, 3}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(bad)));
}

}  // namespace

namespace {

TEST(SkinCacheTest, PrewarmAndConcurrentRequestsGiveTheSamePictures) {
    TestApp();
    Skin::ClearCache();
    const QStringList names = {QStringLiteral("MAIN_DUAN"), QStringLiteral("RUN_Button"),
                               QStringLiteral("TForm_EDIT.MAIN_BACK")};
    // Reference pictures, drawn one after another before the prewarming starts; the racing results
    // are compared with them.
    std::vector<QImage> fresh;
    for (const QString& n : names) fresh.push_back(Skin::Picture(n));
    const QImage card = Skin::ProfileIcon(QStringLiteral("IPAD"));
    Skin::ClearCache();
    Skin::Prewarm();
    // Requests racing the pool thread, from this thread and two more.
    std::vector<QImage> got(6);
    std::thread a([&] {
        got[0] = Skin::Picture(names[0]);
        got[1] = Skin::ProfileIcon(QStringLiteral("IPAD"));
    });
    std::thread b([&] {
        got[2] = Skin::Picture(names[1]);
        // The same picture is also requested by the first thread, so two requests for one name can
        // meet.
        got[3] = Skin::Picture(names[0]);
    });
    got[4] = Skin::Picture(names[2]);
    got[5] = Skin::ProfileIcon(QStringLiteral("ipad"));
    // Both threads must be joined before got is read.
    a.join();
    b.join();
    Skin::WaitForPrewarm();
    EXPECT_EQ(got[0], fresh[0]);
    EXPECT_EQ(got[3], fresh[0]);
    EXPECT_EQ(got[2], fresh[1]);
    EXPECT_EQ(got[4], fresh[2]);
    EXPECT_EQ(got[1], card);
    EXPECT_EQ(got[5], card);
    for (const QString& n : Skin::PictureNames()) EXPECT_FALSE(Skin::Picture(n).isNull());
}

}  // namespace

namespace {

TEST(SkinMainTest, TheShortBackgroundIsTheTallOnesTopDrawnAlone) {
    TestApp();
    const QImage direct = skin::MainBackground(516);
    const QImage derived = Skin::Picture(QStringLiteral("MAIN_DUAN"));
    // Stops on unequal sizes, because the loop below reads both images at the same coordinates.
    ASSERT_EQ(derived.size(), direct.size());
    int differing = 0;
    for (int y = 0; y < direct.height(); ++y)
        for (int x = 0; x < direct.width(); ++x)
            if (direct.pixel(x, y) != derived.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
    // The tall background is compared over its top 480 rows, not over all 516 rows of the short
    // one.
    EXPECT_EQ(Skin::Picture(QStringLiteral("MAIN_BACK")).copy(0, 0, 877, 480),
              derived.copy(0, 0, 877, 480));
}

}  // namespace

namespace {

TEST(SkinStyleTest, StandardControlsTakeTheDarkPaletteAndTheAccent) {
    QApplication& app = TestApp();
    const QPalette before = app.palette();
    Skin::ApplyTo(app);
    EXPECT_EQ(app.style()->name().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(app.palette().color(QPalette::Highlight), Skin::Palette().accent);
    // Lightness runs from 0 to 255, so these two limits ask for a dark window with light text.
    EXPECT_LT(app.palette().color(QPalette::Window).lightness(), 60);
    EXPECT_GT(app.palette().color(QPalette::WindowText).lightness(), 180);
    // Disabled text must stay readable yet differ from enabled text.
    EXPECT_NE(app.palette().color(QPalette::Disabled, QPalette::Text),
              app.palette().color(QPalette::Active, QPalette::Text));
    // The application object outlives this test, so the earlier palette is restored for those that
    // follow. The EXPECT checks above do not return on failure, so this line is still reached.
    app.setPalette(before);
}

}  // namespace

TEST(SkinScale, EveryPictureIsDrawnAtTheScreensPixels) {
    TestApp();
    for (double ratio : {1.25, 1.5, 2.0}) {
        for (const QString& name : Skin::PictureNames()) {
            const QSize logical = Skin::PictureSize(name);
            const QImage sharp = Skin::Picture(name, ratio);
            const std::string what = name.toStdString() + " at " + std::to_string(ratio);
            ASSERT_FALSE(sharp.isNull()) << what;
            EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), ratio) << what;
            // Whole device pixels: rounded up, per look for button strips.
            EXPECT_GE(sharp.width(), logical.width() * ratio) << what;
            // Four looks, each rounded up by less than one pixel, add less than 4 in all. A look
            // 37 wide at 1.25 is 46.25, so 47; the strip is 188, between 185 and 189.
            EXPECT_LT(sharp.width(), logical.width() * ratio + 4) << what;
            EXPECT_GE(sharp.height(), logical.height() * ratio) << what;
            EXPECT_LT(sharp.height(), logical.height() * ratio + 1) << what;
            // Doubling whole numbers leaves nothing to round, so the size must match exactly.
            if (ratio == 2.0) EXPECT_EQ(sharp.size(), logical * 2) << what;
        }
    }
    // Drawn afresh, not the plain picture blown up: a one-pixel hairline of
    // the plain button is two pixels of the sharp one with a sharp edge, so
    // the sharp picture holds colours the blown-up one lacks, and it looks
    // like the plain one when brought back down.
    for (const char* name : {"ADD_video", "MAIN_BACK", "RUN_Button", "profile_bak"}) {
        // Both pictures are brought to one format, so the inequality below comes from their pixels
        // and not from the format.
        const QImage plain = Skin::Picture(name).convertToFormat(QImage::Format_RGB32);
        const QImage sharp = Skin::Picture(name, 2.0).convertToFormat(QImage::Format_RGB32);
        // Fast scaling repeats pixels, turning each one into a 2 by 2 block without any new
        // colour.
        const QImage blown =
            plain.scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        EXPECT_NE(sharp, blown) << name;
        const QImage down =
            sharp.scaled(plain.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Mean difference per channel small: the same picture.
        double sum = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb a = plain.pixel(x, y), b = down.pixel(x, y);
                sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                       std::abs(qBlue(a) - qBlue(b));
            }
        // The sum covers three channels, hence the 3.0: a difference of 6 in each channel of all
        // pixels gives a mean of 6, within the limit of 12 out of 255.
        EXPECT_LT(sum / (3.0 * plain.width() * plain.height()), 12.0) << name;
    }
}
