/*
 * Pins C number formatting to the C locale and loads the program's and Qt's translations, with the
 * application as the translators' parent.
 */
#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <clocale>

void KeepNumbersInC() { std::setlocale(LC_NUMERIC, "C"); }

bool LoadTranslation(QCoreApplication& app, const std::string& programDir, const QLocale& locale) {
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return false;
    auto* own = new QTranslator(&app);
    // programDir must end with '/', as the folder name is appended directly.
    const QString folder = QString::fromStdString(programDir) + QStringLiteral("translations");
    // For de_DE, load tries qovinta_de_DE before the plainer qovinta_de.
    if (!own->load(locale, QStringLiteral("qovinta"), QStringLiteral("_"), folder)) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    // Qt's standard dialogs and key names (Strg+O) where the system has them.
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    // A missing Qt translation does not change the result.
    return true;
}
