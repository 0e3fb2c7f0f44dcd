// The main window's profiles of one's own: "My profiles" in the list's menu
// (and on the profile bar's right button) saves the panel under a name,
// applies a kept profile to the picked items (all when none is picked),
// renames, deletes, exports and imports them.
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>

#include "app/mainwindow.h"
#include "profiles/myprofiles.h"
#include "profiles/profilemenu.h"
#include "sources/listview.h"
#include "widgets/plaintext.h"

namespace {
// Keeps named sets of panel settings in a store and puts them back onto items of the job list. The
// menu is built once but refilled from the store each time it opens, so a save, rename, delete or
// import shows up at the next opening. The click handlers reach the store through MyProfiles(),
// which loads it at first use, and pass its error text to one common message. Applying a profile
// changes the items first and then makes the panel match one of them.
const QStringList kProfileFiles{"Profiles (*.json)"};
}

// Loads at the first call and keeps the object even when Load returns a message, so that message
// appears once and later calls return the same store.
myprofiles::TMyProfiles& TForm1::MyProfiles() {
    if (!myProfiles_) {
        myProfiles_ =
            std::make_unique<myprofiles::TMyProfiles>(myprofiles::MyProfilesPath(programDir_));
        if (std::string message = myProfiles_->Load(); !message.empty())
            dialogs_.ShowMessage(this, ShownText(message), {}, Dialogs::Icon::Warning);
    }
    return *myProfiles_;
}

void TForm1::buildMyProfilesMenu() {
    myProfilesMenu_ = new QMenu(tr("My profiles"), this);
    myProfilesMenu_->setObjectName("MyProfiles1");
    listMenu_->addSeparator();
    listMenu_->addMenu(myProfilesMenu_);
    connect(myProfilesMenu_, &QMenu::aboutToShow, this, &TForm1::FillMyProfilesMenu);
}

void TForm1::ConnectMyProfilesToBar() {
    // The bar's right button opens them too, beside the profile menu.
    profileBar_->setToolTip(tr("Right button: My profiles"));
    connect(profileBar_, &TProfileBar::RightClicked, this, [this](QPoint at) {
        if (busy_ || listView_->Running()) return;
        myProfilesMenu_->popup(at);
    });
}

void TForm1::FillMyProfilesMenu() {
    QMenu* menu = myProfilesMenu_;
    menu->clear();
    const bool listed = !session_.JobList().empty() && !listView_->Running() && !busy_;
    QAction* save = menu->addAction(tr("Save as my profile..."), this, &TForm1::SaveMyProfileClick);
    save->setObjectName("SaveMyProfile");
    // Saving also needs a profile in the panel, since the new entry is stored as settings on top
    // of that one; a negative panelProfile_ means none.
    save->setEnabled(listed && panelProfile_ >= 0);
    const auto& all = MyProfiles().All();
    if (!all.empty()) menu->addSeparator();
    for (const auto& p : all) {
        // The actions outlive this loop and the handlers may change the store, so each lambda
        // holds its own copy of the name, not a reference into the list.
        const std::string name = p.Name;
        QAction* use = menu->addAction(QString::fromStdString(name), this,
                                       [this, name] { ApplyMyProfileClick(name); });
        use->setEnabled(listed);
    }
    menu->addSeparator();
    QMenu* rename = menu->addMenu(tr("Rename"));
    QMenu* remove = menu->addMenu(tr("Delete"));
    for (const auto& p : all) {
        const std::string name = p.Name;
        rename->addAction(QString::fromStdString(name), this,
                          [this, name] { RenameMyProfileClick(name); });
        remove->addAction(QString::fromStdString(name), this,
                          [this, name] { DeleteMyProfileClick(name); });
    }
    rename->setEnabled(!all.empty());
    remove->setEnabled(!all.empty());
    menu->addAction(tr("Export..."), this, &TForm1::ExportMyProfilesClick)
        ->setEnabled(!all.empty());
    menu->addAction(tr("Import..."), this, &TForm1::ImportMyProfilesClick);
}

// An empty text means success and shows nothing, so callers can pass a store call's result
// straight in.
void TForm1::ShowMyProfileError(const std::string& error) {
    if (!error.empty()) dialogs_.ShowMessage(this, ShownText(error), {}, Dialogs::Icon::Warning);
}

void TForm1::SaveMyProfileClick() {
    if (panelProfile_ < 0 || panelProfile_ >= static_cast<int>(session_.Catalogue().size())) return;
    const QString name = dialogs_.AskText(this, tr("Save as my profile"),
                                          tr("A name for the panel's settings:"), QString());
    if (name.trimmed().isEmpty()) return;
    myprofiles::TMyProfile p;
    p.Name = name.toStdString();
    // The base is kept by name, not by its position in the catalogue; ApplyMyProfileClick looks
    // the position up again and stops if the profile is gone.
    p.Base = session_.Catalogue()[panelProfile_].Name;
    p.Texts = PanelTextsNow();
    // Vbr stays empty while the box is unchecked. The clamp keeps at() in range: index 1 gives
    // "medium", and -1, no entry selected, becomes 0 and gives "highest".
    if (panel_.vbr->isChecked())
        p.Vbr = std::vector<std::string>{"highest", "medium", "lowest"}.at(
            std::clamp(panel_.vbrValue->currentIndex(), 0, 2));
    ShowMyProfileError(MyProfiles().Add(std::move(p)));
}

void TForm1::ApplyMyProfileClick(const std::string& name) {
    const myprofiles::TMyProfile* p = MyProfiles().Find(name);
    if (!p || session_.JobList().empty() || listView_->Running()) return;
    const int base = myprofiles::BaseIndex(session_.Catalogue(), *p);
    if (base < 0) {
        ShowMyProfileError("\"" + p->Name + "\" starts from the profile \"" + p->Base +
                           "\", which format.dat no longer holds.");
        return;
    }
    const std::set<TItemId>& picked = listView_->Selection();
    // Counts only picked ids that are still in the list. If none is, every item takes the profile.
    const bool anyPicked =
        std::any_of(session_.JobList().begin(), session_.JobList().end(),
                    [&](const auto& item) { return picked.count(item->Id) > 0; });
    TDVDItem* shown = nullptr;
    for (auto& item : session_.JobList()) {
        if (anyPicked && !picked.count(item->Id)) continue;
        myprofiles::ApplyMyProfile(*item, session_.Catalogue(), *p);
        // The panel shows the current item if it was changed, else the first changed one. With B
        // and C picked, C ends up shown when C is current, but B when A is.
        if (!shown || item.get() == CurrentItem()) shown = item.get();
    }
    if (shown) FillPanel(base, *shown);
    // FillPanel leaves the VBR boxes alone, so they are set here, reversing the mapping used when
    // saving. setChecked does not emit clicked, so VBR_CHECKClick does not run.
    panel_.vbr->setChecked(!p->Vbr.empty());
    if (!p->Vbr.empty())
        panel_.vbrValue->setCurrentIndex(p->Vbr == "highest" ? 0 : p->Vbr == "medium" ? 1 : 2);
    // Shown as VBR_CHECKClick shows it, without writing the boxes back into the items.
    panel_.vbrValue->setVisible(panel_.vbr->isChecked());
    if (panel_.vbrValue->isVisible()) panel_.vbrValue->raise();
    if (!dvdMode_) RefreshTrackBoxes();
    RepaintList();
}

void TForm1::RenameMyProfileClick(const std::string& name) {
    const QString to = dialogs_.AskText(this, tr("Rename my profile"), tr("The new name:"),
                                        QString::fromStdString(name));
    if (to.trimmed().isEmpty()) return;
    ShowMyProfileError(MyProfiles().Rename(name, to.toStdString()));
}

void TForm1::DeleteMyProfileClick(const std::string& name) {
    if (!dialogs_.AskOkCancel(this,
                              tr("Delete your profile \"%1\"?").arg(QString::fromStdString(name)),
                              tr("My profiles")))
        return;
    ShowMyProfileError(MyProfiles().Remove(name));
}

void TForm1::ExportMyProfilesClick() {
    int filter = 1;
    const QString path = dialogs_.PickSaveFile(this, QString::fromStdString(settings_.OutputDir()),
                                               "My profiles.json", kProfileFiles, filter);
    if (path.isEmpty()) return;
    ShowMyProfileError(MyProfiles().Export(path.toStdString(), {}));
}

void TForm1::ImportMyProfilesClick() {
    const QString path = dialogs_.PickOpenFile(this, tr("Import profiles"), kProfileFiles.front());
    if (path.isEmpty()) return;
    int added = 0;
    const std::string error = MyProfiles().Import(path.toStdString(), &added);
    // On an error the count is not reported, only the store's message.
    if (!error.empty()) {
        ShowMyProfileError(error);
        return;
    }
    dialogs_.ShowMessage(this, tr("%1 profile(s) added to My profiles.").arg(added));
}
