// The main window's saved job list: written on every change of the list, read
// back at start-up with every item as the user left it.
#include <QTimer>

#include "app/mainwindow.h"
#include "conversion/outputfolder.h"
#include "sources/dvd/dvdimport.h"
#include "sources/fileimport.h"
#include "sources/joblistfile.h"
#include "widgets/plaintext.h"

// Ties the job list in memory to its file on disk. RestoreJobList has to run before any save: it
// creates the file object, loads the items, repairs their profiles and pictures, and only then
// hands them to the session. It also starts a timer that calls SaveJobList once a second. Until
// the file object exists, SaveJobList returns at once and the path is worked out from the program
// folder. The flag saveFailureShown_ lasts between saves, so a run of failures is reported once
// and a success rearms it.
std::string TForm1::JobListPath() const {
    return jobListFile_ ? jobListFile_->Path() : joblist::JobListPath(programDir_);
}

void TForm1::SaveJobList() {
    if (!jobListFile_) return;
    const joblist::TListState state{dvdMode_, dvdSourcePath_, currentIndex_};
    if (jobListFile_->Save(session_.JobList(), state)) {
        saveFailureShown_ = false;
        return;
    }
    // Said once, not at every change; the next change tries again.
    if (saveFailureShown_) return;
    // Set before the message opens: should the timer fire while it is shown, the nested call finds
    // the flag and opens no second one.
    saveFailureShown_ = true;
    dialogs_.ShowMessage(
        this,
        tr("Unable to write to %1\nThe job list is not saved until it can be written.")
            .arg(QString::fromStdString(jobListFile_->Path())),
        {}, Dialogs::Icon::Warning);
}

void TForm1::RestoreJobList() {
    jobListFile_ = std::make_unique<joblist::TJobListFile>(joblist::JobListPath(programDir_));
    joblist::TLoaded loaded = jobListFile_->Load();
    if (!loaded.Message.empty())
        dialogs_.ShowMessage(this, ShownText(loaded.Message), {}, Dialogs::Icon::Warning);
    // Started after the load, so no timed save can overwrite the file before it is read.
    if (!saveTimer_) {
        saveTimer_ = new QTimer(this);
        saveTimer_->setObjectName("SaveTimer");
        connect(saveTimer_, &QTimer::timeout, this, &TForm1::SaveJobList);
        saveTimer_->start(1000);
    }
    if (loaded.Items.empty()) return;

    std::vector<int> lost = joblist::MatchProfiles(loaded.Items, session_.Catalogue());
    for (int n : lost) {
        // The target is gone from format.dat: the item takes the current one.
        TDVDItem& item = *loaded.Items[n];
        ApplyProfile(item, session_.Catalogue()[currentProfile_], currentProfile_);
    }
    {
        BusyLock lock(*this);
        for (auto& item : loaded.Items) {
            if (loaded.State.DvdMode) {
                thumbnails_.Set(*item, dvd::TitleCard(item->Title, item->DurationText));
                continue;
            }
            if (item->ProgressText == joblist::kSourceMissingText) continue;
            // The picture is made again from the file.
            TThumbnails picture;
            try {
                // Only the picture is taken from this import; the probe is dropped, so the saved
                // item keeps its own settings. A null probe or an exception costs that item its
                // picture, not the restore.
                auto probe = ImportVideoFile(session_.Decoder(), item->SourceFile,
                                             session_.Catalogue()[currentProfile_], currentProfile_,
                                             1, nullptr, &picture);
                if (probe) thumbnails_.Set(*item, picture.Of(*probe));
            } catch (const std::exception&) {
                // No picture; the item stays as it was saved.
            }
        }
    }
    dvdMode_ = loaded.State.DvdMode;
    if (dvdMode_) dvdSourcePath_ = loaded.State.DvdSource;
    // The items move out here, so the notes below use only Missing and the count of lost, not
    // loaded.Items. MarkResumable works on the session's list and has to follow.
    session_.JobList() = std::move(loaded.Items);
    AfterImport(loaded.State.Current, true);
    MarkResumable(session_.JobList(), BatchValues());

    QString notes;
    if (!loaded.Missing.empty()) {
        notes +=
            tr("These sources are gone since the list was saved; their items stay, unchecked:");
        for (const std::string& path : loaded.Missing) notes += "\n" + QString::fromStdString(path);
    }
    if (!lost.empty()) {
        if (!notes.isEmpty()) notes += "\n\n";
        notes +=
            QString("%1 item(s) had a profile that format.dat no longer holds; they take \"%2\".")
                .arg(lost.size())
                .arg(QString::fromStdString(session_.Catalogue()[currentProfile_].Name));
    }
    if (!notes.isEmpty()) dialogs_.ShowMessage(this, notes, {}, Dialogs::Icon::Warning);
}
