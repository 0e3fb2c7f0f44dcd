/*
 * Checks the job list's display at three levels: plain functions for geometry and texts, images
 * that RenderList paints off screen, and a live TJobListView fed with made-up mouse, wheel and key
 * events. The view shares the list, the current row and the DVD flag with its owner, so a test
 * changes those directly, calls PaintBox1Paint to bring the view up to date, and reads the results
 * back from the same variables and from recorded signals. App() has to run before anything that
 * paints, measures text, makes a widget or installs a translation. Expected numbers are in pixels,
 * with rows 118 high, and trim times are in microseconds.
 */
#include "sources/listview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTranslator>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sources/itemrules.h"
#include "widgets/plaintext.h"
#include "widgets/skin.h"

using namespace listview;

namespace {

// Makes the one QApplication a process may have on the first call and hands out the same one
// afterwards. It keeps a reference to argc and uses argv for its whole life, so both are static.
// It is never deleted, so no widget or font cleanup runs during the program's exit.
QApplication& App() {
    static int argc = 1;
    static char name[] = "listview_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// An item with plain, short values that fit their places in a row uncut. Duration and TrimEnd are
// both 90,000,000 microseconds, so the output duration is 00:01:30, the same as the source text;
// tests that need an unusual row change single fields afterwards.
std::unique_ptr<TDVDItem> MakeItem(int n) {
    auto item = std::make_unique<TDVDItem>();
    item->Info.Width = 1280;
    item->Info.Height = 720;
    item->SourceWidth = 1280;
    item->SourceHeight = 720;
    item->SourceSizeText = "41.2 MB";
    item->DurationText = "00:01:30";
    item->SourceFormat = "MOV";
    item->OutputName = "holiday_mov_Output_" + std::to_string(n);
    item->OutputExt = ".mp4";
    item->OutputSizeText = "17.0 MB";
    item->OutputWidth = 640;
    item->OutputHeight = 480;
    item->Duration = 90'000'000;
    item->TrimEnd = 90'000'000;
    item->Checked = true;
    return item;
}

TJobList MakeList(int count) {
    TJobList list;
    for (int i = 0; i < count; ++i) list.push_back(MakeItem(i + 1));
    return list;
}

void Mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // Qt reports the buttons held after the event: the pressed one during a press, none after a
    // release. A move passes NoButton, which gives an empty set too.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent ev(type, QPointF(at), QPointF(at), QPointF(at), button, held, Qt::NoModifier);
    // sendEvent delivers at once, without the event loop, so a test can check the effect on the
    // next line and the event may live on the stack.
    QApplication::sendEvent(&w, &ev);
}

void Click(QWidget& w, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // A real pointer arrives before it presses. The move also brings the hand cursor up to date,
    // which one test reads after a click.
    Mouse(w, QEvent::MouseMove, at, Qt::NoButton);
    Mouse(w, QEvent::MouseButtonPress, at, button);
    Mouse(w, QEvent::MouseButtonRelease, at, button);
}

// A notch of an ordinary wheel is 120 in the angle delta; negative values scroll down. The pixel
// delta stays empty, so the view has only the angle to go by.
void Wheel(QWidget& w, int delta) {
    QWheelEvent ev(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &ev);
}

// The view with its state, as the main window will hold it.
struct Fixture {
    // The members are built in the order declared, so list, current and dvd exist before the view
    // that is handed them. The lambdas hold `this`, so a Fixture must stay where it was made and
    // not be copied or moved.
    explicit Fixture(int count) : list(MakeList(count)), view(list, current, dvd) {
        QObject::connect(&view, &TJobListView::RowSelected,
                         [this](int i) { selected.push_back(i); });
        QObject::connect(&view, &TJobListView::CheckToggled,
                         [this](int i) { toggled.push_back(i); });
        QObject::connect(&view, &TJobListView::ContextMenuRequested, [this](QPoint) { ++menus; });
    }
    TJobList list;
    int current = -1;
    bool dvd = false;
    TJobListView view;
    std::vector<int> selected, toggled;
    int menus = 0;
};

}  // namespace

TEST(ListGeometry, ScrollBarAndRange) {
    // The panel is count * 118 but at least the view's 276: two rows need 236 and get 276, three
    // need 354. The range is the panel less 275, the scroll bar's height, so 354 - 275 = 79 and
    // 826 - 275 = 551.
    struct Case {
        int count;
        bool shown;
        int panel;
        int maxScroll;
    } cases[] = {{0, false, 276, 0},
                 {1, false, 276, 0},
                 {2, false, 276, 0},
                 {3, true, 354, 79},
                 {7, true, 826, 551}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(ScrollBarShown(c.count), c.shown);
        EXPECT_EQ(PanelHeight(c.count), c.panel);
        EXPECT_EQ(MaxScroll(c.count), c.maxScroll);
    }
}

TEST(ListGeometry, FirstRowAndRowUnderMouse) {
    EXPECT_EQ(FirstVisibleRow(0).top, 0);
    EXPECT_EQ(FirstVisibleRow(0).index, 0);
    EXPECT_EQ(FirstVisibleRow(50).top, -50);
    EXPECT_EQ(FirstVisibleRow(50).index, 0);
    // 130 / 118 is 1, so row 1 is the first one seen, and its top lies at 118 - 130 = -12, above
    // the view's edge.
    EXPECT_EQ(FirstVisibleRow(130).top, -12);
    EXPECT_EQ(FirstVisibleRow(130).index, 1);
    struct Case {
        int y, scroll, row;
    } cases[] = {{80, 50, 1}, {0, 0, 0}, {117, 0, 0}, {118, 0, 1}, {67, 50, 0}, {275, 79, 3}};
    for (const Case& c : cases) EXPECT_EQ(RowAt(c.y, c.scroll), c.row) << c.y << "+" << c.scroll;
}

TEST(ListGeometry, CheckBoxHits) {
    struct Case {
        QPoint at;
        int scroll, count;
        // Inside a row the box takes x 17 to 51 and y 37 to 71, both ends included; the cases
        // stand on those edges and one pixel outside. Scrolling is added first: y 110 at scroll 50
        // is 160, which is 42 inside row 1, a hit. With y 50 it is 100 in row 0, below the box.
        bool hit;
    } cases[] = {
        {{17, 37}, 0, 1, true},   {{51, 71}, 0, 1, true},   {{16, 50}, 0, 1, false},
        {{52, 50}, 0, 1, false},  {{30, 36}, 0, 1, false},  {{30, 72}, 0, 1, false},
        {{30, 160}, 0, 2, true},  {{30, 160}, 0, 1, false},  // below the last row
        {{30, 110}, 50, 2, true}, {{30, 50}, 50, 2, false}, {{100, 50}, 0, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnCheckBox(c.at, c.scroll, c.count), c.hit)
            << c.at.x() << "," << c.at.y() << " scroll " << c.scroll << " count " << c.count;
}

TEST(ListGeometry, ProgressBar) {
    struct Case {
        // The full bar is 522 wide and the width is rounded to the nearest pixel: 1 % is 5.22, so
        // 5, and 99 % is 516.78, so 517. Values outside 0 to 100 are held to that range.
        int progress, width, end;
    } cases[] = {{0, 0, 2},
                 {50, 261, 263},
                 {100, 522, 524},
                 {1, 5, 7},
                 {99, 517, 519},
                 // An item that says more than done still ends at its row's end.
                 {2544, 522, 524},
                 {-3, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(ProgressWidth(c.progress), c.width);
        const QRect r = ProgressRect(c.progress, 118);
        EXPECT_EQ(r.x(), 2);
        // The end is x + width because QRect::right() gives the last pixel inside, one less than
        // the edge meant here.
        EXPECT_EQ(r.x() + r.width(), c.end);
        EXPECT_EQ(r.y(), 118 + 98);
        EXPECT_EQ(r.y() + r.height(), 118 + 112);
    }
}

TEST(ListTexts, FormatCaptionResolutionDuration) {
    EXPECT_EQ(OutputFormatText(".mp4"), "MP4");
    EXPECT_EQ(OutputFormatText(".MKV"), "MKV");
    EXPECT_EQ(OutputFormatText(""), "Unknow");
    // The dot is what marks an extension: without it even a known name gives the fallback text.
    EXPECT_EQ(OutputFormatText("mp4"), "Unknow");

    TDVDItem item;
    item.Title = 5;
    // The index counts from 0 and the caption from 1, so 2 shows as "Item 3". In DVD mode the
    // item's own Title is used and the index plays no part.
    EXPECT_EQ(ItemCaption(item, 2, false), "Item 3");
    EXPECT_EQ(ItemCaption(item, 2, true), "Title 5");

    item.Info.Width = 720;
    item.Info.Height = 576;
    item.SourceWidth = 704;
    item.SourceHeight = 480;
    item.OutputWidth = -1;
    // The two source sizes differ on purpose: the source text takes Info, 720x576, while an output
    // width of -1 falls back to SourceWidth and SourceHeight, 704x480.
    EXPECT_EQ(SourceResolutionText(item), "720x576");
    {
        // A copy, so that the audio flag does not reach the checks on `item` that follow.
        TDVDItem song = item;
        song.AudioOnly = true;
        EXPECT_EQ(SourceResolutionText(song), "") << "a song has no picture to size";
    }
    EXPECT_EQ(OutputResolutionText(item), "704x480");
    item.OutputWidth = 320;
    item.OutputHeight = 240;
    EXPECT_EQ(OutputResolutionText(item), "320x240");

    item.TrimStart = 30'000'000;
    item.TrimEnd = 5'430'000'000;
    // The length is the trimmed span: 5430 s - 30 s = 5400 s, an hour and a half.
    EXPECT_EQ(OutputDurationText(item), "01:30:00");
    item.OutputName = "a_b_Output_1";
    item.OutputExt = ".avi";
    EXPECT_EQ(OutputFileNameText(item), "Output File Name:a_b_Output_1.avi");
}

TEST(ListTexts, WhatTheRowNamesAndAudioOnlyOutputs) {
    TDVDItem item;
    item.OutputName = "a_b_Output_1";
    item.OutputExt = ".dvd";
    item.NextOutputFile = "a_b_Output_1_pal_dvd.mpg";
    EXPECT_EQ(OutputFileNameText(item), "Output File Name:a_b_Output_1_pal_dvd.mpg");
    // Three sources for the name, the later set here winning: OutputName with OutputExt, then
    // NextOutputFile, then the file really written, shown without its folder.
    item.WrittenFile = "/out/a_b_Output_1_(new_1)_pal_dvd.mpg";
    EXPECT_EQ(OutputFileNameText(item), "Output File Name:a_b_Output_1_(new_1)_pal_dvd.mpg");

    // 0 is not the same as -1: it says there is no picture and gives an empty text, where -1 falls
    // back to the source's size.
    item.OutputWidth = 0;
    item.OutputHeight = 0;
    EXPECT_EQ(OutputResolutionText(item), "") << "an audio-only output has no picture size";
}

// Every size text up to "999.99 GB" keeps a gap before "Duration:", and the
// duration still ends inside its column, whole.
TEST(ListTexts, SizeAndDurationNeverRunTogether) {
    App();
    for (const char* size :
         {"0.0 MB", "972.15 KB", "507.6 MB", "999.9 MB", "5.1 GB", "999.99 GB"}) {
        TJobList list = MakeList(1);
        list[0]->SourceSizeText = list[0]->OutputSizeText = size;
        list[0]->DurationText = "100:00:00";
        // 360,000 s is 100 hours, so the output column shows the same nine-character duration as
        // the source column.
        list[0]->TrimEnd = 360'000'000'000;
        const std::vector<RowField> fields = RowFields(*list[0], 0, false);
        // Both columns hold the same size text, so the x place is needed to tell them apart.
        // Nothing found gives a null rectangle, which the assertion below reports.
        const auto at = [&](const QString& text, int x) {
            for (const RowField& f : fields)
                if (f.full == text && f.rect.x() == x) return f.rect;
            return QRect();
        };
        struct Column {
            // Where the size starts, where the duration starts by design, and the first pixel past
            // the column. A long size may push the duration to the right of its design place, but
            // not past the end.
            int sizeX, designX, end;
        };
        for (const Column c : {Column{86, 160, 278}, Column{328, 402, 532}}) {
            const QRect sizeRect = at(QString("Size:") + size, c.sizeX);
            ASSERT_FALSE(sizeRect.isNull()) << size << " at " << c.sizeX;
            QRect duration;
            // The duration is looked for by its line and its column, not by an exact x, since its
            // x is the very thing that may have moved.
            for (const RowField& f : fields)
                if (f.full == "Duration:100:00:00" && f.rect.y() == sizeRect.y() &&
                    f.rect.x() > c.sizeX && f.rect.x() < c.end)
                    duration = f.rect;
            ASSERT_FALSE(duration.isNull()) << size << " at " << c.sizeX;
            EXPECT_GE(duration.x() - (sizeRect.right() + 1), 4) << size << " at " << c.sizeX;
            EXPECT_GE(duration.x(), c.designX);
            EXPECT_LE(duration.right() + 1, c.end) << size;
        }
        for (const RowField& f : fields) EXPECT_FALSE(f.Cut()) << f.full.toStdString();
    }
}

TEST(ListTexts, Marks) {
    TDVDItem none;
    EXPECT_EQ(MarkPlaces(none).effectsX, -1);
    EXPECT_EQ(MarkPlaces(none).cropX, -1);

    TDVDItem crop;
    crop.CropEnabled = true;
    EXPECT_EQ(MarkPlaces(crop).effectsX, -1);
    // 461 is the first place for a mark and 490 the second. Crop takes the first when it stands
    // alone and moves to the second when the effects mark is there; -1 stands for no mark.
    EXPECT_EQ(MarkPlaces(crop).cropX, 461);

    // Effects that cancel out in a sum are effects all the same.
    TDVDItem balanced;
    balanced.Brightness = 10;
    balanced.Contrast = -10;
    EXPECT_TRUE(HasEffects(balanced));
    EXPECT_EQ(MarkPlaces(balanced).effectsX, 461);

    TDVDItem both = balanced;
    both.CropEnabled = true;
    EXPECT_EQ(MarkPlaces(both).effectsX, 461);
    EXPECT_EQ(MarkPlaces(both).cropX, 490);

    // Pointers to members let one loop set each effect alone on a new item. The value is negative,
    // so a test for "greater than 0" in HasEffects would fail here.
    int TDVDItem::*fields[] = {&TDVDItem::Brightness, &TDVDItem::Mosaic, &TDVDItem::Contrast,
                               &TDVDItem::Saturation, &TDVDItem::Blur,   &TDVDItem::Sharpen,
                               &TDVDItem::Emboss,     &TDVDItem::Noise,  &TDVDItem::OldFilm,
                               &TDVDItem::Red,        &TDVDItem::Green,  &TDVDItem::Blue};
    for (auto field : fields) {
        TDVDItem one;
        one.*field = -3;
        EXPECT_TRUE(HasEffects(one));
    }
}

TEST(ListRender, EmptyListIsWhite) {
    App();
    TJobList list;
    const QImage img = RenderList(list, -1, false, 0);
    EXPECT_EQ(img.size(), QSize(555, 276));
    // Looks at every fifth pixel in both directions, and stops at the first wrong one so that a
    // bad image does not print thousands of failures.
    for (int y = 0; y < img.height(); y += 5)
        for (int x = 0; x < img.width(); x += 5) ASSERT_EQ(img.pixel(x, y), qRgb(255, 255, 255));
}

TEST(ListRender, ScrolledRowsMoveUp) {
    App();
    const TJobList list = MakeList(3);
    const QImage top = RenderList(list, 1, false, 0);
    const QImage scrolled = RenderList(list, 1, false, 50);
    EXPECT_EQ(scrolled.copy(0, 0, 555, 226), top.copy(0, 50, 555, 226));
    EXPECT_NE(scrolled, top);
}

// A long text over the bar (a failure's reason) is shown whole, ending with
// the bar; a short one stands where every item's does.
TEST(ListRender, TheTextOverTheBarStaysOnTheBar) {
    App();
    const QString longText = "Incomplete: only 5.9 s of 7.8 s could be read and written";
    for (const QString& text : {longText, QString("Waiting...")}) {
        SCOPED_TRACE(text.toStdString());
        TJobList list = MakeList(1);
        list[0]->Progress = 75;
        // The same row without its text. Pixels that differ from it are the text's ink, whatever
        // the bar's colours beneath.
        const QImage bare = RenderList(list, -1, false, 0);
        list[0]->ProgressText = text.toStdString();
        const QImage img = RenderList(list, -1, false, 0);
        // The text's ink on the row (white on the white beyond it can't be
        // told, so the row's width is where it is looked for).
        int left = 528, right = -1;
        for (int y = 96; y < 114; ++y)
            for (int x = 0; x < 528; ++x)
                if (img.pixel(x, y) != bare.pixel(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << "no text";
        // The bar ends at 524, so 523 is its last pixel. The long text must also come within 8 of
        // it, which leaves room for the blank edge of the last letter.
        EXPECT_LE(right, 523) << "runs past the bar";
        if (text == longText) {
            // Moved left far enough to end with the bar: nothing is cut.
            EXPECT_LT(left, 220);
            EXPECT_GE(right, 523 - 8);
        } else {
            // Two pixels of play, since a letter's ink need not begin exactly where the text is
            // placed.
            EXPECT_NEAR(left, 220, 2);
        }
    }
}

TEST(ListRender, ProgressFillEndsWhereItShould) {
    App();
    struct Case {
        int progress, end;
    } cases[] = {{50, 263}, {100, 524}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        TJobList list = MakeList(1);
        const QImage bare = RenderList(list, -1, false, 0);
        list[0]->Progress = c.progress;
        const QImage filled = RenderList(list, -1, false, 0);
        // Halfway down the bar, which runs from 98 to 112. The fill must change pixels 2 and end -
        // 1 and leave pixel 1 and those from end onward as they were.
        const int y = 105;
        EXPECT_NE(filled.pixel(2, y), bare.pixel(2, y));
        EXPECT_NE(filled.pixel(c.end - 1, y), bare.pixel(c.end - 1, y));
        for (int x = c.end; x < 528; ++x) ASSERT_EQ(filled.pixel(x, y), bare.pixel(x, y)) << x;
        EXPECT_EQ(filled.pixel(1, y), bare.pixel(1, y));
    }
    // The finished fill differs from the running one.
    TJobList list = MakeList(1);
    list[0]->Progress = 99;
    const QImage running = RenderList(list, -1, false, 0);
    list[0]->Progress = 100;
    // Pixel 100 lies inside both fills, as 99 % reaches 519, so a difference there can only come
    // from the fill's look and not from its length.
    EXPECT_NE(RenderList(list, -1, false, 0).pixel(100, 105), running.pixel(100, 105));
}

TEST(ListRender, CurrentRowAndCheckPictures) {
    App();
    TJobList list = MakeList(2);
    list[1]->Checked = false;
    const QImage img = RenderList(list, 0, false, 0);
    const struct {
        const char* name;
        int row;
    } checks[] = {{"check_yes_true", 0}, {"check_false", 1}};
    // The checked current row and an unchecked other row use different pictures. Each is looked
    // for at x 16 and 38 below its row's top, 36 pixels square.
    for (const auto& c : checks) {
        const QImage pic =
            Skin::Picture(QString::fromLatin1(c.name)).convertToFormat(QImage::Format_RGB32);
        const QImage drawn = img.copy(16, c.row * 118 + 38, 36, 36);
        // Compare where the picture is opaque; its corners may let the row show through.
        int same = 0, opaque = 0;
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 36; ++x)
                if (qAlpha(Skin::Picture(QString::fromLatin1(c.name)).pixel(x, y)) == 255) {
                    ++opaque;
                    same += drawn.pixel(x, y) == pic.pixel(x, y);
                }
        // Without this a picture with no opaque pixel would pass the next check with 0 equal to 0.
        EXPECT_GT(opaque, 0) << c.name;
        EXPECT_EQ(same, opaque) << c.name;
    }
}

TEST(ListView, ScrollBarFollowsTheCount) {
    App();
    Fixture two(2);
    two.view.PaintBox1Paint();
    // isHidden, not isVisible: the view itself is not shown here, and a child of a widget that is
    // not shown is never visible, bar needed or not.
    EXPECT_TRUE(two.view.ScrollBox1()->isHidden());
    Fixture three(3);
    three.view.PaintBox1Paint();
    EXPECT_FALSE(three.view.ScrollBox1()->isHidden());
    EXPECT_EQ(three.view.ScrollBox1()->maximum(), 79);
    // The bar ends at 532 + 17 = 549, the view's full width.
    EXPECT_EQ(three.view.ScrollBox1()->geometry(), QRect(532, 1, 17, 275));
    // The list shrinks behind the view's back; the paint call that follows is what makes it notice
    // and hide the bar.
    three.list.pop_back();
    three.view.PaintBox1Paint();
    EXPECT_TRUE(three.view.ScrollBox1()->isHidden());
    EXPECT_EQ(three.view.ScrollPosition(), 0);
}

TEST(ListView, ClickSelectsTheRowUnderTheMouse) {
    App();
    Fixture f(3);
    f.view.PaintBox1Paint();
    f.view.SetScrollPosition(50);
    // 80 in the view plus 50 of scroll is 130, which falls in row 1.
    Click(f.view, {200, 80});
    EXPECT_EQ(f.current, 1);
    EXPECT_EQ(f.selected, std::vector<int>{1});
    EXPECT_TRUE(f.toggled.empty());

    Fixture two(2);
    two.current = 1;
    // Two rows end at 236, so 250 hits no row: the choice stays as it was and no signal comes.
    Click(two.view, {200, 250});  // below the last row
    EXPECT_EQ(two.current, 1);
    EXPECT_TRUE(two.selected.empty());
}

TEST(ListView, CheckBoxClickAndDoubleClickToggle) {
    App();
    Fixture f(3);
    f.view.PaintBox1Paint();
    Mouse(f.view, QEvent::MouseMove, {30, 50}, Qt::NoButton);
    EXPECT_TRUE(f.view.HandCursor());
    EXPECT_EQ(f.view.cursor().shape(), Qt::PointingHandCursor);
    // 168 is 50 below the top of row 1 and so inside its box. One click both chooses the row and
    // toggles its check.
    Click(f.view, {30, 168});  // row 1's box
    EXPECT_EQ(f.current, 1);
    EXPECT_FALSE(f.list[1]->Checked);
    EXPECT_TRUE(f.list[0]->Checked);
    EXPECT_EQ(f.toggled, std::vector<int>{1});

    Click(f.view, {300, 168});  // the row, not its box
    EXPECT_FALSE(f.view.HandCursor());
    EXPECT_FALSE(f.list[1]->Checked);
    EXPECT_EQ(f.toggled.size(), 1u);

    // A double click toggles the row wherever it lands in it. The release that ends it must not
    // toggle once more, which would undo the change.
    Mouse(f.view, QEvent::MouseButtonDblClick, {300, 250});
    EXPECT_EQ(f.current, 2);
    EXPECT_FALSE(f.list[2]->Checked);
    Mouse(f.view, QEvent::MouseButtonRelease, {300, 250});
    EXPECT_FALSE(f.list[2]->Checked);

    Fixture two(2);
    two.current = 0;
    Mouse(two.view, QEvent::MouseButtonDblClick, {300, 250});  // below the last row
    EXPECT_EQ(two.current, 0);
    EXPECT_TRUE(two.list[0]->Checked);
    EXPECT_TRUE(two.list[1]->Checked);
}

TEST(ListView, RightButtonAsksForTheMenu) {
    App();
    Fixture empty(0);
    Click(empty.view, {100, 100}, Qt::RightButton);
    // The menu belongs to the list, not to a row, so it is asked for even when there are no rows.
    EXPECT_EQ(empty.menus, 1);
    Fixture f(1);
    Click(f.view, {100, 50}, Qt::LeftButton);
    EXPECT_EQ(f.menus, 0);
    Click(f.view, {100, 50}, Qt::RightButton);
    EXPECT_EQ(f.menus, 1);
}

// Without a mouse: the arrows choose the row and bring it into view, Space
// checks it, Ctrl+Space picks it, the menu key opens the list's menu.
TEST(ListView, RowsAreChosenCheckedAndPickedFromTheKeys) {
    App();
    Fixture f(5);
    f.view.PaintBox1Paint();
    EXPECT_EQ(f.view.focusPolicy(), Qt::StrongFocus);
    // Returns whether the view took the key: a key press it leaves alone is marked as ignored and
    // would go on to the parent widget.
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(&f.view, &press);
        return press.isAccepted();
    };
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(f.current, 0) << "the first arrow takes the first row";
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(f.current, 3);
    EXPECT_EQ(f.selected, (std::vector<int>{0, 1, 2, 3}));
    // Row 3 spans 354 to 472 and the unscrolled view ends at 276, so the list has to scroll; more
    // than 354 would push the row's top out of sight.
    EXPECT_GT(f.view.ScrollPosition(), 0) << "the chosen row comes into view";
    EXPECT_LE(f.view.ScrollPosition(), 3 * kRowHeight);
    key(Qt::Key_End);
    EXPECT_EQ(f.current, 4);
    key(Qt::Key_Down);
    EXPECT_EQ(f.current, 4) << "the last row stays the last";
    EXPECT_EQ(f.selected.size(), 5u) << "nothing reported for staying";
    key(Qt::Key_Home);
    EXPECT_EQ(f.current, 0);
    EXPECT_EQ(f.view.ScrollPosition(), 0);

    EXPECT_TRUE(key(Qt::Key_Space));
    EXPECT_FALSE(f.list[0]->Checked);
    EXPECT_EQ(f.toggled, std::vector<int>{0});
    key(Qt::Key_Space, Qt::ControlModifier);
    // Picked rows are held by the item's Id, apart from both the check and the current row.
    EXPECT_EQ(f.view.Selection().count(f.list[0]->Id), 1u);
    EXPECT_FALSE(f.list[0]->Checked) << "picking leaves the check";
    key(Qt::Key_Menu);
    EXPECT_EQ(f.menus, 1);

    f.view.SetRunning(true);
    key(Qt::Key_Down);
    key(Qt::Key_Space);
    EXPECT_EQ(f.current, 0);
    EXPECT_FALSE(f.list[0]->Checked);
    EXPECT_EQ(f.toggled.size(), 1u);

    Fixture empty(0);
    // Built by hand because the `key` helper sends to the other fixture's view. With no rows, Down
    // must leave the choice at -1.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&empty.view, &down);
    EXPECT_EQ(empty.current, -1);
}

// The row the keys are on is ringed while the list has the focus.
TEST(ListView, TheKeysRowIsRingedWhileTheListHasTheFocus) {
    App();
    // Declared before the fixture and therefore destroyed after it: the view, a member there, has
    // left its parent by then even if an assertion ends the test early, so the window cannot
    // delete it.
    QWidget window;
    Fixture f(2);
    f.view.setParent(&window);
    window.show();
    f.current = 1;
    f.view.PaintBox1Paint();
    const QImage before = f.view.grab().toImage();
    f.view.setFocus();
    // Focus counts only in an active window, and the activation arrives as an event, so the queue
    // is worked off before asking.
    QApplication::processEvents();
    ASSERT_TRUE(f.view.hasFocus());
    const QImage focused = f.view.grab().toImage();
    EXPECT_NE(focused, before);
    // Only row 1 changes.
    const int ratio = static_cast<int>(focused.devicePixelRatio());
    for (int y = 0; y < kRowHeight * ratio; ++y)
        for (int x = 0; x < focused.width(); ++x)
            ASSERT_EQ(focused.pixel(x, y), before.pixel(x, y)) << x << "," << y;
    f.view.setParent(nullptr);
}

TEST(ListView, WheelScrollsARowANotch) {
    App();
    Fixture f(6);  // 708 pixels of rows: scrolls 0..433
    f.view.PaintBox1Paint();
    struct Step {
        int delta, pos;
    } steps[] = {{-120, 118},
                 {-120, 236},
                 {-240, 433},
                 {120, 315},
                 {120, 197},
                 // A touchpad's quarter notches add up to a row.
                 {30, 168},
                 {30, 138},
                 {30, 109},
                 {30, 79},
                 {-1, 79},
                 {-119, 197},
                 {360, 0}};
    for (const Step& s : steps) {
        Wheel(f.view, s.delta);
        EXPECT_EQ(f.view.ScrollPosition(), s.pos) << s.delta;
    }
    // From 0 again, one notch on the bar must move a whole row, as it does over the rows, and not
    // by the bar's own step.
    Wheel(*f.view.ScrollBox1(), -120);  // over the bar itself
    EXPECT_EQ(f.view.ScrollPosition(), 118);

    Fixture two(2);  // nothing to scroll
    Wheel(two.view, -120);
    EXPECT_EQ(two.view.ScrollPosition(), 0);
}

TEST(ListView, MouseIsIgnoredWhileRunning) {
    App();
    Fixture f(3);
    f.current = 0;
    f.view.PaintBox1Paint();
    Mouse(f.view, QEvent::MouseMove, {30, 168}, Qt::NoButton);
    ASSERT_TRUE(f.view.HandCursor());
    f.view.SetRunning(true);
    // The hand goes as soon as the run starts, without waiting for another mouse move.
    EXPECT_FALSE(f.view.HandCursor());
    Click(f.view, {30, 168});
    Click(f.view, {30, 168}, Qt::RightButton);
    Mouse(f.view, QEvent::MouseButtonDblClick, {300, 250});
    EXPECT_EQ(f.current, 0);
    for (const auto& item : f.list) EXPECT_TRUE(item->Checked);
    EXPECT_TRUE(f.selected.empty());
    EXPECT_TRUE(f.toggled.empty());
    EXPECT_EQ(f.menus, 0);
    // The list still scrolls and paints.
    Wheel(f.view, -120);
    // One notch asks for 118, but three rows scroll no further than 79.
    EXPECT_EQ(f.view.ScrollPosition(), 79);

    f.view.SetRunning(false);
    // Back to the top, so that y 168 is row 1's box again; at scroll 79 it would be 247, in row 2
    // above its box.
    f.view.SetScrollPosition(0);
    Click(f.view, {30, 168});
    EXPECT_EQ(f.current, 1);
    EXPECT_FALSE(f.list[1]->Checked);
}

TEST(ListView, RendersThreeRows) {
    App();
    Fixture f(3);
    f.current = 1;
    f.list[0]->Progress = 100;
    f.list[0]->ProgressText = "Done";
    f.list[1]->Progress = 64;
    f.list[1]->ProgressText = "00:00:41 / 00:00:23";
    f.list[1]->Brightness = 10;
    f.list[1]->CropEnabled = true;
    f.list[1]->OutputExt = "";
    f.list[2]->Checked = false;
    f.list[2]->CropEnabled = true;
    // Too long for its place, so the picture also shows how a cut name looks. The image is saved
    // to be looked at; the test itself checks only its size and that it could be written.
    f.list[2]->OutputName = "a_very_long_output_name_that_cannot_fit_in_the_box_at_all_Output_3";
    f.view.PaintBox1Paint();
    f.view.SetScrollPosition(50);
    const QImage shot = f.view.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(549, 276));
    const QString dir = QStringLiteral(QV_TEST_OUTPUT_DIR "/listview");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/three_rows.png"));
}

namespace {

// `picture` drawn over white, as a row draws it, in plain pixels.
QImage OverWhite(const QImage& picture) {
    QImage out(picture.size(), QImage::Format_RGB32);
    // With the picture's own ratio set, the painter puts its pixels one to one instead of scaling
    // them. This has to come before the painter starts, and the ratio goes back to 1 after it
    // ends.
    out.setDevicePixelRatio(picture.devicePixelRatio());
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, picture);
    p.end();
    out.setDevicePixelRatio(1);
    return out;
}

}  // namespace

// On a denser screen the rows hold that many more pixels, and the row's
// picture in them is the one drawn for that ratio, not the plain one enlarged.
TEST(ListRenderScale, RowsAreDrawnAtTheRatioAsked) {
    App();
    const TJobList list = MakeList(2);
    for (const double ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage img = RenderList(list, 0, false, 0, kViewHeight, nullptr, ratio);
        EXPECT_DOUBLE_EQ(img.devicePixelRatio(), ratio);
        // A part of a pixel is rounded up: at 1.5 the width is 832.5, so 833, and the height 414.
        EXPECT_EQ(img.size(), QSize(int(std::ceil(555 * ratio)), int(std::ceil(276 * ratio))));
        const QImage row = Skin::Picture("list_2", ratio);
        EXPECT_DOUBLE_EQ(row.devicePixelRatio(), ratio);
        const QImage sharp = OverWhite(row);
        const QImage plain = Skin::Picture("list_2");
        // The counterexample: the plain picture enlarged to the same number of pixels, which is
        // what the list would show if it did not pick the one drawn for the ratio.
        const QImage blurred =
            OverWhite(plain.scaled(row.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        const QImage drawn = img.convertToFormat(QImage::Format_RGB32);
        // Where the sharp picture and the enlarged one differ, the list shows
        // the sharp one (texts cover only a small part of the row).
        int differing = 0, asSharp = 0, same = 0;
        for (int y = 0; y < sharp.height() && y < drawn.height(); ++y)
            for (int x = 0; x < sharp.width() && x < drawn.width(); ++x) {
                const QRgb s = sharp.pixel(x, y);
                same += drawn.pixel(x, y) == s;
                // At ratio 1 the two pictures are the same size, and where they agree a pixel
                // cannot tell which was used, so only the others are counted.
                if (ratio == 1.0 || s == blurred.pixel(x, y)) continue;
                ++differing;
                asSharp += drawn.pixel(x, y) == s;
            }
        // The row's texts, box and bar cover some of the picture, so three quarters is asked for
        // and not all of it.
        EXPECT_GT(same, sharp.width() * sharp.height() * 3 / 4);
        if (ratio != 1.0) {
            ASSERT_GT(differing, 100) << "the row's picture shows no detail to tell them apart";
            EXPECT_GT(asSharp, differing * 3 / 4);
        }
    }
}

// The view paints at its own screen's ratio (2 where the run sets QT_SCALE_FACTOR=2).
TEST(ListRenderScale, TheViewPaintsAtItsScreensRatio) {
    App();
    Fixture f(2);
    const double ratio = f.view.devicePixelRatioF();
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    if (scale && std::string(scale) == "2") {
        EXPECT_DOUBLE_EQ(ratio, 2.0);
    }
    const QImage shot = f.view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shot.width(), int(std::ceil(f.view.width() * ratio)));
    // Made with the view's own state and ratio, so the live widget and the off-screen painting
    // must agree pixel for pixel.
    QImage expected = RenderList(f.list, f.current, false, 0, f.view.height(), nullptr, ratio)
                          .convertToFormat(QImage::Format_RGB32);
    // The scroll bar at the right edge is left out.
    const QRect rows(0, 0, int(450 * ratio), int(230 * ratio));
    EXPECT_EQ(shot.copy(rows), expected.copy(rows));
}

namespace {

// The German translation for one test.
struct GermanTexts {
    GermanTexts() {
        loaded = translator.load(QLocale(QLocale::German, QLocale::Germany), "qovinta", "_",
                                 QStringLiteral(QV_BIN_DIR "/translations"));
        if (loaded) QCoreApplication::installTranslator(&translator);
    }
    ~GermanTexts() { QCoreApplication::removeTranslator(&translator); }
    QTranslator translator;
    bool loaded = false;
};

// Rows as a batch leaves them: every status, long names, long sizes, marks.
TJobList RowsOfEveryKind() {
    const char* statuses[] = {"",
                              "Waiting...",
                              "Elapsed time: 00:01:02   Remaining time: 00:00:41",
                              "Paused",
                              "Done",
                              "Done: the subtitle track 3 (English) could not be kept",
                              "Failed: encoder: the picture size 7681x4321 is larger than the "
                              "encoder can write",
                              "Incomplete: only 5.9 s of 7.8 s could be read and written",
                              "Cancelled",
                              "Skipped",
                              "Source file not found",
                              "Stopped at 62 %"};
    TJobList list;
    // Counts from 1, and its remainders deal out the variations so that they mix: 10, for one, has
    // no extension, is audio only, and carries both marks. The item at index i has n = i + 1,
    // which the German test relies on.
    int n = 0;
    for (const char* status : statuses) {
        auto item = MakeItem(++n);
        item->ProgressText = status;
        // Spreads the progress over the bar and keeps it within 0 to 100: n = 11 gives 99 and n =
        // 12 gives 108 % 101 = 7.
        item->Progress = n * 9 % 101;
        if (n % 3 == 0) {
            item->OutputName =
                "Urlaub am Meer mit der ganzen Familie und den Großeltern im "
                "Sommer_mp4_Output_" +
                std::to_string(n);
            item->ProfileName = "MP4 - MPEG-4 Video (H.264) für Telefone und Tabletts";
            item->SourceSizeText = "999.99 GB";
            item->OutputSizeText = "972.15 KB";
            item->DurationText = "100:00:00";
            item->TrimEnd = 360'000'000'000;
            item->Info.Width = item->SourceWidth = 3840;
            item->Info.Height = item->SourceHeight = 2160;
            item->OutputWidth = 1920;
            item->OutputHeight = 1080;
        }
        // Comes after the long values, so the item with n = 9 has a long output name beside the
        // short profile name.
        if (n % 4 == 1) item->ProfileName = "AVI";
        if (n % 4 == 2) item->OutputExt = "";  // "Unknow"
        if (n % 5 == 0) item->AudioOnly = true;
        if (n % 2 == 0) item->CropEnabled = true;
        if (n % 3 == 1) item->Brightness = 12;
        item->Title = n * 11;
        list.push_back(std::move(item));
    }
    return list;
}

std::string Describe(const RowField& f) {
    return (f.kind == RowField::Picture ? std::string("picture") : f.full.toStdString()) + " at " +
           std::to_string(f.rect.x()) + "," + std::to_string(f.rect.y()) + " " +
           std::to_string(f.rect.width()) + "x" + std::to_string(f.rect.height());
}

// What a row draws lies inside it and nothing lies over anything else.
void ExpectApart(const TJobList& list, bool dvdMode) {
    // Field places are counted from the row's own corner, so one rectangle serves all rows
    // whatever their index.
    const QRect row(0, 0, 528, kRowHeight);
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        const std::vector<RowField> fields = RowFields(*list[i], i, dvdMode);
        // Guards the loops below, which would pass without checking anything if a row gave no
        // fields.
        ASSERT_GE(fields.size(), 8u);
        for (size_t a = 0; a < fields.size(); ++a) {
            EXPECT_TRUE(row.contains(fields[a].rect)) << "row " << i << ": " << Describe(fields[a]);
            // Starting at a + 1 checks each pair once and no field against itself. Fields that
            // only touch do not intersect.
            for (size_t b = a + 1; b < fields.size(); ++b)
                EXPECT_FALSE(fields[a].rect.intersects(fields[b].rect))
                    << "row " << i << ": " << Describe(fields[a]) << " / " << Describe(fields[b]);
        }
    }
}

}  // namespace

// Each text of a row stands after the caption before it as shown, in English
// and in German: inside the row, over nothing else.
TEST(ListLayout, RowTextsStayInsideTheRowAndApart) {
    App();
    const TJobList list = RowsOfEveryKind();
    for (const bool dvd : {false, true}) {
        SCOPED_TRACE(dvd ? "DVD" : "files");
        ExpectApart(list, dvd);
        // Lives to the end of the loop's body, so the second pass begins in English again.
        GermanTexts german;
        ASSERT_TRUE(german.loaded);
        ExpectApart(list, dvd);
    }
}

// In English the texts stand at their design places.
TEST(ListLayout, EnglishTextsAtTheirDesignPlaces) {
    App();
    const TJobList list = MakeList(1);
    std::vector<std::pair<QString, QPoint>> at;
    for (const RowField& f : RowFields(*list[0], 0, false))
        if (f.kind == RowField::Text) at.emplace_back(f.full, f.rect.topLeft());
    const std::pair<const char*, QPoint> expected[] = {
        {"Item 1", {15, 19}},        {"Output File Name:holiday_mov_Output_1.mp4", {79, 10}},
        {"Source File", {86, 36}},   {"Destination File", {328, 36}},
        {"Size:41.2 MB", {86, 58}},  {"Duration:00:01:30", {160, 58}},
        {"Format:MOV", {86, 75}},    {"Resolution:1280x720", {160, 75}},
        {"Size:17.0 MB", {328, 58}}, {"Duration:00:01:30", {402, 58}},
        {"Format:MP4", {328, 75}},   {"Resolution:640x480", {402, 75}},
    };
    // The equal count, with each of the distinct expected pairs found, means that there is no
    // further text in the row. Text and place are looked up together because both columns show
    // "Duration:00:01:30".
    EXPECT_EQ(at.size(), std::size(expected));
    for (const auto& [text, point] : expected)
        EXPECT_NE(std::find(at.begin(), at.end(), std::make_pair(QString(text), point)), at.end())
            << text << " at " << point.x() << "," << point.y();
    for (const RowField& f : RowFields(*list[0], 0, false)) EXPECT_FALSE(f.Cut()) << Describe(f);
}

// A German row speaks German; its long texts are cut and the list's tool tip
// holds them whole.
TEST(ListLayout, GermanRowsAndTheFullTextOfACutOne) {
    App();
    GermanTexts german;
    ASSERT_TRUE(german.loaded);
    TJobList list = RowsOfEveryKind();
    list[1]->OutputExt = "";
    QStringList texts;
    for (const RowField& f : RowFields(*list[1], 1, false)) texts << f.full;
    // Looked for as parts of each text, so an English caption is caught with its value attached as
    // well.
    for (const char* english : {"Item", "Output File Name", "Destination", "Source File",
                                "Size:", "Duration:", "Resolution:", "Unknow", "Waiting"})
        for (const QString& t : texts) EXPECT_FALSE(t.contains(english)) << t.toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Eintrag 2"))) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains(ShownText("Waiting...")));
    // The caption is found by its place, since its text is what is checked: index 1 was made with
    // n = 2, so its title is 2 * 11 = 22.
    for (const RowField& f : RowFields(*list[1], 1, true))
        if (f.rect.topLeft() == QPoint(15, 19)) EXPECT_EQ(f.full, QString("Titel 22"));

    // A row of usual sizes and names is whole in German too.
    const TJobList plain = MakeList(1);
    for (const RowField& f : RowFields(*plain[0], 0, false)) EXPECT_FALSE(f.Cut()) << Describe(f);

    // The third row's name is cut: the view's tool tip over it is the whole name.
    int current = -1;
    bool dvd = false;
    // The view works on these variables themselves, so they are declared before it and outlive it.
    TJobListView view(list, current, dvd);
    const std::vector<RowField> fields = RowFields(*list[2], 2, false);
    const auto name = std::find_if(fields.begin(), fields.end(), [](const RowField& f) {
        return f.full.contains("Urlaub am Meer");
    });
    ASSERT_NE(name, fields.end());
    EXPECT_TRUE(name->Cut());
    EXPECT_TRUE(name->full.endsWith("Output_3.mp4")) << name->full.toStdString();
    view.SetScrollPosition(0);
    // The field's place counts from its row's top. Row 2 begins 236 down the list, less what is
    // scrolled away, which turns it into a point in the view.
    const QPoint over = name->rect.center() + QPoint(0, 2 * kRowHeight - view.ScrollPosition());
    EXPECT_EQ(view.ToolTipAt(over), name->full);
    // A whole text has none.
    EXPECT_EQ(view.ToolTipAt(QPoint(20, 25)), QString());
}
