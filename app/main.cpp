#include <QApplication>
#include <filesystem>

#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "platform/dialogs.h"
#include "widgets/skin.h"

namespace {
// The folder of the running program, with a trailing '/'.
std::string ProgramDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return exe.parent_path().string() + "/";
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Qovinta");
    // The skin's pictures are drawn on a pool thread while start-up goes on.
    Skin::Prewarm();
    Skin::ApplyTo(app);

    // One copy per user: a later start raises the running copy and ends.
    SingleInstance guard("Marrowick");
    if (!guard.TryBecomeFirst()) {
        guard.AskFirstToRaise();
        return 0;
    }

    QtDialogs dialogs;
    TForm1 form(ProgramDir(), dialogs);
    if (!form.Startup()) return 1;
    QObject::connect(&guard, &SingleInstance::RaiseRequested, &form, &TForm1::RaiseFromOtherStart);
    form.show();
    return app.exec();
}
