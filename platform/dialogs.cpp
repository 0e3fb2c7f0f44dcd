/*
 * Builds the program's message boxes and file pickers with Qt and runs each one until the user
 * answers. Both message functions take their box from one maker, which breaks long words and caps
 * the size. The pickers turn a dismissed dialog into an empty result, so a caller tests for
 * emptiness, not for an error.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <memory>

QString BreakLongWords(const QString& text, int width) {
    QString out;
    int run = 0;  // characters since the last blank or line break
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (run >= width && !c.isLowSurrogate()) {
            // A low surrogate never starts a new line, as that would split one character in two;
            // the break then comes one unit later. With a width of 64, a 130-character word
            // becomes lines of 64, 64 and 2, and a 64-character word stays whole.
            out += '\n';
            run = 0;
        }
        if (!c.isSpace()) ++run;
        out += c;
    }
    return out;
}

QMessageBox* MakeMessageBox(QWidget* parent, const QString& text, const QString& caption,
                            QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
    const QString title = caption.isEmpty() ? QApplication::applicationName() : caption;
    auto* box = new QMessageBox(icon, title, BreakLongWords(text), buttons, parent);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        box->setMaximumSize(screen->availableGeometry().size());
    return box;
}

void QtDialogs::ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                            Icon icon) {
    const QMessageBox::Icon shown = icon == Icon::Warning ? QMessageBox::Warning
                                    : icon == Icon::Error ? QMessageBox::Critical
                                                          : QMessageBox::Information;
    // Deleted on return; with a parent alone, each box shown would stay in memory until the parent
    // went.
    std::unique_ptr<QMessageBox> box(MakeMessageBox(parent, text, caption, shown, QMessageBox::Ok));
    box->exec();
}

bool QtDialogs::AskOkCancel(QWidget* parent, const QString& text, const QString& caption) {
    std::unique_ptr<QMessageBox> box(MakeMessageBox(parent, text, caption, QMessageBox::Question,
                                                    QMessageBox::Ok | QMessageBox::Cancel));
    box->setDefaultButton(QMessageBox::Ok);
    // Enter gives OK; Escape or closing the box counts as Cancel and returns false.
    return box->exec() == QMessageBox::Ok;
}

QString QtDialogs::PickFolder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

QString QtDialogs::AskText(QWidget* parent, const QString& caption, const QString& label,
                           const QString& start) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, caption, label, QLineEdit::Normal, start, &ok);
    return ok ? text : QString();
}

QString QtDialogs::PickOpenFile(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QStringList QtDialogs::PickOpenFiles(QWidget* parent, const QStringList& filters, int selected) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(filters);
    // Counted from 0, unlike the filter of PickSaveFile; an index out of range leaves the dialog's
    // own choice.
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
    // Back to counting from 1: a `filter` of 2 preselects filters[1], and a user who switches to
    // the third entry gives 3. A name not in the list gives 0. Cancelling returns earlier and
    // leaves `filter` as it was.
    filter = filters.indexOf(dialog.selectedNameFilter()) + 1;
    return dialog.selectedFiles().front();
}
