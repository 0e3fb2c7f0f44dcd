// The wait window: its shape, where it shows itself, its animation, and what
// happens without a readable Load.gif.
#include "app/waitwindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/dialogs.h"
#include "tests/app/windowtest.h"
#include "tests/support/screenratio.h"
#include "tests/support/testmedia.h"
#include "widgets/skin.h"

namespace {

// Takes the place of real message boxes, which would block the test, and keeps what would have
// been shown. A text and its icon have the same index in the two vectors; the parent and the
// remaining string are dropped.
class RecordingDialogs : public Dialogs {
public:
    void ShowMessage(QWidget*, const QString& text, const QString&, Icon icon) override {
        messages.push_back(text);
        icons.push_back(icon);
    }
    bool AskOkCancel(QWidget*, const QString&, const QString&) override { return true; }
    std::vector<QString> messages;
    std::vector<Icon> icons;
};

// Ends in a slash because the window appends the file name directly to it.
const std::string kProgramDir = std::string(QV_BIN_DIR) + "/";

// Renders just the animated strip, without needing the window on screen. Both sides of a
// comparison use RGB32, so pixel format can't make equal pictures differ.
QImage Strip(QWidget& window) {
    return window.grab(TForm_wait::kStrip).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

TEST(WaitWindow, ShapeAndTimer) {
    TestApp();
    RecordingDialogs dialogs;
    TForm_wait wait(kProgramDir, dialogs);
    // The program folder has a readable Load.gif, so construction reports nothing.
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(wait.size(), QSize(353, 93));
    EXPECT_TRUE(wait.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(wait.windowFlags() & Qt::FramelessWindowHint);
    // The rounded outline cuts the corners only.
    const QRegion outline = wait.mask();
    EXPECT_FALSE(outline.contains(QPoint(0, 0)));
    // The last pixel of a 353 by 93 window is (352, 92). The points below are on the edges or in
    // the middle, where the mask must leave the window whole.
    EXPECT_FALSE(outline.contains(QPoint(352, 92)));
    EXPECT_TRUE(outline.contains(QPoint(4, 0)));
    EXPECT_TRUE(outline.contains(QPoint(176, 46)));
    EXPECT_TRUE(outline.contains(QPoint(352, 46)));

    EXPECT_EQ(wait.Timer1().interval(), 100);
    EXPECT_FALSE(wait.Timer1().isActive());
    wait.show();
    EXPECT_TRUE(wait.Timer1().isActive());
    wait.close();
    // close() and hide() both have to stop the timer, and showing again after either must restart
    // it: the window is reused, not destroyed on closing.
    EXPECT_FALSE(wait.Timer1().isActive());
    wait.show();
    EXPECT_TRUE(wait.Timer1().isActive());
    wait.hide();
    EXPECT_FALSE(wait.Timer1().isActive());
}

TEST(WaitWindow, CentresOnTheShowingWindowTheEditWindowFirst) {
    TestApp();
    RecordingDialogs dialogs;
    const QRect mainAt(100, 80, 877, 516), editAt(300, 40, 750, 608);
    // Half the target's size less half the wait window's, 353 / 2 = 176 and 93 / 2 = 46, added to
    // the target's origin. This gives (362, 292) on the main window and (499, 298) on the edit
    // window.
    const QPoint onMain(100 + 438 - 176, 80 + 258 - 46), onEdit(300 + 375 - 176, 40 + 304 - 46);
    // A position that centring gives in none of these cases, so finding it afterwards proves the
    // window wasn't moved.
    const QPoint untouched(7, 9);
    struct Case {
        const char* what;
        bool withMain, mainShown, withEdit, editShown;
        QPoint expected;
    } cases[] = {
        {"no windows given", false, false, false, false, untouched},
        {"neither showing", true, false, true, false, untouched},
        {"main window showing", true, true, true, false, onMain},
        {"edit window showing", true, false, true, true, onEdit},
        {"both showing", true, true, true, true, onEdit},
        {"only a main window, showing", true, true, false, false, onMain},
    };
    for (const Case& c : cases) {
        // Frameless, so no title bar or border shifts the position away from the geometry set
        // below.
        QWidget main(nullptr, Qt::FramelessWindowHint), edit(nullptr, Qt::FramelessWindowHint);
        main.setGeometry(mainAt);
        edit.setGeometry(editAt);
        if (c.mainShown) main.show();
        if (c.editShown) edit.show();
        // Either window may be absent, passed as null, or present but hidden; both count as not
        // showing.
        TForm_wait wait(kProgramDir, dialogs, c.withMain ? &main : nullptr,
                        c.withEdit ? &edit : nullptr);
        wait.move(untouched);
        wait.show();
        EXPECT_EQ(wait.pos(), c.expected) << c.what;
        wait.hide();
    }
}

TEST(WaitWindow, FollowsAWindowThatMoved) {
    TestApp();
    RecordingDialogs dialogs;
    QWidget main(nullptr, Qt::FramelessWindowHint);
    main.setGeometry(0, 0, 877, 516);
    main.show();
    TForm_wait wait(kProgramDir, dialogs, &main);
    wait.show();
    EXPECT_EQ(wait.pos(), QPoint(438 - 176, 258 - 46));
    wait.hide();
    main.move(200, 100);
    wait.show();
    // The place is worked out at each showing, not once at construction: it goes from (262, 212)
    // to (462, 312) with the main window.
    EXPECT_EQ(wait.pos(), QPoint(200 + 438 - 176, 100 + 258 - 46));
}

TEST(WaitWindow, AnimatesOneFramePerTick) {
    TestApp();
    RecordingDialogs dialogs;
    TForm_wait wait(kProgramDir, dialogs);
    ASSERT_TRUE(wait.HasPicture());
    const int frames = wait.FrameCount();
    // With a single frame no tick could change the picture, and the checks below rely on
    // neighbouring frames that differ.
    ASSERT_GT(frames, 2);
    EXPECT_EQ(wait.CurrentFrame(), 0);
    const QImage first = Strip(wait);
    wait.grab().save(RenderPath("wait.png"));
    QImage previous = first;
    // The window isn't shown, so its timer is idle and only these calls advance it. The last tick
    // equals the frame count and wraps to frame 0, so the step from the last frame to the first is
    // compared too.
    for (int tick = 1; tick <= frames; ++tick) {
        wait.Timer1Timer();
        EXPECT_EQ(wait.CurrentFrame(), tick % frames) << "tick " << tick;
        const QImage now = Strip(wait);
        EXPECT_NE(now, previous) << "tick " << tick;
        previous = now;
    }
    // A whole round later the first frame shows again.
    EXPECT_EQ(previous, first);
}

TEST(WaitWindow, UnreadableLoadGifIsReportedAndShowsNoPicture) {
    TestApp();
    struct Case {
        const char* what;
        // The truncated case gives its length explicitly and stops just after the GIF signature,
        // inside the header.
        std::optional<std::string> content;  // nothing: no file at all
        bool folder;
        // Only the absent file has a system text that is checked; for the others just the path and
        // the icon matter.
        const char* systemText;  // part of the message; empty to skip
    } cases[] = {
        {"missing", std::nullopt, false, "No such file or directory"},
        {"not a picture", std::string("GIF? no, plain text\n"), false, ""},
        {"truncated", std::string("GIF89a\x4b\x01", 8), false, ""},
        {"a folder", std::nullopt, true, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string dir = testsupport::FreshDir("wait_gif" + std::to_string(n++)) + "/";
        if (c.content) std::ofstream(dir + "Load.gif", std::ios::binary) << *c.content;
        if (c.folder) std::filesystem::create_directory(dir + "Load.gif");
        RecordingDialogs dialogs;
        TForm_wait wait(dir, dialogs);
        // The failure is reported once, while the window is being constructed and before it is
        // shown.
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        const std::string message = dialogs.messages[0].toStdString();
        EXPECT_NE(message.find("\"" + dir + "Load.gif\""), std::string::npos) << message;
        if (*c.systemText) {
            EXPECT_NE(message.find(c.systemText), std::string::npos) << message;
        }
        EXPECT_EQ(dialogs.icons[0], Dialogs::Icon::Error) << c.what;
        EXPECT_FALSE(wait.HasPicture()) << c.what;
        EXPECT_EQ(wait.CurrentFrame(), -1) << c.what;
        // The groove stays empty, tick or no tick.
        const QImage groove = Skin::Picture("TForm_wait.MAIN_BACK")
                                  .copy(TForm_wait::kStrip)
                                  .convertToFormat(QImage::Format_RGB32);
        wait.show();
        // With no picture a tick must be harmless: there is no frame to step to, and the bare
        // background has to stay as it is.
        wait.Timer1Timer();
        EXPECT_EQ(Strip(wait), groove) << c.what;
        // n was already raised when the folder was named, so 1 means the first case.
        if (n == 1) wait.grab().save(RenderPath("wait_nogif.png"));
    }
}

// Run once more at QT_SCALE_FACTOR=2 (CMakeLists).
TEST(WaitWindowScale, DrawnAtTheScreensPixels) {
    TestApp();
    RecordingDialogs dialogs;
    TForm_wait wait(kProgramDir, dialogs);
    const double ratio = testsupport::ScreenRatio(wait);
    EXPECT_DOUBLE_EQ(wait.Background().devicePixelRatio(), ratio);
    // The background is made in device pixels: at a ratio of 2 the 353 by 93 window needs 706 by
    // 186, with no stretching of a smaller picture.
    EXPECT_EQ(wait.Background().width(), testsupport::Pixels(wait.width(), ratio));
    EXPECT_EQ(wait.Background().height(), testsupport::Pixels(wait.height(), ratio));
}
