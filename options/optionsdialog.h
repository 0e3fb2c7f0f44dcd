// TForm_option, the options dialog: conversion thread priority, how many
// conversions run at once, the completion sound, the stored-only update
// switch, and (hidden) the completion action. Its controls are the live
// settings: every change is written to Se001.ini at once, "OK" only closes,
// and "Cancel" writes back the values remembered when the dialog was shown.
// Created once at start-up; user-interface thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <functional>

#include "options/soundpicker.h"
#include "platform/dialogs.h"
#include "settings/settings.h"
#include "widgets/windowdrag.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TKuvButton;

// The up/down arrows beside a read-only number box.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

signals:
    void Click(bool up);

private:
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

class TForm_option : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 434;
    static constexpr int kHeight = 353;
    static constexpr int kMinBatch = 1;
    static constexpr int kMaxBatch = 10;
    // The completion actions, in the order of the hidden box.
    static constexpr int kNoAction = 0;
    static constexpr int kOpenDestinationFolder = 2;
    static constexpr int kActionCount = 6;
    // Filter of OpenDialog1 ("Wave File *.wav|*.wav") in Qt's form.
    static constexpr const char* kWaveFilter = "Wave File *.wav (*.wav)";

    // Loads the settings into the controls (FormCreate). Neither `settings`
    // nor `dialogs` is owned; both must outlive the dialog.
    TForm_option(Settings& settings, Dialogs& dialogs, QWidget* parent = nullptr);
    ~TForm_option() override;

    // Replaces the real file dialog (tests). Not owned.
    void SetSoundFilePicker(ISoundFilePicker& picker) { picker_ = &picker; }

    // Handlers, named after their controls. Each change handler writes its
    // key at once; a refused write shows "Unable to write to <path>".
    void FormCreate();
    void FormActivate();
    void grpPriorityClick();
    void Edit1Change();
    enum class UpDownButton { Up, Down };
    void UpDown1Click(UpDownButton button);
    void Edit3Change();
    void openfolderbuttonClick();
    void Sound_completeClick();
    void update_checkClick();
    void ComboBox3Change();
    void ComboBox1Change();
    void RESETALL_BUTTONClick();
    void OK_BUTTONClick();
    void CANCEL_BUTTONClick();

    // What the run controller and the completion step read, live.
    int PriorityIndex() const;       // 0 Idle .. 5 Highest
    QString BatchCountText() const;  // Edit1 as shown
    int BatchCount() const;          // Edit1 read as an integer, 5 when it is not one
    bool SoundOn() const;            // Sound_complete
    QString SoundFile() const;       // Edit3
    int CompletionAction() const;    // ComboBox1: 0..5
    // The completion menu sets the action through here; an index outside
    // 0..5 changes nothing. Runs ComboBox1Change.
    void SetCompletionAction(int action);

    // Cancel as well: Escape and closing the window undo like the button.
    void reject() override;

signals:
    // ComboBox1Change: the completion menu moves its check mark to `action`.
    void CompletionActionChanged(int action);

protected:
    // Up and Down in the batch count step it as the arrows do.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TWindowDrag drag_{this};
    // The values Cancel puts back, taken when the dialog is shown.
    struct Remembered {
        int action = kOpenDestinationFolder;
        int priority = 3;
        QString soundFile;
        bool sound = true;
        bool update = true;
        int frequency = 1;
        QString batch = QStringLiteral("5");
    };

    void buildUi();
    void ApplyOutline();
    void CentreOnScreen();

    // Put a value into its control and run the control's change handling.
    void ApplyPriority(int index);
    void ApplyBatch(const QString& text);
    void ApplySoundFile(const QString& path);
    void ApplySound(bool on);
    void ApplyUpdate(bool on);
    void ApplyFrequency(int index);
    void ApplyAction(int action);

    // Runs one settings write; a refused write is shown, once per compound
    // operation (creation, Cancel, Default), and the dialog carries on.
    void Store(const std::function<void()>& write);
    // Runs `steps` as one compound operation.
    void Compound(const std::function<void()>& steps);

    Settings& settings_;
    Dialogs& dialogs_;
    QtSoundFilePicker qtPicker_;
    ISoundFilePicker* picker_ = &qtPicker_;
    Remembered remembered_;
    int compoundDepth_ = 0;
    bool compoundFailed_ = false;

    // Controls, owned by the dialog's widget tree.
    QLabel* mainBack_ = nullptr;
    QGroupBox* grpPriority_ = nullptr;
    QButtonGroup* priorityButtons_ = nullptr;
    QLineEdit* edit1_ = nullptr;
    TUpDown* upDown1_ = nullptr;
    QLineEdit* edit3_ = nullptr;
    TKuvButton* openFolderButton_ = nullptr;
    QCheckBox* soundComplete_ = nullptr;
    QCheckBox* updateCheck_ = nullptr;
    QComboBox* comboBox3_ = nullptr;
    QPushButton* buttonNow_ = nullptr;
    QComboBox* comboBox1_ = nullptr;
    QPushButton* resetAll_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
