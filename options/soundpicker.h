// The open-file dialog of the options dialog's sound file, behind a small
// seam so tests answer it instead of a real dialog.
#pragma once

#include <QString>

class QWidget;

class ISoundFilePicker {
public:
    virtual ~ISoundFilePicker() = default;
    // Asks for one existing file; `filter` is in Qt's "Name (*.ext)" form and
    // `start` is the file or folder to start from. Empty when cancelled.
    virtual QString PickFile(QWidget* parent, const QString& filter, const QString& start) = 0;
};

// The real picker, Qt's open-file dialog.
class QtSoundFilePicker : public ISoundFilePicker {
public:
    QString PickFile(QWidget* parent, const QString& filter, const QString& start) override;
};
