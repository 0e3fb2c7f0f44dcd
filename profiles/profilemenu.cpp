#include "profiles/profilemenu.h"

#include <QPainter>

TSprite::TSprite(QImage picture, int32_t x, int32_t y)
    : X(x), Y(y), Picture(std::move(picture)) {
    Width = Picture.isNull() ? 0 : Picture.width();
    Height = Picture.isNull() ? 0 : Picture.height();
    SourceRect = {0, 0, Width, Height};
    DrawRect = {X + Width / 2, Y, X + Width / 2, Y + Height};
}

void TSprite::Draw(QPainter& painter) {
    if (Picture.isNull() || DrawRect.Width() <= 0 || DrawRect.Height() <= 0) return;
    QRect dst(DrawRect.Left, DrawRect.Top, DrawRect.Width(), DrawRect.Height());
    if (Hot) {
        // The enlarged icon is resampled bilinearly rather than stretched.
        painter.drawImage(dst.topLeft(), Picture.scaled(dst.size(), Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation));
    } else {
        painter.drawImage(dst, Picture,
                          QRect(SourceRect.Left, SourceRect.Top, SourceRect.Width(), SourceRect.Height()));
    }
}

TPlayer::TPlayer(QImage picture, std::string caption, int32_t value, int32_t y, int32_t x)
    : TSprite(std::move(picture), x, y) {
    Caption = std::move(caption);
    Value = value;
    Entering = true;
    Hot = false;
}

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
    if (!Entering) {
        DrawRect = Hot ? TSpriteRect{X - 5, Y - 5, X + Width + 5, Y + Height + 5}
                       : TSpriteRect{X, Y, X + Width, Y + Height};
    }
    if (Delay < 0) ++Delay;
}

void TPlayer::HitTest(int32_t x, int32_t y) {
    Hot = X < x && x < X + Width && Y < y && y < Y + Height;
}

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
        s.Delay = -2 * static_cast<int32_t>(i);
    }
}

int32_t TSpriteEngine::HitTest(int32_t x, int32_t y, bool stopAtFirst) {
    for (auto& s : Sprites) {
        s->HitTest(x, y);
        if (stopAtFirst && s->Hot) return s->Value;
    }
    return -1;
}

void TSpriteEngine::MoveAll() {
    for (auto& s : Sprites) s->Move();
    std::erase_if(Sprites, [](const std::unique_ptr<TSprite>& s) { return s->Dead; });
}

void TSpriteEngine::DrawAll(QPainter& painter) {
    for (auto& s : Sprites) {
        s->Draw(painter);
        if (s->Hot) painter.drawText(QPoint(5, 280 + painter.fontMetrics().ascent()),
                                     QString::fromStdString(s->Caption));
    }
}
