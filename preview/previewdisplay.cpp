/*
 * Shows either a running series of pictures or one still frame on a black panel. Present and
 * ShowStill leave an image and its origin under the mutex, and paintEvent draws whatever is there
 * at the time. A still is also kept at full size so that a resize can fit it again, while a
 * presented picture is only stretched when painted.
 */
#include "preview/previewdisplay.h"

#include <QMetaObject>
#include <QPainter>
#include <algorithm>
#include <cmath>

TPreviewDisplay::TPreviewDisplay(QWidget* parent) : QWidget(parent) {
    setObjectName("PreviewPicture");
    // Qt then doesn't clear the background, so paintEvent must cover the whole panel itself.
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
        // `view` only borrows the caller's pixels; the deep copy lets that buffer be reused once
        // Present returns.
        picture_ = view.copy();
        origin_ = QPoint(left, top);
    }
    ++presents_;
    showingStill_ = false;
    // One repaint waits at a time; it shows whatever picture is latest.
    if (!repaintQueued_.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the repaint, so a picture arriving from here on queues another
                // one and isn't left unseen.
                repaintQueued_ = false;
                update();
            },
            Qt::QueuedConnection);
}

void TPreviewDisplay::Clear() {
    // Stops a later resize from bringing the still back, as still_ itself is kept.
    showingStill_ = false;
    {
        std::lock_guard lock(mutex_);
        picture_ = QImage();
    }
    update();
}

void TPreviewDisplay::ShowStill(const QImage& frame, double pixelAspect) {
    // Kept, so that a panel that grows (a larger window) fits it afresh.
    still_ = frame;
    stillAspect_ = pixelAspect;
    showingStill_ = !frame.isNull();
    QImage fitted;
    QPoint origin;
    if (!frame.isNull() && width() > 0 && height() > 0) {
        // Fits by displayed shape, not by pixel counts. A 720x576 frame with a pixel aspect of
        // 16/15 is 1.333 wide to high; in a 400x400 panel it becomes 400x300 at (0, 50). With a
        // device pixel ratio of 2 the image is made 800x600 and still drawn as 400x300. A null
        // frame or an empty panel leaves a null image, painted as black.
        const double shown = frame.width() * (pixelAspect > 0 ? pixelAspect : 1.0) / frame.height();
        QSize size(width(), height());
        if (shown > double(width()) / height())
            size.setHeight(std::max(1, static_cast<int>(std::lround(width() / shown))));
        else
            size.setWidth(std::max(1, static_cast<int>(std::lround(height() * shown))));
        // Drawn for the screen's pixels, sharp at 2x.
        const double ratio = devicePixelRatioF();
        const QSize pixels(std::max(1, static_cast<int>(std::lround(size.width() * ratio))),
                           std::max(1, static_cast<int>(std::lround(size.height() * ratio))));
        fitted = frame.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32);
        fitted.setDevicePixelRatio(ratio);
        origin = QPoint((width() - size.width()) / 2, (height() - size.height()) / 2);
    }
    {
        std::lock_guard lock(mutex_);
        picture_ = fitted;
        origin_ = origin;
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
    if (picture_.isNull()) return;
    // A picture fitted to the panel's size at the time; a panel resized since
    // shows it fitted again.
    const QSize drawn = picture_.deviceIndependentSize().toSize();
    const QSize fitted = drawn.scaled(size(), Qt::KeepAspectRatio);
    // One pixel of rounding is let through, so a picture that still fits is drawn unscaled at its
    // own origin. A 400x300 picture in a panel grown to 800x600 is stretched and centred instead,
    // and origin_ is ignored.
    if (std::abs(fitted.width() - drawn.width()) <= 1 &&
        std::abs(fitted.height() - drawn.height()) <= 1) {
        painter.drawImage(origin_, picture_);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(
        QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted),
        picture_);
}

void TPreviewDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The still from its source at the new size, not the old fit stretched.
    if (showingStill_ && !still_.isNull()) ShowStill(still_, stillAspect_);
}
