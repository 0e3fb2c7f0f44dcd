// The main window's side of the edit window: opening it on the current item
// (the Edit button and the list's "Edit" item) and the host interface it
// reaches the job list through.
#include "app/mainwindow.h"
#include "app/waitwindow.h"
#include "edit/editwindow.h"
#include "sources/itemrules.h"
#include "sources/listview.h"
#include "widgets/kuvbutton.h"

class TForm1::WindowEditHost : public IEditHost {
public:
    explicit WindowEditHost(TForm1& form) : form_(form) {}
    TJobList& JobList() override { return form_.session_.JobList(); }
    const TThumbnails& Thumbnails() const override { return form_.thumbnails_; }
    int CurrentIndex() const override { return form_.currentIndex_; }
    void SetCurrentIndex(int index) override { form_.currentIndex_ = index; }
    bool DvdMode() const override { return form_.dvdMode_; }
    std::string DvdSourcePath() const override { return form_.dvdSourcePath_; }
    int64_t CurrentDuration() const override { return form_.currentDuration_; }
    void SetCurrentDuration(int64_t duration) override { form_.currentDuration_ = duration; }
    void SetCurrentLocator(const std::string& locator) override { form_.currentLocator_ = locator; }
    QWidget* WaitWindow() override { return form_.wait_; }
    TWindowPlace EditWindowPlace() const override {
        const Settings::WindowPlace p = form_.settings_.EditWindowPlace();
        return {p.known, p.left, p.top, p.width, p.height, p.maximized};
    }
    void SetEditWindowPlace(const TWindowPlace& place) override {
        try {
            form_.settings_.SetEditWindowPlace(
                {place.known, place.left, place.top, place.width, place.height, place.maximized});
        } catch (const IniWriteError&) {
            // Where nothing can be written the window opens centred next time.
        }
    }

private:
    TForm1& form_;
};

IEditHost& TForm1::EditHost() {
    if (!editHost_) editHost_ = std::make_unique<WindowEditHost>(*this);
    return *editHost_;
}

void TForm1::SetEditWindow(TForm_EDIT* edit) {
    const bool first = edit_ == nullptr;
    edit_ = edit;
    if (!first) return;
    connect(findChild<TKuvButton*>("Edit_button"), &TKuvButton::Click, this,
            &TForm1::Edit_buttonClick);
    connect(edit2_, &QAction::triggered, this, &TForm1::Edit_buttonClick);
}

void TForm1::Edit_buttonClick() {
    // The renderer state belongs to the conversion while a batch runs.
    if (!edit_ || busy_ || run_->Running() || session_.JobList().empty()) return;
    const int before = currentIndex_;
    // Shown again where it was: a window manager may place a window that
    // comes back anew.
    const QPoint place = pos();
    // What each item had chosen: an item edited anew no longer shows the
    // outcome of the last run ("100 %" of a file made otherwise).
    std::vector<TItemChoices> chosen;
    for (const auto& item : session_.JobList()) chosen.push_back(*item);
    hide();
    edit_->Open();
    for (size_t i = 0; i < chosen.size() && i < session_.JobList().size(); ++i) {
        TDVDItem& item = *session_.JobList()[i];
        if (!(static_cast<const TItemChoices&>(item) == chosen[i])) ForgetLastRun(item);
    }
    move(place);
    show();
    move(place);
    findChild<TKuvButton*>("RUN_Button")->SetEnabled(true);
    // The strip may have made another item current; the list follows it, and the marks of trimmed,
    // cropped and effected items show.
    if (currentIndex_ != before && CurrentItem()) RowSelected(currentIndex_);
    // The estimates follow the trims.
    for (auto& item : session_.JobList()) item->OutputSizeText = OutputSizeText(*item);
    RepaintList();
}
