/*
 * Qt's desktop services do the opening, and their result is returned unchanged.
 */
#include "app/shell.h"

#include <QDesktopServices>

bool DesktopShell::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }
