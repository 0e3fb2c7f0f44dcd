/*
 * Converts between a crop in source pixels and the rectangle that shows it in the view. FitPicture
 * yields the offsets and scales that the conversions depend on; a dragged rectangle is bounded by
 * KeepInside or ClipInside, turned into source pixels by ComputeCrop, and kept by StoreCrop
 * together with the scales it was made at. RectFor goes the other way, from a stored item back to
 * a rectangle. Typed field values and detected black bars give a crop directly, and CutCrop copies
 * a crop's pixels out of a frame.
 */
#include "edit/cropgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "edit/trimtimeline.h"

namespace edit {

TPictureFit FitPicture(int frameWidth, int frameHeight, int viewWidth, int viewHeight,
                       double pixelAspect) {
    TPictureFit fit;
    // The returned fit is empty, so Valid() is false, but its scales are 1 and can still be
    // divided by.
    if (frameWidth < 1 || frameHeight < 1 || viewWidth < 1 || viewHeight < 1) return fit;
    // Written as a negation so that NaN, too, falls back to square pixels.
    if (!(pixelAspect > 0)) pixelAspect = 1;
    const double shownWidth = frameWidth * pixelAspect;
    // A 720 x 576 frame with pixel aspect 64/45 is shown 1024 wide. In a 512 x 384 view the width
    // fills: h = 576 * 512 / 1024 = 288, Top = 48, ScaleX = 1.40625 and ScaleY = 2.
    int w = viewWidth, h = viewHeight;
    // The side that fills the view keeps the view's size; the other follows.
    if (shownWidth * viewHeight > static_cast<double>(frameHeight) * viewWidth)
        h = static_cast<int>(RoundEven(static_cast<double>(frameHeight) * viewWidth / shownWidth));
    else
        w = static_cast<int>(RoundEven(shownWidth * viewHeight / frameHeight));
    // An extremely thin frame can round to 0 here, and the scales below divide by w and h.
    w = std::max(w, 1);
    h = std::max(h, 1);
    fit.Left = (viewWidth - w) / 2;
    fit.Top = (viewHeight - h) / 2;
    fit.Right = fit.Left + w;
    fit.Bottom = fit.Top + h;
    fit.ScaleX = static_cast<double>(frameWidth) / w;
    fit.ScaleY = static_cast<double>(frameHeight) / h;
    return fit;
}

namespace {

// One direction of KeepInside.
void Contain(double& lo, double& hi, double min, double max, double minSize) {
    // The lower bound is cut to the room because std::clamp needs ordered bounds, and a picture
    // may be narrower than minSize. With a picture of 0 to 100, a band of 90 to 120 keeps its size
    // of 30 and moves to 70 to 100.
    const double room = max - min;
    double size = std::clamp(hi - lo, std::min(minSize, room), room);
    lo = std::clamp(lo, min, max - size);
    hi = lo + size;
}

// The dragged edge gives way first, but at the picture's edge the other one must move too. With a
// maximum of 100 and a size of 4, 98 to 99 dragged by hi becomes 96 to 100.
void Clip(double& lo, double& hi, double min, double max, bool movedLo, double minSize) {
    lo = std::clamp(lo, min, max);
    hi = std::clamp(hi, min, max);
    const double size = std::min(minSize, max - min);
    if (hi - lo >= size) return;
    if (movedLo) {
        lo = std::max(min, hi - size);
        hi = lo + size;
    } else {
        hi = std::min(max, lo + size);
        lo = hi - size;
    }
}

}  // namespace

TRealRect KeepInside(const TRealRect& rect, const TPictureFit& fit, double minSize) {
    if (!fit.Valid()) return rect;
    TRealRect r = rect;
    Contain(r.Left, r.Right, fit.Left, fit.Right, minSize);
    Contain(r.Top, r.Bottom, fit.Top, fit.Bottom, minSize);
    return r;
}

TRealRect ClipInside(const TRealRect& rect, const TPictureFit& fit, bool movedLeft, bool movedTop,
                     double minSize) {
    if (!fit.Valid()) return rect;
    TRealRect r = rect;
    // An edge dragged past its opposite would otherwise give a negative size, which Clip would
    // widen to the minimum.
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    Clip(r.Left, r.Right, fit.Left, fit.Right, movedLeft, minSize);
    Clip(r.Top, r.Bottom, fit.Top, fit.Bottom, movedTop, minSize);
    return r;
}

TCrop ComputeCrop(const TRealRect& rect, const TPictureFit& fit) {
    // Edges are rounded to whole view pixels before scaling. With Left = 0 and ScaleX = 1.40625,
    // an edge at 100.3 becomes 100, then 140.625, then 141. Left and top are bounded only from
    // below, right and bottom only from above, so the rectangle should already lie within the
    // picture.
    const int64_t l0 = RoundEven(rect.Left), t0 = RoundEven(rect.Top);
    const int64_t r0 = std::min<int64_t>(RoundEven(rect.Right), fit.Right);
    const int64_t b0 = std::min<int64_t>(RoundEven(rect.Bottom), fit.Bottom);
    const int64_t l = std::max<int64_t>(0, l0 - fit.Left), r = r0 - fit.Left;
    const int64_t t = std::max<int64_t>(0, t0 - fit.Top), b = b0 - fit.Top;
    TCrop crop;
    crop.Left = static_cast<int32_t>(RoundEven(l * fit.ScaleX));
    crop.Right = static_cast<int32_t>(RoundEven(r * fit.ScaleX));
    crop.Top = static_cast<int32_t>(RoundEven(t * fit.ScaleY));
    crop.Bottom = static_cast<int32_t>(RoundEven(b * fit.ScaleY));
    return crop;
}

TCropFields FieldsOf(const TCrop& crop, int frameWidth, int frameHeight) {
    TCropFields f;
    f.Values.Left = std::clamp(crop.Left, 0, std::max(frameWidth, 0));
    f.Values.Right = std::clamp(crop.Right, 0, std::max(frameWidth, 0));
    f.Values.Top = std::clamp(crop.Top, 0, std::max(frameHeight, 0));
    f.Values.Bottom = std::clamp(crop.Bottom, 0, std::max(frameHeight, 0));
    // The size fields show the computed crop's size, as the rectangle says.
    f.Width = crop.Right - crop.Left;
    f.Height = crop.Bottom - crop.Top;
    return f;
}

void StoreCrop(TDVDItem& item, const TCrop& computed, const TCropFields& fields,
               const TRealRect& rect, const TPictureFit& fit, int frameWidth, int frameHeight) {
    // Only the sizes are compared, so a crop as large as the frame leaves cropping off.
    item.CropEnabled = frameWidth != computed.Right - computed.Left ||
                       frameHeight != computed.Bottom - computed.Top;
    item.CropScaleX = fit.ScaleX;
    item.CropScaleY = fit.ScaleY;
    item.CropView = computed;
    item.CropRect = fields.Values;
    item.CropBand.Left = static_cast<int32_t>(RoundEven(rect.Left));
    item.CropBand.Right = static_cast<int32_t>(RoundEven(rect.Right));
    item.CropBand.Top = static_cast<int32_t>(RoundEven(rect.Top));
    item.CropBand.Bottom = static_cast<int32_t>(RoundEven(rect.Bottom));
}

bool HasStoredCrop(const TDVDItem& item) {
    // A crop without width or without height counts as none.
    return item.CropView.Left != item.CropView.Right && item.CropView.Top != item.CropView.Bottom;
}

TRealRect RectFor(const TDVDItem& item, const TPictureFit& fit) {
    if (!HasStoredCrop(item))
        return {double(fit.Left), double(fit.Top), double(fit.Right), double(fit.Bottom)};
    // The band was stored in the view pixels of its own fit; a view of
    // another size (the window resized) places the same source crop.
    if (std::abs(item.CropScaleX - fit.ScaleX) > 1e-9 ||
        std::abs(item.CropScaleY - fit.ScaleY) > 1e-9)
        return KeepInside(RectFromFields(item.CropView, fit), fit);
    const TRectInts& b = item.CropBand;
    return KeepInside({double(b.Left), double(b.Top), double(b.Right), double(b.Bottom)}, fit);
}

namespace {

// What the rule of a field wants it set to, if anything.
std::optional<int> RuleOf(const TCrop& f, TCropField which) {
    // A gap of exactly 10 already triggers the rule, which opens it to 20, so a value it sets
    // passes the next check unless the clamp cuts it short.
    switch (which) {
        case TCropField::Left:
            if (!(f.Right - 10 > f.Left)) return f.Right - 20;
            break;
        case TCropField::Right:
            if (f.Left + 10 >= f.Right) return f.Left + 20;
            break;
        case TCropField::Top:
            if (!(f.Bottom - 10 > f.Top)) return f.Bottom - 20;
            break;
        case TCropField::Bottom:
            if (f.Top + 10 >= f.Bottom) return f.Top + 20;
            break;
    }
    return {};
}

}  // namespace

TCrop ApplyTypedField(TCrop f, TCropField which, int value, int frameWidth, int frameHeight) {
    const bool across = which == TCropField::Left || which == TCropField::Right;
    const int limit = std::max(across ? frameWidth : frameHeight, 0);
    // Refers into the by-value copy, so RuleOf sees each change while the opposite field stays as
    // it was.
    int32_t& field = which == TCropField::Left    ? f.Left
                     : which == TCropField::Right ? f.Right
                     : which == TCropField::Top   ? f.Top
                                                  : f.Bottom;
    field = std::clamp(value, 0, limit);
    // A value set by the rule runs the rule once more; a value the clamp
    // leaves unchanged is no change and ends it.
    for (int round = 0; round < 4; ++round) {
        const std::optional<int> next = RuleOf(f, which);
        if (!next) break;
        // With Right 8, a typed Left of 5 asks for -12 and becomes 0; the next round asks for -12
        // again, the clamp gives 0 and the loop ends with a gap of 8.
        const int clamped = std::clamp(*next, 0, limit);
        if (clamped == field) break;
        field = clamped;
    }
    return f;
}

// Undoes ComputeCrop's offset and scale without rounding, so the edges may fall between view
// pixels.
TRealRect RectFromFields(const TCrop& f, const TPictureFit& fit) {
    return {f.Left / fit.ScaleX + fit.Left, f.Top / fit.ScaleY + fit.Top,
            f.Right / fit.ScaleX + fit.Left, f.Bottom / fit.ScaleY + fit.Top};
}

effects::TFastBMP CutCrop(const effects::TFastBMP& frame, const TCrop& crop) {
    const int w = std::max(crop.Right - crop.Left, 1), h = std::max(crop.Bottom - crop.Top, 1);
    effects::TFastBMP out(w, h);
    if (frame.Width < 1 || frame.Height < 1) return out;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = frame.Rows[std::clamp(crop.Top + y, 0, frame.Height - 1)];
        uint8_t* dst = out.Rows[y];
        const int x0 = crop.Left, x1 = crop.Left + w;
        // A row wholly inside the frame is copied at once, at 3 bytes a pixel. Otherwise each
        // column is clamped: with Left = -2, the first three pixels all come from column 0.
        if (x0 >= 0 && x1 <= frame.Width) {
            std::memcpy(dst, src + 3 * x0, 3 * static_cast<size_t>(w));
            continue;
        }
        for (int x = 0; x < w; ++x)
            std::memcpy(dst + 3 * x, src + 3 * std::clamp(x0 + x, 0, frame.Width - 1), 3);
    }
    return out;
}

TCrop CropFromBars(const media::TBlackBars& bars, int frameWidth, int frameHeight) {
    // TCrop is initialised in the order Left, Right, Top, Bottom, unlike TRealRect. Bars of 72
    // above and below a 720 x 576 frame give 0, 720, 72, 504.
    TCrop crop{bars.Left, frameWidth - bars.Right, bars.Top, frameHeight - bars.Bottom};
    if (crop.Right - crop.Left < 16 || crop.Bottom - crop.Top < 16)
        crop = {0, frameWidth, 0, frameHeight};
    return crop;
}

}  // namespace edit
