/*
 * Asks Qt for one existing file, leaving the title to Qt.
 */
#include "options/soundpicker.h"

#include <QFileDialog>

QString QtSoundFilePicker::PickFile(QWidget* parent, const QString& filter, const QString& start) {
    return QFileDialog::getOpenFileName(parent, QString(), start, filter);
}
