/*
 * Reopens a window at its stored place if some screen still shows enough of it, else leaves it
 * untouched.
 */
#include "widgets/windowplace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

bool RestoreWindowPlace(QWidget& window, const QRect& stored, bool maximized) {
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect seen = screen->availableGeometry().intersected(stored);
        // Equal tops mean the stored top edge is not cut off above this screen's available area.
        if (seen.width() >= 100 && seen.height() >= 50 && seen.top() == stored.top()) {
            window.resize(stored.size());
            window.move(stored.topLeft());
            if (maximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
            return true;
        }
    }
    return false;
}
