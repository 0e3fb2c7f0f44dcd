// Message boxes and pickers behind one seam: the program asks through it,
// tests answer it, and nothing in a test opens a real dialog.
#pragma once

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
};

// The real boxes, as Qt draws them.
class QtDialogs : public Dialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text, const QString& caption, Icon icon) override;
    bool AskOkCancel(QWidget* parent, const QString& text, const QString& caption) override;
};
