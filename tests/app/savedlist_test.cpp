// The job list is the user's: it outlives the program (also a kill -9), a
// Clear asks first and Undo brings back what Delete or Clear took, the
// Delete key removes the highlighted item, and items can be moved.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QThread>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/mainwindow.h"
#include "profiles/myprofiles.h"
#include "profiles/profilemenu.h"
#include "sources/joblistfile.h"
#include "sources/listview.h"
#include "tests/app/shellfixture.h"

namespace fs = std::filesystem;
using namespace shelltest;
using Clock = std::chrono::steady_clock;

namespace {

// The file name comes from `name` alone, so one name must not be used with two colours. Each clip
// is two seconds of one colour with a tone, 160x120 at 25 frames a second.
std::string Clip(const std::string& name, const std::string& colour) {
    return testsupport::MakeMedia("savedlist_" + name + ".mp4",
                                  "-f lavfi -i color=c=" + colour +
                                      ":size=160x120:rate=25:duration=2 -f lavfi -i "
                                      "sine=duration=2 -pix_fmt yuv420p -c:v libx264 -c:a aac "
                                      "-shortest");
}

// The order matters: the tests count on red, green and blue becoming items 0, 1 and 2.
QStringList Clips() {
    return {QString::fromStdString(Clip("red", "red")),
            QString::fromStdString(Clip("green", "green")),
            QString::fromStdString(Clip("blue", "blue"))};
}

// A file that is not there gives an empty string, not an error, so SavedWithEdits can poll for a
// file before it is first written.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A started main window on the program folder `dir`.
struct Window {
    // App() goes first, as no widget may be made before the application. The result of Startup()
    // is kept in `started` because a constructor cannot hold a fatal assertion; the test checks it
    // instead.
    explicit Window(const std::string& folder) : dir(folder) {
        App();
        form = std::make_unique<TForm1>(dir, dialogs);
        started = form->Startup();
    }
    // Goes the user's way: the file dialog answers with `files` when the add button is clicked.
    // The answer stays set, so a later pick would give the same files again.
    void Add(const QStringList& files) {
        dialogs.filesAnswer = files;
        form->ADD_videoClick();
    }
    TDVDItem& Item(int i) { return *form->JobList().at(i); }
    int Count() { return static_cast<int>(form->JobList().size()); }
    // Gives null when the menu has no action of that name, and callers use the result unchecked,
    // so a wrong name crashes the test.
    QAction* Action(const char* name) const { return form->ListMenu()->findChild<QAction*>(name); }
    // A click on row `row` of the list makes it the current item.
    void SelectRow(int row) {
        // Rows are taken as 118 pixels high and the click lands 20 below a row's top: row 0 at y =
        // 20, row 2 at y = 256.
        QWidget* view = form->ListView();
        const QPoint at(100, row * 118 + 20);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The held buttons are given as they are after the event, as Qt reports them: left on
            // the press, none on the release.
            QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(view, &event);
        }
        // A failure here leaves only this helper; the calling test is marked failed but runs on.
        ASSERT_EQ(form->CurrentIndex(), row);
    }
    // Copies the paths, so a list taken before a removal can still be compared once the items are
    // gone.
    std::vector<std::string> Sources() {
        std::vector<std::string> s;
        for (const auto& item : form->JobList()) s.push_back(item->SourceFile);
        return s;
    }
    std::string dir;
    RecordingDialogs dialogs;
    // Declared after `dialogs`, so it is destroyed first: the form was given a reference to them.
    std::unique_ptr<TForm1> form;
    bool started = false;
};

// The path ends in a slash, so a file name can be added to it directly. Each test uses a name of
// its own and so shares no saved list with another.
std::string Folder(const std::string& name) { return ProgramFolder(name, true, true, true); }

// What the edit window writes into an item: a trim, a crop, an effect.
void EditItems(Window& w) {
    // Needs three items; with fewer, at() throws. Each item gets a different kind of edit, so a
    // value that came back on the wrong item would show.
    TDVDItem& trimmed = w.Item(0);
    trimmed.TrimStart = 500'000;
    trimmed.TrimEnd = 1'500'000;
    TDVDItem& cropped = w.Item(1);
    cropped.CropEnabled = true;
    // The order is left, right, top, bottom: 152 and 110 are read back later as Right and Bottom,
    // inside the 160x120 picture.
    cropped.CropRect = {8, 152, 10, 110};
    TDVDItem& effected = w.Item(2);
    effected.Brightness = 40;
    effected.OldFilm = 3;
    effected.Checked = false;
}

// True only once the edits are in the file. A list saved after the adding but before the edits
// also has three items, yet fails on the values. A missing or half-written file parses to an empty
// object, so it has no items and gives false.
bool SavedWithEdits(const std::string& path) {
    const QJsonObject root =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(path))).object();
    const QJsonArray items = root["items"].toArray();
    return items.size() == 3 && items[0]["choices"]["TrimStart"].toInt() == 500'000 &&
           items[1]["choices"]["CropEnabled"].toBool() &&
           items[2]["choices"]["Brightness"].toInt() == 40;
}

// Run in a child of the test: the window adds three items, the user's edits
// go onto them, and it waits to be killed.
TEST(SavedList, DISABLED_WindowThatIsKilled) {
    // The folder comes through the environment, which survives the exec in the parent test. The
    // DISABLED_ prefix keeps this endless test out of an ordinary run.
    const char* dir = std::getenv("QV_SAVEDLIST_DIR");
    ASSERT_NE(dir, nullptr);
    Window w(dir);
    ASSERT_TRUE(w.started);
    w.Add(Clips());
    ASSERT_EQ(w.Count(), 3);
    EditItems(w);
    // No handler says the items changed: the window finds it out by itself.
    for (;;) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
}

TEST(SavedList, ComesBackAfterTheProgramIsKilled) {
    const std::string dir = Folder("killed");
    const QStringList clips = Clips();  // made before the child needs them
    const std::string path = dir + joblist::kFileName;
    const pid_t child = fork();
    if (child == 0) {
        setenv("QV_SAVEDLIST_DIR", dir.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Starts this same test binary afresh, so the child's application shares no state with the
        // parent's.
        execl("/proc/self/exe", "savedlist_test", "--gtest_also_run_disabled_tests",
              "--gtest_filter=SavedList.DISABLED_WindowThatIsKilled", static_cast<char*>(nullptr));
        // Reached only if the exec fails. The parent then sees the child end and reports it,
        // instead of waiting out the two minutes.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    const auto end = Clock::now() + std::chrono::seconds(120);
    int status = 0;
    bool exited = false;
    while (!SavedWithEdits(path) && Clock::now() < end) {
        // WNOHANG gives 0 while the child runs and its pid once it has ended. That call also reaps
        // it, so the pid must not be signalled afterwards; the check of `exited` comes before the
        // kill for this reason.
        if (waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            break;
        }
        QThread::msleep(50);
    }
    ASSERT_FALSE(exited) << "the window ended by itself, status " << status;
    // Also reached when the time ran out, so the child is not left running before the test fails
    // below.
    ASSERT_EQ(kill(child, SIGKILL), 0);
    // Waits until the child is really gone, so it cannot write to the folder while the next window
    // reads it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Read once more after the kill: the file must be whole now, not only at the moment the loop
    // saw it.
    ASSERT_TRUE(SavedWithEdits(path)) << "not saved within two minutes";

    Window again(dir);
    ASSERT_TRUE(again.started);
    ASSERT_EQ(again.Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(again.Item(i).SourceFile, clips[i].toStdString());
    EXPECT_EQ(again.Item(0).TrimStart, 500'000);
    EXPECT_EQ(again.Item(0).TrimEnd, 1'500'000);
    EXPECT_TRUE(again.Item(1).CropEnabled);
    EXPECT_EQ(again.Item(1).CropRect.Right, 152);
    EXPECT_EQ(again.Item(1).CropRect.Bottom, 110);
    EXPECT_EQ(again.Item(2).Brightness, 40);
    EXPECT_EQ(again.Item(2).OldFilm, 3);
    EXPECT_TRUE(again.Item(0).Checked);
    EXPECT_FALSE(again.Item(2).Checked) << "checks come back as they were";
    EXPECT_EQ(again.form->Thumbnails().Count(), 3u);
    // 160x120 brought to a width of 50 gives a height of 37.5, here 38.
    EXPECT_EQ(again.form->Thumbnails().Of(again.Item(0)).size(), QSize(50, 38));
    // isHidden() asks about the panel itself; isVisible() would also be false if merely the window
    // around it were not shown.
    EXPECT_TRUE(again.form->findChild<QWidget*>("LOGO_panel")->isHidden());
    EXPECT_TRUE(again.dialogs.messages.empty());
}

TEST(SavedList, ASourceGoneSinceIsMarkedAndABrokenFileKeptAside) {
    const std::string dir = Folder("gone");
    // A copy in a folder of its own, since it is removed below and the other tests still use the
    // red clip.
    const std::string gone = testsupport::FreshDir("savedlist_gone") + "/moved.mp4";
    fs::copy_file(Clip("red", "red"), gone);
    {
        Window w(dir);
        ASSERT_TRUE(w.started);
        w.Add({QString::fromStdString(Clip("green", "green")), QString::fromStdString(gone)});
        ASSERT_EQ(w.Count(), 2);
        w.form->SaveJobList();
    }
    fs::remove(gone);
    {
        Window w(dir);
        ASSERT_TRUE(w.started);
        ASSERT_EQ(w.Count(), 2) << "kept, not dropped";
        EXPECT_EQ(w.Item(1).ProgressText, joblist::kSourceMissingText);
        EXPECT_FALSE(w.Item(1).Checked);
        ASSERT_EQ(w.dialogs.messages.size(), 1u);
        EXPECT_TRUE(w.dialogs.messages[0].contains(QString::fromStdString(gone)));
    }
    // Replaces the saved list with JSON cut off in the middle. The temporary stream closes at the
    // end of the statement, so the text is written before the next window starts.
    std::ofstream(dir + joblist::kFileName) << "{\"format\": \"qovinta-joblist\", \"vers";
    Window w(dir);
    ASSERT_TRUE(w.started);
    EXPECT_EQ(w.Count(), 0);
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_TRUE(w.dialogs.messages[0].contains("not JSON")) << w.dialogs.messages[0].toStdString();
    EXPECT_TRUE(fs::exists(dir + joblist::kFileName + ".broken-1"));
}

TEST(SavedList, ClearAsksAndUndoBringsTheItemsBack) {
    Window w(Folder("undo"));
    ASSERT_TRUE(w.started);
    w.Add(Clips());
    ASSERT_EQ(w.Count(), 3);
    // An edit made after the adding: it can only come back if Undo restores the item itself and
    // does not add its file anew.
    w.Item(1).Brightness = 25;
    const std::vector<std::string> before = w.Sources();
    EXPECT_FALSE(w.Action("Undo1")->isEnabled());

    // "Cancel": nothing goes.
    w.dialogs.okAnswer = false;
    w.form->Clear_buttonClick();
    EXPECT_EQ(w.Count(), 3);
    ASSERT_EQ(w.dialogs.questions.size(), 1u);
    EXPECT_TRUE(w.dialogs.questions[0].contains("Remove all 3 items from the list?"));

    w.dialogs.okAnswer = true;
    w.form->Clear_buttonClick();
    EXPECT_EQ(w.Count(), 0);
    EXPECT_EQ(w.form->Thumbnails().Count(), 0u);
    EXPECT_TRUE(w.Action("Undo1")->isEnabled()) << "on the empty list too";
    w.form->Undo1Click();
    EXPECT_EQ(w.Sources(), before);
    EXPECT_EQ(w.Item(1).Brightness, 25);
    EXPECT_EQ(w.form->Thumbnails().Count(), 3u);
    EXPECT_TRUE(w.form->findChild<QWidget*>("LOGO_panel")->isHidden());
    EXPECT_TRUE(w.Action("Delete1")->isEnabled());
    EXPECT_FALSE(w.Action("Undo1")->isEnabled()) << "one removal, one undo";

    // The Delete key removes the highlighted item; Undo puts it back in its place.
    w.SelectRow(1);
    // Emits the shortcut's signal directly, so the test needs neither keyboard focus nor an active
    // window.
    w.form->findChild<QShortcut*>("DeleteKey")->activated();
    ASSERT_EQ(w.Count(), 2);
    EXPECT_EQ(w.Sources(), (std::vector<std::string>{before[0], before[2]}));
    w.form->Undo1Click();
    EXPECT_EQ(w.Sources(), before);
    EXPECT_EQ(w.form->CurrentIndex(), 1);

    // Rows picked with Ctrl+click go together, and come back together.
    for (int row : {0, 2}) {
        QWidget* view = w.form->ListView();
        const QPoint at(100, row * 118 + 20);
        QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::ControlModifier);
        QCoreApplication::sendEvent(view, &press);
    }
    ASSERT_EQ(w.form->ListView()->Selection().size(), 2u);
    w.form->Delete1Click();
    EXPECT_EQ(w.Sources(), (std::vector<std::string>{before[1]}));
    EXPECT_TRUE(w.form->ListView()->Selection().empty());
    w.form->Undo1Click();
    EXPECT_EQ(w.Sources(), before);
}

TEST(SavedList, MoveUpAndDownChangeTheOrderAndAreSaved) {
    const std::string dir = Folder("move");
    std::vector<std::string> before;
    {
        Window w(dir);
        ASSERT_TRUE(w.started);
        w.Add(Clips());
        ASSERT_EQ(w.Count(), 3);
        before = w.Sources();
        // With red, green, blue as 0, 1, 2: moving the last up gives 0 2 1, then 2 0 1, and the
        // third call changes nothing. Moving row 1 down then gives 2 1 0, with the moved item at
        // row 2.
        w.SelectRow(2);
        w.form->MoveUp1Click();
        EXPECT_EQ(w.form->CurrentIndex(), 1) << "the moved item stays highlighted";
        w.form->MoveUp1Click();
        w.form->MoveUp1Click();  // already first
        EXPECT_EQ(w.Sources(), (std::vector<std::string>{before[2], before[0], before[1]}));
        w.SelectRow(1);
        w.form->MoveDown1Click();
        EXPECT_EQ(w.Sources(), (std::vector<std::string>{before[2], before[1], before[0]}));
        w.form->SaveJobList();
    }
    Window w(dir);
    EXPECT_EQ(w.Sources(), (std::vector<std::string>{before[2], before[1], before[0]}));
    EXPECT_EQ(w.form->CurrentIndex(), 2);
}

TEST(MyProfilesMenu, ThePanelIsKeptUnderANameAndComesBackOnTheItems) {
    const std::string dir = Folder("myprofiles");
    Window w(dir);
    ASSERT_TRUE(w.started);
    w.Add({Clips()[0]});
    ASSERT_EQ(w.Count(), 1);
    auto* size = w.form->findChild<QComboBox*>("Video_size1");
    QString entry;
    // Looks for a size other than the one shown, so that choosing it is a real change.
    for (int i = 0; i < size->count() && entry.isEmpty(); ++i)
        if (size->itemText(i).contains('*') && size->itemText(i) != size->currentText())
            entry = size->itemText(i);
    ASSERT_FALSE(entry.isEmpty());
    ChooseEntry(size, entry);
    const QString chosen = size->currentText();
    // Noted before the target changes, to compare with what the kept profile brings back.
    const int base = w.Item(0).ProfileIndex;
    const int32_t width = w.Item(0).OutputWidth;

    w.dialogs.textAnswers = {"Small one"};
    w.form->SaveMyProfileClick();
    ASSERT_NE(w.form->MyProfiles().Find("Small one"), nullptr);
    EXPECT_EQ(w.form->MyProfiles().Find("Small one")->Texts.Size, chosen.toStdString());
    EXPECT_TRUE(fs::exists(dir + myprofiles::kFileName));

    // Another target, then the kept one again.
    const int other = base == 0 ? 1 : 0;
    w.form->ProfileChosen(other, "Video");
    ASSERT_EQ(w.Item(0).ProfileIndex, other);
    w.form->ApplyMyProfileClick("Small one");
    EXPECT_EQ(w.Item(0).ProfileIndex, base);
    EXPECT_EQ(w.Item(0).OutputExt, w.form->Catalogue()[base].Extension);
    EXPECT_EQ(w.Item(0).OutputWidth, width);
    EXPECT_EQ(size->currentText(), chosen) << "the panel shows it";

    // The profile bar's right button opens them.
    QWidget* bar = w.form->ProfileBar();
    QMouseEvent right(QEvent::MouseButtonRelease, QPointF(50, 10),
                      bar->mapToGlobal(QPointF(50, 10)), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &right);
    EXPECT_TRUE(w.form->MyProfilesMenu()->isVisible());
    w.form->MyProfilesMenu()->hide();

    w.form->FillMyProfilesMenu();
    QStringList captions;
    for (QAction* a : w.form->MyProfilesMenu()->actions()) captions << a->text();
    EXPECT_TRUE(captions.contains("Save as my profile..."));
    EXPECT_TRUE(captions.contains("Small one"));

    // Answers are used up one per question: "Small one" went to the save, this one goes to the
    // rename.
    w.dialogs.textAnswers = {"Tiny"};
    w.form->RenameMyProfileClick("Small one");
    EXPECT_NE(w.form->MyProfiles().Find("Tiny"), nullptr);
    const std::string exported = testsupport::FreshDir("myprofiles_export_win") + "/mine.json";
    w.dialogs.saveAnswer = QString::fromStdString(exported);
    w.form->ExportMyProfilesClick();
    ASSERT_TRUE(fs::exists(exported));
    w.dialogs.okAnswer = true;
    w.form->DeleteMyProfileClick("Tiny");
    // The list must be empty before the import, so that the one profile found afterwards can only
    // come from the exported file.
    EXPECT_TRUE(w.form->MyProfiles().All().empty());
    w.dialogs.fileAnswer = QString::fromStdString(exported);
    w.form->ImportMyProfilesClick();
    ASSERT_EQ(w.form->MyProfiles().All().size(), 1u);
    EXPECT_EQ(w.form->MyProfiles().All()[0].Name, "Tiny");
    EXPECT_EQ(w.dialogs.messages.back(), "1 profile(s) added to My profiles.");
    // Kept for the next start.
    myprofiles::TMyProfiles again(dir + myprofiles::kFileName);
    EXPECT_TRUE(again.Load().empty());
    EXPECT_EQ(again.All().size(), 1u);
}

}  // namespace
