// The two small windows of the DVD import: the load-mode choice asked before
// the titles are read, and the progress window shown while they are added.
// Both are borderless rounded picture windows dragged by their background.
// They only show and collect; the main window reads and writes the settings
// and drives the import. User-interface thread only.
#pragma once

#include <QDialog>
#include <QImage>

#include "widgets/windowdrag.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class TKuvButton;

// A borderless dialog of 353 x 152 drawn from its form's MAIN_BACK picture.
class TDvdPictureDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 353;
    static constexpr int kHeight = 152;

    // Puts the window in the middle of its screen (integer halves).
    void CentreOnScreen();

    // The background as last drawn, at the screen's pixels.
    const QImage& Background() const { return background_; }

protected:
    TDvdPictureDialog(const char* formName, QWidget* parent);
    // The form's picture of `name` as a button at (x, y).
    TKuvButton* addButton(const char* name, int x, int y);
    QLabel* addLabel(const char* name, const QString& text, int x, int y);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TWindowDrag drag_{this};
    QString formName_;
    QImage background_;
};

// TForm_loaddvd: "Main Movie" or "All Movies", and "Don't Show it Again".
class TForm_loaddvd : public TDvdPictureDialog {
    Q_OBJECT
public:
    // `allMovies` is the stored LoadDVDMode.
    explicit TForm_loaddvd(bool allMovies, QWidget* parent = nullptr);

    // OK: remembers the choice as confirmed and closes. The close button
    // closes without confirming anything.
    void Ok_buttonClick();
    // True when the last showing ended with OK.
    bool Confirmed() const { return confirmed_; }
    bool AllMovies() const;
    bool DontShowAgain() const;

    QRadioButton* RadioButton1() const { return mainMovie_; }
    QRadioButton* RadioButton2() const { return allMovies_; }
    QCheckBox* CheckBox1() const { return dontShow_; }
    TKuvButton* OkButton() const { return ok_; }
    TKuvButton* CloseButton() const { return close_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRadioButton* mainMovie_ = nullptr;
    QRadioButton* allMovies_ = nullptr;
    QCheckBox* dontShow_ = nullptr;
    TKuvButton* ok_ = nullptr;
    TKuvButton* close_ = nullptr;
    bool confirmed_ = false;
};

// TForm_loaddvdprogress: "Add: i / n" over a bar; OK and close both cancel.
class TForm_loaddvdprogress : public TDvdPictureDialog {
    Q_OBJECT
public:
    explicit TForm_loaddvdprogress(QWidget* parent = nullptr);

    void SetMaximum(int maximum);
    void SetPosition(int position, const QString& label);
    // Set by either button, cleared each time the window is shown.
    bool Cancelled() const { return cancelled_; }
    void Cancel();
    // Escape and the window manager's close cancel too.
    void reject() override;

    QLabel* Label1() const { return label_; }
    QProgressBar* ProgressBar1() const { return bar_; }
    TKuvButton* OkButton() const { return ok_; }
    TKuvButton* CloseButton() const { return close_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    TKuvButton* ok_ = nullptr;
    TKuvButton* close_ = nullptr;
    bool cancelled_ = false;
};
