/*
 * Keeps the twelve effect values moving between controls, item and renderer by row index. One
 * constant table gives each row its range and a member pointer into the item, so ValuesOf and
 * StoreValues can loop instead of naming fields. SettingsOf names its targets by hand and relies
 * on the same index order, so a row moved in the table must move there too.
 */
#include "edit/effectsliders.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "edit/trimtimeline.h"

namespace edit {

const std::array<TEffectRow, kEffectCount>& EffectRows() {
    // Built once, on the first call, so the returned reference stays valid for the rest of the
    // run.
    static const std::array<TEffectRow, kEffectCount> rows{{
        {"Brightness", "Brightness：", "bsSkinNumericEdit1", "bsSkinSlider1", "bsSkinButton1", -255,
         255, 10, &TDVDItem::Brightness},
        {"Contrast", "Contrast：", "Edit3", "bsSkinSlider3", "bsSkinButton3", -255, 255, 10,
         &TDVDItem::Contrast},
        {"Saturation", "Saturation：", "Edit4", "bsSkinSlider4", "bsSkinButton4", -255, 255, 10,
         &TDVDItem::Saturation},
        {"Mosaic", "Mosaic：", "bsSkinNumericEdit2", "bsSkinSlider2", "bsSkinButton2", 0, 30, 1,
         &TDVDItem::Mosaic},
        {"Blur", "Blur：", "Edit5", "bsSkinSlider5", "bsSkinButton5", 0, 10, 1, &TDVDItem::Blur},
        {"Sharpen", "Sharpen：", "edit6", "bsSkinSlider6", "bsSkinButton7", 0, 10, 1,
         &TDVDItem::Sharpen},
        {"Emboss", "Emboss：", "edit7", "bsSkinSlider7", "bsSkinButton8", 0, 10, 1,
         &TDVDItem::Emboss},
        {"Noise", "Noise：", "edit8", "bsSkinSlider8", "bsSkinButton9", 0, 255, 10,
         &TDVDItem::Noise},
        {"Old Film", "Old Film：", "edit9", "bsSkinSlider9", "bsSkinButton10", 0, 30, 1,
         &TDVDItem::OldFilm},
        {"Red", "Red：", "edit10", "bsSkinSlider10", "bsSkinButton11", -255, 255, 10,
         &TDVDItem::Red},
        {"Green", "Green：", "edit11", "bsSkinSlider11", "bsSkinButton12", -255, 255, 10,
         &TDVDItem::Green},
        {"Blue", "Blue：", "edit12", "bsSkinSlider12", "bsSkinButton13", -255, 255, 10,
         &TDVDItem::Blue},
    }};
    return rows;
}

int ClampToSlider(int row, int value) {
    // at() throws std::out_of_range for a row outside the table. Row 3 (Mosaic, 0 to 30) turns 45
    // into 30.
    const TEffectRow& r = EffectRows().at(row);
    return std::clamp(value, r.Min, r.Max);
}

std::optional<int> FieldValue(const std::string& text, int min, int max) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // Leftover characters refuse the text: "12abc" stops at 'a'. "1e999" reads as infinity and is
    // refused too.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return {};
    // An empty range clamps nothing; the value still fits an int.
    if (min > max) {
        // std::clamp needs its low bound not above its high one, so a reversed range is widened
        // first.
        min = std::numeric_limits<int>::min();
        max = std::numeric_limits<int>::max();
    }
    // Clamping comes before the conversion, so a huge number cannot overflow the int: 300 gives
    // 255 with the default range, and 2.5 gives 2.
    return static_cast<int>(RoundEven(std::clamp<double>(v, min, max)));
}

TEffectValues ValuesOf(const TDVDItem& item) {
    TEffectValues v{};
    for (int i = 0; i < kEffectCount; ++i) v[i] = item.*(EffectRows()[i].Value);
    return v;
}

void StoreValues(TDVDItem& item, const TEffectValues& values) {
    for (int i = 0; i < kEffectCount; ++i) item.*(EffectRows()[i].Value) = values[i];
}

effects::TEffectSettings SettingsOf(const TEffectValues& v) {
    effects::TEffectSettings s;
    s.Brightness = v[0];
    s.Contrast = v[1];
    s.Saturation = v[2];
    s.Mosaic = v[3];
    s.Blur = v[4];
    s.Sharpen = v[5];
    s.Emboss = v[6];
    s.Noise = v[7];
    s.OldFilm = v[8];
    s.Red = v[9];
    s.Green = v[10];
    s.Blue = v[11];
    return s;
}

}  // namespace edit
