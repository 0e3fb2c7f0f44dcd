// The load-mode and progress windows of the DVD import.
#include "sources/dvd/loaddvddialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>

#include "tests/support/screenratio.h"
#include "widgets/kuvbutton.h"

namespace {

// Qt allows one QApplication per process and needs it before any widget, so the first call builds
// it and later calls return the same one. It keeps a reference to argc and uses argv for its whole
// life, so both are static.
QApplication& App() {
    static int argc = 1;
    static char name[] = "loaddvddialogs_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

TEST(LoadDvdDialog, StartsFromTheStoredModeAndConfirmsOnlyWithOk) {
    App();
    // Runs with both stored modes, so a dialog that ignored its argument would fail on one of
    // them.
    for (bool allMovies : {true, false}) {
        TForm_loaddvd dialog(allMovies);
        EXPECT_EQ(dialog.size(), QSize(353, 152));
        EXPECT_EQ(dialog.RadioButton1()->text(), "Main Movie");
        EXPECT_EQ(dialog.RadioButton2()->text(), "All Movies");
        EXPECT_EQ(dialog.CheckBox1()->text(), "Don't Show it Again");
        EXPECT_EQ(dialog.RadioButton2()->isChecked(), allMovies);
        EXPECT_EQ(dialog.RadioButton1()->isChecked(), !allMovies);
        EXPECT_FALSE(dialog.CheckBox1()->isChecked());
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    }

    TForm_loaddvd dialog(true);
    // The user picks "Main Movie", ticks the box and presses OK.
    QTimer::singleShot(0, [&] {
        dialog.RadioButton1()->click();
        dialog.CheckBox1()->click();
        emit dialog.OkButton()->Click();
    });
    // exec() blocks in its own event loop, and the zero timer queued above fires inside that loop.
    // The clicks must be queued first: once exec() returns, the dialog is closed.
    dialog.exec();
    EXPECT_TRUE(dialog.Confirmed());
    EXPECT_FALSE(dialog.AllMovies());
    EXPECT_TRUE(dialog.DontShowAgain());

    // The close button confirms nothing, also after an earlier OK.
    QTimer::singleShot(0, [&] {
        dialog.RadioButton2()->click();
        emit dialog.CloseButton()->Click();
    });
    // The same dialog runs a second time after Confirmed() was true, so closing has to make it
    // false again.
    dialog.exec();
    EXPECT_FALSE(dialog.Confirmed());
}

TEST(LoadDvdProgress, ShowsHowFarItCameAndBothButtonsCancel) {
    App();
    TForm_loaddvdprogress window;
    EXPECT_EQ(window.size(), QSize(353, 152));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window.Label1()->text(), "Add:");

    // The second round reuses the window that the first one cancelled, so the check after show()
    // also proves that a leftover flag is cleared.
    for (TKuvButton* button : {window.OkButton(), window.CloseButton()}) {
        window.show();
        EXPECT_FALSE(window.Cancelled()) << "showing clears the flag";
        window.SetMaximum(3);
        window.SetPosition(1, "Add: 1 / 3");
        EXPECT_EQ(window.ProgressBar1()->maximum(), 3);
        EXPECT_EQ(window.ProgressBar1()->value(), 1);
        EXPECT_EQ(window.Label1()->text(), "Add: 1 / 3");
        emit button->Click();
        EXPECT_TRUE(window.Cancelled());
        EXPECT_FALSE(window.isVisible());
    }
    window.show();
    window.reject();  // Escape, or the window manager's close
    EXPECT_TRUE(window.Cancelled());
}

}  // namespace

// Run once more at QT_SCALE_FACTOR=2 (CMakeLists).
TEST(LoadDvdDialogsScale, DrawnAtTheScreensPixels) {
    App();
    TForm_loaddvd mode(true);
    TForm_loaddvdprogress progress;
    for (TDvdPictureDialog* dialog :
         {static_cast<TDvdPictureDialog*>(&mode), static_cast<TDvdPictureDialog*>(&progress)}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        // At ratio 2 the 353 wide dialog needs a background 706 pixels wide that also reports
        // ratio 2, or Qt would draw it at the wrong size.
        const double ratio = testsupport::ScreenRatio(*dialog);
        EXPECT_DOUBLE_EQ(dialog->Background().devicePixelRatio(), ratio);
        EXPECT_EQ(dialog->Background().width(), testsupport::Pixels(dialog->width(), ratio));
        testsupport::ExpectPicturesAt(*dialog, ratio);
        EXPECT_FALSE(dialog->findChildren<TKuvButton*>().isEmpty());
    }
}
