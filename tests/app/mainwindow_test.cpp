// The main window as a desktop window: dragged by its background only while a
// button is held, resizable with the layout following, remembered where it was left.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/mainwindow.h"
#include "preview/previewdisplay.h"
#include "settings/settings.h"
#include "sources/listview.h"
#include "tests/app/shellfixture.h"

using namespace shelltest;

namespace {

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

TEST(MainWindowDrag, ATapOnTheBackgroundLeavesTheWindowAlone) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("tapdrag", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup()) << form.StartupFailure().toStdString();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWidget* background = form.childAt(QPoint(450, 15));
    ASSERT_NE(background, nullptr);
    ASSERT_EQ(background->objectName(), "MAIN_DUAN");
    const QPoint before = form.pos();
    QTest::mousePress(background, Qt::LeftButton, Qt::NoModifier, QPoint(450, 15), 0);
    QTest::mouseRelease(background, Qt::LeftButton, Qt::NoModifier, QPoint(450, 15), 0);
    for (int step = 1; step <= 4; ++step)
        MoveTo(*background, QPoint(450 + 40 * step, 15 + 30 * step), {});
    QCoreApplication::processEvents();
    EXPECT_EQ(form.pos(), before);

    // A drag with the button held still moves it.
    QTest::mousePress(background, Qt::LeftButton, Qt::NoModifier, QPoint(450, 15), 0);
    MoveTo(*background, QPoint(490, 45), Qt::LeftButton);
    QTest::mouseRelease(background, Qt::LeftButton, Qt::NoModifier, QPoint(490, 45), 0);
    EXPECT_EQ(form.pos() - before, QPoint(40, 30));
}

namespace {

// The visible controls of the window that may not overlap: everything but the
// background pictures and the pictures laid over the list (welcome, menu).
std::vector<QWidget*> Controls(TForm1& form) {
    std::vector<QWidget*> out;
    for (QObject* o : form.children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || w->isHidden()) continue;
        const QString name = w->objectName();
        if (name == "MAIN_DUAN" || name == "MAIN_BACK" || name == "LOGO_panel" ||
            name == "PRO_MENU")
            continue;
        out.push_back(w);
    }
    return out;
}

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

TEST(MainWindowSize, ALargerWindowShowsMoreOfTheListAndALargerPreview) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("sizes", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup()) << form.StartupFailure().toStdString();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (bool tall : {false, true}) {
        if (tall != form.Expanded()) form.KuvButton5Click();
        const QSize design(TForm1::kWidth, tall ? TForm1::kTallHeight : TForm1::kShortHeight);
        form.resize(design);
        QCoreApplication::processEvents();
        ASSERT_EQ(form.size(), design);
        const int designRows = ListRows(form);
        const QSize designPreview = form.findChild<QWidget*>("Display")->size();
        const auto designOverlaps = Overlaps(form);
        std::set<QWidget*> designInside;
        for (QWidget* w : Controls(form))
            if (form.rect().contains(w->geometry())) designInside.insert(w);
        EXPECT_GT(designInside.size(), 20u);
        EXPECT_EQ(designRows, 2);
        std::cout << "designed overlaps: " << Names(designOverlaps) << "\n";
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
            EXPECT_GE(ListRows(form), tall ? c.minRowsTall : c.minRows) << what;
            EXPECT_GT(ListRows(form), designRows) << what;
            const QSize preview = form.findChild<QWidget*>("Display")->size();
            EXPECT_GT(preview.width(), designPreview.width()) << what;
            EXPECT_GT(preview.height(), designPreview.height()) << what;
            EXPECT_EQ(form.PreviewPicture()->size(), preview) << what;
            // Every control inside the window, none laid over another that
            // was apart at the designed size.
            // (The settings panel's controls wait below the bottom edge while
            // the panel is folded away, as at the designed size.)
            for (QWidget* w : Controls(form))
                EXPECT_EQ(form.rect().contains(w->geometry()), designInside.count(w) == 1)
                    << what << ": " << w->objectName().toStdString();
            const auto overlaps = Overlaps(form);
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
        EXPECT_FALSE(Settings(dir).MainWindowPlace().known)
            << "a window left as it opened stores nothing";
        form.show();
        form.resize(1000, 640);
        form.move(40, 30);
        QCoreApplication::processEvents();
        form.hide();
    }
    const Settings::WindowPlace stored = Settings(dir).MainWindowPlace();
    ASSERT_TRUE(stored.known);
    EXPECT_EQ(QRect(stored.left, stored.top, stored.width, stored.height),
              QRect(40, 30, 1000, 640));
    RecordingDialogs dialogs;
    TForm1 again(dir, dialogs);
    ASSERT_TRUE(again.Startup());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.size(), QSize(1000, 640));
    EXPECT_EQ(again.pos(), QPoint(40, 30));
    EXPECT_GT(ListRows(again), 2);
}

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
    QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(450, 12));
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    QTest::mouseDClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(450, 12));
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
}

TEST(MainWindowSize, TheBorderResizesTheWindow) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("border", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QPoint corner(TForm1::kWidth - 2, TForm1::kShortHeight - 2);
    QWidget* under = form.childAt(corner);
    ASSERT_NE(under, nullptr);
    const QPoint at = under->mapFrom(&form, corner);
    QTest::mousePress(under, Qt::LeftButton, Qt::NoModifier, at, 0);
    MoveTo(*under, at + QPoint(120, 90), Qt::LeftButton);
    QTest::mouseRelease(under, Qt::LeftButton, Qt::NoModifier, at + QPoint(120, 90), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(TForm1::kWidth + 120, TForm1::kShortHeight + 90));
    EXPECT_GT(form.ListView()->height(), listview::kViewHeight);
}
