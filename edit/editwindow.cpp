// TForm_EDIT: creation, loading an item, playback, the timeline markers and
// time fields, the thumbnail strip, reset and closing.
#include "edit/editwindow.h"

#include <QApplication>
#include <QBitmap>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QThread>
#include <QToolButton>
#include <QWindow>
#include <cmath>
#include <cstring>

#include "edit/editviews.h"
#include "edit/effects/filmclip.h"
#include "media/ffdecoder.h"
#include "platform/dialogs.h"
#include "sources/itemrules.h"
#include "widgets/kuvbutton.h"
#include "widgets/kuvimage.h"
#include "widgets/pixelratio.h"
#include "widgets/skin.h"

namespace {
// Only marked for translation here; tr() looks the text up in the TForm_EDIT context at the moment
// it is shown, so the constant itself stays untranslated.
constexpr const char* kShortTitle =
    QT_TRANSLATE_NOOP("TForm_EDIT", "The title less than 1 second, can not be edit and play.");
constexpr const char* kLoadFailed = QT_TRANSLATE_NOOP("TForm_EDIT", "Title loading failed.");
// Pixels from one thumbnail cell to the next. The strip's painter, its width in PaintStrip and the
// hit test in file_samll_bmpMouseDown all work from it, so they agree on where a cell lies.
constexpr int kStripCell = 74;

// A QImage built on foreign memory only points at it. The copy() gives the result pixels of its
// own, so it stays valid when the bitmap is refilled by the next frame or goes away. A bitmap
// without area gives a null image.
QImage ImageOf(const effects::TFastBMP& bmp) {
    if (bmp.Width < 1 || bmp.Height < 1) return {};
    return QImage(bmp.Data, bmp.Width, bmp.Height, bmp.RowStride, QImage::Format_BGR888).copy();
}

// Whole seconds to the nearest, as the window tells short items.
int64_t WholeSeconds(int64_t microseconds) { return edit::RoundEven(microseconds / 1e6); }
}  // namespace

using edit::TTimeline;

TForm_EDIT::TForm_EDIT(IEditHost& host, Dialogs& dialogs, effects::TRendererState& state,
                       std::string programDir, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog),
      host_(host),
      dialogs_(dialogs),
      state_(state),
      programDir_(std::move(programDir)) {
    setObjectName("Form_EDIT");
    setWindowTitle(tr("Edit"));
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    drag_.SetResizeBorder(kResizeBorder);
    setMouseTracking(true);  // the resize pointer over the border
    // About 30 ticks a second. This is only how often Timer1Timer looks; which frame gets shown is
    // decided there by playClock_, so the interval does not set the playing speed.
    timer1_.setInterval(33);
    connect(&timer1_, &QTimer::timeout, this, &TForm_EDIT::Timer1Timer);
    buildUi();
    Relayout();
    ApplyOutline();
    WatchPixelRatio(this, [this] {
        RedrawSkinPictures(this);
        ShowPageLooks();
    });
}

// The renderer's callback reads previewView_ and posts to this window, so the renderer goes first,
// while the other members still exist.
TForm_EDIT::~TForm_EDIT() { renderer_.reset(); }

// ---------------------------------------------------------------- building

TKuvButton* TForm_EDIT::addButton(const char* name, int x, int y) {
    auto* button = new TKuvButton(this);
    button->setObjectName(name);
    // The object name is also the key of the skin picture, so "Play_Button" loads
    // "TForm_EDIT.Play_Button". Renaming a button means renaming its picture too.
    ShowSkinPicture(button, QString("TForm_EDIT.") + name);
    button->move(x, y);
    return button;
}

QLabel* TForm_EDIT::addLabel(const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->move(x, y);
    label->setFont(Skin::Font(11));
    label->setText(Skin::Drawable(text, label->font()));
    label->setStyleSheet(
        QString("color: %1; background: transparent;").arg(Skin::Palette().text.name()));
    label->adjustSize();
    return label;
}

void TForm_EDIT::buildUi() {
    // Siblings created later lie on top, so the background has to be the first child made.
    mainBack_ = new QLabel(this);
    mainBack_->setObjectName("MAIN_BACK");
    mainBack_->setGeometry(0, 0, kWidth, kHeight);
    ShowSkinPicture(mainBack_, "TForm_EDIT.MAIN_BACK");

    image32_ = new edit::TCropView(this);
    image32_->setObjectName("Image32");
    image32_->setGeometry(12, 138, 362, 227);
    image_ = new edit::TPictureView(this);
    image_->setObjectName("Image");
    image_->setGeometry(377, 138, 365, 227);
    connect(image32_, &edit::TCropView::BandDragged, this, &TForm_EDIT::CropBandDragged);

    playButton_ = addButton("Play_Button", 25, 426);
    // Play and pause share one place and one of them is shown at a time. Whatever starts or stops
    // the timer has to swap the two as well.
    pauseButton_ = addButton("pause_button", 25, 426);
    pauseButton_->hide();
    stopButton_ = addButton("stop_button", 64, 426);
    stopButton_->SetEnabled(false);
    startButton_ = addButton("start_button", 106, 426);
    startButton_->SetEnabled(false);
    endButton_ = addButton("end_button", 145, 426);
    connect(playButton_, &TKuvButton::Click, this, &TForm_EDIT::Play_ButtonClick);
    connect(pauseButton_, &TKuvButton::Click, this, &TForm_EDIT::pause_buttonClick);
    connect(stopButton_, &TKuvButton::Click, this, &TForm_EDIT::stop_buttonClick);
    connect(startButton_, &TKuvButton::Click, this, &TForm_EDIT::start_buttonClick);
    connect(endButton_, &TKuvButton::Click, this, &TForm_EDIT::end_buttonClick);

    buildTimeline();

    stripBox_ = new QScrollArea(this);
    stripBox_->setObjectName("bsSkinScrollBox2");
    stripBox_->setGeometry(8, 46, 733, 53);
    stripBox_->setFrameShape(QFrame::NoFrame);
    stripBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stripBox_->setStyleSheet("background: black;");
    // Created without a parent because setWidget() hands it to the scroll area, which then owns
    // it.
    strip_ = new edit::TStripView;
    strip_->setObjectName("file_samll_bmp");
    strip_->resize(733, 53);
    stripBox_->setWidget(strip_);
    // The buffer starts at cell firstCell, so x counts from the buffer's edge while index counts
    // in the list. The list and the current index are read afresh at each painting; a change of
    // either needs only an update() of the strip.
    strip_->SetPainter([this](QImage& buffer, int firstCell) {
        TJobList& list = host_.JobList();
        if (list.empty()) return;
        QPainter p(&buffer);
        const int count = static_cast<int>(list.size());
        for (int k = 0; k < 16 && firstCell + k < count; ++k) {
            const int x = kStripCell * k;
            const int index = firstCell + k;
            if (index == host_.CurrentIndex()) {
                p.setPen(QColor(180, 180, 180));
                p.setBrush(QColor(0, 50, 250));
                // The highlight reaches past its own 74-pixel cell: for cell 0 it runs from 7 to
                // 81. The next thumbnail starts at 86 or 93, so it is not covered.
                p.drawRect(QRect(QPoint(x + 7, 2), QPoint(x + 81, 48)));
            }
            const QPoint at = host_.DvdMode() ? QPoint(x + 12, 1) : QPoint(x + 19, 7);
            p.drawImage(at, host_.Thumbnails().Of(*list[index]));
        }
    });
    connect(strip_, &edit::TStripView::Pressed, this, &TForm_EDIT::file_samll_bmpMouseDown);

    cropButton_ = new TKuvImage(this);
    cropButton_->setObjectName("Crop_button");
    cropButton_->setGeometry(12, 465, 99, 46);
    effectButton_ = new TKuvImage(this);
    effectButton_->setObjectName("Effect_button");
    effectButton_->setGeometry(12, 513, 99, 46);
    connect(cropButton_, &TKuvImage::MouseDown, this, [this] { Crop_buttonMouseDown(); });
    connect(effectButton_, &TKuvImage::MouseDown, this, [this] { Effect_buttonMouseDown(); });
    // Pointing at a page button that is not selected shows its pointed look.
    auto look = [this](TKuvImage* button, const char* strip, int k) {
        button->SetPicture(PageLook(strip, k));
    };
    // look is a local of buildUi, so the connections hold it by value. The page flag is read when
    // the pointer arrives, which keeps the selected page's button in its selected look.
    connect(cropButton_, &TKuvImage::MouseEnter, this, [this, look] {
        if (!cropPageActive_) look(cropButton_, "Image1", 1);
    });
    connect(cropButton_, &TKuvImage::MouseLeave, this, [this, look] {
        if (!cropPageActive_) look(cropButton_, "Image1", 0);
    });
    connect(effectButton_, &TKuvImage::MouseEnter, this, [this, look] {
        if (!effectPageActive_) look(effectButton_, "Image2", 1);
    });
    connect(effectButton_, &TKuvImage::MouseLeave, this, [this, look] {
        if (!effectPageActive_) look(effectButton_, "Image2", 0);
    });

    buildCropPage();
    buildEffectPage();

    auto* reset = addButton("KuvButton3", 506, 565);
    auto* close = addButton("KuvButton1", 628, 565);
    auto* sysMax = addButton("sys_max", 677, 1);
    connect(reset, &TKuvButton::Click, this, &TForm_EDIT::KuvButton3Click);
    connect(close, &TKuvButton::Click, this, &TForm_EDIT::KuvButton1Click);
    connect(sysMax, &TKuvButton::Click, this, &TForm_EDIT::sys_maxClick);

    // The x position does double duty: it places the button and, at the end of the loop, tells
    // which member receives it. If 543 changes here, the comparison there must change too.
    for (auto [name, x] : {std::pair{"SpeedButton1", 543}, std::pair{"SpeedButton2", 579}}) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setGeometry(x, 425, 25, 26);
        b->setCheckable(true);
        b->setAutoRaise(true);
        // Sharp on this screen and on a plain one it may move to.
        QIcon icon;
        for (const double r : {1.0, devicePixelRatioF()}) {
            const QImage strip = Skin::Picture(QString("TForm_EDIT.") + name, r);
            if (strip.isNull()) continue;
            // Only the first face of the picture strip is used, cut in device pixels. At a ratio
            // of 1.5 that is 38 by 39 pixels, and the ratio set on the next line makes it 25 by 26
            // again on screen.
            QImage face = strip.copy(0, 0, std::lround(25 * r), std::lround(26 * r));
            face.setDevicePixelRatio(strip.devicePixelRatio());
            icon.addPixmap(QPixmap::fromImage(face));
        }
        if (!icon.isNull()) b->setIcon(icon);
        b->setIconSize(QSize(25, 26));
        (x == 543 ? speed1_ : speed2_) = b;
    }
    speed1_->setToolTip(tr("Flip vertical"));
    speed2_->setToolTip(tr("Mirror horizontal"));
    connect(speed1_, &QToolButton::clicked, this, &TForm_EDIT::SpeedButton1Click);
    connect(speed2_, &QToolButton::clicked, this, &TForm_EDIT::SpeedButton2Click);
    rotateButton_ = new QToolButton(this);
    rotateButton_->setObjectName("RotateButton");
    rotateButton_->setGeometry(615, 425, 25, 26);
    rotateButton_->setAutoRaise(true);
    rotateButton_->setText(QString::fromUtf8("\u21bb"));
    rotateButton_->setToolTip(tr("Rotate 90\u00b0 clockwise"));
    connect(rotateButton_, &QToolButton::clicked, this, &TForm_EDIT::RotateButtonClick);
    ShowPageLooks();
}

void TForm_EDIT::buildTimeline() {
    imageClip_ = new QLabel(this);
    imageClip_->setObjectName("Image_clip");
    // The bar changes its width with the markers, and scaled contents let the skin picture stretch
    // along with it.
    imageClip_->setScaledContents(true);
    ShowSkinPicture(imageClip_, "TForm_EDIT.Image_clip");
    imageClip_->setGeometry(21, 380, 703, 5);
    imagePlay_ = new QLabel(this);
    imagePlay_->setObjectName("Image_play");
    imagePlay_->setScaledContents(true);
    ShowSkinPicture(imagePlay_, "TForm_EDIT.Image_play");
    imagePlay_->setGeometry(22, 392, 0, 1);
    markerStart_ = addButton("KuvButton_start", 11, 386);
    markerEnd_ = addButton("KuvButoon_end", 722, 386);
    // The markers move under the pointer during a drag, so a position relative to the button would
    // shift with each move. Screen coordinates stay put, and the difference between two of them is
    // the true pointer travel.
    auto screenX = [](TKuvButton* b, int x) { return b->mapToGlobal(QPoint(x, 0)).x(); };
    connect(markerStart_, &TKuvButton::MouseDown, this,
            [this, screenX](Qt::MouseButton, Qt::KeyboardModifiers, int x, int) {
                KuvButton_startMouseDown(screenX(markerStart_, x));
            });
    connect(markerStart_, &TKuvButton::MouseMove, this,
            [this, screenX](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int) {
                KuvButton_startMouseMove(screenX(markerStart_, x));
            });
    connect(markerStart_, &TKuvButton::MouseUp, this, [this] { KuvButton_startMouseUp(); });
    connect(markerEnd_, &TKuvButton::MouseDown, this,
            [this, screenX](Qt::MouseButton, Qt::KeyboardModifiers, int x, int) {
                KuvButoon_endMouseDown(screenX(markerEnd_, x));
            });
    connect(markerEnd_, &TKuvButton::MouseMove, this,
            [this, screenX](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int) {
                KuvButoon_endMouseMove(screenX(markerEnd_, x));
            });
    connect(markerEnd_, &TKuvButton::MouseUp, this, [this] { KuvButoon_endMouseUp(); });

    label8_ = addLabel("Label8", "00:00:00", 200, 430);
    addLabel("Label9", "/", 262, 430);
    label7_ = addLabel("Label7", "00:00:00", 272, 430);
    addLabel("Label1", tr("Start time："), 362, 404);
    addLabel("Label2", tr("End time："), 362, 432);
    addLabel("Label4", tr("Cutted time："), 200, 404);
    label3_ = addLabel("Label3", "00:00:00", 290, 404);
    label3_->setStyleSheet("color: grey; background: transparent;");
    // addLabel sized these to their first text. They are rewritten during editing, so they get a
    // fixed width instead.
    for (QLabel* l : {label8_, label7_, label3_}) l->setFixedWidth(60);
    auto makeEdit = [this](const char* name, int y) {
        auto* e = new QLineEdit("00:00:00", this);
        e->setObjectName(name);
        e->setGeometry(445, y, 90, 20);
        e->setFont(Skin::Font(11));
        return e;
    };
    edit1_ = makeEdit("Edit1", 402);
    edit2_ = makeEdit("Edit2", 430);
    SetRed(edit1_, false);
    SetRed(edit2_, false);
    // This fires on every change of the text, whether typed or set by code. Edit1Change tells the
    // two apart by timeTextSync_, which SetTimeText raises.
    connect(edit1_, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(edit2_, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
}

// Pixels drawn in color1 stay visible and the rest of the window is cut away, which rounds the
// corners. The mask is made for the present size, so another size needs another mask. The painter
// has to end before the bitmap is handed over.
void TForm_EDIT::ApplyOutline() {
    QBitmap mask(size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, width(), height()), 4.5, 4.5);
    painter.end();
    setMask(mask);
}

void TForm_EDIT::mousePressEvent(QMouseEvent* event) {
    // The background drags the window; right clicks don't.
    if (!drag_.Press(event)) QDialog::mousePressEvent(event);
}

void TForm_EDIT::mouseMoveEvent(QMouseEvent* event) {
    // Over the border the pointer shows that the window resizes there.
    if (event->buttons() == Qt::NoButton) drag_.ShowEdgeCursor(event->position().toPoint());
    if (!drag_.Move(event)) QDialog::mouseMoveEvent(event);
}

void TForm_EDIT::mouseReleaseEvent(QMouseEvent* event) {
    if (!drag_.Release(event)) QDialog::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- creation

bool TForm_EDIT::FormCreate() {
    editLoaded_ = false;
    image32_->SetBandVisible(false);
    image32_->SetBandInteractive(false);
    // "Data" is appended as it is, so programDir_ must already end with a path separator.
    const std::string data = programDir_ + "Data";
    if (!media::TFFDecoder::LibrariesLoaded() && !decoder_.LoadLibraries(data)) {
        dialogs_.ShowMessage(this, tr("Initialization failed, please reinstall! Code=004"));
        return false;
    }
    // The old-film clip (FAVProbe) lives in the renderer state, which the
    // conversion hooks read too.
    if (!state_.Clip) {
        // The clip is opened in a local and moved into the state only on success. After a failure
        // state_.Clip stays empty and the next FormCreate tries again.
        auto clip = std::make_unique<effects::TDecoderFilmClip>();
        if (!clip->Open(effects::FilmClipPath(programDir_))) {
            dialogs_.ShowMessage(this, tr("Initialization failed, please reinstall! Code=005"));
            return false;
        }
        state_.Clip = std::move(clip);
    }
    cropPageActive_ = false;
    effectPageActive_ = true;
    ShowPageLooks();
    return true;
}

void TForm_EDIT::Open() {
    // FormClose leaves this flag set, and FormActivate does nothing while it is. It has to be
    // cleared before exec() shows the window, or no item would be loaded.
    editClosed_ = false;
    // Where the user left it, else centred.
    PlaceOnScreen();
    exec();
}

void TForm_EDIT::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!renderer_) {
        // Made at the first showing and kept for later ones, so opening the window again reuses
        // the same renderer.
        renderer_ = std::make_unique<edit::TPreviewRenderer>(
            state_, [this](effects::TFastBMP&& picture, uint64_t serial, double pixelAspect) {
                // Resampled here, off the window's thread: the view only
                // copies it to the screen.
                const uint64_t packed = previewView_.load();
                // Width and height share one 64-bit value, so a single load gives a pair that
                // belongs together even if the window is being resized. A view of 365 by 227 is
                // stored as 365 in the upper half and 227 in the lower.
                const QSize view(int(packed >> 32), int(packed & 0xffffffffu));
                const QSize size(picture.Width, picture.Height);
                QImage image = edit::FittedForView(ImageOf(picture), view, pixelAspect);
                // The queued call brings the finished picture over to the window's own thread,
                // since widgets may only be touched there. Qt drops the call if the window is
                // destroyed before it is delivered.
                QMetaObject::invokeMethod(
                    this, [this, image, size, serial] { PreviewDone(image, size, serial); },
                    Qt::QueuedConnection);
            });
    }
    // Queued so that the show event ends first. Loading can take long and may open message boxes,
    // which should happen with the window already there.
    QMetaObject::invokeMethod(this, &TForm_EDIT::FormActivate, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- busy state

TForm_EDIT::BusyState::BusyState(TForm_EDIT& form) : form_(form) {
    QCoreApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Only direct children are visited, as disabling a widget also disables everything inside it.
    // Child windows are left alone. The old state is noted for each, so a button that was already
    // disabled does not come back enabled.
    for (QObject* child : form_.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow()) continue;
        saved_.emplace_back(widget, widget->isEnabled());
        widget->setEnabled(false);
    }
    // shownWait_ records that this object brought the wait window up. If it was visible before,
    // the destructor leaves it to whoever showed it.
    if (QWidget* wait = form_.host_.WaitWindow(); wait && !wait->isVisible()) {
        wait->show();
        shownWait_ = true;
    }
    QCoreApplication::processEvents();
}

TForm_EDIT::BusyState::~BusyState() {
    QApplication::restoreOverrideCursor();
    for (auto& [widget, enabled] : saved_)
        if (widget) widget->setEnabled(enabled);
    QCoreApplication::processEvents();
    if (QWidget* wait = form_.host_.WaitWindow(); wait && shownWait_) wait->hide();
}

// ---------------------------------------------------------------- loading

TDVDItem* TForm_EDIT::Item() {
    TJobList& list = host_.JobList();
    const int i = host_.CurrentIndex();
    // Covers an empty list as well as an index outside it. Callers must test for null, and the
    // item stays owned by the list.
    if (i < 0 || i >= static_cast<int>(list.size())) return nullptr;
    return list[i].get();
}

bool TForm_EDIT::OpenItem(const TDVDItem& item) {
    decoder_.CloseFile();
    frameLoaded_ = false;
    if (host_.DvdMode()) {
        // Chapters count from 1 and are tried in order until one opens with a video stream. The
        // host's locator is set before each try, so on success it names the chapter that opened.
        // With no chapters the loop is skipped and opening fails.
        for (int k = 1; k <= item.Info.ChapterCount; ++k) {
            const std::string locator = DvdLocator(host_.DvdSourcePath(), item, k);
            host_.SetCurrentLocator(locator);
            QCoreApplication::processEvents();
            if (decoder_.LoadFile(locator) && decoder_.VideoStreamCount() > 0) return true;
        }
        return false;
    }
    host_.SetCurrentLocator(item.SourceFile);
    return decoder_.LoadFile(item.SourceFile) && decoder_.VideoStreamCount() > 0;
}

void TForm_EDIT::FormActivate() {
    // Loads once per opening. A call still queued when the window closed is stopped by
    // editClosed_, and a further show event by editLoaded_.
    if (editClosed_ || editLoaded_) return;
    TJobList& list = host_.JobList();
    if (host_.CurrentIndex() < 0 || host_.CurrentIndex() >= static_cast<int>(list.size()))
        host_.SetCurrentIndex(0);
    // Set before events are processed, so that a second activation arriving in that loop returns
    // at once instead of loading twice.
    editLoaded_ = true;
    QCoreApplication::processEvents();
    TDVDItem* item = Item();
    if (!item) return;  // an empty list: nothing to edit
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;

    Effect_buttonMouseDown();  // the window opens on the effect page
    // Has to come before LoadSpan, which writes this duration into the total time label.
    // Edit2Change later uses it as the upper limit for a typed end.
    editDuration_ = host_.CurrentDuration();
    LoadSliders(*item);
    LoadFilmChoices(*item);
    LoadSpan(*item);
    PaintStrip();
    bool shown = false;
    if (!OpenAtWorkStart(*item, shown)) return;
    if (shown) {
        PrepareCrop(*item);
        RenderPreview();
    }
    if (renderer_) renderer_->RewindClip();
}

void TForm_EDIT::LoadSpan(const TDVDItem& item) {
    workEnd_ = item.TrimEnd;
    workStart_ = item.TrimStart;
    ShowSpan();
}

// Brings the cut length, both time fields, the markers and the play bar in line with workStart_
// and workEnd_. The red marking is cleared because the fields now hold the stored times again, not
// typed text.
void TForm_EDIT::ShowSpan() {
    UpdateCutLength();
    SetTimeText(edit1_, workStart_);
    SetTimeText(edit2_, workEnd_);
    SetRed(edit1_, false);
    SetRed(edit2_, false);
    label7_->setText(QString::fromStdString(FormatDuration(editDuration_)));
    PlaceMarkers();
    SetPlayBar(0, imagePlay_->isVisible());
}

void TForm_EDIT::UpdateCutLength() {
    cutLength_ = workEnd_ - workStart_;
    label3_->setText(QString::fromStdString(FormatDuration(cutLength_)));
}

void TForm_EDIT::PlaceMarkers() {
    const TTimeline line = Timeline();
    lineWidth_ = line.Width();
    markerStart_->move(line.StartLeft(workStart_), markerStart_->y());
    // The end marker is held at EndLast(), so it cannot be placed beyond the end of the line
    // whatever end time the item carries.
    markerEnd_->move(std::min(line.EndLeft(workEnd_), line.EndLast()), markerEnd_->y());
    RedrawBar();
}

void TForm_EDIT::RedrawBar() {
    // The bar is worked out from where the markers stand, not from the times, so a marker has to
    // be moved before this is called.
    const edit::TBar bar = TTimeline::Bar(markerStart_->x(), markerEnd_->x());
    imageClip_->setGeometry(bar.Left, imageClip_->y(), std::max(bar.Width, 0),
                            imageClip_->height());
}

void TForm_EDIT::SetPlayBar(int width, bool visible) {
    // The play bar hangs on the start marker. With the marker at 11 and the clip bar at 380 it
    // begins at 22, 392, the place buildTimeline gave it.
    imagePlay_->setGeometry(markerStart_->x() + 11, imageClip_->y() + 12, std::max(width, 0), 1);
    imagePlay_->setVisible(visible);
}

int TForm_EDIT::StartMarkerLeft() const { return markerStart_->x(); }
int TForm_EDIT::EndMarkerLeft() const { return markerEnd_->x(); }

void TForm_EDIT::SetTimeText(QLineEdit* field, int64_t t) {
    // setText() emits textChanged before it returns. Without the flag, a time written by the
    // program would be handled as a typed one: it would be parsed back and would start another
    // seek through MarkerReleased.
    timeTextSync_ = true;
    field->setText(QString::fromStdString(edit::TimeTenthsText(t)));
    timeTextSync_ = false;
}

void TForm_EDIT::SetRed(QLineEdit* field, bool red) {
    field->setProperty("invalid", red);
    field->setStyleSheet(
        QString("QLineEdit { color: %1; background: white; }").arg(red ? "red" : "black"));
}

// The return value tells that the file is open, shown that a first picture was decoded as well. An
// item can open and still give no picture, and then callers skip the crop and preview steps. On
// false the user has already had a message.
bool TForm_EDIT::OpenAtWorkStart(const TDVDItem& item, bool& shown) {
    shown = false;
    startButton_->SetEnabled(false);
    endButton_->SetEnabled(false);
    // Rounding decides here: an item of 0.4 s counts as 0 and is refused, one of 0.6 s counts as 1
    // and goes on.
    if (WholeSeconds(editDuration_) <= 0) {
        dialogs_.ShowMessage(this, tr(kShortTitle));
        return false;
    }
    bool opened = false;
    {
        // The inner block ends the busy state before a message can appear, so the wait window and
        // wait cursor are gone when the user has to answer it.
        BusyState busy(*this);
        opened = OpenItem(item);
    }
    if (!opened) {
        dialogs_.ShowMessage(this, tr(kLoadFailed));
        return false;
    }
    SeekToWorkStart();
    shown = DecodeToWorking();
    if (shown) {
        // The right view shows the plain frame until PreviewDone brings the rendered one.
        image_->SetPicture(ImageOf(working_), {}, pixelAspect_);
        // The position shown is this item's, not where the last one stood.
        label8_->setText(QString::fromStdString(FormatDuration(workStart_)));
    }
    return true;
}

void TForm_EDIT::SeekToWorkStart() {
    // Many files start on a black or half-built picture: the first look at
    // an item is 0.2 s in. The item's TrimStart stays as it is.
    if (workStart_ == 0) workStart_ = 200'000;
    decoder_.Seek(workStart_);
    // Start position and clock are set together, because Timer1Timer works out the due time as
    // their sum. This only positions the decoder; callers decode the frame themselves.
    playFrom_ = workStart_;
    playClock_.start();
}

void TForm_EDIT::SeekAndSettle(int64_t target) {
    playFrom_ = target;
    playClock_.start();
    decoder_.Seek(target);
    // frameLoaded_ carries the outcome to the caller: after a failed decode it is false, and
    // MarkerReleased then leaves the pictures alone.
    frameLoaded_ = decoder_.Decode();
    if (!frameLoaded_) return;
    const TTimeline line = Timeline();
    // Our seek lands on the first frame at the target; a frame more than 5
    // timeline pixels away gets one more seek.
    if (std::abs(line.Pixels(decoder_.FramePosition()) - line.Pixels(target)) > 5) {
        decoder_.Seek(target);
        frameLoaded_ = decoder_.Decode();
    }
}

bool TForm_EDIT::CopyToWorking() {
    // The checks come before working_ is touched, so a failed copy leaves the last good frame in
    // place.
    if (!decoder_.HasFrame() || !decoder_.CopyToBitmap(decoded_)) return false;
    if (decoded_.Width < 1 || decoded_.Height < 1) return false;
    workingShared_.reset();
    pixelAspect_ = decoder_.PixelAspect();
    working_.SetSize(decoded_.Width, decoded_.Height, false);
    // Copied row by row because the two bitmaps may pad their rows differently. At 3 bytes a
    // pixel, a frame 1920 wide moves 5760 bytes per row.
    for (int y = 0; y < decoded_.Height; ++y)
        std::memcpy(working_.Rows[y], decoded_.Row(y), 3 * static_cast<size_t>(decoded_.Width));
    return true;
}

bool TForm_EDIT::DecodeToWorking(bool show) {
    // Takes the next frame in reading order without seeking, so the decoder must already stand
    // where the picture is wanted.
    if (!decoder_.Decode()) return false;
    frameLoaded_ = true;
    if (!CopyToWorking()) return false;
    if (show) ShowWorkingFrame();
    return true;
}

void TForm_EDIT::ShowWorkingFrame() {
    pairedLeft_ = {};  // a picture shown now outdates one waiting for its render
    image32_->SetPicture(ImageOf(working_), {}, pixelAspect_);
}

void TForm_EDIT::ShowSeeking() {
    for (edit::TPictureView* view : {static_cast<edit::TPictureView*>(image32_), image_})
        view->SetNotice(tr("Seeking please wait..."));
    // Lets the notice be painted before the seek blocks the window. User input is held back, so a
    // click cannot start another action in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ---------------------------------------------------------------- playback

void TForm_EDIT::Play_ButtonClick() {
    const media::TFFVideoStreamInfo info = decoder_.VideoStreamInfo();
    // A negative duration is treated as 0, so it ends in the blink as well.
    if (!decoder_.IsOpen() || WholeSeconds(std::max<int64_t>(info.Duration, 0)) == 0) {
        // Nothing to play: the buttons only blink.
        pauseButton_->show();
        playButton_->hide();
        QCoreApplication::processEvents();
        QThread::msleep(200);
        pauseButton_->hide();
        playButton_->show();
        QCoreApplication::processEvents();
        return;
    }
    AnchorPlayClock();
    timer1_.start();
    playButton_->hide();
    pauseButton_->show();
    stopButton_->SetEnabled(true);
}

void TForm_EDIT::pause_buttonClick() {
    // Only the timer stops. The decoder stays on its frame and the stop button stays usable, so
    // Play goes on from the same picture.
    timer1_.stop();
    pauseButton_->hide();
    playButton_->show();
}

void TForm_EDIT::stop_buttonClick() {
    // Also reached from Timer1Timer when the end is met. The timer stops before events are
    // processed, so no further tick decodes a frame while the position is being set back.
    timer1_.stop();
    QCoreApplication::processEvents();
    SeekToWorkStart();
    label8_->setText(QString::fromStdString(FormatDuration(workStart_)));
    pauseButton_->hide();
    playButton_->show();
    stopButton_->SetEnabled(false);
    if (DecodeToWorking()) {
        label8_->setText(QString::fromStdString(FormatDuration(workStart_)));
        RenderPreview();
    }
    startButton_->SetEnabled(false);
    endButton_->SetEnabled(false);
    SetPlayBar(0, false);
}

void TForm_EDIT::AnchorPlayClock() {
    // Starts the clock afresh from the frame in hand, so time spent paused is not counted. Without
    // this, a pause of 30 s at position 10 s would make the picture at 40 s due, and playing would
    // race to catch up.
    playFrom_ = decoder_.FramePosition();
    playClock_.start();
}

void TForm_EDIT::Timer1Timer() {
    // A tick is skipped while the last picture is still being rendered, so requests do not pile
    // up. The clock runs on, and the next free tick drops the frames missed meanwhile.
    if (renderer_ && renderer_->Busy()) return;
    // Playing keeps to the clock: the picture due now is shown, the ones
    // passed meanwhile are decoded and dropped, and a tick that comes early
    // waits for the next.
    const int64_t due = playFrom_ + playClock_.nsecsElapsed() / 1000;
    if (frameLoaded_ && decoder_.FramePosition() > due) return;
    // Limits how long one tick may spend catching up, so the window keeps responding when decoding
    // is slower than the clock. At least one frame is decoded; if the budget runs out, that late
    // frame is shown and the next tick carries on.
    QElapsedTimer budget;
    budget.start();
    do {
        if (!decoder_.Decode()) {
            // Nothing more to read: playing ends here rather than ticking on.
            if (decoder_.Eof()) stop_buttonClick();
            // A failed decode before the end of the file does not stop playing: the timer runs on
            // and the next tick tries again.
            return;
        }
        frameLoaded_ = true;
    } while (decoder_.FramePosition() < due && decoder_.FramePosition() < workEnd_ &&
             budget.elapsed() < kTickBudgetMs);
    const int64_t p = decoder_.FramePosition();
    if (p >= workEnd_) {
        // The picture at the end is read, never shown.
        stop_buttonClick();
        return;
    }
    if (!CopyToWorking()) return;
    label8_->setText(QString::fromStdString(FormatDuration(p)));
    RenderPreview();
    // The left picture waits for its render, so both sides change together.
    pairedLeft_ = ImageOf(working_);
    // Read after the render request, so that it names that request. PreviewDone puts the left
    // picture up when a result with this serial arrives.
    pairedSerial_ = requestSerial_;
    // Without a renderer no PreviewDone would come to release the left picture, so it is shown
    // directly.
    if (!renderer_) ShowWorkingFrame();
    const TTimeline line = Timeline();
    SetPlayBar(line.PlayWidth(p, workStart_), !markerDragging_);
    startButton_->SetEnabled(true);
    endButton_->SetEnabled(true);
}

// ---------------------------------------------------------------- markers

void TForm_EDIT::KuvButton_startMouseDown(int screenX) {
    markerDragging_ = true;
    lastCursorX_ = screenX;
}

void TForm_EDIT::KuvButoon_endMouseDown(int screenX) { KuvButton_startMouseDown(screenX); }

void TForm_EDIT::KuvButton_startMouseMove(int screenX) {
    if (!markerDragging_) return;
    // The play bar is drawn from the start marker, so it would be out of place while that marker
    // moves. MarkerReleased sets it anew.
    imagePlay_->hide();
    const int left =
        TTimeline::DragStart(markerStart_->x(), markerEnd_->x(), screenX - lastCursorX_);
    // Each move hands on only the distance since the previous one: with the pointer at 500, then
    // 507, then 505, the steps are +7 and -2.
    lastCursorX_ = screenX;
    markerStart_->move(left, markerStart_->y());
    RedrawBar();
    // The time is read back from the marker's new place, so dragging sets it in steps of one
    // pixel. It goes into the item at once; the slow seek waits for the release.
    workStart_ = Timeline().StartTime(left);
    if (TDVDItem* item = Item()) item->TrimStart = workStart_;
    SetTimeText(edit1_, workStart_);
    SetRed(edit1_, false);
    UpdateCutLength();
}

void TForm_EDIT::KuvButoon_endMouseMove(int screenX) {
    if (!markerDragging_) return;
    // Besides the start marker, the end of the line limits this drag, so EndLast() is passed
    // along.
    const int left = TTimeline::DragEnd(markerStart_->x(), markerEnd_->x(), screenX - lastCursorX_,
                                        Timeline().EndLast());
    lastCursorX_ = screenX;
    markerEnd_->move(left, markerEnd_->y());
    RedrawBar();
    workEnd_ = Timeline().EndTime(left);
    if (TDVDItem* item = Item()) item->TrimEnd = workEnd_;
    SetTimeText(edit2_, workEnd_);
    SetRed(edit2_, false);
    UpdateCutLength();
}

void TForm_EDIT::MarkerReleased(bool startMarker) {
    markerDragging_ = false;
    // With no file open there is no picture to fetch. The new times were already stored during the
    // drag or the typing.
    if (!decoder_.IsOpen()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowSeeking();
    if (startMarker) {
        // As in SeekToWorkStart, a start of 0 shows the picture at 0.2 s, while the item's
        // TrimStart is not written here and stays 0.
        if (workStart_ == 0) workStart_ = 200'000;
        SeekAndSettle(workStart_);
    } else {
        SeekAndSettle(workEnd_);
    }
    if (frameLoaded_ && CopyToWorking()) {
        ShowWorkingFrame();
        label8_->setText(QString::fromStdString(FormatDuration(decoder_.FramePosition())));
        RenderPreview();
    } else {
        // No new picture is coming to end the seeking notice, so it is taken down here. After a
        // successful seek PreviewDone clears the left one.
        image32_->SetNotice({});
        image_->SetNotice({});
    }
    QApplication::restoreOverrideCursor();
    const TTimeline line = Timeline();
    SetPlayBar(startMarker ? 0 : line.PlayWidth(decoder_.FramePosition(), workStart_),
               imagePlay_->isVisible());
}

void TForm_EDIT::KuvButton_startMouseUp() { MarkerReleased(true); }
void TForm_EDIT::KuvButoon_endMouseUp() { MarkerReleased(false); }

void TForm_EDIT::start_buttonClick() {
    const int64_t p = decoder_.FramePosition();
    // A start at or after the end would leave nothing between the two, so the click is ignored.
    if (p >= workEnd_) return;
    SetPlayBar(0, imagePlay_->isVisible());
    workStart_ = p;
    if (TDVDItem* item = Item()) item->TrimStart = p;
    SetTimeText(edit1_, p);
    SetRed(edit1_, false);
    const TTimeline line = Timeline();
    // workStart_ keeps the exact frame time. Only the marker is held back, so that it stays at
    // least kMarkerGap left of the end marker.
    markerStart_->move(std::min(line.StartLeft(p), markerEnd_->x() - edit::kMarkerGap),
                       markerStart_->y());
    RedrawBar();
    UpdateCutLength();
    // The frame in view is now the start and cannot be the end too. The next frame played enables
    // the button again.
    endButton_->SetEnabled(false);
}

void TForm_EDIT::end_buttonClick() {
    const int64_t p = decoder_.FramePosition();
    if (p <= workStart_) return;
    const TTimeline line = Timeline();
    SetPlayBar(line.PlayWidth(p, workStart_), imagePlay_->isVisible());
    workEnd_ = p;
    if (TDVDItem* item = Item()) item->TrimEnd = p;
    SetTimeText(edit2_, p);
    SetRed(edit2_, false);
    // std::clamp needs a lower bound that is not above the upper one, so the start marker has to
    // leave at least kMarkerGap before EndLast().
    markerEnd_->move(
        std::clamp(line.EndLeft(p), markerStart_->x() + edit::kMarkerGap, line.EndLast()),
        markerEnd_->y());
    RedrawBar();
    UpdateCutLength();
    startButton_->SetEnabled(false);
}

// ---------------------------------------------------------------- typed times

void TForm_EDIT::Edit1Change() {
    if (timeTextSync_) return;
    const std::optional<int64_t> v = edit::ParseTimeText(edit1_->text().toStdString());
    // Runs at each keystroke, so half-typed text is normal: it turns red and the stored times stay
    // as they were. The start may be 0 but must lie before the end; with an end of 10 s, a typed
    // 10 s is refused and 9.9 s taken.
    if (!v || *v < 0 || *v >= workEnd_) {
        SetRed(edit1_, true);
        return;
    }
    workStart_ = *v;
    if (TDVDItem* item = Item()) item->TrimStart = *v;
    SetRed(edit1_, false);
    // Lets the field repaint in its new colour before the seek below holds up the window.
    QCoreApplication::processEvents();
    const TTimeline line = Timeline();
    markerStart_->move(std::min(line.StartLeft(*v), markerEnd_->x() - edit::kMarkerGap),
                       markerStart_->y());
    RedrawBar();
    UpdateCutLength();
    MarkerReleased(true);
}

void TForm_EDIT::Edit2Change() {
    if (timeTextSync_) return;
    const std::optional<int64_t> v = edit::ParseTimeText(edit2_->text().toStdString());
    // The end must lie after the start, but unlike the start it may equal its upper limit, the
    // full duration.
    if (!v || *v <= workStart_ || *v > editDuration_) {
        SetRed(edit2_, true);
        return;
    }
    workEnd_ = *v;
    if (TDVDItem* item = Item()) item->TrimEnd = *v;
    SetRed(edit2_, false);
    QCoreApplication::processEvents();
    const TTimeline line = Timeline();
    markerEnd_->move(
        std::clamp(line.EndLeft(*v), markerStart_->x() + edit::kMarkerGap, line.EndLast()),
        markerEnd_->y());
    RedrawBar();
    UpdateCutLength();
    MarkerReleased(false);
}

// ---------------------------------------------------------------- strip

void TForm_EDIT::PaintStrip() {
    const int count = static_cast<int>(host_.JobList().size());
    // Never narrower than the visible box, so black fills it when there are few items. Five items
    // need 380 pixels and get the box's 733; twenty need 1490 and scroll.
    strip_->resize(std::max(count * kStripCell + 10, stripBox_->width()), strip_->height());
    strip_->update();
}

void TForm_EDIT::file_samll_bmpMouseDown(Qt::MouseButton button, int x) {
    TJobList& list = host_.JobList();
    if (button == Qt::RightButton || list.empty()) return;
    // A click at x = 150 falls in cell 2. The strip can be wider than its cells, so a click in the
    // empty part on the right picks the last item.
    const int index = std::clamp(x / kStripCell, 0, static_cast<int>(list.size()) - 1);
    if (index == host_.CurrentIndex()) return;
    SwitchToItem(index);
}

void TForm_EDIT::SwitchToItem(int index) {
    TJobList& list = host_.JobList();
    // Item() follows the host's current index, so the slider values must be stored before the
    // index changes, or they would go to the new item.
    if (TDVDItem* leaving = Item()) StoreSliders(*leaving);
    const int previous = host_.CurrentIndex();
    host_.SetCurrentIndex(index);
    PaintStrip();
    QCoreApplication::processEvents();
    TDVDItem& item = *list[index];
    // DVD titles give their length in seconds, files in microseconds already. A title of 5.5 s
    // becomes 5,500,000.
    const int64_t duration = host_.DvdMode()
                                 ? static_cast<int64_t>(std::nearbyint(item.Info.Length * 1e6))
                                 : item.Duration;
    host_.SetCurrentDuration(duration);
    if (WholeSeconds(duration) <= 0) {
        dialogs_.ShowMessage(this, tr(kShortTitle));
        // Too short to edit: the index and duration go back to the item before. Its file has not
        // been closed yet, so editing it goes on undisturbed.
        host_.SetCurrentIndex(previous);
        if (TDVDItem* back = Item())
            host_.SetCurrentDuration(
                host_.DvdMode() ? static_cast<int64_t>(std::nearbyint(back->Info.Length * 1e6))
                                : back->Duration);
        PaintStrip();
        return;
    }
    bool opened = false;
    {
        BusyState busy(*this);
        // Playing has to stop before OpenItem closes the file, since a tick would otherwise decode
        // from a file being exchanged.
        timer1_.stop();
        pauseButton_->hide();
        playButton_->show();
        // One frame is decoded as a trial, so a file that opens but gives no picture counts as
        // failed. SeekToWorkStart moves the decoder to the real starting point afterwards.
        opened = OpenItem(item) && decoder_.Decode();
    }
    if (!opened) {
        dialogs_.ShowMessage(this, tr(kLoadFailed));
        return;
    }
    editDuration_ = duration;
    LoadSliders(item);
    LoadFilmChoices(item);
    LoadSpan(item);
    SeekToWorkStart();
    if (DecodeToWorking()) {
        image_->SetPicture(ImageOf(working_), {}, pixelAspect_);
        label8_->setText(QString::fromStdString(FormatDuration(workStart_)));
        startButton_->SetEnabled(false);
        endButton_->SetEnabled(false);
        PrepareCrop(item);
        RenderPreview();
    }
}

// ---------------------------------------------------------------- reset, close

void TForm_EDIT::KuvButton3Click() {
    // The sliders go to zero even when the list is empty; everything after the check needs an
    // item.
    for (int row = 0; row < edit::kEffectCount; ++row) SetSliderValue(row, 0);
    TDVDItem* item = Item();
    if (!item) return;
    item->Rotation = 0;
    item->DetelecineMode = TDetelecine::Auto;
    item->Denoise = TDenoise::Off;
    item->Deblock = item->Grayscale = false;
    // The item's fields are reset first and then loaded into the controls, so the two agree.
    LoadFilmChoices(*item);
    // The whole item is selected again. LoadSpan copies these limits into the working times, so
    // they must be written before it runs.
    item->TrimEnd = editDuration_;
    item->TrimStart = 0;
    LoadSpan(*item);
    bool shown = false;
    if (!OpenAtWorkStart(*item, shown)) return;
    if (shown) {
        MeasurePicture();
        SetCropRanges();
        // The band goes back to the edges of fit_, after the picture has been measured anew.
        PlaceBand({double(fit_.Left), double(fit_.Top), double(fit_.Right), double(fit_.Bottom)});
        RenderPreview();
    }
    if (renderer_) renderer_->RewindClip();
}

void TForm_EDIT::KuvButton1Click() { close(); }

void TForm_EDIT::sys_maxClick() {
    timer1_.stop();
    // Set ahead of close(), so an activation still waiting in the queue finds the window closed
    // and loads nothing.
    editClosed_ = true;
    close();
}

void TForm_EDIT::done(int result) {
    // In QDialog, accept, reject and close on a visible dialog all end in done(), so the cleanup
    // sits here and runs whichever way the user leaves.
    FormClose();
    QDialog::done(result);
}

void TForm_EDIT::FormClose() {
    editClosed_ = true;
    // Lets the next Open() load its item afresh, as FormActivate returns early while this is set.
    editLoaded_ = false;
    timer1_.stop();
    if (TDVDItem* item = Item()) StoreSliders(*item);
    // The renderer state goes back to the conversion hooks, with the flips
    // as the buttons show them.
    if (renderer_) renderer_->WaitIdle();
    // Written only after WaitIdle(), as the renderer works with the same state and could still be
    // reading it for a picture under way.
    state_.FlipVertical = speed1_->isChecked();
    state_.MirrorHorizontal = speed2_->isChecked();
}

void TForm_EDIT::FlushPreview() {
    // The order matters: first the renderer finishes, which posts the last PreviewDone calls, then
    // those are delivered, and then the repaints they caused are carried out. Afterwards the
    // picture accessors give the final result.
    if (renderer_) renderer_->WaitIdle();
    QCoreApplication::sendPostedEvents(this);
    QCoreApplication::processEvents();
}

const QImage& TForm_EDIT::PreviewPicture() const { return image_->Picture(); }
QSize TForm_EDIT::PreviewSize() const { return image_->SourceSize(); }
const QImage& TForm_EDIT::OriginalPicture() const { return image32_->Picture(); }

void TForm_EDIT::PreviewDone(QImage picture, QSize frameSize, uint64_t serial) {
    // Pictures come in request order; an older one never covers a newer.
    if (serial < shownSerial_) return;
    shownSerial_ = serial;
    image32_->SetNotice({});
    image_->SetPicture(std::move(picture), frameSize);
    // The exchange empties pairedLeft_, so a waiting picture is used once. If ShowWorkingFrame has
    // cleared it meanwhile, the left view keeps the newer picture it already shows.
    if (serial == pairedSerial_ && !pairedLeft_.isNull())
        image32_->SetPicture(std::exchange(pairedLeft_, {}), {}, pixelAspect_);
}
