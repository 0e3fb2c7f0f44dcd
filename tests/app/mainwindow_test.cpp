// The main window as a desktop window: dragged by its background only while a
// button is held.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "app/mainwindow.h"
#include "tests/app/shellfixture.h"

using namespace shelltest;

namespace {

void MoveTo(QWidget& w, QPoint local, Qt::MouseButtons held) {
    QMouseEvent ev(QEvent::MouseMove, QPointF(local), QPointF(w.mapToGlobal(local)), Qt::NoButton,
                   held, Qt::NoModifier);
    QApplication::sendEvent(&w, &ev);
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
