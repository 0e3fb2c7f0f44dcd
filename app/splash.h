// TLOGO_FLASH, the splash: a borderless picture that fades in from fully
// transparent, holds for two seconds and fades out, then closes. A click
// hurries it along. User-interface thread only.
#pragma once

#include <QDialog>
#include <QTimer>

class TLOGO_FLASH : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 450;
    static constexpr int kHeight = 220;
    static constexpr int kFadeIntervalMs = 30;
    static constexpr int kHoldIntervalMs = 2000;
    static constexpr int kFadeInStep = 15;
    static constexpr int kFadeOutStep = 10;

    explicit TLOGO_FLASH(QWidget* parent = nullptr);
    ~TLOGO_FLASH() override;

    // The handlers, public so tests can step them without waiting.
    void FadeTimerTimer();
    void HoldTimerTimer();
    // A press or a release on the picture (both do the same).
    void MAIN_BACKMouseDown();
    void MAIN_BACKMouseUp() { MAIN_BACKMouseDown(); }

    // State, observable for tests.
    int AlphaCounter() const { return alpha_; }
    int AppliedAlpha() const { return appliedAlpha_; }
    bool FadingOut() const { return fadingOut_; }
    const QTimer& FadeTimer() const { return fadeTimer_; }
    const QTimer& HoldTimer() const { return holdTimer_; }

    // The background as last drawn, at the screen's pixels.
    const QImage& Background() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ApplyAlpha(int alpha);
    void RestoreCursor();

    QImage picture_;
    QTimer fadeTimer_;  // 30 ms, runs while fading in or out
    QTimer holdTimer_;  // 2000 ms, once, between the fades
    int alpha_ = 0;
    int appliedAlpha_ = 0;
    bool fadingOut_ = false;
    bool cursorSet_ = false;  // our hourglass is on the cursor stack
};
