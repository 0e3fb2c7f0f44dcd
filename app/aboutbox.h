// TForm_about, the about box: a borderless rounded picture window, dragged by
// its background, with a close button and two web addresses that open in the
// desktop's browser when clicked. User-interface thread only.
#pragma once

#include <QDialog>

#include "widgets/windowdrag.h"

class IShell;
class TKuvButton;
class TKuvImage;

class TForm_about : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 431;
    static constexpr int kHeight = 280;

    // The box does not own `shell`.
    explicit TForm_about(IShell& shell, QWidget* parent = nullptr);

    // The two links; their captions are the addresses they open.
    TKuvImage* HomePageLabel() const { return homePage_; }
    TKuvImage* ProductPageLabel() const { return productPage_; }
    TKuvButton* CloseButton() const { return closeButton_; }

    // A click on a link opens its own caption.
    void LinkClick(const TKuvImage& label);

    // The background as last drawn, at the screen's pixels.
    const QImage& Background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TWindowDrag drag_{this};
    void buildUi();
    TKuvImage* addLink(const char* name, const char* title, const QString& address, int y);

    IShell& shell_;
    QImage background_;
    TKuvImage* homePage_ = nullptr;
    TKuvImage* productPage_ = nullptr;
    TKuvButton* closeButton_ = nullptr;
};
