// The main window's start-up on program folders that lack one piece or
// another, and its chrome.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "tests/app/shellfixture.h"

namespace fs = std::filesystem;

using namespace shelltest;

// Each case gives the one message expected from a folder lacking the named pieces. The Data folder
// is checked first: its code 002 is reported even when the plug-in, or the plug-in and the
// catalogue, are absent too. The codes therefore don't follow the order of the checks.
TEST(Startup, FailuresComeInTheirOrder) {
    App();
    struct Case {
        const char* what;
        bool data, plugin, catalogue;
        const char* message;
    } cases[] = {
        {"no Data folder", false, false, true, "Initialization failed, please reinstall! Code=002"},
        {"no Data folder nor catalogue", false, false, false,
         "Initialization failed, please reinstall! Code=002"},
        {"no plug-in", true, false, true, "Initialization failed, please reinstall! Code=001"},
        {"no catalogue", true, true, false, "Initialization failed, please reinstall! Code=003"},
    };
    int n = 0;
    for (const auto& c : cases) {
        RecordingDialogs dialogs;
        // The counter gives each case a folder name of its own, failure0 to failure3, so pieces
        // laid down for one case can't satisfy another.
        TForm1 form(ProgramFolder("failure" + std::to_string(n++), c.data, c.plugin, c.catalogue),
                    dialogs);
        EXPECT_FALSE(form.Startup()) << c.what;
        // Exactly one message: start-up stops at the first failure instead of reporting the rest.
        // The assertion also guards the index below.
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.messages[0].toStdString(), c.message) << c.what;
    }
}

TEST(Startup, AGarbledCatalogueFailsLikeAMissingOne) {
    App();
    const std::string dir = ProgramFolder("garbled", true, true, false);
    // A record is opened and the text stops there, so parsing fails although the file can be read.
    // The temporary stream is closed at the end of this statement, before the form looks for the
    // file.
    std::ofstream(dir + "format.dat") << "<Product>\n<Format Id=\"1\">\n";
    RecordingDialogs dialogs;
    TForm1 form(dir, dialogs);
    EXPECT_FALSE(form.Startup());
    // The failure text stays available from the form as well as going to the dialogs, and doesn't
    // tell a garbled catalogue from an absent one.
    EXPECT_EQ(form.StartupFailure().toStdString(),
              "Initialization failed, please reinstall! Code=003");
}

TEST(Startup, NoSettingsGiveTheDefaults) {
    App();
    const std::string dir = ProgramFolder("defaults", true, true, true);
    RecordingDialogs dialogs;
    TForm1 form(dir, dialogs);
    ASSERT_TRUE(form.Startup()) << form.StartupFailure().toStdString();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(form.CurrentProfile(), 0);
    // With an empty job list no item is current, which is expressed as -1.
    EXPECT_EQ(form.CurrentIndex(), -1);
    EXPECT_TRUE(form.JobList().empty());
    EXPECT_EQ(form.findChild<QLineEdit*>("EDIT1")->text().toStdString(), dir)
        << "no OutputVideo: the program folder";
    // The form is never shown here, so isVisible() would be false for its children whatever their
    // state. isHidden() tells whether the widget itself was hidden.
    EXPECT_FALSE(form.findChild<QLabel*>("LOGO_panel")->isHidden());
    EXPECT_FALSE(fs::exists(dir + "Se001.ini")) << "start-up writes no settings";

    // The same program folder, now with an OutputVideo folder: a new form picks that as the output
    // path, with a trailing slash.
    fs::create_directories(dir + "OutputVideo");
    TForm1 again(dir, dialogs);
    ASSERT_TRUE(again.Startup());
    EXPECT_EQ(again.findChild<QLineEdit*>("EDIT1")->text().toStdString(), dir + "OutputVideo/");
}

TEST(Startup, StoredProfileOutsideTheCatalogueFallsBackToTheFirst) {
    App();
    const std::string dir = ProgramFolder("profile", true, true, true);
    RecordingDialogs dialogs;
    struct Case {
        // An index inside the catalogue is kept. One past its end or below zero gives profile 0,
        // and start-up still succeeds.
        int stored, expected;
    } cases[] = {{3, 3}, {100000, 0}, {-5, 0}};
    for (const auto& c : cases) {
        // Stored before the form is made, so that its start-up finds the value; each turn
        // overwrites the one before.
        Settings(dir).SetDefaultProfile(c.stored);
        TForm1 form(dir, dialogs);
        ASSERT_TRUE(form.Startup());
        EXPECT_EQ(form.CurrentProfile(), c.expected) << c.stored;
    }
}

TEST(Chrome, ExpandStripTogglesTheHeightAndBackground) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("chrome", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    auto* duan = form.findChild<QLabel*>("MAIN_DUAN");
    auto* back = form.findChild<QLabel*>("MAIN_BACK");
    EXPECT_EQ(form.height(), 516);
    // The strip is a toggle between 516 and 680 pixels. The two background labels swap with it:
    // MAIN_DUAN belongs to the short window, MAIN_BACK to the tall one, and just one of them is
    // unhidden at a time.
    form.KuvButton5Click();
    EXPECT_EQ(form.height(), 680);
    EXPECT_TRUE(duan->isHidden());
    EXPECT_FALSE(back->isHidden());
    // Row 670 lies below the short window's 516 rows, so the point is inside only if the mask was
    // rebuilt for the new height.
    EXPECT_TRUE(form.mask().contains(QPoint(438, 670))) << "the outline follows the new height";
    form.KuvButton5Click();
    EXPECT_EQ(form.height(), 516);
    EXPECT_FALSE(duan->isHidden());
    EXPECT_TRUE(back->isHidden());
    EXPECT_FALSE(form.mask().contains(QPoint(0, 0))) << "rounded corner";
    EXPECT_TRUE(form.mask().contains(QPoint(438, 258)));
}

// The window is centred on the screen before it is first shown, so it is
// created there and nothing moves it while it is being mapped.
TEST(Chrome, TheWindowIsInItsPlaceBeforeItShows) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("place", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The halves are taken separately in integers, and the order matters for odd sizes: 877 wide
    // on a 1920 screen gives 960 - 438 = 522, while (1920 - 877) / 2 would give 521. The screen's
    // own origin is added, as it need not be at 0,0.
    const QPoint centred(screen.x() + screen.width() / 2 - form.width() / 2,
                         screen.y() + screen.height() / 2 - form.height() / 2);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.pos(), centred);
    form.show();
    // Lets pending events run, so a move made while the window is being mapped would show in the
    // next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.pos(), centred);
}

TEST(Chrome, ControlsStartAtTheirPlacesAndStates) {
    App();
    RecordingDialogs dialogs;
    TForm1 form(ProgramFolder("controls", true, true, true), dialogs);
    ASSERT_TRUE(form.Startup());
    struct Case {
        const char* name;
        QRect geometry;
        bool enabled;
    } cases[] = {
        {"DVD_Button", {9, 31, 127, 62}, true},     {"select_Button", {136, 31, 37, 62}, true},
        {"ADD_video", {173, 31, 158, 62}, true},    {"Clear_button", {331, 31, 143, 62}, false},
        {"Edit_button", {474, 31, 109, 62}, false}, {"Option_button", {583, 31, 141, 62}, true},
        {"KuvButton4", {829, 31, 38, 62}, true},    {"RUN_Button", {739, 384, 104, 104}, false},
        {"EDIT1", {96, 441, 439, 18}, true},        {"KuvButton5", {8, 492, 860, 15}, true},
    };
    for (const auto& c : cases) {
        auto* w = form.findChild<QWidget*>(c.name);
        // Asserted because the pointer is used next; a control whose object name changed ends the
        // test here with its name.
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        EXPECT_EQ(w->isEnabled(), c.enabled) << c.name;
    }
    EXPECT_TRUE(form.findChild<QWidget*>("cancel_Button")->isHidden());
    // The parameter panel's boxes wait, disabled, for the first items.
    for (const char* name :
         {"Video_size1", "Video_Encoder", "video_quality1", "Video_FrameRate", "AspectRatio",
          "Channels", "Audio_Encoder", "audio_quality1", "Audio_SampleRate", "Audio_Volume", "Norm",
          "VBR_CHECK", "Vbr_value", "Subtitle_item", "audiochannels_item", "Deinterlace_check",
          "Join_check"}) {
        auto* w = form.findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        // isEnabled() is also false for a child of a disabled parent, so this holds whether a box
        // or its container was disabled.
        EXPECT_FALSE(w->isEnabled()) << name;
    }
    EXPECT_EQ(form.findChild<QWidget*>("Video_size1")->geometry(), QRect(112, 538, 97, 20));
    EXPECT_TRUE(form.findChild<QWidget*>("Vbr_value")->isHidden());
}

TEST(DvdSourceMenu, FolderAndIsoChoicesSetTheSourcePath) {
    App();
    RecordingDialogs dialogs;
    const std::string dir = ProgramFolder("dvdsource", true, true, true);
    TForm1 form(dir, dialogs);
    ASSERT_TRUE(form.Startup());
    const std::string before = form.DvdSourcePath();

    // No folder answer has been set yet, which the dialogs treat as a cancel; the source path must
    // survive it.
    form.SelectDvdFolder();  // cancelled
    EXPECT_EQ(form.DvdSourcePath(), before);
    EXPECT_EQ(dialogs.titles.back().toStdString(), "Select DVD Folder");
    EXPECT_EQ(dialogs.starts.back().toStdString(), "") << "nothing chosen yet";

    dialogs.folderAnswer = QString::fromStdString(dir + "Data");
    form.SelectDvdFolder();
    // The dialog's answer has no trailing slash; the form adds one to a folder path.
    EXPECT_EQ(form.DvdSourcePath(), dir + "Data/");
    form.SelectDvdFolder();
    EXPECT_EQ(dialogs.starts.back().toStdString(), dir + "Data/")
        << "the chosen folder is offered again";

    dialogs.fileAnswer = "/discs/movie.iso";
    form.SelectIsoFile();
    // A chosen file replaces the folder as the source and is kept as given, without a slash.
    EXPECT_EQ(form.DvdSourcePath(), "/discs/movie.iso");
    // Qt splits filters at ";;" and takes the pattern from the last parentheses, so the earlier
    // ones are only part of the label. The plain * also matches names without a dot.
    EXPECT_EQ(dialogs.filters.back().toStdString(), "ISO Files(*.iso) (*.iso);;All Files(*.*) (*)");
}

TEST(SingleInstance, ASecondStartAsksTheFirstToRaise) {
    App();
    // The process id keeps test runs going on at the same time from meeting under one name.
    const QString name = "QovintaTest" + QString::number(QCoreApplication::applicationPid());
    SingleInstance first(name);
    ASSERT_TRUE(first.TryBecomeFirst());
    int raised = 0;
    QObject::connect(&first, &SingleInstance::RaiseRequested, [&] { ++raised; });

    // A second start runs as another process; its lock fails and it calls the first.
    SingleInstance second(name);
    EXPECT_FALSE(second.TryBecomeFirst());
    // The request comes from another thread so that this one is free to run the event loop that
    // lets the first instance answer.
    std::thread caller([&] {
        SingleInstance third(name);
        third.AskFirstToRaise();
    });
    // Polls until the signal arrives, for at most 200 turns; each sleeps 5 ms, so a lost request
    // fails after a second or so instead of hanging.
    for (int i = 0; i < 200 && raised == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Joined before any check can leave the test: destroying a thread that is still joinable ends
    // the process.
    caller.join();
    EXPECT_EQ(raised, 1);
}
