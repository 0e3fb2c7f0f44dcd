/*
 * Builds the two fixed-size picture windows on a shared base that paints the skin background, cuts
 * the rounded corners and moves the window when the background is dragged. Each dialog only places
 * its controls at fixed pixel positions on top and connects its buttons. Each also keeps one flag,
 * confirmed or cancelled, which a button sets and the next showEvent clears, so a window can be
 * shown again. The caller therefore has to read the flag after one showing and before the next.
 */
#include "sources/dvd/loaddvddialogs.h"

#include <QBitmap>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "widgets/kuvbutton.h"
#include "widgets/pixelratio.h"
#include "widgets/skin.h"

namespace {
// Controls sit below the title strip that the background draws.
constexpr int kLeft = 24;
// With the fixed window size these come to x 266 and y 115; the check box and both OK buttons are
// placed from them.
constexpr int kOkX = TDvdPictureDialog::kWidth - 73 - 14;
constexpr int kOkY = TDvdPictureDialog::kHeight - 25 - 12;

// The transparent background lets the painted picture show through behind a label.
QString LightText() {
    return QString("color: %1; background: transparent;").arg(Skin::Palette().text.name());
}

// A radio button or check box in light text on the dark picture: through the
// palette, since a style sheet on it would have its empty circle or box
// drawn dark on dark (unseen). The style draws the circle's and the box's
// rim a shade darker than the window colour and fills them with the base
// colour: a pale window colour and a raised base make both stand out from
// the picture, which is as dark as the usual base.
void LightIndicatorText(QWidget* button) {
    // Starts from the widget's own palette, so the roles not set below keep their values.
    QPalette palette = button->palette();
    palette.setColor(QPalette::WindowText, Skin::Palette().text);
    palette.setColor(QPalette::ButtonText, Skin::Palette().text);
    palette.setColor(QPalette::Text, Skin::Palette().text);
    palette.setColor(QPalette::Window, Skin::Palette().text);
    palette.setColor(QPalette::Base, Skin::Palette().fieldLine);
    button->setPalette(palette);
    // With auto-fill on, Qt would paint the pale Window colour set above over the picture behind
    // the whole control.
    button->setAutoFillBackground(false);
}
}  // namespace

// ---------------------------------------------------------------- the picture window

TDvdPictureDialog::TDvdPictureDialog(const char* formName, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog),
      formName_(formName),
      background_(Skin::Picture(formName_ + ".MAIN_BACK", devicePixelRatioF())) {
    // Only the object name loses its first letter; picture names keep all of formName_, as in
    // "TForm_loaddvd.MAIN_BACK". formName_ must stay declared before background_ in the class,
    // since the background's initialiser already reads it.
    setObjectName(formName_.mid(1));  // "Form_loaddvd"
    setFixedSize(kWidth, kHeight);
    WatchPixelRatio(this, [this] { RedrawSkinPictures(this); });
}

// `name` serves twice, as the object name and as the second half of the picture's name
// ("TForm_loaddvd.Ok_button"). The dialog is the parent and deletes the button.
TKuvButton* TDvdPictureDialog::addButton(const char* name, int x, int y) {
    auto* button = new TKuvButton(this);
    button->setObjectName(name);
    ShowSkinPicture(button, formName_ + "." + name);
    button->move(x, y);
    return button;
}

// The label runs to 16 pixels from the right edge: at x 24 it is 353 - 24 - 16 = 313 wide. Longer
// text is cut off there.
QLabel* TDvdPictureDialog::addLabel(const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setFont(Skin::Font(11));
    label->setStyleSheet(LightText());
    label->move(x, y);
    label->resize(kWidth - x - 16, 18);
    return label;
}

// Each half is rounded down by itself: on a 1920 x 1080 screen at the origin the window goes to
// 960 - 176 = 784 and 540 - 76 = 464. Without any screen it stays where it is.
void TDvdPictureDialog::CentreOnScreen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    move(area.x() + area.width() / 2 - width() / 2, area.y() + area.height() / 2 - height() / 2);
}

void TDvdPictureDialog::paintEvent(QPaintEvent*) {
    // Drawn again for a screen of another pixel ratio.
    const double ratio = devicePixelRatioF();
    if (background_.devicePixelRatio() != ratio)
        background_ = Skin::Picture(formName_ + ".MAIN_BACK", ratio);
    QPainter painter(this);
    painter.drawImage(0, 0, background_);
}

// The three mouse handlers offer each event to drag_ first and hand it to QDialog only when drag_
// answers false.
void TDvdPictureDialog::mousePressEvent(QMouseEvent* event) {
    // The background drags the window; right clicks don't.
    if (!drag_.Press(event)) QDialog::mousePressEvent(event);
}

void TDvdPictureDialog::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_.Move(event)) QDialog::mouseMoveEvent(event);
}

void TDvdPictureDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (!drag_.Release(event)) QDialog::mouseReleaseEvent(event);
}

void TDvdPictureDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Rounded corners, radius 9.
    QBitmap mask(size());
    // Only pixels set to color1 belong to the window, so the bitmap starts as all color0 and the
    // rounded rectangle adds the visible part.
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, width(), height()), 9, 9);
    // The painter has to let go of the bitmap before setMask takes it.
    painter.end();
    setMask(mask);
}

// ---------------------------------------------------------------- load mode

TForm_loaddvd::TForm_loaddvd(bool allMovies, QWidget* parent)
    : TDvdPictureDialog("TForm_loaddvd", parent) {
    setWindowTitle(tr("Load DVD"));
    auto addRadio = [this](const char* name, const QString& caption, int y) {
        auto* radio = new QRadioButton(caption, this);
        radio->setObjectName(name);
        radio->setFont(Skin::Font(11));
        LightIndicatorText(radio);
        radio->setGeometry(kLeft, y, 200, 20);
        return radio;
    };
    // Both buttons have the same parent, so Qt makes them exclusive and checking one is enough.
    mainMovie_ = addRadio("RadioButton1", tr("Main Movie"), 40);
    allMovies_ = addRadio("RadioButton2", tr("All Movies"), 64);
    (allMovies ? allMovies_ : mainMovie_)->setChecked(true);
    dontShow_ = new QCheckBox(tr("Don't Show it Again"), this);
    dontShow_->setObjectName("CheckBox1");
    dontShow_->setFont(Skin::Font(11));
    LightIndicatorText(dontShow_);
    dontShow_->setGeometry(kLeft, kOkY + 3, 200, 20);
    close_ = addButton("sys_max", kWidth - 49 - 4, 3);
    ok_ = addButton("Ok_button", kOkX, kOkY);
    connect(close_, &TKuvButton::Click, this, &QDialog::reject);
    connect(ok_, &TKuvButton::Click, this, &TForm_loaddvd::Ok_buttonClick);
}

// The flag is set before accept(), so whatever runs on the dialog's signals already sees
// Confirmed() as true.
void TForm_loaddvd::Ok_buttonClick() {
    confirmed_ = true;
    accept();
}

// This and DontShowAgain read the controls as they stand, however the window was closed; ask
// Confirmed() before using them.
bool TForm_loaddvd::AllMovies() const { return allMovies_->isChecked(); }

bool TForm_loaddvd::DontShowAgain() const { return dontShow_->isChecked(); }

void TForm_loaddvd::showEvent(QShowEvent* event) {
    confirmed_ = false;
    TDvdPictureDialog::showEvent(event);
}

// ---------------------------------------------------------------- progress

TForm_loaddvdprogress::TForm_loaddvdprogress(QWidget* parent)
    : TDvdPictureDialog("TForm_loaddvdprogress", parent) {
    setWindowTitle(tr("Loading DVD"));
    // Changing window flags hides a visible window, so this belongs here, before the first
    // showing.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    label_ = addLabel("Label1", tr("Add:"), kLeft, 44);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar1");
    bar_->setGeometry(kLeft, 70, kWidth - 2 * kLeft, 16);
    bar_->setTextVisible(false);
    // An empty bar. A range of 0 to 0 would make Qt show its busy animation instead.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    close_ = addButton("sys_max", kWidth - 49 - 4, 3);
    ok_ = addButton("Ok_button", kOkX, kOkY);
    connect(close_, &TKuvButton::Click, this, &TForm_loaddvdprogress::Cancel);
    connect(ok_, &TKuvButton::Click, this, &TForm_loaddvdprogress::Cancel);
}

// Call it before SetPosition, which clamps to the range in force. At least 1, for the same reason
// as in the constructor.
void TForm_loaddvdprogress::SetMaximum(int maximum) { bar_->setRange(0, std::max(maximum, 1)); }

// QProgressBar ignores a value outside its range; clamping shows 12 of 10 as a full bar instead of
// leaving the old position.
void TForm_loaddvdprogress::SetPosition(int position, const QString& label) {
    bar_->setValue(std::clamp(position, bar_->minimum(), bar_->maximum()));
    label_->setText(label);
}

// Calls the base class's reject by name, because this class's own reject() comes back here and
// would recurse without end. Closing the window stops no work by itself: the code that adds the
// titles has to look at Cancelled().
void TForm_loaddvdprogress::Cancel() {
    cancelled_ = true;
    QDialog::reject();
}

void TForm_loaddvdprogress::reject() { Cancel(); }

void TForm_loaddvdprogress::showEvent(QShowEvent* event) {
    cancelled_ = false;
    TDvdPictureDialog::showEvent(event);
}
