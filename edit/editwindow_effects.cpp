// TForm_EDIT's effect page: twelve tabs of label, number field, slider and
// Restore, the old-film line list, the two flip buttons and the page switch.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include "edit/editviews.h"
#include "edit/editwindow.h"
#include "widgets/skin.h"

namespace {
// The effect rows' captions (edit/effectsliders.cpp), for the translations.
[[maybe_unused]] constexpr const char* kRowCaptions[] = {
    QT_TRANSLATE_NOOP("TForm_EDIT", "Brightness"), QT_TRANSLATE_NOOP("TForm_EDIT", "Brightness："),
    QT_TRANSLATE_NOOP("TForm_EDIT", "Contrast"),   QT_TRANSLATE_NOOP("TForm_EDIT", "Contrast："),
    QT_TRANSLATE_NOOP("TForm_EDIT", "Saturation"), QT_TRANSLATE_NOOP("TForm_EDIT", "Saturation："),
    QT_TRANSLATE_NOOP("TForm_EDIT", "Mosaic"),     QT_TRANSLATE_NOOP("TForm_EDIT", "Mosaic："),
    QT_TRANSLATE_NOOP("TForm_EDIT", "Blur"),       QT_TRANSLATE_NOOP("TForm_EDIT", "Blur："),
    QT_TRANSLATE_NOOP("TForm_EDIT", "Sharpen"),    QT_TRANSLATE_NOOP("TForm_EDIT", "Sharpen："),
    QT_TRANSLATE_NOOP("TForm_EDIT", "Emboss"),     QT_TRANSLATE_NOOP("TForm_EDIT", "Emboss："),
    QT_TRANSLATE_NOOP("TForm_EDIT", "Noise"),      QT_TRANSLATE_NOOP("TForm_EDIT", "Noise："),
    QT_TRANSLATE_NOOP("TForm_EDIT", "Old Film"),   QT_TRANSLATE_NOOP("TForm_EDIT", "Old Film："),
    QT_TRANSLATE_NOOP("TForm_EDIT", "Red"),        QT_TRANSLATE_NOOP("TForm_EDIT", "Red："),
    QT_TRANSLATE_NOOP("TForm_EDIT", "Green"),      QT_TRANSLATE_NOOP("TForm_EDIT", "Green："),
    QT_TRANSLATE_NOOP("TForm_EDIT", "Blue"),       QT_TRANSLATE_NOOP("TForm_EDIT", "Blue："),
};
}  // namespace

// Makes one tab per effect row; the row number is the shared index into sliders_, fields_ and
// lastSlider_. The slider holds the value: typing and Restore both move it, and its change signal
// runs SliderChange, which does the rest.
void TForm_EDIT::buildEffectPage() {
    effectPage_ = new QTabWidget(this);
    effectPage_->setObjectName("EFFECT_PAGE");
    effectPage_->setGeometry(111, 465, 625, 85);
    effectPage_->setFont(Skin::Font(10));
    const auto& rows = edit::EffectRows();
    for (int row = 0; row < edit::kEffectCount; ++row) {
        const edit::TEffectRow& r = rows[row];
        auto* tab = new QWidget;
        auto* label = new QLabel(tab);
        label->setText(Skin::Drawable(tr(r.Label), effectPage_->font()));
        label->setGeometry(8, 14, 90, 20);
        // All rows share this field range, while each slider has its own; FieldChange fits the
        // typed number to the slider.
        auto* field = new edit::TNumberField(edit::kFieldMin, edit::kFieldMax, tab);
        field->setObjectName(r.Field);
        field->setGeometry(100, 14, 50, 20);
        auto* slider = new QSlider(Qt::Horizontal, tab);
        slider->setObjectName(r.Slider);
        slider->setGeometry(160, 14, 360, 20);
        slider->setRange(r.Min, r.Max);
        slider->setSingleStep(r.Step);
        // The same as the single step, so a click beside the handle moves no further than an arrow
        // key.
        slider->setPageStep(r.Step);
        // Range and value are set before the signals are connected, so building the page runs no
        // handler.
        slider->setValue(0);
        auto* restore = new QPushButton(tr("Restore"), tab);
        restore->setAutoDefault(false);
        restore->setObjectName(r.Restore);
        restore->setGeometry(530, 12, 70, 24);
        effectPage_->addTab(tab, tr(r.Tab));
        sliders_[row] = slider;
        fields_[row] = field;
        // A slider reports only real changes, as the row's handler expects.
        connect(slider, &QSlider::valueChanged, this, [this, row] { SliderChange(row); });
        connect(field, &edit::TNumberField::Typed, this, [this, row] { FieldChange(row); });
        connect(restore, &QPushButton::clicked, this, [this, row] { RestoreClick(row); });
    }
    // Added after the effect rows, so that an effect's tab index stays equal to its row.
    buildFilmTab();
    effectPage_->setCurrentIndex(0);
    // Matches the sliders' starting value, which SliderChange compares against.
    lastSlider_.fill(0);
}

edit::TEffectValues TForm_EDIT::SliderValues() const {
    edit::TEffectValues v{};
    for (int row = 0; row < edit::kEffectCount; ++row) v[row] = sliders_[row]->value();
    return v;
}

// Every way of changing an effect ends here: the field is updated, the film lines are rebuilt if
// needed, and a render is asked for. The item is not written; StoreSliders does that.
void TForm_EDIT::SliderChange(int row) {
    const int value = sliders_[row]->value();
    if (value == lastSlider_[row]) return;
    lastSlider_[row] = value;
    // Keeps FieldChange from answering this write and setting the slider a second time.
    sliderSync_ = true;
    fields_[row]->SetValue(value);
    sliderSync_ = false;
    // The line list is made for a frame width and must be ready before the render that draws it.
    // With no frame loaded the width is 0, so 1 is passed instead.
    if (row == edit::kOldFilmRow && renderer_)
        renderer_->RebuildLines(value, std::max(working_.Width, 1));
    RenderPreview();
}

// Take a slider that ends at 100 and a typed 300. From 50 the slider moves to 100 and SliderChange
// writes 100 into the field; if it already stood at 100 there is no signal, and the field keeps
// 300.
void TForm_EDIT::FieldChange(int row) {
    if (sliderSync_) return;
    // The slider clamps; an unchanged slider leaves the field as typed.
    sliders_[row]->setValue(edit::ClampToSlider(row, fields_[row]->Value()));
}

// Works through the slider's signal, so field and preview follow; at 0 already, nothing happens.
void TForm_EDIT::RestoreClick(int row) { sliders_[row]->setValue(0); }

void TForm_EDIT::SetSliderValue(int row, int value) {
    sliders_[row]->setValue(edit::ClampToSlider(row, value));
}

// Each row whose value differs from its slider runs SliderChange and asks for its own render;
// equal rows stay silent.
void TForm_EDIT::LoadSliders(const TDVDItem& item) {
    const edit::TEffectValues values = edit::ValuesOf(item);
    for (int row = 0; row < edit::kEffectCount; ++row) SetSliderValue(row, values[row]);
}

void TForm_EDIT::StoreSliders(TDVDItem& item) const { edit::StoreValues(item, SliderValues()); }

// Flip and mirror are free of each other: both down turn the picture over.
void TForm_EDIT::SpeedButton1Click() { RenderPreview(); }

// Needs no state of its own: RenderPreview reads both buttons' checked state.
void TForm_EDIT::SpeedButton2Click() { RenderPreview(); }

void TForm_EDIT::RotateButtonClick() {
    TDVDItem* item = Item();
    if (!item) return;
    // A turn the window doesn't know (a saved list's) starts again upright.
    const int now =
        item->Rotation == 90 || item->Rotation == 180 || item->Rotation == 270 ? item->Rotation : 0;
    // 270 wraps round to 0, and a stored 45 counts as 0 and becomes 90. RenderPreview reads the
    // turn from the item, so it is written first.
    item->Rotation = (now + 90) % 360;
    RenderPreview();
}

void TForm_EDIT::buildFilmTab() {
    auto* tab = new QWidget;
    auto label = [tab](const QString& text, int x) {
        auto* l = new QLabel(text, tab);
        l->setGeometry(x, 14, 70, 20);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    label(tr("Detelecine:"), 0);
    detelecineBox_ = new QComboBox(tab);
    detelecineBox_->setObjectName("DetelecineBox");
    // The order is that of TDetelecine: FilmChoiceChange casts the index straight to it, so moving
    // an entry changes what is stored. The denoise list is tied to TDenoise in the same way.
    detelecineBox_->addItems({tr("Auto"), tr("On"), tr("Off")});
    detelecineBox_->setToolTip(tr("Restore film frames from 3:2 pulled-down video"));
    detelecineBox_->setGeometry(74, 12, 70, 24);
    label(tr("Denoise:"), 150);
    denoiseBox_ = new QComboBox(tab);
    denoiseBox_->setObjectName("DenoiseBox");
    denoiseBox_->addItems({tr("Off"), tr("Light"), tr("Medium"), tr("Strong")});
    denoiseBox_->setGeometry(224, 12, 80, 24);
    deblockCheck_ = new QCheckBox(tr("Deblock"), tab);
    deblockCheck_->setObjectName("DeblockCheck");
    deblockCheck_->setGeometry(320, 12, 90, 24);
    grayscaleCheck_ = new QCheckBox(tr("Grayscale"), tab);
    grayscaleCheck_->setObjectName("GrayscaleCheck");
    grayscaleCheck_->setGeometry(420, 12, 100, 24);
    effectPage_->addTab(tab, tr("Film"));
    // Connected only once all four controls exist and are filled: adding the first entry already
    // changes a box's index, and the handler reads all four.
    for (QComboBox* box : {detelecineBox_, denoiseBox_})
        connect(box, &QComboBox::currentIndexChanged, this, &TForm_EDIT::FilmChoiceChange);
    for (QCheckBox* check : {deblockCheck_, grayscaleCheck_})
        connect(check, &QCheckBox::toggled, this, &TForm_EDIT::FilmChoiceChange);
}

void TForm_EDIT::LoadFilmChoices(const TDVDItem& item) {
    // Without this flag the first box to change would run FilmChoiceChange, which would copy the
    // boxes not yet filled over the item's own values.
    filmSync_ = true;
    auto place = [](QComboBox* box, int index) {
        // A stored value outside the list shows as the first entry; the item itself keeps it until
        // the user changes a box on this tab.
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
    };
    place(detelecineBox_, static_cast<int>(item.DetelecineMode));
    place(denoiseBox_, static_cast<int>(item.Denoise));
    deblockCheck_->setChecked(item.Deblock);
    grayscaleCheck_->setChecked(item.Grayscale);
    filmSync_ = false;
}

// Any one change writes all four choices to the item.
void TForm_EDIT::FilmChoiceChange() {
    if (filmSync_) return;
    TDVDItem* item = Item();
    if (!item) return;
    const bool greyBefore = item->Grayscale;
    item->DetelecineMode = static_cast<TDetelecine>(detelecineBox_->currentIndex());
    item->Denoise = static_cast<TDenoise>(denoiseBox_->currentIndex());
    item->Deblock = deblockCheck_->isChecked();
    item->Grayscale = grayscaleCheck_->isChecked();
    // Of the four, only grayscale is part of the preview request, so the others need no new
    // render.
    if (item->Grayscale != greyBefore) RenderPreview();
}

// Hides the rectangle but leaves its place and the stored crop alone; renders asked for from this
// page still compute and apply the crop.
void TForm_EDIT::Effect_buttonMouseDown() {
    cropPage_->hide();
    effectPage_->show();
    effectPage_->raise();
    image32_->SetBandVisible(false);
    image32_->SetBandInteractive(false);
    cropPageActive_ = false;
    effectPageActive_ = true;
    ShowPageLooks();
}
