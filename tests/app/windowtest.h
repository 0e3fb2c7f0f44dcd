// Helpers shared by the window tests: one application (offscreen), synthetic
// mouse clicks, and a place for the rendered windows.
#pragma once

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWidget>

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "windows_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline void SendMouse(QWidget& widget, QEvent::Type type, QPoint at,
                      Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

inline void Click(QWidget& widget, QPoint at) {
    SendMouse(widget, QEvent::MouseButtonPress, at);
    SendMouse(widget, QEvent::MouseButtonRelease, at);
}

// Rendered windows go here, to be looked at.
inline QString RenderPath(const QString& name) {
    const QString dir = QStringLiteral(QV_TEST_OUTPUT_DIR "/windows");
    QDir().mkpath(dir);
    return dir + "/" + name;
}
