// The main window from the keyboard and for screen readers: the shortcuts,
// the name and tool tip of every picture button, Space for the preview and
// Escape for the profile menu. A shortcut clicks its button, so it does
// exactly what the click does and nothing while the button is disabled.
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>

#include "app/mainwindow.h"
#include "profiles/profilemenu.h"
#include "sources/listview.h"
#include "widgets/accessible.h"
#include "widgets/accessibleitems.h"
#include "widgets/kuvbutton.h"

namespace {

// Gives the window's picture buttons their spoken names, tool tips and shortcuts, describes the
// job list's rows to screen readers, and decides what Space, Escape and Tab do. buildKeys needs
// the widgets to exist already, since it finds them by object name. A shortcut's action hands its
// button's name to ClickFromKeyboard, which looks the button up at that moment and reports whether
// it was activated; keyPressEvent uses the same method for Space. Pressing a row through a reader
// sets currentIndex_ and then calls RowSelected.
struct ButtonText {
    const char* object;
    const char* name;  // through tr()
    QKeySequence key;  // empty: none
};

}  // namespace

void TForm1::buildKeys() {
    const ButtonText buttons[] = {
        {"DVD_Button", QT_TR_NOOP("Load DVD"), QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"select_Button", QT_TR_NOOP("Choose the DVD source"), {}},
        {"ADD_video", QT_TR_NOOP("Add Video"), QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Clear_button", QT_TR_NOOP("Clear"), {}},
        {"Edit_button", QT_TR_NOOP("Edit"), QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"Option_button", QT_TR_NOOP("Options"), {}},
        {"KuvButton4", QT_TR_NOOP("Help"), {}},
        {"KuvButton6", QT_TR_NOOP("Minimize"), {}},
        {"KuvButton_max", QT_TR_NOOP("Maximize"), {}},
        {"Close_button", QT_TR_NOOP("Close"), {}},
        {"Play_Button", QT_TR_NOOP("Play"), QKeySequence(Qt::Key_Space)},
        {"Pause_Button", QT_TR_NOOP("Pause"), QKeySequence(Qt::Key_Space)},
        {"Stop_Button", QT_TR_NOOP("Stop"), {}},
        {"SOUND_button", QT_TR_NOOP("Mute"), {}},
        {"Mute_button", QT_TR_NOOP("Sound on"), {}},
        {"snap_button", QT_TR_NOOP("Snapshot"), {}},
        {"snot_button", QT_TR_NOOP("Snapshot format and folder"), {}},
        {"RUN_Button", QT_TR_NOOP("Convert"), QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {"cancel_Button", QT_TR_NOOP("Cancel"), {}},
        {"KuvButton1", QT_TR_NOOP("Choose the output folder"), {}},
        {"KuvButton2", QT_TR_NOOP("Open the output folder"), {}},
        {"KuvButton3", QT_TR_NOOP("When finished"), {}},
        {"KuvButton5", QT_TR_NOOP("More settings"), {}},
    };
    for (const ButtonText& b : buttons) {
        auto* button = findChild<TKuvButton*>(b.object);
        if (!button) continue;
        const QString name = tr(b.name);
        button->setAccessibleName(name);
        // A button with a key shows both, such as "Load DVD (Ctrl+D)" where the platform writes
        // the key that way. One arg() call fills both places, so a percent sign in a translated
        // name is not taken for a placeholder.
        button->setToolTip(b.key.isEmpty() ? name
                                           : QStringLiteral("%1 (%2)").arg(
                                                 name, b.key.toString(QKeySequence::NativeText)));
        // Space belongs to the focused control first; the window takes it
        // only when nothing else does (keyPressEvent).
        if (b.key.isEmpty() || b.key == QKeySequence(Qt::Key_Space)) continue;
        auto* action = new QAction(name, this);
        action->setObjectName(QStringLiteral("Key_") + b.object);
        QList<QKeySequence> keys{b.key};
        // Qt treats Return and the keypad's Enter as different keys, so Convert listens to both.
        if (b.key == QKeySequence(Qt::CTRL | Qt::Key_Return))
            keys << QKeySequence(Qt::CTRL | Qt::Key_Enter);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The name is copied into the handler because `b` ends with the loop, and the button's
        // state is read at the press, not now.
        connect(action, &QAction::triggered, this,
                [this, object = QString(b.object)] { ClickFromKeyboard(object); });
        // An action's shortcut works only once the action belongs to a widget; having the window
        // as its parent is not enough.
        addAction(action);
    }
    profileBar_->setAccessibleName(tr("Output Format"));
    profileBar_->setToolTip(tr("Output Format"));
    // Each row as a reader's item (before anything asks for the list).
    SetAccessibleItems(listView_, QAccessible::List, QAccessible::ListItem, [this] {
        // Built afresh from the job list on each call, so names, ticks and places are those of the
        // moment.
        std::vector<TAccessibleItem> rows;
        const TJobList& list = session_.JobList();
        const int scroll = listView_->ScrollPosition();
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            const TDVDItem& item = *list[i];
            TAccessibleItem row;
            row.name = listview::ShownItemCaption(item, i, dvdMode_) + QStringLiteral(": ") +
                       listview::ShownOutputFileName(item);
            // Progress 40 adds ", 40 %", 0 adds nothing, and a value above 100 is read as 100.
            if (item.Progress > 0)
                row.name += QStringLiteral(", %1 %").arg(std::min(item.Progress, 100));
            // The top is counted from the visible part of the list: row 3 scrolled by one row
            // height starts at 2 * kRowHeight, and a row scrolled off above gets a negative top.
            row.rect = QRect(0, i * listview::kRowHeight - scroll, listview::kViewWidth,
                             listview::kRowHeight);
            row.selected = i == currentIndex_;
            row.checkable = true;
            row.checked = item.Checked;
            // The handler keeps the row's number, not its item, and the list may have shrunk by
            // the time it is pressed, so the range is tested again. currentIndex_ must be set
            // before RowSelected, which refreshes the track boxes from the current item.
            row.press = [this, i] {
                if (busy_ || listView_->Running() ||
                    i >= static_cast<int>(session_.JobList().size()))
                    return;
                currentIndex_ = i;
                listView_->PaintBox1Paint();
                RowSelected(i);
            };
            rows.push_back(std::move(row));
        }
        return rows;
    });
    listView_->setAccessibleName(tr("Job list"));
    edit1_->setAccessibleName(tr("Output Folder"));
    if (auto* caption = findChild<QLabel*>("Label21")) caption->setBuddy(profileBar_);
    if (auto* caption = findChild<QLabel*>("Label16")) caption->setBuddy(edit1_);
    // The panel's captions stand beside their boxes; a reader needs the box
    // itself named, and the two encoders and bit rates told apart.
    const struct {
        const char* object;
        const char* name;  // through tr()
    } named[] = {
        {"Display", QT_TR_NOOP("Preview")},
        {"bsSkinTrackBar1", QT_TR_NOOP("Position")},
        {"bsSkinTrackBar2", QT_TR_NOOP("Preview volume")},
        {"Video_size1", QT_TR_NOOP("Video resolution")},
        {"Video_Encoder", QT_TR_NOOP("Video encoder")},
        {"video_quality1", QT_TR_NOOP("Video bit rate")},
        {"VBR_CHECK", QT_TR_NOOP("VBR")},
        {"Vbr_value", QT_TR_NOOP("VBR quality")},
        {"Video_FrameRate", QT_TR_NOOP("Frame rate")},
        {"AspectRatio", QT_TR_NOOP("Aspect ratio")},
        {"Channels", QT_TR_NOOP("Audio channels")},
        {"Audio_Encoder", QT_TR_NOOP("Audio encoder")},
        {"audio_quality1", QT_TR_NOOP("Audio bit rate")},
        {"Audio_SampleRate", QT_TR_NOOP("Sample rate")},
        {"Audio_Volume", QT_TR_NOOP("Audio volume")},
        {"Norm", QT_TR_NOOP("Norm")},
        {"Subtitle_item", QT_TR_NOOP("Subtitle")},
        {"audiochannels_item", QT_TR_NOOP("Audio language")},
        {"Fit_into", QT_TR_NOOP("Fit into")},
    };
    for (const auto& n : named)
        if (auto* control = findChild<QWidget*>(n.object)) {
            control->setAccessibleName(tr(n.name));
            // A box one may type into is named in its field as well.
            if (auto* box = qobject_cast<QComboBox*>(control); box && box->lineEdit())
                box->lineEdit()->setAccessibleName(tr(n.name));
        }

    auto* selectAll = new QAction(tr("Select All"), this);
    selectAll->setObjectName("Key_SelectAll");
    selectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    selectAll->setShortcutContext(Qt::WindowShortcut);
    connect(selectAll, &QAction::triggered, this, [this] {
        // The list menu's own entry is greyed out while the list is empty; this separate action
        // stays enabled, so it makes the tests itself.
        if (!busy_ && !listView_->Running() && !session_.JobList().empty()) SelectAll1Click();
    });
    addAction(selectAll);

    auto* help = new QAction(tr("Help Content"), this);
    help->setObjectName("Key_Help");
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    connect(help, &QAction::triggered, this, [this] {
        // F1 triggers whatever stands first in the help menu when it is pressed, so a new entry
        // placed before that one changes what the key does.
        if (!helpMenu_->actions().isEmpty()) helpMenu_->actions().front()->trigger();
    });
    addAction(help);
    // F1 does not click the Help button, so the table gives it no key and the loop sets a plain
    // tool tip. This replaces it and therefore has to come after the loop.
    findChild<TKuvButton*>("KuvButton4")
        ->setToolTip(QStringLiteral("%1 (%2)").arg(
            tr("Help"), QKeySequence(Qt::Key_F1).toString(QKeySequence::NativeText)));
}

// Returns true only when the button was activated, which lets a caller try another button next.
bool TForm1::ClickFromKeyboard(const QString& object) {
    auto* button = findChild<TKuvButton*>(object);
    // A hidden button (Cancel under Convert) or a disabled one does nothing.
    if (!button || !button->isVisible() || !button->isEnabled() || !isEnabled()) return false;
    button->Activate();
    return true;
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // A held Space repeats, which would switch between play and pause over and over; only the
    // first press counts. When neither button can be clicked, the key goes on to the base class.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
        !event->isAutoRepeat()) {
        // Play or pause the preview, whichever button shows.
        if (ClickFromKeyboard("Play_Button") || ClickFromKeyboard("Pause_Button")) return;
    }
    if (event->key() == Qt::Key_Escape && proMenu_ && proMenu_->isVisible()) {
        proMenu_->CloseMenu();
        profileBar_->SetLook(1);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TForm1::focusNextPrevChild(bool next) {
    // The folded panel's controls wait below the window's edge: Tab goes on
    // to the next control one can see.
    QWidget* start = focusWidget();
    // Lets the base class move the focus until it lands on a control inside the window's
    // rectangle. The limit of 100 steps ends the search if no other test does.
    for (int step = 0; step < 100; ++step) {
        if (!QWidget::focusNextPrevChild(next)) return false;
        QWidget* now = focusWidget();
        // Stops when nothing has the focus, when the round is back at its start, or when the focus
        // has left this window.
        if (!now || now == start || !isAncestorOf(now)) return true;
        // Partly in view is enough. In a window 516 high, a control whose top is at 540 does not
        // intersect and is passed over.
        if (rect().intersects(QRect(now->mapTo(this, QPoint(0, 0)), now->size()))) return true;
        // With no focus at the beginning, the first hidden control reached marks the start, so a
        // full round can still be noticed.
        if (!start) start = now;
    }
    return true;
}
