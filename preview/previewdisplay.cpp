#include "preview/previewdisplay.h"

#include <QMetaObject>
#include <QPainter>

TPreviewDisplay::TPreviewDisplay(QWidget* parent) : QWidget(parent) {
    setObjectName("PreviewPicture");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewDisplay::ClientSize(int& width, int& height) {
    width = this->width();
    height = this->height();
}

void TPreviewDisplay::Present(const media::TFrameBitmap& picture, int left, int top) {
    if (picture.BitsPerPixel != 32 || picture.Width <= 0 || picture.Height <= 0) return;
    const QImage view(picture.Pixels.data(), picture.Width, picture.Height, picture.Stride,
                      QImage::Format_RGB32);
    {
        std::lock_guard lock(mutex_);
        picture_ = view.copy();
        origin_ = QPoint(left, top);
    }
    ++presents_;
    // One repaint waits at a time; it shows whatever picture is latest.
    if (!repaintQueued_.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                repaintQueued_ = false;
                update();
            },
            Qt::QueuedConnection);
}

void TPreviewDisplay::Clear() {
    {
        std::lock_guard lock(mutex_);
        picture_ = QImage();
    }
    update();
}

QImage TPreviewDisplay::Picture() const {
    std::lock_guard lock(mutex_);
    return picture_.copy();
}

QPoint TPreviewDisplay::PictureOrigin() const {
    std::lock_guard lock(mutex_);
    return origin_;
}

void TPreviewDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    std::lock_guard lock(mutex_);
    if (!picture_.isNull()) painter.drawImage(origin_, picture_);
}
