/*
 * Builds the options dialog in code and keeps its controls and the settings file in step. There is
 * no apply step: a user's change runs the control's handler, which reads the control and writes
 * the setting at once through Store. Values set by the program go through the Apply methods, which
 * fill the control and then call the same handler. FormCreate loads the settings this way,
 * FormActivate remembers what the controls show, and Cancel applies the remembered values again,
 * while OK merely closes. Compound wraps such runs so that several failed writes give one message.
 */
#include "options/optionsdialog.h"

#include <QBitmap>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <functional>

#include "settings/inifile.h"
#include "widgets/kuvbutton.h"
#include "widgets/pixelratio.h"
#include "widgets/skin.h"

namespace {

// The position in this table is the button's id and the number stored as the thread mode, so
// reordering it changes the meaning of stored settings. The macro only marks the text; tr() looks
// it up when the control is built.
constexpr const char* kPriorityNames[] = {
    QT_TRANSLATE_NOOP("TForm_option", "Idle"),   QT_TRANSLATE_NOOP("TForm_option", "Lowest"),
    QT_TRANSLATE_NOOP("TForm_option", "Lower"),  QT_TRANSLATE_NOOP("TForm_option", "Normal"),
    QT_TRANSLATE_NOOP("TForm_option", "Higher"), QT_TRANSLATE_NOOP("TForm_option", "Highest")};
constexpr int kPriorityCount = 6;
constexpr int kNormalPriority = 3;
constexpr const char* kFrequencyNames[] = {QT_TRANSLATE_NOOP("TForm_option", "Every Day"),
                                           QT_TRANSLATE_NOOP("TForm_option", "Every Week"),
                                           QT_TRANSLATE_NOOP("TForm_option", "Every Month")};
constexpr int kFrequencyCount = 3;
// Counted from 0 in kFrequencyNames, whose positions are also the stored values.
constexpr int kEveryWeek = 1;
// The position here is the action number that CompletionActionChanged carries, so the order must
// agree with the action constants used below.
constexpr const char* kActionNames[] = {
    QT_TRANSLATE_NOOP("TForm_option", "No Action"),
    QT_TRANSLATE_NOOP("TForm_option", "Exit"),
    QT_TRANSLATE_NOOP("TForm_option", "Open Destination Folder"),
    QT_TRANSLATE_NOOP("TForm_option", "Exit and Open Destinaltion Folder"),
    QT_TRANSLATE_NOOP("TForm_option", "Restart Computer"),
    QT_TRANSLATE_NOOP("TForm_option", "Shut Down")};
constexpr const char* kDefaultBatch = "5";

// The batch count's digits: 1 to 10; a box left empty shows the stored
// count again.
class BatchValidator : public QIntValidator {
public:
    BatchValidator(int min, int max, QObject* parent, std::function<QString()> stored)
        : QIntValidator(min, max, parent), stored_(std::move(stored)) {}
    // Every keystroke leaves a count of the range, or nothing yet: "80" is
    // refused as it is typed rather than left for later.
    State validate(QString& input, int& pos) const override {
        // Empty must stay Intermediate, or the last digit could not be deleted to type another
        // count.
        if (input.isEmpty()) return Intermediate;
        const State state = QIntValidator::validate(input, pos);
        // The base class calls some out-of-range numbers Intermediate; here they become Invalid,
        // which makes the line edit refuse the keystroke. "1" and "10" pass, "0" does not.
        return state == Acceptable ? Acceptable : Invalid;
    }
    // The line edit calls this when editing ends on text that is not acceptable, which here means
    // an empty box.
    void fixup(QString& input) const override { input = stored_(); }

private:
    std::function<QString()> stored_;
};

constexpr int kBatchWhenNotANumber = 5;

QString FromStd(const std::string& s) { return QString::fromStdString(s); }
std::string ToStd(const QString& s) { return s.toStdString(); }

// Texts on the dark chrome: labels and the controls' captions.
QString GroupStyle() {
    const Skin::Colours& c = Skin::Palette();
    return QStringLiteral(
               "QGroupBox { border: 1px solid %1; border-radius: 6px; margin-top: 8px;"
               " background-color: %2; }"
               "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
               " left: 10px; padding: 0 4px; color: %3; }")
        .arg(c.fieldLine.name(), c.panel.name(), c.textDim.name());
}

}  // namespace

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
    setFixedSize(17, 24);
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setObjectName("UpDown1Up");
    down_->setObjectName("UpDown1Down");
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setGeometry(0, 0, 17, 12);
    down_->setGeometry(0, 12, 17, 12);
    for (QToolButton* b : {up_, down_}) {
        // Holding an arrow repeats its clicks, so the count keeps stepping. Without focus of their
        // own, the arrows leave the cursor in the count box.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(up_, &QToolButton::clicked, this, [this] { emit Click(true); });
    connect(down_, &QToolButton::clicked, this, [this] { emit Click(false); });
}

TForm_option::TForm_option(Settings& settings, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog),
      settings_(settings),
      dialogs_(dialogs) {
    setObjectName("Form_option");
    setWindowTitle(tr("Option"));
    setFixedSize(kWidth, kHeight);
    setModal(true);
    // The controls must exist before FormCreate fills them, and ApplyOutline needs the fixed size
    // set above.
    buildUi();
    ApplyOutline();
    WatchPixelRatio(this, [this] { RedrawSkinPictures(this); });
    FormCreate();
}

TForm_option::~TForm_option() = default;

// The connections use signals that only the user's actions raise (clicked, idClicked, activated,
// textEdited). Setting a start value here therefore writes nothing, and the Apply methods have to
// call the handlers themselves. Signals such as toggled or textChanged would make each applied
// value be written twice.
void TForm_option::buildUi() {
    setPalette(Skin::WidgetPalette());
    setFont(Skin::Font(11));

    // Created first, so the controls made later lie above the picture.
    mainBack_ = new QLabel(this);
    mainBack_->setObjectName("MAIN_BACK");
    mainBack_->setGeometry(0, 0, kWidth, kHeight);
    ShowSkinPicture(mainBack_, "TForm_option.MAIN_BACK");

    const auto group = [this](const char* name, const char* title, int y, int h) {
        auto* box = new QGroupBox(tr(title), this);
        box->setObjectName(name);
        box->setGeometry(10, y, kWidth - 20, h);
        box->setStyleSheet(GroupStyle());
        return box;
    };

    // CPU priority: six columns.
    grpPriority_ = group("grpPriority", QT_TR_NOOP("CPU Priority"), 34, 56);
    priorityButtons_ = new QButtonGroup(this);
    int textWidths = 0;
    for (int i = 0; i < kPriorityCount; ++i) {
        auto* radio = new QRadioButton(tr(kPriorityNames[i]), grpPriority_);
        radio->setObjectName(QStringLiteral("grpPriority_%1").arg(i));
        radio->resize(radio->sizeHint().width(), 22);
        textWidths += radio->width();
        priorityButtons_->addButton(radio, i);
    }
    // Columns spread evenly over the group, whatever the font measures.
    const int inner = grpPriority_->width() - 2 * 12;
    // Six radio buttons leave five gaps: with 376 pixels inside and buttons 316 wide in all, each
    // gap is 60 / 5 = 12. Texts too wide for the group give a gap of 0, not an overlap.
    const int gap = std::max(0, (inner - textWidths) / (kPriorityCount - 1));
    for (int i = 0, x = 12; i < kPriorityCount; ++i) {
        QAbstractButton* radio = priorityButtons_->button(i);
        radio->move(x, 24);
        x += radio->width() + gap;
    }
    priorityButtons_->button(kNormalPriority)->setChecked(true);
    connect(priorityButtons_, &QButtonGroup::idClicked, this, [this] { grpPriorityClick(); });

    // Batch conversion: a count from 1 to 10, typed or stepped with the
    // arrows (also the Up and Down keys).
    QGroupBox* batch = group("GroupBox2", QT_TR_NOOP("Batch Conversion"), 98, 56);
    auto* label = new QLabel(tr("The maximum number of batch conversion (1-10) :"), batch);
    label->setObjectName("Label1");
    label->setGeometry(12, 24, label->sizeHint().width(), 24);
    edit1_ = new QLineEdit(QString::fromLatin1(kDefaultBatch), batch);
    edit1_->setObjectName("Edit1");
    // The stored count is read when the validator asks, not now, so the box gets back the latest
    // one. The clamp keeps the replacement acceptable to the validator itself: a stored 80 comes
    // back as 10.
    edit1_->setValidator(new BatchValidator(kMinBatch, kMaxBatch, edit1_, [this] {
        const int64_t stored = DecodeIniInteger(settings_.BatchCount(), kBatchWhenNotANumber);
        return QString::number(std::clamp<int64_t>(stored, kMinBatch, kMaxBatch));
    }));
    // The filter sees the arrow keys before the line edit does.
    edit1_->installEventFilter(this);
    edit1_->setAlignment(Qt::AlignCenter);
    edit1_->setGeometry(label->geometry().right() + 8, 24, 40, 24);
    upDown1_ = new TUpDown(batch);
    upDown1_->setObjectName("UpDown1");
    upDown1_->move(edit1_->geometry().right() + 2, 24);
    // A count typed whole is stored at once.
    connect(edit1_, &QLineEdit::textEdited, this, [this] {
        // An emptied box is not acceptable, so the last whole count stays in the settings, where
        // the validator's fixup finds it.
        if (edit1_->hasAcceptableInput()) Edit1Change();
    });
    connect(upDown1_, &TUpDown::Click, this,
            [this](bool up) { UpDown1Click(up ? UpDownButton::Up : UpDownButton::Down); });

    // Sound after each finished conversion.
    QGroupBox* sound = group("GroupBox3", QT_TR_NOOP("Sound"), 162, 86);
    soundComplete_ = new QCheckBox(tr("Play sound when the converting process finished."), sound);
    soundComplete_->setObjectName("Sound_complete");
    soundComplete_->setGeometry(12, 22, 390, 22);
    soundComplete_->setChecked(true);
    connect(soundComplete_, &QCheckBox::clicked, this, [this] { Sound_completeClick(); });
    edit3_ = new QLineEdit(sound);
    edit3_->setObjectName("Edit3");
    edit3_->setReadOnly(true);
    edit3_->setGeometry(12, 50, 352, 25);
    openFolderButton_ = new TKuvButton(sound);
    openFolderButton_->setObjectName("openfolderbutton");
    ShowSkinPicture(openFolderButton_, "TForm_option.openfolderbutton");
    openFolderButton_->move(370, 50);
    connect(openFolderButton_, &TKuvButton::Click, this, [this] { openfolderbuttonClick(); });

    // Automatic update: stored only.
    QGroupBox* update = group("GroupBox4", QT_TR_NOOP("Update"), 256, 52);
    updateCheck_ = new QCheckBox(tr("Check for updates automatically:"), update);
    updateCheck_->setObjectName("update_check");
    updateCheck_->setGeometry(12, 22, 220, 22);
    updateCheck_->setChecked(true);
    connect(updateCheck_, &QCheckBox::clicked, this, [this] { update_checkClick(); });
    comboBox3_ = new QComboBox(update);
    comboBox3_->setObjectName("ComboBox3");
    for (const char* name : kFrequencyNames) comboBox3_->addItem(tr(name));
    comboBox3_->setCurrentIndex(kEveryWeek);
    // The caption keeps its whole text; the box moves right of it where it is long.
    updateCheck_->resize(std::max(updateCheck_->width(), updateCheck_->sizeHint().width()),
                         updateCheck_->height());
    // A caption 220 wide ends at 12 + 220 - 1 = 231, and 231 + 5 is just the 236 used as the
    // minimum. One 250 wide moves the box to 266.
    comboBox3_->setGeometry(std::max(236, updateCheck_->geometry().right() + 5), 21, 128, 24);
    connect(comboBox3_, &QComboBox::activated, this, [this] { ComboBox3Change(); });
    buttonNow_ = new QPushButton(tr("Check Now"), update);
    buttonNow_->setObjectName("Button_now");
    buttonNow_->setGeometry(300, 21, 90, 24);
    buttonNow_->hide();

    // The completion action: chosen from the main window's menu, never shown here.
    comboBox1_ = new QComboBox(this);
    // This hidden box is where the dialog keeps the action: CompletionAction reads its index and
    // ApplyAction sets it. FormCreate does not load it from the settings, so it starts with the
    // choice made below.
    comboBox1_->setObjectName("ComboBox1");
    for (const char* name : kActionNames) comboBox1_->addItem(tr(name));
    comboBox1_->setCurrentIndex(kOpenDestinationFolder);
    comboBox1_->hide();
    connect(comboBox1_, &QComboBox::activated, this, [this] { ComboBox1Change(); });

    const auto button = [this](const char* name, const char* text, int x, int w) {
        auto* b = new QPushButton(tr(text), this);
        b->setObjectName(name);
        b->setGeometry(x, kHeight - 35, w, 25);
        // Push buttons in a dialog are auto-default unless told otherwise, and the one with the
        // focus would then take the Enter key from OK.
        b->setAutoDefault(false);
        return b;
    };
    resetAll_ = button("RESETALL_BUTTON", QT_TR_NOOP("Default"), 10, 84);
    ok_ = button("OK_BUTTON", QT_TR_NOOP("OK"), kWidth - 10 - 84 - 8 - 84, 84);
    ok_->setDefault(true);
    cancel_ = button("CANCEL_BUTTON", QT_TR_NOOP("Cancel"), kWidth - 10 - 84, 84);
    connect(resetAll_, &QPushButton::clicked, this, [this] { RESETALL_BUTTONClick(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OK_BUTTONClick(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { CANCEL_BUTTONClick(); });
}

// The window has no frame, so its rounded corners come from this mask: pixels painted color1 are
// shown, those left color0 are cut off. A mask has one bit per pixel, hence no antialiasing.
void TForm_option::ApplyOutline() {
    QBitmap mask(size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    // A corner ellipse of 9 x 9: radius 4.5.
    painter.drawRoundedRect(QRectF(0, 0, width(), height()), 4.5, 4.5);
    // Painting must have ended before the bitmap is handed on as the mask.
    painter.end();
    setMask(mask);
}

void TForm_option::CentreOnScreen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // The screen's own origin is added, since a second screen does not start at 0: at x 1920 and
    // 1920 wide, a window 400 wide goes to 1920 + 960 - 200 = 2680.
    move(area.x() + area.width() / 2 - width() / 2, area.y() + area.height() / 2 - height() / 2);
}

void TForm_option::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a real showing (not a window system re-show) centres and remembers.
    if (event->spontaneous()) return;
    CentreOnScreen();
    // Each showing replaces the remembered values, so after an earlier OK, Cancel goes back to
    // what was accepted then and not to what was first loaded.
    FormActivate();
}

void TForm_option::mousePressEvent(QMouseEvent* event) {
    // The background drags the window; right clicks don't.
    if (!drag_.Press(event)) QDialog::mousePressEvent(event);
}

void TForm_option::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_.Move(event)) QDialog::mouseMoveEvent(event);
}

void TForm_option::mouseReleaseEvent(QMouseEvent* event) {
    if (!drag_.Release(event)) QDialog::mouseReleaseEvent(event);
}

// ---- Writing ---------------------------------------------------------------

void TForm_option::Store(const std::function<void()>& write) {
    // Only IniWriteError is turned into a message; other exceptions pass through. The control
    // keeps the new value even when the write failed.
    try {
        write();
    } catch (const IniWriteError& e) {
        if (compoundDepth_ > 0) {
            // Inside a Compound the first failure is shown and later ones are dropped; with a full
            // disk, Default would otherwise bring up a message for each setting.
            if (compoundFailed_) return;
            compoundFailed_ = true;
        }
        dialogs_.ShowMessage(this, QString::fromStdString(e.what()), {}, Dialogs::Icon::Error);
    }
}

void TForm_option::Compound(const std::function<void()>& steps) {
    // Only the outermost call clears the flag, so a nested Compound cannot bring the message up a
    // second time.
    if (compoundDepth_++ == 0) compoundFailed_ = false;
    // The destructor lowers the depth even if a step throws. A depth left above 0 would silence
    // later errors.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{compoundDepth_};
    steps();
}

// ---- Putting values into controls ------------------------------------------

void TForm_option::ApplyPriority(int index) {
    // A stored index outside the six choices counts as undecodable: "Normal".
    if (index < 0 || index >= kPriorityCount) index = kNormalPriority;
    priorityButtons_->button(index)->setChecked(true);
    // Checking a button from code does not raise idClicked, so the handler is called here. It also
    // writes the corrected index back: a stored 9 becomes 3.
    grpPriorityClick();
}

void TForm_option::ApplyBatch(const QString& text) {
    edit1_->setText(text);
    // setText does not raise textEdited, so this is the one write. The validator does not hold
    // back text set from code either, so a stored count outside the range is shown as it is.
    Edit1Change();
}

void TForm_option::ApplySoundFile(const QString& path) {
    edit3_->setText(path);
    Edit3Change();
}

void TForm_option::ApplySound(bool on) {
    soundComplete_->setChecked(on);
    // The handler also enables or disables the sound file's controls, so it is needed even when
    // the value has not changed.
    Sound_completeClick();
}

void TForm_option::ApplyUpdate(bool on) {
    updateCheck_->setChecked(on);
    update_checkClick();
}

void TForm_option::ApplyFrequency(int index) {
    if (index < 0 || index >= kFrequencyCount) index = kEveryWeek;
    comboBox3_->setCurrentIndex(index);
    ComboBox3Change();
}

void TForm_option::ApplyAction(int action) {
    // Unlike the priority and the frequency, an action out of range is ignored and the current
    // choice stays.
    if (action < 0 || action >= kActionCount) return;
    comboBox1_->setCurrentIndex(action);
    ComboBox1Change();
}

// ---- Handlers --------------------------------------------------------------

void TForm_option::FormCreate() {
    // Each control stores what it shows: held, so the file is read once and
    // written at most once, however large it is.
    Compound([this] {
        settings_.File().HoldWrites();
        ApplySoundFile(FromStd(settings_.SoundFile()));
        ApplyBatch(FromStd(settings_.BatchCount()));
        ApplyPriority(settings_.ThreadMode());
        ApplySound(settings_.Sound());
        ApplyUpdate(settings_.Updata());
        ApplyFrequency(settings_.Autoupdata());
        // The release goes through Store as well, so an IniWriteError from it becomes a message
        // instead of escaping from the constructor.
        Store([this] { settings_.File().ReleaseWrites(); });
    });
    // Cancel before the first showing puts back what was loaded.
    FormActivate();
}

// Taken from the controls, not from the file, so values corrected while loading are remembered as
// corrected. A new control needs its value both here and in CANCEL_BUTTONClick, or Cancel will not
// bring it back.
void TForm_option::FormActivate() {
    remembered_.action = comboBox1_->currentIndex();
    remembered_.priority = PriorityIndex();
    remembered_.soundFile = edit3_->text();
    remembered_.sound = soundComplete_->isChecked();
    remembered_.update = updateCheck_->isChecked();
    remembered_.frequency = comboBox3_->currentIndex();
    remembered_.batch = edit1_->text();
}

void TForm_option::grpPriorityClick() {
    const int index = PriorityIndex();
    Store([&] { settings_.SetThreadMode(index); });
}

void TForm_option::Edit1Change() {
    const std::string text = ToStd(edit1_->text());
    Store([&] { settings_.SetBatchCount(text); });
}

bool TForm_option::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit1_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            UpDown1Click(key == Qt::Key_Up ? UpDownButton::Up : UpDownButton::Down);
            // Returning true uses the key up, so the line edit does not handle it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm_option::UpDown1Click(UpDownButton button) {
    // 64 bits: a stored count near the integer limit must not wrap.
    int64_t n = BatchCount();
    n += button == UpDownButton::Up ? 1 : -1;
    // At 10, Up gives 11 and is brought back to 10; at 1, Down gives 0 and is brought back to 1. A
    // count of 80 from the settings drops to 10 with either arrow.
    n = std::clamp<int64_t>(n, kMinBatch, kMaxBatch);
    ApplyBatch(QString::number(n));
}

void TForm_option::Edit3Change() {
    const std::string path = ToStd(edit3_->text());
    Store([&] { settings_.SetSoundFile(path); });
}

void TForm_option::openfolderbuttonClick() {
    const QString file = picker_->PickFile(this, QString::fromLatin1(kWaveFilter), edit3_->text());
    // An empty answer leaves both the field and the setting alone.
    if (!file.isEmpty()) ApplySoundFile(file);
}

// Switching the sound off only disables the file's controls; the path stays in the field and in
// the settings for when it is switched on again.
void TForm_option::Sound_completeClick() {
    const bool on = soundComplete_->isChecked();
    edit3_->setEnabled(on);
    openFolderButton_->SetEnabled(on);
    Store([&] { settings_.SetSound(on); });
}

void TForm_option::update_checkClick() {
    const bool on = updateCheck_->isChecked();
    // The chosen frequency is kept while its box is disabled.
    comboBox3_->setEnabled(on);
    Store([&] { settings_.SetUpdata(on); });
}

void TForm_option::ComboBox3Change() {
    const int index = comboBox3_->currentIndex();
    Store([&] { settings_.SetAutoupdata(index); });
}

void TForm_option::ComboBox1Change() {
    const int action = comboBox1_->currentIndex();
    // A combo box without a selection has index -1, which must not go out as an action.
    if (action < 0 || action >= kActionCount) return;
    emit CompletionActionChanged(action);
}

// The defaults are written at once, not on OK. The remembered values are left alone, so Cancel can
// still bring back what the controls showed before.
void TForm_option::RESETALL_BUTTONClick() {
    Compound([this] {
        ApplyAction(kNoAction);
        // The name is appended directly, so ProgramDir has to end with a separator.
        ApplySoundFile(FromStd(settings_.ProgramDir() + "Complete.wav"));
        ApplyBatch(QString::fromLatin1(kDefaultBatch));
        ApplyPriority(kNormalPriority);
        ApplySound(true);
        ApplyUpdate(true);
        ApplyFrequency(kEveryWeek);
        // The DVD load dialog, once told not to show, shows again: without
        // it Main Movie could never be chosen again.
        Store([&] { settings_.SetLoadDVDTip(false); });
    });
}

// Nothing is left to save: each handler has already stored its value.
void TForm_option::OK_BUTTONClick() { accept(); }

// Since changes are stored as they are made, cancelling means writing the remembered values over
// them. The completion action takes the same way, so CompletionActionChanged is emitted again too.
void TForm_option::CANCEL_BUTTONClick() {
    Compound([this] {
        ApplyAction(remembered_.action);
        ApplyPriority(remembered_.priority);
        ApplySoundFile(remembered_.soundFile);
        ApplySound(remembered_.sound);
        ApplyUpdate(remembered_.update);
        ApplyFrequency(remembered_.frequency);
        ApplyBatch(remembered_.batch);
    });
    // The base class is named on purpose: the override below calls this method, so a plain
    // reject() would recurse without end.
    QDialog::reject();
}

// QDialog calls reject() for the Escape key and when the window is closed, so these also put the
// values back.
void TForm_option::reject() { CANCEL_BUTTONClick(); }

// ---- Reading ---------------------------------------------------------------

int TForm_option::PriorityIndex() const { return priorityButtons_->checkedId(); }

// The text as it stands, which can be empty while the user is retyping the count.
QString TForm_option::BatchCountText() const { return edit1_->text(); }

int TForm_option::BatchCount() const {
    // The range 1 to 10 is not applied here; UpDown1Click clamps the result itself, and other
    // callers must allow for a loaded count outside it.
    return DecodeIniInteger(ToStd(edit1_->text()), kBatchWhenNotANumber);
}

bool TForm_option::SoundOn() const { return soundComplete_->isChecked(); }

QString TForm_option::SoundFile() const { return edit3_->text(); }

int TForm_option::CompletionAction() const { return comboBox1_->currentIndex(); }

// This emits CompletionActionChanged even if the action is already set, so a slot answering that
// signal must not call back here unconditionally.
void TForm_option::SetCompletionAction(int action) { ApplyAction(action); }
