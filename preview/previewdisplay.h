// TPreviewDisplay: the black panel the preview player draws into. The
// player hands it pictures on its video thread; the panel keeps the latest
// under a lock and repaints on the UI thread.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "media/ffplayer.h"

class TPreviewDisplay : public QWidget, public media::IPlayerSurface {
public:
    explicit TPreviewDisplay(QWidget* parent = nullptr);

    void ClientSize(int& width, int& height) override;
    void Present(const media::TFrameBitmap& picture, int left, int top) override;
    void Clear() override;

    // A still picture while nothing plays (the selected item's first), fitted
    // into the panel at the shape it is shown with (`pixelAspect`: pixel
    // width over height); a null picture leaves the panel black.
    void ShowStill(const QImage& frame, double pixelAspect);
    // The picture on the panel now (a copy), and how many were presented.
    QImage Picture() const;
    QPoint PictureOrigin() const;
    int PresentCount() const { return presents_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    mutable std::mutex mutex_;  // guards picture_ and origin_
    QImage picture_;
    QPoint origin_;
    std::atomic<bool> repaintQueued_{false};
    std::atomic<int> presents_{0};
    // The still as it came (UI thread only), shown until the player presents.
    QImage still_;
    double stillAspect_ = 1.0;
    std::atomic<bool> showingStill_{false};
};
