// Checks for the tests that run once more on a screen of pixel ratio 2
// (their ctest entries set QT_SCALE_FACTOR=2).
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <string>

#include "widgets/kuvbutton.h"

namespace testsupport {

// The widget's pixel ratio; 2 where the run asks for QT_SCALE_FACTOR=2, so
// that run cannot pass at plain pixels.
inline double ScreenRatio(const QWidget& widget) {
    const double ratio = widget.devicePixelRatioF();
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    if (scale && std::string(scale) == "2") {
        EXPECT_DOUBLE_EQ(ratio, 2.0);
    }
    return ratio;
}

// A name's ending for the files of a run at another scale, so that the run
// and the plain one of the same test may go at once.
inline std::string ScaleTag() {
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    return scale && *scale ? std::string("_x") + scale : std::string();
}

inline int Pixels(int points, double ratio) { return int(std::ceil(points * ratio)); }

// Every picture button and picture label inside `window` is drawn at
// `ratio`, and no two picture buttons it shows overlap.
inline void ExpectPicturesAt(const QWidget& window, double ratio) {
    const auto buttons = window.findChildren<TKuvButton*>();
    for (TKuvButton* b : buttons) {
        const std::string what = b->objectName().toStdString();
        if (b->Picture().isNull()) continue;
        EXPECT_DOUBLE_EQ(b->Picture().devicePixelRatio(), ratio) << what;
        const QImage look = b->Look(0);
        EXPECT_EQ(look.width(), Pixels(b->width(), ratio)) << what;
        EXPECT_EQ(look.height(), Pixels(b->height(), ratio)) << what;
    }
    for (QLabel* label : window.findChildren<QLabel*>()) {
        const QPixmap picture = label->pixmap();
        if (picture.isNull()) continue;
        // A hidden picture the window draws itself is drawn when it shows.
        if (label->isHidden() && label->property("qvSkinPicture").toString().isEmpty()) continue;
        const std::string what = label->objectName().toStdString();
        EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), ratio) << what;
        if (!label->hasScaledContents()) {
            EXPECT_EQ(picture.width(), Pixels(label->width(), ratio)) << what;
        }
    }
    for (int i = 0; i < buttons.size(); ++i)
        for (int j = i + 1; j < buttons.size(); ++j) {
            TKuvButton* a = buttons[i];
            TKuvButton* b = buttons[j];
            if (a->parentWidget() != b->parentWidget() || a->isHidden() || b->isHidden()) continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << a->objectName().toStdString() << " / " << b->objectName().toStdString();
        }
}

}  // namespace testsupport
