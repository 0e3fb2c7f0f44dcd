// TForm_EDIT at any size: the layout past the designed 750 x 608, the
// background drawn for it, the crop rectangle kept on the same source crop,
// and the place and size the user leaves the window at.
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "edit/editviews.h"
#include "edit/editwindow.h"
#include "widgets/kuvbutton.h"
#include "widgets/skin.h"
#include "widgets/windowplace.h"

namespace {

constexpr const char* kDesignProperty = "qvDesignRect";
constexpr int kViewsBottom = 365;  // the player row and the pages from here
constexpr int kTitleRight = 600;   // the title bar's buttons from here
constexpr int kButtonsTop = 560;   // Reset All and OK, below the tool pages

}  // namespace

void TForm_EDIT::Relayout() {
    if (!image_) return;  // a resize before the controls are made
    const int dx = std::max(0, width() - kWidth), dy = std::max(0, height() - kHeight);
    const int half = dx / 2;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow()) continue;
        // A control is first seen at its designed place (buildUi puts it there).
        if (!child->property(kDesignProperty).isValid())
            child->setProperty(kDesignProperty, child->geometry());
        const QRect design = child->property(kDesignProperty).toRect();
        QRect place;
        if (child == mainBack_)
            place = rect();
        else if (child == image32_)
            place = QRect(design.left(), design.top(), design.width() + half, design.height() + dy);
        else if (child == image_)
            place = QRect(design.left() + half, design.top(), design.width() + dx - half,
                          design.height() + dy);
        else if (child->objectName() == QLatin1String("bsSkinScrollBox2"))
            place = QRect(design.left(), design.top(), design.width() + dx, design.height());
        else if (design.top() >= kButtonsTop)
            // Reset All and OK stay in the bottom right corner.
            place = QRect(QPoint(design.left() + dx, design.top() + dy), child->size());
        else if (design.top() >= kViewsBottom)
            // Only down: the markers and bars keep the x the timeline gives them.
            place = QRect(QPoint(child->x(), design.top() + dy), child->size());
        else if (design.top() < kTitleBarHeight && design.left() >= kTitleRight)
            place = QRect(QPoint(design.left() + dx, design.top()), child->size());
        else
            place = QRect(design.topLeft(), child->size());
        if (place != child->geometry()) child->setGeometry(place);
    }
    previewView_.store(uint64_t(image_->width()) << 32 | uint32_t(image_->height()));
    // The markers stand for the same times on the line's new length (from
    // their places: the start marker may rest at 0 while playing from 0.2 s).
    const edit::TTimeline line = Timeline();
    if (line.Width() != lineWidth_ && markerStart_ && markerEnd_) {
        const edit::TTimeline before(editDuration_, lineWidth_);
        const int64_t startTime = before.StartTime(markerStart_->x());
        const int64_t endTime = before.EndTime(markerEnd_->x());
        const bool endAtLast = markerEnd_->x() >= before.EndLast();
        lineWidth_ = line.Width();
        markerStart_->move(line.StartLeft(startTime), markerStart_->y());
        markerEnd_->move(endAtLast
                             ? line.EndLast()
                             : std::clamp(line.EndLeft(endTime),
                                          markerStart_->x() + edit::kMarkerGap, line.EndLast()),
                         markerEnd_->y());
        RedrawBar();
        if (decoder_.IsOpen())
            SetPlayBar(line.PlayWidth(decoder_.FramePosition(), workStart_),
                       imagePlay_->isVisible());
    }
    PaintBackground();
}

void TForm_EDIT::PaintBackground() {
    const QSize key = size();
    if (mainBack_->property("qvDrawnFor").toSize() == key) return;
    const double ratio = devicePixelRatioF();
    const QImage picture = key == QSize(kWidth, kHeight)
                               ? Skin::Picture("TForm_EDIT.MAIN_BACK", ratio)
                               : Skin::EditBackground(key, ratio);
    mainBack_->setPixmap(QPixmap::fromImage(picture));
    mainBack_->setProperty("qvDrawnFor", key);
}

void TForm_EDIT::RefitCrop() {
    if (!working_.Width || !fit_.Valid()) return;
    const edit::TPictureFit before = fit_;
    MeasurePicture();
    if (fit_.Left == before.Left && fit_.Top == before.Top && fit_.Right == before.Right &&
        fit_.Bottom == before.Bottom)
        return;
    // The crop the rectangle stood for, in source pixels, stays the crop.
    const edit::TCrop crop = exactCrop_ ? *exactCrop_ : edit::ComputeCrop(image32_->Band(), before);
    image32_->SetBand(edit::KeepInside(edit::RectFromFields(crop, fit_), fit_));
    exactCrop_ = crop;
    if (cropPageActive_) ComputeAndStoreCrop();
}

void TForm_EDIT::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Relayout();
    ApplyOutline();
    RefitCrop();
    // The right picture is fitted to its view by the worker: again at this size.
    if (frameLoaded_ && renderer_) RenderPreview();
}

void TForm_EDIT::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() < kTitleBarHeight)
        ToggleMaximised();
    else
        QDialog::mouseDoubleClickEvent(event);
}

void TForm_EDIT::ToggleMaximised() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void TForm_EDIT::PlaceOnScreen() {
    const IEditHost::TWindowPlace place = host_.EditWindowPlace();
    if (place.known) {
        const QRect stored(place.left, place.top, std::max(place.width, kWidth),
                           std::max(place.height, kHeight));
        if (RestoreWindowPlace(*this, stored, place.maximized)) return;
    }
    if (size() != QSize(kWidth, kHeight)) resize(kWidth, kHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + area.width() / 2 - width() / 2,
             area.y() + area.height() / 2 - height() / 2);
    }
    centredAt_ = pos();
}

void TForm_EDIT::RememberPlace() {
    if (isMinimized()) return;
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    IEditHost::TWindowPlace place;
    place.known = true;
    place.left = normal.x();
    place.top = normal.y();
    place.width = normal.width();
    place.height = normal.height();
    place.maximized = isMaximized();
    const IEditHost::TWindowPlace stored = host_.EditWindowPlace();
    if (stored.known && stored.left == place.left && stored.top == place.top &&
        stored.width == place.width && stored.height == place.height &&
        stored.maximized == place.maximized)
        return;
    // A window the user never moved or resized leaves the settings alone.
    if (!stored.known && !place.maximized && normal.size() == QSize(kWidth, kHeight) &&
        normal.topLeft() == centredAt_)
        return;
    host_.SetEditWindowPlace(place);
}

void TForm_EDIT::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) RememberPlace();
    QDialog::hideEvent(event);
}
