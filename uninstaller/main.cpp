// Vantrel: removes the installed converter listed in Uninstall.txt beside it.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <filesystem>

#include "uninstaller/uninstallform.h"

namespace {

// The desktop's language from the converter's translations beside this
// program (read into memory before the folder is removed), and Qt's own.
void LoadTranslation(QApplication& app, const std::filesystem::path& dir) {
    const QLocale locale = QLocale::system();
    // The texts in the code are English already, so these two need no translator.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return;
    auto* own = new QTranslator(&app);
    if (!own->load(locale, QStringLiteral("qovinta"), QStringLiteral("_"),
                   QString::fromStdString((dir / "translations").string()))) {
        // Without the program's own translation Qt's is skipped too, so the box buttons do not end
        // up in another language than the question.
        delete own;
        return;
    }
    QCoreApplication::installTranslator(own);
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Qovinta Uninstall");
    std::error_code ec;
    // The link gives the running program's absolute path, whatever the working directory or
    // argv[0] says.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return 1;
    LoadTranslation(app, self.parent_path());

    uninstall::QtUninstallDialogs dialogs;
    uninstall::TFormUninstall form(self.parent_path().string() + "/", self.filename().string(),
                                   uninstall::DataHome(), dialogs);
    // The form has not been shown yet: a bad list or a running converter gives 1, the user's No
    // gives 0.
    if (!form.Start()) return form.Failed() ? 1 : 0;
    form.show();
    const int status = app.exec();
    // Without a finished removal it is 1 when a converter started during the wait, and 0 for a
    // cancel.
    if (form.Done()) return status;
    return form.Failed() ? 1 : 0;
}
