// The effect page's twelve rows: each a tab with a label, a number field, a
// slider and a Restore button, bound to one effect field of the item. The
// table, the clamping and the copies between sliders and items live here;
// the window only builds controls from the table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "edit/effects/renderer.h"
#include "sources/dvditem.h"

namespace edit {

struct TEffectRow {
    const char* Tab;      // "Brightness"
    const char* Label;    // "Brightness："
    const char* Field;    // number field's name
    const char* Slider;   // slider's name
    const char* Restore;  // Restore button's name
    int Min;
    int Max;
    int Step;
    int32_t TDVDItem::*Value;  // the item's field
};

constexpr int kEffectCount = 12;
constexpr int kOldFilmRow = 8;
// The number fields' range, the same on every row.
constexpr int kFieldMin = -255;
constexpr int kFieldMax = 255;

// In tab order: Brightness, Contrast, Saturation, Mosaic, Blur, Sharpen,
// Emboss, Noise, Old Film, Red, Green, Blue.
const std::array<TEffectRow, kEffectCount>& EffectRows();

using TEffectValues = std::array<int, kEffectCount>;

// A value as the row's slider takes it.
int ClampToSlider(int row, int value);
// A typed text as a number field takes it: a number to the nearest integer,
// clamped to the field's range; nothing for a text that is no number.
std::optional<int> FieldValue(const std::string& text, int min = kFieldMin, int max = kFieldMax);

TEffectValues ValuesOf(const TDVDItem& item);
void StoreValues(TDVDItem& item, const TEffectValues& values);
effects::TEffectSettings SettingsOf(const TEffectValues& values);

// The old-film slider's line count: (value div 5) + 1.
inline int OldFilmLineCount(int value) { return value / 5 + 1; }

}  // namespace edit
