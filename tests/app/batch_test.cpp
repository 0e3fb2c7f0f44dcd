// Converting from the main window with the real encoder: the whole batch,
// merging, an unreadable item, cancel, and the completion actions. Outputs
// are checked with ffprobe; the desktop, sound and power are stand-ins.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QThread>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "app/mainwindow.h"
#include "app/waitwindow.h"
#include "options/optionsdialog.h"
#include "platform/stopsignals.h"
#include "settings/inifile.h"
#include "sources/listview.h"
#include "tests/app/shellfixture.h"
#include "tests/conversion/fakes.h"
#include "widgets/kuvbutton.h"

namespace fs = std::filesystem;
using namespace shelltest;
using Clock = std::chrono::steady_clock;

namespace {

// Makes a test clip with a moving pattern at 25 frames a second and a sine tone, so 2 seconds hold
// 50 pictures. Both inputs get the same duration and -shortest ends the file with the shorter one,
// which keeps the length predictable for the duration checks below.
std::string Clip(const std::string& name, int seconds, const std::string& size = "160x120") {
    return testsupport::MakeMedia("batch_" + name + ".mp4",
                                  "-f lavfi -i testsrc=size=" + size +
                                      ":rate=25:duration=" + std::to_string(seconds) +
                                      " -f lavfi -i sine=duration=" + std::to_string(seconds) +
                                      " -pix_fmt yuv420p -c:v libx264 -c:a aac -shortest");
}

using testsupport::RunUntil;

// Lists whatever lies directly in the folder, subfolders included, so a leftover working folder
// counts as an entry too. The iterator promises no order; sorting lets the tests pair entries with
// expected values by index.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// A main window over a program folder of its own, with recording doubles for dialogs, sound, sleep
// inhibition, file manager and power. The form keeps pointers to the doubles, so it is declared
// after them: members are destroyed in reverse order and the form goes first.
struct BatchWindow {
    // With "existing" given, the window opens over a folder that an earlier window left behind,
    // which is how a restart is played. The result of Startup is only stored, because a fatal
    // gtest assertion cannot be used in a constructor; each test asserts it first.
    explicit BatchWindow(const std::string& name, const std::string& extraIni = {},
                         const std::string& existing = {}) {
        App();
        dir = existing.empty() ? ProgramFolder(name, true, true, true) : existing;
        out = dir + "out/";
        fs::create_directories(out);
        // The text of extraIni follows OutputDIR directly, so a line such as BatchCount=1 lands in
        // the Setup section. The stream is a temporary that closes at the end of this statement,
        // so the file is complete before the form is built. An existing settings file is
        // overwritten.
        std::ofstream(dir + "Se001.ini") << "[Setup]\nOutputDIR=" << out << "\n" << extraIni;
        form = std::make_unique<TForm1>(dir, dialogs);
        started = form->Startup();
        // Must come before the first run, so that the batch talks to the doubles. The list is
        // filled by position; a later call with another list replaces it.
        form->SetRunServices({&sound, &inhibitor, &files, &power});
    }
    // Items come in through the add button's own handler: the prepared answer is what the file
    // dialog hands back.
    void Add(const QStringList& list) {
        dialogs.filesAnswer = list;
        form->ADD_videoClick();
    }
    // Gives null when no button of that name exists, and the callers use the result without a
    // check, so a renamed control has to be renamed here too.
    TKuvButton* Button(const char* name) { return form->findChild<TKuvButton*>(name); }
    TDVDItem& Item(int i) { return *form->JobList().at(i); }
    // Also true before a batch has started. A wait on this alone could end at once, so tests
    // assert Running first or wait for a result as well.
    bool Finished() { return !form->Batch().Running(); }

    std::string dir, out;
    RecordingDialogs dialogs;
    runtest::FakeSound sound;
    runtest::FakeInhibitor inhibitor;
    runtest::FakeFiles files;
    runtest::FakePower power;
    std::unique_ptr<TForm1> form;
    bool started = false;
};

QStringList Paths(std::initializer_list<std::string> paths) {
    QStringList list;
    for (const auto& p : paths) list << QString::fromStdString(p);
    return list;
}

TEST(Batch, ConvertsTheCheckedItemsAndRevealsTheLastFile) {
    BatchWindow w("batch_all");
    ASSERT_TRUE(w.started);
    w.Add(Paths({Clip("a", 2), Clip("b", 3), Clip("c", 1)}));
    ASSERT_EQ(w.form->JobList().size(), 3u);
    // The 3 second clip is left out, so clips of 2 and 1 seconds remain for the checks at the end.
    w.Item(1).Checked = false;  // not converted

    w.form->RUN_ButtonClick();
    // Read straight after the click with no events handled in between: the batch has to be running
    // by the time the handler returns.
    ASSERT_TRUE(w.form->Batch().Running());
    EXPECT_FALSE(w.Button("ADD_video")->isEnabled()) << "the window is disabled for the batch";
    EXPECT_TRUE(w.Button("Close_button")->isEnabled());
    EXPECT_TRUE(w.inhibitor.held);
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));

    EXPECT_EQ(w.Item(0).Progress, 100);
    EXPECT_EQ(w.Item(2).Progress, 100);
    EXPECT_EQ(w.Item(1).Progress, 0);
    // The row's time text is cleared after a success; only the 100 % stays.
    EXPECT_TRUE(w.Item(0).ProgressText.empty());
    EXPECT_FALSE(w.Button("RUN_Button")->isHidden());
    EXPECT_TRUE(w.Button("RUN_Button")->isEnabled());
    EXPECT_TRUE(w.Button("cancel_Button")->isHidden());
    EXPECT_TRUE(w.Button("ADD_video")->isEnabled());
    EXPECT_FALSE(w.form->ListView()->Running());
    EXPECT_FALSE(w.inhibitor.held);
    EXPECT_EQ(w.sound.played.size(), 2u);
    EXPECT_TRUE(w.power.calls.empty());
    EXPECT_TRUE(w.dialogs.messages.empty());

    const std::vector<std::string> outputs = FilesIn(w.out);
    ASSERT_EQ(outputs.size(), 2u);
    // Open Destination Folder, the start-up choice: the last file shown in its folder.
    ASSERT_EQ(w.files.calls.size(), 1u);
    EXPECT_EQ(w.files.calls[0], "reveal " + w.form->Batch().LastOutputFile());
    // Searching backwards from position 0 can match at the very start only, so this asks whether
    // the path begins with the output folder.
    EXPECT_EQ(w.form->Batch().LastOutputFile().rfind(w.out, 0), 0u);
    // In the order of the sorted file names: clip "a" with 2 seconds, then clip "c" with 1.
    const double expected[] = {2, 1};
    for (size_t i = 0; i < outputs.size(); ++i) {
        auto probe = testsupport::Probe(outputs[i]);
        ASSERT_TRUE(probe) << outputs[i];
        // ffprobe names a container family as a list separated by commas, so the name is searched
        // for and not compared whole.
        EXPECT_NE(probe->formatName.find("mp4"), std::string::npos) << outputs[i];
        const testsupport::ProbeStream* video = probe->First("video");
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->codecName, "h264");
        // MP4 keeps the source's frame.
        EXPECT_EQ(video->width, 160);
        EXPECT_EQ(video->height, 120);
        // Sound frames and pictures seldom end at the same instant, so the length may be off by a
        // quarter of a second. The clips differ by a whole second, so they still cannot be
        // confused.
        EXPECT_NEAR(probe->duration, expected[i], 0.25) << outputs[i];
    }
}

TEST(Batch, MergingJoinsTheItemsAndTheTipShowsOnce) {
    BatchWindow w("batch_merge");
    ASSERT_TRUE(w.started);
    w.Add(Paths({Clip("a", 2), Clip("b", 3), Clip("c", 1)}));
    auto* join = w.form->findChild<QCheckBox*>("Join_check");
    join->setChecked(true);
    // Setting the box from code emits no clicked signal, so the handler is called by hand after
    // each change.
    w.form->Join_checkClick();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].toStdString(),
              "1.After activate the \"Merge into one file\", all of selected items \n  will be "
              "merged to one video "
              "file. \n2.If you have used video cutting, this function will be disabled.");
    // The default is empty, so a key that was never written fails here instead of passing by
    // chance.
    EXPECT_EQ(IniFile(w.dir + "Se001.ini").ReadString("Setup", "Merge_Tip", ""), "1");
    join->setChecked(false);
    w.form->Join_checkClick();
    join->setChecked(true);
    w.form->Join_checkClick();
    EXPECT_EQ(w.dialogs.messages.size(), 1u) << "once per settings file";

    // Chosen before the run because the start-up choice would show the output in its folder, and
    // the last check expects no call to the file manager.
    w.form->SetCompletionAction(0);
    EXPECT_TRUE(w.form->DoneMenu()->actions().at(0)->isChecked());
    EXPECT_FALSE(w.form->DoneMenu()->actions().at(2)->isChecked());
    w.form->RUN_ButtonClick();
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    const std::vector<std::string> outputs = FilesIn(w.out);
    ASSERT_EQ(outputs.size(), 1u);
    auto probe = testsupport::Probe(outputs[0]);
    ASSERT_TRUE(probe);
    // The clips last 2, 3 and 1 seconds, 6 together. A single item, or a merge that lost even the
    // shortest one, falls far outside the 0.3 allowed.
    EXPECT_NEAR(probe->duration, 6.0, 0.3);
    EXPECT_EQ(w.Item(0).Progress, 100) << "the merged task's progress shows on the first item";
    EXPECT_TRUE(w.files.calls.empty()) << "No Action";
}

// Files opened from outside while a batch runs: a sign says they wait, and
// they join the list when the batch ends.
TEST(Batch, FilesOpenedDuringABatchShowASignAndAreAdded) {
    BatchWindow w("batch_openwith");
    ASSERT_TRUE(w.started);
    w.Add(Paths({Clip("a", 2)}));
    w.form->RUN_ButtonClick();
    ASSERT_TRUE(w.form->Batch().Running());
    const QString late = QString::fromStdString(Clip("b", 3));
    w.form->OpenFiles({late});
    auto* sign = w.form->findChild<QLabel*>("OpenWaiting");
    ASSERT_NE(sign, nullptr);
    EXPECT_FALSE(sign->isHidden());
    EXPECT_TRUE(sign->text().startsWith("1 file")) << sign->text().toStdString();
    // Whole and in sight: inside the window, under no other control.
    EXPECT_TRUE(w.form->rect().contains(sign->geometry()));
    // Only direct children are compared, because a geometry is given in the parent's coordinates
    // and those of deeper widgets would not match the sign's. Hidden controls and separate windows
    // cover nothing in the form, and the two named widgets are left out.
    for (auto* other : w.form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QString name = other->objectName();
        if (other == sign || other->isHidden() || other->isWindow() || name == "MAIN_DUAN" ||
            name == "MAIN_BACK")
            continue;
        EXPECT_FALSE(sign->geometry().intersects(other->geometry()))
            << "the sign lies under " << name.toStdString();
    }
    EXPECT_EQ(w.form->JobList().size(), 1u);
    // Waits for the longer list as well as for the end, so the check does not depend on the file
    // being added in the same moment the batch stops.
    ASSERT_TRUE(RunUntil([&] { return w.Finished() && w.form->JobList().size() == 2; }));
    EXPECT_EQ(w.Item(1).SourceFile, late.toStdString());
    EXPECT_TRUE(sign->isHidden());
}

// Closing the window mid-batch asks first; "Cancel" keeps both running.
TEST(Batch, ClosingMidBatchAsksFirst) {
    BatchWindow w("batch_closeask");
    ASSERT_TRUE(w.started);
    w.Add(Paths({Clip("long", 8, "640x480")}));
    w.form->show();
    w.form->RUN_ButtonClick();
    ASSERT_TRUE(w.form->Batch().Running());
    w.dialogs.okAnswer = false;
    // Qt returns false from close when the window refuses the close event, which is what the
    // answer "Cancel" must lead to.
    EXPECT_FALSE(w.form->close());
    ASSERT_EQ(w.dialogs.questions.size(), 1u);
    EXPECT_TRUE(w.dialogs.questions[0].endsWith(": A conversion is running. Stop it and exit?"))
        << w.dialogs.questions[0].toStdString();
    EXPECT_TRUE(w.form->Batch().Running());
    EXPECT_TRUE(w.form->isVisible());
    w.dialogs.okAnswer = true;
    EXPECT_TRUE(w.form->close());
    // No events are handled between close and this check, so the batch must already be stopped
    // when close returns.
    EXPECT_FALSE(w.form->Batch().Running());
    // One question for each attempt to close: the refused one and the accepted one.
    EXPECT_EQ(w.dialogs.questions.size(), 2u);
    EXPECT_TRUE(FilesIn(w.out).empty()) << "the stopped item leaves nothing";
}

// Closing mid-batch keeps where a long item stopped: the list comes back
// saying so, and Convert goes on from the spans it had finished.
TEST(Batch, ClosingMidBatchKeepsWhereALongItemStopped) {
    // Spans side by side all finish near the end; one after the other, the
    // first is finished early.
    const testsupport::OnTwoCpus small;
    // These outlive the block below. The first window must be gone before the second opens the
    // same folder, and only the two paths are carried over.
    std::string dir, out;
    {
        BatchWindow w("batch_closekeep");
        ASSERT_TRUE(w.started);
        dir = w.dir;
        out = w.out;
        w.Add(Paths({Clip("minute", 60, "320x240")}));
        w.form->show();
        w.form->RUN_ButtonClick();
        ASSERT_TRUE(w.form->Batch().Running());
        // Once a span is finished and the list shows it.
        ASSERT_TRUE(RunUntil([&] {
            // The error code keeps a folder that cannot be opened from throwing inside the wait;
            // the loop then sees no entries and the wait goes on.
            std::error_code ec;
            bool span = false;
            for (const auto& e : fs::directory_iterator(out, ec))
                span = span || fs::exists(e.path() / "span0.mp4");
            // A finished span is not enough, since the progress must also have reached the row
            // that is read after closing. A batch that ends early stops the wait too, and the next
            // assertion then reports that case by its own message.
            return (span && w.Item(0).Progress > 0) || w.Finished();
        }));
        ASSERT_FALSE(w.Finished()) << "a minute converts slower than that";
        w.dialogs.okAnswer = true;
        EXPECT_TRUE(w.form->close());
        const int progress = w.Item(0).Progress;
        EXPECT_GT(progress, 0);
        // The text carries the same number as the progress: a row at 40 reads "Stopped at 40 %"
        // and then the offer to resume.
        EXPECT_EQ(w.Item(0).ProgressText,
                  "Stopped at " + std::to_string(progress) + " % \u2014 Resume");
    }
    // The constructor writes Se001.ini anew, so the one item expected in the list cannot come from
    // that file; it has to be kept elsewhere in the program folder.
    BatchWindow again("batch_closekeep", "", dir);
    ASSERT_TRUE(again.started);
    ASSERT_EQ(again.form->JobList().size(), 1u);
    EXPECT_NE(again.Item(0).ProgressText.find("\u2014 Resume"), std::string::npos)
        << again.Item(0).ProgressText;
    again.form->show();
    again.form->RUN_ButtonClick();
    ASSERT_TRUE(RunUntil([&] { return again.Finished(); }));
    const std::vector<std::string> files = FilesIn(out);
    // FilesIn counts folders as well, so a spans' folder left beside the output would make this 2.
    ASSERT_EQ(files.size(), 1u) << "the output, and the spans' folder gone";
    auto probe = testsupport::Probe(files[0]);
    ASSERT_TRUE(probe);
    // Narrower than the quarter second allowed elsewhere, since a span lost or written twice where
    // the work was taken up again would change the length.
    EXPECT_NEAR(probe->duration, 60, 0.1);
}

TEST(Batch, AnUnreadableItemIsReportedAndTheOthersConvert) {
    BatchWindow w("batch_unreadable");
    ASSERT_TRUE(w.started);
    const std::string gone = w.dir + "gone.mp4";
    // The item gets a copy of its own because it is deleted below, and clip "a" serves other tests
    // too.
    fs::copy_file(Clip("a", 2), gone);
    w.Add(Paths({gone, Clip("b", 3), Clip("c", 1)}));
    ASSERT_EQ(w.form->JobList().size(), 3u);
    // Deleted after it was added: the row exists and passed the checks made on adding, so the
    // failure can only show up when the run opens it.
    fs::remove(gone);
    // The report comes while the wait window is up: it steps aside and the
    // pointer is an arrow until the report is answered.
    fs::copy_file(std::string(QV_BIN_DIR) + "/Load.gif", w.dir + "Load.gif");
    TForm_wait wait(w.dir, w.dialogs, w.form.get());
    w.form->SetWaitWindow(&wait);
    bool waitShown = true, arrow = false;
    // Runs while RUN_ButtonClick is still waiting for the answer, the only moment when this state
    // can be seen. Both flags start at the failing value, so a report that never comes fails the
    // checks as well.
    w.dialogs.onMessage = [&] {
        waitShown = wait.isVisible();
        arrow = QApplication::overrideCursor() &&
                QApplication::overrideCursor()->shape() == Qt::ArrowCursor;
    };

    w.form->RUN_ButtonClick();
    EXPECT_FALSE(waitShown) << "the wait window covers the report";
    EXPECT_TRUE(arrow) << "a wait cursor over the report";
    EXPECT_FALSE(wait.isVisible()) << "closed once the batch runs";
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_TRUE(w.dialogs.messages[0].startsWith("Title open error: "))
        << w.dialogs.messages[0].toStdString();
    EXPECT_TRUE(w.dialogs.messages[0].contains(QString::fromStdString(gone)))
        << "names the file: " << w.dialogs.messages[0].toStdString();
    EXPECT_EQ(w.dialogs.icons[0], Dialogs::Icon::Warning);
    // One bad item does not end the batch: the two others go on and leave two files.
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    EXPECT_EQ(FilesIn(w.out).size(), 2u);
    EXPECT_EQ(w.Item(1).Progress, 100);
    EXPECT_EQ(w.Item(2).Progress, 100);
    // Its row says it failed, and the batch's ticks never made it "Waiting...".
    EXPECT_TRUE(w.Item(0).Failed);
    // Finished for the batch is not 100 % for the row: a failed item stays at 0.
    EXPECT_EQ(w.Item(0).Progress, 0);
    EXPECT_EQ(w.Item(0).ProgressText.rfind("Failed: ", 0), 0u) << w.Item(0).ProgressText;
}

// Finds a profile by extension and icon together, since several profiles may share one extension.
// The first match wins; -1 means there is none, and the caller has to check for it before using
// the value as an index.
int ProfileWith(const TForm1& form, const std::string& extension, const std::string& icon) {
    const TCatalogue& catalogue = form.Catalogue();
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].Extension == extension && catalogue[i].IconName == icon)
            return static_cast<int>(i);
    return -1;
}

// A row names the file the next conversion writes, and after a batch the one
// that was written; a profile change forgets the last run's progress.
TEST(Batch, RowsNameWhatWasWrittenAndWhatWillBe) {
    BatchWindow w("batch_rows");
    ASSERT_TRUE(w.started);
    w.Add(Paths({Clip("a", 1)}));
    ASSERT_EQ(w.form->JobList().size(), 1u);
    const std::string base = w.Item(0).OutputName;
    EXPECT_EQ(listview::OutputFileNameText(w.Item(0)), "Output File Name:" + base + ".mp4");

    // The same item is converted twice. With a base name of "clip" the first run writes clip.mp4;
    // that file still stands at the second run, which therefore takes clip_(new_1).mp4 and does
    // not overwrite it.
    for (const std::string& written : {base + ".mp4", base + "_(new_1).mp4"}) {
        w.form->RUN_ButtonClick();
        ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
        // Lets events that were still queued when the batch ended reach the row before it is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(w.Item(0).Progress, 100);
        EXPECT_EQ(w.Item(0).WrittenFile, w.out + written);
        EXPECT_TRUE(testsupport::Probe(w.out + written)) << written;
        EXPECT_EQ(listview::OutputFileNameText(w.Item(0)), "Output File Name:" + written);
    }

    // A disc profile: the progress and its colour go, and the row names the
    // file as the disc output will be written.
    const int dvd = ProfileWith(*w.form, ".dvd", "DVDPAL");
    ASSERT_GE(dvd, 0);
    // No row is picked, so the choice reaches the item without a selection. The written name has
    // to be forgotten here, or the row would go on naming the old MP4 file.
    w.form->ProfileChosen(dvd, "DVD");
    EXPECT_EQ(w.Item(0).Progress, 0);
    EXPECT_TRUE(w.Item(0).WrittenFile.empty());
    // The profile's own extension is .dvd, yet the file ends in "_pal_dvd.mpg". The row must show
    // the name that is really written, and the run below confirms it.
    EXPECT_EQ(listview::OutputFileNameText(w.Item(0)), "Output File Name:" + base + "_pal_dvd.mpg");
    w.form->RUN_ButtonClick();
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    EXPECT_TRUE(fs::exists(w.out + base + "_pal_dvd.mpg"));
    EXPECT_EQ(w.Item(0).WrittenFile, w.out + base + "_pal_dvd.mpg");
}

// An output folder that cannot be written: one message naming it, nothing
// starts, the window is as before.
TEST(Batch, AnUnwritableFolderShowsOneMessage) {
    BatchWindow w("batch_unwritable");
    ASSERT_TRUE(w.started);
    w.Add(Paths({Clip("a", 2), Clip("b", 3), Clip("c", 1)}));
    TRunServices services{&w.sound, &w.inhibitor, &w.files, &w.power};
    // The refusal comes from a replaced check and not from real folder permissions, which would
    // not stop a test run as root. The returned text is the reason that appears in the message;
    // here it is not empty, so the run is refused.
    services.FolderCheck = [](const std::string&) { return std::string("Permission denied"); };
    w.form->SetRunServices(services);
    w.form->RUN_ButtonClick();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].toStdString(),
              "Cannot write into the output folder \"" + w.out + "\": Permission denied");
    EXPECT_FALSE(w.form->Batch().Running());
    EXPECT_FALSE(w.Button("RUN_Button")->isHidden());
    EXPECT_TRUE(w.Button("RUN_Button")->isEnabled());
    // The controls that a batch disables must be usable again, or still, after a run that was
    // refused.
    EXPECT_TRUE(w.Button("ADD_video")->isEnabled());
    EXPECT_TRUE(FilesIn(w.out).empty());
}

// "Open" with no file manager to take it says so.
TEST(Batch, OpenWithNoFileManagerSaysSo) {
    BatchWindow w("batch_open");
    ASSERT_TRUE(w.started);
    // The form holds a pointer to this double, so the change works without setting the services
    // again.
    w.files.present = false;
    w.form->KuvButton2Click();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].toStdString(),
              "Cannot open the folder \"" + w.out + "\": no file manager answered");
    w.files.present = true;
    w.form->KuvButton2Click();
    EXPECT_EQ(w.dialogs.messages.size(), 1u) << "nothing to say when it opened";
}

// SIGINT and SIGTERM reach the window as a cancel does: the finished output
// stays, the one being written goes.
TEST(Batch, StopSignalsLeaveOnlyFinishedOutputs) {
    // A fresh window for each signal, with the signal's number in the folder name, so the outputs
    // of the first round cannot be counted in the second.
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // One task at a time makes the order certain: the short clip is finished before the long
        // one starts writing.
        BatchWindow w("batch_signal_" + std::to_string(sig), "BatchCount=1\n");
        ASSERT_TRUE(w.started);
        w.Add(Paths({Clip("a", 2), Clip("long", 30, "320x240")}));
        // Has to exist before the signal is sent. Without it the default action of SIGINT and
        // SIGTERM would end the test program itself.
        platform::StopSignals stopSignals;
        int received = 0;
        // The form is the context object, so the connection ends with the form and the handler
        // cannot run on a window that is gone.
        QObject::connect(&stopSignals, &platform::StopSignals::Received, w.form.get(), [&](int s) {
            received = s;
            w.form->cancel_ButtonClick();
        });
        w.form->RUN_ButtonClick();
        // A file still being written has ".qvpart" in its name, so this tells an output in
        // progress from a finished one.
        auto writing = [&] {
            for (const auto& f : FilesIn(w.out))
                if (f.find(".qvpart") != std::string::npos) return true;
            return false;
        };
        // Both halves matter: one finished output that must survive the stop, and one partial file
        // that must disappear.
        ASSERT_TRUE(RunUntil([&] { return w.Item(0).Progress == 100 && writing(); }));
        kill(getpid(), sig);
        // Sending the signal does not call the slot directly. It arrives through the event loop,
        // so the wait covers both the delivery and the end of the batch.
        ASSERT_TRUE(RunUntil([&] { return received != 0 && w.Finished(); }));
        EXPECT_EQ(received, sig);
        const std::vector<std::string> outputs = FilesIn(w.out);
        // Comparing the whole list catches a leftover partial file and a missing finished output
        // in one step.
        ASSERT_EQ(outputs, std::vector<std::string>{w.Item(0).WrittenFile});
        auto probe = testsupport::Probe(outputs[0]);
        ASSERT_TRUE(probe);
        EXPECT_NEAR(probe->duration, 2.0, 0.25);
        EXPECT_EQ(w.Item(1).Progress, 0);
        EXPECT_TRUE(w.files.calls.empty()) << "no completion action after a stop";
    }
}

TEST(Batch, NothingCheckedStartsNothing) {
    BatchWindow w("batch_none");
    ASSERT_TRUE(w.started);
    w.Add(Paths({Clip("a", 2)}));
    w.form->ClearAllSelect1Click();
    w.form->RUN_ButtonClick();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].toStdString(), "Please select the files you want to rip!");
    EXPECT_FALSE(w.form->Batch().Running());
    EXPECT_FALSE(w.Button("RUN_Button")->isHidden());
    // The refused run must not keep the computer awake.
    EXPECT_FALSE(w.inhibitor.held);
}

TEST(Batch, CancelStopsTheRunningTasksAndRunsNoCompletion) {
    // Two tasks at a time against three long items, so the third has to wait in the queue while
    // the others run.
    BatchWindow w("batch_cancel", "BatchCount=2\n");
    ASSERT_TRUE(w.started);
    const std::string longClip = Clip("long", 30, "320x240");
    // Copies under other names give the list three separate files without encoding the long clip
    // three times.
    const std::string second = w.dir + "long2.mp4";
    const std::string third = w.dir + "long3.mp4";
    fs::copy_file(longClip, second);
    fs::copy_file(longClip, third);
    w.Add(Paths({longClip, second, third}));
    w.form->show();
    w.form->SetCompletionAction(1);  // Exit: must not happen after a cancel

    w.form->RUN_ButtonClick();
    // The first progress report shows the cancel button; a tick later the
    // queued third item waits and the running ones show their times.
    ASSERT_TRUE(RunUntil([&] { return !w.Button("cancel_Button")->isHidden(); }));
    EXPECT_TRUE(w.Button("RUN_Button")->isHidden());
    EXPECT_TRUE(w.form->ListView()->Running());
    // Only the third item can show this text, as both places are taken by the first two. It
    // appears with a later tick than the cancel button, hence a wait of its own.
    ASSERT_TRUE(
        RunUntil([&] { return w.Item(2).ProgressText == "Waiting..."; }, std::chrono::seconds(20)));
    EXPECT_EQ(w.Item(0).ProgressText.rfind("Elapsed time: ", 0), 0u) << w.Item(0).ProgressText;
    ASSERT_LT(w.Item(0).Progress, 100) << "the clip converted before the cancel; make it longer";
    // The track boxes take no choice while converting.
    for (const char* box : {"Subtitle_item", "audiochannels_item", "Audio_Volume"})
        EXPECT_FALSE(w.form->findChild<QWidget*>(box)->isEnabled()) << box;

    // The button asks first; "Cancel" in the question keeps the batch going.
    w.dialogs.okAnswer = false;
    // Goes through the button as a user's click does, so the question is part of what is tested.
    w.Button("cancel_Button")->Activate();
    ASSERT_EQ(w.dialogs.questions.size(), 1u);
    EXPECT_TRUE(w.dialogs.questions[0].endsWith(
        ": Stop the conversion? Files not yet finished are removed."))
        << w.dialogs.questions[0].toStdString();
    EXPECT_TRUE(w.form->Batch().Running());
    w.dialogs.okAnswer = true;
    w.Button("cancel_Button")->Activate();
    EXPECT_EQ(w.dialogs.questions.size(), 2u);
    // The tasks may need a moment to end after the answer, so the end is waited for; the events
    // handled next bring the rows up to date.
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    QCoreApplication::processEvents();
    // Every item of the stopped batch says it was cancelled.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.Item(i).Progress, 0) << i;
        EXPECT_EQ(w.Item(i).ProgressText, "Cancelled") << i;
    }
    EXPECT_TRUE(FilesIn(w.out).empty()) << "no partial output";
    EXPECT_TRUE(w.files.calls.empty());
    // No sound for a stopped batch, while one that finishes does play some.
    EXPECT_TRUE(w.sound.played.empty());
    EXPECT_FALSE(w.inhibitor.held);
    EXPECT_FALSE(w.Button("RUN_Button")->isHidden());
    EXPECT_TRUE(w.Button("cancel_Button")->isHidden());
    EXPECT_TRUE(w.Button("ADD_video")->isEnabled());
    // Back to what they were before: the clip's one sound track shows, and
    // a subtitle file of one's own may be added.
    EXPECT_TRUE(w.form->findChild<QWidget*>("Subtitle_item")->isEnabled());
    EXPECT_TRUE(w.form->findChild<QWidget*>("audiochannels_item")->isEnabled());
    // No Exit either: the window is still there a while later.
    RunUntil([] { return false; }, std::chrono::seconds(2));
    // Exit closes the window about a second after a batch ends, as a later test measures. A window
    // still open after two seconds shows that no such close was under way.
    EXPECT_TRUE(w.form->isVisible());
}

// A click on a row of the list, away from its check box.
void ClickRow(BatchWindow& w, int row) {
    QWidget* view = w.form->ListView();
    const QPoint at(300, row * listview::kRowHeight + 60);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The first button is the one that caused the event, the second the set still held after
        // it. A release therefore names the left button but holds none.
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        // Delivered before the call returns, so the caller can check the current row at once.
        QCoreApplication::sendEvent(view, &event);
    }
}

// The Language and Subtitle boxes of a file item choose what is converted:
// one copy of the tracks clip with its French commentary and the English
// subtitles burned in, another with English sound and the English
// subtitles kept as a track.
TEST(Batch, TheTrackBoxesOfAFileChooseWhatIsConverted) {
    BatchWindow w("batch_tracks");
    ASSERT_TRUE(w.started);
    // A second path with the same contents, so that two items can carry different choices for the
    // same tracks.
    const std::string copy = w.dir + "tracks copy.mkv";
    fs::copy_file(testsupport::TracksClip(), copy);
    w.Add(Paths({testsupport::TracksClip(), copy}));
    ASSERT_EQ(w.form->JobList().size(), 2u);
    ASSERT_EQ(w.Item(0).OutputExt, ".mp4") << "the start-up profile keeps text as mov_text";
    w.Item(1).Checked = true;

    auto* audio = w.form->findChild<QComboBox*>("audiochannels_item");
    auto* subtitle = w.form->findChild<QComboBox*>("Subtitle_item");
    ASSERT_TRUE(audio->isEnabled());
    ASSERT_TRUE(subtitle->isEnabled());
    QStringList audioEntries;
    for (int i = 0; i < audio->count(); ++i) audioEntries << audio->itemText(i);
    EXPECT_EQ(audioEntries, (QStringList{"English \u2014 AAC stereo", "German \u2014 AC-3 5.1",
                                         "French \u2014 AAC mono (Commentary)"}));
    // The German track is flagged default, its forced subtitles go with it, kept.
    EXPECT_EQ(audio->currentText(), "German \u2014 AC-3 5.1");
    EXPECT_EQ(subtitle->currentText(), "German \u2014 ASS, forced, kept as a track");
    EXPECT_GE(subtitle->findText("Keep original"), 0);
    EXPECT_GE(subtitle->findText("Disable"), 0);

    ChooseEntry(audio, "French \u2014 AAC mono (Commentary)");
    ChooseEntry(subtitle, "English \u2014 SubRip, burned into the picture");
    ClickRow(w, 1);
    ASSERT_EQ(w.form->CurrentIndex(), 1);
    EXPECT_EQ(audio->currentText(), "German \u2014 AC-3 5.1") << "the second item's own choice";
    ChooseEntry(audio, "English \u2014 AAC stereo");
    ChooseEntry(subtitle, "English \u2014 SubRip, kept as a track");
    // Back on the first item, the boxes show its choice.
    ClickRow(w, 0);
    EXPECT_EQ(audio->currentText(), "French \u2014 AAC mono (Commentary)");
    EXPECT_EQ(subtitle->currentText(), "English \u2014 SubRip, burned into the picture");

    w.form->RUN_ButtonClick();
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    ASSERT_FALSE(w.Item(0).WrittenFile.empty()) << w.Item(0).ProgressText;
    ASSERT_FALSE(w.Item(1).WrittenFile.empty()) << w.Item(1).ProgressText;
    // The names tell how each output treats its subtitles; the checks below compare the two.
    const std::string burned = w.Item(0).WrittenFile, kept = w.Item(1).WrittenFile;

    auto burnedProbe = testsupport::Probe(burned), keptProbe = testsupport::Probe(kept);
    ASSERT_TRUE(burnedProbe && keptProbe);
    ASSERT_EQ(burnedProbe->Count("audio"), 1);
    EXPECT_EQ(burnedProbe->First("audio")->language, "fre");
    // Burned subtitles are part of the picture, so no subtitle stream may be left beside them.
    EXPECT_EQ(burnedProbe->Count("subtitle"), 0);
    // A language tag can be right on the wrong sound. Each track of the clip has its own tone, so
    // the measured frequency proves which one was converted, with 3 % allowed for the measurement.
    EXPECT_NEAR(testsupport::ToneFrequency(burned), testsupport::kTrackTones[2],
                testsupport::kTrackTones[2] * 0.03);
    ASSERT_EQ(keptProbe->Count("audio"), 1);
    EXPECT_EQ(keptProbe->First("audio")->language, "eng");
    EXPECT_NEAR(testsupport::ToneFrequency(kept), testsupport::kTrackTones[0],
                testsupport::kTrackTones[0] * 0.03);
    ASSERT_EQ(keptProbe->Count("subtitle"), 1);
    EXPECT_EQ(keptProbe->First("subtitle")->codecName, "mov_text");
    EXPECT_EQ(keptProbe->First("subtitle")->language, "eng");
    // The cues keep their spacing; all streams may move by the sound
    // encoder's priming (1024 samples), as the ffmpeg tool's outputs do.
    const std::vector<double> cues = testsupport::PacketTimes(kept, "s:0");
    ASSERT_EQ(cues.size(), 2u);
    // 1024 samples at 48000 a second are about 0.021 s, so the first cue may stand between roughly
    // 0.478 and 0.522.
    EXPECT_NEAR(cues[0], 0.5, 1024 / 48000.0 + 0.001);
    // A common shift moves both cues alike, so their distance stays 1 second and can be checked
    // much more tightly.
    EXPECT_NEAR(cues[1] - cues[0], 1.0, 0.001);

    // "Hello there" stands from 0.5 to 1.2 s at the bottom: painted at 1 s
    // in the first output only, at 1.35 s in neither.
    const testsupport::ProbeStream* video = burnedProbe->First("video");
    const double rate = testsupport::RateValue(video->avgFrameRate);
    ASSERT_GT(rate, 0);
    auto withText = testsupport::ToolPictures(burned, video->width, video->height);
    auto without = testsupport::ToolPictures(kept, video->width, video->height);
    // Pictures are compared by index below, which makes sense only when both outputs have the same
    // number of them.
    ASSERT_EQ(withText.size(), without.size());
    // The casts drop the fraction. At 25 pictures a second these are pictures 25 and 33; the
    // second stands at 1.32 s, still after the text has gone at 1.2 s.
    const size_t during = size_t(1.0 * rate), after = size_t(1.35 * rate);
    ASSERT_LT(after, withText.size());
    auto bottom = [&](const std::vector<uint8_t>& p) {
        // Skips the upper three quarters, at 3 bytes a pixel. For 320 by 240 that is 180 rows, or
        // 172800 bytes. Dividing before multiplying by the width keeps the start on a whole row,
        // also when the height is not a multiple of 4.
        return std::vector<uint8_t>(p.begin() + size_t(video->height) * 3 / 4 * video->width * 3,
                                    p.end());
    };
    // Both outputs come from the same pictures, so outside the text they differ by little more
    // than encoding noise. The first limit asks for a visible difference, the second shows that it
    // goes away with the text.
    EXPECT_GT(testsupport::MeanDifference(bottom(withText[during]), bottom(without[during])), 1.5);
    EXPECT_LT(testsupport::MeanDifference(bottom(withText[after]), bottom(without[after])), 0.5);
}

// A song joins the list with its sound picture; with the video profile the
// run says it needs an audio profile, and it converts once one is chosen.
TEST(Batch, ASongWaitsForAnAudioProfile) {
    BatchWindow w("batch_song");
    ASSERT_TRUE(w.started);
    const std::string song = testsupport::MakeMedia(
        "batch_song.mp3", "-f lavfi -i sine=f=440:d=1 -c:a libmp3lame -metadata title=Song");
    w.Add(Paths({song}));
    ASSERT_EQ(w.form->JobList().size(), 1u);
    EXPECT_TRUE(w.Item(0).AudioOnly);
    // A song has no picture to take a thumbnail from, yet its row must not stay blank.
    EXPECT_FALSE(w.form->Thumbnails().Of(w.Item(0)).isNull());
    ASSERT_NE(w.Item(0).OutputWidth, 0) << "the start-up profile writes pictures";

    w.form->RUN_ButtonClick();
    // The only item is refused, so there is nothing to convert and this may hold at once.
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    EXPECT_TRUE(w.Item(0).Failed);
    EXPECT_EQ(w.Item(0).ProgressText, "Failed: sound only, choose an audio profile");
    bool said = false;
    // Looks through the messages instead of expecting the reason at a fixed place.
    for (const QString& m : w.dialogs.messages)
        said = said || m.contains("choose an audio profile");
    EXPECT_TRUE(said);
    EXPECT_TRUE(testsupport::FileNames(w.out).empty());

    const TCatalogue& shipped = w.form->Catalogue();
    int mp3 = -1;
    // Runs to the end without a break, so the last .mp3 profile in the catalogue is taken. If
    // there is none, the index stays at -1 and the next assertion stops the test.
    for (size_t i = 0; i < shipped.size(); ++i)
        if (shipped[i].Extension == ".mp3") mp3 = int(i);
    ASSERT_GE(mp3, 0);
    ApplyProfile(w.Item(0), shipped[size_t(mp3)], mp3);
    // A failed item is not set aside: once its profile fits, the next run takes it again.
    w.form->RUN_ButtonClick();
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    ASSERT_FALSE(w.Item(0).WrittenFile.empty()) << w.Item(0).ProgressText;
    auto probe = testsupport::Probe(w.Item(0).WrittenFile);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->First("audio")->codecName, "mp3");
    // Sound only: no picture stream may be added to the file.
    EXPECT_EQ(probe->Count("video"), 0);
}

// From the keyboard as from the button: a song under a video profile is
// refused with its reason, and under an AAC profile it is written as MPEG-4
// sound.
TEST(Batch, CtrlReturnOnASongSaysWhyOrConvertsIt) {
    BatchWindow w("batch_song_keys");
    ASSERT_TRUE(w.started);
    w.form->show();
    w.form->activateWindow();
    // Shortcuts in Qt work only in the active window, so the keys are sent once the window manager
    // has made it active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    const std::string song =
        testsupport::MakeMedia("batch_song_keys.mp3", "-f lavfi -i sine=f=440:d=1 -c:a libmp3lame");
    w.Add(Paths({song}));
    ASSERT_EQ(w.form->JobList().size(), 1u);
    ASSERT_TRUE(w.Item(0).AudioOnly);

    QTest::keyClick(w.form.get(), Qt::Key_Return, Qt::ControlModifier);
    // Finished is true before the key takes effect, so the message is waited for as well.
    ASSERT_TRUE(RunUntil([&] { return !w.dialogs.messages.empty() && w.Finished(); }));
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_TRUE(w.dialogs.messages[0].contains("has sound only: choose an audio profile"))
        << w.dialogs.messages[0].toStdString();
    EXPECT_TRUE(testsupport::FileNames(w.out).empty());

    const TCatalogue& shipped = w.form->Catalogue();
    int aac = -1;
    // Stops at the first match, as the condition on the index ends the loop. The name is compared
    // whole, because the extension alone would not say which encoder is used.
    for (size_t i = 0; i < shipped.size() && aac < 0; ++i)
        if (shipped[i].Name == "M4A - MPEG-4 Audio (AAC)") aac = int(i);
    ASSERT_GE(aac, 0);
    ApplyProfile(w.Item(0), shipped[size_t(aac)], aac);
    QWidget* bar = w.form->findChild<QWidget*>("profile_bar");
    // Focus is placed here so that its return can be seen: Qt takes the focus away from a widget
    // that is disabled, and the batch disables this one.
    bar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar->hasFocus());
    // Enter on the number pad is a key of its own in Qt, apart from the Return used above; both
    // have to start the run.
    QTest::keyClick(w.form.get(), Qt::Key_Enter, Qt::ControlModifier);
    ASSERT_TRUE(RunUntil([&] { return !w.Item(0).WrittenFile.empty() && w.Finished(); }))
        << w.Item(0).ProgressText;
    // The batch disabled the bar; the keys come back to it.
    EXPECT_TRUE(bar->hasFocus()) << (QApplication::focusWidget()
                                         ? QApplication::focusWidget()->objectName().toStdString()
                                         : std::string("nothing"));
    auto probe = testsupport::Probe(w.Item(0).WrittenFile);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->First("audio")->codecName, "aac");
    EXPECT_EQ(probe->Count("video"), 0);
    EXPECT_NE(probe->formatName.find("mp4"), std::string::npos) << probe->formatName;
}

// The audio box is a checkable list: every checked track is converted, the
// one shown first; the last check cannot go.
TEST(Batch, TheCheckedAudioTracksAreAllKept) {
    BatchWindow w("batch_checked_tracks");
    ASSERT_TRUE(w.started);
    w.Add(Paths({testsupport::TracksClip()}));
    ASSERT_EQ(w.form->JobList().size(), 1u);
    auto* audio = w.form->findChild<QComboBox*>("audiochannels_item");
    auto* model = qobject_cast<QStandardItemModel*>(audio->model());
    ASSERT_TRUE(model);
    ASSERT_EQ(model->rowCount(), 3);
    // One flag for each row of the box, in the order shown. A row that cannot be checked counts as
    // not checked.
    auto checks = [&] {
        std::vector<bool> c;
        for (int r = 0; r < model->rowCount(); ++r)
            c.push_back(model->item(r)->isCheckable() &&
                        model->item(r)->checkState() == Qt::Checked);
        return c;
    };
    EXPECT_EQ(checks(), (std::vector<bool>{false, true, false})) << "the default track";
    model->item(0)->setCheckState(Qt::Checked);  // English too
    // The item follows the box through events, so the change is waited for and not read at once.
    ASSERT_TRUE(RunUntil([&] { return w.Item(0).AudioStreams.size() == 2; }));
    // The numbers are stream numbers in the file, not rows: row 0, English, is stream 1 and row 1,
    // German, is stream 2. A track checked later goes to the end although its row stands higher.
    EXPECT_EQ(w.Item(0).AudioStreams, (std::vector<int32_t>{2, 1})) << "German stays first";
    model->item(1)->setCheckState(Qt::Unchecked);
    model->item(0)->setCheckState(Qt::Unchecked);  // the last one stays
    // Taking off German leaves English as the last one, so the second change is undone by the box.
    // The list has to come back to exactly one check.
    ASSERT_TRUE(RunUntil([&] { return checks() == std::vector<bool>{true, false, false}; }));
    // The track shown first moves on to the one that is left once the earlier first track is
    // unchecked.
    EXPECT_EQ(w.Item(0).AudioStream, 1);
    model->item(2)->setCheckState(Qt::Checked);
    ASSERT_TRUE(RunUntil([&] { return checks() == std::vector<bool>{true, false, true}; }));

    w.form->RUN_ButtonClick();
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    ASSERT_FALSE(w.Item(0).WrittenFile.empty()) << w.Item(0).ProgressText;
    auto probe = testsupport::Probe(w.Item(0).WrittenFile);
    ASSERT_TRUE(probe);
    std::vector<std::string> languages;
    for (const auto& st : probe->streams)
        if (st.codecType == "audio") languages.push_back(st.language);
    // The order in the output matters as well as the number: the track shown first is written
    // first.
    EXPECT_EQ(languages, (std::vector<std::string>{"eng", "fre"}));
}

TEST(Batch, AWindowGoingAwayMidBatchStopsItCleanly) {
    BatchWindow w("batch_destroy");
    ASSERT_TRUE(w.started);
    w.Add(Paths({Clip("long", 30, "320x240")}));
    w.form->RUN_ButtonClick();
    ASSERT_TRUE(RunUntil([&] { return !w.Button("cancel_Button")->isHidden(); }));
    // Destroys the form while the encoder works. The doubles belong to the wrapper and live on, so
    // what the form did on its way out can still be read.
    w.form.reset();
    // Events the encoder queued for the window die with it.
    RunUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_TRUE(FilesIn(w.out).empty()) << "no partial output";
    // The destructor has to let go of this too, since no end of the batch is reported any more.
    EXPECT_FALSE(w.inhibitor.held);
    EXPECT_TRUE(w.files.calls.empty());
}

TEST(Batch, ExitClosesTheWindowAboutASecondAfterTheEnd) {
    BatchWindow w("batch_exit");
    ASSERT_TRUE(w.started);
    w.Add(Paths({Clip("c", 1)}));
    w.form->show();
    w.form->DoneMenu()->actions().at(3)->trigger();  // Exit and Open Destinaltion Folder
    // Triggering the menu entry must change the stored choice, not just the check mark beside it.
    EXPECT_EQ(w.form->CompletionAction(), 3);
    w.form->RUN_ButtonClick();
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    // Taken after the wait has noticed the end, so it lies slightly late. The limit of 800 ms
    // below leaves room for that against a delay of about a second.
    const auto ended = Clock::now();
    EXPECT_TRUE(w.form->isVisible());
    ASSERT_EQ(w.files.calls.size(), 1u);
    EXPECT_EQ(w.files.calls[0], "reveal " + w.form->Batch().LastOutputFile());
    ASSERT_TRUE(RunUntil([&] { return !w.form->isVisible(); }, std::chrono::seconds(10)));
    EXPECT_GE(Clock::now() - ended, std::chrono::milliseconds(800));
}

TEST(Batch, TheEndIsToldOnTheDesktopWhenTheWindowIsNotInFront) {
    BatchWindow w("batch_notify");
    ASSERT_TRUE(w.started);
    runtest::FakeNotifier notifier;
    // Replaces the services given in the constructor with the same doubles and a notifier in the
    // last place, which the other tests leave out.
    w.form->SetRunServices({&w.sound, &w.inhibitor, &w.files, &w.power, &notifier});
    w.form->SetCompletionAction(0);
    w.Add(Paths({Clip("a", 2), Clip("c", 1)}));
    // The window was never shown, so it cannot be in front when the batch ends.
    ASSERT_FALSE(w.form->isActiveWindow());
    w.form->RUN_ButtonClick();
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    // One notice for the whole batch, not one for each item, with both counts and the folder.
    EXPECT_EQ(notifier.calls, std::vector<std::string>{"2 converted, 0 failed, " + w.out});

    // Someone looking at the window sees the end there.
    w.form->show();
    w.form->activateWindow();
    ASSERT_TRUE(RunUntil([&] { return w.form->isActiveWindow(); }, std::chrono::seconds(10)));
    // Items that are already converted and still checked are converted again, which gives a second
    // end to watch.
    w.form->RUN_ButtonClick();
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    EXPECT_EQ(w.Item(0).Progress, 100);
    // Still the one from the first run.
    EXPECT_EQ(notifier.calls.size(), 1u);
}

TEST(Batch, OutputFolderButtonsAndTheCompletionMenu) {
    BatchWindow w("batch_folder");
    ASSERT_TRUE(w.started);
    // Nothing written yet: the open button opens the folder.
    w.form->KuvButton2Click();
    ASSERT_EQ(w.files.calls.size(), 1u);
    EXPECT_EQ(w.files.calls[0], "open " + w.out);

    const std::string chosen = w.dir + "chosen";
    fs::create_directory(chosen);
    w.dialogs.folderAnswer = QString::fromStdString(chosen);
    w.form->KuvButton1Click();
    EXPECT_EQ(w.dialogs.starts.back().toStdString(), w.out)
        << "the browser starts at the stored folder";
    // The dialog's answer has no slash at its end. The form adds it, in the box and in the
    // settings file alike.
    EXPECT_EQ(w.form->findChild<QLineEdit*>("EDIT1")->text().toStdString(), chosen + "/");
    EXPECT_EQ(IniFile(w.dir + "Se001.ini").ReadString("Setup", "OutputDIR", ""), chosen + "/");
    // An empty answer stands for a dialog that was cancelled and must leave the folder as it was.
    w.dialogs.folderAnswer.clear();
    w.form->KuvButton1Click();  // cancelled
    EXPECT_EQ(w.form->findChild<QLineEdit*>("EDIT1")->text().toStdString(), chosen + "/");

    // The menu's choice lives in the options dialog; either side shows it.
    QMenu* done = w.form->DoneMenu();
    ASSERT_EQ(done->actions().size(), 6);
    EXPECT_EQ(done->actions()[3]->text(), "Exit and Open Destinaltion Folder");
    EXPECT_TRUE(done->actions()[2]->isChecked())
        << "every start begins with Open Destination Folder";
    TForm_option options(w.form->Ini(), w.dialogs);
    // From here on the menu and the dialog have to agree: the entry triggered next must show in
    // the dialog, and a choice made in the dialog must move the check mark in the menu.
    w.form->SetOptionsDialog(&options);
    done->actions()[5]->trigger();
    EXPECT_EQ(options.CompletionAction(), 5);
    EXPECT_EQ(w.form->CompletionAction(), 5);
    options.SetCompletionAction(0);
    EXPECT_TRUE(done->actions()[0]->isChecked());
    EXPECT_FALSE(done->actions()[5]->isChecked());
    // The six actions are numbered 0 to 5. A number outside that range is ignored, so the earlier
    // choice of 0 stays.
    w.form->SetCompletionAction(9);  // no such action
    EXPECT_EQ(w.form->CompletionAction(), 0);
    // The dialog is a local object and is destroyed before the form, so the form must give up its
    // pointer first.
    w.form->SetOptionsDialog(nullptr);
}

TEST(Batch, PauseHoldsTheBatchSkipStopsOneItemAndResumeFinishesTheRest) {
    BatchWindow w("batch_pause");
    ASSERT_TRUE(w.started);
    w.Add(Paths({Clip("a", 2), Clip("b", 3), Clip("c", 1)}));
    ASSERT_EQ(w.form->JobList().size(), 3u);
    for (int i = 0; i < 3; ++i) w.Item(i).Checked = true;

    w.form->RUN_ButtonClick();
    ASSERT_TRUE(w.form->Batch().Running());
    // Called before any events are handled, so the pause takes hold while the items are still at
    // their start.
    w.form->Pause_batchClick();
    auto* pause = w.form->findChild<QPushButton*>("Pause_batch");
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->text(), "Resume");
    // The batch's own controls show, and are usable, while the window is not.
    EXPECT_FALSE(pause->isHidden());
    EXPECT_TRUE(pause->isEnabled());
    EXPECT_FALSE(w.Button("ADD_video")->isEnabled());
    // Held: for two seconds no item gets anywhere, and the items say so.
    const auto until = Clock::now() + std::chrono::seconds(2);
    // The condition looks at nothing but the clock, so events are handled for the full two seconds
    // and a task that was not really held would get on.
    RunUntil([&] { return Clock::now() > until; });
    for (int i = 0; i < 3; ++i) {
        EXPECT_LT(w.Item(i).Progress, 100) << i;
        EXPECT_TRUE(w.Item(i).WrittenFile.empty()) << i;
    }
    EXPECT_EQ(w.Item(0).ProgressText, kPausedText);
    EXPECT_TRUE(w.form->findChild<QLabel*>("BatchLeft")->text().startsWith("Batch time left:"));

    // The second one goes; it was never started.
    w.form->FillSkipMenuForTest();
    // One entry for each item, in the order of the list, so entry 1 below belongs to item 1.
    ASSERT_EQ(w.form->SkipMenu()->actions().size(), 3);
    w.form->SkipMenu()->actions()[1]->trigger();
    EXPECT_TRUE(w.Item(1).Skipped);

    // The same handler pauses and resumes, depending on the state the batch is in.
    w.form->Pause_batchClick();
    EXPECT_EQ(pause->text(), "Pause");
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    EXPECT_TRUE(pause->isHidden());
    EXPECT_EQ(w.Item(0).Progress, 100);
    EXPECT_EQ(w.Item(2).Progress, 100);
    EXPECT_TRUE(w.Item(1).WrittenFile.empty());
    EXPECT_EQ(w.Item(1).ProgressText, kSkippedText);
    const std::vector<std::string> outputs = FilesIn(w.out);
    // Two files for three items: the skipped one leaves neither an output nor a partial file.
    ASSERT_EQ(outputs.size(), 2u);
    for (int i : {0, 2}) {
        auto probe = testsupport::Probe(w.Item(i).WrittenFile);
        ASSERT_TRUE(probe) << w.Item(i).WrittenFile;
        EXPECT_NEAR(probe->duration, i == 0 ? 2.0 : 1.0, 0.25);
    }
}

// The picked rows (Ctrl+click) take a profile alone; each item converts to
// its own target; a merge needs one target.
TEST(Batch, PickedItemsTakeTheirOwnTargetAndEachConvertsToIt) {
    BatchWindow w("batch_mixed");
    ASSERT_TRUE(w.started);
    w.Add(Paths({Clip("a", 2), Clip("b", 3)}));
    ASSERT_EQ(w.form->JobList().size(), 2u);
    w.Item(1).Checked = true;
    int avi = -1;
    // Wants a profile that writes pictures and differs from the one the items have; otherwise the
    // change to the picked row could not be told from no change.
    for (int i = 0; i < static_cast<int>(w.form->Catalogue().size()); ++i)
        if (w.form->Catalogue()[i].Extension == ".avi" && w.form->Catalogue()[i].Width > 0 &&
            w.form->Catalogue()[i].Category == 1 && i != w.Item(0).ProfileIndex) {
            avi = i;
            break;
        }
    ASSERT_GE(avi, 0);
    const int before = w.Item(0).ProfileIndex;

    QWidget* view = w.form->ListView();
    // Rows are 118 high, so y 138 lies 20 pixels inside the second row.
    const QPoint row1(100, 118 + 20);
    QMouseEvent press(QEvent::MouseButtonPress, row1, view->mapToGlobal(row1), Qt::LeftButton,
                      Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, row1, view->mapToGlobal(row1), Qt::LeftButton,
                        Qt::NoButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(view, &release);
    ASSERT_EQ(w.form->ListView()->Selection().size(), 1u);

    // With a row picked, the choice goes to that row alone; the next two checks compare both
    // items.
    w.form->ProfileChosen(avi, "Video");
    EXPECT_EQ(w.Item(1).ProfileIndex, avi);
    EXPECT_EQ(w.Item(0).ProfileIndex, before) << "not picked";
    EXPECT_EQ(listview::DestinationHeading(w.Item(1)), "Destination: " + w.Item(1).ProfileName);
    EXPECT_NE(listview::DestinationHeading(w.Item(0)), listview::DestinationHeading(w.Item(1)));

    // A merge of two targets is refused with its reason, and nothing starts.
    auto* join = w.form->findChild<QCheckBox*>("Join_check");
    join->setChecked(true);
    w.form->Join_checkClick();
    // Ticking the box for the first time shows the merge tip, which would otherwise be the first
    // message and hide the refusal.
    w.dialogs.messages.clear();
    w.form->RUN_ButtonClick();
    EXPECT_FALSE(w.form->Batch().Running());
    ASSERT_FALSE(w.dialogs.messages.empty());
    EXPECT_TRUE(
        w.dialogs.messages[0].startsWith("\"Merge into one file\" makes one file of one type"))
        << w.dialogs.messages[0].toStdString();
    // The box has to be off again, or the next run would be refused for the same reason.
    join->setChecked(false);
    w.form->Join_checkClick();

    w.form->RUN_ButtonClick();
    ASSERT_TRUE(RunUntil([&] { return w.Finished(); }));
    const std::vector<std::string> outputs = FilesIn(w.out);
    ASSERT_EQ(outputs.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        auto probe = testsupport::Probe(w.Item(i).WrittenFile);
        ASSERT_TRUE(probe) << w.Item(i).WrittenFile;
        // The extension is compared with the profile of the item itself, so two outputs with
        // swapped targets would fail.
        EXPECT_EQ(fs::path(w.Item(i).WrittenFile).extension().string(),
                  w.form->Catalogue()[w.Item(i).ProfileIndex].Extension);
        EXPECT_NEAR(probe->duration, i == 0 ? 2.0 : 3.0, 0.25);
    }
    // Looks into the file, since an extension alone does not show which container was written.
    EXPECT_NE(testsupport::Probe(w.Item(1).WrittenFile)->formatName.find("avi"), std::string::npos);
}

// A row dragged onto another moves there.
TEST(Batch, ARowDraggedInTheListMovesThere) {
    BatchWindow w("batch_drag");
    ASSERT_TRUE(w.started);
    w.Add(Paths({Clip("a", 2), Clip("b", 3), Clip("c", 1)}));
    const std::string first = w.Item(0).SourceFile;
    QWidget* view = w.form->ListView();
    // Sends one mouse event to the list. The last argument is the set of buttons held after the
    // event: left during press and moves, none at the release.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
    };
    // The press lies in row 0. The moves pass y 130 in row 1 and end at y 256, which is 20 pixels
    // into row 2, and the button is released there.
    send(QEvent::MouseButtonPress, QPoint(300, 20), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(300, 130), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(300, 2 * 118 + 20), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(300, 2 * 118 + 20), Qt::NoButton);
    EXPECT_EQ(w.Item(2).SourceFile, first);
    // The current row follows the item that was dragged and does not stay at its old place.
    EXPECT_EQ(w.form->CurrentIndex(), 2);
}

}  // namespace
