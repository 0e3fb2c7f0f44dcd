// Message boxes with long paths in them stay on the screen with their buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>
#include <memory>

#include "platform/dialogs.h"
#include "tests/app/windowtest.h"

namespace {

TEST(MessageBoxes, LongWordsAreBrokenIntoLines) {
    EXPECT_EQ(BreakLongWords("a bb ccc", 2), "a bb cc\nc");
    EXPECT_EQ(BreakLongWords("abcd\nefgh", 3), "abc\nd\nefg\nh");
    EXPECT_EQ(BreakLongWords("short words stay", 64), "short words stay");
    // A character outside the basic plane is never split in two.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xAC");  // two UTF-16 units
    const QString broken = BreakLongWords("a" + emoji + emoji, 2);
    EXPECT_EQ(broken, "a" + emoji + "\n" + emoji);
}

// A 254-byte name of three-byte characters in a 'can not be convert' warning.
TEST(MessageBoxes, ABoxWithALongPathFitsTheScreen) {
    TestApp();
    QString name;
    while (name.toUtf8().size() + 3 <= 254) name += QString::fromUtf8("字");
    const QString text = "Title /home/user/Videos/" + name + "_Output_1.mp4" +
                         " can not be convert, click 'Ok' button continue.";
    std::unique_ptr<QMessageBox> box(
        MakeMessageBox(nullptr, text, "Qovinta", QMessageBox::Warning, QMessageBox::Ok));
    box->show();
    QCoreApplication::processEvents();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().width(), screen.width());
    EXPECT_LE(box->frameGeometry().height(), screen.height());
    const auto buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 1);
    const QRect inBox = QRect(buttons[0]->mapTo(box.get(), QPoint(0, 0)), buttons[0]->size());
    EXPECT_TRUE(box->rect().contains(inBox)) << "the OK button is inside the box";
    // Nothing of the text is lost by the breaking.
    EXPECT_EQ(box->text().remove('\n'), text);
}

}  // namespace
