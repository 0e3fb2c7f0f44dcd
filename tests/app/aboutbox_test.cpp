// The about box: its shape, its links reaching the shell, its close button.
#include "app/aboutbox.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/shell.h"
#include "tests/app/windowtest.h"
#include "tests/support/screenratio.h"
#include "widgets/kuvbutton.h"
#include "widgets/kuvimage.h"

namespace {
// Takes the place of the real shell, so a link click is recorded here and starts no browser.
// Returning true tells the form that the address was opened. Each test declares it before the form
// that holds it, so it outlives that form.
class RecordingShell : public IShell {
public:
    bool OpenUrl(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

// In the widget's own coordinates and in whole pixels: a widget 431 by 280 gives (215, 140).
QPoint Centre(const QWidget& w) { return QPoint(w.width() / 2, w.height() / 2); }
}  // namespace

TEST(AboutBox, ShapeAndAddresses) {
    TestApp();
    RecordingShell shell;
    TForm_about about(shell);
    EXPECT_EQ(about.size(), QSize(431, 280));
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    const QRegion outline = about.mask();
    // Coordinates count from 0, so (430, 279) is the last pixel of a 431 by 280 form. Two opposite
    // corners are cut away while the middles of the top and right edges stay, which a plain
    // rectangle would fail.
    EXPECT_FALSE(outline.contains(QPoint(0, 0)));
    EXPECT_FALSE(outline.contains(QPoint(430, 279)));
    EXPECT_TRUE(outline.contains(QPoint(215, 0)));
    EXPECT_TRUE(outline.contains(QPoint(430, 140)));
    EXPECT_EQ(about.HomePageLabel()->text(), QStringLiteral(QV_HOME_PAGE));
    EXPECT_EQ(about.ProductPageLabel()->text(), QStringLiteral(QV_PRODUCT_PAGE));
    // Both links lie inside the window, whole.
    for (QWidget* link : {static_cast<QWidget*>(about.HomePageLabel()),
                          static_cast<QWidget*>(about.ProductPageLabel())})
        EXPECT_TRUE(about.rect().contains(link->geometry())) << link->objectName().toStdString();
    about.grab().save(RenderPath("about.png"));
}

TEST(AboutBox, LinkClickOpensItsOwnCaption) {
    TestApp();
    struct Case {
        const char* what;
        TKuvImage* (TForm_about::*link)() const;
    } cases[] = {
        {"home page", &TForm_about::HomePageLabel},
        {"product page", &TForm_about::ProductPageLabel},
    };
    for (const Case& c : cases) {
        RecordingShell shell;
        TForm_about about(shell);
        TKuvImage* link = (about.*c.link)();
        // Changing the caption before the click proves that the address is read from the label at
        // that moment; "product page" becomes an ending of product-page.
        link->setText("https://example.org/" + QString(c.what).replace(' ', '-'));
        Click(*link, Centre(*link));
        // Fatal on purpose: the next line reads the first element, which an empty list does not
        // have.
        ASSERT_EQ(shell.opened.size(), 1u) << c.what;
        EXPECT_EQ(shell.opened[0], QUrl(link->text())) << c.what;
    }
}

TEST(AboutBox, BackgroundOpensNothingAndCloseButtonCloses) {
    TestApp();
    RecordingShell shell;
    TForm_about about(shell);
    about.show();
    Click(about, QPoint(200, 120));
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_TRUE(about.isVisible());
    Click(*about.CloseButton(), Centre(*about.CloseButton()));
    EXPECT_FALSE(about.isVisible());
    EXPECT_TRUE(shell.opened.empty());
}

// Run once more at QT_SCALE_FACTOR=2 (CMakeLists).
TEST(AboutBoxScale, DrawnAtTheScreensPixels) {
    TestApp();
    RecordingShell shell;
    TForm_about about(shell);
    const double ratio = testsupport::ScreenRatio(about);
    EXPECT_DOUBLE_EQ(about.Background().devicePixelRatio(), ratio);
    // At a ratio of 2 the form stays 431 wide in Qt's units, but its background needs 862 pixels.
    EXPECT_EQ(about.Background().width(), testsupport::Pixels(about.width(), ratio));
    testsupport::ExpectPicturesAt(about, ratio);
    EXPECT_EQ(about.grab().width(), testsupport::Pixels(about.width(), ratio));
}
