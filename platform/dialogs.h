// Message boxes and pickers behind one seam: the program asks through it,
// tests answer it, and nothing in a test opens a real dialog.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

class Dialogs {
public:
    enum class Icon { Information, Warning, Error };
    virtual ~Dialogs() = default;
    // A plain message with one OK button.
    virtual void ShowMessage(QWidget* parent, const QString& text, const QString& caption = {},
                             Icon icon = Icon::Information) = 0;
    // OK / Cancel; true for OK.
    virtual bool AskOkCancel(QWidget* parent, const QString& text, const QString& caption) = 0;
    // A folder, or empty when cancelled. `start` is preselected when it exists.
    virtual QString PickFolder(QWidget*, const QString& /*title*/, const QString& /*start*/) {
        return {};
    }
    // One existing file, or empty when cancelled. `filter` in Qt's form.
    virtual QString PickOpenFile(QWidget*, const QString& /*title*/, const QString& /*filter*/) {
        return {};
    }
    // Several existing files, in the order chosen, or none when cancelled.
    // `filters` in Qt's form ("Text (*.a *.b)"); `selected` is shown first.
    virtual QStringList PickOpenFiles(QWidget*, const QStringList& /*filters*/, int /*selected*/) {
        return {};
    }
    // A file name to save under, or empty when cancelled. The dialog opens in
    // `folder` proposing `name`; `filter` (1 = the first of `filters`) is
    // preselected, and on return tells which filter was in use.
    virtual QString PickSaveFile(QWidget*, const QString& /*folder*/, const QString& /*name*/,
                                 const QStringList& /*filters*/, int& /*filter*/) {
        return {};
    }
    // One line of text the user types, `start` proposed; empty when cancelled.
    virtual QString AskText(QWidget*, const QString& /*caption*/, const QString& /*label*/,
                            const QString& /*start*/) {
        return {};
    }
};

// Words longer than `width` characters (a path, a long file name) broken
// into lines, so that no message box grows wider than the screen.
QString BreakLongWords(const QString& text, int width = 64);

// A message box as the program shows it: long words broken, and never wider
// or taller than the screen, so its buttons stay in view. The caller owns it.
QMessageBox* MakeMessageBox(QWidget* parent, const QString& text, const QString& caption,
                            QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);

// The real boxes, as Qt draws them.
class QtDialogs : public Dialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                     Icon icon) override;
    bool AskOkCancel(QWidget* parent, const QString& text, const QString& caption) override;
    QString PickFolder(QWidget* parent, const QString& title, const QString& start) override;
    QString PickOpenFile(QWidget* parent, const QString& title, const QString& filter) override;
    QStringList PickOpenFiles(QWidget* parent, const QStringList& filters, int selected) override;
    QString PickSaveFile(QWidget* parent, const QString& folder, const QString& name,
                         const QStringList& filters, int& filter) override;
    QString AskText(QWidget* parent, const QString& caption, const QString& label,
                    const QString& start) override;
};
