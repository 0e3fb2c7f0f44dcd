// The drawn profile menu: a small sprite engine whose icons unfold when the
// menu opens and grow under the pointer, and the widget that hosts it.
// Everything here lives on the user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

class QPainter;
class TSpriteEngine;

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
