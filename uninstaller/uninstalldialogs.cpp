/*
 * Shows the uninstaller's question and messages as modal Qt message boxes, so a call returns only
 * once the user has closed the box.
 */
#include "uninstaller/uninstalldialogs.h"

#include <QMessageBox>

namespace uninstall {

// No is the default button and what Escape stands for, so only a deliberate Yes returns true.
bool QtUninstallDialogs::AskYesNo(QWidget* parent, const QString& text, const QString& title) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void QtUninstallDialogs::ShowMessage(QWidget* parent, const QString& text, const QString& title,
                                     Icon icon) {
    const QMessageBox::Icon shown = icon == Icon::Error      ? QMessageBox::Critical
                                    : icon == Icon::Question ? QMessageBox::Question
                                                             : QMessageBox::Information;
    QMessageBox box(shown, title, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace uninstall
