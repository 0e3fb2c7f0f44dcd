#pragma once

// One QApplication for the whole test binary (offscreen platform).
#include <QApplication>

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "profilemenu_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
