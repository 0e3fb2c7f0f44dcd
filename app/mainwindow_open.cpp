// Files handed to the program from outside the window: its own command line
// and the command lines of later starts.
#include <QApplication>
#include <QTimer>

#include "app/mainwindow.h"
#include "sources/listview.h"

void TForm1::OpenFiles(const QStringList& files) {
    pendingFiles_ += files;
    if (pendingFiles_.isEmpty()) return;
    // An import, a batch or an open dialog would drop them: wait for the window.
    const bool held = busy_ || !listView_ || listView_->Running() || (run_ && run_->Running()) ||
                      QApplication::activeModalWidget() != nullptr;
    // Files that wait for a batch say so, so none seems lost meanwhile.
    const bool batch = run_ && run_->Running();
    openWaiting_->setText(
        QString("%1 file(s) waiting: added when the conversion ends").arg(pendingFiles_.size()));
    openWaiting_->adjustSize();
    openWaiting_->setVisible(held && batch);
    if (held) {
        if (!openRetryQueued_) {
            openRetryQueued_ = true;
            QTimer::singleShot(500, this, [this] {
                openRetryQueued_ = false;
                OpenFiles({});
            });
        }
        return;
    }
    const QStringList taken = std::exchange(pendingFiles_, {});
    DropVideoFiles(taken);
}
