/*
 * Places skin pictures on buttons and labels at their screen's pixel ratio and can place them
 * again at another. The name, and for some buttons a width, is stored on the widget itself as a
 * dynamic property, and the redraw finds its work by looking for that name. The watcher only
 * notices the change of ratio and calls back; the caller's function decides what is redrawn.
 */
#include "widgets/pixelratio.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>

#include "widgets/kuvbutton.h"
#include "widgets/skin.h"

namespace {

constexpr const char* kSkinName = "qvSkinPicture";
constexpr const char* kSkinWidth = "qvSkinWidth";

QImage ButtonPictureFor(const TKuvButton* button, const QString& name, double ratio) {
    // A missing width reads as 0, which picks the picture at its own width.
    const int width = button->property(kSkinWidth).toInt();
    return width > 0 ? Skin::ButtonPicture(name, width, ratio) : Skin::Picture(name, ratio);
}

// Being the window's child, the watcher is deleted with it, so the plain window pointer does not
// outlive the window.
class TPixelRatioWatch : public QObject {
public:
    TPixelRatioWatch(QWidget* window, std::function<void()> redraw)
        : QObject(window),
          window_(window),
          redraw_(std::move(redraw)),
          ratio_(window->devicePixelRatioF()) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && Concerns(event->type())) {
            const double now = window_->devicePixelRatioF();
            // Several of these events can arrive for one move; only a changed ratio gets past. It
            // is stored before the callback runs, so an event raised during the redraw does not
            // start a second one.
            if (now != ratio_) {
                ratio_ = now;
                redraw_();
                window_->update();
            }
        }
        // The filter only looks on; the window still handles the event.
        return false;
    }

private:
    static bool Concerns(QEvent::Type type) {
        // Qt tells a window's widgets of a new screen; a window is first
        // placed on its screen when it shows.
        return type == QEvent::ScreenChangeInternal || type == QEvent::Show
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
               || type == QEvent::DevicePixelRatioChange
#endif
            ;
    }

    QWidget* window_;
    std::function<void()> redraw_;
    double ratio_;
};

}  // namespace

void ShowSkinPicture(TKuvButton* button, const QString& name) {
    button->setProperty(kSkinName, name);
    // An invalid value removes the property. Without this, a button once shown at a set width
    // would go back to that width at the next redraw.
    button->setProperty(kSkinWidth, QVariant());
    button->SetPicture(Skin::Picture(name, button->devicePixelRatioF()));
}

void ShowSkinPicture(TKuvButton* button, const QString& name, int width) {
    button->setProperty(kSkinName, name);
    button->setProperty(kSkinWidth, width);
    button->SetPicture(ButtonPictureFor(button, name, button->devicePixelRatioF()));
}

void ShowSkinPicture(QLabel* label, const QString& name) {
    label->setProperty(kSkinName, name);
    label->setPixmap(QPixmap::fromImage(Skin::Picture(name, label->devicePixelRatioF())));
}

// Goes through children at any depth but not the window's own picture. Widgets without a stored
// name are passed over, and buttons are resized along with their new strip.
void RedrawSkinPictures(QWidget* window) {
    const double ratio = window->devicePixelRatioF();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString name = w->property(kSkinName).toString();
        if (name.isEmpty()) continue;
        if (auto* button = qobject_cast<TKuvButton*>(w))
            button->SetPicture(ButtonPictureFor(button, name, ratio));
        else if (auto* label = qobject_cast<QLabel*>(w))
            label->setPixmap(QPixmap::fromImage(Skin::Picture(name, ratio)));
    }
}

void WatchPixelRatio(QWidget* window, std::function<void()> redraw) {
    // Not a leak: the window passed as parent owns the object.
    new TPixelRatioWatch(window, std::move(redraw));
}
