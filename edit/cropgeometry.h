// The crop page's arithmetic: where a frame lies in the left picture view,
// the rubber-band rectangle (view pixels, real) turned into a crop in source
// pixels and stored on the item, the four number fields' typed rules, and
// cutting the crop out of a frame. No window here.
#pragma once

#include "edit/effects/fastbmp.h"
#include "media/blackbars.h"
#include "sources/dvditem.h"

namespace edit {

// A rectangle of real view pixels.
struct TRealRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
};

// The frame fitted into a view, keeping its aspect, enlarged or reduced, and
// centred: its place in view pixels and source pixels per view pixel. A
// frame of pixels that are not square (`pixelAspect` = pixel width over
// height, a DVD's) is fitted at the shape it is shown with.
struct TPictureFit {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    double ScaleX = 1, ScaleY = 1;
    bool Valid() const { return Right > Left && Bottom > Top; }
};
TPictureFit FitPicture(int frameWidth, int frameHeight, int viewWidth, int viewHeight,
                       double pixelAspect = 1);

// The crop in source pixels, as the item's groups keep it.
using TCrop = TRectInts;

// The rectangle kept inside the picture: a rectangle wider (higher) than the
// picture takes its width (height); then it is moved, not shrunk, to lie
// within it. `minSize` is the smallest width and height it may have.
TRealRect KeepInside(const TRealRect& rect, const TPictureFit& fit, double minSize = 4);
// A resize: each edge cut at the picture's edges, the size kept at least
// `minSize` by moving the edge that was dragged (`movedLeft`, `movedTop`).
TRealRect ClipInside(const TRealRect& rect, const TPictureFit& fit, bool movedLeft, bool movedTop,
                     double minSize = 4);

// The rectangle's edges turned into source pixels (the computed crop).
TCrop ComputeCrop(const TRealRect& rect, const TPictureFit& fit);

// The six fields as the window shows them: Left, Right, Top, Bottom clamped
// to the frame, Width = Right - Left, Height = Bottom - Top.
struct TCropFields {
    TCrop Values;
    int Width = 0;
    int Height = 0;
};
TCropFields FieldsOf(const TCrop& crop, int frameWidth, int frameHeight);

// Stores a computed crop on the item: CropEnabled, the scales, CropView,
// CropRect (the fields' values) and CropBand (the rectangle, to the nearest).
void StoreCrop(TDVDItem& item, const TCrop& computed, const TCropFields& fields,
               const TRealRect& rect, const TPictureFit& fit, int frameWidth, int frameHeight);

// True when the item has a crop stored (CropView not empty).
bool HasStoredCrop(const TDVDItem& item);
// Where the rectangle goes for an item: its CropBand, or the whole picture
// when it has none; inside the picture either way. A band stored at another
// scale (another view size) is placed from the crop in source pixels.
TRealRect RectFor(const TDVDItem& item, const TPictureFit& fit);

// Which field the user typed into.
enum class TCropField { Left, Right, Top, Bottom };
// A typed value and the rules that keep 10 pixels between opposite fields
// (Left 700 with Right 704 gives 684; Right 5 with Left 0 gives 20), each
// value clamped to the frame as the fields clamp. Returns all four values.
TCrop ApplyTypedField(TCrop fields, TCropField which, int value, int frameWidth, int frameHeight);
// The rectangle for four field values.
TRealRect RectFromFields(const TCrop& fields, const TPictureFit& fit);

// The preview's cut: the area (L, T) to (R, B) of `frame`, at least 1 x 1;
// places outside the frame repeat its edge pixels.
effects::TFastBMP CutCrop(const effects::TFastBMP& frame, const TCrop& crop);

// The crop that keeps all but the black bars of a frame (the crop fields'
// Left, Right, Top, Bottom); the whole frame when the bars would leave less
// than 16 pixels either way.
TCrop CropFromBars(const media::TBlackBars& bars, int frameWidth, int frameHeight);

}  // namespace edit
