// The main window as a desktop window: dragged by its background only while a
// button is held, resizable with the layout following, remembered where it was left.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QUrl>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/mainwindow.h"
#include "preview/previewdisplay.h"
#include "profiles/menupages.h"
#include "profiles/profilemenu.h"
#include "settings/settings.h"
#include "sources/listview.h"
#include "tests/app/shellfixture.h"
#include "tests/support/screenratio.h"
#include "widgets/kuvbutton.h"

using namespace shelltest;

// Forwards to the form's own ShowQueueControls, so a test can bring up the batch's buttons with no
// batch running. It has to stand outside the unnamed namespace: a struct declared in there would
// be a different type from any TForm1TestAccess named elsewhere in the program.
struct TForm1TestAccess {
    static void ShowQueueControls(TForm1& form, bool running) { form.ShowQueueControls(running); }
};

namespace {

// Builds the move event by hand, so the buttons reported as held are exactly the ones passed in;
// an empty set is a pointer gliding over. The global position is worked out from where the widget
// is at the call, and sendEvent returns only after the handlers have run, so the caller can look
// at the result at once.
void MoveTo(QWidget& w, QPoint local, Qt::MouseButtons held) {
    QMouseEvent ev(QEvent::MouseMove, QPointF(local), QPointF(w.mapToGlobal(local)), Qt::NoButton,
                   held, Qt::NoModifier);
    QApplication::sendEvent(&w, &ev);
}

void Click(QWidget& w, QPoint at) {
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

// Two gestures over the same spot: a press and release followed by moves with no button down,
// which must leave the window where it is, then a real drag, which must move it. Both are needed,
// since a window that could not be dragged at all would pass the first half.
TEST(MainWindowDrag, ATapOnTheBackgroundLeavesTheWindowAlone) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("tapdrag", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup()) << form.StartupFailure().toStdString();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // childAt gives the child lying under that point, and the name is checked so that the gesture
    // surely lands on the background picture and not on a button that has come to lie there. A
    // failure here means the layout has changed, not the dragging.
    QWidget* background = form.childAt(QPoint(450, 15));
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(background->objectName(), "MAIN_DUAN");
    const QPoint before = form.pos();
    QTest::mousePress(background, Qt::LeftButton, Qt::NoModifier, QPoint(450, 15), 0);
    QTest::mouseRelease(background, Qt::LeftButton, Qt::NoModifier, QPoint(450, 15), 0);
    // The pointer travels from (490, 45) to (610, 135) with no button held. If the release had
    // left a drag going, these moves would carry the window along.
    for (int step = 1; step <= 4; ++step)
        MoveTo(*background, QPoint(450 + 40 * step, 15 + 30 * step), {});
    // Window moves can arrive through the event queue, so it is emptied before the position is
    // compared; otherwise a late move could go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.pos(), before);

    // A drag with the button held still moves it.
    QTest::mousePress(background, Qt::LeftButton, Qt::NoModifier, QPoint(450, 15), 0);
    // From the press at (450, 15) to (490, 45) the pointer goes 40 to the right and 30 down, and
    // the window has to follow by just that much.
    MoveTo(*background, QPoint(490, 45), Qt::LeftButton);
    QTest::mouseRelease(background, Qt::LeftButton, Qt::NoModifier, QPoint(490, 45), 0);
    EXPECT_EQ(form.pos() - before, QPoint(40, 30));
}

namespace {

// The visible controls of the window that may not overlap: everything but the
// background pictures and the pictures laid over the list (welcome, menu).
std::vector<QWidget*> Controls(TForm1& form) {
    // Only direct children are looked at, so every geometry collected is in the window's own
    // coordinates and can be compared with the others and with form.rect().
    std::vector<QWidget*> out;
    for (QObject* o : form.children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // children() also holds objects that are no widgets, for which the cast gives null.
        // Windows owned by the form have screen coordinates and are left out. isHidden asks for
        // the widget's own hidden state, so a control lying beyond the window's edge still counts.
        if (!w || w->isWindow() || w->isHidden()) continue;
        const QString name = w->objectName();
        if (name == "MAIN_DUAN" || name == "MAIN_BACK" || name == "LOGO_panel" ||
            name == "PRO_MENU")
            continue;
        out.push_back(w);
    }
    return out;
}

// Compares each pair of controls once, j starting after i, and returns the pairs whose rectangles
// share a pixel; mere neighbours do not count. The x beside the name tells apart controls with the
// same or no name. It is part of the key, so a designed overlap is recognised at another size only
// where both controls kept their x.
std::set<std::pair<QString, QString>> Overlaps(TForm1& form) {
    std::set<std::pair<QString, QString>> pairs;
    const auto controls = Controls(form);
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (controls[i]->geometry().intersects(controls[j]->geometry()))
                pairs.insert({controls[i]->objectName() + "@" + QString::number(controls[i]->x()),
                              controls[j]->objectName() + "@" + QString::number(controls[j]->x())});
    return pairs;
}

std::string Names(const std::set<std::pair<QString, QString>>& pairs) {
    std::string s;
    for (const auto& [a, b] : pairs) s += a.toStdString() + " x " + b.toStdString() + "; ";
    return s;
}

// How many whole rows the job list shows.
int ListRows(TForm1& form) { return form.ListView()->height() / listview::kRowHeight; }

}  // namespace

// Measures the window at its designed size, folded and then unfolded, and holds two larger sizes
// against those measures. What is expected is mostly the designed value plus the added width, so a
// change of the design itself seldom needs a change here; the fixed numbers are the row counts and
// the gauge's 266 pixels.
TEST(MainWindowSize, ALargerWindowShowsMoreOfTheListAndALargerPreview) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("sizes" + testsupport::ScaleTag(), true, true, true), dialogs);
    ASSERT_TRUE(form.Startup()) << form.StartupFailure().toStdString();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (bool tall : {false, true}) {
        // KuvButton5Click toggles the settings panel, so it is called only where the form is not
        // yet in the state this pass wants.
        if (tall != form.Expanded()) form.KuvButton5Click();
        const QSize design(TForm1::kWidth, tall ? TForm1::kTallHeight : TForm1::kShortHeight);
        form.resize(design);
        QCoreApplication::processEvents();
        // All later comparisons rest on the window really having this size; if a minimum size or
        // the window system changed it, going on would only give misleading failures.
        ASSERT_EQ(form.size(), design);
        const int designRows = ListRows(form);
        const QSize designPreview = form.findChild<QWidget*>("Display")->size();
        const auto designOverlaps = Overlaps(form);
        // Remembers which controls lie wholly inside the window as designed. The larger sizes must
        // give the same answer for each control, which covers both those that must stay inside and
        // the folded panel's, which must stay out.
        std::set<QWidget*> designInside;
        for (QWidget* w : Controls(form))
            if (form.rect().contains(w->geometry())) designInside.insert(w);
        // Guards against an empty result: with no controls collected, the loops over them below
        // would check nothing and still pass.
        EXPECT_GT(designInside.size(), 20u);
        EXPECT_EQ(designRows, 2);
        std::cout << "designed overlaps: " << Names(designOverlaps) << "\n";
        // Takes the offsets of three controls from the window corner each belongs to. An anchored
        // control keeps its offset whatever the window's size. QRect's right and bottom are one
        // less than position plus size, but that holds for control and window alike and cancels
        // out in the difference.
        const auto anchorsAt = [&form] {
            const QRect window = form.rect();
            struct Distances {
                QPoint closeFromTopRight, runFromBottomRight, outputFromBottomLeft;
            } d;
            d.closeFromTopRight =
                form.findChild<QWidget*>("Close_button")->geometry().topRight() - window.topRight();
            d.runFromBottomRight =
                form.findChild<QWidget*>("RUN_Button")->geometry().bottomRight() -
                window.bottomRight();
            d.outputFromBottomLeft =
                form.findChild<QWidget*>("EDIT1")->geometry().bottomLeft() - window.bottomLeft();
            return d;
        };
        const auto designAnchors = anchorsAt();
        // The bars under the preview and across the window follow its width.
        const char* const wider[] = {"bsSkinTrackBar1", "profile_bar", "EDIT1", "KuvButton5"};
        std::map<std::string, int> designWidths;
        for (const char* name : wider) designWidths[name] = form.findChild<QWidget*>(name)->width();
        auto* seekBar = form.findChild<QSlider*>("bsSkinTrackBar1");
        auto* gauge = form.findChild<QWidget*>("Gauge1");
        // With the slider at its end the gauge is full, so its width is the whole length it can
        // have; the larger sizes are measured against that.
        seekBar->setValue(seekBar->maximum());
        const int designGauge = gauge->width();
        EXPECT_EQ(designGauge, 266);

        struct Case {
            QSize size;
            int minRows, minRowsTall;  // the panel takes 164 pixels of the list
        } cases[] = {{{1280, 800}, 4, 3}, {{1920, 1080}, 6, 5}};
        for (const auto& c : cases) {
            const QSize size(c.size.width(), c.size.height());
            form.resize(size);
            QCoreApplication::processEvents();
            const std::string what = std::to_string(size.width()) + "x" +
                                     std::to_string(size.height()) + (tall ? " tall" : "");
            ASSERT_EQ(form.size(), size) << what;
            form.grab().save(QString::fromStdString(testsupport::FreshDir("mainwindow_" + what) +
                                                    "/window.png"));
            // The first check sets the least number of whole rows for this size, lower when the
            // panel takes its share; the second demands more than the design shows, whatever the
            // table says.
            EXPECT_GE(ListRows(form), tall ? c.minRowsTall : c.minRows) << what;
            EXPECT_GT(ListRows(form), designRows) << what;
            const QSize preview = form.findChild<QWidget*>("Display")->size();
            EXPECT_GT(preview.width(), designPreview.width()) << what;
            EXPECT_GT(preview.height(), designPreview.height()) << what;
            EXPECT_EQ(form.PreviewPicture()->size(), preview) << what;
            // Each of the listed bars must take up the whole of the added width: in a window 300
            // pixels wider, every one of them is 300 pixels longer.
            const int extra = size.width() - TForm1::kWidth;
            for (const char* name : wider)
                EXPECT_EQ(form.findChild<QWidget*>(name)->width(), designWidths[name] + extra)
                    << what << ": " << name;
            // A full gauge spans the wider bar as it spanned the designed one.
            EXPECT_EQ(gauge->width(), designGauge + extra) << what;
            // Integer division may cut the half short, so the expected width uses half over
            // maximum and not a plain 0.5. With a maximum of 101 and a full gauge of 300, half is
            // 50 and the gauge should be 148.5 wide; the tolerance of one pixel lets 148 and 149
            // pass.
            const int half = seekBar->maximum() / 2;
            seekBar->setValue(half);
            EXPECT_NEAR(gauge->width(), (designGauge + extra) * half / double(seekBar->maximum()),
                        1)
                << what;
            // Filled again, because the next size in the loop first checks the full gauge.
            seekBar->setValue(seekBar->maximum());
            // The strip's picture is drawn for its width, not stretched.
            auto* strip = form.findChild<TKuvButton*>("KuvButton5");
            // The grab holds device pixels, so the strip's width is multiplied by the picture's
            // ratio before the two are compared.
            const QImage look = strip->grab().toImage();
            EXPECT_EQ(look.width(), std::lround(strip->width() * look.devicePixelRatio())) << what;
            // Its caption stays in the middle: the left and right thirds are plain.
            const auto inkIn = [&look](int from, int to) {
                int ink = 0;
                // The colour everything else is held against is taken on the middle row, a third
                // of the width left of the centre. In a picture 1200 pixels wide that is x = 600 -
                // 400 = 200, inside the left third and so clear of a centred caption.
                const QRgb plain =
                    look.pixel(look.width() / 2 - look.width() / 3, look.height() / 2);
                // Counts the pixels that differ at all from the plain colour, leaving out the two
                // rows at the top and the two at the bottom, where an edge would count as ink.
                for (int x = from; x < to; ++x)
                    for (int y = 2; y < look.height() - 2; ++y) ink += look.pixel(x, y) != plain;
                return ink;
            };
            // The count starts at column 20, so the strip's left end is not taken for ink. The
            // check of the middle third that follows is needed as well: a strip without any
            // caption would pass this one.
            EXPECT_EQ(inkIn(20, look.width() / 3), 0) << what;
            EXPECT_GT(inkIn(look.width() / 3, 2 * look.width() / 3), 0) << what;
            // Every control inside the window, none laid over another that
            // was apart at the designed size.
            // (The settings panel's controls wait below the bottom edge while
            // the panel is folded away, as at the designed size.)
            for (QWidget* w : Controls(form))
                EXPECT_EQ(form.rect().contains(w->geometry()), designInside.count(w) == 1)
                    << what << ": " << w->objectName().toStdString();
            const auto overlaps = Overlaps(form);
            // Only pairs that were not there at the designed size are gathered, since some
            // controls overlap by design. The names go into the message, so a failure tells which
            // two ran into each other.
            std::set<std::pair<QString, QString>> added;
            for (const auto& p : overlaps)
                if (!designOverlaps.count(p)) added.insert(p);
            EXPECT_TRUE(added.empty()) << what << ": " << Names(added);
            // The tool bar, the Convert button and the output row keep their
            // places against the window's edges.
            const auto anchors = anchorsAt();
            EXPECT_EQ(anchors.closeFromTopRight, designAnchors.closeFromTopRight) << what;
            EXPECT_EQ(anchors.runFromBottomRight, designAnchors.runFromBottomRight) << what;
            EXPECT_EQ(anchors.outputFromBottomLeft, designAnchors.outputFromBottomLeft) << what;
            // The background is drawn for the whole window.
            auto* back = form.findChild<QLabel*>(tall ? "MAIN_BACK" : "MAIN_DUAN");
            // Unfolded, the window has MAIN_BACK as its background, folded MAIN_DUAN. The pixmap
            // is compared in device independent size: at ratio 2 a picture of 2560x1600 pixels
            // counts as 1280x800, so the check holds at any scale.
            EXPECT_EQ(back->geometry(), form.rect()) << what;
            EXPECT_EQ(back->pixmap().deviceIndependentSize().toSize(), size) << what;
        }
        // Back at the designed size, everything is where it was designed.
        form.resize(design);
        QCoreApplication::processEvents();
        EXPECT_EQ(Overlaps(form), designOverlaps);
        EXPECT_EQ(ListRows(form), designRows);
        EXPECT_EQ(anchorsAt().runFromBottomRight, designAnchors.runFromBottomRight);
    }
    form.grab().save(
        QString::fromStdString(testsupport::FreshDir("mainwindow_sizes") + "/design.png"));
}

// Two windows in turn work on the same program folder. The first is moved, resized and hidden, the
// second has to open with the same place and size, with nothing but the stored settings between
// them.
TEST(MainWindowSize, TheWindowOpensWhereAndAsLargeAsItWasLeft) {
    App();
    const std::string dir = ProgramFolder("remembered", true, true, true);
    {
        RecordingDialogs dialogs;
        TForm1 form(dir, dialogs);
        ASSERT_TRUE(form.Startup());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.hide();
        // The settings are read anew from the folder right after hide(), so this sees what was
        // really stored by then. A window shown and hidden without being touched must leave no
        // place behind.
        EXPECT_FALSE(Settings(dir).MainWindowPlace().known)
            << "a window left as it opened stores nothing";
        form.show();
        form.resize(1000, 640);
        form.move(40, 30);
        // The resize and the move are let through before the window is hidden, so that the place
        // stored is the new one.
        QCoreApplication::processEvents();
        form.hide();
    }
    const Settings::WindowPlace stored = Settings(dir).MainWindowPlace();
    ASSERT_TRUE(stored.known);
    EXPECT_EQ(QRect(stored.left, stored.top, stored.width, stored.height),
              QRect(40, 30, 1000, 640));
    // The first form is gone by now, its block having ended, so the second can know the place from
    // the folder alone.
    RecordingDialogs dialogs;
    TForm1 again(dir, dialogs);
    ASSERT_TRUE(again.Startup());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.size(), QSize(1000, 640));
    EXPECT_EQ(again.pos(), QPoint(40, 30));
    // The designed window shows two rows, so more than two means the layout was fitted to the
    // restored size and not just the frame.
    EXPECT_GT(ListRows(again), 2);
}

// Each gesture is made twice, once to maximise and once to restore. Only the window's state is
// checked, not its size, which depends on the screen.
TEST(MainWindowSize, TheTitleBarMaximisesAndRestores) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("maximise", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* button = form.findChild<QWidget*>("KuvButton_max");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(form.rect().contains(button->geometry()));
    Click(*button, QPoint(5, 5));
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    Click(*button, QPoint(5, 5));
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
    // A double click on the title bar does the same; below it, nothing.
    QWidget* title = form.childAt(QPoint(450, 12));
    ASSERT_NE(title, nullptr);
    // The point is in the title widget's own coordinates here, while childAt took it in the
    // window's; the same numbers serve for both as long as that widget starts at the window's top
    // left corner.
    QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(450, 12));
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(450, 12));
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
}

// Drags the lower right corner by its border. The press has to go to the child lying there, for
// the border has no widget of its own in this test and the window's children cover it.
TEST(MainWindowSize, TheBorderResizesTheWindow) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("border", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Two pixels in from both edges, which is near enough to count as the border of both sides at
    // once, so the drag changes width and height together.
    const QPoint corner(TForm1::kWidth - 2, TForm1::kShortHeight - 2);
    QWidget* under = form.childAt(corner);
    ASSERT_NE(under, nullptr);
    // The corner is known in the window's coordinates, but the events go to the child, so the
    // point is translated into the child's.
    const QPoint at = under->mapFrom(&form, corner);
    QTest::mousePress(under, Qt::LeftButton, Qt::NoModifier, at, 0);
    MoveTo(*under, at + QPoint(120, 90), Qt::LeftButton);
    QTest::mouseRelease(under, Qt::LeftButton, Qt::NoModifier, at + QPoint(120, 90), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(TForm1::kWidth + 120, TForm1::kShortHeight + 90));
    // The added height must reach the list as well; a frame that grew around an unchanged layout
    // would pass the size check alone.
    EXPECT_GT(form.ListView()->height(), listview::kViewHeight);
}

namespace {

// One entry of the accessibility tree, laid out flat. Role, name and state are copies made during
// the walk and do not follow later changes; the interface belongs to Qt and must not be deleted,
// and it is usable only while its widget lives.
struct Node {
    QAccessible::Role role;
    QString name;
    QAccessible::State state;
    QAccessibleInterface* iface;
};

// Collects the tree from the top down, each parent before its children. A null child is passed
// over, and nothing deeper than 20 levels is followed, so a tree that led back into itself would
// still come to an end.
void Walk(QAccessibleInterface* at, std::vector<Node>& out, int depth = 0) {
    if (!at || depth > 20) return;
    out.push_back({at->role(), at->text(QAccessible::Name), at->state(), at});
    for (int i = 0; i < at->childCount(); ++i) Walk(at->child(i), out, depth + 1);
}

// Returns the first node with exactly this name, which for equal names is the one met first on the
// walk, or null. The pointer leads into the vector and is good only while that is not changed.
const Node* Find(const std::vector<Node>& nodes, const QString& name) {
    for (const Node& n : nodes)
        if (n.name == name) return &n;
    return nullptr;
}

// The window started, shown, active, with one small clip in its list: the
// panel's boxes then take the keys.
void ShowWithOneClip(TForm1& form, RecordingDialogs& dialogs) {
    // A failed ASSERT leaves only this helper, not the test that called it; the callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(form.Startup());
    form.show();
    // Key presses need a focus widget, and there is one only in the active window, so being shown
    // is not enough here.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The answer of the recorded file dialog has to be in place before the click, because the
    // click asks for it at once.
    dialogs.filesAnswer << QString::fromStdString(testsupport::MakeMedia(
        "keys_profile.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -pix_fmt yuv420p "
        "-c:v libx264 -preset ultrafast"));
    form.ADD_videoClick();
    ASSERT_EQ(form.JobList().size(), 1u);
}

}  // namespace

// Looks at the window as a screen reader would, by roles, names and states alone. The list is
// empty, which is why the buttons that need an item, such as Clear, Edit, Play and Convert, are
// expected to be disabled.
TEST(MainWindowAccess, TheAccessibilityTreeNamesEveryButton) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("access", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    std::vector<Node> nodes;
    Walk(QAccessible::queryAccessibleInterface(&form), nodes);
    struct Expect {
        const char* name;
        QAccessible::Role role;
        bool enabled;
    } expected[] = {
        {"Load DVD", QAccessible::Button, true},
        {"Choose the DVD source", QAccessible::Button, true},
        {"Add Video", QAccessible::Button, true},
        {"Clear", QAccessible::Button, false},
        {"Edit", QAccessible::Button, false},
        {"Options", QAccessible::Button, true},
        {"Help", QAccessible::Button, true},
        {"Minimize", QAccessible::Button, true},
        {"Maximize", QAccessible::Button, true},
        {"Close", QAccessible::Button, true},
        {"Play", QAccessible::Button, false},
        {"Stop", QAccessible::Button, false},
        {"Mute", QAccessible::Button, true},
        {"Snapshot", QAccessible::Button, false},
        {"Snapshot format and folder", QAccessible::Button, true},
        {"Convert", QAccessible::Button, false},
        {"Choose the output folder", QAccessible::Button, true},
        {"Open the output folder", QAccessible::Button, true},
        {"When finished", QAccessible::Button, true},
        {"More settings", QAccessible::Button, true},
        {"Output Format", QAccessible::ButtonMenu, true},
        {"Job list", QAccessible::List, true},
    };
    for (const auto& e : expected) {
        const Node* n = Find(nodes, e.name);
        ASSERT_NE(n, nullptr) << e.name;
        EXPECT_EQ(n->role, e.role) << e.name;
        EXPECT_EQ(!n->state.disabled, e.enabled) << e.name;
    }
    // No picture button is left without a name.
    for (TKuvButton* b : form.findChildren<TKuvButton*>()) {
        auto* iface = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Button) << b->objectName().toStdString();
        EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << b->objectName().toStdString();
    }
    // The reader presses a button as a click does.
    const Node* add = Find(nodes, "Add Video");
    ASSERT_NE(add->iface->actionInterface(), nullptr);
    // The action runs the button's click before it returns, so the file dialog has been counted by
    // the next line. No files were given as its answer, so the list stays empty and Clear stays
    // disabled for the check that follows.
    add->iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(dialogs.fileDialogs, 1);
    const Node* clear = Find(nodes, "Clear");
    EXPECT_TRUE(clear->iface->actionInterface()->actionNames().isEmpty()) << "disabled";
}

TEST(MainWindowKeys, EveryShortcutClicksItsButton) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("keys", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Return and the keypad's Enter are two keys to Qt, so Convert has a row for each, though its
    // tip names only the first. Play and Pause share Space.
    struct Case {
        const char* button;
        QKeySequence key;
        const char* tip;
    } cases[] = {
        {"ADD_video", QKeySequence(Qt::CTRL | Qt::Key_O), "Add Video (Ctrl+O)"},
        {"DVD_Button", QKeySequence(Qt::CTRL | Qt::Key_D), "Load DVD (Ctrl+D)"},
        {"Edit_button", QKeySequence(Qt::CTRL | Qt::Key_E), "Edit (Ctrl+E)"},
        {"RUN_Button", QKeySequence(Qt::CTRL | Qt::Key_Return), "Convert (Ctrl+Return)"},
        {"RUN_Button", QKeySequence(Qt::CTRL | Qt::Key_Enter), "Convert (Ctrl+Return)"},
        {"Play_Button", QKeySequence(Qt::Key_Space), "Play (Space)"},
        {"Pause_Button", QKeySequence(Qt::Key_Space), "Pause (Space)"},
    };
    for (const auto& c : cases) {
        auto* button = form.findChild<TKuvButton*>(c.button);
        ASSERT_NE(button, nullptr) << c.button;
        EXPECT_EQ(button->toolTip(), c.tip);
        // What the click does is tested with the click; here only that the
        // key clicks.
        QObject::disconnect(button, &TKuvButton::Click, nullptr, nullptr);
        int clicks = 0;
        QObject::connect(button, &TKuvButton::Click, [&clicks] { ++clicks; });
        // Space belongs to whichever of Play and Pause is on show, so just one of the two is made
        // visible before the key is pressed.
        const bool pause = QString(c.button) == "Pause_Button";
        form.findChild<TKuvButton*>("Play_Button")->setVisible(!pause);
        form.findChild<TKuvButton*>("Pause_Button")->setVisible(pause);
        const QKeyCombination combo = c.key[0];
        // The disabled state comes first: the key must then do nothing. Enabled, it must click
        // once and not twice, as it could if two shortcuts answered.
        for (bool enabled : {false, true}) {
            button->SetEnabled(enabled);
            clicks = 0;
            QTest::keyClick(&form, combo.key(), combo.keyboardModifiers());
            EXPECT_EQ(clicks, enabled ? 1 : 0) << c.button << " enabled " << enabled;
        }
    }
    EXPECT_EQ(form.findChild<TKuvButton*>("KuvButton4")->toolTip(), "Help (F1)");
}

// Walks the focus round with Tab, once folded and once unfolded, collecting the names it stops at.
// The order of the stops is not checked, only that the named controls are among them.
TEST(MainWindowKeys, TabReachesThePictureButtonsWithAVisibleFocus) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("tab", true, true, true), dialogs);
    ASSERT_NO_FATAL_FAILURE(ShowWithOneClip(form, dialogs));
    std::set<QString> reached;
    // Eighty steps are meant to go all the way round, and further rounds do no harm, since the set
    // keeps each name once. Should the window get more stops than that, the number has to grow.
    for (int i = 0; i < 80; ++i) {
        // The key goes to the widget that has the focus, as a real one would; before anything has
        // it, the window itself gets the key.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form,
                        Qt::Key_Tab);
        if (QWidget* f = QApplication::focusWidget()) {
            reached.insert(f->objectName());
            // Never a control one cannot see (the folded panel's).
            EXPECT_TRUE(form.rect().intersects(QRect(f->mapTo(&form, QPoint(0, 0)), f->size())))
                << f->objectName().toStdString();
        }
    }
    // Unfolded, the panel's boxes are reached too.
    form.KuvButton5Click();
    std::set<QString> unfolded;
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form,
                        Qt::Key_Tab);
        if (QWidget* f = QApplication::focusWidget()) unfolded.insert(f->objectName());
    }
    for (const char* name : {"Video_size1", "Audio_Encoder", "Join_check"})
        EXPECT_TRUE(unfolded.count(name)) << name;
    form.KuvButton5Click();
    // These names are looked up in the first walk, made while the panel was folded, so they must
    // be reachable without opening it.
    for (const char* name :
         {"DVD_Button", "ADD_video", "Option_button", "KuvButton4", "Close_button", "KuvButton1",
          "KuvButton2", "KuvButton3", "KuvButton5", "profile_bar"})
        EXPECT_TRUE(reached.count(name)) << name;
    // The focused button shows a ring the unfocused one lacks.
    auto* add = form.findChild<TKuvButton*>("ADD_video");
    add->clearFocus();
    const QImage plain = add->grab().toImage();
    // The reason given is Tab, the way a keyboard user arrives; a button may draw its ring for
    // that and not for a mouse click.
    add->setFocus(Qt::TabFocusReason);
    const QImage focused = add->grab().toImage();
    EXPECT_NE(plain, focused);
    // Space on the focused button clicks it.
    QObject::disconnect(add, &TKuvButton::Click, nullptr, nullptr);
    int clicks = 0;
    QObject::connect(add, &TKuvButton::Click, [&clicks] { ++clicks; });
    QTest::keyClick(add, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
}

// Run once as it is and once more at QT_SCALE_FACTOR=2 (CMakeLists): every
// picture of the window is drawn at the screen's pixels.
TEST(MainWindowScale, EveryPictureIsDrawnAtTheScreensPixels) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("scale" + testsupport::ScaleTag(), true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const double ratio = form.devicePixelRatioF();
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    // Makes sure the scaled run really is scaled. Every other check compares with the ratio the
    // form reports and would pass at ratio 1 too, proving nothing about the larger pictures.
    if (scale && std::string(scale) == "2") {
        EXPECT_DOUBLE_EQ(ratio, 2.0);
    }
    for (TKuvButton* b : form.findChildren<TKuvButton*>()) {
        const std::string what = b->objectName().toStdString();
        EXPECT_DOUBLE_EQ(b->Picture().devicePixelRatio(), ratio) << what;
        const QImage look = b->Look(0);
        // Sizes are rounded up so that a picture covers its last, partly used pixel: a button 25
        // wide needs 38 pixels at ratio 1.5 and 50 at ratio 2.
        EXPECT_EQ(look.width(), int(std::ceil(b->width() * ratio))) << what;
        EXPECT_EQ(look.height(), int(std::ceil(b->height() * ratio))) << what;
    }
    for (const char* name : {"MAIN_DUAN", "LOGO_panel"}) {
        auto* label = form.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr);
        EXPECT_DOUBLE_EQ(label->pixmap().devicePixelRatio(), ratio) << name;
        EXPECT_EQ(label->pixmap().width(), int(std::ceil(label->width() * ratio))) << name;
    }
    // A grab holds the device pixels.
    EXPECT_EQ(form.grab().width(), int(std::ceil(form.width() * ratio)));
    // The background is drawn anew for a new size, and the new picture must again be in device
    // pixels: 1280 across gives 2560 at ratio 2.
    form.resize(1280, 800);
    QCoreApplication::processEvents();
    auto* back = form.findChild<QLabel*>("MAIN_DUAN");
    EXPECT_EQ(back->pixmap().width(), int(std::ceil(1280 * ratio)));
    form.grab().save(QString::fromStdString(
        testsupport::FreshDir("mainwindow_scale_" + std::to_string(int(ratio))) + "/window.png"));
}

// Runs with two offscreen screens of ratios 1 and 2 (the ctest entry
// MainWindowScale.OnTwoScreens); skipped on one screen.
TEST(MainWindowScale, AMoveToAScreenOfAnotherRatioDrawsItAgain) {
    App();
    QScreen* plain = nullptr;
    QScreen* dense = nullptr;
    // The conditional picks which of the two pointers is assigned. A ratio of exactly 1 makes a
    // screen the plain one, anything else the dense one; of several alike the last is kept.
    for (QScreen* screen : QGuiApplication::screens())
        (screen->devicePixelRatio() == 1.0 ? plain : dense) = screen;
    if (!plain || !dense) GTEST_SKIP() << "needs a plain and a dense screen";
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("twoscreens", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    auto* menu = form.findChild<TProfileMenu*>();
    ASSERT_NE(menu, nullptr);
    const QPoint inside(40, 40);
    // Goes there and back, so the change is tested both to a higher and to a lower ratio.
    for (QScreen* screen : {plain, dense, plain}) {
        const double ratio = screen->devicePixelRatio();
        SCOPED_TRACE(ratio);
        form.move(screen->geometry().topLeft() + inside);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The new ratio reaches the window only some time after the move, so it is waited for, at
        // most ten seconds. The exact comparison is sound, as both values come from the same
        // screen.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.devicePixelRatioF() == ratio; }, 10000));
        QCoreApplication::processEvents();
        testsupport::ExpectPicturesAt(form, ratio);
        auto* back = form.findChild<QLabel*>("MAIN_DUAN");
        EXPECT_DOUBLE_EQ(back->pixmap().devicePixelRatio(), ratio);
        EXPECT_EQ(back->pixmap().width(), testsupport::Pixels(form.width(), ratio));
        // The profile menu follows when it opens.
        menu->Open();
        EXPECT_DOUBLE_EQ(menu->PixelRatio(), ratio);
        EXPECT_DOUBLE_EQ(menu->MenuBuffer().devicePixelRatio(), ratio);
        menu->CloseMenu();
    }
}

// Tries the first three help entries with an opener that works and one that fails. A message may
// appear only on failure, and must then name what could not be opened, so the user can go there by
// hand.
TEST(MainWindowHelp, NoBrowserGivesAMessageNamingTheHelpFile) {
    App();
    RecordingDialogs dialogs;
    const std::string dir = ProgramFolder("help", true, true, true);
    TForm1 form(dir, dialogs);
    ASSERT_TRUE(form.Startup());
    std::vector<QUrl> opened;
    bool opens = false;
    // Stands in for the desktop's opener: it notes the address and reports success or failure as
    // the variable opens says at that moment, so the loop can switch it without setting a new
    // opener.
    form.SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return opens;
    });
    const QList<QAction*> entries = form.HelpMenu()->actions();
    // The cases below index the entries 0 to 2, so fewer than three would read past the end.
    ASSERT_GE(entries.size(), 3);
    struct Case {
        int entry;
        const char* scheme;
        const char* named;  // what the message names
    } cases[] = {{0, "file", "Help.html"}, {1, "mailto", "@"}, {2, "https", "https://"}};
    for (const auto& c : cases) {
        for (bool works : {true, false}) {
            opens = works;
            opened.clear();
            // Both records are emptied for each try, so that exactly one address and at most one
            // message can be expected.
            dialogs.messages.clear();
            entries[c.entry]->trigger();
            ASSERT_EQ(opened.size(), 1u) << c.entry;
            EXPECT_EQ(opened[0].scheme(), c.scheme) << c.entry;
            if (works) {
                EXPECT_TRUE(dialogs.messages.empty()) << c.entry;
            } else {
                ASSERT_EQ(dialogs.messages.size(), 1u) << c.entry;
                EXPECT_TRUE(dialogs.messages[0].contains(c.named))
                    << dialogs.messages[0].toStdString();
            }
        }
    }
    // F1 opens the help as its first entry does.
    opens = true;
    opened.clear();
    form.findChild<QAction*>("Key_Help")->trigger();
    ASSERT_EQ(opened.size(), 1u);
    // The folder and the file name are joined with nothing between them, so the folder's path has
    // to end in its separator.
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), dir + "Help.html");
}

// Presses a row and a profile tile through the accessibility interface alone. Neither is a widget
// the test could click; they are children that the list and the menu's canvas report.
TEST(MainWindowAccess, TheJobListsRowsAndTheProfileTilesAreItemsAReaderCanPress) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("access_rows", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const char* name : {"access_a.mp4", "access_b.mp4"})
        dialogs.filesAnswer << QString::fromStdString(testsupport::MakeMedia(
            name,
            "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -pix_fmt yuv420p "
            "-c:v libx264 -preset ultrafast"));
    // One click adds both files, as the dialog answers with the whole list.
    form.ADD_videoClick();
    ASSERT_EQ(form.JobList().size(), 2u);

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form.ListView());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), "Job list");
    ASSERT_EQ(list->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface* row = list->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->parent(), list);
        EXPECT_EQ(list->indexOfChild(row), i);
        // Rows are counted from 0 but named from 1, so row 0 begins with "Item 1: ".
        EXPECT_TRUE(row->text(QAccessible::Name).startsWith(QStringLiteral("Item %1: ").arg(i + 1)))
            << row->text(QAccessible::Name).toStdString();
        EXPECT_TRUE(row->state().checkable);
        EXPECT_EQ(bool(row->state().selected), i == form.CurrentIndex());
    }
    // The reader presses the second row: it becomes the current item.
    QAccessibleInterface* second = list->child(1);
    ASSERT_NE(second->actionInterface(), nullptr);
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(form.CurrentIndex(), 1);
    EXPECT_TRUE(list->child(1)->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);

    // The profile menu's tiles, named after their profiles.
    form.ProfileBarPressed();
    ASSERT_TRUE(form.ProfileMenu()->isVisible());
    QWidget* canvas = form.ProfileMenu()->findChild<QWidget*>("Menu_Canvas");
    ASSERT_NE(canvas, nullptr);
    QAccessibleInterface* tiles = QAccessible::queryAccessibleInterface(canvas);
    ASSERT_NE(tiles, nullptr);
    ASSERT_GT(tiles->childCount(), 0);
    QAccessibleInterface* tile = tiles->child(tiles->childCount() - 1);
    const QString name = tile->text(QAccessible::Name);
    // Finds the catalogue's index by the tile's name, since the tile's place in the menu says
    // nothing about it. It stays -1 when no profile has the name, which the assertion after the
    // loop catches.
    int profile = -1;
    for (size_t p = 0; p < form.Catalogue().size(); ++p)
        if (QString::fromStdString(form.Catalogue()[p].Name) == name) profile = int(p);
    ASSERT_GE(profile, 0) << name.toStdString();
    tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(form.CurrentProfile(), profile);
}

// A profile chosen without a mouse: the bar opens on Space, typing finds,
// the arrows move the chosen tile, Page Down turns the page, Return takes the
// tile and the keys come back to the bar.
TEST(MainWindowKeys, AProfileIsChosenFromTheKeyboard) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("keys_profile", true, true, true), dialogs);
    ASSERT_NO_FATAL_FAILURE(ShowWithOneClip(form, dialogs));
    auto* bar = form.findChild<QWidget*>("profile_bar");
    bar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar->hasFocus());

    TProfileMenu* menu = form.ProfileMenu();
    QTest::keyClick(bar, Qt::Key_Space);
    ASSERT_TRUE(menu->isVisible());
    QLineEdit* search = menu->SearchField();
    ASSERT_TRUE(search->hasFocus());
    // The typed text goes through the field's own key handling, as a user's would, and has to
    // switch the menu to its search results.
    QTest::keyClicks(search, "hevc");
    ASSERT_TRUE(menu->Searching());
    QWidget* canvas = menu->findChild<QWidget*>("Menu_Canvas");
    QAccessibleInterface* tiles = QAccessible::queryAccessibleInterface(canvas);
    // The arrow keys below go from the first tile to the second, so the search must find at least
    // two.
    ASSERT_GE(tiles->childCount(), 2);
    // Right only moves the text cursor until a tile is chosen.
    QTest::keyClick(search, Qt::Key_Right);
    for (int i = 0; i < tiles->childCount(); ++i) EXPECT_FALSE(tiles->child(i)->state().focused);
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_TRUE(tiles->child(0)->state().focused);
    QTest::keyClick(search, Qt::Key_Right);
    EXPECT_FALSE(tiles->child(0)->state().focused);
    ASSERT_TRUE(tiles->child(1)->state().focused);
    EXPECT_TRUE(tiles->child(1)->state().selected) << "drawn as pointed at";
    // The name is kept before Return is pressed, because the menu closes then and its tiles are
    // not to be relied on afterwards.
    const QString wanted = tiles->child(1)->text(QAccessible::Name);
    EXPECT_TRUE(wanted.contains("HEVC") || wanted.contains("H.265")) << wanted.toStdString();
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_FALSE(menu->isVisible());
    // No choice would be a negative index, which the cast below would turn into a huge one; so
    // this has to stop the test first.
    ASSERT_GE(form.CurrentProfile(), 0);
    EXPECT_EQ(QString::fromStdString(form.Catalogue()[size_t(form.CurrentProfile())].Name), wanted);
    EXPECT_EQ(form.JobList()[0]->ProfileIndex, form.CurrentProfile());
    EXPECT_TRUE(bar->hasFocus()) << "the keys come back to the bar";

    // Page Down shows the next page; Escape closes without a choice.
    const int chosen = form.CurrentProfile();
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_TRUE(menu->isVisible());
    const int page = menu->CurrentPage();
    QTest::keyClick(menu->SearchField(), Qt::Key_PageDown);
    // Paging wraps round at the end: of 5 pages, the one after page 4 is (4 + 1) % 5 = 0.
    EXPECT_EQ(menu->CurrentPage(), (page + 1) % int(menu->Pages().size()));
    // The first Page Up takes back the Page Down, the second goes to the page before the one the
    // menu opened on. The number of pages is added before the remainder is taken, since -1 % 5 is
    // -1 in C++: from page 0 of 5 the result is (0 + 5 - 1) % 5 = 4.
    QTest::keyClick(menu->SearchField(), Qt::Key_PageUp);
    QTest::keyClick(menu->SearchField(), Qt::Key_PageUp);
    EXPECT_EQ(menu->CurrentPage(),
              (page + int(menu->Pages().size()) - 1) % int(menu->Pages().size()));
    QTest::keyClick(menu->SearchField(), Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(form.CurrentProfile(), chosen);
    EXPECT_TRUE(bar->hasFocus());
}

// A reader names the panel's boxes and the preview's bars: each has its own
// name (video and audio told apart) and the caption beside it as its label.
TEST(MainWindowAccess, TheSettingsBoxesAndBarsAreNamedAndCaptioned) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("access_boxes", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Captions such as "Encoder:" and "Bit Rate:" stand in the window twice, once for video and
    // once for audio, so a control's name has to say which it is while the caption stays as shown.
    const struct {
        const char* object;
        const char* name;
        const char* caption;  // empty: none beside it
    } cases[] = {
        {"Video_size1", "Video resolution", "Resolution:"},
        {"Video_Encoder", "Video encoder", "Encoder:"},
        {"Audio_Encoder", "Audio encoder", "Encoder:"},
        {"video_quality1", "Video bit rate", "Bit Rate:"},
        {"audio_quality1", "Audio bit rate", "Bit Rate:"},
        {"audiochannels_item", "Audio language", "Language:"},
        {"Fit_into", "Fit into", "Fit into:"},
        {"VBR_CHECK", "VBR", "VBR"},
        {"profile_bar", "Output Format", "Output Format:"},
        {"EDIT1", "Output Folder", "Output Folder:"},
        {"bsSkinTrackBar1", "Position", ""},
        {"bsSkinTrackBar2", "Preview volume", ""},
        {"Display", "Preview", ""},
    };
    std::set<QString> names;
    for (const auto& c : cases) {
        auto* control = form.findChild<QWidget*>(c.object);
        ASSERT_NE(control, nullptr) << c.object;
        EXPECT_EQ(control->accessibleName(), c.name) << c.object;
        names.insert(control->accessibleName());
        if (!*c.caption) continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(iface, nullptr) << c.object;
        QStringList labels;
        // Asks for the objects related to the control as its labels. The caption needs only to be
        // among them, so a further label would not fail the test.
        for (const auto& [label, relation] : iface->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        EXPECT_TRUE(labels.contains(c.caption))
            << c.object << ": " << labels.join('|').toStdString();
    }
    // The set drops duplicates, so it is as large as the table only if all the names differ.
    EXPECT_EQ(names.size(), std::size(cases)) << "no two named alike";
    // The bar tells the chosen profile after its name.
    EXPECT_EQ(form.findChild<QWidget*>("profile_bar")->accessibleDescription().toStdString(),
              form.Catalogue()[size_t(form.CurrentProfile())].Name);
}

// While a batch runs, Pause and Skip stand under the list beside the Convert
// button at any size, never over the list.
TEST(MainWindowSize, TheBatchsButtonsStayUnderTheList) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("sizes_queue", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Shows the batch's controls directly, so their places can be measured without a conversion
    // running and ending in the middle of the test.
    TForm1TestAccess::ShowQueueControls(form, true);
    const char* const names[] = {"Pause_batch", "Skip_item", "RUN_Button"};
    std::map<std::string, QPoint> fromCorner;
    for (const char* name : names)
        fromCorner[name] =
            form.findChild<QWidget*>(name)->geometry().bottomRight() - form.rect().bottomRight();
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        form.resize(size);
        QCoreApplication::processEvents();
        const QRect list = form.ListView()->geometry();
        for (const char* name : names) {
            auto* w = form.findChild<QWidget*>(name);
            ASSERT_TRUE(w->isVisible()) << name;
            EXPECT_FALSE(w->geometry().intersects(list)) << name << " at " << size.width();
            EXPECT_EQ(w->geometry().bottomRight() - form.rect().bottomRight(), fromCorner[name])
                << name << " at " << size.width();
            // A focus policy is a set of bits, and StrongFocus for one includes TabFocus, so the
            // bit is masked out and any policy that lets Tab in will pass.
            EXPECT_EQ(w->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << name;
        }
    }
    TForm1TestAccess::ShowQueueControls(form, false);
}
