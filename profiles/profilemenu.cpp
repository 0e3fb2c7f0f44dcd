/*
 * Shows the profile bar and the menu that opens from it, with tabs for pages and tiles for
 * profiles. The menu draws everything into menuBuffer_ with PaintMenu, and its canvas copies that
 * buffer to the screen and hands mouse events back, so a change of state shows only after
 * PaintMenu has run. Each page has a sprite engine whose tiles a timer opens and enlarges; a
 * search puts a temporary engine in front of the pages, and Shown() picks the one in use. Mouse,
 * keys and screen readers all end in ProfileChosen with a catalogue index and a page name. Open
 * installs an application-wide event filter that CloseMenu has to remove.
 */
#include "profiles/profilemenu.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "profiles/menupages.h"
#include "widgets/accessible.h"
#include "widgets/accessibleitems.h"
#include "widgets/skin.h"

TSprite::TSprite(QImage picture, int32_t x, int32_t y) : X(x), Y(y), Picture(std::move(picture)) {
    // In points: a picture drawn for a denser screen holds more pixels.
    Width = Picture.isNull() ? 0 : qRound(Picture.deviceIndependentSize().width());
    Height = Picture.isNull() ? 0 : qRound(Picture.deviceIndependentSize().height());
    SourceRect = {0, 0, Width, Height};
    // Starts as an empty strip in the tile's middle, from which Move opens it: X 10 and Width 100
    // put both edges at 60. Draw shows nothing while the width is 0.
    DrawRect = {X + Width / 2, Y, X + Width / 2, Y + Height};
}

void TSprite::Draw(QPainter& painter) {
    if (Picture.isNull() || DrawRect.Width() <= 0 || DrawRect.Height() <= 0) return;
    QRect dst(DrawRect.Left, DrawRect.Top, DrawRect.Width(), DrawRect.Height());
    const double r = Picture.devicePixelRatio();
    // The picture is scaled to the target's pixels and then marked with the same ratio, so it
    // covers exactly `dst` in points.
    if (Hot) {
        // The enlarged icon is resampled bilinearly rather than stretched.
        QImage big =
            Picture.scaled(dst.size() * r, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        big.setDevicePixelRatio(r);
        painter.drawImage(dst.topLeft(), big);
    } else {
        // SourceRect is in points but drawImage reads the source in picture pixels, hence the
        // factor r: 100 points at ratio 2 are 200 pixels. The source is the full picture even
        // while DrawRect is narrow, so an entering tile looks squeezed and not cut off.
        painter.drawImage(QRectF(dst), Picture,
                          QRectF(SourceRect.Left * r, SourceRect.Top * r, SourceRect.Width() * r,
                                 SourceRect.Height() * r));
    }
}

TPlayer::TPlayer(QImage picture, std::string caption, int32_t value, int32_t y, int32_t x)
    : TSprite(std::move(picture), x, y) {
    Caption = std::move(caption);
    Value = value;
    Entering = true;
    Hot = false;
}

// One animation step. A negative Delay counts up to 0 first; then both edges move out 2 points a
// step until the left one reaches X. With X 10 and Width 100 the edges start at 60 and arrive
// after 25 steps. Setting both edges at the end corrects an odd width, whose right edge would stop
// a point short.
void TPlayer::Move() {
    if (Entering && Delay == 0) {
        if (X < DrawRect.Left) DrawRect.Left -= 2;
        if (DrawRect.Right < X + Width) DrawRect.Right += 2;
        if (X >= DrawRect.Left) {
            Entering = false;
            DrawRect.Left = X;
            DrawRect.Right = X + Width;
        }
    }
    // Tested again rather than as an else, so a tile that has just finished opening takes its
    // resting or enlarged rectangle in the same step.
    if (!Entering) {
        DrawRect = Hot ? TSpriteRect{X - 5, Y - 5, X + Width + 5, Y + Height + 5}
                       : TSpriteRect{X, Y, X + Width, Y + Height};
    }
    if (Delay < 0) ++Delay;
}

// Tests the resting rectangle, borders excluded, and not DrawRect. The 5 points a hot tile grows
// on each side therefore don't widen the area that keeps it hot.
void TPlayer::HitTest(int32_t x, int32_t y) {
    Hot = X < x && x < X + Width && Y < y && y < Y + Height;
}

// The engine takes ownership, and the sprite keeps plain pointers back to the engine and its
// surface. An engine must therefore not move in memory while it holds sprites.
void TSpriteEngine::Add(std::unique_ptr<TSprite> sprite) {
    sprite->Target = Surface;
    sprite->Engine = this;
    Sprites.push_back(std::move(sprite));
}

void TSpriteEngine::SetSurface(QImage* surface) {
    Surface = surface;
    for (auto& s : Sprites) s->Target = surface;
}

void TSpriteEngine::ResetAnimation() {
    for (size_t i = 0; i < Sprites.size(); ++i) {
        TSprite& s = *Sprites[i];
        s.DrawRect = {s.X + s.Width / 2, s.Y, s.X + s.Width / 2, s.Y + s.Height};
        s.Entering = true;
        // Staggers the tiles by two steps each: the fourth one (i = 3) gets -6 and begins to open
        // six steps after the first.
        s.Delay = -2 * static_cast<int32_t>(i);
    }
}

// Returns the hit sprite's Value or -1. With stopAtFirst it ends at the first hit and leaves the
// later sprites' Hot as it was; without it, all are updated for hovering and the result is -1 even
// over a tile.
int32_t TSpriteEngine::HitTest(int32_t x, int32_t y, bool stopAtFirst) {
    for (auto& s : Sprites) {
        s->HitTest(x, y);
        if (stopAtFirst && s->Hot) return s->Value;
    }
    return -1;
}

void TSpriteEngine::MoveAll() {
    for (auto& s : Sprites) s->Move();
    // Dead sprites go after the loop, so the vector doesn't change while it is being walked.
    std::erase_if(Sprites, [](const std::unique_ptr<TSprite>& s) { return s->Dead; });
}

void TSpriteEngine::DrawAll(QPainter& painter) {
    for (auto& s : Sprites) {
        s->Draw(painter);
        // drawText places the baseline, so adding the ascent puts the top of the caption at 280,
        // in the strip below the tiles.
        if (s->Hot)
            painter.drawText(QPoint(5, 280 + painter.fontMetrics().ascent()),
                             QString::fromStdString(s->Caption));
    }
}

namespace {

// A page's caption as shown: the program's own first page in the user's
// language, the catalogue's names as they are.
QString PageText(const std::string& caption) {
    return caption == PageCaption(0) ? QCoreApplication::translate("TProfileMenu", "Recent")
                                     : QString::fromStdString(caption);
}

}  // namespace

namespace {

const QColor kMenuFace(237, 238, 242);
const QColor kMenuLine(173, 174, 179);
const QColor kTabHot(222, 223, 230);
const QColor kTabIdle(204, 206, 216);

// The surface forwards its mouse to the menu and shows the buffer.
class TMenuCanvas : public QWidget {
public:
    TMenuCanvas(TProfileMenu* menu, const QImage* buffer)
        : QWidget(menu), menu_(menu), buffer_(buffer) {
        // Without tracking, moves would arrive only while a button is held, and hovering needs
        // them without one.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Copies what PaintMenu last drew. The widget keeps only the buffer's address, so the menu
        // has to replace the picture inside the same QImage object.
        p.drawImage(0, 0, *buffer_);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        menu_->Menu_CanvasMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
    }
    void mousePressEvent(QMouseEvent* e) override {
        menu_->Menu_CanvasMouseDown(e->position().toPoint().x(), e->position().toPoint().y());
    }
    void mouseReleaseEvent(QMouseEvent*) override { menu_->Menu_CanvasMouseUp(); }

private:
    TProfileMenu* menu_;
    const QImage* buffer_;
};

}  // namespace

TProfileBar::TProfileBar(QWidget* parent) : QWidget(parent) {
    // Wider only with a wider window.
    setMinimumSize(622, 21);
    setMaximumHeight(21);
    resize(622, 21);
    // Tab reaches it; Space or Return opens the menu as a click does.
    setFocusPolicy(Qt::TabFocus);
    SetAccessibleRole(this, QAccessible::ButtonMenu);
}

// Emits the same pair in the same order as a click, so the keyboard needs no path of its own in
// the listener.
void TProfileBar::Activate() {
    emit Pressed();
    emit Released();
}

void TProfileBar::keyPressEvent(QKeyEvent* e) {
    // Repeats of a held key are passed on, so holding Space doesn't activate the bar again and
    // again. Keys not handled here go to the base class.
    if (!e->isAutoRepeat() && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return ||
                               e->key() == Qt::Key_Enter || e->key() == Qt::Key_Down)) {
        Activate();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TProfileBar::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // paintEvent draws the focus frame, so gaining and losing focus both need a repaint.
    update();
}

void TProfileBar::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

// Looks count from 1: 1 is the resting bar and 2 the one under the pointer, as the enter and leave
// events set them. paintEvent turns the number into an offset in the strip.
void TProfileBar::SetLook(int look) {
    look_ = look;
    update();
}

void TProfileBar::SetProfile(const std::string& name, int category) {
    name_ = name;
    category_ = category;
    // A reader says the chosen profile after the bar's name.
    setAccessibleDescription(QString::fromStdString(name));
    update();
}

void TProfileBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Drawn for this screen's pixels; the looks are cut in the strip's own.
    const QImage strip = Skin::Picture(QStringLiteral("profile_bak"), devicePixelRatioF());
    const double r = strip.devicePixelRatio();
    // The looks lie side by side, 622 points each, and the source is measured in pixels: look 2 at
    // ratio 2 starts at pixel 1244.
    const double left = 622 * (look_ - 1) * r;
    if (width() == 622) {
        p.drawImage(QRectF(0, 0, 622, 21), strip, QRectF(left, 0, 622 * r, 21 * r));
    } else {
        // Wider in a wider window: the rounded ends and the caret as drawn,
        // the plain middle (a gradient from top to bottom only) stretched.
        constexpr int kStart = 10, kEnd = 26;
        // At a width of 800 the middle is 800 - 10 - 26 = 764 points, stretched from the 586
        // between the ends in the picture.
        const double middle = width() - kStart - kEnd;
        p.drawImage(QRectF(0, 0, kStart, 21), strip, QRectF(left, 0, kStart * r, 21 * r));
        p.drawImage(QRectF(kStart, 0, middle, 21), strip,
                    QRectF(left + kStart * r, 0, (622 - kStart - kEnd) * r, 21 * r));
        p.drawImage(QRectF(width() - kEnd, 0, kEnd, 21), strip,
                    QRectF(left + (622 - kEnd) * r, 0, kEnd * r, 21 * r));
    }
    // Leaves 25 points at the left for the category icon and 20 at the right for the caret; a name
    // too long for the rest ends in dots.
    QRect text(25, 3, width() - 20 - 25, height() - 3);
    p.setPen(Qt::black);
    p.drawText(
        text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
        p.fontMetrics().elidedText(QString::fromStdString(name_), Qt::ElideRight, text.width()));
    p.drawImage(QPoint(5, 2), Skin::CategoryIcon(category_, devicePixelRatioF()));
    if (hasFocus()) {
        // Darker and wider than the bar's own blue edge: the keys are here.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Skin::Palette().accent.darker(150), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
}

void TProfileBar::enterEvent(QEnterEvent*) { SetLook(2); }
void TProfileBar::leaveEvent(QEvent*) { SetLook(1); }

void TProfileBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::RightButton) emit Pressed();
}

// Any button but the right one counts as a click. The right one does nothing on press and reports
// its screen position here on release.
void TProfileBar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::RightButton)
        emit Released();
    else
        emit RightClicked(e->globalPosition().toPoint());
}

// NewBuffer needs ratio_, and members are initialised in the order the class declares them, so
// ratio_ has to stay declared before menuBuffer_. The pages are built next because painting reads
// them.
TProfileMenu::TProfileMenu(const TCatalogue& catalogue, const std::vector<int>& recent,
                           QWidget* parent)
    : QWidget(parent),
      catalogue_(catalogue),
      ratio_(devicePixelRatioF()),
      menuBuffer_(NewBuffer(ratio_)) {
    pages_ = BuildPages(catalogue_, recent, &menuBuffer_, ratio_);
    buildUi();
    PaintMenu();
}

TProfileMenu::~TProfileMenu() = default;

void TProfileMenu::buildUi() {
    setFixedSize(861, 306);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kMenuFace);
    setPalette(pal);
    canvas_ = new TMenuCanvas(this, &menuBuffer_);
    canvas_->setObjectName(QStringLiteral("Menu_Canvas"));
    // Each tile as a reader's item: the profile's name, pressed as clicked.
    SetAccessibleItems(canvas_, QAccessible::List, QAccessible::ListItem, [this] {
        std::vector<TAccessibleItem> items;
        // A hidden menu lists no items, so a reader doesn't find tiles that aren't on the screen.
        if (!isVisible()) return items;
        for (const auto& sprite : Shown().Sprites) {
            TAccessibleItem item;
            item.name = QString::fromStdString(sprite->Caption);
            // The resting rectangle, so the place told to a reader doesn't shift while the tile
            // opens or grows.
            item.rect = QRect(sprite->X, sprite->Y, sprite->Width, sprite->Height);
            item.selected = sprite->Hot;
            // A tile hot from the pointer alone is selected but not focused; focus needs a tile
            // chosen by keys.
            item.focused = sprite->Hot && keyTile_ >= 0;
            // Copied out of the sprite, because a search or a new pixel ratio may have destroyed
            // it by the time press is called.
            const int profile = sprite->Value;
            item.press = [this, profile] {
                const std::string page = searchEngine_ ? PageCaption(catalogue_[profile].Category)
                                                       : pages_[currentPage_].Caption;
                emit ProfileChosen(profile, QString::fromStdString(page));
            };
            items.push_back(std::move(item));
        }
        return items;
    });
    canvas_->setAccessibleName(tr("Profiles"));
    canvas_->setGeometry(8, 8, kMenuSurfaceWidth, kMenuSurfaceHeight);
    // Below the tiles, at the right: the strip the panel leaves free.
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("ProfileSearch"));
    search_->setPlaceholderText(tr("Find a profile"));
    search_->setAccessibleName(tr("Find a profile"));
    search_->setClearButtonEnabled(true);
    // The 8s are the canvas's offset in the menu. The field ends 2 points before the canvas's
    // right edge and 1 above its bottom.
    search_->setGeometry(8 + kMenuSurfaceWidth - 232, 8 + kMenuSurfaceHeight - 20, 230, 19);
    connect(search_, &QLineEdit::textChanged, this, &TProfileMenu::Search);
    Ani.setInterval(1);
    connect(&Ani, &QTimer::timeout, this, &TProfileMenu::AniTimer);
    hide();
}

QImage TProfileMenu::NewBuffer(double ratio) {
    // Rounded up so a fractional ratio leaves no uncovered edge: 101 points at 1.25 are 126.25
    // pixels and get 127.
    QImage buffer(int(std::ceil(kMenuSurfaceWidth * ratio)),
                  int(std::ceil(kMenuSurfaceHeight * ratio)), QImage::Format_RGB32);
    buffer.setDevicePixelRatio(ratio);
    return buffer;
}

void TProfileMenu::SetPixelRatio(double ratio) {
    if (ratio <= 0 || ratio == ratio_) return;
    ratio_ = ratio;
    // The same object, so the engines keep pointing at it.
    menuBuffer_ = NewBuffer(ratio_);
    // Rebuilds an engine with the same profiles in the same order and pictures for the new ratio.
    // The values are gathered first, since the assignment destroys the old engine together with
    // its sprites. An empty pointer, as when no search is on, is passed over.
    const auto again = [this](std::unique_ptr<TSpriteEngine>& engine) {
        if (!engine) return;
        std::vector<int> shown;
        for (const auto& sprite : engine->Sprites) shown.push_back(sprite->Value);
        engine = BuildPageEngine(catalogue_, shown, &menuBuffer_, ratio_);
    };
    for (TMYPages& page : pages_) again(page.Engine);
    again(searchEngine_);
    PaintMenu();
}

void TProfileMenu::Open() {
    // The window may have moved to a screen of another pixel ratio.
    SetPixelRatio(devicePixelRatioF());
    move(7, 94);  // over the job list
    show();
    raise();
    keyTile_ = -1;
    Shown().ResetAnimation();
    PaintMenu();
    Ani.start();
    // Set on the application, not on this widget, because a press outside the menu has to close it
    // too.
    qApp->installEventFilter(this);
    // The keys come back where they were (the profile bar) when it closes.
    returnFocus_ = QApplication::focusWidget();
    search_->setFocus(Qt::PopupFocusReason);
}

// Painting, hit tests, keys and the reader's list all go through here. Don't keep the reference
// across a change of the search text, because Search may destroy the engine behind it.
TSpriteEngine& TProfileMenu::Shown() {
    return searchEngine_ ? *searchEngine_ : *pages_[currentPage_].Engine;
}

// Runs on each change of the field, including the clear() calls in ShowPage and
// Menu_CanvasMouseDown, which is how those end a search. Text of blanks alone also brings the page
// back.
void TProfileMenu::Search(const QString& text) {
    keyTile_ = -1;
    if (text.trimmed().isEmpty()) {
        searchEngine_.reset();
    } else {
        std::vector<int> found = FindProfiles(catalogue_, text.toStdString());
        // The full count is kept before the list is cut to one page, so PaintMenu can tell how
        // many matched beyond the tiles shown.
        searchFound_ = static_cast<int>(found.size());
        if (found.size() > size_t(kPageTiles)) found.resize(kPageTiles);
        searchEngine_ = BuildPageEngine(catalogue_, found, &menuBuffer_, ratio_);
    }
    Shown().ResetAnimation();
    PaintMenu();
    if (isVisible()) Ani.start();
}

void TProfileMenu::HotTile(int index) {
    auto& sprites = Shown().Sprites;
    if (sprites.empty()) {
        keyTile_ = -1;
        return;
    }
    // Clamped, so Left on the first tile and Right on the last stay where they are. The loop then
    // leaves exactly one tile hot, whatever the pointer had marked before.
    keyTile_ = std::clamp(index, 0, static_cast<int>(sprites.size()) - 1);
    for (size_t i = 0; i < sprites.size(); ++i) sprites[i]->Hot = static_cast<int>(i) == keyTile_;
    PaintMenu();
    // A reader follows the tile the keys move to.
    QAccessibleEvent focus(canvas_, QAccessible::Focus);
    // The child number is the sprite's index, which works because the list given to
    // SetAccessibleItems has the same order.
    focus.setChild(keyTile_);
    QAccessible::updateAccessibility(&focus);
}

void TProfileMenu::ShowPage(int page) {
    if (pages_.empty()) return;
    const int count = static_cast<int>(pages_.size());
    // Wraps at both ends. C++ gives a negative remainder for a negative page, so count is added:
    // with 5 pages, -1 becomes 4 and 5 becomes 0. The test for no pages above also prevents a
    // division by zero.
    page = (page % count + count) % count;
    // Runs Search at once through textChanged, so the search engine is gone before the new page is
    // painted.
    if (searchEngine_) search_->clear();
    for (auto& p : pages_) p.Active = false;
    pages_[page].Active = true;
    // The tiles open again only when the page really changes, not when the current one is asked
    // for.
    if (page != currentPage_ && pages_[page].Engine) pages_[page].Engine->ResetAnimation();
    currentPage_ = page;
    keyTile_ = -1;
    PaintMenu();
    Ani.start();
}

// True means the key is used up; false lets it go on to the search field, so typing works while
// the menu is open.
bool TProfileMenu::KeyInMenu(const QKeyEvent* key) {
    const int count = static_cast<int>(Shown().Sprites.size());
    // Tiles in rows of half a page, as they are laid out.
    constexpr int kRow = kPageTiles / 2;
    switch (key->key()) {
        case Qt::Key_Down:
            // The first Down picks tile 0. After that it moves a row only when a tile lies below:
            // in rows of 7 with 10 tiles, tile 2 goes to 9, and tile 4 stays because there is no
            // 11.
            HotTile(keyTile_ < 0 ? 0 : keyTile_ + kRow < count ? keyTile_ + kRow : keyTile_);
            return true;
        case Qt::Key_Up:
            if (keyTile_ >= 0) HotTile(keyTile_ >= kRow ? keyTile_ - kRow : keyTile_);
            return true;
        case Qt::Key_Right:
        case Qt::Key_Left:
            // In the search field the arrows move the cursor until a tile is chosen.
            if (keyTile_ < 0) return false;
            HotTile(keyTile_ + (key->key() == Qt::Key_Right ? 1 : -1));
            return true;
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
            ShowPage(currentPage_ + (key->key() == Qt::Key_PageDown ? 1 : -1));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // The tile the keys chose, or the first one a search found.
            const int tile = keyTile_ >= 0 ? keyTile_ : searchEngine_ && count > 0 ? 0 : -1;
            // Return is used up even with nothing to choose, as on a page where no tile has been
            // picked yet.
            if (tile < 0 || tile >= count) return true;
            const int profile = Shown().Sprites[static_cast<size_t>(tile)]->Value;
            const std::string page = searchEngine_ ? PageCaption(catalogue_[profile].Category)
                                                   : pages_[currentPage_].Caption;
            emit ProfileChosen(profile, QString::fromStdString(page));
            return true;
        }
        default:
            return false;
    }
}

bool TProfileMenu::eventFilter(QObject* watched, QEvent* event) {
    if (!isVisible()) return false;
    // Escape closes the menu wherever the focus is, unlike the keys below, which count only from
    // the search field or the canvas.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CloseMenu();
        return true;
    }
    if (event->type() == QEvent::KeyPress && (watched == search_ || watched == canvas_) &&
        KeyInMenu(static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* press = static_cast<QMouseEvent*>(event);
        // The filter also sees the press on its way to the native window object, which is no
        // QWidget. It is let through there and judged when it reaches the widget.
        if (!widget) return false;
        const QPoint at = mapFromGlobal(press->globalPosition().toPoint());
        // A press inside the menu goes on as usual. The window test covers another window lying
        // over the same spot, whose presses count as outside.
        if (rect().contains(at) && widget->window() == window()) return false;
        // The press that closes the menu is used up, so the control under the pointer doesn't
        // react to it as well.
        CloseMenu();
        return true;
    }
    return false;
}

void TProfileMenu::CloseMenu() {
    qApp->removeEventFilter(this);
    // Asked before hide(), because hiding moves the focus away. The focus is handed back only when
    // the menu held it, so a widget that has taken it meanwhile keeps it.
    const bool hadKeys = isAncestorOf(QApplication::focusWidget());
    hide();
    if (hadKeys && returnFocus_ && returnFocus_->isVisible())
        returnFocus_->setFocus(Qt::PopupFocusReason);
    Ani.stop();
    menuArmed_ = false;
}

// Doesn't paint by itself: the new page shows with the next PaintMenu, which Open also calls.
void TProfileMenu::RebuildRecent(const std::vector<int>& recent) {
    RebuildRecentPage(pages_, catalogue_, recent, &menuBuffer_, ratio_);
}

// Keeps running after the tiles have opened, since Move is also what enlarges and shrinks them
// under the pointer. CloseMenu stops the timer.
void TProfileMenu::AniTimer() {
    Shown().MoveAll();
    PaintMenu();
}

void TProfileMenu::PaintMenu() {
    const int w = kMenuSurfaceWidth;
    const int h = kMenuSurfaceHeight;
    {
        // The braces end the painter before the canvas is asked to redraw from the same image.
        QPainter p(&menuBuffer_);
        p.setRenderHint(QPainter::Antialiasing, false);
        QFont font(QStringLiteral("Tahoma"));
        font.setPointSize(9);
        p.setFont(font);
        p.fillRect(0, 0, w, h, kMenuFace);
        p.setPen(kMenuLine);
        p.setBrush(kMenuFace);
        // The frame stops 21 points short of the height, leaving the bottom strip for the hot
        // tile's caption, the search result and the search field.
        p.drawRoundedRect(QRect(0, 0, w - 1, h - 21), 2.5, 2.5);
        for (const TMYPages& page : pages_) {
            // The active tab has the panel's own colour, and being active outranks being hovered.
            p.setBrush(page.Active ? kMenuFace : page.Hot ? kTabHot : kTabIdle);
            p.setPen(kMenuLine);
            p.drawRoundedRect(QRect(page.Left, page.Top, page.Width - 1, page.Height - 1), 2.5,
                              2.5);
            p.setPen(Qt::black);
            p.drawText(QRect(page.Left, page.Top + 8, page.Width, page.Height - 8),
                       Qt::AlignHCenter | Qt::AlignTop, PageText(page.Caption));
        }
        p.setBrush(kMenuFace);
        Shown().DrawAll(p);
        if (searchEngine_) {
            p.setPen(Qt::black);
            const QString said = searchFound_ == 0 ? tr("No profile matches.")
                                 : searchFound_ > kPageTiles
                                     ? tr("%1 profiles match; the first %2 are shown.")
                                           .arg(searchFound_)
                                           .arg(kPageTiles)
                                 : searchFound_ == 1 ? tr("1 profile matches.")
                                                     : tr("%1 profiles match.").arg(searchFound_);
            // Right, by the search field: the pointed tile's name takes the left.
            p.drawText(QRect(8, h - 20, w - 250, 19), Qt::AlignRight | Qt::AlignVCenter, said);
        }
    }
    if (canvas_) canvas_->update();
}

// Arms the menu: once the pointer has been over the canvas, moving onto the margin around it
// closes the menu. Before that the margin does nothing, so a menu that opens with the pointer
// there stays open.
void TProfileMenu::Menu_CanvasMouseMove(int x, int y) {
    menuArmed_ = true;
    if (InTabRow(x, y)) {
        HoverTabs(pages_, x, y);
    } else {
        ClearTabHover(pages_);
        Shown().HitTest(x, y, false);
    }
    PaintMenu();
}

void TProfileMenu::Menu_CanvasMouseDown(int x, int y) {
    // Stays -1 for a press on a tab or between tiles, and then the menu is just repainted.
    // Otherwise it becomes the catalogue index of the tile hit.
    int p = -1;
    if (InTabRow(x, y)) {
        // A tab ends a search: the page shows.
        if (TabAt(pages_, x, y) >= 0 && searchEngine_) search_->clear();
        currentPage_ = PressTab(pages_, currentPage_, x, y);
        keyTile_ = -1;
    } else {
        p = Shown().HitTest(x, y, true);
    }
    if (p == -1) {
        PaintMenu();
        Ani.start();
        return;
    }
    // A profile found by the search counts as chosen from its own page.
    const std::string page =
        searchEngine_ ? PageCaption(catalogue_[p].Category) : pages_[currentPage_].Caption;
    emit ProfileChosen(p, QString::fromStdString(page));
}

void TProfileMenu::Menu_CanvasMouseUp() {
    // Handles a menu hidden between press and release, as a listener to ProfileChosen may do: the
    // next opening then starts unarmed.
    if (!isVisible()) menuArmed_ = false;
}

void TProfileMenu::PRO_MENUMouseMove() {
    if (menuArmed_) CloseMenu();
}

// Reached for moves over the menu's own surface outside the canvas, which has its own handler.
void TProfileMenu::mouseMoveEvent(QMouseEvent*) { PRO_MENUMouseMove(); }
