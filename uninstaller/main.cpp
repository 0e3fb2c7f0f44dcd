// Vantrel: removes the installed converter listed in Uninstall.txt beside it.
#include <QApplication>
#include <filesystem>

#include "uninstaller/uninstallform.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Qovinta Uninstall");
    std::error_code ec;
    // The link names the running binary whatever the working directory or argv[0] says; without it
    // there is no folder to work on.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return 1;

    uninstall::QtUninstallDialogs dialogs;
    uninstall::TFormUninstall form(self.parent_path().string() + "/", self.filename().string(),
                                   uninstall::DataHome(), dialogs);
    // Refusing the question gives exit status 0 and an error gives 1; the window is not shown in
    // either case.
    if (!form.Start()) return form.Failed() ? 1 : 0;
    form.show();
    const int status = app.exec();
    if (form.Done()) return status;
    return form.Failed() ? 1 : 0;
}
