// The main window's DVD button: the question before a DVD replaces files, the
// load-mode dialog, and the import of the DVD source's titles with the
// progress window (the import itself is dvd::TDvdImport); and the preview
// opened again when a playing title's track choice changes.
#include <QApplication>
#include <QMenu>
#include <QString>

#include "app/mainwindow.h"
#include "app/waitwindow.h"
#include "media/ffplayer.h"
#include "platform/opticaldrives.h"
#include "preview/previewdisplay.h"
#include "settings/inifile.h"
#include "sources/dvd/dvdimport.h"
#include "sources/dvd/loaddvddialogs.h"
#include "sources/itemrules.h"
#include "sources/listview.h"
#include "widgets/kuvbutton.h"

namespace {

// The import's side of the progress window.
class WindowImportProgress : public dvd::IImportProgress {
public:
    explicit WindowImportProgress(TForm_loaddvdprogress& window) : window_(window) {}
    void Begin(int maximum) override { window_.SetMaximum(maximum); }
    void Step(int position, const std::string& label) override {
        window_.SetPosition(position, QString::fromStdString(label));
    }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    bool Cancelled() override { return window_.Cancelled(); }

private:
    TForm_loaddvdprogress& window_;
};

}  // namespace

TForm_loaddvd* TForm1::LoadDvdDialog() {
    if (!loadDvd_) loadDvd_ = new TForm_loaddvd(settings_.LoadDVDMode(), this);
    return loadDvd_;
}

TForm_loaddvdprogress* TForm1::LoadDvdProgress() {
    if (!loadDvdProgress_) loadDvdProgress_ = new TForm_loaddvdprogress(this);
    return loadDvdProgress_;
}

void TForm1::DVD_ButtonClick() {
    if (busy_ || listView_->Running()) return;
    // No drive and nothing chosen yet: where the titles could come from is
    // the question, not their absence.
    if (dvdSourcePath_.empty()) {
        if (auto* select = findChild<TKuvButton*>("select_Button"))
            dvdSourceMenu_->popup(select->mapToGlobal(QPoint(0, select->height())));
        return;
    }
    // A list of DVD titles is replaced without asking.
    if (!session_.JobList().empty() && !dvdMode_ &&
        !dialogs_.AskOkCancel(this, tr(dvd::kReplaceQuestion), tr("Tip")))
        return;

    dvd::PluginTitleSource titles(session_.DvdPlugin());
    dvd::DecoderTitleProbe probe(session_.Decoder());
    dvd::TDvdImport import(titles, probe);
    TForm_loaddvdprogress* progressWindow = LoadDvdProgress();
    QString failure;
    bool noTitles = false;
    bool replaced = false;
    StopPreview();
    {
        BusyLock lock(*this);
        try {
            const int count = import.CountTitles(dvdSourcePath_);
            if (count < 1) {
                noTitles = true;
            } else {
                if (wait_) wait_->hide();
                bool chosenNow = false;
                if (!settings_.LoadDVDTip()) {
                    TForm_loaddvd* modeWindow = LoadDvdDialog();
                    modeWindow->CentreOnScreen();
                    {
                        BusyLock::Pause asking(lock);
                        modeWindow->exec();
                    }
                    chosenNow = modeWindow->Confirmed();
                    if (chosenNow) {
                        try {
                            settings_.SetLoadDVDMode(modeWindow->AllMovies());
                            settings_.SetLoadDVDTip(modeWindow->DontShowAgain());
                        } catch (const IniWriteError& error) {
                            ShowIniError(error);
                        }
                    }
                }
                // The choice just made applies, also when it could not be stored.
                const bool allMovies = chosenNow ? loadDvd_->AllMovies() : settings_.LoadDVDMode();

                dvdMode_ = true;
                replaced = true;
                session_.JobList().clear();
                thumbnails_.Clear();
                currentIndex_ = -1;
                RepaintList();

                dvd::ImportRequest request;
                request.SourcePath = dvdSourcePath_;
                request.AllMovies = allMovies;
                request.VolumeLabel =
                    dvd::VolumeLabelOf(platform::LinuxOpticalDrives(), dvdSourcePath_);
                request.Profile = &session_.Catalogue()[currentProfile_];
                request.ProfileIndex = currentProfile_;
                request.Thumbnails = &thumbnails_;

                QApplication::changeOverrideCursor(Qt::ArrowCursor);
                progressWindow->CentreOnScreen();
                progressWindow->show();
                WindowImportProgress progress(*progressWindow);
                import.AddTitles(request, count, session_.JobList(), progress);
            }
        } catch (const std::exception& error) {
            // The titles added so far stay; the window is restored all the same.
            failure = QString::fromStdString(error.what());
        }
    }
    QCoreApplication::processEvents();
    progressWindow->hide();

    if (noTitles) {
        dialogs_.ShowMessage(this, tr(dvd::kNoTitlesMessage), tr("Message"),
                             Dialogs::Icon::Information);
        return;
    }
    if (!failure.isEmpty()) dialogs_.ShowMessage(this, failure, {}, Dialogs::Icon::Error);
    if (!replaced) return;
    if (session_.JobList().empty()) {
        ApplyEmptyListState();
        RepaintList();
        return;
    }
    AfterImport();
}

void TForm1::ReopenDvdPreview() {
    TDVDItem* item = CurrentItem();
    if (!item) return;
    const int64_t position = player_->Clock();
    player_->Stop(true);
    bool opened = false;
    {
        BusyLock lock(*this);
        for (int k = 1; k <= item->Info.ChapterCount && !opened; ++k) {
            currentLocator_ = DvdLocator(dvdSourcePath_, *item, k);
            QCoreApplication::processEvents();
            player_->SetStartPosition(position);
            opened = player_->Open(currentLocator_, picture_, false);
        }
    }
    // The new choice stays with the item either way.
    if (!opened) dialogs_.ShowMessage(this, tr("Open DVD Error! Code=003"));
}
