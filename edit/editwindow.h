// TForm_EDIT, the edit window: trimming on a 703-pixel timeline, cropping
// with a rubber band over the left picture, and the twelve picture effects,
// with the result of all three in the right picture.
//
// The window is thin: the arithmetic lives in trimtimeline.h (markers, typed
// times), cropgeometry.h (fit, rectangle, fields) and effectsliders.h (the
// twelve rows); the right picture is rendered off this thread by
// TPreviewRenderer. The window reads the item being edited through its own
// decoder (VIEW_AVProbe) and reaches the job list only through IEditHost.
//
// Threads: everything here runs on the user-interface thread, except the
// preview worker, which owns the renderer state while the window is open
// and hands finished pictures back through a queued call.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "edit/cropgeometry.h"
#include "edit/edithost.h"
#include "edit/effects/fastbmp.h"
#include "edit/effectsliders.h"
#include "edit/previewrenderer.h"
#include "edit/trimtimeline.h"
#include "media/ffdecoder.h"
#include "sources/fileimport.h"
#include "widgets/windowdrag.h"

class Dialogs;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QTabWidget;
class QToolButton;
class TKuvButton;
class TKuvImage;

namespace effects {
class TRendererState;
}

namespace edit {
class TCropView;
class TPictureView;
class TStripView;
class TNumberField;
}  // namespace edit

class TForm_EDIT : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 750;
    static constexpr int kHeight = 608;
    static constexpr int kResizeBorder = 5;     // presses this close to an edge resize
    static constexpr int kTitleBarHeight = 26;  // a double click here maximises

    // `programDir` ends with '/'. Nothing here is owned; `state` is the
    // renderer state the conversion hooks use too (lines, flips, clip).
    TForm_EDIT(IEditHost& host, Dialogs& dialogs, effects::TRendererState& state,
               std::string programDir, QWidget* parent = nullptr);
    ~TForm_EDIT() override;

    // Once at start-up: the decoders' libraries and the old-film clip. On a
    // failure shows "Initialization failed, please reinstall! Code=004"
    // (or "Code=005") and returns false; the program then ends.
    bool FormCreate();
    // The main window's entry: clears EditClosed, centres on the screen and
    // shows the window modally; returns when it closes.
    void Open();

    // Handlers, named after their controls (tests call them directly).
    void FormActivate();
    void Play_ButtonClick();
    void pause_buttonClick();
    void stop_buttonClick();
    void Timer1Timer();
    void KuvButton_startMouseDown(int screenX);
    void KuvButton_startMouseMove(int screenX);
    void KuvButton_startMouseUp();
    void KuvButoon_endMouseDown(int screenX);
    void KuvButoon_endMouseMove(int screenX);
    void KuvButoon_endMouseUp();
    void start_buttonClick();
    void end_buttonClick();
    void Edit1Change();
    void Edit2Change();
    void file_samll_bmpMouseDown(Qt::MouseButton button, int x);
    void KuvButton3Click();
    void KuvButton1Click();
    void sys_maxClick();
    void Crop_buttonMouseDown();
    void Effect_buttonMouseDown();
    // The crop fields typed by the user (0 Left, 1 Right, 2 Top, 3 Bottom).
    void NEditChange(edit::TCropField field);
    // The Width (true) or Height field typed.
    void SizeFieldChange(bool width);
    void bsSkinButton6Click();
    // An effect row's slider moved, its field typed, its Restore pressed.
    void SliderChange(int row);
    void FieldChange(int row);
    void RestoreClick(int row);
    void SpeedButton1Click();
    void SpeedButton2Click();
    // The turn button: the item's picture a quarter turn further clockwise.
    void RotateButtonClick();
    // "Auto" on the crop page: the crop that cuts the black bars every part
    // of the item's kept span shows.
    void AutoCropClick();
    // A box of the effect page's "Film" tab changed: the item takes it.
    void FilmChoiceChange();
    // The rubber band moved or resized by the mouse, one step.
    void CropBandDragged(const edit::TRealRect& proposed, bool resize, bool movedLeft,
                         bool movedTop);

    // State the tests read.
    int64_t EditDuration() const { return editDuration_; }
    int64_t WorkStart() const { return workStart_; }
    int64_t WorkEnd() const { return workEnd_; }
    int64_t CutLength() const { return cutLength_; }
    bool EditClosed() const { return editClosed_; }
    bool EditLoaded() const { return editLoaded_; }
    bool Playing() const { return timer1_.isActive(); }
    bool CropPageActive() const { return cropPageActive_; }
    bool EffectPageActive() const { return effectPageActive_; }
    int64_t DecoderPosition() const { return decoder_.FramePosition(); }
    int StartMarkerLeft() const;
    int EndMarkerLeft() const;
    const effects::TFastBMP& WorkingFrame() const { return working_; }
    const edit::TPictureFit& Fit() const { return fit_; }
    // Pixel width over height of the frame on show (16/15 for a 4:3 PAL DVD).
    double PixelAspect() const { return pixelAspect_; }
    // The left view's picture as last set.
    const QImage& OriginalPicture() const;
    edit::TRealRect CropBand() const;
    // The right view's picture (fitted to the view), the size of the frame
    // it shows, and the serial of its render request.
    const QImage& PreviewPicture() const;
    QSize PreviewSize() const;
    uint64_t PreviewSerial() const { return shownSerial_; }
    uint64_t LastRequestSerial() const { return requestSerial_; }
    // Waits for the preview worker and lets its picture reach the view.
    void FlushPreview();
    edit::TEffectValues SliderValues() const;
    const effects::TRendererState& RendererState() const { return state_; }

    void ToggleMaximised();
    // Where Open shows the window: where the user left it, else centred;
    // RememberPlace (on hiding) stores where it is now.
    void PlaceOnScreen();
    void RememberPlace();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void done(int result) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TWindowDrag drag_{this};
    // Disables the window's direct child controls (remembering each state)
    // and shows the wait window; gives all back when it goes, also on a throw.
    class BusyState {
    public:
        explicit BusyState(TForm_EDIT& form);
        ~BusyState();
        BusyState(const BusyState&) = delete;
        BusyState& operator=(const BusyState&) = delete;

    private:
        TForm_EDIT& form_;
        std::vector<std::pair<QPointer<QWidget>, bool>> saved_;
        bool shownWait_ = false;
    };

    void buildUi();
    // The window at any size (editwindow_layout.cpp): the designed places are
    // the layout at 750 x 608; the two pictures share the extra width and
    // take the extra height, the player row and the pages move down.
    void Relayout();
    void PaintBackground();
    // The crop rectangle and the fit after the left view changed size: the
    // same source crop, placed in the new view.
    void RefitCrop();
    void buildTimeline();
    void buildCropPage();
    void buildEffectPage();
    void ApplyOutline();
    TKuvButton* addButton(const char* name, int x, int y);
    QLabel* addLabel(const char* name, const QString& text, int x, int y);

    TDVDItem* Item();
    void FormClose();
    // Opens the item in VIEW_AVProbe (every chapter of a DVD title in turn);
    // true when a video stream was found.
    bool OpenItem(const TDVDItem& item);
    // WorkStart/WorkEnd from the item and everything that shows them.
    void LoadSpan(const TDVDItem& item);
    void ShowSpan();
    void PlaceMarkers();
    void RedrawBar();
    // The trim line of the item at the window's width: longer in a wider window.
    edit::TTimeline Timeline() const {
        return edit::TTimeline(editDuration_, edit::kTimelineWidth + std::max(0, width() - kWidth));
    }
    void SetPlayBar(int width, bool visible);
    void SetTimeText(QLineEdit* field, int64_t t);
    void SetRed(QLineEdit* field, bool red);
    // Opens the item at WorkStart and shows that frame on the left (`shown`);
    // false, after telling the user, when it is too short or cannot be opened.
    bool OpenAtWorkStart(const TDVDItem& item, bool& shown);
    // The 0.2 s rule, then a seek to WorkStart.
    void SeekToWorkStart();
    // Seek, check the landing place, correct once.
    void SeekAndSettle(int64_t target);
    // Decodes a frame into the working frame (and the left view).
    bool DecodeToWorking(bool show = true);
    // The decoder's last frame into the working frame.
    bool CopyToWorking();
    void ShowWorkingFrame();
    void ShowSeeking();
    void MarkerReleased(bool startMarker);
    // Playing counts time from the frame on show now.
    void AnchorPlayClock();
    void StopTimers();
    void UpdateCutLength();
    void LoadSliders(const TDVDItem& item);
    void StoreSliders(TDVDItem& item) const;
    void SetSliderValue(int row, int value);
    // The "Film" tab's boxes from the item, quietly.
    void LoadFilmChoices(const TDVDItem& item);
    void buildFilmTab();
    // Crop: fit, place, compute and store.
    void MeasurePicture();
    void PrepareCrop(const TDVDItem& item);
    void ComputeAndStoreCrop();
    void PlaceBand(const edit::TRealRect& rect);
    // The rectangle where the item's crop is, its values kept exact.
    void PlaceStoredBand(const TDVDItem& item);
    void SetCropRanges();
    // The preview render of the frame on screen: the crop is computed and
    // stored, and the request goes to the worker.
    void RenderPreview();
    void PreviewDone(QImage picture, QSize frameSize, uint64_t serial);
    void ShowPageLooks();
    // Look k of a page button's strip, at the window's pixels.
    QImage PageLook(const char* strip, int k) const;
    void SwitchToItem(int index);
    void PaintStrip();

    IEditHost& host_;
    Dialogs& dialogs_;
    effects::TRendererState& state_;
    std::string programDir_;

    // Window state (UI thread).
    int64_t editDuration_ = 0;
    int lineWidth_ = edit::kTimelineWidth;  // the trim line the markers were placed on
    int64_t workStart_ = 0;
    int64_t workEnd_ = 0;
    int64_t cutLength_ = 0;
    bool editClosed_ = false;
    bool editLoaded_ = false;
    bool markerDragging_ = false;
    int lastCursorX_ = 0;
    bool timeTextSync_ = false;
    bool cropPageActive_ = false;
    bool effectPageActive_ = true;
    bool sliderSync_ = false;
    bool cropSync_ = false;  // the program writes the crop fields
    bool frameLoaded_ = false;
    media::TFFDecoder decoder_;  // VIEW_AVProbe
    media::TBGRBitmap decoded_;
    effects::TFastBMP working_;  // the last decoded frame, uncropped
    // A copy of working_ handed to the preview worker; dropped when
    // working_ changes.
    std::shared_ptr<const effects::TFastBMP> workingShared_;
    edit::TPictureFit fit_;
    edit::TCrop computed_;
    // The crop as typed or stored, in source pixels, while the rectangle
    // stands where those values put it; any other placing drops it.
    std::optional<edit::TCrop> exactCrop_;
    std::unique_ptr<edit::TPreviewRenderer> renderer_;
    uint64_t requestSerial_ = 0;
    uint64_t shownSerial_ = 0;
    std::array<int, edit::kEffectCount> lastSlider_{};
    double pixelAspect_ = 1;  // of the working frame
    // Playback's clock: the position playing started from, and since when.
    static constexpr int kTickBudgetMs = 25;  // decoding to catch up, per tick
    int64_t playFrom_ = 0;
    QElapsedTimer playClock_;
    // The frame shown on the left once the render of request pairedSerial_
    // reaches the right.
    QImage pairedLeft_;
    uint64_t pairedSerial_ = 0;
    // The right view's size as the preview worker fits its pictures to it
    // (width << 32 | height); written on this thread, read on the worker.
    std::atomic<uint64_t> previewView_{0};
    QPoint centredAt_;  // where Open put the window last

    // Controls.
    QLabel* mainBack_ = nullptr;
    edit::TCropView* image32_ = nullptr;
    edit::TPictureView* image_ = nullptr;
    TKuvButton* playButton_ = nullptr;
    TKuvButton* pauseButton_ = nullptr;
    TKuvButton* stopButton_ = nullptr;
    TKuvButton* startButton_ = nullptr;
    TKuvButton* endButton_ = nullptr;
    QLabel* imageClip_ = nullptr;
    QLabel* imagePlay_ = nullptr;
    TKuvButton* markerStart_ = nullptr;
    TKuvButton* markerEnd_ = nullptr;
    QLabel* label8_ = nullptr;
    QLabel* label7_ = nullptr;
    QLabel* label3_ = nullptr;
    QLineEdit* edit1_ = nullptr;
    QLineEdit* edit2_ = nullptr;
    QScrollArea* stripBox_ = nullptr;    // bsSkinScrollBox2
    edit::TStripView* strip_ = nullptr;  // file_samll_bmp
    TKuvImage* cropButton_ = nullptr;
    TKuvImage* effectButton_ = nullptr;
    QToolButton* speed1_ = nullptr;
    QToolButton* speed2_ = nullptr;
    QToolButton* rotateButton_ = nullptr;
    QComboBox* detelecineBox_ = nullptr;
    QComboBox* denoiseBox_ = nullptr;
    QCheckBox* deblockCheck_ = nullptr;
    QCheckBox* grayscaleCheck_ = nullptr;
    bool filmSync_ = false;  // the program fills the Film tab's boxes
    QWidget* cropPage_ = nullptr;
    std::array<edit::TNumberField*, 4> nedit_{};  // Left, Right, Top, Bottom
    edit::TNumberField* neditX_ = nullptr;
    edit::TNumberField* neditY_ = nullptr;
    QTabWidget* effectPage_ = nullptr;
    std::array<QSlider*, edit::kEffectCount> sliders_{};
    std::array<edit::TNumberField*, edit::kEffectCount> fields_{};
    QTimer timer1_;
};
