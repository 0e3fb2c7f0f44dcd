// TForm_EDIT's effect page: twelve tabs of label, number field, slider and
// Restore, the old-film line list, the two flip buttons and the page switch.
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include "edit/editviews.h"
#include "edit/editwindow.h"
#include "widgets/skin.h"

// Builds one tab per effect row and makes the slider the single source of each effect's value.
// Typing, Restore and loading an item all just move the slider; its change signal then reaches
// SliderChange, which updates the field and renders. The row number ties a table row to its
// slider, its field and its entry in lastSlider_.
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
        label->setText(Skin::Drawable(QString::fromUtf8(r.Label), effectPage_->font()));
        label->setGeometry(8, 14, 90, 20);
        auto* field = new edit::TNumberField(edit::kFieldMin, edit::kFieldMax, tab);
        field->setObjectName(r.Field);
        field->setGeometry(100, 14, 50, 20);
        auto* slider = new QSlider(Qt::Horizontal, tab);
        slider->setObjectName(r.Slider);
        slider->setGeometry(160, 14, 360, 20);
        slider->setRange(r.Min, r.Max);
        slider->setSingleStep(r.Step);
        slider->setPageStep(r.Step);
        // Set before the signals are connected, so building the page starts no render.
        slider->setValue(0);
        auto* restore = new QPushButton("Restore", tab);
        restore->setAutoDefault(false);
        restore->setObjectName(r.Restore);
        restore->setGeometry(530, 12, 70, 24);
        effectPage_->addTab(tab, r.Tab);
        sliders_[row] = slider;
        fields_[row] = field;
        // A slider reports only real changes, as the row's handler expects.
        connect(slider, &QSlider::valueChanged, this, [this, row] { SliderChange(row); });
        connect(field, &edit::TNumberField::Typed, this, [this, row] { FieldChange(row); });
        connect(restore, &QPushButton::clicked, this, [this, row] { RestoreClick(row); });
    }
    effectPage_->setCurrentIndex(0);
    lastSlider_.fill(0);
}

edit::TEffectValues TForm_EDIT::SliderValues() const {
    edit::TEffectValues v{};
    for (int row = 0; row < edit::kEffectCount; ++row) v[row] = sliders_[row]->value();
    return v;
}

void TForm_EDIT::SliderChange(int row) {
    const int value = sliders_[row]->value();
    if (value == lastSlider_[row]) return;
    lastSlider_[row] = value;
    // While the flag is up, FieldChange ignores the field, so a value written here is not sent
    // back to the slider.
    sliderSync_ = true;
    fields_[row]->SetValue(value);
    sliderSync_ = false;
    // The line list is rebuilt before the render that follows. With no picture the width is 0, so
    // 1 is passed instead.
    if (row == edit::kOldFilmRow && renderer_)
        renderer_->RebuildLines(value, std::max(working_.Width, 1));
    RenderPreview();
}

// With a slider that ends at 100, typing 150 moves it to 100 and SliderChange rewrites the field
// as 100. If it already stood at 100, no signal comes and the field keeps 150.
void TForm_EDIT::FieldChange(int row) {
    if (sliderSync_) return;
    // The slider clamps; an unchanged slider leaves the field as typed.
    sliders_[row]->setValue(edit::ClampToSlider(row, fields_[row]->Value()));
}

void TForm_EDIT::RestoreClick(int row) { sliders_[row]->setValue(0); }

void TForm_EDIT::SetSliderValue(int row, int value) {
    sliders_[row]->setValue(edit::ClampToSlider(row, value));
}

// Each slider that really changes runs SliderChange, so with a picture present, loading can submit
// several previews, one per changed row.
void TForm_EDIT::LoadSliders(const TDVDItem& item) {
    const edit::TEffectValues values = edit::ValuesOf(item);
    for (int row = 0; row < edit::kEffectCount; ++row) SetSliderValue(row, values[row]);
}

void TForm_EDIT::StoreSliders(TDVDItem& item) const { edit::StoreValues(item, SliderValues()); }

// Clicking the pressed button again releases it and leaves both up, which means no flip.
void TForm_EDIT::SpeedButton1Click() {
    // One group that may be all up: at most one flip is down.
    if (speed1_->isChecked()) speed2_->setChecked(false);
    RenderPreview();
}

void TForm_EDIT::SpeedButton2Click() {
    if (speed2_->isChecked()) speed1_->setChecked(false);
    RenderPreview();
}

void TForm_EDIT::Effect_buttonMouseDown() {
    cropPage_->hide();
    effectPage_->show();
    effectPage_->raise();
    // Only the band's display and handling stop here; RenderPreview still reads it for the crop.
    image32_->SetBandVisible(false);
    image32_->SetBandInteractive(false);
    cropPageActive_ = false;
    effectPageActive_ = true;
    // Called last because it picks the button pictures from the two flags just set.
    ShowPageLooks();
}
