// Renders the options dialog to PNG files for judging its look: as loaded,
// and with the sound and update switches off. Not a test.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <cstdio>
#include <filesystem>

#include "options/optionsdialog.h"
#include "settings/settings.h"
#include "widgets/skin.h"

namespace {
// Shows the options dialog with dialogs that answer by themselves, so no message box holds up the
// run, and saves it as two PNG files. The first argument is the start of their names, "options"
// when there is none. The second picture follows clicks that depend on the state the reset left.
class NoDialogs : public Dialogs {
public:
    void ShowMessage(QWidget*, const QString&, const QString&, Icon) override {}
    bool AskOkCancel(QWidget*, const QString&, const QString&) override { return true; }
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Skin::ApplyTo(app);
    const std::string out = argc > 1 ? argv[1] : "options";
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/qv_options_preview/";
    std::filesystem::create_directories(dir);
    Settings settings(dir);
    NoDialogs dialogs;
    TForm_option f(settings, dialogs);
    // The settings folder outlives a run, so the reset makes the first picture the same whatever
    // was stored there before.
    f.RESETALL_BUTTONClick();
    f.show();
    app.processEvents();
    f.grab().save(QString::fromStdString(out + "_on.png"));
    f.SetCompletionAction(0);
    // A click toggles, so this turns the switch off only because the reset turned it on.
    QMetaObject::invokeMethod(f.findChild<QObject*>("Sound_complete"), "click");
    QMetaObject::invokeMethod(f.findChild<QObject*>("update_check"), "click");
    app.processEvents();
    f.grab().save(QString::fromStdString(out + "_off.png"));
    std::printf("%s_on.png %s_off.png\n", out.c_str(), out.c_str());
    return 0;
}
