// TForm_wait, the wait window: a small always-on-top picture window that
// other windows show during long operations. It plays "Load.gif" from the
// program folder in its groove, one frame per tick of a 100 ms timer.
// User-interface thread only.
#pragma once

#include <QImage>
#include <QMovie>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "widgets/windowdrag.h"

class Dialogs;

class TForm_wait : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 353;
    static constexpr int kHeight = 93;
    static constexpr int kTimerIntervalMs = 100;
    // Where the animation is drawn.
    static constexpr QRect kStrip{11, 54, 331, 10};
    static constexpr QRect kProgressLine{11, 68, 331, 18};

    // `programDir` ends with '/'. A missing or unreadable "Load.gif" is shown
    // through `dialogs` now and leaves the window without a picture.
    // `mainWindow` and `editWindow` may be null; the window does not own them.
    TForm_wait(const std::string& programDir, Dialogs& dialogs, QWidget* mainWindow = nullptr,
               QWidget* editWindow = nullptr, QWidget* parent = nullptr);
    ~TForm_wait() override;

    // The redraw tick: the next frame of the animation, drawn.
    void Timer1Timer();
    const QTimer& Timer1() const { return timer1_; }

    bool HasPicture() const { return movie_ != nullptr; }
    // Frame shown now, -1 without a picture.
    int CurrentFrame() const { return movie_ ? movie_->currentFrameNumber() : -1; }
    int FrameCount() const { return movie_ ? movie_->frameCount() : 0; }

    // A line under the animation saying how far a long job has come; empty
    // hides it.
    void SetProgressText(const QString& text);
    const QString& ProgressText() const { return progressText_; }

    // Centres on the main window if it is showing, then on the edit window if
    // that is showing; showing the window does this.
    void CentreOnOwners();

    // The background as last drawn, at the screen's pixels.
    const QImage& Background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TWindowDrag drag_{this};
    void LoadPicture(const std::string& path, Dialogs& dialogs);
    void CentreOn(const QWidget& window);

    QImage background_;
    QString progressText_;
    std::unique_ptr<QMovie> movie_;  // null when Load.gif could not be read
    QTimer timer1_;                  // runs while the window is active
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> editWindow_;
};
