#include "sources/listview.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "sources/itemrules.h"
#include "sources/tracks.h"
#include "widgets/plaintext.h"
#include "widgets/skin.h"

namespace listview {

namespace {

// Floor division, so points above the surface never fall into row 0.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

bool ScrollBarShown(int count, int viewHeight) {
    return int64_t(count) * kRowHeight > viewHeight - (kViewHeight - kScrollLimit);
}

int PanelHeight(int count, int viewHeight) {
    return ScrollBarShown(count, viewHeight) ? count * kRowHeight : viewHeight;
}

int MaxScroll(int count, int viewHeight) {
    // Without the bar the list doesn't move: one spare pixel is no scroll range.
    return ScrollBarShown(count, viewHeight)
               ? PanelHeight(count, viewHeight) - (viewHeight - (kViewHeight - kScrollBoxHeight))
               : 0;
}

FirstRow FirstVisibleRow(int scrollPos) {
    const int t = -std::max(0, scrollPos);  // the panel's top
    return {t % kRowHeight, -t / kRowHeight};
}

int RowAt(int y, int scrollPos) { return FloorDiv(y + scrollPos, kRowHeight); }

bool OnCheckBox(QPoint at, int scrollPos, int count) {
    const int y = at.y() + scrollPos;
    const int row = FloorDiv(y, kRowHeight);
    if (row < 0 || row >= count) return false;
    return at.x() > 16 && at.x() < 52 && y > row * kRowHeight + 36 && y < row * kRowHeight + 72;
}

int ProgressWidth(int progress) {
    // The bar stays inside its row whatever the item says.
    progress = std::clamp(progress, 0, 100);
    // Ties go to the even neighbour, as every real-to-integer rounding here.
    return static_cast<int>(std::nearbyint(progress * 5.22));
}

QRect ProgressRect(int progress, int rowTop) {
    return QRect(QPoint(2, rowTop + 98), QPoint(ProgressWidth(progress) + 2 - 1, rowTop + 112 - 1));
}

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

std::string OutputFileNameText(const TDVDItem& item) {
    // What was written, else what will be: a "_(new_1)" or a disc suffix shows.
    if (!item.WrittenFile.empty())
        return "Output File Name:" + std::filesystem::path(item.WrittenFile).filename().string();
    if (!item.NextOutputFile.empty()) return "Output File Name:" + item.NextOutputFile;
    return "Output File Name:" + item.OutputName + item.OutputExt;
}

std::string OutputFormatText(const std::string& outputExt) {
    if (outputExt.find('.') == std::string::npos) return "Unknow";
    std::string text = outputExt.substr(1);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string SourceResolutionText(const TDVDItem& item) {
    // A song has no picture to size.
    if (item.AudioOnly) return {};
    return std::to_string(item.Info.Width) + "x" + std::to_string(item.Info.Height);
}

std::string OutputResolutionText(const TDVDItem& item) {
    // An audio-only output has no picture to size.
    if (item.OutputWidth == 0 && item.OutputHeight == 0) return {};
    if (item.SizeAsSource) {
        const auto [w, h] = SameAsSourceSize(item);
        return std::to_string(w) + "x" + std::to_string(h);
    }
    if (item.OutputWidth == -1)
        return std::to_string(item.SourceWidth) + "x" + std::to_string(item.SourceHeight);
    return std::to_string(item.OutputWidth) + "x" + std::to_string(item.OutputHeight);
}

std::string OutputDurationText(const TDVDItem& item) {
    return FormatDuration(item.TrimEnd - item.TrimStart);
}

namespace {

QFont ListFont(int pixelSize, bool bold) {
    // Arial, or a face with its metrics, so the columns keep their widths.
    QFont f;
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
const QColor kGrey(80, 80, 80);

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QFont SmallFont() { return ListFont(kSmall, false); }

int DurationTextX(const std::string& sizeText, int sizeX, int designX) {
    constexpr int kGap = 6;
    const int sizeEnd = sizeX + QFontMetrics(SmallFont()).horizontalAdvance(Q("Size:" + sizeText));
    return std::max(designX, sizeEnd + kGap);
}

namespace {

void TextOut(QPainter& p, int x, int y, const QString& text) {
    p.drawText(QRect(x, y, kBitmapWidth, kRowHeight),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

// Text in a box, cut with an ellipsis at its end when too long.
void TextInBox(QPainter& p, const QRect& box, const QString& text) {
    const QString shown = QFontMetrics(p.font()).elidedText(text, Qt::ElideRight, box.width());
    p.save();
    p.setClipRect(box);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    p.restore();
}

// The text over the progress bar, from x 220 as every item's; a long one (a
// failure's reason) moves left to end with the bar instead of running past
// it, and only what the whole bar can't hold is cut with an ellipsis.
void ProgressTextOut(QPainter& p, int y, const QString& text) {
    const QRect bar = ProgressRect(100, y);
    const QFontMetrics fm(p.font());
    const QString shown = fm.elidedText(text, Qt::ElideRight, bar.width() - 4);
    const int x = std::clamp(bar.right() - 1 - fm.horizontalAdvance(shown), bar.left() + 2, 220);
    TextOut(p, x, y + 97, shown);
}

void PaintRow(QPainter& p, const TDVDItem& item, int i, bool current, bool dvdMode, int y,
              double ratio) {
    p.drawImage(
        0, y, Skin::Picture(current ? QStringLiteral("list_2") : QStringLiteral("list_1"), ratio));
    const QColor ink = current ? QColor(Qt::black) : kGrey;
    p.setPen(ink);

    const char* check = item.Checked ? (current ? "check_yes_true" : "check_true")
                                     : (current ? "check_yes_false" : "check_false");
    p.drawImage(16, y + 38, Skin::Picture(QString::fromLatin1(check), ratio));

    p.setFont(ListFont(kSmall, true));
    TextInBox(p, QRect(QPoint(86, y + 36), QPoint(258 - 1, y + 52 - 1)),
              QCoreApplication::translate("TListView", "Source File"));
    TextInBox(p, QRect(QPoint(328, y + 36), QPoint(500 - 1, y + 52 - 1)),
              Q(DestinationHeading(item)));

    p.setFont(SmallFont());
    TextOut(p, 86, y + 58,
            QCoreApplication::translate("TListView", "Size:") + Q(item.SourceSizeText));
    TextOut(p, DurationTextX(item.SourceSizeText, 86, 160), y + 58,
            QCoreApplication::translate("TListView", "Duration:") + Q(item.DurationText));
    TextOut(p, 86, y + 75,
            QCoreApplication::translate("TListView", "Format:") + Q(item.SourceFormat));
    if (const std::string resolution = SourceResolutionText(item); !resolution.empty())
        TextOut(p, 160, y + 75,
                QCoreApplication::translate("TListView", "Resolution:") + Q(resolution));

    TextOut(p, 328, y + 58,
            QCoreApplication::translate("TListView", "Size:") + Q(item.OutputSizeText));
    TextOut(p, DurationTextX(item.OutputSizeText, 328, 402), y + 58,
            QCoreApplication::translate("TListView", "Duration:") + Q(OutputDurationText(item)));
    TextOut(
        p, 328, y + 75,
        QCoreApplication::translate("TListView", "Format:") + Q(OutputFormatText(item.OutputExt)));
    if (const std::string resolution = OutputResolutionText(item); !resolution.empty())
        TextOut(p, 402, y + 75,
                QCoreApplication::translate("TListView", "Resolution:") + Q(resolution));

    const Marks marks = MarkPlaces(item);
    const QImage strip = Skin::Picture(QStringLiteral("ImageList2"), ratio);
    const double r = strip.devicePixelRatio();
    const auto mark = [&](int k, int x) {
        p.drawImage(QRectF(x, y + 2, 24, 29), strip, QRectF(k * 24 * r, 0, 24 * r, 29 * r));
    };
    if (marks.effectsX >= 0) mark(current ? 0 : 1, marks.effectsX);
    if (marks.cropX >= 0) mark(current ? 2 : 3, marks.cropX);
    const bool marked = marks.effectsX >= 0 || marks.cropX >= 0;

    p.setFont(ListFont(kLarge, false));
    p.setPen(kBlue);
    TextOut(p, 15, y + 19, Q(ItemCaption(item, i, dvdMode)));
    TextInBox(p, QRect(QPoint(79, y + 10), QPoint((marked ? 450 : 508) - 1, y + 30 - 1)),
              Q(OutputFileNameText(item)));

    const QRect bar = ProgressRect(item.Progress, y);
    if (bar.width() > 0)
        p.drawImage(bar, Skin::Picture(item.Progress > 99 ? QStringLiteral("Progress_ok_image")
                                                          : QStringLiteral("Progress_image"),
                                       ratio));
    if (item.Progress > 0)
        TextOut(p, 278, y + 55, QString::number(std::min(item.Progress, 100)) + "%");

    p.setPen(Qt::white);
    ProgressTextOut(p, y, ShownText(item.ProgressText));
}

}  // namespace

std::string DestinationHeading(const TDVDItem& item) {
    // Items of one batch may go to different targets: each row names its own.
    return item.ProfileName.empty() ? "Destination File" : "Destination: " + item.ProfileName;
}

QImage RenderList(const TJobList& list, int current, bool dvdMode, int scrollPos, int viewHeight,
                  const std::set<TItemId>* selected, double devicePixelRatio) {
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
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
    const int rows = std::max(kRowsPerPaint, viewHeight / kRowHeight + 2);
    for (int i = first.index, drawn = 0; i < n && drawn < rows; ++i, ++drawn) {
        const bool picked = selected && selected->count(list[i]->Id) > 0;
        PaintRow(p, *list[i], i, i == current || picked, dvdMode, y, ratio);
        y += kRowHeight;
    }
    return img;
}

}  // namespace listview

using namespace listview;

TJobListView::TJobListView(TJobList& list, int& currentIndex, const bool& dvdMode, QWidget* parent)
    : QWidget(parent), list_(list), current_(currentIndex), dvdMode_(dvdMode) {
    setObjectName(QStringLiteral("PaintBox1"));
    // As wide as its rows; a taller window makes it taller.
    setFixedWidth(kViewWidth);
    setMinimumHeight(kViewHeight);
    resize(kViewWidth, kViewHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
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

void TJobListView::SetRunning(bool running) {
    running_ = running;
    if (running) SetHand(false);
}

int TJobListView::ScrollPosition() const { return scrollBox_->value(); }

void TJobListView::SetScrollPosition(int pos) { scrollBox_->setValue(pos); }

void TJobListView::WheelScroll(int delta) {
    // A notch moves one row; a touchpad's smaller steps move as much of one.
    wheelRest_ += delta * kRowHeight;
    const int pixels = wheelRest_ / kWheelNotch;
    wheelRest_ -= pixels * kWheelNotch;
    if (pixels != 0) scrollBox_->setValue(scrollBox_->value() - pixels);
    PaintBox1Paint();
}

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

void TJobListView::UpdateScrollBar() {
    const int n = static_cast<int>(list_.size());
    scrollBox_->setRange(0, MaxScroll(n, height()));
    scrollBox_->setVisible(ScrollBarShown(n, height()));
}

void TJobListView::PaintBox1Paint() {
    UpdateScrollBar();
    update();
}

void TJobListView::paintEvent(QPaintEvent*) {
    // The range may lag a change of the list that nobody announced.
    UpdateScrollBar();
    QPainter p(this);
    p.drawImage(0, 0,
                RenderList(list_, current_, dvdMode_, ScrollPosition(), height(), &selected_,
                           devicePixelRatioF()));
}

void TJobListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The bar keeps its place at the right edge and spans the surface.
    QRect bar = scrollBox_->geometry();
    bar.setHeight(height() - (kViewHeight - kScrollBoxHeight));
    scrollBox_->setGeometry(bar);
    scrollBox_->setPageStep(bar.height());
    UpdateScrollBar();
}

void TJobListView::SetHand(bool hand) {
    hand_ = hand;
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TJobListView::ClearSelection() {
    selected_.clear();
    update();
}

void TJobListView::PaintBox1MouseDown(QPoint at, bool control) {
    if (scrollBox_->isVisible() && scrollBox_->isEnabled()) scrollBox_->setFocus();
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
        dragFrom_ = row;
    }
    dragging_ = false;
    current_ = row;
    PaintBox1Paint();
    emit RowSelected(row);
}

void TJobListView::PaintBox1MouseMove(QPoint at, bool leftHeld) {
    if (running_) return;
    SetHand(OnCheckBox(at, ScrollPosition(), static_cast<int>(list_.size())));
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
        const int to = std::clamp(RowAt(mapFromGlobal(globalAt).y(), ScrollPosition()), 0, n - 1);
        const int from = dragFrom_;
        dragging_ = false;
        dragFrom_ = -1;
        SetHand(false);
        if (from >= 0 && from < n && to != from) emit RowDragged(from, to);
        return;
    }
    dragFrom_ = -1;
    dragging_ = false;
    if (current_ >= 0 && current_ < n && hand_) {
        list_[current_]->Checked = !list_[current_]->Checked;
        PaintBox1Paint();
        emit CheckToggled(current_);
    }
    if (button == Qt::RightButton) emit ContextMenuRequested(globalAt);
}

void TJobListView::PaintBox1DblClick(QPoint at) {
    if (running_) return;
    const int row = RowAt(at.y(), ScrollPosition());
    if (row < 0 || row >= static_cast<int>(list_.size())) return;
    current_ = row;
    list_[row]->Checked = !list_[row]->Checked;
    PaintBox1Paint();
}

void TJobListView::mousePressEvent(QMouseEvent* event) {
    PaintBox1MouseDown(event->position().toPoint(), event->button() == Qt::LeftButton &&
                                                        (event->modifiers() & Qt::ControlModifier));
}

void TJobListView::mouseMoveEvent(QMouseEvent* event) {
    PaintBox1MouseMove(event->position().toPoint(), event->buttons() & Qt::LeftButton);
}

void TJobListView::mouseReleaseEvent(QMouseEvent* event) {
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
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TJobListView::wheelEvent(QWheelEvent* event) {
    WheelScroll(event->angleDelta().y());
    event->accept();
}
