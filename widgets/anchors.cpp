/*
 * Works out where a control goes from its designed rectangle and the window's extra size, keeping
 * no state between calls. An already anchored rectangle passed in again would take the extra
 * twice.
 */
#include "widgets/anchors.h"

#include <algorithm>

QRect Anchored(const QRect& design, TAnchor anchor, QSize extra, QSize window) {
    // A window below its designed size counts as having no extra: an extra of (-20, 30) gives dx 0
    // and dy 30.
    const int dx = std::max(0, extra.width()), dy = std::max(0, extra.height());
    QRect r = design;
    switch (anchor) {
        case TAnchor::TopLeft:
            break;
        case TAnchor::TopRight:
            r.translate(dx, 0);
            break;
        case TAnchor::BottomLeft:
            r.translate(0, dy);
            break;
        case TAnchor::BottomRight:
            r.translate(dx, dy);
            break;
        case TAnchor::Grow:
            r.setSize(design.size() + QSize(dx, dy));
            break;
        case TAnchor::RightTaller:
            r.translate(dx, 0);
            r.setHeight(design.height() + dy);
            break;
        case TAnchor::BottomWider:
            r.translate(0, dy);
            r.setWidth(design.width() + dx);
            break;
        case TAnchor::Centred:
            // Whole-pixel halves: an extra of 15 moves it by 7.
            r.translate(dx / 2, dy / 2);
            break;
        case TAnchor::Fill:
            r = QRect(QPoint(0, 0), window);
            break;
    }
    return r;
}
