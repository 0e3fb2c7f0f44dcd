// A drop-down box whose closed face shows its current entry whole where it
// can: a text wider than the box is drawn in a smaller font (down to a
// floor); one that fits no such font is cut at its end in the box's own. An entry may give a
// shorter face of its own (kShownTextRole), e.g. with a marker in front that must survive the cut.
// Each entry's tool tip is its full text, the box's tool tip the current entry's, and the open list
// is as wide as its longest entry.
#pragma once

#include <QComboBox>
#include <QFont>
#include <QRect>
#include <QString>

class TFitComboBox : public QComboBox {
    Q_OBJECT
public:
    // The text the closed box shows instead of the entry's own.
    static constexpr int kShownTextRole = Qt::UserRole + 40;
    // The smallest font a face shrinks to, as a share of the box's own.
    static constexpr double kSmallestScale = 0.7;

    explicit TFitComboBox(QWidget* parent = nullptr);

    // What the closed box draws now, in which font and inside which rectangle.
    QString ShownText() const;
    QFont ShownFont() const;
    QRect TextArea() const;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FaceText() const;
    void TakeEntries(int first, int last);
    void ShowCurrentTip();
};
