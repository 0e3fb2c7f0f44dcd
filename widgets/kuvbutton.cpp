/*
 * Paints a button from a four-look strip and turns mouse, keyboard and screen reader input into
 * its signals. Input handlers choose a look or start the fade timer; both end in one cached image,
 * which painting draws while the button is enabled. The fade level outlives a stopped or reversed
 * fade, so the next one goes on from there. Keyboard and reader presses share one path to the
 * click signal, while a mouse click is decided at release.
 */
#include "widgets/kuvbutton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "widgets/skin.h"

namespace {

// What a screen reader sees of a picture button: a push button with its name
// (the accessible name, else the tool tip) that can be pressed.
class KuvButtonAccessible : public QAccessibleWidget {
public:
    explicit KuvButtonAccessible(TKuvButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    // The tool tip stands in only for a missing name; other kinds of text are passed through as
    // they are.
    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) s = widget()->toolTip();
        return s;
    }
    QStringList actionNames() const override {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }
    // Checks the action name and the enabled state again, since a reader may ask for an action it
    // listed earlier.
    void doAction(const QString& name) override {
        if (name == pressAction() && widget()->isEnabled())
            static_cast<TKuvButton*>(widget())->Activate();
    }
};

// Qt asks with the class name of the object and then of its base classes, so a subclass gets this
// interface too unless another factory answers first. Null leaves the object to the other
// factories.
QAccessibleInterface* KuvButtonFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TKuvButton") && object && object->isWidgetType())
        return new KuvButtonAccessible(static_cast<TKuvButton*>(object));
    return nullptr;
}

}  // namespace

TKuvButton::TKuvButton(QWidget* parent) : QWidget(parent) {
    // A static initialiser runs once, so the factory is installed with the first button and not
    // again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(KuvButtonFactory);
        return true;
    }();
    (void)factoryInstalled;
    resize(kDefaultSize, kDefaultSize);
    // Tab reaches it; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);  // moves are reported without a button held
    timer_.setInterval(kFadeIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TKuvButton::FadeStep);
}

TKuvButton::~TKuvButton() = default;

// Replaces the strip and goes back to the normal look. A strip of 840 x 210 at ratio 2 makes a
// button of 105 x 105, the same as 420 x 105 at ratio 1. An empty strip leaves the size and the
// fade setting alone and shows a transparent face.
void TKuvButton::SetPicture(const QImage& strip) {
    picture_ = strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture_.width() > 0 && picture_.height() > 0) {
        // In logical pixels: a strip drawn for a sharper screen has more.
        const double ratio = picture_.devicePixelRatio();
        resize(static_cast<int>(std::lround(picture_.width() / ratio)) / 4,
               static_cast<int>(std::lround(picture_.height() / ratio)));
        ani_ = true;
    }
    shown_ = Look(0);
    update();
}

// Cuts quarter k of the strip onto a transparent image of the button's size. A button larger than
// the quarter keeps a transparent margin, a smaller one cuts it off. A button without width or
// height gives a null image.
QImage TKuvButton::Look(int k) const {
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0) return {};
    const double ratio = picture_.isNull() ? 1.0 : picture_.devicePixelRatio();
    // Counted in device pixels and rounded up so the image covers the widget: width 105 at ratio
    // 1.25 is 131.25, so 132.
    QImage look(static_cast<int>(std::ceil(w * ratio)), static_cast<int>(std::ceil(h * ratio)),
                QImage::Format_ARGB32_Premultiplied);
    look.setDevicePixelRatio(ratio);
    look.fill(Qt::transparent);
    const int pw = picture_.width() / 4;
    if (pw > 0 && picture_.height() > 0) {
        QPainter p(&look);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // The source rectangle is in the strip's own pixels, hence the quarter of its full width
        // and not of the button's.
        p.drawImage(QPoint(0, 0), picture_, QRect(k * pw, 0, pw, picture_.height()));
    }
    return look;
}

void TKuvButton::ShowLook(int k) {
    shown_ = Look(k);
    update();
}

void TKuvButton::StopFade() {
    timer_.stop();
    fadingIn_ = false;
    fadingOut_ = false;
}

// Shows the blend for the current level, then moves the level one step. Fading in from 0 blends at
// 0, 10 and so on to 250; the next level, 260, is out of range and ends the fade on the hover look
// after 26 ticks. Fading out from 255 blends down to 5 and ends at -5, also after 26.
void TKuvButton::FadeStep() {
    QImage a = Look(0);
    const QImage b = Look(1);
    if (fadingIn_ || fadingOut_) {
        if (!a.isNull()) {
            const int level = level_;
            // Four bytes a pixel, without any padding at the end of a row. Both images come from
            // the same strip and button size, so their rows match.
            const int rowBytes = a.width() * 4;
            for (int y = 0; y < a.height(); ++y) {
                uchar* pa = a.scanLine(y);
                const uchar* pb = b.constScanLine(y);
                for (int i = 0; i < rowBytes; ++i) pa[i] = uchar(BlendByte(pa[i], pb[i], level));
            }
        }
        shown_ = a;
        update();
        level_ += fadingIn_ ? kFadeStepLevel : -kFadeStepLevel;
    }
    // The end shows the exact look, because the blend divides by 256 and falls short: from 100 to
    // 200 at level 255 it gives 199.
    if (level_ < 0 || level_ > 255) {
        if (fadingIn_) {
            level_ = 255;
            ShowLook(1);
        } else if (fadingOut_) {
            level_ = 0;
            ShowLook(0);
        }
        StopFade();
    }
}

// The level is not reset, so a mouse that comes back during a fade out brightens from the blend
// now shown. The signal goes out for a disabled button too.
void TKuvButton::HandleEnter() {
    if (ani_ && isEnabled()) {
        fadingIn_ = true;
        fadingOut_ = false;
        timer_.start();
    } else if (isEnabled()) {
        ShowLook(1);
    }
    emit MouseEnter();
}

void TKuvButton::HandleLeave() {
    if (ani_ && isEnabled()) {
        fadingOut_ = true;
        fadingIn_ = false;
        timer_.start();
    } else if (isEnabled()) {
        ShowLook(0);
    }
    emit MouseLeave();
}

void TKuvButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The disabled look is cut afresh and the cached image is left alone, so enabling the button
    // brings back what it showed before.
    if (!isEnabled()) {
        p.drawImage(QPoint(0, 0), Look(3));
        return;
    }
    if (!shown_.isNull()) p.drawImage(QPoint(0, 0), shown_);
    if (hasFocus() && focusRing_) {
        // The keyboard's place, in the one accent.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Skin::Palette().accent.lighter(130), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        // A white line inside, so the ring shows on a face of the accent too.
        if (width() > 12 && height() > 12) {
            p.setPen(QPen(QColor(255, 255, 255, 210), 1));
            p.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 3, 3);
        }
    }
}

void TKuvButton::Activate() {
    if (isEnabled()) emit Click();
}

// Auto-repeat is swallowed, so a held key clicks once. Keys the button does not use go to the base
// class, which lets them travel on to the parent.
void TKuvButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
            // Pressed while held, clicked when let go, as a push button.
            if (!event->isAutoRepeat()) {
                keyPressed_ = true;
                ShowLook(2);
            }
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            if (!event->isAutoRepeat()) Activate();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TKuvButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && keyPressed_) {
        // Cleared before the click is sent, so a slot that moves the focus away does not find a
        // press still pending.
        keyPressed_ = false;
        ShowLook(underMouse() ? 1 : 0);
        Activate();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TKuvButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The ring marks focus the keyboard moved here, not the focus a window
    // hands its first control when it shows (it comes back as it was).
    if (event->reason() != Qt::ActiveWindowFocusReason)
        focusRing_ =
            event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason;
    update();
}

void TKuvButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The release of Space will go to another widget, so the press is dropped here without a
    // click; otherwise the pressed look would stay.
    if (keyPressed_) {
        keyPressed_ = false;
        ShowLook(0);
    }
    update();
}

void TKuvButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    HandleEnter();
}

void TKuvButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    HandleLeave();
}

// Any button is reported as down, but only the left one changes the look and can lead to a click.
void TKuvButton::Press(QMouseEvent* event, bool doubleClick) {
    if (event->button() == Qt::LeftButton) {
        // A running fade would paint over the pressed look at its next tick. The level is set to
        // full hover so that leaving after the release fades out from there.
        StopFade();
        level_ = 255;
        ShowLook(2);
        // The second press of a double click counts as a press, not as a
        // second click.
        pressed_ = !doubleClick;
    }
    const QPoint at = event->position().toPoint();
    emit MouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void TKuvButton::mousePressEvent(QMouseEvent* event) { Press(event, false); }

void TKuvButton::mouseDoubleClickEvent(QMouseEvent* event) { Press(event, true); }

void TKuvButton::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        emit MouseUp(event->button(), event->modifiers(), at.x(), at.y());
        return;
    }
    StopFade();
    ShowLook(1);
    // Letting go outside the button cancels the click. The press is cleared before the signals go
    // out, and the click follows the mouse-up signal. A double click gives one click in all, since
    // its second press left the flag false.
    const bool clicked = pressed_ && rect().contains(at);
    pressed_ = false;
    emit MouseUp(event->button(), event->modifiers(), at.x(), at.y());
    if (clicked) emit Click();
}

void TKuvButton::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    emit MouseMove(event->buttons(), event->modifiers(), at.x(), at.y());
}

void TKuvButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        update();
        QAccessible::State changed;
        // The state here names what has changed, not its new value, so it is set for enabling as
        // well as disabling.
        changed.disabled = true;
        QAccessibleStateChangeEvent ev(this, changed);
        QAccessible::updateAccessibility(&ev);
    }
}
