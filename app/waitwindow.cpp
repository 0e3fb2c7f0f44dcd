/*
 * Shows a small always-on-top wait window with an animated strip and an optional line of progress
 * text. The animation is loaded once during construction, and a failure is reported there but
 * leaves the window usable without it. From then on a timer advances the frames while the window
 * is visible, and painting draws the background, the text and the current frame in that order. On
 * showing, the window places itself over one of its owner windows.
 */
#include "app/waitwindow.h"

#include <QBitmap>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "platform/dialogs.h"
#include "widgets/skin.h"

namespace {
// The rounded outline: corner ellipses of 9 x 9.
void RoundOutline(QWidget& window) {
    QBitmap mask(window.size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, window.width(), window.height()), 4.5, 4.5);
    // Painting must be finished before the bitmap is handed over as the mask.
    painter.end();
    window.setMask(mask);
}
}  // namespace

TForm_wait::TForm_wait(const std::string& programDir, Dialogs& dialogs, QWidget* mainWindow,
                       QWidget* editWindow, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      background_(Skin::Picture("TForm_wait.MAIN_BACK", devicePixelRatioF())),
      mainWindow_(mainWindow),
      editWindow_(editWindow) {
    setObjectName("Form_wait");
    setFixedSize(kWidth, kHeight);
    RoundOutline(*this);
    timer1_.setInterval(kTimerIntervalMs);
    connect(&timer1_, &QTimer::timeout, this, &TForm_wait::Timer1Timer);
    // The path is joined as it stands, so programDir has to end with a separator.
    LoadPicture(programDir + "Load.gif", dialogs);
}

TForm_wait::~TForm_wait() = default;

void TForm_wait::LoadPicture(const std::string& path, Dialogs& dialogs) {
    const QString name = QString::fromStdString(path);
    QString error;
    QFile file(name);
    // Opening the file first yields the system's own reason when it is missing or unreadable;
    // QMovie then opens it again by name.
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else {
        file.close();
        auto movie = std::make_unique<QMovie>(name);
        // Every frame kept, so the animation can start over at frame 0.
        movie->setCacheMode(QMovie::CacheAll);
        // A header alone is not a picture: the first frame must decode.
        if (movie->isValid() && movie->jumpToFrame(0) && !movie->currentImage().isNull())
            movie_ = std::move(movie);
        else
            error = movie->lastErrorString().isEmpty() ? QStringLiteral("Unsupported image format")
                                                       : movie->lastErrorString();
    }
    if (!movie_)
        dialogs.ShowMessage(nullptr, tr("Cannot open file \"%1\". %2").arg(name, error), {},
                            Dialogs::Icon::Error);
}

// An unchanged text costs no repaint. An empty one clears the line, since paintEvent then draws
// just the background there.
void TForm_wait::SetProgressText(const QString& text) {
    if (text == progressText_) return;
    progressText_ = text;
    update(kProgressLine);
}

void TForm_wait::Timer1Timer() {
    // The timer sets the pace, not the delays stored in the picture. When there is no next frame
    // to jump to, the animation starts over.
    if (movie_ && !movie_->jumpToNextFrame()) movie_->jumpToFrame(0);
    update(kStrip);
}

void TForm_wait::paintEvent(QPaintEvent*) {
    // Drawn again for a screen of another pixel ratio.
    const double ratio = devicePixelRatioF();
    if (background_.devicePixelRatio() != ratio)
        background_ = Skin::Picture("TForm_wait.MAIN_BACK", ratio);
    QPainter painter(this);
    painter.drawImage(0, 0, background_);
    if (!progressText_.isEmpty()) {
        painter.setFont(Skin::Font(9));
        painter.setPen(Skin::Palette().text);
        painter.drawText(kProgressLine, Qt::AlignCenter, progressText_);
    }
    if (!movie_) return;
    const QImage frame = movie_->currentImage();
    // The clip is set after the text is drawn, so it limits just the frame: a picture larger than
    // the strip cannot spill over the rest.
    painter.setClipRect(kStrip);
    painter.drawImage(kStrip.topLeft(), frame);
}

void TForm_wait::CentreOn(const QWidget& window) {
    const QRect owner = window.geometry();
    // For example, an owner at x 100 that is 800 wide and a wait window 300 wide give 100 + 400 -
    // 150 = 350.
    move(owner.x() + owner.width() / 2 - width() / 2,
         owner.y() + owner.height() / 2 - height() / 2);
}

// When both owners are visible the second move wins, so the window ends up over the edit window.
// With neither visible it stays where it was.
void TForm_wait::CentreOnOwners() {
    if (mainWindow_ && mainWindow_->isVisible()) CentreOn(*mainWindow_);
    if (editWindow_ && editWindow_->isVisible()) CentreOn(*editWindow_);
}

void TForm_wait::showEvent(QShowEvent* event) {
    CentreOnOwners();
    QWidget::showEvent(event);
    // A shown wait window is the active one; the animation runs from here, not
    // from the window system's activation, which may come late or not at all.
    timer1_.start();
}

void TForm_wait::changeEvent(QEvent* event) {
    // The visibility test keeps an activation change from starting the timer on a hidden window,
    // where hideEvent has already stopped it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        timer1_.start();
    QWidget::changeEvent(event);
}

// The movie keeps its current frame, so the next showing goes on from there.
void TForm_wait::hideEvent(QHideEvent* event) {
    timer1_.stop();
    QWidget::hideEvent(event);
}

void TForm_wait::mousePressEvent(QMouseEvent* event) {
    // The background drags the window; right clicks don't.
    if (!drag_.Press(event)) QWidget::mousePressEvent(event);
}

// An event that drag_ does not take goes on to the default handling, here and on release.
void TForm_wait::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_.Move(event)) QWidget::mouseMoveEvent(event);
}

void TForm_wait::mouseReleaseEvent(QMouseEvent* event) {
    if (!drag_.Release(event)) QWidget::mouseReleaseEvent(event);
}

// The mask is built for one size, so it has to be made again, or the old outline would go on
// cutting the window.
void TForm_wait::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RoundOutline(*this);
}
