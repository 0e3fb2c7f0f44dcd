#pragma once

// The program in the user's language: the translation of the desktop's
// locale (LANG, LC_MESSAGES, ...) from the "translations" folder beside the
// program, and Qt's own for its standard dialogs. English needs none: the
// texts in the code are the English ones.

#include <QLocale>
#include <string>

class QCoreApplication;

// C's own number functions (printf, strtod, libav's option and filter
// parsing) write and read a point whatever the desktop's language: Qt sets
// every locale category from the desktop, and a German LC_NUMERIC turns
// "29.97" into 29. Call right after the application object is made.
void KeepNumbersInC();

// Installs the translations for `locale` on the application; true when the
// program's own was found. Call before the first window or picture exists.
bool LoadTranslation(QCoreApplication& app, const std::string& programDir,
                     const QLocale& locale = QLocale::system());
