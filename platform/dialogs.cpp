#include "platform/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

void QtDialogs::ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                            Icon icon) {
    const QString title = caption.isEmpty() ? QApplication::applicationName() : caption;
    switch (icon) {
        case Icon::Information:
            QMessageBox::information(parent, title, text);
            break;
        case Icon::Warning:
            QMessageBox::warning(parent, title, text);
            break;
        case Icon::Error:
            QMessageBox::critical(parent, title, text);
            break;
    }
}

bool QtDialogs::AskOkCancel(QWidget* parent, const QString& text, const QString& caption) {
    return QMessageBox::question(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

QString QtDialogs::PickFolder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

QString QtDialogs::PickOpenFile(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QStringList QtDialogs::PickOpenFiles(QWidget* parent, const QStringList& filters, int selected) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    if (selected >= 0 && selected < filters.size()) dialog.selectNameFilter(filters[selected]);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString QtDialogs::PickSaveFile(QWidget* parent, const QString& folder, const QString& name,
                                const QStringList& filters, int& filter) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(folder);
    dialog.setNameFilters(filters);
    if (filter >= 1 && filter <= filters.size()) dialog.selectNameFilter(filters[filter - 1]);
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    filter = filters.indexOf(dialog.selectedNameFilter()) + 1;
    return dialog.selectedFiles().front();
}
