// The drawn profile menu: a small sprite engine whose icons unfold when the
// menu opens and grow under the pointer, and the widget that hosts it.
// Everything here lives on the user-interface thread.
#pragma once

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

class QPainter;
class QKeyEvent;
class QLineEdit;
class TSpriteEngine;
struct TMYPages;

// Left/Top inclusive, Right/Bottom exclusive, as the drawing calls take them.
struct TSpriteRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool operator==(const TSpriteRect&) const = default;
};

class TSprite {
public:
    explicit TSprite(QImage picture, int32_t x = 0, int32_t y = 0);
    virtual ~TSprite() = default;
    TSprite(const TSprite&) = delete;
    TSprite& operator=(const TSprite&) = delete;

    // Draws into the engine's surface through the painter the engine holds open.
    virtual void Draw(QPainter& painter);
    virtual void Move() {}
    virtual void Kill() {}
    virtual void HitTest(int32_t, int32_t) {}

    int32_t Tag = 0;
    TSpriteEngine* Engine = nullptr;  // not owned: the engine owns the sprite
    TSpriteRect DrawRect;
    bool Dead = false;
    bool Entering = false;
    int32_t Delay = 0;  // steps still to wait, counted up to 0
    int32_t Value = 0;  // the profile's catalogue index
    bool Hot = false;
    std::string Caption;
    TSpriteRect SourceRect;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    QImage* Target = nullptr;  // the engine's surface, not owned
    QImage Picture;
};

class TPlayer : public TSprite {
public:
    TPlayer(QImage picture, std::string caption, int32_t value, int32_t y, int32_t x);
    void Move() override;
    void Kill() override { Dead = true; }
    void HitTest(int32_t x, int32_t y) override;
};

class TSpriteEngine {
public:
    explicit TSpriteEngine(QImage* surface = nullptr) : Surface(surface) {}

    void Add(std::unique_ptr<TSprite> sprite);
    void SetSurface(QImage* surface);
    void ResetAnimation();
    // The Value of the first sprite that turns hot when stopAtFirst, else -1.
    int32_t HitTest(int32_t x, int32_t y, bool stopAtFirst);
    void MoveAll();
    // Draws every sprite; the caption of a hot one goes to (5, 280) with the
    // painter's current font and brush.
    void DrawAll(QPainter& painter);
    void Clear() { Sprites.clear(); }

    QImage* Surface = nullptr;  // not owned
    std::vector<std::unique_ptr<TSprite>> Sprites;
};

// The profile bar under the job list: one of the four looks of "profile_bak",
// the current profile's name and its category icon. It only reports presses;
// the main window decides whether the menu opens.
class TProfileBar : public QWidget {
    Q_OBJECT
public:
    explicit TProfileBar(QWidget* parent = nullptr);

    // look 1 normal, 2 pointer over it, 4 start-up (3 is not used).
    void SetLook(int look);
    int Look() const { return look_; }
    void SetProfile(const std::string& name, int category);
    const std::string& CurrentProfileName() const { return name_; }
    int CurrentCategory() const { return category_; }

    // A click from the keyboard or a screen reader.
    Q_INVOKABLE void Activate();

signals:
    void Pressed();   // left or middle button down
    void Released();  // left or middle button up
    // The right button went up, at this screen point (one's own profiles).
    void RightClicked(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    int look_ = 4;
    std::string name_;
    int category_ = 0;
};

// PRO_MENU: the drawn menu panel (861 x 306) with its drawing surface
// Menu_Canvas (845 x 296 at 8, 8). Everything is drawn into MenuBuffer first
// and copied to the surface once per step. A click on an icon is reported by
// ProfileChosen; the main window applies the profile, rebuilds the Recent
// page when the list changed, and closes the menu.
class TProfileMenu : public QWidget {
    Q_OBJECT
public:
    // `catalogue` must outlive the menu; `recent` is the Recent page's list.
    TProfileMenu(const TCatalogue& catalogue, const std::vector<int>& recent,
                 QWidget* parent = nullptr);
    ~TProfileMenu() override;

    // Show at (7, 94), restart the current page's unfolding, paint, start
    // Ani. While open, Escape or a press anywhere outside the menu closes it
    // (that press does nothing else), as a drop-down menu closes.
    void Open();
    void CloseMenu();  // hide, stop Ani, clear MenuArmed
    void RebuildRecent(const std::vector<int>& recent);

    // One step of the Ani timer: move the current page's sprites, paint.
    void AniTimer();
    // The handlers, in surface coordinates (panel coordinates for the frame).
    void Menu_CanvasMouseMove(int x, int y);
    void Menu_CanvasMouseDown(int x, int y);
    void Menu_CanvasMouseUp();
    void PRO_MENUMouseMove();
    void PaintMenu();

    // The search field over the tiles: typing shows the profiles it finds
    // (FindProfiles) in place of the page, the first 16; a tab ends it.
    void Search(const QString& text);
    QLineEdit* SearchField() const { return search_; }
    bool Searching() const { return searchEngine_ != nullptr; }

    std::vector<TMYPages>& Pages() { return pages_; }
    int CurrentPage() const { return currentPage_; }
    bool MenuArmed() const { return menuArmed_; }
    bool Animating() const { return Ani.isActive(); }
    const QImage& MenuBuffer() const { return menuBuffer_; }
    // Draws the buffer and the tiles again for a screen of `ratio` pixels a point.
    void SetPixelRatio(double ratio);
    double PixelRatio() const { return ratio_; }

signals:
    void ProfileChosen(int profile, const QString& pageCaption);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    // From the keyboard: arrows move the chosen tile (drawn as pointed at),
    // Page Up and Page Down turn the pages, Return takes the chosen tile or
    // the first one a search found.
    bool KeyInMenu(const QKeyEvent* key);
    void HotTile(int index);
    void ShowPage(int page);

    static QImage NewBuffer(double ratio);

    const TCatalogue& catalogue_;
    double ratio_ = 1.0;  // pixels a point of the buffer and the tiles
    QImage menuBuffer_;
    std::vector<TMYPages> pages_;
    int currentPage_ = 1;
    bool menuArmed_ = false;
    QWidget* canvas_ = nullptr;  // Menu_Canvas, a child owned by Qt
    QLineEdit* search_ = nullptr;
    std::unique_ptr<TSpriteEngine> searchEngine_;  // while a search shows
    int searchFound_ = 0;
    int keyTile_ = -1;  // the tile the keys chose; -1 none
    QPointer<QWidget> returnFocus_;
    TSpriteEngine& Shown();  // the search's tiles, else the current page's
    QTimer Ani;
};
