#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/aboutbox.h"
#include "app/language.h"
#include "app/mainwindow.h"
#include "app/shell.h"
#include "app/singleinstance.h"
#include "app/splash.h"
#include "app/waitwindow.h"
#include "edit/editwindow.h"
#include "options/optionsdialog.h"
#include "platform/dialogs.h"
#include "platform/stopsignals.h"
#include "widgets/skin.h"

namespace {
// The folder of the running program, with a trailing '/'.
std::string ProgramDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    return exe.parent_path().string() + "/";
}
// Files a later start could not hand over are never dropped without a
// word: on standard error always, and in a box when there is a screen to
// show one on (a start from a file manager has no terminal).
void ReportUndelivered(const QStringList& files, int argc, char** argv) {
    const QString text = UndeliveredText(files);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool screen =
        (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")) &&
        platform != "offscreen" && platform != "minimal";
    if (!screen) return;
    QApplication app(argc, argv);
    QtDialogs dialogs;
    dialogs.ShowMessage(nullptr, text, "Qovinta", Dialogs::Icon::Warning);
}
}  // namespace

int main(int argc, char** argv) {
    // One copy per user, decided before anything else exists: a later start
    // hands its files to the running copy, raises it and ends, having started
    // no thread and opened no window.
    SingleInstance guard("Marrowick");
    if (!guard.TryLock()) {
        QStringList files;
        SingleInstance::THandOver handed;
        {
            QCoreApplication app(argc, argv);
            files = FilesFromArguments(QCoreApplication::arguments());
            handed = guard.HandOver(files);
        }
        if (handed == SingleInstance::THandOver::Delivered) return 0;
        if (handed == SingleInstance::THandOver::NoAnswer) {
            ReportUndelivered(files, argc, argv);
            return 1;
        }
        // The first copy ended meanwhile: this one goes on as the first.
    }

    QApplication app(argc, argv);
    KeepNumbersInC();
    QApplication::setApplicationName("Qovinta");
    // Before any picture is drawn: the skin draws the captions translated.
    LoadTranslation(app, ProgramDir());
    // Whichever way main ends, the skin's drawing thread stops and the socket
    // closes before the application goes.
    struct Teardown {
        SingleInstance& guard;
        ~Teardown() {
            Skin::StopPrewarm();
            guard.Close();
        }
    } teardown{guard};
    guard.Listen();
    // The skin's pictures are drawn on a pool thread while start-up goes on.
    Skin::Prewarm();
    Skin::ApplyTo(app);

    QtDialogs dialogs;
    TForm1 form(ProgramDir(), dialogs);
    if (!form.Startup()) return 1;
    // The other windows, in their order: about box, options, splash, wait window.
    DesktopShell shell;
    TForm_about about(shell);
    form.SetAboutBox(&about);
    TForm_option options(form.Ini(), dialogs);
    form.SetOptionsDialog(&options);
    TForm_EDIT edit(form.EditHost(), dialogs, form.EffectState(), form.ProgramDir());
    if (!edit.FormCreate()) return 1;
    form.SetEditWindow(&edit);
    {
        TLOGO_FLASH splash;
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->geometry();
            splash.move(area.x() + area.width() / 2 - splash.width() / 2,
                        area.y() + area.height() / 2 - splash.height() / 2);
        }
        if (!qEnvironmentVariableIsSet("QV_STARTUP_PROBE")) splash.exec();
    }
    TForm_wait wait(form.ProgramDir(), dialogs, &form, &edit);
    form.SetWaitWindow(&wait);
    QObject::connect(&guard, &SingleInstance::RaiseRequested, &form, &TForm1::RaiseFromOtherStart);
    QObject::connect(&guard, &SingleInstance::FilesRequested, &form, &TForm1::OpenFiles);
    // Ctrl+C, the session ending or the terminal going: a running batch stops
    // as "Cancel" does, so the output folder keeps only finished files.
    platform::StopSignals stopSignals;
    QObject::connect(&stopSignals, &platform::StopSignals::Received, &form, [&form](int sig) {
        form.cancel_ButtonClick();
        QCoreApplication::exit(128 + sig);
    });
    form.show();
    // "Open with" and files dropped on the launcher.
    const QStringList files = FilesFromArguments(QCoreApplication::arguments());
    if (!files.isEmpty()) QTimer::singleShot(0, &form, [&form, files] { form.OpenFiles(files); });
    // The start-up benchmark asks for the moment the window is up, then an exit.
    if (qEnvironmentVariableIsSet("QV_STARTUP_PROBE")) {
        QTimer::singleShot(0, &form, [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("shown %lld\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    return app.exec();
}
