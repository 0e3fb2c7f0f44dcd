/*
 * Draws the job list as rows on a scrolling surface and turns mouse, wheel and keys into changes
 * of the current row, the check marks and the picked rows. PlaceRow lays one row out in
 * coordinates from the row's top; PaintRow draws that layout and the tooltips search it, so the
 * two agree. The widget holds the caller's list, current index and mode by reference, and
 * paintEvent reads them afresh through RenderList. Signals tell the owner what was chosen, checked
 * or dragged. While running_ is set, mouse and keys leave the list alone, but the wheel still
 * scrolls.
 */
#include "sources/listview.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "sources/itemrules.h"
#include "sources/tracks.h"
#include "widgets/plaintext.h"
#include "widgets/skin.h"

namespace listview {

namespace {

// Floor division, so points above the surface never fall into row 0.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

// At the design height kViewHeight the limit is kScrollLimit; each pixel the view gains raises it
// by one. The product is taken in 64 bits so that a very long list can't overflow it.
bool ScrollBarShown(int count, int viewHeight) {
    return int64_t(count) * kRowHeight > viewHeight - (kViewHeight - kScrollLimit);
}

// With the bar the panel is as tall as its rows; without it, it fills the view.
int PanelHeight(int count, int viewHeight) {
    return ScrollBarShown(count, viewHeight) ? count * kRowHeight : viewHeight;
}

int MaxScroll(int count, int viewHeight) {
    // Without the bar the list doesn't move: one spare pixel is no scroll range.
    return ScrollBarShown(count, viewHeight)
               ? PanelHeight(count, viewHeight) - (viewHeight - (kViewHeight - kScrollBoxHeight))
               : 0;
}

// The remainder of a negative number is zero or negative in C++, so top says how far the first row
// sticks out above the view: scrolled by one row and 30 pixels, the result is {-30, 1}. A negative
// position counts as 0.
FirstRow FirstVisibleRow(int scrollPos) {
    const int t = -std::max(0, scrollPos);  // the panel's top
    return {t % kRowHeight, -t / kRowHeight};
}

// A point just above the first row gives -1, and one below the last row a number past the list, so
// callers must check both ends before they index.
int RowAt(int y, int scrollPos) { return FloorDiv(y + scrollPos, kRowHeight); }

bool OnCheckBox(QPoint at, int scrollPos, int count) {
    const int y = at.y() + scrollPos;
    const int row = FloorDiv(y, kRowHeight);
    if (row < 0 || row >= count) return false;
    // Measured within the row, the sensitive area is x 17 to 51 and y 37 to 71, as all four
    // comparisons are strict.
    return at.x() > 16 && at.x() < 52 && y > row * kRowHeight + 36 && y < row * kRowHeight + 72;
}

// A full bar is 100 * 5.22 = 522 pixels wide, and 62 % gives 323.64, rounded to 324.
int ProgressWidth(int progress) {
    // The bar stays inside its row whatever the item says.
    progress = std::clamp(progress, 0, 100);
    // Ties go to the even neighbour, as every real-to-integer rounding here.
    return static_cast<int>(std::nearbyint(progress * 5.22));
}

// A QRect made from two points includes both, hence the -1s. At 100 the bar covers x 2 to 523 and
// 14 lines; at 0 its width is 0, which PaintRow takes as nothing to draw.
QRect ProgressRect(int progress, int rowTop) {
    return QRect(QPoint(2, rowTop + 98), QPoint(ProgressWidth(progress) + 2 - 1, rowTop + 112 - 1));
}

// Both marks stand side by side, effects at 461 and crop at 490; a crop mark alone moves up to
// 461.
Marks MarkPlaces(const TDVDItem& item) {
    Marks m;
    int x = 461;
    if (HasEffects(item)) {
        m.effectsX = x;
        x = 490;
    }
    if (item.CropEnabled) m.cropX = x;
    return m;
}

std::string ItemCaption(const TDVDItem& item, int index, bool dvdMode) {
    return dvdMode ? "Title " + std::to_string(item.Title) : "Item " + std::to_string(index + 1);
}

// ShownOutputFileName cuts the English caption off this text by its length, so the caption must
// read the same in both functions.
std::string OutputFileNameText(const TDVDItem& item) {
    // What was written, else what will be: a "_(new_1)" or a disc suffix shows.
    if (!item.WrittenFile.empty())
        return "Output File Name:" + std::filesystem::path(item.WrittenFile).filename().string();
    if (!item.NextOutputFile.empty()) return "Output File Name:" + item.NextOutputFile;
    return "Output File Name:" + item.OutputName + item.OutputExt;
}

std::string OutputFormatText(const std::string& outputExt) {
    // This test also guards substr(1), which would throw on an empty text. PlaceRow compares the
    // result with this very word in order to translate it.
    if (outputExt.find('.') == std::string::npos) return "Unknow";
    std::string text = outputExt.substr(1);
    // The step through unsigned char is needed because toupper is undefined for negative values,
    // which char can hold for letters outside ASCII.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Empty tells PlaceRow to leave the resolution out and give the whole line to the format.
std::string SourceResolutionText(const TDVDItem& item) {
    // A song has no picture to size.
    if (item.AudioOnly) return {};
    return std::to_string(item.Info.Width) + "x" + std::to_string(item.Info.Height);
}

std::string OutputResolutionText(const TDVDItem& item) {
    // An audio-only output has no picture to size.
    if (item.OutputWidth == 0 && item.OutputHeight == 0) return {};
    // Tested before the stored width and height, so an item set to its source's size shows the
    // computed frame whatever they hold. A width of -1 after that stands for the source's own
    // size.
    if (item.SizeAsSource) {
        const auto [w, h] = SameAsSourceSize(item);
        return std::to_string(w) + "x" + std::to_string(h);
    }
    if (item.OutputWidth == -1)
        return std::to_string(item.SourceWidth) + "x" + std::to_string(item.SourceHeight);
    return std::to_string(item.OutputWidth) + "x" + std::to_string(item.OutputHeight);
}

// Taken from the trim marks in microseconds: 60000000 to 90000000 gives "00:00:30".
std::string OutputDurationText(const TDVDItem& item) {
    return FormatDuration(item.TrimEnd - item.TrimStart);
}

namespace {

QFont ListFont(int pixelSize, bool bold) {
    // Arial, or a face with its metrics, so the columns keep their widths.
    QFont f;
    // The families are tried in this order. The size is set in pixels and not in points, so the
    // text keeps its proportion to the fixed pixel layout on any screen resolution.
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                   QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// 8 and 10 points on a 96 dpi screen.
constexpr int kSmall = 11;
constexpr int kLarge = 13;
const QColor kBlue(20, 95, 153);
// The ink of ordinary rows; the current and the picked ones are written in black.
const QColor kGrey(80, 80, 80);

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QFont SmallFont() { return ListFont(kSmall, false); }

// The translated counterpart of ItemCaption. The number goes in through %1, so a translation may
// put it in another place.
QString ShownItemCaption(const TDVDItem& item, int index, bool dvdMode) {
    return dvdMode ? QCoreApplication::translate("TListView", "Title %1").arg(item.Title)
                   : QCoreApplication::translate("TListView", "Item %1").arg(index + 1);
}

QString ShownOutputFileName(const TDVDItem& item) {
    // The name after the English caption, whatever it holds.
    const std::string text = OutputFileNameText(item);
    constexpr std::string_view kCaption = "Output File Name:";
    // The min keeps substr from throwing if the text were ever shorter than the caption.
    return QCoreApplication::translate("TListView", "Output File Name:") +
           Q(text.substr(std::min(text.size(), kCaption.size())));
}

namespace {

// Row is black or grey depending on the row's state. White also marks the text over the progress
// bar: PaintRow finds it by this ink to draw the bar beneath it, so no other field of a row may be
// White.
enum class Ink { Row, Blue, White };

// A field as the painter needs it.
struct Placed {
    // Its rectangle is measured from the row's top left corner; PaintRow moves it down to where
    // the row stands.
    RowField field;
    QFont font;
    Ink ink = Ink::Row;
    QRect box;        // a boxed text is cut into it and drawn clipped to it
    QString picture;  // the skin picture of a picture field
};

constexpr int kGap = 6;  // between two texts of one line
// The columns' right ends: the source line under the percentage ends before
// it, the source column's other line before the destination column, the
// destination inside the row's picture.
constexpr int kSourceTopEnd = 272;
// Leaves kGap before x 328, where the destination column starts, as 272 does before the percentage
// at 278.
constexpr int kSourceEnd = 322;
constexpr int kRowEnd = 526;

// Puts the text's top left corner at x, y and cuts it with an ellipsis when it is wider than
// `room`. The full text stays in the field for the tooltip, and the rectangle covers only what is
// shown. A negative room counts as 0.
Placed TextAt(const QFont& font, Ink ink, int x, int y, const QString& full, int room) {
    const QFontMetrics fm(font);
    Placed p;
    p.font = font;
    p.ink = ink;
    p.field.full = full;
    p.field.shown = fm.horizontalAdvance(full) <= room
                        ? full
                        : fm.elidedText(full, Qt::ElideRight, std::max(0, room));
    p.field.rect = QRect(x, y, fm.horizontalAdvance(p.field.shown), fm.height());
    return p;
}

Placed TextInBox(const QFont& font, Ink ink, const QRect& box, const QString& full) {
    Placed p = TextAt(font, ink, box.x(), box.y(), full, box.width());
    p.box = box;
    // Trimmed to the box, so a tooltip answers only where the text can be seen.
    p.field.rect &= box;
    return p;
}

// Two texts on one line of a column: the first at `x0`, the second at its
// design place or after the first, both before `end`; where they can't both
// be whole, each keeps at least half the room and the rest is cut.
void PlacePair(std::vector<Placed>& out, const QFont& font, int y, int x0, int designX, int end,
               const QString& first, const QString& second) {
    if (second.isEmpty()) {
        out.push_back(TextAt(font, Ink::Row, x0, y, first, end - x0));
        return;
    }
    const QFontMetrics fm(font);
    const int w1 = fm.horizontalAdvance(first), w2 = fm.horizontalAdvance(second);
    const int room = end - x0 - kGap;
    // When both fit, the second takes its design place, moves right behind a long first, and stops
    // where it would pass `end`. With x0 86, end 272 and widths 100 and 80 it goes from 160 to 86
    // + 100 + 6 = 192.
    int x2 = std::min(std::max(designX, x0 + w1 + kGap), end - w2);
    if (w1 + w2 > room) {
        // With x0 86 and end 272 the room is 180. Widths 150 and 60 give the first 120 and leave
        // the second whole; 150 and 150 give each 90; 50 and 150 keep the first whole and leave
        // the second 130.
        const int firstRoom = std::min(w1, std::max(room / 2, room - w2));
        x2 = x0 + firstRoom + kGap;
    }
    out.push_back(TextAt(font, Ink::Row, x0, y, first, x2 - kGap - x0));
    out.push_back(TextAt(font, Ink::Row, x2, y, second, end - x2));
}

// The order of the fields is the order in which they are drawn. `current` changes only which
// pictures are used, not a place or a text.
std::vector<Placed> PlaceRow(const TDVDItem& item, int i, bool dvdMode, bool current) {
    std::vector<Placed> out;
    const auto picture = [&](const QString& name, QRect rect) {
        Placed p;
        p.field.kind = RowField::Picture;
        p.field.rect = rect;
        p.picture = name;
        out.push_back(p);
    };
    const char* check = item.Checked ? (current ? "check_yes_true" : "check_true")
                                     : (current ? "check_yes_false" : "check_false");
    picture(QString::fromLatin1(check), QRect(16, 38, 36, 36));

    const QFont bold = ListFont(kSmall, true);
    out.push_back(TextInBox(bold, Ink::Row, QRect(QPoint(86, 36), QPoint(258 - 1, 52 - 1)),
                            QCoreApplication::translate("TListView", "Source File")));
    const QString destination =
        item.ProfileName.empty()
            ? QCoreApplication::translate("TListView", "Destination File")
            : QCoreApplication::translate("TListView", "Destination: %1").arg(Q(item.ProfileName));
    out.push_back(
        TextInBox(bold, Ink::Row, QRect(QPoint(328, 36), QPoint(500 - 1, 52 - 1)), destination));

    const QFont small = SmallFont();
    const std::string sourceResolution = SourceResolutionText(item);
    const std::string outputResolution = OutputResolutionText(item);
    // This line ends earlier than the one below it, because the percentage stands at its right.
    PlacePair(out, small, 58, 86, 160, kSourceTopEnd,
              QCoreApplication::translate("TListView", "Size:") + Q(item.SourceSizeText),
              QCoreApplication::translate("TListView", "Duration:") + Q(item.DurationText));
    PlacePair(out, small, 75, 86, 160, kSourceEnd,
              QCoreApplication::translate("TListView", "Format:") + Q(item.SourceFormat),
              sourceResolution.empty()
                  ? QString()
                  : QCoreApplication::translate("TListView", "Resolution:") + Q(sourceResolution));
    PlacePair(out, small, 58, 328, 402, kRowEnd,
              QCoreApplication::translate("TListView", "Size:") + Q(item.OutputSizeText),
              QCoreApplication::translate("TListView", "Duration:") + Q(OutputDurationText(item)));
    const std::string format = OutputFormatText(item.OutputExt);
    PlacePair(
        out, small, 75, 328, 402, kRowEnd,
        QCoreApplication::translate("TListView", "Format:") +
            (format == "Unknow" ? QCoreApplication::translate("TListView", "Unknow") : Q(format)),
        outputResolution.empty()
            ? QString()
            : QCoreApplication::translate("TListView", "Resolution:") + Q(outputResolution));

    const Marks marks = MarkPlaces(item);
    // The strip holds two pictures for each mark: 0 and 1 for effects, 2 and 3 for crop. The
    // current row uses 0 and 2, the others 1 and 3.
    if (marks.effectsX >= 0)
        picture(QStringLiteral("ImageList2:%1").arg(current ? 0 : 1),
                QRect(marks.effectsX, 2, 24, 29));
    if (marks.cropX >= 0)
        picture(QStringLiteral("ImageList2:%1").arg(current ? 2 : 3),
                QRect(marks.cropX, 2, 24, 29));
    // With a mark the file name ends at 450, ahead of the first mark at 461; without one it may
    // run to 508.
    const bool marked = marks.effectsX >= 0 || marks.cropX >= 0;

    // The output's name starts after the caption, however long that is.
    const QFont large = ListFont(kLarge, false);
    Placed caption = TextAt(large, Ink::Blue, 15, 19, ShownItemCaption(item, i, dvdMode), 150);
    // Captions up to 58 pixels wide leave the name at 79, as 15 + 58 + 6 = 79; one of 70 pixels
    // moves it to 91.
    const int nameX = std::max(79, caption.field.rect.right() + 1 + kGap);
    out.push_back(caption);
    out.push_back(TextInBox(large, Ink::Blue,
                            QRect(QPoint(nameX, 10), QPoint((marked ? 450 : 508) - 1, 30 - 1)),
                            ShownOutputFileName(item)));

    if (item.Progress > 0)
        out.push_back(TextAt(large, Ink::Blue, 278, 55,
                             QString::number(std::min(item.Progress, 100)) + "%",
                             kSourceEnd - 278));

    // The text over the progress bar, from x 220 as every item's; a long one
    // (a failure's reason) moves left to end with the bar instead of running
    // past it, and only what the whole bar can't hold is cut.
    if (const QString text = ShownText(item.ProgressText); !text.isEmpty()) {
        const QRect bar = ProgressRect(100, 0);
        Placed p = TextAt(large, Ink::White, 0, 97, text, bar.width() - 4);
        // The full bar's last pixel is x 523. A text 200 wide starts at 220, one of 400 at 523 - 1
        // - 400 = 122, and the widest allowed, 518, at 4, two pixels inside the bar.
        const int x = std::clamp(bar.right() - 1 - p.field.rect.width(), bar.left() + 2, 220);
        p.field.rect.moveLeft(x);
        out.push_back(p);
    }
    return out;
}

// Draws the background, then the fields in order, with the row's top at y. The progress fill has
// to be slipped in just before the white text, or at the end when there is none.
void PaintRow(QPainter& p, const TDVDItem& item, int i, bool current, bool dvdMode, int y,
              double ratio) {
    p.drawImage(
        0, y, Skin::Picture(current ? QStringLiteral("list_2") : QStringLiteral("list_1"), ratio));
    const QColor ink = current ? QColor(Qt::black) : kGrey;
    const QImage strip = Skin::Picture(QStringLiteral("ImageList2"), ratio);
    // The source rectangle for drawImage counts the strip's real pixels, not logical ones. At a
    // ratio of 2 the third picture (k = 2) starts at 2 * 24 * 2 = 96 and is 48 by 58.
    const double r = strip.devicePixelRatio();
    std::vector<Placed> fields = PlaceRow(item, i, dvdMode, current);
    // The progress fill lies under the text over it.
    const auto text = std::find_if(fields.begin(), fields.end(),
                                   [](const Placed& f) { return f.ink == Ink::White; });
    const auto fill = [&] {
        const QRect bar = ProgressRect(item.Progress, y);
        if (bar.width() > 0)
            p.drawImage(bar, Skin::Picture(item.Progress > 99 ? QStringLiteral("Progress_ok_image")
                                                              : QStringLiteral("Progress_image"),
                                           ratio));
    };
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it == text) fill();
        const Placed& f = *it;
        const QRect at = f.field.rect.translated(0, y);
        if (f.field.kind == RowField::Picture) {
            if (f.picture.startsWith(QStringLiteral("ImageList2:"))) {
                // 11 is the length of "ImageList2:", so the picture's number is what follows.
                const int k = f.picture.mid(11).toInt();
                p.drawImage(QRectF(at), strip, QRectF(k * 24 * r, 0, 24 * r, 29 * r));
            } else {
                p.drawImage(at.topLeft(), Skin::Picture(f.picture, ratio));
            }
            continue;
        }
        p.setFont(f.font);
        p.setPen(f.ink == Ink::Blue ? kBlue : f.ink == Ink::White ? QColor(Qt::white) : ink);
        if (!f.box.isNull()) {
            const QRect box = f.box.translated(0, y);
            // The clip is saved and restored for each boxed text; left in place, it would cut the
            // fields drawn after it.
            p.save();
            p.setClipRect(box);
            p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, f.field.shown);
            p.restore();
        } else {
            // TextAt has already cut this text to its room, so the wide rectangle only fixes its
            // top left corner.
            p.drawText(QRect(at.x(), at.y(), kBitmapWidth, kRowHeight),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, f.field.shown);
        }
    }
    if (text == fields.end()) fill();
}

}  // namespace

std::vector<RowField> RowFields(const TDVDItem& item, int index, bool dvdMode) {
    std::vector<RowField> fields;
    // `current` can be false here, as it affects only picture names, and those stay behind in
    // Placed.
    for (const Placed& p : PlaceRow(item, index, dvdMode, false)) fields.push_back(p.field);
    return fields;
}

// `at` is measured from the row's top left corner. Only texts that had to be cut give a tooltip,
// which shows them in full.
QString RowToolTip(const TDVDItem& item, int index, bool dvdMode, QPoint at) {
    for (const RowField& f : RowFields(item, index, dvdMode))
        if (f.kind == RowField::Text && f.Cut() && f.rect.contains(at)) return f.full;
    return {};
}

// The English counterpart of the translated heading that PlaceRow builds; a change of wording
// belongs in both.
std::string DestinationHeading(const TDVDItem& item) {
    // Items of one batch may go to different targets: each row names its own.
    return item.ProfileName.empty() ? "Destination File" : "Destination: " + item.ProfileName;
}

QImage RenderList(const TJobList& list, int current, bool dvdMode, int scrollPos, int viewHeight,
                  const std::set<TItemId>* selected, double devicePixelRatio) {
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Rounded up, so a fractional ratio such as 1.25 doesn't lose the last column or line. At
    // least one line is kept, because an image of no height can't be painted on.
    QImage img(int(std::ceil(kBitmapWidth * ratio)),
               int(std::ceil(std::max(1, viewHeight) * ratio)), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::white);
    const int n = static_cast<int>(list.size());
    if (n == 0) return img;
    QPainter p(&img);
    p.setBackgroundMode(Qt::TransparentMode);
    const FirstRow first = FirstVisibleRow(scrollPos);
    int y = first.top;
    // The division drops a part row, and scrolling can leave one cut at the top and another at the
    // bottom, hence the 2 more.
    const int rows = std::max(kRowsPerPaint, viewHeight / kRowHeight + 2);
    for (int i = first.index, drawn = 0; i < n && drawn < rows; ++i, ++drawn) {
        // Picked rows are drawn like the current one. They are looked up by Id and not by
        // position, so they stay picked when the list is reordered.
        const bool picked = selected && selected->count(list[i]->Id) > 0;
        PaintRow(p, *list[i], i, i == current || picked, dvdMode, y, ratio);
        y += kRowHeight;
    }
    return img;
}

}  // namespace listview

using namespace listview;

// The list, the index and the mode are kept as references: they must outlive the widget, and a
// change made outside shows at the next repaint.
TJobListView::TJobListView(TJobList& list, int& currentIndex, const bool& dvdMode, QWidget* parent)
    : QWidget(parent), list_(list), current_(currentIndex), dvdMode_(dvdMode) {
    setObjectName(QStringLiteral("PaintBox1"));
    // As wide as its rows; a taller window makes it taller.
    setFixedWidth(kViewWidth);
    setMinimumHeight(kViewHeight);
    resize(kViewWidth, kViewHeight);
    // Without tracking, moves arrive only while a button is held, and the hand over a check box
    // would not appear.
    setMouseTracking(true);
    // Qt doesn't clear the background before paintEvent, so the image drawn there has to cover the
    // surface.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The rows are chosen, checked and picked from the keys as well.
    setFocusPolicy(Qt::StrongFocus);
    scrollBox_ = new QScrollBar(Qt::Vertical, this);
    scrollBox_->setObjectName(QStringLiteral("ScrollBox1"));
    scrollBox_->setGeometry(kScrollBarRect);
    scrollBox_->setTracking(true);
    scrollBox_->setSingleStep(kWheelStep);
    scrollBox_->setPageStep(kScrollBoxHeight);  // then the surface's height less 1
    connect(scrollBox_, &QScrollBar::valueChanged, this, [this] { update(); });
    // A wheel over the bar moves the list by the same row as anywhere else.
    scrollBox_->installEventFilter(this);
    UpdateScrollBar();
}

// Moves are ignored during a batch, so a hand cursor left from before would stay; it is put back
// here.
void TJobListView::SetRunning(bool running) {
    running_ = running;
    if (running) SetHand(false);
}

int TJobListView::ScrollPosition() const { return scrollBox_->value(); }

// The bar limits the position to its range, so after rows were added UpdateScrollBar has to come
// first, as in ShowRow.
void TJobListView::SetScrollPosition(int pos) { scrollBox_->setValue(pos); }

void TJobListView::WheelScroll(int delta) {
    // A notch moves one row; a touchpad's smaller steps move as much of one.
    wheelRest_ += delta * kRowHeight;
    const int pixels = wheelRest_ / kWheelNotch;
    wheelRest_ -= pixels * kWheelNotch;
    if (pixels != 0) scrollBox_->setValue(scrollBox_->value() - pixels);
    PaintBox1Paint();
}

// Scrolls only when the row is not wholly in view, and then brings its top to the view's top.
void TJobListView::ShowRow(int index) {
    UpdateScrollBar();
    const int top = index * kRowHeight;
    const int visible = height() - (kViewHeight - kScrollBoxHeight);
    const int pos = ScrollPosition();
    if (top < pos)
        SetScrollPosition(top);
    else if (top + kRowHeight > pos + visible)
        SetScrollPosition(top);  // as far as the bar goes
    update();
}

// A smaller range pulls the position back into it, so the view doesn't stay below the end of a
// list that got shorter.
void TJobListView::UpdateScrollBar() {
    const int n = static_cast<int>(list_.size());
    scrollBox_->setRange(0, MaxScroll(n, height()));
    scrollBox_->setVisible(ScrollBarShown(n, height()));
}

// Paints nothing itself: it fits the scroll bar to the list and asks for a repaint, which callers
// need after changing the list or an item.
void TJobListView::PaintBox1Paint() {
    UpdateScrollBar();
    update();
}

QString TJobListView::ToolTipAt(QPoint at) const {
    const int row = RowAt(at.y(), ScrollPosition());
    if (row < 0 || row >= static_cast<int>(list_.size())) return {};
    // row * kRowHeight - ScrollPosition() is the row's top on the surface; taking it off gives the
    // point within the row that RowToolTip expects.
    return RowToolTip(*list_[row], row, dvdMode_,
                      at - QPoint(0, row * kRowHeight - ScrollPosition()));
}

bool TJobListView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const QString text = ToolTipAt(help->pos()); !text.isEmpty()) {
            QToolTip::showText(help->globalPos(), text, this);
        } else {
            // Hides a tooltip still open from another field when the pointer rests where nothing
            // was cut.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void TJobListView::paintEvent(QPaintEvent*) {
    // The range may lag a change of the list that nobody announced.
    UpdateScrollBar();
    QPainter p(this);
    p.drawImage(0, 0,
                RenderList(list_, current_, dvdMode_, ScrollPosition(), height(), &selected_,
                           devicePixelRatioF()));
    if (hasFocus() && current_ >= 0 && current_ < static_cast<int>(list_.size())) {
        // The keys' row, ringed as the picture buttons ring their focus.
        const int right = scrollBox_->isVisible() ? scrollBox_->geometry().left() : width();
        p.setPen(QPen(Skin::Palette().accent.lighter(130), 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the outline, so the ring is set in to stay within its
        // row and clear of the scroll bar.
        p.drawRect(
            QRect(2, current_ * kRowHeight - ScrollPosition() + 2, right - 5, kRowHeight - 5));
    }
}

// Takes positions beyond either end and limits them: PageUp from row 2 with 3 rows in view asks
// for -1 and gets 0. The row is scrolled into view even if it was current already, but RowSelected
// is sent only for a real change.
void TJobListView::MoveCurrentTo(int index) {
    const int n = static_cast<int>(list_.size());
    if (n == 0) return;
    index = std::clamp(index, 0, n - 1);
    const bool moved = index != current_;
    current_ = index;
    ShowRow(index);
    PaintBox1Paint();
    if (moved) emit RowSelected(index);
}

void TJobListView::keyPressEvent(QKeyEvent* event) {
    const int n = static_cast<int>(list_.size());
    // At least 1, so the page keys still move on a surface lower than one row.
    const int visibleRows = std::max(1, (height() - (kViewHeight - kScrollBoxHeight)) / kRowHeight);
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Left to the base class during a batch or with an empty list; this also keeps the clamp below
    // from getting an upper end of -1.
    if (running_ || n == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int at = std::clamp(current_, 0, n - 1);
    switch (event->key()) {
        case Qt::Key_Up:
            // With no current row the first arrow key, up or down, lands on row 0.
            MoveCurrentTo(current_ < 0 ? 0 : at - 1);
            break;
        case Qt::Key_Down:
            MoveCurrentTo(current_ < 0 ? 0 : at + 1);
            break;
        case Qt::Key_PageUp:
            MoveCurrentTo(at - visibleRows);
            break;
        case Qt::Key_PageDown:
            MoveCurrentTo(at + visibleRows);
            break;
        case Qt::Key_Home:
            MoveCurrentTo(0);
            break;
        case Qt::Key_End:
            MoveCurrentTo(n - 1);
            break;
        case Qt::Key_Space:
            if (current_ < 0 || current_ >= n) return;
            if (control) {
                // Ctrl+Space picks the row, as Ctrl+click does.
                const TItemId id = list_[current_]->Id;
                // erase returns 0 when the row was not picked, and only then is it added: one call
                // both tests and removes.
                if (!selected_.erase(id)) selected_.insert(id);
                PaintBox1Paint();
            } else {
                list_[current_]->Checked = !list_[current_]->Checked;
                PaintBox1Paint();
                emit CheckToggled(current_);
            }
            break;
        case Qt::Key_Menu:
            // The keyboard gives no pointer position, so the menu opens at the middle of the row's
            // height, a third of the way across.
            emit ContextMenuRequested(mapToGlobal(
                QPoint(kViewWidth / 3, at * kRowHeight - ScrollPosition() + kRowHeight / 2)));
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void TJobListView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Repaints so that the focus ring appears; focusOutEvent does the same to remove it.
    update();
}

void TJobListView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TJobListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bar keeps its place at the right edge and spans the surface.
    QRect bar = scrollBox_->geometry();
    // The same difference that MaxScroll takes off the view's height, so the bar's length and the
    // scroll range agree. UpdateScrollBar follows, since a taller surface may need less scrolling
    // or no bar.
    bar.setHeight(height() - (kViewHeight - kScrollBoxHeight));
    scrollBox_->setGeometry(bar);
    scrollBox_->setPageStep(bar.height());
    UpdateScrollBar();
}

// hand_ is more than the cursor: PaintBox1MouseUp reads it to know whether the release was over a
// check box.
void TJobListView::SetHand(bool hand) {
    hand_ = hand;
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TJobListView::ClearSelection() {
    selected_.clear();
    update();
}

void TJobListView::PaintBox1MouseDown(QPoint at, bool control) {
    // The focus is taken even during a batch; the rest of the press is not.
    setFocus(Qt::MouseFocusReason);
    if (running_) return;
    const int remembered = current_;
    const int row = RowAt(at.y(), ScrollPosition());
    if (row < 0 || row >= static_cast<int>(list_.size())) {
        current_ = remembered;
        return;
    }
    // Ctrl+click picks a row (or puts a picked one back); a plain click
    // leaves none picked.
    if (control) {
        const TItemId id = list_[row]->Id;
        if (!selected_.erase(id)) selected_.insert(id);
    } else {
        selected_.clear();
        // Only a plain press can begin a drag. The row is remembered here, and the drag starts
        // when a move leaves it.
        dragFrom_ = row;
    }
    dragging_ = false;
    current_ = row;
    PaintBox1Paint();
    // Sent even when the row was current already, unlike in MoveCurrentTo.
    emit RowSelected(row);
}

void TJobListView::PaintBox1MouseMove(QPoint at, bool leftHeld) {
    if (running_) return;
    // Must come before the drag test below, whose closed hand replaces the cursor set here.
    SetHand(OnCheckBox(at, ScrollPosition(), static_cast<int>(list_.size())));
    // A move without the left button means no drag is under way, so a row remembered from an
    // earlier press is forgotten.
    if (!leftHeld) dragFrom_ = -1;
    if (leftHeld && dragFrom_ >= 0 && RowAt(at.y(), ScrollPosition()) != dragFrom_) {
        dragging_ = true;
        setCursor(Qt::ClosedHandCursor);
    }
}

void TJobListView::PaintBox1MouseUp(Qt::MouseButton button, QPoint globalAt) {
    if (running_) return;
    const int n = static_cast<int>(list_.size());
    if (dragging_ && button == Qt::LeftButton && n > 0) {
        // A drop above the first row or below the last counts as a drop on it.
        const int to = std::clamp(RowAt(mapFromGlobal(globalAt).y(), ScrollPosition()), 0, n - 1);
        const int from = dragFrom_;
        dragging_ = false;
        dragFrom_ = -1;
        SetHand(false);
        // Only the positions are reported; the list itself is not reordered here, so that is left
        // to whoever receives the signal. A drop on the starting row sends nothing.
        if (from >= 0 && from < n && to != from) emit RowDragged(from, to);
        // Ends here so that letting go over a check box after a drag doesn't also toggle it.
        return;
    }
    dragFrom_ = -1;
    dragging_ = false;
    // The press made the row current and the last move set hand_, so this toggles the pressed row
    // only when the pointer was over a check box.
    if (current_ >= 0 && current_ < n && hand_) {
        list_[current_]->Checked = !list_[current_]->Checked;
        PaintBox1Paint();
        emit CheckToggled(current_);
    }
    if (button == Qt::RightButton) emit ContextMenuRequested(globalAt);
}

// A double click anywhere on a row toggles its check mark, not only one on the box.
void TJobListView::PaintBox1DblClick(QPoint at) {
    if (running_) return;
    const int row = RowAt(at.y(), ScrollPosition());
    if (row < 0 || row >= static_cast<int>(list_.size())) return;
    current_ = row;
    list_[row]->Checked = !list_[row]->Checked;
    PaintBox1Paint();
}

void TJobListView::mousePressEvent(QMouseEvent* event) {
    // Ctrl counts only with the left button. A right press therefore acts as a plain one and makes
    // its row current before the menu opens on release.
    PaintBox1MouseDown(event->position().toPoint(), event->button() == Qt::LeftButton &&
                                                        (event->modifiers() & Qt::ControlModifier));
}

void TJobListView::mouseMoveEvent(QMouseEvent* event) {
    // Uses buttons(), the ones held down now, because a move event has no button of its own.
    PaintBox1MouseMove(event->position().toPoint(), event->buttons() & Qt::LeftButton);
}

void TJobListView::mouseReleaseEvent(QMouseEvent* event) {
    // Passed on in screen coordinates, which the menu signal hands out; a drag maps them back to
    // the surface.
    PaintBox1MouseUp(event->button(), event->globalPosition().toPoint());
}

void TJobListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // As the second press of a double click: the double click first, then the press.
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) PaintBox1DblClick(at);
    PaintBox1MouseDown(at);
}

bool TJobListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollBox_ && event->type() == QEvent::Wheel) {
        WheelScroll(static_cast<QWheelEvent*>(event)->angleDelta().y());
        // Returning true keeps the event from the bar, which would otherwise scroll by its own
        // step as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TJobListView::wheelEvent(QWheelEvent* event) {
    WheelScroll(event->angleDelta().y());
    event->accept();
}
