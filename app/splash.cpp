/*
 * Runs a splash picture through a small state machine driven by two timers that take turns. The
 * fade timer steps an opacity counter up, the hold timer waits at full opacity, then the fade
 * timer runs again downwards until the counter drops below zero and the dialog closes. Showing
 * starts the cycle and pushes a wait cursor; hiding stops both timers and pops it.
 */
#include "app/splash.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "widgets/skin.h"

TLOGO_FLASH::TLOGO_FLASH(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog),
      picture_(Skin::Picture("TLOGO_FLASH.MAIN_BACK", devicePixelRatioF())) {
    setObjectName("LOGO_FLASH");
    setFixedSize(kWidth, kHeight);
    fadeTimer_.setInterval(kFadeIntervalMs);
    holdTimer_.setInterval(kHoldIntervalMs);
    connect(&fadeTimer_, &QTimer::timeout, this, &TLOGO_FLASH::FadeTimerTimer);
    connect(&holdTimer_, &QTimer::timeout, this, &TLOGO_FLASH::HoldTimerTimer);
    ApplyAlpha(0);
}

TLOGO_FLASH::~TLOGO_FLASH() { RestoreCursor(); }

void TLOGO_FLASH::ApplyAlpha(int alpha) {
    appliedAlpha_ = alpha;
    setWindowOpacity(alpha / 255.0);
}

// The counter is applied before it is stepped, so values outside 0 to 255 never reach the window.
// Fading in, it applies 0, 15 and so on to 255, steps to 270, and the next tick resets it to 255
// and starts the hold. Fading out, it applies 255 down to 5, then reaches -5 and closes.
void TLOGO_FLASH::FadeTimerTimer() {
    if (alpha_ >= 256) {
        alpha_ = 255;
        fadeTimer_.stop();
        holdTimer_.start();
        return;
    }
    ApplyAlpha(alpha_);
    alpha_ += fadingOut_ ? -kFadeOutStep : kFadeInStep;
    if (alpha_ < 0) close();
}

void TLOGO_FLASH::HoldTimerTimer() {
    fadingOut_ = true;
    holdTimer_.stop();
    fadeTimer_.start();
}

// One full click during the fade-in acts twice: the press jumps to full opacity and starts the
// hold, the release ends the hold. During the fade-out neither branch applies.
void TLOGO_FLASH::MAIN_BACKMouseDown() {
    if (fadeTimer_.isActive() && !fadingOut_) {
        alpha_ = 255;
        ApplyAlpha(255);
        fadeTimer_.stop();
        holdTimer_.start();
    } else if (holdTimer_.isActive()) {
        fadingOut_ = true;
        holdTimer_.stop();
        fadeTimer_.start();
    }
}

void TLOGO_FLASH::paintEvent(QPaintEvent*) {
    // Drawn again for a screen of another pixel ratio.
    const double ratio = devicePixelRatioF();
    if (picture_.devicePixelRatio() != ratio)
        picture_ = Skin::Picture("TLOGO_FLASH.MAIN_BACK", ratio);
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

void TLOGO_FLASH::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!cursorSet_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet_ = true;
    }
    fadeTimer_.start();
}

void TLOGO_FLASH::hideEvent(QHideEvent* event) {
    // Closed: nothing may tick on, or the counter would go on below zero.
    fadeTimer_.stop();
    holdTimer_.stop();
    RestoreCursor();
    QDialog::hideEvent(event);
}

// Reached from both hideEvent and the destructor; the flag keeps the application's cursor stack
// balanced by popping once per push.
void TLOGO_FLASH::RestoreCursor() {
    if (!cursorSet_) return;
    cursorSet_ = false;
    QApplication::restoreOverrideCursor();
}

void TLOGO_FLASH::mousePressEvent(QMouseEvent* event) {
    MAIN_BACKMouseDown();
    event->accept();
}

void TLOGO_FLASH::mouseReleaseEvent(QMouseEvent* event) {
    MAIN_BACKMouseUp();
    event->accept();
}
