/*
 * Draws the closed box in a font and text fitted to its edit field, and widens the open list to
 * its entries. Painting takes the face text, finds the font it fits, cuts it if none does, and
 * lets the style draw the label. Nothing of this is kept, so a new size, font or entry counts at
 * the next paint. An editable box is left to QComboBox.
 */
#include "widgets/fitcombobox.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

TFitComboBox::TFitComboBox(QWidget* parent) : QComboBox(parent) {
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { TakeEntries(first, last); });
    connect(this, &QComboBox::currentIndexChanged, this, [this] { ShowCurrentTip(); });
}

void TFitComboBox::TakeEntries(int first, int last) {
    // Rows that came with a tip of their own keep it; only empty ones get the entry's text.
    for (int row = first; row <= last && row < count(); ++row)
        if (itemData(row, Qt::ToolTipRole).toString().isEmpty())
            setItemData(row, itemText(row), Qt::ToolTipRole);
    ShowCurrentTip();
}

void TFitComboBox::ShowCurrentTip() { setToolTip(currentIndex() >= 0 ? currentText() : QString()); }

QString TFitComboBox::FaceText() const {
    if (currentIndex() < 0) return currentText();
    const QString shown = itemData(currentIndex(), kShownTextRole).toString();
    return shown.isEmpty() ? currentText() : shown;
}

// The style's own edit field, so the arrow and frame are not counted as room for text.
QRect TFitComboBox::TextArea() const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
}

QFont TFitComboBox::ShownFont() const {
    QFont f = font();
    const int room = TextArea().width();
    const QString text = FaceText();
    if (isEditable() || text.isEmpty() || QFontMetrics(f).horizontalAdvance(text) <= room) return f;
    // Shrink in small steps to the first size that fits; a text that fits
    // no size down to the floor keeps the box's own font and is cut.
    if (f.pointSizeF() > 0) {
        // At 12 points the floor is 8.4, so the sizes tried are 11.75 down to 8.5 in quarter
        // points.
        const double own = f.pointSizeF();
        for (double size = own - 0.25; size >= own * kSmallestScale; size -= 0.25) {
            f.setPointSizeF(size);
            if (QFontMetrics(f).horizontalAdvance(text) <= room) return f;
        }
    } else {
        // A font set in pixels reports no point size, so this branch steps in whole pixels. At 15
        // pixels the floor of 10.5 rounds up to 11, and 14 down to 11 are tried.
        const int own = f.pixelSize();
        const int floor = static_cast<int>(std::ceil(own * kSmallestScale));
        for (int size = own - 1; size >= std::max(floor, 1); --size) {
            f.setPixelSize(size);
            if (QFontMetrics(f).horizontalAdvance(text) <= room) return f;
        }
    }
    return font();
}

QString TFitComboBox::ShownText() const {
    const QString text = FaceText();
    if (isEditable()) return text;
    // Measured in the font that will be drawn; a text that fits comes back uncut.
    return QFontMetrics(ShownFont()).elidedText(text, Qt::ElideRight, TextArea().width());
}

void TFitComboBox::paintEvent(QPaintEvent* event) {
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    // The style draws the label from the option and the painter's font, so both are set before the
    // label is drawn.
    opt.currentText = ShownText();
    painter.setFont(ShownFont());
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

void TFitComboBox::showPopup() {
    // The open list shows every entry whole, however narrow the box.
    QAbstractItemView* list = view();
    const int scroll = list->verticalScrollBar()->sizeHint().width();
    // Set before the popup opens, and never narrower than the box itself.
    list->setMinimumWidth(std::max(width(), list->sizeHintForColumn(0) + scroll + 8));
    QComboBox::showPopup();
}
