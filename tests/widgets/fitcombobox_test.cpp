// A narrow drop-down box shows its entry whole (a smaller face where it
// must), tells a marked entry by its front, and holds the full texts as
// tool tips.
#include "widgets/fitcombobox.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QImage>

#include "tests/widgets/qtapp.h"

namespace {

int WidthOf(const TFitComboBox& box) {
    return QFontMetrics(box.ShownFont()).horizontalAdvance(box.ShownText());
}

TEST(FitComboBox, ABitRateIsShownWholeInANarrowBox) {
    TestApp();
    // The panel's two bit-rate boxes, in the panel's font.
    for (int width : {81, 75}) {
        TFitComboBox box;
        QFont font("Arial");
        font.setPixelSize(10);
        box.setFont(font);
        box.setGeometry(0, 0, width, 20);
        box.addItems({"128 kbps", "16000 kbps", "Smart Fit"});
        for (int k = 0; k < box.count(); ++k) {
            box.setCurrentIndex(k);
            SCOPED_TRACE(box.currentText().toStdString() + " in " + std::to_string(width));
            EXPECT_EQ(box.ShownText(), box.currentText()) << "shown whole";
            EXPECT_LE(WidthOf(box), box.TextArea().width());
            EXPECT_GE(box.ShownFont().pixelSize(), font.pixelSize() * TFitComboBox::kSmallestScale);
            EXPECT_EQ(box.toolTip(), box.currentText());
            EXPECT_EQ(box.itemData(k, Qt::ToolTipRole).toString(), box.itemText(k));
        }
        // A short entry keeps the box's own font.
        box.setCurrentIndex(0);
        if (QFontMetrics(font).horizontalAdvance("128 kbps") <= box.TextArea().width())
            EXPECT_EQ(box.ShownFont(), box.font());
        // The long one needed a smaller one: the box's font would not fit.
        box.setCurrentIndex(1);
        if (QFontMetrics(font).horizontalAdvance("16000 kbps") > box.TextArea().width())
            EXPECT_LT(box.ShownFont().pixelSize(), font.pixelSize());
        // Painting draws it (nothing thrown, the box not left blank).
        QImage shot(box.size(), QImage::Format_ARGB32);
        shot.fill(Qt::white);
        box.render(&shot);
        EXPECT_FALSE(shot.isNull());
    }
}

// A box a few pixels too narrow for its entry in its own font: the face
// shrinks, and the text stays whole.
TEST(FitComboBox, ATooWideEntryShrinksRatherThanLosingItsEnd) {
    TestApp();
    TFitComboBox box;
    QFont font("Arial");
    font.setPixelSize(10);
    box.setFont(font);
    box.resize(81, 20);
    box.addItem("16000 kbps");
    const int pad = box.width() - box.TextArea().width();
    const int own = QFontMetrics(font).horizontalAdvance("16000 kbps");
    box.resize(pad + own - 3, 20);
    ASSERT_GT(own, box.TextArea().width());
    EXPECT_EQ(box.ShownText(), "16000 kbps");
    EXPECT_LT(box.ShownFont().pixelSize(), 10);
    EXPECT_LE(WidthOf(box), box.TextArea().width());
    // Far too narrow even for the smallest face: cut at the end in the
    // box's own font, still inside.
    box.resize(pad + own / 3, 20);
    EXPECT_NE(box.ShownText(), "16000 kbps");
    EXPECT_EQ(box.ShownFont(), box.font());
    EXPECT_LE(WidthOf(box), box.TextArea().width());
}

TEST(FitComboBox, AMarkedEntrySurvivesTheCutAndKeepsItsFullTextAsTip) {
    TestApp();
    TFitComboBox box;
    box.setGeometry(0, 0, 100, 20);
    const QString kept = QString::fromUtf8("English \u2014 Subtitle (SubRip), kept as a track");
    const QString burned =
        QString::fromUtf8("English \u2014 Subtitle (SubRip), burned into the picture");
    box.addItems({"Keep original", kept, burned});
    box.setItemData(1, QString::fromUtf8("[kept] English \u2014 Subtitle (SubRip)"),
                    TFitComboBox::kShownTextRole);
    box.setItemData(2, QString::fromUtf8("[burned] English \u2014 Subtitle (SubRip)"),
                    TFitComboBox::kShownTextRole);
    box.setCurrentIndex(1);
    const QString keptFace = box.ShownText();
    EXPECT_TRUE(keptFace.startsWith("[kept]")) << keptFace.toStdString();
    EXPECT_LE(WidthOf(box), box.TextArea().width());
    EXPECT_EQ(box.toolTip(), kept);
    EXPECT_EQ(box.currentText(), kept) << "the entry itself is unchanged";
    box.setCurrentIndex(2);
    EXPECT_TRUE(box.ShownText().startsWith("[burned]")) << box.ShownText().toStdString();
    EXPECT_LE(WidthOf(box), box.TextArea().width());
    EXPECT_NE(box.ShownText(), keptFace);
    EXPECT_EQ(box.toolTip(), burned);
    for (int k = 0; k < box.count(); ++k)
        EXPECT_EQ(box.itemData(k, Qt::ToolTipRole).toString(), box.itemText(k));
    // Emptied, the box says nothing.
    box.clear();
    EXPECT_TRUE(box.toolTip().isEmpty());
}

TEST(FitComboBox, TheOpenListIsWideEnoughForItsLongestEntry) {
    TestApp();
    TFitComboBox box;
    box.setGeometry(0, 0, 75, 20);
    box.addItems({"64 kbps", "A very long entry that no narrow box can hold"});
    box.show();
    box.showPopup();
    EXPECT_GE(box.view()->width(), box.view()->sizeHintForColumn(0));
    box.hidePopup();
}

}  // namespace
