// Vantrel's questions and messages behind one seam: the program asks through
// it, tests answer it.
#pragma once

#include <QString>

class QWidget;

namespace uninstall {

class IUninstallDialogs {
public:
    enum class Icon { Question, Error, Information };
    virtual ~IUninstallDialogs() = default;
    // Yes / No; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text, const QString& title) = 0;
    // One OK button.
    virtual void ShowMessage(QWidget* parent, const QString& text, const QString& title,
                             Icon icon) = 0;
};

// The real boxes.
class QtUninstallDialogs : public IUninstallDialogs {
public:
    bool AskYesNo(QWidget* parent, const QString& text, const QString& title) override;
    void ShowMessage(QWidget* parent, const QString& text, const QString& title,
                     Icon icon) override;
};

}  // namespace uninstall
