#pragma once

// Anchors: how a control drawn at its designed place follows a window that
// has grown past its designed size. The designed layout is the layout at the
// default size; `extra` is how much wider and taller the window is now.

#include <QRect>
#include <QSize>

enum class TAnchor {
    TopLeft,      // stays where it was designed
    TopRight,     // keeps its distance from the right edge
    BottomLeft,   // keeps its distance from the bottom edge
    BottomRight,  // both
    Grow,         // takes all the extra width and height
    RightTaller,  // follows the right edge and takes the extra height
    BottomWider,  // follows the bottom edge and takes the extra width
    Centred,      // stays centred in the extra room
    Fill,         // covers the whole window
};

QRect Anchored(const QRect& design, TAnchor anchor, QSize extra, QSize window);
