// The main window's job list: adding video files (by the button or by
// dropping them on the window), the list's operations and context menu, the
// busy lock around long work, and the track boxes under the list.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app/mainwindow.h"
#include "app/waitwindow.h"
#include "conversion/outputfolder.h"
#include "profiles/profilemenu.h"
#include "sources/itemrules.h"
#include "sources/joblistfile.h"
#include "sources/listview.h"
#include "sources/tracks.h"
#include "widgets/fitcombobox.h"
#include "widgets/kuvbutton.h"
#include "widgets/plaintext.h"

namespace {

// Fills, reorders and empties the job list and keeps the buttons, panel, track boxes and preview
// in step with it. Picked and dropped files meet in LoadVideoFiles, which works under a BusyLock
// and ends in AfterImport or ApplyEmptyListState; deletions meet in RemoveItems, which keeps the
// last removal for Undo1Click. currentIndex_ names the item the panel shows and has to be set
// before RowSelected is called. Handlers refuse work while busy_ is set or a batch runs, and
// panelFilling_ silences the track boxes' handlers while code fills them. RepaintList follows a
// change and queues the saving of the list.
struct FileFilter {
    const char* text;
    // Separated by semicolons. QtFilter matches by these; the patterns inside `text` are only for
    // the user to read.
    const char* patterns;
};

// The file dialog's filters, their words in the user's language; the last
// one is selected when it opens.
constexpr FileFilter kVideoFilters[] = {
    {"AVI *.avi;*.avm;*.avs", "*.avi;*.avm;*.avs"},
    {"MPEG *.mpg;*.mpeg;*.m1v;*.mp2;*.DAT", "*.mpg;*.mpeg;*.m1v;*.mp2;*.DAT"},
    {"Windows Media *.wmv;*.wm;*.asf", "*.wmv;*.wm;*.asf"},
    {"DVD *.vob", "*.vob"},
    {"MicroSoft TV *.dvr-ms", "*.dvr-ms"},
    {"RealMedia *.rm;*.rmvb", "*.rm;*.rmvb"},
    {"Flash Video *.flv;*.swf", "*.flv;*.swf"},
    {"QuickTime *.mov", "*.mov"},
    {QT_TRANSLATE_NOOP(
         "TForm1", "Other Video Files *.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv;*.m2ts;*.mts"),
     "*.mp4;*.3gp;*.mkv;*.ogm;*.ts;*.tp;*.ifo;*.nsv;*.m2ts;*.mts"},
    {QT_TRANSLATE_NOOP(
         "TForm1",
         "Audio Files *.mp3;*.flac;*.wav;*.m4a;*.aac;*.ac3;*.ogg;*.opus;*.mka;*.wma;*.aiff;*.au;*.amr"),
     "*.mp3;*.flac;*.wav;*.m4a;*.aac;*.ac3;*.ogg;*.opus;*.mka;*.wma;*.aiff;*.au;*.amr"},
    {QT_TRANSLATE_NOOP("TForm1",
                       "All Supported Video Files  "
                       "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.SWF;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;"
                       "*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.M2TS;*.MTS"),
     "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.SWF;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;"
     "*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.M2TS;*.MTS"},
    {QT_TRANSLATE_NOOP("TForm1", "All Files *.*"), "*.*"},
};

// Qt's form of a filter. File names here are case-sensitive, so every
// pattern matches both cases ("*.DAT" finds "clip.dat" too), and "*.*"
// means every file, also one without a dot.
QString QtFilter(const FileFilter& filter) {
    QStringList patterns;
    for (const QString& p : QString(filter.patterns).split(';', Qt::SkipEmptyParts)) {
        if (p == "*.*") {
            patterns << "*";
            continue;
        }
        // "*.DAT" becomes "*.dat" and "*.DAT"; a form already in the list is not added twice.
        for (const QString& form : {p.toLower(), p.toUpper()})
            if (!patterns.contains(form)) patterns << form;
    }
    // Qt reads the patterns from the last brackets, so the "DVD" row becomes "DVD *.vob (*.vob
    // *.VOB)".
    return QString("%1 (%2)").arg(TForm1::tr(filter.text), patterns.join(' '));
}

// A track box holding `entries`, showing entry `selected` (none when there
// is no such entry).
// The subtitle box's last entry for a file item: a file of one's own.
QString AddSubtitleFileText() { return TForm1::tr("Add subtitle file\u2026"); }

// Replaces the box's entries, which makes it report changes of its current entry. Callers
// therefore keep panelFilling_ set around it, or the filling would be taken for the user's choice.
void FillTrackBox(QComboBox* box, const std::vector<std::string>& entries, int selected) {
    box->clear();
    // Entries are chosen by their place, so they show in the user's language.
    for (const auto& e : entries) {
        box->addItem(ShownText(e));
        // The cut face still tells a kept track from a burned one.
        const std::string shown = ShownTrackText(e);
        // The second text is stored only where it differs from the full entry; count() - 1 is the
        // entry just added.
        if (shown != e)
            box->setItemData(box->count() - 1, ShownText(shown), TFitComboBox::kShownTextRole);
    }
    // An index outside the entries becomes -1, which leaves the box showing no choice.
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : -1);
    // A file's entries are longer than the box: the open list shows them whole.
    box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 8);
}

}  // namespace

// One filter for each row of the table, in its order, because ADD_videoClick chooses the starting
// filter by its index.
QStringList TForm1::VideoFileFilters() {
    QStringList filters;
    for (const FileFilter& f : kVideoFilters) filters << QtFilter(f);
    return filters;
}

// ---------------------------------------------------------------- busy lock

TForm1::EnabledStates TForm1::DisableControls(const std::function<bool(const QWidget*)>& exempt) {
    // Looks at the window's direct children alone, since Qt disables what lies inside a widget
    // along with it. Labels, separate windows and whatever `exempt` accepts are left as they are
    // and do not appear in the result.
    EnabledStates saved;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow() || qobject_cast<QLabel*>(widget) || exempt(widget))
            continue;
        // The state is read before the widget is disabled, so one that was already off stays off
        // after RestoreControls.
        saved.emplace_back(widget, widget->isEnabled());
        widget->setEnabled(false);
    }
    return saved;
}

void TForm1::RestoreControls(EnabledStates& saved) {
    for (auto& [widget, enabled] : saved)
        if (widget) widget->setEnabled(enabled);
    // Emptied so that a second call with the same states changes nothing.
    saved.clear();
}

// Locks the window for as long as the object lives, so the lock also ends when the work leaves by
// an exception. Locks must not be nested: the destructor clears busy_ whatever it was before.
TForm1::BusyLock::BusyLock(TForm1& form) : form_(form) {
    form_.busy_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The profile menu stays as it is.
    saved_ = form_.DisableControls(
        [&](const QWidget* w) { return w == static_cast<QWidget*>(form_.proMenu_); });
    if (form_.wait_) form_.wait_->show();
    // Lets the wait window and the greyed controls be drawn before the long work starts. busy_ is
    // already set, so handlers that test it refuse anything delivered here.
    QCoreApplication::processEvents();
}

TForm1::BusyLock::~BusyLock() {
    RestoreControls(saved_);
    // The saved states date from before the work, which may have filled or emptied the track
    // boxes; these two are judged again by their contents.
    form_.SettleTrackBoxes();
    // Clicks made during the work are delivered here, while busy_ is still set, so handlers that
    // test it drop them. Clearing busy_ earlier would let them through to controls that are
    // enabled again.
    QCoreApplication::processEvents();
    if (form_.wait_) {
        form_.wait_->SetProgressText({});
        form_.wait_->hide();
    }
    QApplication::restoreOverrideCursor();
    form_.busy_ = false;
}

// Gives the controls back for a while inside the lock. Unlike RestoreControls it keeps the saved
// states, which the end of the lock still needs, and busy_ stays set.
TForm1::BusyLock::Pause::Pause(BusyLock& lock) : lock_(lock) {
    for (auto& [widget, enabled] : lock_.saved_)
        if (widget) widget->setEnabled(enabled);
    lock_.form_.SettleTrackBoxes();
    // Override cursors form a stack: the arrow lies over the lock's wait cursor, and restoring
    // once in the destructor brings that one back.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
}

TForm1::BusyLock::Pause::~Pause() {
    QApplication::restoreOverrideCursor();
    // Disables the same widgets without reading their states again, so an enabled state changed
    // during the pause is not kept when the lock ends.
    for (auto& [widget, enabled] : lock_.saved_)
        if (widget) widget->setEnabled(false);
}

// ---------------------------------------------------------------- the list menu

void TForm1::buildListMenu() {
    listMenu_ = new QMenu(this);
    listMenu_->setObjectName("PopupMenu_list");
    edit2_ = listMenu_->addAction(tr("Edit"));
    edit2_->setObjectName("Edit2");
    delete1_ = listMenu_->addAction(tr("Delete"), this, &TForm1::Delete1Click);
    delete1_->setObjectName("Delete1");
    selectAll1_ = listMenu_->addAction(tr("Select All"), this, &TForm1::SelectAll1Click);
    selectAll1_->setObjectName("SelectAll1");
    clearAllSelect1_ =
        listMenu_->addAction(tr("Deselect All"), this, &TForm1::ClearAllSelect1Click);
    clearAllSelect1_->setObjectName("ClearAllSelect1");
    clear1_ = listMenu_->addAction(tr("Clear"), this, &TForm1::Clear_buttonClick);
    clear1_->setObjectName("Clear1");
    listMenu_->addSeparator();
    moveUp1_ = listMenu_->addAction(tr("Move Up"), this, &TForm1::MoveUp1Click);
    moveUp1_->setObjectName("MoveUp1");
    moveDown1_ = listMenu_->addAction(tr("Move Down"), this, &TForm1::MoveDown1Click);
    moveDown1_->setObjectName("MoveDown1");
    undo1_ = listMenu_->addAction(tr("Undo"), this, &TForm1::Undo1Click);
    undo1_->setObjectName("Undo1");
    // The list starts out empty; AfterImport switches these on. Undo is handled apart, because it
    // can be possible with nothing listed.
    SetListActionsEnabled(false);
    SetUndoEnabled();
    // The Delete key removes the highlighted item, as the menu's Delete does.
    auto* del = new QShortcut(QKeySequence::Delete, this);
    del->setObjectName("DeleteKey");
    connect(del, &QShortcut::activated, this, [this] {
        // Delete1Click tests for a running batch but not for busy_, so the key does it here.
        if (!busy_ && !listView_->Running()) Delete1Click();
    });
    buildQueueControls();
    buildMyProfilesMenu();
}

void TForm1::SetListActionsEnabled(bool on) {
    for (QAction* action :
         {clear1_, edit2_, delete1_, clearAllSelect1_, selectAll1_, moveUp1_, moveDown1_})
        action->setEnabled(on);
}

// With `withTracks` false the subtitle, audio track, deinterlace and join controls keep the state
// they have.
void TForm1::SetPanelEnabled(bool on, bool withTracks) {
    for (QWidget* w : std::initializer_list<QWidget*>{panel_.audioBitrate, panel_.sampleRate,
                                                      panel_.channels, panel_.audioEncoder,
                                                      panel_.volume, panel_.norm, panel_.fitInto})
        w->setEnabled(on);
    SetVideoBoxesEnabled(on);
    if (!withTracks) return;
    for (QWidget* w : std::initializer_list<QWidget*>{panel_.subtitle, panel_.audioTrack,
                                                      panel_.deinterlace, panel_.join})
        w->setEnabled(on);
}

void TForm1::SetVideoBoxesEnabled(bool on) {
    // An audio-only profile has no picture for them to shape.
    const TCatalogue& formats = session_.Catalogue();
    // A profile whose width and height are both 0 has no video. An index outside the catalogue
    // counts the same, so the boxes stay off.
    const bool video = currentProfile_ >= 0 && currentProfile_ < static_cast<int>(formats.size()) &&
                       formats[currentProfile_].Width + formats[currentProfile_].Height != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{panel_.size, panel_.videoBitrate,
                                                      panel_.frameRate, panel_.videoEncoder,
                                                      panel_.aspect, panel_.vbr, panel_.vbrValue})
        w->setEnabled(on && video);
}

void TForm1::RepaintList() {
    // The names are brought up to date first, so that the painting below shows the new ones.
    RefreshOutputNames();
    listView_->PaintBox1Paint();
    ShowBatchTimeLeft();
    // Whatever changed is saved once the handler that changed it is done.
    if (!saveQueued_ && jobListFile_) {
        // Several repaints in one handler queue a single save. The flag is cleared before
        // SaveJobList runs, so a change made while saving queues another.
        saveQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            saveQueued_ = false;
            SaveJobList();
        });
    }
}

void TForm1::SelectAll1Click() {
    // Sets the tick of each item; the rows picked with Ctrl+click are a separate selection and are
    // not touched.
    for (auto& item : session_.JobList()) item->Checked = true;
    RepaintList();
}

void TForm1::ClearAllSelect1Click() {
    for (auto& item : session_.JobList()) item->Checked = false;
    RepaintList();
}

void TForm1::Delete1Click() {
    if (!CurrentItem() || listView_->Running()) return;
    StopPreview();
    // The rows picked with Ctrl+click, else the highlighted one.
    std::vector<int> positions;
    // The selection holds item ids, not rows. The loop turns them into ascending positions, the
    // order RemoveItems needs.
    const std::set<TItemId>& picked = listView_->Selection();
    for (int n = 0; n < static_cast<int>(session_.JobList().size()); ++n)
        if (picked.count(session_.JobList()[n]->Id)) positions.push_back(n);
    if (positions.empty()) positions.push_back(currentIndex_);
    // `picked` refers to the view's selection, so this has to wait until the positions are
    // collected.
    listView_->ClearSelection();
    RemoveItems(positions);
}

void TForm1::Clear_buttonClick() {
    StopPreview();
    TJobList& list = session_.JobList();
    if (list.empty() || listView_->Running()) return;
    const QString text = list.size() == 1
                             ? tr("Remove the item from the list?")
                             : tr("Remove all %1 items from the list?").arg(list.size());
    if (!dialogs_.AskOkCancel(this, text + tr("\n(\"Undo\" in the list's menu brings them back.)"),
                              "Clear"))
        return;
    std::vector<int> all(list.size());
    for (int n = 0; n < static_cast<int>(all.size()); ++n) all[n] = n;
    RemoveItems(all);
}

// Takes ascending positions and moves those items out of the list, with their pictures, into
// lastRemoval_. Positions outside the list are skipped, and if nothing is left to remove the
// earlier undo record stays.
void TForm1::RemoveItems(const std::vector<int>& positions) {
    TJobList& list = session_.JobList();
    std::vector<Removed> removed;
    // Goes from the last position to the first, so an erase does not shift the ones still to come:
    // with {1, 3}, row 3 goes first and 1 still means the same item.
    for (auto at = positions.rbegin(); at != positions.rend(); ++at) {
        if (*at < 0 || *at >= static_cast<int>(list.size())) continue;
        Removed r{*at, std::move(list[*at]), QImage()};
        // The picture has to be fetched before Forget drops it, or Undo would have none to put
        // back.
        r.picture = thumbnails_.Of(*r.item);
        thumbnails_.Forget(*r.item);
        list.erase(list.begin() + *at);
        removed.push_back(std::move(r));
    }
    if (removed.empty()) return;
    // Collected from the back, so turned round: Undo1Click inserts in ascending order.
    std::reverse(removed.begin(), removed.end());
    // One removal is kept. The items of the one before it are destroyed here and can no longer be
    // brought back.
    lastRemoval_ = std::move(removed);
    removalDvdMode_ = dvdMode_;
    removalDvdSource_ = dvdSourcePath_;
    // The item that moved up takes the deleted one's place as current.
    currentIndex_ = std::min(currentIndex_, static_cast<int>(list.size()) - 1);
    if (list.empty())
        ApplyEmptyListState();
    else
        RowSelected(currentIndex_);  // its locator and duration become the current ones
    SetUndoEnabled();
    RepaintList();
}

// Removed DVD titles may return only while the same disc is open, and removed files only while the
// list is not in DVD mode, since the whole list shares one mode and one disc path.
bool TForm1::UndoPossible() const {
    return !lastRemoval_.empty() && removalDvdMode_ == dvdMode_ &&
           (!dvdMode_ || removalDvdSource_ == dvdSourcePath_);
}

void TForm1::Undo1Click() {
    if (!UndoPossible() || busy_ || listView_->Running()) return;
    StopPreview();
    TJobList& list = session_.JobList();
    const bool wasEmpty = list.empty();
    std::vector<Removed> back = std::move(lastRemoval_);
    // Emptied at once, so the same items cannot be inserted a second time.
    lastRemoval_.clear();
    // In ascending order each goes back to the place it had.
    for (Removed& r : back) {
        // If B and D were taken from A, B, C, D, B goes back to 1 and then D to 3, which gives the
        // old order. Where the list has become shorter than the old position, the item goes to the
        // end.
        const int at = std::min(r.position, static_cast<int>(list.size()));
        // Has to come before the insert, which moves the item out of `r`.
        if (!r.picture.isNull()) thumbnails_.Set(*r.item, r.picture);
        list.insert(list.begin() + at, std::move(r.item));
    }
    SetUndoEnabled();
    const int current = back.front().position;
    // A list that was empty had its buttons and panel switched off, so it needs all of
    // AfterImport, with the items' own ticks kept; otherwise selecting the row is enough.
    if (wasEmpty) {
        AfterImport(std::min(current, static_cast<int>(list.size()) - 1), true);
    } else {
        currentIndex_ = std::min(current, static_cast<int>(list.size()) - 1);
        RowSelected(currentIndex_);
    }
    RepaintList();
}

// ---------------------------------------------------------------- a running batch

void TForm1::buildQueueControls() {
    // Under the list, beside the convert button; shown while a batch runs.
    batchLeft_ = addLabel("BatchLeft", "", 318, 384);
    batchLeft_->setFixedWidth(270);
    batchLeft_->hide();
    pauseBatch_ = new QPushButton(tr("Pause"), this);
    pauseBatch_->setObjectName("Pause_batch");
    pauseBatch_->setGeometry(596, 379, 66, 22);
    // Reached by Tab while a batch runs, as Cancel is.
    pauseBatch_->setFocusPolicy(Qt::TabFocus);
    pauseBatch_->hide();
    connect(pauseBatch_, &QPushButton::clicked, this, &TForm1::Pause_batchClick);
    skipItem_ = new QPushButton(tr("Skip"), this);
    skipItem_->setObjectName("Skip_item");
    skipItem_->setGeometry(666, 379, 66, 22);
    skipItem_->setFocusPolicy(Qt::TabFocus);
    skipItem_->setToolTip(tr("Stop one item of the batch; the others go on"));
    skipItem_->hide();
    // Each as wide as its longest text, the pair ending where designed (x 732).
    const auto widthFor = [](const QPushButton* button, std::initializer_list<QString> texts) {
        int width = 66;
        for (const QString& text : texts)
            width = std::max(width, button->fontMetrics().horizontalAdvance(text) + 16);
        return width;
    };
    const int skipWidth = widthFor(skipItem_, {tr("Skip")});
    // Measured for both of its texts, so the button keeps its size when Pause turns into Resume.
    const int pauseWidth = widthFor(pauseBatch_, {tr("Pause"), tr("Resume")});
    skipItem_->setGeometry(732 - skipWidth, 379, skipWidth, 22);
    pauseBatch_->setGeometry(skipItem_->x() - 4 - pauseWidth, 379, pauseWidth, 22);
    // With both buttons at 66, Pause starts at 732 - 66 - 4 - 66 = 596, and a label at x 318 gets
    // 596 - 8 - 318 = 270. A wider Pause of 90 starts at 572 and leaves the label 246.
    batchLeft_->setFixedWidth(std::min(270, pauseBatch_->x() - 8 - batchLeft_->x()));
    skipMenu_ = new QMenu(this);
    skipMenu_->setObjectName("PopupMenu_skip");
    connect(skipItem_, &QPushButton::clicked, this, [this] {
        // Filled at each press, because items end while the batch runs.
        FillSkipMenu();
        skipMenu_->popup(skipItem_->mapToGlobal(QPoint(0, skipItem_->height())));
    });
}

void TForm1::ShowQueueControls(bool running) {
    if (!pauseBatch_) return;
    // A batch may have ended while paused and left "Resume" on the button.
    pauseBatch_->setText(tr("Pause"));
    for (QWidget* w : std::initializer_list<QWidget*>{pauseBatch_, skipItem_, batchLeft_}) {
        w->setVisible(running);
        w->setEnabled(running);
        if (running) w->raise();
    }
    ShowBatchTimeLeft();
}

void TForm1::Pause_batchClick() {
    if (!run_ || !run_->Running()) return;
    run_->SetPaused(!run_->Paused());
    // The text follows what the run reports after the change, not what was asked for.
    pauseBatch_->setText(run_->Paused() ? tr("Resume") : tr("Pause"));
    RepaintList();
}

void TForm1::FillSkipMenu() {
    skipMenu_->clear();
    const TJobList& list = session_.JobList();
    // Without a run the loop goes over an empty list, and the menu gets the disabled line below.
    // Items that are done, failed, incomplete or already skipped are left out.
    for (int index : run_ ? run_->TaskItems() : std::vector<int>{}) {
        if (index < 0 || index >= static_cast<int>(list.size())) continue;
        const TDVDItem& item = *list[index];
        if (item.Progress >= 100 || item.Failed || item.Incomplete || item.Skipped) continue;
        const QString caption = listview::ShownItemCaption(item, index, dvdMode_) +
                                QStringLiteral(": ") +
                                QString::fromStdString(item.OutputName + item.OutputExt);
        skipMenu_->addAction(caption, this, [this, index] { SkipItemChosen(index); });
    }
    if (skipMenu_->isEmpty()) skipMenu_->addAction(tr("Nothing left to skip"))->setEnabled(false);
}

void TForm1::SkipItemChosen(int item) {
    // The batch may have ended while the menu was open.
    if (!run_ || !run_->Running()) return;
    if (!run_->SkipItem(item))
        dialogs_.ShowMessage(this,
                             tr("This item cannot be skipped alone: it is a part of the merged "
                                "file, or it has ended."));
    RepaintList();
}

void TForm1::ShowBatchTimeLeft() {
    if (!batchLeft_ || !run_ || !run_->Running()) return;
    const int64_t left = run_->TimeLeft();
    // A negative time means there is no estimate yet and shows as question marks.
    QString text = tr("Batch time left: ") +
                   (left < 0 ? QString("??:??:??") : QString::fromStdString(FormatDuration(left)));
    if (run_->Paused()) text += "  (paused)";
    batchLeft_->setText(text);
}

void TForm1::SetUndoEnabled() {
    if (undo1_) undo1_->setEnabled(UndoPossible());
}

// Moves one item so that it ends exactly at `to`: in A, B, C, D, moving 1 to 3 takes B out and
// inserts it at 3, giving A, C, D, B. An index outside the list is refused, so Move Up on the
// first row does nothing.
void TForm1::MoveItem(int from, int to) {
    TJobList& list = session_.JobList();
    const int count = static_cast<int>(list.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to || listView_->Running())
        return;
    auto item = std::move(list[from]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(item));
    // The highlight follows the moved item, so Move Up or Move Down can be repeated on it.
    currentIndex_ = to;
    RepaintList();
}

void TForm1::MoveUp1Click() { MoveItem(currentIndex_, currentIndex_ - 1); }

void TForm1::MoveDown1Click() { MoveItem(currentIndex_, currentIndex_ + 1); }

void TForm1::ApplyEmptyListState() {
    SetUndoEnabled();
    logoPanel_->show();
    logoPanel_->raise();
    for (const char* name : {"Clear_button", "Edit_button", "RUN_Button"})
        findChild<TKuvButton*>(name)->SetEnabled(false);
    SetListActionsEnabled(false);
    SetPanelEnabled(false, false);
    // Nothing listed, no tracks to choose: the last list's go with it.
    panel_.subtitle->clear();
    // Clearing the boxes may call their change handlers; the list is empty by now, so CurrentItem
    // gives them null and they return.
    panel_.audioTrack->clear();
    SettleTrackBoxes();
    findChild<QLabel*>("Label8")->setText(QString::fromStdString(FormatDuration(0)));
    ShowStillPicture();
}

void TForm1::SettleTrackBoxes() {
    // A box is usable when there is something in it to choose; a state
    // remembered from before an import or a batch does not count.
    const bool listed = !session_.JobList().empty();
    panel_.subtitle->setEnabled(listed && panel_.subtitle->count() > 0);
    panel_.audioTrack->setEnabled(listed && panel_.audioTrack->count() > 0);
}

// ---------------------------------------------------------------- adding files

bool TForm1::AskToReplaceDvdTitles() {
    if (session_.JobList().empty() || !dvdMode_) return true;
    return dialogs_.AskOkCancel(
        this, tr("Video: After loading video(s), current DVD items will be removed."), tr("Tip"));
}

void TForm1::ADD_videoClick() {
    if (busy_ || !AskToReplaceDvdTitles()) return;
    QCoreApplication::processEvents();
    // The index is that of the table's last row, "All Files".
    const QStringList files =
        dialogs_.PickOpenFiles(this, VideoFileFilters(), std::size(kVideoFilters) - 1);
    if (files.isEmpty()) return;
    LoadVideoFiles(files);
}

void TForm1::DropVideoFiles(const QStringList& files) {
    // Runs from dropEvent's timer, so the state is tested again: a batch or an import may have
    // begun since the drop.
    if (files.isEmpty() || busy_ || listView_->Running()) return;
    if (!AskToReplaceDvdTitles()) return;
    LoadVideoFiles(files);
}

// Imports the files one by one and collects those left out with their reasons. The block ends the
// lock before the message is shown and before AfterImport sets the controls, whose states the
// lock's end would otherwise overwrite.
void TForm1::LoadVideoFiles(const QStringList& files) {
    std::vector<TLeftOutFile> leftOut;
    int firstAdded = 0;
    StopPreview();
    {
        BusyLock lock(*this);
        if (dvdMode_) {
            session_.JobList().clear();
            thumbnails_.Clear();
        }
        dvdMode_ = false;
        // Taken after the DVD titles are cleared. With 3 files listed and 2 added it is 3, the
        // first new row; if nothing was added it equals the list's size and no row is scrolled to.
        firstAdded = static_cast<int>(session_.JobList().size());
        const TFormat& profile = session_.Catalogue()[currentProfile_];
        for (int n = 0; n < files.size(); ++n) {
            if (wait_) wait_->SetProgressText(tr("Loading %1 of %2").arg(n + 1).arg(files.size()));
            QCoreApplication::processEvents();
            const std::string path = files[n].toStdString();
            // Compares with the list as it grows, so a file given twice in one go is reported the
            // second time.
            if (ListHasSource(session_.JobList(), path)) {
                leftOut.push_back({path, TLeftOut::AlreadyListed});
                continue;
            }
            std::unique_ptr<TDVDItem> item;
            TLeftOut why = TLeftOut::Unreadable;
            try {
                // Numbers count from 1: the first item of an empty list gets 0 + 1. `why` is read
                // only if no item comes back.
                item = ImportVideoFile(session_.Decoder(), path, profile, currentProfile_,
                                       static_cast<int>(session_.JobList().size()) + 1, &why,
                                       &thumbnails_);
            } catch (const std::exception&) {
                // A file that can't be read is passed over like any other
                // that can't be converted.
                why = TLeftOut::Unreadable;
            }
            QCoreApplication::processEvents();
            if (!item) {
                leftOut.push_back({path, why, LeftOutCause(path, why)});
                continue;
            }
            session_.JobList().push_back(std::move(item));
        }
    }
    // The files stay out, but not without a word: one message for them all.
    if (!leftOut.empty()) dialogs_.ShowMessage(this, ShownText(LeftOutMessage(leftOut)));
    if (session_.JobList().empty()) {
        ApplyEmptyListState();
        RepaintList();
        return;
    }
    AfterImport();
    // What was added comes into view.
    if (firstAdded < static_cast<int>(session_.JobList().size())) listView_->ShowRow(firstAdded);
}

// Brings the whole window in line with a newly filled list. The list must not be empty: at()
// throws when `current` is outside it. `keepChecks` is for restored items, which keep their ticks
// and show their own profile.
void TForm1::AfterImport(int current, bool keepChecks) {
    SetUndoEnabled();
    logoPanel_->hide();
    currentIndex_ = current;
    TDVDItem& first = *session_.JobList().at(current);
    // A disc's titles keep their own checks: the longest ones.
    if (!dvdMode_ && !keepChecks) first.Checked = true;
    RepaintList();

    currentLocator_ =
        dvdMode_ ? DvdLocator(dvdSourcePath_, first, first.FromChapter) : first.SourceFile;
    currentDuration_ = PreviewDuration(first, dvdMode_);
    findChild<QLabel*>("Label7")->setText(QString::fromStdString(FormatDuration(currentDuration_)));
    ShowPlayButton();
    ShowStillPicture();

    for (const char* name : {"Clear_button", "Edit_button", "RUN_Button"})
        findChild<TKuvButton*>(name)->SetEnabled(true);
    SetListActionsEnabled(true);
    // A restored item shows its own target.
    FillPanel(keepChecks ? first.ProfileIndex : currentProfile_, first);

    // The boxes report changes while they are filled; with this set, their handlers leave the
    // item's choices alone.
    panelFilling_ = true;
    SetPanelEnabled(true, true);
    if (dvdMode_) {
        // The first subtitle entry, and the first audio track after "Disable";
        // Deinterlace keeps the state it had.
        FillTrackBox(panel_.subtitle, DvdSubtitleEntries(first), 0);
        FillTrackBox(panel_.audioTrack, DvdAudioEntries(first), 1);
        ShowAudioChecks(TrackBoxesFor(first, true));
    } else {
        ShowTrackBoxes(TrackBoxesFor(first, false));
    }
    panelFilling_ = false;
    // SetPanelEnabled switched on both track boxes; this switches off one that has nothing to
    // choose.
    SettleTrackBoxes();

    QScrollBar* bar = listView_->ScrollBox1();
    if (!dvdMode_ && bar->isVisible() && bar->isEnabled()) bar->setFocus();
}

// ---------------------------------------------------------------- the current item

void TForm1::RowSelected(int index) {
    // Shows the item at `index` in the preview fields and the panel. It does not set
    // currentIndex_, yet the track boxes below are filled from CurrentItem, so callers set the
    // index first.
    if (index < 0 || index >= static_cast<int>(session_.JobList().size())) return;
    const TDVDItem& item = *session_.JobList()[index];
    currentDuration_ = PreviewDuration(item, dvdMode_);
    if (dvdMode_) {
        currentLocator_ = DvdLocator(dvdSourcePath_, item, item.FromChapter);
        findChild<QLabel*>("Label7")->setText(
            QString::fromStdString(FormatDuration(currentDuration_)));
    } else {
        currentLocator_ = item.SourceFile;
        findChild<QLabel*>("Label7")->setText(QString::fromStdString(item.DurationText));
    }
    ShowPlayButton();
    // Items may go to different targets: the panel shows this one's.
    if (item.ProfileIndex != panelProfile_)
        FillPanel(item.ProfileIndex, *session_.JobList()[index]);
    // A new item starts at its start: no position of the last one stays.
    if (!player_ || !player_->IsOpen()) {
        findChild<QLabel*>("Label8")->setText(QString::fromStdString(FormatDuration(0)));
        ShowStillPicture();
    }
    RepaintList();

    RefreshTrackBoxes();
}

void TForm1::RefreshTrackBoxes() {
    const TDVDItem* item = CurrentItem();
    if (!item) return;
    panelFilling_ = true;
    ShowTrackBoxes(TrackBoxesFor(*item, dvdMode_));
    panelFilling_ = false;
    // While the window is busy or a batch runs the boxes may be locked, and settling them would
    // switch them on again.
    if (!busy_ && !listView_->Running()) SettleTrackBoxes();
}

void TForm1::ShowTrackBoxes(const TrackBoxes& boxes) {
    FillTrackBox(panel_.subtitle, boxes.subtitles, boxes.subtitleIndex);
    if (!dvdMode_ && CurrentItem()) {
        // Remembers the choice, which may be -1, so that adding the extra entry does not alter it.
        const int shown = panel_.subtitle->currentIndex();
        panel_.subtitle->addItem(AddSubtitleFileText());
        panel_.subtitle->setCurrentIndex(shown);  // an empty box would show the new entry
    }
    FillTrackBox(panel_.audioTrack, boxes.audio, boxes.audioIndex);
    ShowAudioChecks(boxes);
    ShowDeinterlaceBox(boxes);
}

void TForm1::ShowAudioChecks(const TrackBoxes& boxes) {
    auto* model = qobject_cast<QStandardItemModel*>(panel_.audioTrack->model());
    for (size_t k = 0; model && k < boxes.audioChecks.size(); ++k) {
        // audioChecksFrom skips the entries ahead of the tracks: if it is 1, the first check
        // belongs to the box's second entry.
        QStandardItem* entry = model->item(boxes.audioChecksFrom + int(k));
        if (!entry) break;
        // audiochannels_itemCheck collects the checkable entries alone, so this mark also decides
        // which entries count as tracks.
        entry->setCheckable(true);
        entry->setCheckState(boxes.audioChecks[k] ? Qt::Checked : Qt::Unchecked);
    }
}

// The list keeps ownership; the pointer holds only until the item is removed. Null means that
// nothing is current.
TDVDItem* TForm1::CurrentItem() {
    if (currentIndex_ < 0 || currentIndex_ >= static_cast<int>(session_.JobList().size()))
        return nullptr;
    return session_.JobList()[currentIndex_].get();
}

void TForm1::ShowPlayButton() {
    auto* play = findChild<TKuvButton*>("Play_Button");
    play->SetEnabled(true);
    play->show();
    findChild<TKuvButton*>("Pause_Button")->hide();
    // Tells the track handlers that no preview plays, so that a changed choice does not reopen
    // one.
    playerStopped_ = true;
    StopPreview();
}

void TForm1::Subtitle_itemChange(int index) {
    TDVDItem* item = CurrentItem();
    if (panelFilling_ || !item) return;
    // The entry for one's own file is known by its text, not its place, and is no track to apply.
    // It is added for file items only.
    if (!dvdMode_ && panel_.subtitle->itemText(index) == AddSubtitleFileText()) {
        AddSubtitleFileClick(*item);
        return;
    }
    if (!ApplySubtitleChoice(*item, index, dvdMode_)) return;
    RepaintList();
    if (dvdMode_ && !playerStopped_) ReopenDvdPreview();
}

void TForm1::AddSubtitleFileClick(TDVDItem& item) {
    const QString file = dialogs_.PickOpenFile(this, tr("Add subtitle file"),
                                               tr("Subtitles (*.srt *.ass *.ssa *.vtt)"));
    std::string error;
    // Cancelling the dialog gives an empty name and no message. The box is filled again even so,
    // because it still shows the "Add subtitle file" entry that was clicked.
    if (!file.isEmpty() && !AddChosenSubtitleFile(item, file.toStdString(), "", error))
        dialogs_.ShowMessage(this, ShownText(error));
    // The box shows the item's choice again, the new file among its tracks.
    panelFilling_ = true;
    ShowTrackBoxes(TrackBoxesFor(item, false));
    panelFilling_ = false;
    RepaintList();
}

void TForm1::audiochannels_itemChange(int index) {
    TDVDItem* item = CurrentItem();
    if (panelFilling_ || !item) return;
    if (!ApplyAudioChoice(*item, index, dvdMode_)) return;
    RepaintList();
    if (dvdMode_ && !playerStopped_) ReopenDvdPreview();
}

// Reads the ticks back in the order of the box, counting checkable entries only, so they line up
// with the item's tracks. The refresh waits for the event loop, as it clears the very entries
// whose change is being reported.
void TForm1::audiochannels_itemCheck() {
    TDVDItem* item = CurrentItem();
    auto* model = qobject_cast<QStandardItemModel*>(panel_.audioTrack->model());
    if (panelFilling_ || !item || !model) return;
    std::vector<bool> checks;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->item(r)->isCheckable())
            checks.push_back(model->item(r)->checkState() == Qt::Checked);
    if (ApplyAudioChecks(*item, checks)) RepaintList();
    // The box shows what the item keeps (unchecking the last track is refused).
    QTimer::singleShot(0, this, [this] { RefreshTrackBoxes(); });
}

void TForm1::Deinterlace_checkClick() {
    if (TDVDItem* item = CurrentItem())
        ApplyDeinterlaceChoice(*item, dvdMode_, panel_.deinterlace->checkState());
}

void TForm1::ShowDeinterlaceBox(const TrackBoxes& boxes) {
    QCheckBox* box = panel_.deinterlace;
    box->setTristate(boxes.deinterlaceThreeStates);
    box->setCheckState(Qt::CheckState(boxes.deinterlaceState));
    box->setToolTip(boxes.deinterlaceThreeStates
                        ? tr("Partly checked: deinterlace when the video is interlaced")
                        : QString());
    if (boxes.deinterlaceThreeStates) box->setEnabled(true);
}

// ---------------------------------------------------------------- dropping files

namespace {
QStringList LocalFiles(const QMimeData* data) {
    QStringList files;
    if (!data || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}
}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted here gets no drop, so the cursor already tells the user that the
    // window takes nothing now.
    if (!busy_ && !listView_->Running() && !LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    // Loading asks questions and runs for a while: the file manager gets its
    // answer first.
    QTimer::singleShot(0, this, [this, files] { DropVideoFiles(files); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing in the middle of an import would pull the list from under it.
    if (busy_) {
        event->ignore();
        return;
    }
    // A running batch ends only when the user says so; its partial files go,
    // a long output's finished spans stay for the next Convert.
    if (run_ && run_->Running()) {
        if (!dialogs_.AskOkCancel(this, tr("A conversion is running. Stop it and exit?"),
                                  QApplication::applicationName())) {
            event->ignore();
            return;
        }
        // What was under way keeps its place: the list comes back saying
        // where it stopped, and Convert goes on from its finished spans.
        std::vector<std::pair<TDVDItem*, TBatchOutcome>> underWay;
        // The outcomes are copied before Cancel and written back after it, so whatever stopping
        // does to an item's progress does not reach the saved list. An item at 40 with no written
        // file and no failure is included; one at 0 or 100 is not.
        for (auto& item : session_.JobList())
            if (item->Progress > 0 && item->Progress < 100 && item->WrittenFile.empty() &&
                !item->Failed)
                underWay.emplace_back(item.get(), item->Outcome());
        run_->Cancel();
        for (auto& [item, outcome] : underWay) {
            item->Outcome() = outcome;
            item->ProgressText = joblist::StoppedText(outcome.Progress);
        }
        // Has to follow the restored outcomes, since it works on the items as they now stand.
        MarkResumable(session_.JobList(), BatchValues());
        // Saved directly, because RepaintList's timer may not fire again once the window has
        // closed.
        SaveJobList();
    }
    QWidget::closeEvent(event);
}
