// TFormUninstall, Vantrel's one window: the question, the list check, the
// running-converter check, then (one second after it shows) the removal
// entry by entry with the current file and a progress bar, and the success
// message. "Cancel" ends the program before the removal has begun and is
// disabled from then on.
#pragma once

#include <QLabel>
#include <QLockFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uninstaller/remover.h"
#include "uninstaller/uninstalldialogs.h"
#include "uninstaller/uninstalllist.h"

namespace uninstall {

class TFormUninstall : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 496;
    static constexpr int kHeight = 360;

    // `programDir`: the program's own folder; `programName`: its own file
    // name; `dataHome`: where the desktop entry lives. `dialogs` outlives it.
    TFormUninstall(std::string programDir, std::string programName, std::string dataHome,
                   IUninstallDialogs& dialogs, QWidget* parent = nullptr);
    ~TFormUninstall() override;

    // The start: the question, the running check and the list. False when the
    // program is to end without removing anything (a message has been shown
    // where one is due).
    bool Start();
    bool Aborted() const { return aborted_; }
    // Ended by an error (a bad list, a running converter), not by the user.
    bool Failed() const { return failed_; }
    // The first timer tick: the whole removal, then the success message and
    // the window closes.
    void Timer1Timer();
    void CancelClick();
    bool Working() const { return working_; }
    bool Done() const { return done_; }
    // Pauses between entries, as they are normally; tests shorten them.
    void SetPauseScale(double scale) { pauseScale_ = scale; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    void Pause(int milliseconds);

    std::string programName_;
    IUninstallDialogs& dialogs_;
    TRemover remover_;
    std::vector<TListEntry> entries_;
    // Held while removing, so no converter of this user starts meanwhile.
    std::unique_ptr<QLockFile> converterLock_;
    bool aborted_ = false;
    bool failed_ = false;
    bool working_ = false;
    bool done_ = false;
    double pauseScale_ = 1.0;

    QLabel* currentFile_ = nullptr;  // the file being removed
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer timer1_;
};

// The user's data folder: XDG_DATA_HOME when it is absolute, else
// ~/.local/share; empty without either.
std::string DataHome();

}  // namespace uninstall
