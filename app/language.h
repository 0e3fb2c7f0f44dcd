#pragma once

// The program in the user's language: the translation of the desktop's
// locale (LANG, LC_MESSAGES, ...) from the "translations" folder beside the
// program, and Qt's own for its standard dialogs. English needs none: the
// texts in the code are the English ones.

#include <QLocale>
#include <string>

class QCoreApplication;

// Installs the translations for `locale` on the application; true when the
// program's own was found. Call before the first window or picture exists.
bool LoadTranslation(QCoreApplication& app, const std::string& programDir,
                     const QLocale& locale = QLocale::system());
