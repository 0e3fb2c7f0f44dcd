#pragma once

// TKuvImage: an image control that also reports the mouse entering and
// leaving it, after its own handling. The profile bar and the edit window's
// page buttons use it. User-interface thread only.

#include <QImage>
#include <QLabel>

class TKuvImage : public QLabel {
    Q_OBJECT

public:
    explicit TKuvImage(QWidget* parent = nullptr);

    // Shows the picture at its own size (top-left), like a picture control
    // without stretching; the control keeps its own size.
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }

signals:
    void Click();
    void DblClick();
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void MouseEnter();
    void MouseLeave();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    bool pressed_ = false;
};
