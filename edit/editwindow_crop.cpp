// TForm_EDIT's crop page: the rubber band over the left picture, the four
// number fields and the size fields, Restore, and the crop that every
// preview render computes and stores on the item.
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>

#include "edit/editviews.h"
#include "edit/editwindow.h"
#include "widgets/kuvimage.h"
#include "widgets/skin.h"

using edit::TCropField;

// Builds the page hidden under the effect page and wires its fields: each edge field reports to
// NEditChange, the two size fields to SizeFieldChange. The numbers shown come back through
// ComputeAndStoreCrop.
void TForm_EDIT::buildCropPage() {
    cropPage_ = new QWidget(this);
    cropPage_->setObjectName("CROP_PAGE");
    cropPage_->setGeometry(111, 465, 625, 85);
    struct Field {
        const char* name;
        const char* label;
        int x;
        TCropField which;
    };
    // Listed by place on screen, so Top stands before Right. `which` picks the slot in nedit_, not
    // the position in this table or the digit in the name.
    const Field fields[] = {{"NEdit1", QT_TR_NOOP("Left:"), 229, TCropField::Left},
                            {"NEdit3", QT_TR_NOOP("Top:"), 325, TCropField::Top},
                            {"NEdit2", QT_TR_NOOP("Right:"), 429, TCropField::Right},
                            {"NEdit4", QT_TR_NOOP("Bottom:"), 541, TCropField::Bottom}};
    // x and y are window coordinates; the page's corner (111, 465) is taken off here. Left at x =
    // 229 lands at 118 inside the page, its label at 66 to 116, which leaves a gap of 2 pixels.
    auto add = [this](const char* name, const char* caption, int x, int y) {
        auto* label = new QLabel(tr(caption), cropPage_);
        label->setFont(Skin::Font(11));
        label->setStyleSheet(
            QString("color: %1; background: transparent;").arg(Skin::Palette().text.name()));
        label->move(x - 111 - 52, y - 465 + 2);
        label->setFixedWidth(50);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The range is 0 to 0 until SetCropRanges gives the field the size of a frame.
        auto* field = new edit::TNumberField(0, 0, cropPage_);
        field->setObjectName(name);
        field->SetLive(false);
        field->setGeometry(x - 111, y - 465, 58, 20);
        return field;
    };
    for (const Field& f : fields) {
        edit::TNumberField* field = add(f.name, f.label, f.x, 469);
        nedit_[static_cast<int>(f.which)] = field;
        // Copied so that the lambda holds a value: `f` refers into a local array that is gone when
        // this method returns.
        const TCropField which = f.which;
        connect(field, &edit::TNumberField::Typed, this, [this, which] { NEditChange(which); });
    }
    neditX_ = add("nedit_x", QT_TR_NOOP("Width:"), 229, 505);
    neditY_ = add("nedit_y", QT_TR_NOOP("Height:"), 325, 505);
    connect(neditX_, &edit::TNumberField::Typed, this, [this] { SizeFieldChange(true); });
    connect(neditY_, &edit::TNumberField::Typed, this, [this] { SizeFieldChange(false); });
    auto* restore = new QPushButton(tr("Restore"), cropPage_);
    restore->setObjectName("bsSkinButton6");
    restore->setAutoDefault(false);  // Enter in a field must not throw the crop away
    restore->setGeometry(541 - 111, 503 - 465, 70, 24);
    connect(restore, &QPushButton::clicked, this, &TForm_EDIT::bsSkinButton6Click);
    auto* autoCrop = new QPushButton(tr("Auto"), cropPage_);
    autoCrop->setObjectName("AutoCropButton");
    autoCrop->setAutoDefault(false);
    autoCrop->setToolTip(tr("Cut the black bars"));
    autoCrop->setGeometry(541 - 111 + 78, 503 - 465, 60, 24);
    connect(autoCrop, &QPushButton::clicked, this, &TForm_EDIT::AutoCropClick);
    cropPage_->hide();
}

QImage TForm_EDIT::PageLook(const char* strip, int k) const {
    const double r = devicePixelRatioF();
    const QImage picture = Skin::Picture(QString("TForm_EDIT.") + strip, r);
    // The start is rounded from the full product, not from k rounded widths, so rounding does not
    // add up. At r = 1.5, look 2 starts at pixel 297, while two widths of 149 would give 298.
    QImage look =
        picture.copy(std::lround(99 * k * r), 0, std::lround(99 * r), std::lround(46 * r));
    look.setDevicePixelRatio(picture.devicePixelRatio());
    return look;
}

void TForm_EDIT::ShowPageLooks() {
    auto look = [this](TKuvImage* button, const char* strip, int k) {
        button->SetPicture(PageLook(strip, k));
    };
    // Look 2 is the page on show, look 0 the other one.
    look(cropButton_, "Image1", cropPageActive_ ? 2 : 0);
    look(effectButton_, "Image2", effectPageActive_ ? 2 : 0);
}

void TForm_EDIT::Crop_buttonMouseDown() {
    effectPage_->hide();
    cropPage_->show();
    cropPageActive_ = true;
    effectPageActive_ = false;
    ShowPageLooks();
    image32_->SetBandVisible(true);
    image32_->SetBandInteractive(true);
    // Without a frame only the page switches; there is nothing yet to fit a rectangle to.
    if (!working_.Width) return;
    MeasurePicture();
    if (TDVDItem* item = Item()) PlaceStoredBand(*item);
    ComputeAndStoreCrop();
}

// The fit depends on the frame size, the view size and the pixel aspect. After any of them changes
// it must be measured again before a rectangle is turned into a crop or back.
void TForm_EDIT::MeasurePicture() {
    fit_ = edit::FitPicture(working_.Width, working_.Height, image32_->width(), image32_->height(),
                            pixelAspect_);
}

// Right and Bottom are edges counted from the picture's left and top, not margins, so they run up
// to the full width and height like the sizes do.
void TForm_EDIT::SetCropRanges() {
    nedit_[static_cast<int>(TCropField::Left)]->SetRange(0, working_.Width);
    nedit_[static_cast<int>(TCropField::Right)]->SetRange(0, working_.Width);
    nedit_[static_cast<int>(TCropField::Top)]->SetRange(0, working_.Height);
    nedit_[static_cast<int>(TCropField::Bottom)]->SetRange(0, working_.Height);
    neditX_->SetRange(0, working_.Width);
    neditY_->SetRange(0, working_.Height);
}

// The measuring comes before the placing, because the stored crop is turned into a view rectangle
// through fit_.
void TForm_EDIT::PrepareCrop(const TDVDItem& item) {
    SetCropRanges();
    MeasurePicture();
    PlaceStoredBand(item);
}

void TForm_EDIT::PlaceStoredBand(const TDVDItem& item) {
    PlaceBand(edit::RectFor(item, fit_));
    // The stored values are exact; the rectangle on screen is only as fine
    // as a view pixel, so opening the window again changes no crop.
    if (edit::HasStoredCrop(item)) exactCrop_ = item.CropRect;
}

// Takes a rectangle in view coordinates and forgets the exact crop, so a caller that knows the
// exact values must set exactCrop_ after this call, not before.
void TForm_EDIT::PlaceBand(const edit::TRealRect& rect) {
    exactCrop_.reset();
    image32_->SetBand(edit::KeepInside(rect, fit_));
}

edit::TRealRect TForm_EDIT::CropBand() const { return image32_->Band(); }

// Brings the three forms of the crop into line: computed_ for the next render, the six fields, and
// the item. Without a valid fit it changes none of them, so the item keeps the crop it had.
void TForm_EDIT::ComputeAndStoreCrop() {
    if (!fit_.Valid()) return;
    const edit::TRealRect band = image32_->Band();
    // The exact values win because reading them back off the rectangle would round them: if a
    // 1920-pixel frame is shown 320 wide, one view pixel covers 6 source pixels.
    computed_ = exactCrop_ ? *exactCrop_ : edit::ComputeCrop(band, fit_);
    const edit::TCropFields fields = edit::FieldsOf(computed_, working_.Width, working_.Height);
    nedit_[static_cast<int>(TCropField::Left)]->SetValue(fields.Values.Left);
    nedit_[static_cast<int>(TCropField::Right)]->SetValue(fields.Values.Right);
    nedit_[static_cast<int>(TCropField::Top)]->SetValue(fields.Values.Top);
    nedit_[static_cast<int>(TCropField::Bottom)]->SetValue(fields.Values.Bottom);
    neditX_->SetValue(fields.Width);
    neditY_->SetValue(fields.Height);
    if (TDVDItem* item = Item())
        edit::StoreCrop(*item, computed_, fields, band, fit_, working_.Width, working_.Height);
}

// Rebuilds the whole crop from the four fields, lets ApplyTypedField settle it around the edge
// just typed, and writes all four back, since the others may have been adjusted too. The rectangle
// then follows the fields.
void TForm_EDIT::NEditChange(TCropField which) {
    if (!fit_.Valid()) return;
    edit::TCrop f;
    f.Left = nedit_[static_cast<int>(TCropField::Left)]->Value();
    f.Right = nedit_[static_cast<int>(TCropField::Right)]->Value();
    f.Top = nedit_[static_cast<int>(TCropField::Top)]->Value();
    f.Bottom = nedit_[static_cast<int>(TCropField::Bottom)]->Value();
    const int typed = nedit_[static_cast<int>(which)]->Value();
    f = edit::ApplyTypedField(f, which, typed, working_.Width, working_.Height);
    nedit_[static_cast<int>(TCropField::Left)]->SetValue(f.Left);
    nedit_[static_cast<int>(TCropField::Right)]->SetValue(f.Right);
    nedit_[static_cast<int>(TCropField::Top)]->SetValue(f.Top);
    nedit_[static_cast<int>(TCropField::Bottom)]->SetValue(f.Bottom);
    PlaceBand(edit::RectFromFields(f, fit_));
    // Must follow PlaceBand, which drops the exact crop; the other way round the typed numbers
    // would be recomputed from the rectangle.
    exactCrop_ = f;
    // RenderPreview stores the crop itself. During playback the crop is only stored here and no
    // render is asked for.
    if (Playing())
        ComputeAndStoreCrop();
    else
        RenderPreview();
}

// The near edge stays and the far edge moves: with Left at 100, a Width of 500 sets Right to 600
// and goes on as if 600 had been typed there.
void TForm_EDIT::SizeFieldChange(bool width) {
    if (!fit_.Valid()) return;
    // A size is its far edge moved: Right = Left + Width, Bottom = Top + Height.
    const TCropField far = width ? TCropField::Right : TCropField::Bottom;
    const TCropField near = width ? TCropField::Left : TCropField::Top;
    edit::TNumberField* size = width ? neditX_ : neditY_;
    const int edge = nedit_[static_cast<int>(near)]->Value() + size->Value();
    nedit_[static_cast<int>(far)]->SetValue(edge);
    NEditChange(far);
}

// The fit's own rectangle is the whole picture as placed in the view, so the band covers all of
// it; the render then stores that crop.
void TForm_EDIT::bsSkinButton6Click() {
    PlaceBand({double(fit_.Left), double(fit_.Top), double(fit_.Right), double(fit_.Bottom)});
    RenderPreview();
}

// Scans the file the window's decoder has open, turns the bars found into a crop in source pixels,
// and then follows the same path as typed fields: rectangle, exact crop, store or render.
void TForm_EDIT::AutoCropClick() {
    const TDVDItem* item = Item();
    if (!fit_.Valid() || !item || decoder_.FileName().empty()) return;
    media::TBlackBars bars;
    {
        // A reader of its own: the window's keeps its place.
        BusyState busy(*this);
        // Lives only in this block, as does the busy state, so the controls are given back before
        // the fields and the rectangle are written.
        media::TFFDecoder reader;
        // A TrimEnd that is not past TrimStart counts as no end: with both at 0 the scan runs to
        // editDuration_.
        if (reader.LoadFile(decoder_.FileName()))
            bars = media::DetectBlackBars(
                reader, item->TrimStart,
                item->TrimEnd > item->TrimStart ? item->TrimEnd : editDuration_);
    }
    const edit::TCrop crop = edit::CropFromBars(bars, working_.Width, working_.Height);
    for (TCropField f : {TCropField::Left, TCropField::Right, TCropField::Top, TCropField::Bottom})
        nedit_[static_cast<int>(f)]->SetValue(f == TCropField::Left    ? crop.Left
                                              : f == TCropField::Right ? crop.Right
                                              : f == TCropField::Top   ? crop.Top
                                                                       : crop.Bottom);
    PlaceBand(edit::RectFromFields(crop, fit_));
    exactCrop_ = crop;
    if (Playing())
        ComputeAndStoreCrop();
    else
        RenderPreview();
}

// Sets the band directly, not through PlaceBand, because a resize needs ClipInside, which is told
// which edges moved. The exact crop is dropped so that the mouse's rectangle counts. During
// playback only the band moves here; the next ComputeAndStoreCrop reads it.
void TForm_EDIT::CropBandDragged(const edit::TRealRect& proposed, bool resize, bool movedLeft,
                                 bool movedTop) {
    if (!fit_.Valid()) return;
    exactCrop_.reset();
    image32_->SetBand(resize ? edit::ClipInside(proposed, fit_, movedLeft, movedTop)
                             : edit::KeepInside(proposed, fit_));
    if (!Playing()) RenderPreview();
}

// With no frame or no renderer it returns before the crop is stored as well. Otherwise the crop
// comes first, because the request takes computed_ and the item's CropEnabled from it.
void TForm_EDIT::RenderPreview() {
    if (!working_.Width || !renderer_) return;
    ComputeAndStoreCrop();
    const TDVDItem* item = Item();
    edit::TPreviewRequest request;
    // One copy serves every request until the frame changes, so dragging a slider does not copy
    // the picture again. The worker needs a copy because this thread decodes the next frame into
    // working_.
    if (!workingShared_) {
        auto copy = std::make_shared<effects::TFastBMP>();
        copy->Assign(working_);
        workingShared_ = std::move(copy);
    }
    request.Frame = workingShared_;
    request.Cropped = item && item->CropEnabled;
    request.Crop = computed_;
    // Effects and flips are read from the controls, rotation and grayscale from the item, so a
    // handler that changes one of the latter must write the item before it calls this.
    request.Settings = edit::SettingsOf(SliderValues());
    request.FlipVertical = speed1_->isChecked();
    request.MirrorHorizontal = speed2_->isChecked();
    request.Rotation = item ? item->Rotation : 0;
    request.Grayscale = item && item->Grayscale;
    request.PixelAspect = pixelAspect_;
    requestSerial_ = renderer_->Submit(std::move(request));
}
