// Loading a DVD in the main window: the source menu's choice, the question,
// the load-mode dialog, the progress window, the titles in the list and the
// track boxes under it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "app/mainwindow.h"
#include "app/waitwindow.h"
#include "media/ffplayer.h"
#include "settings/inifile.h"
#include "sources/dvd/loaddvddialogs.h"
#include "sources/itemrules.h"
#include "sources/listview.h"
#include "sources/tracks.h"
#include "tests/app/shellfixture.h"
#include "tests/support/dvdfixture.h"
#include "widgets/kuvbutton.h"

namespace fs = std::filesystem;
using namespace shelltest;

namespace {

// A started main window whose settings file holds `ini`.
struct DvdWindow {
    // The folder, the settings file and Load.gif are all in place before the form is built, so
    // Startup finds them. UseFolder or SelectIsoFile comes afterwards, and only then a load.
    DvdWindow(const std::string& name, const std::string& ini) {
        App();
        dir = ProgramFolder("dvd_" + name, true, true, true);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before TForm1 is created.
        std::ofstream(dir + "Se001.ini") << ini;
        fs::copy_file(std::string(QV_BIN_DIR) + "/Load.gif", dir + "Load.gif");
        form = std::make_unique<TForm1>(dir, dialogs);
        // A fatal gtest assertion cannot be used in a constructor, so the result is kept and each
        // test asserts `started` before it goes on.
        started = form->Startup();
        wait = std::make_unique<TForm_wait>(dir, dialogs, form.get());
        form->SetWaitWindow(wait.get());
    }
    void UseFolder(const std::string& folder) {
        dialogs.folderAnswer = QString::fromStdString(folder);
        form->SelectDvdFolder();
    }
    // Runs `act` once `window` shows, from inside the import's message loop.
    void WhenShown(QWidget* window, std::function<void()> act) {
        // Arm this before the call that opens the window, because that call returns only after the
        // window is answered. The zero-interval timer fires on each turn of whichever event loop
        // is running, nested ones included. The form owns it, so a timer whose window never shows
        // ends with the form.
        auto* poll = new QTimer(form.get());
        QObject::connect(poll, &QTimer::timeout, [poll, window, act] {
            if (!window->isVisible()) return;
            // Stopped before `act` runs, since `act` may process events itself and would otherwise
            // be entered a second time. deleteLater is used because the timer is still inside its
            // own signal here.
            poll->stop();
            poll->deleteLater();
            act();
        });
        poll->start(0);
    }
    template <class T>
    T* Child(const char* name) const {
        // findChild matches the object name and the type T together, and gives null when either
        // differs.
        return form->findChild<T*>(name);
    }
    QStringList Entries(const char* box) const {
        QStringList entries;
        auto* combo = Child<QComboBox>(box);
        for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
        return entries;
    }
    void Choose(const char* box, const QString& text) { ChooseEntry(Child<QComboBox>(box), text); }
    // Lets the window's events run until `ready`, for at most ten seconds.
    bool Until(const std::function<bool()>& ready) {
        // A steady clock keeps the ten-second limit right even if the system time is changed
        // meanwhile.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ready() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Asked once more after the loop, so a condition met during the last turn still counts.
        // `ready` therefore runs many times and should have no side effects.
        return ready();
    }
    // Fetch the item anew after a load: loading replaces the titles, so a reference kept from
    // before would point to an old one.
    TDVDItem& Item(int i) { return *form->JobList().at(i); }
    int Count() { return static_cast<int>(form->JobList().size()); }

    std::string dir;
    // Declaration order matters: members are destroyed in reverse, so the wait window goes before
    // the form it was built with, and `dialogs`, which both were given, outlives them.
    RecordingDialogs dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm_wait> wait;
    bool started = false;
};

// LoadDVDTip=1 keeps the load-mode dialog away, and LoadDVDMode=1 then loads all titles. With
// LoadDVDMode=0 only the main movie would be loaded.
const char kQuiet[] = "[Setup]\nLoadDVDTip=1\nLoadDVDMode=1\n";

TEST(DvdLoad, AFoldersTitlesFillTheListAndTheTrackBoxes) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    DvdWindow w("folder", kQuiet);
    ASSERT_TRUE(w.started);
    w.UseFolder(disc.root);
    // The folder is given without a trailing slash and the form adds one, so the expected locators
    // below are built with it too.
    const std::string source = disc.root + "/";
    ASSERT_EQ(w.form->DvdSourcePath(), source);

    w.form->DVD_ButtonClick();
    EXPECT_TRUE(w.dialogs.questions.empty()) << "an empty list needs no question";
    EXPECT_TRUE(w.dialogs.messages.empty());
    ASSERT_EQ(w.Count(), 3);
    EXPECT_TRUE(w.form->DvdMode());
    EXPECT_EQ(w.form->CurrentIndex(), 0);
    EXPECT_TRUE(w.Item(0).Checked);
    EXPECT_FALSE(w.Item(1).Checked);
    EXPECT_FALSE(w.Item(2).Checked);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.Item(i).OutputName, "_Title" + std::to_string(i + 1));
    // The locator writes stream IDs in decimal: 128 is 0x80, the first audio stream. SubtitleID=0
    // goes with the "Disable" entry that the subtitle box starts on.
    EXPECT_EQ(w.form->CurrentLocator(),
              "opendvd:" + source +
                  "|Title=1,FromChapter=1,ToChapter=3,AudioID=128,SubtitleID=0,AudioChannels=2,"
                  "Deinterlace=0");
    // The duration is compared with PreviewDuration of the title, and the label with the form's
    // own value, so the test does not depend on the exact length of the disc's video.
    EXPECT_EQ(w.form->CurrentDuration(), PreviewDuration(w.Item(0), true));
    EXPECT_EQ(w.Child<QLabel>("Label7")->text().toStdString(),
              FormatDuration(w.form->CurrentDuration()));
    // isHidden() reads the panel's own flag and, unlike isVisible(), does not depend on whether
    // the main window is on screen.
    EXPECT_TRUE(w.Child<QWidget>("LOGO_panel")->isHidden());
    for (const char* name :
         {"Clear_button", "Edit_button", "RUN_Button", "Play_Button", "DVD_Button", "Subtitle_item",
          "audiochannels_item", "Deinterlace_check"})
        EXPECT_TRUE(w.Child<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(w.wait->isVisible());
    EXPECT_FALSE(w.form->LoadDvdProgress()->isVisible());

    // Each stream named as a file's tracks are: language, codec, channels.
    const QString english = QString::fromUtf8("English \u2014 AC-3 stereo");
    const QString french = QString::fromUtf8("French \u2014 AC-3 5.1");
    const QString spanish = QString::fromUtf8("Spanish \u2014 DVD subtitles");
    // "Disable" takes entry 0, so entry n is the nth stream of the title. A new title starts with
    // no subtitle (entry 0) but with its first audio stream (entry 1).
    EXPECT_EQ(w.Entries("Subtitle_item"), (QStringList{"Disable", spanish}));
    EXPECT_EQ(w.Child<QComboBox>("Subtitle_item")->currentIndex(), 0);
    EXPECT_EQ(w.Entries("audiochannels_item"), (QStringList{"Disable", english, french}));
    EXPECT_EQ(w.Child<QComboBox>("audiochannels_item")->currentIndex(), 1);

    // The user's choices reach the current title.
    w.Choose("audiochannels_item", french);
    // French is the second audio stream: entry 2 in the box because "Disable" is entry 0, and ID
    // 0x81.
    EXPECT_EQ(w.Item(0).AudioIndex, 2);
    EXPECT_EQ(w.Item(0).AudioID, 0x81);
    EXPECT_EQ(w.Item(0).AudioChannels, 2) << "5.1 is read as stereo";
    w.Choose("Subtitle_item", spanish);
    EXPECT_EQ(w.Item(0).SubtitleIndex, 1);
    EXPECT_EQ(w.Item(0).SubtitleID, 0x20);
    w.Child<QCheckBox>("Deinterlace_check")->click();
    EXPECT_TRUE(w.Item(0).Deinterlace);
    w.Choose("audiochannels_item", "Disable");
    EXPECT_EQ(w.Item(0).AudioIndex, 0);
    EXPECT_EQ(w.Item(0).AudioID, kNoAudioID);
    EXPECT_EQ(w.Item(0).AudioChannels, kNoAudioChannels);
    // The locator is built straight from the title here, because a choice made while nothing plays
    // does not rebuild CurrentLocator(). SubtitleID=32 is the 0x20 chosen above, and Deinterlace=1
    // comes from the click.
    EXPECT_EQ(DvdLocator(source, w.Item(0), 1),
              "opendvd:" + source +
                  "|Title=1,FromChapter=1,ToChapter=3,AudioID=" + std::to_string(kNoAudioID) +
                  ",SubtitleID=32,AudioChannels=" + std::to_string(kNoAudioChannels) +
                  ",Deinterlace=1");

    // Another load of the same disc replaces the titles without a question.
    IniFile(w.dir + "Se001.ini").WriteBool("Setup", "LoadDVDMode", false);
    // The mode was written to the file while the window was open, so this load passes only if the
    // setting is read at load time and not just at startup.
    w.form->DVD_ButtonClick();
    EXPECT_TRUE(w.dialogs.questions.empty());
    ASSERT_EQ(w.Count(), 1) << "the main movie only";
    EXPECT_EQ(w.Item(0).Title, 1);
    EXPECT_FALSE(w.Item(0).Deinterlace) << "a fresh title";
}

// Clear takes the last disc's tracks with the list: the boxes are empty
// and cannot be used.
TEST(DvdLoad, ADiscsTitlesComeBackAtTheNextStart) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    DvdWindow w("restore", kQuiet);
    ASSERT_TRUE(w.started);
    w.UseFolder(disc.root);
    w.form->DVD_ButtonClick();
    ASSERT_EQ(w.Count(), 3);
    // Two values that differ from a fresh import, where title 2 is unchecked, so finding them
    // again proves they came from the saved list.
    w.Item(1).Checked = true;
    w.Item(2).Brightness = 30;
    w.form->SaveJobList();

    // The second window gets its own recorder, so the check for no messages at the end covers the
    // restart alone.
    RecordingDialogs dialogs;
    TForm1 again(w.dir, dialogs);
    ASSERT_TRUE(again.Startup());
    ASSERT_EQ(again.JobList().size(), 3u);
    EXPECT_TRUE(again.DvdMode());
    EXPECT_EQ(again.DvdSourcePath(), disc.root + "/");
    EXPECT_TRUE(again.JobList()[1]->Checked);
    EXPECT_EQ(again.JobList()[2]->Brightness, 30);
    EXPECT_EQ(again.JobList()[2]->Title, 3);
    EXPECT_EQ(again.JobList()[0]->Info.ChapterCount, w.Item(0).Info.ChapterCount);
    EXPECT_EQ(again.Thumbnails().Of(*again.JobList()[0]).size(), QSize(64, 49));
    EXPECT_EQ(again.CurrentLocator(), w.form->CurrentLocator());
    EXPECT_TRUE(dialogs.messages.empty());
}

// A title's audio tracks are a checkable list too ("Disable" is no track):
// the checked ones ride along in the locator, the chosen one first.
TEST(DvdLoad, ATitlesCheckedAudioTracksGoIntoItsLocator) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    DvdWindow w("checked_audio", kQuiet);
    ASSERT_TRUE(w.started);
    w.UseFolder(disc.root);
    w.form->DVD_ButtonClick();
    ASSERT_EQ(w.Count(), 3);
    // The check boxes belong to the combo box's item model, so the test ticks them there and
    // leaves the current entry as it is.
    auto* model =
        qobject_cast<QStandardItemModel*>(w.Child<QComboBox>("audiochannels_item")->model());
    ASSERT_TRUE(model);
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_FALSE(model->item(0)->isCheckable()) << "Disable";
    ASSERT_TRUE(model->item(1)->isCheckable());
    EXPECT_EQ(model->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(model->item(2)->checkState(), Qt::Unchecked);
    model->item(2)->setCheckState(Qt::Checked);
    // The tick need not reach the title at once, so events run until both streams are listed.
    ASSERT_TRUE(testsupport::RunUntil([&] { return w.Item(0).AudioStreams.size() == 2; }));
    EXPECT_EQ(w.Item(0).AudioStreams, (std::vector<int32_t>{0x80, 0x81}));
    EXPECT_EQ(w.Item(0).AudioID, 0x80);
    // 129 is 0x81. The chosen stream stays in AudioID and only the other checked ones go into
    // MoreAudioIDs. The leading comma makes the match start at a field.
    EXPECT_NE(DvdLocator(disc.root, w.Item(0), 1).find(",MoreAudioIDs=129"), std::string::npos);
}

TEST(DvdLoad, EachTitleHasItsCardAndTheCardsGoWithTheTitles) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    DvdWindow w("cards", kQuiet);
    ASSERT_TRUE(w.started);
    w.UseFolder(disc.root);
    w.form->DVD_ButtonClick();
    ASSERT_EQ(w.Count(), 3);
    // A reference, held across the second load and Clear, so each later count reads the form's
    // current cards.
    const TThumbnails& cards = w.form->Thumbnails();
    EXPECT_EQ(cards.Count(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cards.Of(w.Item(i)).size(), QSize(64, 49)) << i;
    EXPECT_NE(cards.Of(w.Item(0)), cards.Of(w.Item(1))) << "each card names its title";

    // Loading the disc again replaces the titles and their cards.
    w.form->DVD_ButtonClick();
    ASSERT_EQ(w.Count(), 3);
    // Still three and not six: the old titles' cards were dropped when the new ones came.
    EXPECT_EQ(cards.Count(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(cards.Of(w.Item(i)).isNull()) << i;

    w.form->Clear_buttonClick();
    EXPECT_EQ(cards.Count(), 0u);
}

TEST(DvdLoad, ClearEmptiesTheTrackBoxes) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    DvdWindow w("clear", kQuiet);
    ASSERT_TRUE(w.started);
    w.UseFolder(disc.root);
    w.form->DVD_ButtonClick();
    ASSERT_EQ(w.Count(), 3);
    w.form->Clear_buttonClick();
    for (const char* name : {"Subtitle_item", "audiochannels_item"}) {
        EXPECT_FALSE(w.Child<QWidget>(name)->isEnabled()) << name;
        EXPECT_EQ(w.Child<QComboBox>(name)->count(), 0) << name;
    }
}

// Three stages: a choice while nothing plays, a choice that reopens the playing title, and a
// choice that cannot be opened because the disc is gone.
TEST(DvdLoad, AChangedTrackReopensThePlayingTitle) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    // A copy of the disc, to take away under the player.
    const std::string copy = testsupport::FreshDir("dvdload_disc_copy") + "/disc";
    fs::copy(disc.root, copy, fs::copy_options::recursive);
    DvdWindow w("reopen", kQuiet);
    ASSERT_TRUE(w.started);
    w.UseFolder(copy);
    w.form->DVD_ButtonClick();
    ASSERT_EQ(w.Count(), 3);
    // Both parts are needed: the player must hold an open source and must not be stopped.
    auto playing = [&] { return !w.form->PlayerStopped() && w.form->Player().IsOpen(); };

    // Choices while nothing plays open nothing.
    w.Choose("audiochannels_item", w.Child<QComboBox>("audiochannels_item")->itemText(2));
    EXPECT_FALSE(w.form->Player().IsOpen());
    // Entry 2 is stream 129, yet the locator still says 128, which shows that the choice changed
    // the title and not the locator.
    EXPECT_NE(w.form->CurrentLocator().find("AudioID=128,"), std::string::npos)
        << "the locator of the import, not rebuilt";

    w.form->Play_ButtonClick();
    ASSERT_TRUE(w.Until(playing));
    // Back to entry 1, a change from the 129 chosen above, so the box really reports it and the
    // title reopens with AudioID=128.
    w.Choose("audiochannels_item", w.Child<QComboBox>("audiochannels_item")->itemText(1));
    EXPECT_TRUE(w.dialogs.messages.empty());
    EXPECT_NE(w.form->CurrentLocator().find("|Title=1,FromChapter=1,ToChapter=3,AudioID=128,"),
              std::string::npos)
        << w.form->CurrentLocator();
    EXPECT_TRUE(w.Until(playing)) << "playing the chosen track";
    EXPECT_FALSE(w.form->Busy());

    // With the disc gone no chapter opens: the message, the player closed,
    // the choice kept.
    w.form->Pause_ButtonClick();
    // Only this test's copy is deleted. The disc from dvdtest::Disc() is shared with the other
    // tests and must stay whole.
    fs::remove_all(copy);
    w.Choose("Subtitle_item", w.Child<QComboBox>("Subtitle_item")->itemText(1));
    // One message for the whole attempt, not one per chapter: the title has chapters 1 to 3, and
    // the locator checked below ends at FromChapter=3.
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].toStdString(), "Open DVD Error! Code=003");
    EXPECT_FALSE(w.form->Player().IsOpen());
    EXPECT_EQ(w.Item(0).SubtitleID, disc.titles[0].subtitles.at(0).id);
    EXPECT_NE(w.form->CurrentLocator().find("FromChapter=3,"), std::string::npos)
        << "every chapter was tried: " << w.form->CurrentLocator();
    EXPECT_TRUE(w.Child<QWidget>("DVD_Button")->isEnabled());
}

TEST(DvdLoad, TheLoadModeDialogAsksUntilToldNotTo) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    // With an empty settings file neither LoadDVDTip nor LoadDVDMode is stored, so the dialog
    // asks.
    DvdWindow w("mode", "");
    ASSERT_TRUE(w.started);
    w.dialogs.fileAnswer = QString::fromStdString(disc.iso);
    w.form->SelectIsoFile();
    // An ISO path is kept as it is, without the slash that a folder gets.
    ASSERT_EQ(w.form->DvdSourcePath(), disc.iso);

    TForm_loaddvd* mode = w.form->LoadDvdDialog();
    EXPECT_TRUE(mode->RadioButton2()->isChecked()) << "all movies by default";
    bool waitHidden = false;
    // Armed before DVD_ButtonClick, which does not return until the dialog is answered. The flag
    // is captured by reference and read after that call.
    w.WhenShown(mode, [&] {
        waitHidden = !w.wait->isVisible();
        mode->RadioButton1()->click();
        mode->CheckBox1()->click();
        emit mode->OkButton()->Click();
    });
    w.form->DVD_ButtonClick();
    EXPECT_TRUE(waitHidden) << "the wait window closes before the dialog";
    ASSERT_EQ(w.Count(), 1);
    EXPECT_EQ(w.Item(0).Title, 1);
    EXPECT_EQ(w.Item(0).OutputName, "_Title1") << "an ISO file has no volume label";
    IniFile ini(w.dir + "Se001.ini");
    // Each default is the opposite of the expected value, so a key that was never written fails
    // the check.
    EXPECT_FALSE(ini.ReadBool("Setup", "LoadDVDMode", true));
    EXPECT_TRUE(ini.ReadBool("Setup", "LoadDVDTip", false));

    // Not shown again: a dialog that showed would be answered with "All Movies".
    w.WhenShown(mode, [&] {
        mode->RadioButton2()->click();
        emit mode->OkButton()->Click();
    });
    w.form->DVD_ButtonClick();
    // Three titles here would mean that the dialog had shown and the armed handler had picked all
    // movies. That handler is still waiting during the next load as well.
    EXPECT_EQ(w.Count(), 1);
    EXPECT_FALSE(mode->isVisible());
    // The stored mode rules while the dialog stays away, whatever it last showed.
    IniFile(w.dir + "Se001.ini").WriteBool("Setup", "LoadDVDMode", true);
    w.form->DVD_ButtonClick();
    EXPECT_EQ(w.Count(), 3);
}

// The load-mode question comes in the middle of the import, but while it is
// up the window looks as it did before: every toolbar button in the look of
// its own state, the normal cursor.
TEST(DvdLoad, WhileTheLoadModeDialogAsksTheWindowKeepsItsLooks) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    DvdWindow w("looks", "");
    ASSERT_TRUE(w.started);
    w.form->show();
    w.dialogs.fileAnswer = QString::fromStdString(disc.iso);
    w.form->SelectIsoFile();
    ASSERT_EQ(w.form->DvdSourcePath(), disc.iso);
    // Lets the first layout and painting finish, so the pictures taken below show the settled
    // window.
    QCoreApplication::processEvents();

    const char* toolbar[] = {"DVD_Button",  "select_Button", "ADD_video", "Clear_button",
                             "Edit_button", "Option_button", "RUN_Button"};
    // Each button maps to its enabled state and its picture, so a button that is enabled but drawn
    // as disabled is caught too.
    std::map<std::string, std::pair<bool, QImage>> before, during;
    for (const char* name : toolbar) {
        auto* button = w.Child<TKuvButton>(name);
        before[name] = {button->isEnabled(), button->grab().toImage()};
    }
    // One button must start disabled and one enabled, or the comparison would cover only one of
    // the two looks.
    ASSERT_FALSE(before["Clear_button"].first);
    ASSERT_TRUE(before["DVD_Button"].first);
    bool arrow = false;
    TForm_loaddvd* mode = w.form->LoadDvdDialog();
    w.WhenShown(mode, [&] {
        // Repaints still waiting are carried out first, so the pictures show what the user would
        // see behind the dialog.
        QCoreApplication::processEvents();
        for (const char* name : toolbar) {
            auto* button = w.Child<TKuvButton>(name);
            during[name] = {button->isEnabled(), button->grab().toImage()};
        }
        // overrideCursor() is null when no override is set, hence the check before shape(). The
        // test expects an arrow to be set as the override, not merely the wait cursor to be gone.
        arrow = QApplication::overrideCursor() &&
                QApplication::overrideCursor()->shape() == Qt::ArrowCursor;
        emit mode->OkButton()->Click();
    });
    w.form->DVD_ButtonClick();
    // `during` is filled only by the handler, so it stays empty if the dialog never came up.
    ASSERT_EQ(during.size(), std::size(toolbar)) << "the dialog was not shown";
    for (const char* name : toolbar) {
        EXPECT_EQ(during[name].first, before[name].first) << name;
        EXPECT_EQ(during[name].second, before[name].second) << name << " looks otherwise";
    }
    EXPECT_TRUE(arrow) << "the wait cursor stays while the question is up";
    // The work went on after the answer and the window came back as the
    // titles want it.
    EXPECT_EQ(w.Count(), 3);
    for (const char* name : toolbar) EXPECT_TRUE(w.Child<TKuvButton>(name)->isEnabled()) << name;
}

// A source chosen from the DVD source menu is loaded at once; Load DVD with
// no source at all offers the menu instead of saying no titles were found.
TEST(DvdLoad, TheSourceMenuLoadsWhatIsChosen) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    DvdWindow w("menu", kQuiet);
    ASSERT_TRUE(w.started);
    QMenu* menu = w.form->DvdSourceMenu();
    // Whether a source is set right after startup depends on the machine's drives, so the case
    // without one is tested only where it arises.
    if (w.form->DvdSourcePath().empty()) {  // no optical drive here
        w.form->DVD_ButtonClick();
        // gtest evaluates the streamed text only when the check fails, and then there is a message
        // for front() to return.
        EXPECT_TRUE(w.dialogs.messages.empty()) << w.dialogs.messages.front().toStdString();
        EXPECT_TRUE(menu->isVisible());
        menu->close();
    }
    QAction* folder = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Select DVD Folder") folder = action;
    ASSERT_NE(folder, nullptr);
    w.dialogs.folderAnswer = QString::fromStdString(disc.root);
    // The answer for the folder dialog must be set before this. No DVD_ButtonClick follows, so the
    // three titles can come only from the menu action itself.
    folder->trigger();
    EXPECT_EQ(w.Count(), 3);
    EXPECT_TRUE(w.dialogs.messages.empty());
}

TEST(DvdLoad, NoTitlesChangeNothing) {
    DvdWindow w("none", kQuiet);
    ASSERT_TRUE(w.started);
    // A one-second video file gives the list an item that is not a DVD title, which is what makes
    // the next load ask before replacing it.
    const std::string clip = testsupport::MakeMedia(
        "shell_dvd_clip.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -pix_fmt yuv420p -c:v libx264");
    w.dialogs.filesAnswer = QStringList{QString::fromStdString(clip)};
    w.form->ADD_videoClick();
    ASSERT_EQ(w.Count(), 1);

    const std::string empty = testsupport::FreshDir("shell_dvd_empty") + "/";
    // The folder has the layout of a DVD but holds no files, so reading it finds no titles.
    fs::create_directories(empty + "VIDEO_TS");
    w.UseFolder(empty);
    // Cancel to the question: nothing is read.
    w.dialogs.okAnswer = false;
    w.form->DVD_ButtonClick();
    ASSERT_EQ(w.dialogs.questions.size(), 1u);
    EXPECT_EQ(w.dialogs.questions[0].toStdString(),
              "Tip: DVD: After loading DVD, current items will be removed.");
    // The empty disc would have led to the "No DVD title(s) found" message, so its absence shows
    // that the load ended at the question.
    EXPECT_TRUE(w.dialogs.messages.empty());

    w.dialogs.okAnswer = true;
    w.form->DVD_ButtonClick();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].toStdString(), "No DVD title(s) found. Maybe not a valid DVD.");
    // The list is cleared only once titles are found, so a failed load leaves the clip and the
    // file mode as they were.
    EXPECT_EQ(w.Count(), 1);
    EXPECT_FALSE(w.form->DvdMode());
    EXPECT_EQ(w.Item(0).SourceFile, clip);
    for (const char* name : {"DVD_Button", "ADD_video", "Clear_button", "RUN_Button"})
        EXPECT_TRUE(w.Child<QWidget>(name)->isEnabled()) << name;
    EXPECT_FALSE(w.wait->isVisible());
}

TEST(DvdLoad, CancellingBeforeTheFirstTitleLeavesAnEmptyDvdList) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    DvdWindow w("cancel", kQuiet);
    ASSERT_TRUE(w.started);
    w.UseFolder(disc.root);
    TForm_loaddvdprogress* progress = w.form->LoadDvdProgress();
    // The click arrives from inside the import's own message loop, as soon as the progress window
    // is visible and before the first title is added.
    w.WhenShown(progress, [&] { emit progress->OkButton()->Click(); });
    w.form->DVD_ButtonClick();
    // By this point titles had been found and the list already switched to DVD mode, so cancelling
    // leaves it empty but still in that mode. The logo returns and RUN_Button is disabled, as
    // there is nothing to run.
    EXPECT_EQ(w.Count(), 0);
    EXPECT_TRUE(w.form->DvdMode());
    EXPECT_FALSE(w.Child<QWidget>("LOGO_panel")->isHidden());
    EXPECT_FALSE(w.Child<QWidget>("RUN_Button")->isEnabled());
    EXPECT_TRUE(w.Child<QWidget>("DVD_Button")->isEnabled());
}

}  // namespace
