// The edit window's arithmetic without a window: the timeline and its
// markers, typed times, the crop geometry and fields, the effect rows, and
// the preview render thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "edit/cropgeometry.h"
#include "edit/effects/effects.h"
#include "edit/effectsliders.h"
#include "edit/previewrenderer.h"
#include "edit/trimtimeline.h"

using namespace edit;

namespace {

// Each byte is (x * 7 + y * 3 + c * 50) & 255, so neighbouring pixels, rows and channels all
// differ and a cut or flip that is off by one shows up in a byte comparison. The result depends on
// nothing but the size, so tests can call this twice and treat the two pictures as equal input.
effects::TFastBMP Gradient(int w, int h) {
    effects::TFastBMP bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                bmp.Rows[y][3 * x + c] = static_cast<uint8_t>((x * 7 + y * 3 + c * 50) & 255);
    return bmp;
}

// Compares row by row through Rows and only the 3 * Width picture bytes of each, so nothing is
// assumed about how rows follow one another in memory. Sizes are compared first because the loop
// reads b with a's dimensions.
bool SamePixels(const effects::TFastBMP& a, const effects::TFastBMP& b) {
    if (a.Width != b.Width || a.Height != b.Height) return false;
    for (int y = 0; y < a.Height; ++y)
        if (std::memcmp(a.Rows[y], b.Rows[y], 3 * static_cast<size_t>(a.Width)) != 0) return false;
    return true;
}

}  // namespace

TEST(Timeline, FreshItemPutsTheMarkersAtBothEnds) {
    const int64_t d = 5'000'000;
    TTimeline line(d);
    EXPECT_EQ(line.StartLeft(0), 11);
    EXPECT_EQ(line.EndLeft(d), 722);
    // The bar starts 10 pixels right of the start marker's left edge (11 + 10 = 21) and ends 2
    // pixels right of the end marker's (722 + 2 = 724), which makes it 703 wide, the full line.
    const TBar bar = TTimeline::Bar(line.StartLeft(0), line.EndLeft(d));
    EXPECT_EQ(bar.Left, 21);
    EXPECT_EQ(bar.Left + bar.Width, 724);
}

TEST(Timeline, PlacesAndTimesAgreeForBothMarkers) {
    // None of these durations is a multiple of 703, so a pixel never stands for a whole number of
    // microseconds. The round trip pixel to time to pixel must still come back to the same pixel,
    // or a marker would creep each time its place was worked out again from its time.
    for (int64_t d : {1'000'000LL, 5'000'000LL, 7'263'000LL, 3'600'000'000LL}) {
        TTimeline line(d);
        // 11 + 19 * 37 = 714, so this loop lands exactly on the far end of the start marker's
        // scale. The end marker's loop stops at 688, which is why 722 is checked on its own below.
        for (int x = 11; x <= 714; x += 37) EXPECT_EQ(line.StartLeft(line.StartTime(x)), x) << d;
        for (int x = 22; x <= 722; x += 37) EXPECT_EQ(line.EndLeft(line.EndTime(x)), x) << d;
        EXPECT_EQ(line.EndTime(722), d);
        EXPECT_EQ(line.StartTime(11), 0);
        // The bar ends where the end time lies on the start marker's scale.
        for (int64_t t : {d / 3, d / 2, d}) {
            // With the bar ending 2 pixels past the end marker's left edge, this asks for the end
            // marker to stand 8 pixels right of where the start marker would for the same time: at
            // t = d, 722 against 714.
            const TBar bar = TTimeline::Bar(11, line.EndLeft(t));
            EXPECT_EQ(bar.Left + bar.Width, line.StartLeft(t) + 10);
        }
    }
}

TEST(Timeline, ALongerLineSpansTheWholeItem) {
    const int64_t d = 7'263'000;
    for (int width : {703, 977, 1873}) {
        TTimeline line(d, width);
        // The extra width is added to the right-hand limits only; the start stays at 11. For 1873
        // it is 1170, so the end marker's last place is 722 + 1170 = 1892.
        const int extra = width - 703;
        EXPECT_EQ(line.EndLast(), 722 + extra) << width;
        EXPECT_EQ(line.StartLeft(0), 11) << width;
        EXPECT_EQ(line.EndLeft(d), 722 + extra) << width;
        EXPECT_EQ(line.EndTime(line.EndLast()), d) << width;
        // Half the item is half the line, whatever its length.
        EXPECT_NEAR(line.StartLeft(d / 2), 11 + width / 2.0, 1) << width;
        for (int x = 11; x <= 714 + extra; x += 53)
            EXPECT_EQ(line.StartLeft(line.StartTime(x)), x) << width;
        // DragEnd takes the last allowed place as its fourth argument. A longer line has to pass
        // its own EndLast(), since without it the drag stops at the designed 722, as the
        // DragLimits cases show.
        EXPECT_EQ(TTimeline::DragEnd(100, 300, 5000, line.EndLast()), 722 + extra) << width;
    }
    // Never shorter than the designed line.
    EXPECT_EQ(TTimeline(d, 300).Width(), 703);
}

TEST(Timeline, ZeroDurationDividesByNothing) {
    TTimeline line(0);
    EXPECT_EQ(line.StartLeft(0), 11);
    // The expected value is Duration() and not a literal 0, so the test holds for whatever length
    // the line takes on when it is given none.
    EXPECT_EQ(line.StartTime(400), line.Duration());
}

// The markers keep 11 pixels between their left edges, whichever one is dragged: the start stops
// at 300 - 11 = 289 and the end at 100 + 11 = 111. At 11 and 22 they already touch that limit, so
// the start cannot move right at all. dx counts from the place the marker had when passed in, not
// from the last move.
TEST(Timeline, DragLimits) {
    struct Case {
        bool start;
        int startLeft, endLeft, dx, expected;
    } cases[] = {
        {true, 100, 300, 50, 150},   // free move
        {true, 100, 300, 500, 289},  // onto the end marker: 11 left of it
        {true, 100, 300, -500, 11},  // not left of 11
        {true, 11, 22, 5, 11},       // no room at all
        {false, 100, 300, 50, 350},   {false, 100, 300, 900, 722},  // never past 722
        {false, 100, 300, -900, 111},                               // 11 right of the start
        {false, 711, 722, 30, 722},
    };
    for (const Case& c : cases) {
        const int got = c.start ? TTimeline::DragStart(c.startLeft, c.endLeft, c.dx)
                                : TTimeline::DragEnd(c.startLeft, c.endLeft, c.dx);
        EXPECT_EQ(got, c.expected) << c.start << " " << c.startLeft << " " << c.dx;
    }
}

TEST(Timeline, PlayedBarGrowsFromTheSpanStart) {
    TTimeline line(7'030'000);  // 10 ms per pixel
    // 7'030'000 microseconds over 703 pixels is 10'000 per pixel, so one second past the span
    // start is 100 pixels. The next line has a position before the span start, where the width
    // must be 0 and not -50.
    EXPECT_EQ(line.PlayWidth(2'000'000, 1'000'000), 100);
    EXPECT_EQ(line.PlayWidth(500'000, 1'000'000), 0);
}

// The text needs at least 8 characters and exactly three parts, split by colons or spaces.
// "ab:cd:ef" and the eight blanks are long enough, so they fail on their content.
// 99999999999999999 hours would be about 3.6e26 microseconds, far beyond int64_t, and must give no
// value instead of a wrapped one. A negative seconds part does parse, so callers have to check the
// range themselves.
TEST(TypedTime, Texts) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {
        {"00:00:00", 0},
        {"00:00:10", 10'000'000},
        {"00:01:30", 90'000'000},
        {"01:00:00", 3'600'000'000LL},
        {"00:00:02.5", 2'500'000},
        {"00 00 02.5", 2'500'000},
        {"1:00:00", std::nullopt},      // 7 characters
        {"0:0:2.5", std::nullopt},      // too short
        {"00:00:00:00", std::nullopt},  // four parts
        {"00:0x:00", std::nullopt},
        {"00:-1:000", std::nullopt},  // a part of -1
        {"00:00:-2.0", -2'000'000},   // negative: the field decides
        {"99999999999999999:00:00", std::nullopt},
        {"nan:00:00", std::nullopt},
        {"inf:00:00", std::nullopt},
        {"1e308:00:00", std::nullopt},
        {"ab:cd:ef", std::nullopt},
        {"        ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseTimeText(c.text), c.value) << c.text;
}

// The Start and End fields show tenths, cut, and read back as shown.
TEST(Timeline, TimesShowTenths) {
    const struct {
        int64_t time;
        const char* text;
    } cases[] = {{0, "00:00:00.0"},         {7'908'000, "00:00:07.9"},
                 {7'999'999, "00:00:07.9"}, {3'723'400'000LL, "01:02:03.4"},
                 {-5, "00:00:00.0"},        {100'000, "00:00:00.1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TimeTenthsText(c.time), c.text) << c.time;
        // The typed text gives back the time cut to a tenth, not the time itself: 7'908'000 /
        // 100'000 is 79, which reads back as 7'900'000. The max comes first because a negative
        // time is shown as zero.
        EXPECT_EQ(ParseTimeText(c.text), std::max<int64_t>(c.time, 0) / 100'000 * 100'000);
    }
}

TEST(CropGeometry, FitsAndCentresTheFrame) {
    // The height limits here: 720 * 227 / 576 = 283.75, rounded to 284, and (362 - 284) / 2 = 39
    // is left free on each side. The scales come from the rounded size, so ScaleX (2.535) and
    // ScaleY (2.537) differ slightly and must not be swapped.
    const TPictureFit fit = FitPicture(720, 576, 362, 227);
    EXPECT_EQ(fit.Left, 39);
    EXPECT_EQ(fit.Right, 323);
    EXPECT_EQ(fit.Top, 0);
    EXPECT_EQ(fit.Bottom, 227);
    EXPECT_DOUBLE_EQ(fit.ScaleX, 720.0 / 284);
    EXPECT_DOUBLE_EQ(fit.ScaleY, 576.0 / 227);
    // Wide frames fill the width; tiny frames are enlarged.
    const TPictureFit wide = FitPicture(1280, 720, 362, 227);
    EXPECT_EQ(wide.Right - wide.Left, 362);
    EXPECT_EQ(wide.Bottom - wide.Top, 204);  // 720 x 362 / 1280 = 203.6
    // (227 - 204) / 2 is 11.5, and the odd pixel goes below the picture.
    EXPECT_EQ(wide.Top, 11);
    const TPictureFit tiny = FitPicture(32, 32, 362, 227);
    EXPECT_EQ(tiny.Right - tiny.Left, 227);
    // A frame without width has no scale, so the fit reports itself invalid; callers must ask
    // Valid() before using it.
    EXPECT_FALSE(FitPicture(0, 10, 362, 227).Valid());
}

TEST(CropGeometry, WholeViewIsTheWholeFrame) {
    const TPictureFit fit = FitPicture(720, 576, 362, 227);
    TDVDItem item;
    // An item with no stored crop gets the whole picture area as its rectangle, not the whole
    // view: 39 to 323, without the empty margins.
    const TRealRect rect = RectFor(item, fit);  // no crop stored yet
    EXPECT_EQ(rect.Left, 39);
    EXPECT_EQ(rect.Right, 323);
    const TCrop crop = ComputeCrop(TRealRect{0, 0, 362, 227}, fit);  // larger: cut
    EXPECT_EQ(crop.Left, 0);
    EXPECT_EQ(crop.Right, 720);
    EXPECT_EQ(crop.Top, 0);
    EXPECT_EQ(crop.Bottom, 576);
    StoreCrop(item, crop, FieldsOf(crop, 720, 576), rect, fit, 720, 576);
    // Enabled and stored are separate answers. A crop that covers the whole frame is remembered,
    // yet it does not switch cropping on.
    EXPECT_FALSE(item.CropEnabled);
    EXPECT_TRUE(HasStoredCrop(item));
}

TEST(CropGeometry, MovingTheRectangleChangesTheStoredCrop) {
    const TPictureFit fit = FitPicture(720, 576, 362, 227);
    TDVDItem item;
    TRealRect rect{100, 50, 200, 150};
    TCrop crop = ComputeCrop(rect, fit);
    StoreCrop(item, crop, FieldsOf(crop, 720, 576), rect, fit, 720, 576);
    EXPECT_TRUE(item.CropEnabled);
    const TRectInts before = item.CropRect, band = item.CropBand;
    // View to source takes off the picture's left margin before scaling: 100 - 39 = 61, and 61 *
    // 720 / 284 = 154.6, stored as 155.
    EXPECT_EQ(before.Left, static_cast<int>(std::nearbyint(61 * 720.0 / 284)));
    rect = KeepInside({130, 60, 230, 160}, fit);
    crop = ComputeCrop(rect, fit);
    StoreCrop(item, crop, FieldsOf(crop, 720, 576), rect, fit, 720, 576);
    EXPECT_NE(item.CropRect.Left, before.Left);
    EXPECT_NE(item.CropBand.Left, band.Left);
    // A move must not resize the crop. Rounding each edge by itself gives 155 to 408 before and
    // 231 to 484 after, 253 wide both times.
    EXPECT_EQ(item.CropRect.Right - item.CropRect.Left, before.Right - before.Left);
}

TEST(CropGeometry, TheRectangleStaysInsideThePicture) {
    const TPictureFit fit = FitPicture(720, 576, 362, 227);
    // KeepInside shifts the rectangle and keeps its size: it reaches 77 past the right edge at
    // 323, so 300 to 400 becomes 223 to 323. ClipInside, used further down for resizing, cuts the
    // edge that sticks out and leaves the others where they are.
    const TRealRect moved = KeepInside({300, 200, 400, 300}, fit);  // dragged out to the right
    EXPECT_DOUBLE_EQ(moved.Right, 323);
    EXPECT_DOUBLE_EQ(moved.Left, 223);
    EXPECT_DOUBLE_EQ(moved.Bottom, 227);
    const TRealRect outside = KeepInside({-500, -500, -400, -400}, fit);
    EXPECT_DOUBLE_EQ(outside.Left, 39);
    EXPECT_DOUBLE_EQ(outside.Top, 0);
    const TCrop crop = ComputeCrop(outside, fit);
    EXPECT_GT(crop.Right, crop.Left);
    EXPECT_GT(crop.Bottom, crop.Top);
    // A resize past the edge is cut there; a collapse keeps a minimum size.
    const TRealRect grown = ClipInside({20, -5, 200, 100}, fit, true, true);
    EXPECT_DOUBLE_EQ(grown.Left, 39);
    EXPECT_DOUBLE_EQ(grown.Top, 0);
    // The right edge (120) has been pulled past the left one (150). The result must still be at
    // least 4 wide, so a later ComputeCrop does not get an inverted rectangle.
    const TRealRect collapsed = ClipInside({150, 50, 120, 60}, fit, false, false);
    EXPECT_GE(collapsed.Width(), 4);
}

TEST(CropGeometry, TypedFields) {
    struct Case {
        TCropField which;
        TCrop before;
        int typed;
        TCrop after;
    } cases[] = {
        // Left, Right, Top, Bottom
        {TCropField::Left, {0, 704, 0, 576}, 700, {684, 704, 0, 576}},
        {TCropField::Right, {0, 720, 0, 576}, 5, {0, 20, 0, 576}},
        {TCropField::Left, {0, 720, 0, 576}, 100, {100, 720, 0, 576}},
        {TCropField::Left, {0, 720, 0, 576}, 5000, {700, 720, 0, 576}},    // clamped, then 20 apart
        {TCropField::Right, {710, 720, 0, 576}, 715, {710, 720, 0, 576}},  // no room: clamped
        {TCropField::Top, {0, 720, 0, 100}, 95, {0, 720, 80, 100}},
        {TCropField::Bottom, {0, 720, 300, 576}, 305, {0, 720, 300, 320}},
        {TCropField::Top, {0, 720, 0, 576}, -40, {0, 720, 0, 576}},
    };
    // Only the typed edge may move; the opposite one is the same before and after in each case.
    // The typed number is first clamped to the frame, then held 20 from the other edge: 5000
    // becomes 720, then 700. With Left at 710 the gap would need 730, outside the frame, so Right
    // ends at 720 and the gap is given up.
    for (const Case& c : cases) {
        const TCrop got = ApplyTypedField(c.before, c.which, c.typed, 720, 576);
        EXPECT_EQ(got.Left, c.after.Left) << c.typed;
        EXPECT_EQ(got.Right, c.after.Right) << c.typed;
        EXPECT_EQ(got.Top, c.after.Top) << c.typed;
        EXPECT_EQ(got.Bottom, c.after.Bottom) << c.typed;
    }
}

TEST(CropGeometry, FieldsPlaceTheRectangleBack) {
    const TPictureFit fit = FitPicture(720, 576, 362, 227);
    const TCrop fields{100, 600, 50, 500};
    // RectFromFields and ComputeCrop are inverses up to rounding, so the tolerance of 3 leaves
    // room for about one view pixel and no more.
    const TCrop back = ComputeCrop(RectFromFields(fields, fit), fit);
    // One view pixel is about 2.5 source pixels.
    EXPECT_NEAR(back.Left, 100, 3);
    EXPECT_NEAR(back.Right, 600, 3);
    EXPECT_NEAR(back.Top, 50, 3);
    EXPECT_NEAR(back.Bottom, 500, 3);
}

TEST(CropGeometry, CutCopiesTheArea) {
    const effects::TFastBMP frame = Gradient(40, 30);
    const effects::TFastBMP cut = CutCrop(frame, TCrop{5, 25, 3, 13});
    ASSERT_EQ(cut.Width, 20);
    ASSERT_EQ(cut.Height, 10);
    // Three bytes per pixel: the cut starts 5 * 3 = 15 bytes into a source row and is 20 * 3 = 60
    // bytes long. Right and Bottom are exclusive, hence 25 - 5 = 20 columns.
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(0, std::memcmp(cut.Rows[y], frame.Rows[y + 3] + 15, 60)) << y;
    // Left equals Right, and Top lies below the 30 rows. The cut falls back to one pixel at the
    // nearest valid place, column 10 of the last row, so the caller never gets a picture without
    // pixels.
    const effects::TFastBMP thin = CutCrop(frame, TCrop{10, 10, 40, 20});  // empty and outside
    EXPECT_EQ(thin.Width, 1);
    EXPECT_EQ(thin.Height, 1);
    EXPECT_EQ(0, std::memcmp(thin.Rows[0], frame.Rows[29] + 30, 3));
}

TEST(EffectRows, ClampingAndFields) {
    const auto& rows = EffectRows();
    EXPECT_STREQ(rows[0].Tab, "Brightness");
    EXPECT_STREQ(rows[kOldFilmRow].Tab, "Old Film");
    // The field itself cuts at the top only: "300" gives 255, while -10 passes through. The lower
    // end depends on the row, so a typed value has to go through ClampToSlider with its row index
    // before it reaches a slider.
    EXPECT_EQ(ClampToSlider(0, *FieldValue("300")), 255);
    EXPECT_EQ(FieldValue("300"), 255);
    EXPECT_EQ(FieldValue("-10"), -10);    // the field takes it ...
    EXPECT_EQ(ClampToSlider(3, -10), 0);  // ... the Mosaic slider does not
    EXPECT_EQ(FieldValue("2.5"), 2);
    EXPECT_EQ(FieldValue("abc"), std::nullopt);
    EXPECT_EQ(FieldValue(""), std::nullopt);
    EXPECT_EQ(FieldValue("-"), std::nullopt);
    // Both points agree with whole-number division by 4. The renderer test below expects the same
    // 7 lines in the state for an amount of 30.
    EXPECT_EQ(OldFilmLineCount(4), 1);
    EXPECT_EQ(OldFilmLineCount(30), 7);
}

TEST(EffectRows, ValuesGoToTheirOwnFields) {
    TDVDItem item;
    TEffectValues values;
    // Each row gets a different number, so two fields swapped in StoreValues or SettingsOf cannot
    // cancel out; with equal values a swap would pass unseen.
    for (int i = 0; i < kEffectCount; ++i) values[i] = i + 1;
    StoreValues(item, values);
    EXPECT_EQ(item.Brightness, 1);
    EXPECT_EQ(item.Contrast, 2);
    EXPECT_EQ(item.Mosaic, 4);
    EXPECT_EQ(item.OldFilm, 9);
    EXPECT_EQ(item.Blue, 12);
    // Reading everything back also covers the rows that are not named above.
    EXPECT_EQ(ValuesOf(item), values);
    const effects::TEffectSettings s = SettingsOf(values);
    EXPECT_EQ(s.Saturation, 3);
    EXPECT_EQ(s.Noise, 8);
    EXPECT_EQ(s.Green, 11);
}

TEST(PreviewRenderer, TheLastRequestIsAlwaysRendered) {
    effects::TRendererState state;
    std::mutex lock;
    std::vector<uint64_t> serials;
    effects::TFastBMP last;
    // The callback holds references to lock, serials and last. They are declared before the
    // renderer and are therefore destroyed after it, an order to keep when editing this test.
    TPreviewRenderer renderer(state, [&](effects::TFastBMP&& picture, uint64_t serial, double) {
        std::lock_guard<std::mutex> guard(lock);
        serials.push_back(serial);
        last = std::move(picture);
    });
    uint64_t serial = 0;
    // 103 requests go in without waiting for any of them. The test does not ask for 103 pictures,
    // so requests may be skipped; it asks that the last one is delivered and that no older picture
    // arrives after a newer one.
    for (int v = -255; v <= 255; v += 5) {
        TPreviewRequest request;
        request.Frame = std::make_shared<effects::TFastBMP>(Gradient(320, 180));
        request.Settings.Brightness = v;
        request.Cropped = true;
        request.Crop = {10, 310, 20, 160};
        serial = renderer.Submit(std::move(request));
    }
    renderer.WaitIdle();
    EXPECT_FALSE(renderer.Busy());
    // Take the lock only after WaitIdle: the callback needs it too, and holding it while waiting
    // would leave both sides stuck.
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_FALSE(serials.empty());
    EXPECT_EQ(serials.back(), serial);
    EXPECT_TRUE(std::is_sorted(serials.begin(), serials.end()));
    // The same request rendered here gives the same picture.
    effects::TRendererState other;
    TPreviewRequest again;
    again.Frame = std::make_shared<effects::TFastBMP>(Gradient(320, 180));
    again.Settings.Brightness = 255;
    again.Cropped = true;
    again.Crop = {10, 310, 20, 160};
    const effects::TFastBMP expected = TPreviewRenderer::Render(other, again);
    EXPECT_EQ(expected.Width, 300);
    EXPECT_TRUE(SamePixels(last, expected));
}

TEST(PreviewRenderer, FlipsAndLinesReachTheState) {
    effects::TRendererState state;
    effects::TFastBMP got;
    // The callback writes got without a lock, so the order matters: one Submit, then WaitIdle, and
    // only then are got and state read.
    TPreviewRenderer renderer(state,
                              [&](effects::TFastBMP&& p, uint64_t, double) { got = std::move(p); });
    renderer.RebuildLines(30, 64);
    TPreviewRequest request;
    request.Frame = std::make_shared<effects::TFastBMP>(Gradient(64, 48));
    request.FlipVertical = true;
    renderer.Submit(std::move(request));
    renderer.WaitIdle();
    EXPECT_EQ(state.Lines.size(), 7u);
    EXPECT_TRUE(state.FlipVertical);
    effects::TFastBMP flipped = Gradient(64, 48);
    effects::FlipRows(flipped);
    EXPECT_TRUE(SamePixels(got, flipped));
}

namespace {

TEST(PreviewRenderer, TurnsComeAfterTheCropAndTurnThePixelShape) {
    // 4 x 2 with one marked pixel at the top left.
    effects::TFastBMP frame(4, 2);
    // The 12 bytes are one row of 4 pixels. Clearing them first matters because the check below
    // wants 0 at each pixel but the marked one.
    for (int y = 0; y < 2; ++y) std::memset(frame.Rows[y], 0, 12);
    frame.Rows[0][0] = frame.Rows[0][1] = frame.Rows[0][2] = 255;
    struct Case {
        int degrees;
        int width, height;
        // Turns are clockwise. At 90 degrees (x, y) goes to (height - 1 - y, x), so (0, 0) lands
        // on (1, 0); at 270 it goes to (y, width - 1 - x), which is (0, 3).
        int x, y;  // where the marked pixel lands
    } cases[] = {{0, 4, 2, 0, 0}, {90, 2, 4, 1, 0}, {180, 4, 2, 3, 1}, {270, 2, 4, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        effects::TRendererState state;
        TPreviewRequest request;
        auto copy = std::make_shared<effects::TFastBMP>();
        copy->Assign(frame);
        request.Frame = copy;
        request.Rotation = c.degrees;
        request.PixelAspect = 2;
        const effects::TFastBMP got = TPreviewRenderer::Render(state, request);
        ASSERT_EQ(got.Width, c.width);
        ASSERT_EQ(got.Height, c.height);
        for (int y = 0; y < got.Height; ++y)
            for (int x = 0; x < got.Width; ++x)
                EXPECT_EQ(got.Rows[y][3 * x], (x == c.x && y == c.y) ? 255 : 0) << x << "," << y;
        // Render writes the turned pixel shape back into the request it is given: a quarter turn
        // makes 2 into 1 / 2, a half turn leaves it. That is why each case builds a new request; a
        // width of 2 marks the quarter turns.
        EXPECT_DOUBLE_EQ(request.PixelAspect, c.width == 2 ? 0.5 : 2);
    }
}

// The first pair of bars comes off the sides and the second off top and bottom, while the fields
// hold edge positions: 46 and 360 - 46 = 314. In the last case 360 - 2 * 176 leaves only 8 rows,
// so the bars are ignored.
TEST(CropGeometry, BarsBecomeTheCropFields) {
    EXPECT_EQ(edit::CropFromBars({0, 0, 46, 46, true}, 640, 360), (edit::TCrop{0, 640, 46, 314}));
    EXPECT_EQ(edit::CropFromBars({80, 80, 0, 0, true}, 640, 360), (edit::TCrop{80, 560, 0, 360}));
    EXPECT_EQ(edit::CropFromBars({}, 640, 360), (edit::TCrop{0, 640, 0, 360}));
    // Bars that would leave a sliver keep the whole frame.
    EXPECT_EQ(edit::CropFromBars({0, 0, 176, 176, true}, 640, 360), (edit::TCrop{0, 640, 0, 360}));
}

}  // namespace
