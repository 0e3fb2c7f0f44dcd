// The main window's preview: the player in the Display panel, its transport
// buttons, the seek bar with its 5 s hold after a drag, volume and mute, and
// snapshots of the picture on screen.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <thread>

#include "app/mainwindow.h"
#include "conversion/completion.h"
#include "preview/previewdisplay.h"
#include "preview/previewmath.h"
#include "preview/snapshot.h"
#include "sources/itemrules.h"
#include "widgets/kuvbutton.h"
#include "widgets/skin.h"

namespace {

// Connects the preview player to the window's controls in both directions. buildPreview comes
// first: it creates the player and makes the connections the other methods rely on. Button clicks
// and bar moves go to the player, and the player's own events come back queued on the window's
// thread, where they swap the buttons, write the time and move the seek bar. seeking_ and
// holdPosition_ keep those events from pulling the bar away from the user, while resumeAfterSeek_
// remembers, for drags and snapshots alike, that playback was paused on the user's behalf.
constexpr const char* kSnapshotError =
    QT_TRANSLATE_NOOP("TForm1", "Error, picture has not been saved.");

// A click on a bar's groove puts the thumb where the click was, as a drag
// there and back would: the bar is down while it moves. A disabled bar
// stays put (its clicks reach this filter all the same).
class JumpOnClick : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the press, so the slider's own handling never sees it; false passes
    // it on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* slider = qobject_cast<QSlider*>(watched);
        if (!slider || !slider->isEnabled() || event->type() != QEvent::MouseButtonPress)
            return false;
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) return false;
        // The slider's own initStyleOption is protected, so the fields that place the handle are
        // filled in here by hand.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                             QStyle::SC_SliderHandle, slider);
        if (handle.contains(press->position().toPoint())) return false;  // a drag starts
        // span is the way the handle's left edge can travel, and at is where that edge must be for
        // the handle to be centred on the click. With a bar 200 wide and a handle of 10, span is
        // 190; a click at 100 gives 95, half of it, so the middle of the range. Results beyond
        // either end are clamped by sliderValueFromPosition.
        const int span = slider->width() - handle.width();
        const int at = static_cast<int>(press->position().x()) - handle.width() / 2;
        // The order matters: valueChanged must arrive while the bar is down, or
        // bsSkinTrackBar1Change takes the move for the program's and does not seek. Lifting it
        // afterwards emits sliderReleased, which runs bsSkinTrackBar1MouseUp for the final seek.
        slider->setSliderDown(true);
        slider->setValue(QStyle::sliderValueFromPosition(slider->minimum(), slider->maximum(), at,
                                                         span, slider->invertedAppearance()));
        slider->setSliderDown(false);
        return true;
    }
};

// The parent owns the gauge. Its object name matters, since the methods that resize it later look
// it up with findChild.
QFrame* MakeGauge(QWidget* parent, const char* name, QRect place) {
    auto* gauge = new QFrame(parent);
    gauge->setObjectName(name);
    gauge->setGeometry(place);
    gauge->setStyleSheet(QString("background: %1;").arg(Skin::Palette().text.name()));
    return gauge;
}

}  // namespace

// The bars, the buttons and display_ must already exist, because the findChild results are used
// without a check.
void TForm1::buildPreview() {
    player_ = std::make_unique<media::TFFPlayer>();
    // The player's events come from its threads; they run here and die with
    // the window.
    player_->SetDispatcher([this](std::function<void()> event) {
        QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
    });
    // While a player call waits, the window's messages go on being handled, so the handlers here
    // can be entered again before that call returns.
    player_->SetMessagePump([] { QCoreApplication::processEvents(); });
    player_->OnFileOpen = [this](int64_t duration, int width, int height, int& screenWidth,
                                 int& screenHeight) {
        FFPlayerFileOpen(duration, width, height, screenWidth, screenHeight);
    };
    player_->OnPosition = [this](int64_t pts) { FFPlayerPosition(pts); };
    player_->OnState = [this](media::TPlayState state) { FFPlayerState(state); };

    picture_ = new TPreviewDisplay(display_);
    picture_->setGeometry(display_->rect());

    auto* seekBar = findChild<QSlider*>("bsSkinTrackBar1");
    // Tab reaches it; the arrow keys step it by a fiftieth, Home and End.
    seekBar->setFocusPolicy(Qt::TabFocus);
    // A range below 50 would divide down to a step of 0 and leave the arrow keys dead: a maximum
    // of 1000 steps by 20, one of 30 by 1.
    seekBar->setSingleStep(std::max(1, seekBar->maximum() / 50));
    seekBar->setPageStep(0);  // no paging: a click beside the thumb jumps there
    // Drags are filtered out here because valueChanged and sliderReleased already seek for them;
    // what remains are steps such as those of the keys.
    connect(seekBar, &QAbstractSlider::actionTriggered, this, [this, seekBar](int action) {
        if (seekBar->isSliderDown() || action == QAbstractSlider::SliderMove ||
            action == QAbstractSlider::SliderNoAction)
            return;
        // The value is set after this signal: seek to it once it is.
        QTimer::singleShot(0, this, [this, seekBar] {
            if (!player_->IsOpen()) return;
            // The hold is set before the seek, so positions still arriving from the old place
            // don't pull the bar back. Starting the timer again restarts it, so a run of key
            // presses is held until the time after the last one is up.
            holdPosition_ = true;
            SeekFromBar(seekBar->value(), media::TFFPlayer::kSeekAnyFrame, false);
            seekTimer_.start();
        });
    });
    seekBar->setValue(0);
    seekBar->installEventFilter(new JumpOnClick(seekBar));
    MakeGauge(this, "Gauge1", QRect(19, 294, 0, 3));
    auto* volumeBar = findChild<QSlider*>("bsSkinTrackBar2");
    volumeBar->installEventFilter(new JumpOnClick(volumeBar));
    // The width is worked out here because the bar's valueChanged isn't connected yet; later
    // changes go through bsSkinTrackBar2Change.
    MakeGauge(this, "Gauge2", QRect(195, 324, preview::VolumeGaugeWidth(volumeBar->value()), 3));

    findChild<TKuvButton*>("Stop_Button")->SetEnabled(false);
    findChild<TKuvButton*>("snap_button")->SetEnabled(false);

    connect(findChild<TKuvButton*>("Play_Button"), &TKuvButton::Click, this,
            &TForm1::Play_ButtonClick);
    connect(findChild<TKuvButton*>("Pause_Button"), &TKuvButton::Click, this,
            &TForm1::Pause_ButtonClick);
    connect(findChild<TKuvButton*>("Stop_Button"), &TKuvButton::Click, this,
            &TForm1::Stop_ButtonClick);
    connect(findChild<TKuvButton*>("SOUND_button"), &TKuvButton::Click, this,
            &TForm1::SOUND_buttonClick);
    connect(findChild<TKuvButton*>("Mute_button"), &TKuvButton::Click, this,
            &TForm1::Mute_buttonClick);
    connect(findChild<TKuvButton*>("snap_button"), &TKuvButton::Click, this,
            &TForm1::snap_buttonClick);
    // Connected after the bar was set to 0 above, so that first change doesn't reach the handler.
    connect(seekBar, &QSlider::valueChanged, this, &TForm1::bsSkinTrackBar1Change);
    connect(seekBar, &QSlider::sliderReleased, this, &TForm1::bsSkinTrackBar1MouseUp);
    connect(volumeBar, &QSlider::valueChanged, this, &TForm1::bsSkinTrackBar2Change);
    connect(&seekTimer_, &QTimer::timeout, this, &TForm1::seek_timerTimer);

    snapJpeg_->setObjectName("Jpeg1");
    snapBmp_->setObjectName("Bmp1");
    connect(snapJpeg_, &QAction::triggered, this, &TForm1::Jpeg1Click);
    connect(snapBmp_, &QAction::triggered, this, &TForm1::Bmp1Click);
    snapPng_->setObjectName("Png1");
    connect(snapPng_, &QAction::triggered, this, &TForm1::Png1Click);
    snapMenu_->setObjectName("snap_menu");
    snapMenu_->addAction(tr("Select output folder"), this, &TForm1::Selectoutputfolder1Click)
        ->setObjectName("Selectoutputfolder1");
    snapMenu_->addAction(tr("Open output folder"), this, &TForm1::Openoutputfolder1Click)
        ->setObjectName("Openoutputfolder1");
}

void TForm1::StopPreview() {
    if (player_) player_->Stop(false);
}

// ---------------------------------------------------------------- transport

void TForm1::Play_ButtonClick() {
    TDVDItem* item = CurrentItem();
    // With the list cleared the button may still be there; it opens nothing.
    if (busy_ || !item) return;
    auto* play = findChild<TKuvButton*>("Play_Button");
    auto* pause = findChild<TKuvButton*>("Pause_Button");
    // Without a playable duration the button only flashes to pause and back for 200 ms. The sleep
    // blocks the window's thread, so messages are processed before it to get the swapped button
    // painted.
    if (!preview::PlayableDuration(currentDuration_)) {
        pause->show();
        play->hide();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        play->show();
        pause->hide();
        QCoreApplication::processEvents();
        return;
    }
    player_->SetAudioVolume(findChild<QSlider*>("bsSkinTrackBar2")->value());
    // The visible button is the mute state: SOUND_button hidden means muted.
    player_->SetMute(findChild<TKuvButton*>("SOUND_button")->isHidden());
    // This also covers a video that played to its end, since FFPlayerState leaves it paused at the
    // start with the input open.
    if (player_->State() == media::TPlayState::psPause && player_->IsOpen()) {
        player_->Resume();
        return;
    }
    player_->Stop(true);
    if (dvdMode_) player_->SetStartPosition(0);
    player_->ScreenWidth = 0;
    player_->ScreenHeight = 0;

    bool opened = false;
    {
        // Leaving the busy state hands out frames at 32 bits again, also
        // when the open throws.
        struct DepthReset {
            media::TFFPlayer& player;
            ~DepthReset() { player.SetBitsPixel(32); }
        } depth{*player_};
        // Declared after depth, so it is destroyed first: the busy state ends, then the bit depth
        // is set back.
        BusyLock lock(*this);
        if (dvdMode_) {
            const TDVDItem& title = *item;  // the list stays as it is while busy
            // Chapters are tried in order until one opens: if chapter 1 fails and 2 opens, 3 is
            // not tried. currentLocator_ stays at the last one tried, and ShowStillPicture reads
            // it later. A ChapterCount of 0 tries none and ends in the message below.
            for (int k = 1; k <= title.Info.ChapterCount && !opened; ++k) {
                currentLocator_ = DvdLocator(dvdSourcePath_, title, k);
                QCoreApplication::processEvents();
                opened = player_->Open(currentLocator_, picture_, false);
            }
        } else {
            currentLocator_ = item->SourceFile;
            opened = player_->Open(currentLocator_, picture_, false);
        }
    }
    // Shown after the block, so the busy lock is already gone while the message is up.
    if (dvdMode_ && !opened) dialogs_.ShowMessage(this, tr("Open DVD Error! Code=003"));
}

void TForm1::Pause_ButtonClick() { player_->Pause(); }

void TForm1::Stop_ButtonClick() { player_->Stop(false); }

// The transport buttons follow the state the player reports, not the click, so a play that fails
// to open doesn't leave the pause button showing.
void TForm1::FFPlayerState(media::TPlayState state) {
    playerStopped_ = false;
    auto* play = findChild<TKuvButton*>("Play_Button");
    auto* pause = findChild<TKuvButton*>("Pause_Button");
    auto* seekBar = findChild<QSlider*>("bsSkinTrackBar1");
    using media::TPlayState;
    switch (state) {
        case TPlayState::psPlay:
        case TPlayState::psResume:
            pause->show();
            play->hide();
            findChild<TKuvButton*>("Stop_Button")->SetEnabled(true);
            findChild<TKuvButton*>("snap_button")->SetEnabled(true);
            seekBar->setEnabled(true);
            break;
        case TPlayState::psPause:
            pause->hide();
            play->show();
            break;
        case TPlayState::psStop:
            playerStopped_ = true;
            findChild<QLabel*>("Label8")->setText(QString::fromStdString(FormatDuration(0)));
            // Draws only once the player has closed its input; otherwise it returns at once.
            ShowStillPicture();
            play->SetEnabled(true);
            play->show();
            pause->hide();
            findChild<TKuvButton*>("Stop_Button")->SetEnabled(false);
            findChild<TKuvButton*>("snap_button")->SetEnabled(false);
            seekBar->setEnabled(false);
            seekBar->setValue(0);
            break;
        case TPlayState::psEnd:
            play->SetEnabled(true);
            play->show();
            pause->hide();
            // Paused at the start with the input still open: the next play
            // resumes from the beginning.
            player_->Pause();
            player_->Seek(0, media::TFFPlayer::kSeekKeyFrame, false);
            break;
    }
}

// Runs when an input opens, so the bar and the stored position don't carry over from the previous
// one. The two size references are left as the player passed them.
void TForm1::FFPlayerFileOpen(int64_t, int, int, int&, int&) {
    previewPosition_ = 0;
    findChild<QSlider*>("bsSkinTrackBar1")->setValue(0);
}

void TForm1::FFPlayerPosition(int64_t pts) {
    // The position and the time label follow the player even while the bar is held; snapshot names
    // use this value.
    previewPosition_ = pts;
    findChild<QLabel*>("Label8")->setText(QString::fromStdString(FormatDuration(pts)));
    auto* seekBar = findChild<QSlider*>("bsSkinTrackBar1");
    // Three cases leave the bar alone: the thumb is down, a drag's last seek hasn't been sent yet,
    // or the hold after a seek is still running.
    if (seekBar->isSliderDown() || seeking_ || holdPosition_) return;
    seekBar->setValue(preview::SeekBarValue(pts, seekBar->maximum(), currentDuration_));
}

// ---------------------------------------------------------------- seek bar

void TForm1::SeekFromBar(int value, int flags, bool wait) {
    // Turns a bar value into a time, the reverse of what FFPlayerPosition does. Both need the same
    // maximum and currentDuration_, or the bar would jump after a seek.
    const int maximum = findChild<QSlider*>("bsSkinTrackBar1")->maximum();
    player_->Seek(preview::SeekBarTime(value, maximum, currentDuration_), flags, wait);
}

void TForm1::ResizeSeekGauge() {
    auto* seekBar = findChild<QSlider*>("bsSkinTrackBar1");
    auto* gauge = findChild<QFrame*>("Gauge1");
    // Does nothing while the bar or the gauge doesn't exist yet.
    if (!seekBar || !gauge) return;
    gauge->resize(preview::SeekGaugeWidth(seekBar->value(), seekBar->width()), 3);
}

void TForm1::bsSkinTrackBar1Change(int value) {
    ResizeSeekGauge();
    auto* seekBar = findChild<QSlider*>("bsSkinTrackBar1");
    if (!seekBar->isSliderDown()) return;  // the program moved it
    // Only the first move of a drag finds the player running. Later moves find it paused and leave
    // resumeAfterSeek_ as it was, so the release still knows to resume.
    if (!player_->PausedOrClosed()) {
        player_->Pause();
        resumeAfterSeek_ = true;
    }
    seeking_ = true;
    holdPosition_ = true;
    // A waiting seek lets messages run, so further moves arrive meanwhile:
    // the latest is carried out when the one under way is done.
    if (seekRunning_) {
        pendingSeekValue_ = value;
        return;
    }
    seekRunning_ = true;
    // Here -1 means that nothing is waiting. If the bar passes 20 and 30 while the seek to 10
    // waits, each overwrites pendingSeekValue_, so the next seek goes to 30 and 20 is skipped. The
    // loop ends when a seek finishes with no newer move.
    for (int next = value; next >= 0;) {
        pendingSeekValue_ = -1;
        SeekFromBar(next, media::TFFPlayer::kSeekKeyFrame, true);
        next = pendingSeekValue_;
    }
    seekRunning_ = false;
}

void TForm1::bsSkinTrackBar1MouseUp() {
    // A press and release that never changed the value has not set seeking_, so there is nothing
    // to seek or resume.
    if (!seeking_) return;
    SeekFromBar(findChild<QSlider*>("bsSkinTrackBar1")->value(), media::TFFPlayer::kSeekAnyFrame,
                false);
    // Resumed after the seek, so playback goes on from the new place.
    if (resumeAfterSeek_) {
        player_->Resume();
        resumeAfterSeek_ = false;
    }
    seeking_ = false;
    // holdPosition_ stays set until this timer fires, so the hold counts from the release rather
    // than from the start of the drag.
    seekTimer_.start();
}

void TForm1::seek_timerTimer() {
    holdPosition_ = false;
    // Stopping it here makes each start fire once.
    seekTimer_.stop();
}

// ---------------------------------------------------------------- volume

void TForm1::bsSkinTrackBar2Change(int value) {
    findChild<QFrame*>("Gauge2")->resize(preview::VolumeGaugeWidth(value), 3);
    // The player gets the volume even while muted. The unmuting below also asks for the bar to be
    // down, so a change made by the program leaves the mute alone.
    player_->SetAudioVolume(value);
    // Turning the volume while muted means the user wants to hear it.
    if (findChild<QSlider*>("bsSkinTrackBar2")->isSliderDown() &&
        findChild<TKuvButton*>("SOUND_button")->isHidden())
        Mute_buttonClick();
}

void TForm1::SOUND_buttonClick() {
    findChild<TKuvButton*>("SOUND_button")->hide();
    findChild<TKuvButton*>("Mute_button")->show();
    player_->SetMute(true);
}

void TForm1::Mute_buttonClick() {
    findChild<TKuvButton*>("SOUND_button")->show();
    findChild<TKuvButton*>("Mute_button")->hide();
    player_->SetMute(false);
}

// While the player has its input open, the display is left to it. Otherwise ShowStill is called in
// any case, with a null image when there is no item or nothing could be decoded.
void TForm1::ShowStillPicture() {
    if (!picture_ || (player_ && player_->IsOpen())) return;
    QImage still;
    double pixelAspect = 1;
    if (!session_.JobList().empty() && !currentLocator_.empty()) {
        // A decoder of its own, apart from the player. The conditions run in order and stop at the
        // first failure; the comma drops the result of Seek, so Decode alone decides whether that
        // step worked.
        media::TFFDecoder decoder;
        media::TBGRBitmap frame;
        // The picture the list's thumbnail shows: past a black start.
        if (decoder.LoadFile(currentLocator_) && decoder.VideoStreamCount() > 0 &&
            (decoder.Seek(100000, 0), decoder.Decode()) &&
            DecodeTellingPicture(decoder, currentDuration_, frame) && frame.Width > 0) {
            // This QImage only points at the frame's pixels, and frame goes at the end of the
            // block, so the still needs a deep copy.
            still = QImage(frame.Pixels.data(), frame.Width, frame.Height, frame.Stride,
                           QImage::Format_BGR888)
                        .copy();
            pixelAspect = decoder.PixelAspect();
        }
    }
    picture_->ShowStill(still, pixelAspect);
}

// ---------------------------------------------------------------- snapshots

void TForm1::snap_buttonClick() {
    // Paused so that the picture and previewPosition_ stand still while the save dialog is open.
    if (!player_->PausedOrClosed()) {
        player_->Pause();
        resumeAfterSeek_ = true;
    }
    const int depth = player_->BitsPixel();
    // Set before CurrentFrame, so the frame is fetched at 24 bits; the former depth is put back at
    // the end.
    player_->SetBitsPixel(24);
    media::TFrameBitmap frame;
    player_->CurrentFrame(frame);
    // A width of 0 means there was no frame: nothing is saved and no message appears, but playback
    // and depth are still restored below.
    if (frame.Width > 0) {
        try {
            SaveSnapshotOf(frame);
        } catch (const std::exception&) {
            dialogs_.ShowMessage(this, tr(kSnapshotError), tr("Tips"));
        }
    }
    if (resumeAfterSeek_) {
        player_->Resume();
        resumeAfterSeek_ = false;
    }
    player_->SetBitsPixel(depth);
}

// Failures leave as exceptions, which snap_buttonClick turns into one message. The item may be
// null, so each use of it has a fallback.
void TForm1::SaveSnapshotOf(const media::TFrameBitmap& frame) {
    QImage picture = preview::FrameImage(frame);
    if (picture.isNull()) throw std::runtime_error("no picture");
    const TDVDItem* item = CurrentItem();
    const std::string aspect = preview::AspectText(item ? item->Info.AspectCode : 999);
    if (aspect != "Unknown") {
        // A frame that can't be stretched is saved at its own size.
        try {
            // If the resampling throws, the assignment doesn't happen and picture still holds the
            // original frame.
            picture =
                preview::HermiteResample(picture, preview::SnapshotSize(picture.size(), aspect));
        } catch (const std::exception&) {
        }
    }
    // Named after the video and the picture's place in it.
    const QString name =
        preview::SnapshotName(item && !dvdMode_ ? item->SourceFile : std::string(),
                              currentIndex_ + 1, previewPosition_, QDateTime::currentDateTime());
    const QString folder =
        preview::SnapshotFolder(settings_.SnapDir(), settings_.FolderDefault("OutputPicture"));
    // JPEG is 1, PNG is 3, and 2 is what remains, so BMP also applies when none is checked. The
    // numbers have to match the order of SnapshotFilters, and SnapshotFileName gets the same
    // variable.
    int filter = snapJpeg_->isChecked() ? 1 : snapPng_->isChecked() ? 3 : 2;
    const QString chosen =
        dialogs_.PickSaveFile(this, folder, name, preview::SnapshotFilters(), filter);
    // Cancelling is a plain return rather than an exception, so no error is shown.
    if (chosen.isEmpty()) return;
    QString error;
    if (!preview::SaveSnapshot(picture, preview::SnapshotFileName(chosen, filter), error))
        throw std::runtime_error(error.toStdString());
}

void TForm1::ChooseSnapFormat(const char* format) {
    const std::string chosen = format;
    // All three are set each time, so exactly the chosen one ends up checked, also when it is
    // picked twice. This comes before the write, so the choice holds for this session even if the
    // settings can't be saved.
    snapJpeg_->setChecked(chosen == "JPEG");
    snapBmp_->setChecked(chosen == "BMP");
    snapPng_->setChecked(chosen == "PNG");
    try {
        settings_.SetSnap(chosen);
    } catch (const IniWriteError& error) {
        ShowIniError(error);
    }
}

void TForm1::Jpeg1Click() { ChooseSnapFormat("JPEG"); }

void TForm1::Bmp1Click() { ChooseSnapFormat("BMP"); }

void TForm1::Png1Click() { ChooseSnapFormat("PNG"); }

void TForm1::Selectoutputfolder1Click() {
    std::string folder = settings_.SnapDir();
    if (folder.empty()) folder = settings_.FolderDefault("OutputPicture");
    const std::string old = folder;
    // After a cancel the earlier folder is put back, whatever the dialog did to the variable, and
    // is written again below. If none was set before, that stores the default folder.
    if (!BrowseForFolder(tr("Select output folder"), folder)) folder = old;
    try {
        settings_.SetSnapDir(folder);
    } catch (const IniWriteError& error) {
        ShowIniError(error);
    }
}

void TForm1::Openoutputfolder1Click() {
    std::string folder = settings_.SnapDir();
    if (folder.empty()) folder = settings_.FolderDefault("OutputPicture");
    // Without a file manager service nothing happens; the message is for one that reports it could
    // not open the folder.
    if (services_.Files && !services_.Files->OpenFolder(folder))
        dialogs_.ShowMessage(this, QString::fromStdString(FolderNotShownMessage(folder)));
}
