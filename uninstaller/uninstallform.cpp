/*
 * Leads the user through the removal on the GUI thread. Start() must succeed before the window is
 * shown; showing it arms a one-second timer, and the tick hands the stored entries to the remover
 * one after another, pumping events in between so the window stays alive. Because those events can
 * call back into the form, the flags for aborted, working and done decide what a tick, a cancel or
 * a close may still do. The converter's lock is held from Start() until the last entry, if it
 * could be taken.
 */
#include "uninstaller/uninstallform.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <cstdlib>

namespace uninstall {

namespace {

// The macro marks the text for translation and leaves the literal as it is; Tr() looks it up when
// it is shown, after main has installed the translators. The literal is the lookup key, so a
// changed letter here loses its translation.
const char* const kQuestion = QT_TRANSLATE_NOOP(
    "TFormUninstall",
    "Are you sure you want to completely remove Qovinta and all of it's components?");
const char* const kListError = QT_TRANSLATE_NOOP("TFormUninstall", "Uninstall error!");
// The comma is the full-width one.
const char* const kRunning = QT_TRANSLATE_NOOP("TFormUninstall",
                                               "Qovinta Runing\xEF\xBC\x8C"
                                               "Can't Uninstall!");
const char* const kSuccess =
    QT_TRANSLATE_NOOP("TFormUninstall", "Qovinta was successfully removed from your computer.");
const char* const kTip = QT_TRANSLATE_NOOP("TFormUninstall", "Tip");

// A text in the user's language, where a translation is loaded.
QString Tr(const char* text) { return QCoreApplication::translate("TFormUninstall", text); }

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w,
                 int h) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(x, y, w, h);
    return label;
}

// The window's 32 x 32 picture: a bin with a lid.
QPixmap BinPicture() {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 90, 160), 2));
    p.setBrush(QColor(220, 232, 248));
    p.drawRoundedRect(QRectF(8, 9, 16, 20), 2, 2);
    p.drawLine(QPointF(5, 7), QPointF(27, 7));
    p.drawLine(QPointF(13, 4), QPointF(19, 4));
    for (int x : {13, 16, 19}) p.drawLine(QPointF(x, 13), QPointF(x, 25));
    return picture;
}

}  // namespace

TFormUninstall::TFormUninstall(std::string programDir, std::string programName,
                               std::string dataHome, IUninstallDialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      programName_(std::move(programName)),
      dialogs_(dialogs),
      remover_(std::move(programDir), std::move(dataHome)) {
    buildUi();
    timer1_.setInterval(1000);
    // Set up here but started by showEvent, so the second counts from the window's appearance.
    timer1_.setSingleShot(true);
    connect(&timer1_, &QTimer::timeout, this, &TFormUninstall::Timer1Timer);
}

TFormUninstall::~TFormUninstall() = default;

void TFormUninstall::buildUi() {
    setObjectName("TFormUninstall");
    setWindowTitle(QCoreApplication::translate("TFormUninstall", "Qovinta Uninstall"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    // Background and text colour are set together: on a dark desktop theme a white background
    // alone would leave light text on white.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    auto* picture = AddLabel(this, "Image1", {}, 24, 24, 32, 32);
    picture->setPixmap(BinPicture());
    QLabel* heading =
        AddLabel(this, "Label1", QCoreApplication::translate("TFormUninstall", "Uninstall Status"),
                 72, 24, 400, 20);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    heading->setFont(bold);
    AddLabel(this, "Label2",
             QCoreApplication::translate(
                 "TFormUninstall", "Please wait while Qovinta is removed from your computer."),
             72, 48, 400, 18);
    AddLabel(this, "Label3", QCoreApplication::translate("TFormUninstall", "Uninstall Qovinta..."),
             43, 150, 410, 18);
    currentFile_ =
        AddLabel(this, "Label4", QString::fromStdString(remover_.ProgramDir()), 43, 172, 410, 18);
    // With automatic detection a path holding something like "<b>" could be shown as rich text.
    currentFile_->setTextFormat(Qt::PlainText);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("ProgressBar1");
    progress_->setGeometry(43, 196, 410, 17);
    progress_->setTextVisible(false);
    // A range of 1 to 1 keeps the bar empty and still; 0 to 0 would make it a moving busy bar.
    progress_->setRange(1, 1);
    progress_->reset();
    cancel_ = new QPushButton(QCoreApplication::translate("TFormUninstall", "Cancel"), this);
    cancel_->setObjectName("Button1");
    // Keeps 24 pixels free to the right and below: x = 496 - 24 - 90 = 382, y = 360 - 24 - 28 =
    // 308.
    cancel_->setGeometry(kWidth - 24 - 90, kHeight - 24 - 28, 90, 28);
    connect(cancel_, &QPushButton::clicked, this, &TFormUninstall::CancelClick);
}

bool TFormUninstall::Start() {
    aborted_ = false;
    // Under another file name the question is skipped and the checks below follow at once.
    if (programName_ == "Vantrel" && !dialogs_.AskYesNo(this, Tr(kQuestion), Tr(kTip))) {
        aborted_ = true;
        return false;
    }
    auto fail = [this](const char* text) {
        // Both flags are set so that main can tell this from the user's No, which sets aborted_
        // alone.
        aborted_ = failed_ = true;
        dialogs_.ShowMessage(this, Tr(text), Tr(kTip), IUninstallDialogs::Icon::Error);
        return false;
    };
    // The whole list is in memory before the first deletion, so the removal does not need the file
    // again.
    std::optional<std::vector<TListEntry>> list =
        ReadUninstallList(remover_.ProgramDir() + std::string(kListName));
    if (!list) return fail(kListError);
    if (ConverterRunning(remover_.ProgramDir())) return fail(kRunning);
    entries_ = std::move(*list);
    // Held from here on, so no copy of the converter starts while files go.
    converterLock_ = std::make_unique<QLockFile>(
        QDir::temp().filePath("Marrowick-" + QString::number(::getuid()) + ".lock"));
    // With 0 a lock is not taken for stale because of its age, so one held for long by a living
    // process is not broken.
    converterLock_->setStaleLockTime(0);
    // Does not wait. Failing is no error here: the empty pointer tells Timer1Timer to look for a
    // running converter once more.
    if (!converterLock_->tryLock(0)) converterLock_.reset();
    return true;
}

void TFormUninstall::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window can be shown more than once, and Timer1Timer calls show() itself; these tests
    // keep a second removal from being scheduled.
    if (!aborted_ && !working_ && !done_ && !timer1_.isActive()) timer1_.start();
}

// Serves events at least once, even for a total of 0, then sleeps in slices of at most 10 ms so
// that clicks and repaints are not held up. With a scale of 0.01, Pause(1000) lasts about 10 ms.
void TFormUninstall::Pause(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    const qint64 total = static_cast<qint64>(milliseconds * pauseScale_);
    do {
        QCoreApplication::processEvents();
        const qint64 left = total - clock.elapsed();
        if (left > 0) QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 10)));
    } while (clock.elapsed() < total);
}

void TFormUninstall::Timer1Timer() {
    timer1_.stop();
    if (aborted_ || working_ || done_) return;
    // A converter started during the wait, when another one held the lock.
    if (!converterLock_ && ConverterRunning(remover_.ProgramDir())) {
        // Set before the message, whose own event loop could otherwise let a show event start the
        // timer again. Nothing has been removed at this point.
        aborted_ = failed_ = true;
        dialogs_.ShowMessage(this, Tr(kRunning), Tr(kTip), IUninstallDialogs::Icon::Error);
        close();
        return;
    }
    // Must come before the first processEvents below: from here on closeEvent refuses and a
    // further tick or cancel returns at once.
    working_ = true;
    cancel_->setEnabled(false);
    // After the reset the value lies one below the minimum. Three entries give a range of 1 to 3
    // and the values 1, 2, 3; an empty list keeps 1 to 1 and goes straight to the success message.
    progress_->setRange(1, std::max<int>(1, static_cast<int>(entries_.size())));
    progress_->reset();
    show();
    QCoreApplication::processEvents();
    Pause(200);

    // The result is not needed: an entry that belongs to another copy stays, and the removal goes
    // on.
    remover_.RemoveDesktopEntry();
    for (size_t n = 0; n < entries_.size(); ++n) {
        const TListEntry& entry = entries_[n];
        if (entry.kind == TListEntry::Kind::FolderUpwards) Pause(1000);
        if (entry.kind == TListEntry::Kind::File)
            currentFile_->setText(QString::fromStdString(entry.path));
        // A skipped entry moves the bar on as well, so it still reaches its end.
        remover_.Remove(entry);
        progress_->setValue(static_cast<int>(n) + 1);
        if (entry.kind == TListEntry::Kind::File) Pause(10);
        QCoreApplication::processEvents();
    }
    // Cleared before close(), which closeEvent would otherwise refuse; done_ keeps that close from
    // counting as a cancel. The lock is released before the message, so an open box does not hold
    // it.
    working_ = false;
    done_ = true;
    converterLock_.reset();
    dialogs_.ShowMessage(this, Tr(kSuccess), Tr(kTip), IUninstallDialogs::Icon::Question);
    QCoreApplication::processEvents();
    close();
}

void TFormUninstall::CancelClick() {
    if (working_ || done_) return;
    aborted_ = true;
    timer1_.stop();
    close();
}

void TFormUninstall::closeEvent(QCloseEvent* event) {
    // Half a removal helps nobody: once begun it runs to its end.
    if (working_) {
        event->ignore();
        return;
    }
    if (!done_) {
        // Closing the window during the wait counts as a cancel, just like the button.
        aborted_ = true;
        timer1_.stop();
    }
    QWidget::closeEvent(event);
}

std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value counts as unset: "data" with HOME "/home/u" gives "/home/u/.local/share".
    // With an empty result RemoveDesktopEntry does nothing.
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share";
    return {};
}

}  // namespace uninstall
