#pragma once

// TKuvButton: the picture button of every window. It shows one of four looks
// cut from a picture strip (normal, hover, pressed, disabled) and cross-fades
// between the normal and hover looks on a 10 ms timer when the mouse enters or
// leaves. It takes the keyboard focus from Tab (a ring shows it), clicks on
// Space or Return, and tells screen readers it is a push button with a name.
// Everything here runs on the user-interface thread.
//
// Pictures may carry alpha; the blend then treats alpha as a fourth channel,
// which for opaque strips gives exactly the three-byte colour blend.

#include <QImage>
#include <QTimer>
#include <QWidget>

class TKuvButton : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFadeIntervalMs = 10;
    static constexpr int kFadeStepLevel = 10;
    static constexpr int kDefaultSize = 105;

    explicit TKuvButton(QWidget* parent = nullptr);
    ~TKuvButton() override;

    // Enabled maps onto the widget's own enabled state, so a window that
    // disables its children disables the button the same way.
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool on) { setEnabled(on); }

    const QImage& Picture() const { return picture_; }
    // Copies the strip; a strip with a positive size resizes the button to
    // (width div 4) x height and turns Ani on.
    void SetPicture(const QImage& strip);

    bool Ani() const { return ani_; }
    void SetAni(bool on) { ani_ = on; }

    // Look k (0 normal, 1 hover, 2 pressed, 3 disabled) at button size.
    QImage Look(int k) const;

    // Fade state, observable so that tests can step the fade deterministically.
    int Level() const { return level_; }
    bool FadingIn() const { return fadingIn_; }
    bool FadingOut() const { return fadingOut_; }
    bool TimerActive() const { return timer_.isActive(); }
    // One timer tick of the cross-fade; the timer calls it.
    void FadeStep();
    // What the enabled button currently shows (a look or a blend).
    const QImage& Shown() const { return shown_; }

    // The blend of one byte: a + ((level * (b - a)) >> 8), shift rounding down.
    static int BlendByte(int a, int b, int level) { return a + ((level * (b - a)) >> 8); }

    // The mouse reactions, callable directly (tests, synthetic input).
    void HandleEnter();
    void HandleLeave();
    // A click from the keyboard (Space, Return) or a screen reader; nothing
    // while disabled.
    void Activate();

signals:
    void Click();
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void MouseEnter();
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowLook(int k);
    void Press(QMouseEvent* event, bool doubleClick);
    void StopFade();

    QImage picture_;  // the strip as given, premultiplied ARGB
    QImage shown_;    // what paint draws while enabled
    QTimer timer_;    // the fade timer, 10 ms, off until a fade starts
    int level_ = 0;   // 0 normal ... 255 hover
    bool fadingIn_ = false;
    bool fadingOut_ = false;
    bool ani_ = false;
    bool pressed_ = false;     // left button went down on the button
    bool keyPressed_ = false;  // Space went down while it had the focus
    bool focusRing_ = false;   // the focus came from the keyboard
};
