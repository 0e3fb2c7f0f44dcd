// The main window's output parameter panel and its profile bar and menu.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include <QMouseEvent>
#include <QStandardItemModel>

#include "app/mainwindow.h"
#include "app/waitwindow.h"
#include "profiles/panel.h"
#include "profiles/profilemenu.h"
#include "profiles/recent.h"
#include "sources/capsize.h"
#include "sources/listview.h"
#include "widgets/fitcombobox.h"
#include "widgets/kuvbutton.h"
#include "widgets/plaintext.h"
#include "widgets/skin.h"

namespace {

// Clicks on the check boxes of a combo box's open list: toggled here, before
// the box's own list closes on the click.
class TrackCheckClicks : public QObject {
public:
    explicit TrackCheckClicks(QComboBox* box) : QObject(box), box_(box) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress &&
            event->type() != QEvent::MouseButtonRelease)
            return false;
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = box_->view()->indexAt(at);
        auto* model = qobject_cast<QStandardItemModel*>(box_->model());
        QStandardItem* item = model && index.isValid() ? model->itemFromIndex(index) : nullptr;
        if (!item || !item->isCheckable()) return false;
        // The check box sits at the start of the row.
        if (at.x() > box_->view()->visualRect(index).left() + 22) return false;
        if (event->type() == QEvent::MouseButtonRelease)
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return true;
    }

private:
    QComboBox* box_;
};

// An entry's own English text, which the items take; the box shows it in
// the user's language.
constexpr int kEntryRole = Qt::UserRole + 41;

void AddEntries(QComboBox* box, const std::vector<std::string>& entries) {
    for (const auto& e : entries) {
        box->addItem(ShownText(e));
        box->setItemData(box->count() - 1, QString::fromStdString(e), kEntryRole);
    }
}

void Show(QComboBox* box, const TBoxChoice& choice) {
    box->clear();
    AddEntries(box, choice.Entries);
    box->setCurrentIndex(choice.Selected);
}

// The current entry's English text, or what was typed into the box.
std::string TextOf(const QComboBox* box) {
    const int i = box->currentIndex();
    if (i >= 0 && box->itemText(i) == box->currentText()) {
        const QVariant english = box->itemData(i, kEntryRole);
        if (english.isValid()) return english.toString().toStdString();
    }
    return box->currentText().toStdString();
}

// Shows the entry whose English text is `english`, else the text as typed.
void ShowEntry(QComboBox* box, const std::string& english) {
    const int i = box->findData(QString::fromStdString(english), kEntryRole);
    if (i >= 0)
        box->setCurrentIndex(i);
    else
        box->setCurrentText(QString::fromStdString(english));
}

// The panel's English entries, listed for the translation tools.
[[maybe_unused]] constexpr const char* kEntryTexts[] = {
    QT_TRANSLATE_NOOP("Messages", "Same as source"),
    QT_TRANSLATE_NOOP("Messages", "Smart Fit"),
    QT_TRANSLATE_NOOP("Messages", "Keep original"),
    QT_TRANSLATE_NOOP("Messages", "Normalize -16 LUFS"),
    QT_TRANSLATE_NOOP("Messages", "Normalize -23 LUFS"),
    QT_TRANSLATE_NOOP("Messages", "Off"),
    QT_TRANSLATE_NOOP("Messages", "Highest"),
    QT_TRANSLATE_NOOP("Messages", "Medium"),
    QT_TRANSLATE_NOOP("Messages", "Lowest"),
    QT_TRANSLATE_NOOP("Messages", "1 Channel Mono"),
    QT_TRANSLATE_NOOP("Messages", "2 Channels Stereo"),
    QT_TRANSLATE_NOOP("Messages", "6 Channels"),
    QT_TRANSLATE_NOOP("Messages", "8 Channels"),
    QT_TRANSLATE_NOOP("Messages", "Default"),
};

}  // namespace

void TForm1::buildPanel() {
    struct Box {
        QComboBox* PanelBoxes::*slot;
        const char* name;
        const char* label;
        int x, y, w;
    };
    static const Box kBoxes[] = {
        {&PanelBoxes::size, "Video_size1", QT_TR_NOOP("Resolution:"), 112, 538, 97},
        {&PanelBoxes::videoEncoder, "Video_Encoder", QT_TR_NOOP("Encoder:"), 264, 538, 97},
        {&PanelBoxes::videoBitrate, "video_quality1", QT_TR_NOOP("Bit Rate:"), 416, 538, 81},
        {&PanelBoxes::frameRate, "Video_FrameRate", QT_TR_NOOP("Frame Rate:"), 619, 538, 86},
        {&PanelBoxes::aspect, "AspectRatio", QT_TR_NOOP("Aspect Ratio:"), 782, 538, 72},
        {&PanelBoxes::channels, "Channels", QT_TR_NOOP("Channels:"), 111, 589, 122},
        {&PanelBoxes::audioEncoder, "Audio_Encoder", QT_TR_NOOP("Encoder:"), 290, 589, 95},
        {&PanelBoxes::audioBitrate, "audio_quality1", QT_TR_NOOP("Bit Rate:"), 439, 589, 75},
        {&PanelBoxes::sampleRate, "Audio_SampleRate", QT_TR_NOOP("Sample Rate:"), 586, 589, 76},
        {&PanelBoxes::volume, "Audio_Volume", QT_TR_NOOP("Volume:"), 708, 589, 90},
        {&PanelBoxes::norm, "Norm", QT_TR_NOOP("Norm:"), 110, 638, 64},
        {&PanelBoxes::subtitle, "Subtitle_item", QT_TR_NOOP("Subtitle:"), 230, 638, 100},
        {&PanelBoxes::audioTrack, "audiochannels_item", QT_TR_NOOP("Language:"), 394, 638, 100},
        {&PanelBoxes::fitInto, "Fit_into", QT_TR_NOOP("Fit into:"), 548, 638, 92},
    };
    for (const Box& b : kBoxes) {
        auto* box = new TFitComboBox(this);
        box->setObjectName(b.name);
        box->setGeometry(b.x, b.y, b.w, 20);
        box->setFont(Skin::Font(10));
        box->setEnabled(false);
        QLabel* label = addLabel("", tr(b.label), 0, 0);
        label->move(b.x - label->width() - 4, b.y + 3);
        // A screen reader says the caption with the box.
        label->setBuddy(box);
        panel_.*b.slot = box;
    }
    AddEntries(panel_.aspect, AspectRatioEntries());
    AddEntries(panel_.volume, VolumeEntries());
    // Wide enough for its longest entry, "Keep original".
    panel_.volume->resize(std::max(panel_.volume->width(), panel_.volume->sizeHint().width()),
                          panel_.volume->height());
    AddEntries(panel_.norm, NormEntries());
    AddEntries(panel_.fitInto, FitIntoEntries());
    // A size of one's own ("12 MB", "800KB") may be typed in.
    panel_.fitInto->setEditable(true);
    panel_.fitInto->setInsertPolicy(QComboBox::NoInsert);
    connect(panel_.fitInto->lineEdit(), &QLineEdit::editingFinished, this,
            &TForm1::Video_size1Change);

    panel_.vbr = new QCheckBox(this);
    panel_.vbr->setObjectName("VBR_CHECK");
    panel_.vbr->setGeometry(503, 541, 14, 13);
    panel_.vbr->setEnabled(false);
    QLabel* vbrLabel = addLabel("Label_vbr", "<u>VBR</u>", 520, 540);
    vbrLabel->setTextFormat(Qt::RichText);
    vbrLabel->setBuddy(panel_.vbr);
    panel_.vbrValue = new QComboBox(this);
    panel_.vbrValue->setObjectName("Vbr_value");
    panel_.vbrValue->setGeometry(416, 538, 81, 20);
    panel_.vbrValue->setFont(Skin::Font(10));
    AddEntries(panel_.vbrValue, VbrEntries());
    // A quality in the encoder's own scale ("23" for x264's CRF) may be typed in.
    panel_.vbrValue->setEditable(true);
    panel_.vbrValue->setInsertPolicy(QComboBox::NoInsert);
    panel_.vbrValue->lineEdit()->setPlaceholderText("level or CRF");
    connect(panel_.vbrValue->lineEdit(), &QLineEdit::editingFinished, this,
            &TForm1::Video_size1Change);
    panel_.vbrValue->setEnabled(false);
    panel_.vbrValue->hide();

    panel_.deinterlace = addCheckBox("Deinterlace_check", tr("Deinterlace"), 648, 640);
    panel_.join = addCheckBox("Join_check", tr("Merge into one file"), 742, 640);

    // Only the user's choices count: what the program selects itself never
    // reaches the handlers.
    for (QComboBox* box : {panel_.size, panel_.videoBitrate, panel_.frameRate, panel_.norm,
                           panel_.aspect, panel_.videoEncoder, panel_.channels, panel_.audioEncoder,
                           panel_.volume, panel_.sampleRate, panel_.audioBitrate, panel_.fitInto})
        connect(box, &QComboBox::activated, this, &TForm1::Video_size1Change);
    connect(panel_.vbr, &QCheckBox::clicked, this, &TForm1::VBR_CHECKClick);
    // The items' estimates follow the level.
    connect(panel_.vbrValue, &QComboBox::activated, this, &TForm1::Video_size1Change);
    connect(panel_.subtitle, &QComboBox::activated, this, &TForm1::Subtitle_itemChange);
    connect(panel_.audioTrack, &QComboBox::activated, this, &TForm1::audiochannels_itemChange);
    // A file's audio box is a checkable list of the tracks the output keeps;
    // a click on a check box in the open list toggles it and leaves the list open.
    connect(qobject_cast<QStandardItemModel*>(panel_.audioTrack->model()),
            &QStandardItemModel::itemChanged, this, &TForm1::audiochannels_itemCheck);
    panel_.audioTrack->view()->viewport()->installEventFilter(
        new TrackCheckClicks(panel_.audioTrack));
    connect(panel_.deinterlace, &QCheckBox::clicked, this, &TForm1::Deinterlace_checkClick);
}

QCheckBox* TForm1::addCheckBox(const char* name, const QString& caption, int x, int y) {
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(name);
    box->move(x, y);
    box->setFont(Skin::Font(10));
    box->setEnabled(false);
    return box;
}

bool TForm1::PanelAppliesTo(const TDVDItem& item) const {
    if (item.ProfileIndex != panelProfile_ && panelProfile_ >= 0) return false;
    const std::set<TItemId>& picked = listView_->Selection();
    const bool anyPicked =
        std::any_of(session_.JobList().begin(), session_.JobList().end(), [&](const auto& i) {
            return picked.count(i->Id) > 0 &&
                   (i->ProfileIndex == panelProfile_ || panelProfile_ < 0);
        });
    return !anyPicked || picked.count(item.Id) > 0;
}

void TForm1::FillPanel(int profile, TDVDItem& item) {
    if (profile < 0 || profile >= static_cast<int>(session_.Catalogue().size())) return;
    panelProfile_ = profile;
    panelFilling_ = true;
    const TFilledPanel filled = ::FillPanel(session_.Catalogue()[profile], item);
    Show(panel_.size, filled.Size);
    Show(panel_.videoBitrate, filled.VideoBitrate);
    Show(panel_.frameRate, filled.FrameRate);
    Show(panel_.videoEncoder, filled.VideoEncoder);
    Show(panel_.audioBitrate, filled.AudioBitrate);
    Show(panel_.sampleRate, filled.SampleRate);
    Show(panel_.channels, filled.Channels);
    Show(panel_.audioEncoder, filled.AudioEncoder);
    panel_.norm->setCurrentIndex(filled.NormIndex);
    ShowEntry(panel_.fitInto, filled.FitInto);
    panelFilling_ = false;
    // The panel is on while the list has items; the profile decides the video boxes.
    if (panel_.channels->isEnabled()) SetVideoBoxesEnabled(true);
}

TPanelTexts TForm1::PanelTextsNow() const {
    TPanelTexts texts;
    texts.Size = TextOf(panel_.size);
    texts.VideoEncoder = TextOf(panel_.videoEncoder);
    texts.VideoBitrate = TextOf(panel_.videoBitrate);
    texts.FrameRate = TextOf(panel_.frameRate);
    texts.AspectRatio = TextOf(panel_.aspect);
    texts.Channels = TextOf(panel_.channels);
    texts.AudioEncoder = TextOf(panel_.audioEncoder);
    texts.AudioBitrate = TextOf(panel_.audioBitrate);
    texts.SampleRate = TextOf(panel_.sampleRate);
    texts.Volume = TextOf(panel_.volume);
    texts.FitInto = TextOf(panel_.fitInto);
    if (panel_.vbr->isChecked()) {
        const std::string quality = TextOf(panel_.vbrValue);
        const auto& levels = VbrEntries();
        if (std::find(levels.begin(), levels.end(), quality) != levels.end())
            texts.Quality = quality;
        else
            texts.QualityValue = quality;
    }
    return texts;
}

void TForm1::Video_size1Change() {
    findChild<TKuvButton*>("RUN_Button")->SetEnabled(true);
    if (panelFilling_) return;
    const TPanelTexts texts = PanelTextsNow();
    // The boxes hold the shown target's values: they go to the items of that
    // target (the picked ones among them, when rows are picked).
    TDVDItem* last = nullptr;
    for (auto& item : session_.JobList()) {
        if (!PanelAppliesTo(*item)) continue;
        ApplyPanelTexts(*item, texts);
        last = item.get();
    }
    // A typed text that is no size shows the cap the items kept.
    if (last) ShowEntry(panel_.fitInto, FitIntoText(last->SizeCap));
    RepaintList();
}

void TForm1::VBR_CHECKClick() {
    // The quality box takes the bit rate box's place while VBR is on.
    panel_.vbrValue->setVisible(panel_.vbr->isChecked());
    if (panel_.vbrValue->isVisible()) panel_.vbrValue->raise();
    Video_size1Change();
}

void TForm1::ProfileBarPressed() {
    if (wait_ && wait_->isVisible()) return;
    if (session_.JobList().empty()) {
        dialogs_.ShowMessage(this, tr("Please click \"Load DVD or Load Video\" to start."));
        return;
    }
    if (proMenu_) proMenu_->Open();
}

void TForm1::ProfileBarReleased() {
    if (session_.JobList().empty() || (wait_ && wait_->isVisible())) return;
    profileBar_->SetLook(2);
}

void TForm1::ProfileChosen(int profile, const QString& pageCaption) {
    if (session_.JobList().empty() || profile < 0 ||
        profile >= static_cast<int>(session_.Catalogue().size()))
        return;
    TProfileChoice choice;
    try {
        // Rows picked with Ctrl+click take it alone; none picked: every item.
        choice = ChooseProfile(settings_, session_.JobList(), session_.Catalogue(),
                               pageCaption.toStdString(), currentProfile_, profile,
                               listView_->Selection());
    } catch (const IniWriteError& error) {
        // The items took the profile before the settings were written; this
        // session goes on with it even though it can't be remembered.
        ShowIniError(error);
        choice.applied = true;
        choice.recentChanged = currentProfile_ != profile;
        currentProfile_ = profile;
    }
    if (!choice.applied) return;
    TDVDItem* shown = CurrentItem();
    if (!shown || shown->ProfileIndex != profile) shown = session_.JobList().back().get();
    for (auto& item : session_.JobList())
        if (item->ProfileIndex == profile && listView_->Selection().count(item->Id))
            shown = item.get();
    FillPanel(profile, *shown);
    // A file's subtitles are kept or painted as the new target allows.
    if (!dvdMode_) RefreshTrackBoxes();
    currentProfileName_ = session_.Catalogue()[profile].Name;
    currentCategory_ = session_.Catalogue()[profile].Category;
    profileBar_->SetLook(1);
    profileBar_->SetProfile(currentProfileName_, currentCategory_);
    QCoreApplication::processEvents();
    if (choice.recentChanged)
        proMenu_->RebuildRecent(RecentPageProfiles(settings_, session_.Catalogue()));
    proMenu_->CloseMenu();
    RepaintList();
}

void TForm1::ShowIniError(const std::exception& error) {
    dialogs_.ShowMessage(this, QString::fromStdString(error.what()), {}, Dialogs::Icon::Error);
}
