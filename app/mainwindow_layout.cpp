// The main window at any size: the designed places are the layout at the
// default size (877 x 516, or 680 with the settings panel); a larger window
// gives its extra width to the preview and its extra height to the preview
// and the job list, while the tool bar, the output row, the settings panel and
// the Convert button keep their places against the window's edges. The place
// and size the user leaves the window at are remembered in the settings.
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "app/mainwindow.h"
#include "preview/previewdisplay.h"
#include "profiles/profilemenu.h"
#include "sources/listview.h"
#include "widgets/anchors.h"
#include "widgets/kuvbutton.h"
#include "widgets/pixelratio.h"
#include "widgets/skin.h"
#include "widgets/windowplace.h"

namespace {

constexpr const char* kDesignProperty = "qvDesignRect";
constexpr const char* kAnchorProperty = "qvAnchor";

// Bands of the designed window.
constexpr int kToolBarBottom = 95;        // title bar and tool bar above
constexpr int kOutputRowTop = 380;        // output row, strip and panel below
constexpr int kPreviewRight = 312;        // the preview's controls left of it
constexpr int kPreviewControlsTop = 270;  // seek bar, times, buttons under the picture
constexpr int kStripTop = 492;            // the expand strip and the panel from here
constexpr int kConvertLeft = 735;         // the Convert and Cancel buttons
constexpr int kFolderEnd = 536;           // the output folder field ends here

}  // namespace

TAnchor TForm1::AnchorFor(const QWidget* child, const QRect& design) const {
    if (child == mainBack_ || child == mainDuan_) return TAnchor::Fill;
    if (child == display_) return TAnchor::Grow;
    if (child == listView_) return TAnchor::RightTaller;
    if (child == logoPanel_ || child == proMenu_) return TAnchor::Centred;
    // As wide as the preview above them, the output card and the window.
    if (child->objectName() == QLatin1String("bsSkinTrackBar1") || child == profileBar_ ||
        child == edit1_ || child == kuvButton5_)
        return TAnchor::BottomWider;
    // The batch's Pause and Skip under the list, beside the Convert button.
    if (child == pauseBatch_ || child == skipItem_) return TAnchor::BottomRight;
    // The folder buttons stay at the folder field's right end.
    if (design.top() >= kOutputRowTop && design.top() < kStripTop && design.left() >= kFolderEnd)
        return TAnchor::BottomRight;
    if (design.top() < kToolBarBottom)
        return design.left() >= kConvertLeft ? TAnchor::TopRight : TAnchor::TopLeft;
    if (design.top() >= kOutputRowTop)
        return design.left() >= kConvertLeft && design.top() < kStripTop ? TAnchor::BottomRight
                                                                         : TAnchor::BottomLeft;
    if (design.left() < kPreviewRight)
        return design.top() >= kPreviewControlsTop ? TAnchor::BottomLeft : TAnchor::TopLeft;
    return TAnchor::TopRight;
}

QSize TForm1::DesignSize() const { return {kWidth, tall_ ? kTallHeight : kShortHeight}; }

void TForm1::Relayout() {
    const QSize extra = size() - DesignSize();
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow()) continue;
        // A control is first seen at its designed place (its maker puts it there).
        if (!child->property(kDesignProperty).isValid()) {
            child->setProperty(kDesignProperty, child->geometry());
            child->setProperty(kAnchorProperty, int(AnchorFor(child, child->geometry())));
        }
        const QRect design = child->property(kDesignProperty).toRect();
        const auto anchor = TAnchor(child->property(kAnchorProperty).toInt());
        QRect place = Anchored(design, anchor, extra, size());
        const bool stretches = anchor == TAnchor::Grow || anchor == TAnchor::RightTaller ||
                               anchor == TAnchor::BottomWider || anchor == TAnchor::Fill;
        // The others keep the size they give themselves (texts, gauges).
        if (!stretches) place.setSize(child->size());
        if (place != child->geometry()) child->setGeometry(place);
    }
    // The strip's picture is drawn for its width (a button sizes itself to it).
    const QRect strip = kuvButton5_ ? kuvButton5_->property(kDesignProperty).toRect() : QRect();
    const int stripWidth = Anchored(strip, TAnchor::BottomWider, extra, size()).width();
    const QVariant drawnWidth = kuvButton5_ ? kuvButton5_->property("qvSkinWidth") : QVariant();
    if (strip.isValid() &&
        (drawnWidth.isValid() ? drawnWidth.toInt() : strip.width()) != stripWidth) {
        ShowSkinPicture(kuvButton5_, kuvButton5_->property("qvSkinPicture").toString(), stripWidth);
        kuvButton5_->SetAni(false);
    }
    ResizeSeekGauge();
    if (picture_) picture_->setGeometry(display_->rect());
    PaintBackground();
}

void TForm1::PaintBackground() {
    QLabel* shown = tall_ ? mainBack_ : mainDuan_;
    const QSize key = size();
    if (shown->property("qvDrawnFor").toSize() == key) return;
    const double ratio = devicePixelRatioF();
    const QImage picture = size() == DesignSize()
                               ? Skin::Picture(tall_ ? "MAIN_BACK" : "MAIN_DUAN", ratio)
                               : Skin::MainBackground(size(), tall_, ratio);
    shown->setPixmap(QPixmap::fromImage(picture));
    shown->setProperty("qvDrawnFor", key);
    // The other one is drawn again when it shows.
    (tall_ ? mainDuan_ : mainBack_)->setProperty("qvDrawnFor", QVariant());
}

void TForm1::PlaceOnScreen() {
    const Settings::WindowPlace place = settings_.MainWindowPlace();
    if (place.known) {
        const QRect stored(place.left, place.top, std::max(place.width, minimumWidth()),
                           std::max(place.height, minimumHeight()));
        if (RestoreWindowPlace(*this, stored, place.maximized)) return;
    }
    CentreOnScreen();
}

void TForm1::RememberPlace() {
    if (isMinimized()) return;
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    Settings::WindowPlace place;
    place.known = true;
    place.left = normal.x();
    place.top = normal.y();
    place.width = normal.width();
    // Stored as the short window's height: the panel's state is not kept.
    place.height = normal.height() - (tall_ ? kTallHeight - kShortHeight : 0);
    place.maximized = isMaximized();
    const Settings::WindowPlace stored = settings_.MainWindowPlace();
    if (stored.known && stored.left == place.left && stored.top == place.top &&
        stored.width == place.width && stored.height == place.height &&
        stored.maximized == place.maximized)
        return;
    // A window the user never moved or resized leaves the settings alone.
    if (!stored.known && !place.maximized &&
        QSize(place.width, place.height) == QSize(kWidth, kShortHeight) &&
        geometry().topLeft() == centredAt_)
        return;
    try {
        settings_.SetMainWindowPlace(place);
    } catch (const IniWriteError&) {
        // Where nothing can be written the window opens centred next time.
    }
}
