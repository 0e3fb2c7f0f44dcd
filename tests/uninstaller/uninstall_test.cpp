// The install and Vantrel: cmake --install into a temporary prefix with a
// temporary home, the desktop entry checked by desktop-file-validate, then
// the removal with a stand-in answering the questions, and the lists that
// must not remove anything they should not.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/testmedia.h"
#include "uninstaller/remover.h"
#include "uninstaller/uninstallform.h"
#include "uninstaller/uninstalllist.h"

namespace fs = std::filesystem;
using uninstall::IUninstallDialogs;
using uninstall::TFormUninstall;

namespace {

// Hands out the one QApplication of the process, made on the first call. The temp folder is set
// before it in the same first call, so the folder carries the name of whichever test called first.
// Widgets need the application, so a test calls this, directly or through HandMadeFolder, before
// it builds a form.
QApplication& App() {
    // The converter's lock that Vantrel takes lives in a folder of this test's own.
    static const bool privateTemp = [] {
        // One per test: CTest runs them side by side.
        const std::string temp =
            testsupport::FreshDir(std::string("uninstall_tmp_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The last argument overwrites a TMPDIR inherited from the shell; processes started later
        // by the test inherit the new value too.
        setenv("TMPDIR", temp.c_str(), 1);
        return true;
    }();
    (void)privateTemp;
    // QApplication takes argc by reference and goes on using argv, so both must live as long as it
    // does; hence the statics rather than locals.
    static int argc = 1;
    static char name[] = "uninstall_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Records each question and message as "title: text" and answers without showing a window. A test
// hands it to the form and afterwards compares the recorded lists whole, so a missing, extra or
// reordered message fails the test as well as a wrong one.
struct StandInDialogs : IUninstallDialogs {
    bool AskYesNo(QWidget*, const QString& text, const QString& title) override {
        questions.push_back(title.toStdString() + ": " + text.toStdString());
        return yes;
    }
    void ShowMessage(QWidget*, const QString& text, const QString& title, Icon icon) override {
        messages.push_back(title.toStdString() + ": " + text.toStdString());
        icons.push_back(icon);
    }
    // The answer to every question; a test that wants a refusal sets it before Start().
    bool yes = true;
    std::vector<std::string> questions, messages;
    std::vector<Icon> icons;
};

// These texts are compared byte for byte with what StandInDialogs recorded, "Tip" being the title,
// so a change of wording in the program must be made here as well.
const std::string kQuestion =
    "Tip: Are you sure you want to completely remove Qovinta and all of it's components?";
const std::string kSuccess = "Tip: Qovinta was successfully removed from your computer.";
const std::string kListError = "Tip: Uninstall error!";
// The literal is split after the escapes because a hex escape takes every hex digit that follows:
// joined up, the "C" of "Can't" would be read as part of the last byte.
const std::string kRunning =
    "Tip: Qovinta Runing\xEF\xBC\x8C"
    "Can't Uninstall!";

// Makes missing parent folders and replaces an existing file. The stream is a temporary, so the
// file is closed by the end of the statement and the next step sees its full contents.
void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as "", so comparing the result with a non-empty text also
// proves that the file is still there.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path below `dir`, relative, folders with a trailing '/'.
std::set<std::string> Tree(const std::string& dir) {
    std::set<std::string> paths;
    // A missing folder gives an empty set; the recursive iterator below would throw on it.
    if (!fs::exists(dir)) return paths;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it) {
        std::string rel = fs::relative(it->path(), dir).string();
        // is_directory() follows links, so the second check keeps a link to a folder from being
        // marked as a folder. The iterator does not descend into such links either.
        if (it->is_directory() && !it->is_symlink()) rel += "/";
        paths.insert(rel);
    }
    return paths;
}

// Installs into `prefix` with `home` as the home folder; the install's output.
int Install(const std::string& prefix, const std::string& home, std::string* output = nullptr) {
    // XDG_DATA_HOME is dropped so that an inherited value cannot take the place of the data folder
    // under `home`, where the tests look for the desktop entry and icons. Standard error is folded
    // into the output, which a failed assertion then prints.
    const std::string command = "env -u XDG_DATA_HOME HOME=" + testsupport::ShellQuote(home) + " " +
                                testsupport::ShellQuote(QV_CMAKE_COMMAND) + " --install " +
                                testsupport::ShellQuote(QV_BUILD_DIR) + " --prefix " +
                                testsupport::ShellQuote(prefix) + " 2>&1";
    return testsupport::RunCommand(command, output);
}

// Runs the window as Vantrel does, from the start to its end.
void Uninstall(TFormUninstall& form) {
    form.SetPauseScale(0.01);
    // A false return means the form refused or failed before removing anything, so there is no
    // tick to run; tests then look at Failed() and the recorded messages.
    if (!form.Start()) return;
    // Calls the tick directly instead of waiting for the timer. The removal is finished when this
    // returns, which is why callers can check Done() and the disk at once.
    form.Timer1Timer();
}

// A program folder made by hand, with a desktop entry that names it.
struct HandMadeFolder {
    // Lays out root/prefix/ as the program folder and root/home/.local/share as the data folder.
    // `dir` ends with a slash, so tests append names to it directly. The entry's TryExec and Exec
    // both name this folder's Brenlowe, which makes it this copy's entry; a test wanting a foreign
    // one overwrites it.
    explicit HandMadeFolder(const std::string& name) {
        App();
        root = testsupport::FreshDir("uninstall_" + name);
        dir = root + "/prefix/";
        dataHome = root + "/home/.local/share";
        entry = dataHome + "/applications/Qovintix.desktop";
        fs::create_directories(dir);
        Write(entry, "[Desktop Entry]\nType=Application\nName=Qovinta\nTryExec=" + dir +
                         "Brenlowe\nExec=\"" + dir + "Brenlowe\" %F\n");
    }
    // Puts the valid header before `lines`, each of which must bring its own newline. An empty
    // argument gives a header-only list, which is valid and has no entries.
    void List(const std::string& lines) {
        Write(dir + "Uninstall.txt", "Qovinta Uninstall\n" + lines);
    }
    std::string root, dir, dataHome, entry;
    // The form writes its records into this very object, so the folder must outlive the form;
    // tests declare the folder first, and the form is then destroyed first.
    StandInDialogs dialogs;
};

}  // namespace

// Runs a real install of the build tree twice. The first round checks the files, list, desktop
// entry and icons, then removes with a user's video in the folder; the second removes without it,
// so that the program folder and its empty parent can go.
TEST(Install, LaysOutTheProgramFolderAndVantrelRemovesItAll) {
    App();
    const std::string root = testsupport::FreshDir("uninstall_full");
    // The prefix's parents hold nothing else: the walk upwards takes the
    // empty parent and stops there, leaving the grandparent.
    const std::string prefix = root + "/apps/tools/qovinta";
    const std::string home = root + "/home";
    fs::create_directories(home + "/Videos");
    Write(home + "/Videos/mine.txt", "the user's");
    std::string output;
    ASSERT_EQ(Install(prefix, home, &output), 0) << output;

    // The program folder is the build's runnable folder plus the list.
    std::set<std::string> built = Tree(QV_BIN_DIR);
    for (auto it = built.begin(); it != built.end();) {
        // A build folder that has been used may hold outputs and settings that the install leaves
        // out. Only the contents are dropped: "OutputVideo/a.mp4" goes from the set, while
        // "OutputVideo/" itself stays and must be installed.
        const bool inOutput = (it->rfind("OutputVideo/", 0) == 0 && *it != "OutputVideo/") ||
                              (it->rfind("OutputPicture/", 0) == 0 && *it != "OutputPicture/");
        const bool userMade = *it == "Se001.ini" || inOutput;
        it = userMade ? built.erase(it) : std::next(it);
    }
    std::set<std::string> installed = Tree(prefix);
    // erase() returns the number removed, so this both proves that the list was installed and
    // takes it out before the comparison, the build folder having none.
    ASSERT_TRUE(installed.erase("Uninstall.txt"));
    EXPECT_EQ(installed, built);
    EXPECT_TRUE(installed.count("Brenlowe") && installed.count("Vantrel") &&
                installed.count("qvconvert"));
    EXPECT_TRUE(installed.count("Data/libdvddec.so") && installed.count("data/oldfilm.dat"));

    // The list: header, files, the settings file, the list, folders deepest
    // first, the program folder.
    std::vector<std::string> lines;
    std::istringstream list(Read(prefix + "/Uninstall.txt"));
    for (std::string line; std::getline(list, line);) lines.push_back(line);
    // Guards front() and back() below, and leaves room for at least one entry between the header
    // and the closing line.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Qovinta Uninstall");
    EXPECT_EQ(lines.back(), "<SDIR>" + prefix);
    std::set<std::string> listedFiles, listedDirs;
    // Skips the header and the last line, which were checked above.
    for (size_t n = 1; n + 1 < lines.size(); ++n) {
        if (lines[n].rfind("<DIR>", 0) == 0) {
            // Cuts the 5 characters of "<DIR>", the prefix and its slash, then adds the trailing
            // slash Tree() uses: "<DIR>" + prefix + "/Data" becomes "Data/".
            listedDirs.insert(lines[n].substr(5 + prefix.size() + 1) + "/");
        } else {
            EXPECT_TRUE(listedDirs.empty()) << "files come before folders: " << lines[n];
            listedFiles.insert(lines[n].substr(prefix.size() + 1));
        }
    }
    std::set<std::string> expectedFiles, expectedDirs;
    for (const std::string& p : Tree(prefix))
        (p.back() == '/' ? expectedDirs : expectedFiles).insert(p);
    // The settings file is listed although the install does not make it, so that one written later
    // by the program is removed too. The list file is already in the expected set through Tree(),
    // since it must name itself.
    expectedFiles.insert("Se001.ini");
    EXPECT_EQ(listedFiles, expectedFiles);
    EXPECT_EQ(listedDirs, expectedDirs);

    // The desktop entry passes the desktop's own check and starts this copy.
    const std::string data = home + "/.local/share";
    const std::string entry = data + "/applications/Qovintix.desktop";
    std::string validate;
    EXPECT_EQ(testsupport::RunCommand(
                  "desktop-file-validate " + testsupport::ShellQuote(entry) + " 2>&1", &validate),
              0)
        << validate;
    EXPECT_EQ(validate.find("error"), std::string::npos) << validate;
    const std::string text = Read(entry);
    EXPECT_NE(text.find("Exec=\"" + prefix + "/Brenlowe\" %F\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=video/x-msvideo;"), std::string::npos) << text;
    EXPECT_NE(text.find("video/mp4;"), std::string::npos) << text;
    for (const char* size : uninstall::kIconSizes) {
        const std::string icon = data + "/icons/hicolor/" + size + "/apps/qovinta.png";
        std::string dims;
        // ffprobe reads the PNG as a one-picture stream and prints its sides as "width,height".
        // For a size of "48x48" the part before the 'x' is "48", so the expected line is "48,48".
        ASSERT_EQ(testsupport::RunCommand(
                      "ffprobe -v error -show_entries stream=width,height -of csv=p=0 " +
                          testsupport::ShellQuote(icon),
                      &dims),
                  0)
            << icon;
        const std::string side = std::string(size).substr(0, std::string(size).find('x'));
        EXPECT_EQ(dims, side + "," + side + "\n") << icon;
    }

    // What the program and the user make later.
    Write(prefix + "/Se001.ini", "[Setup]\nSnap=JPEG\n");
    Write(prefix + "/OutputVideo/clip.mp4", "the user's video");
    // The home as it was before the install, but for the data folder the
    // install had to make.
    std::set<std::string> homeBefore = {"Videos/", "Videos/mine.txt", ".local/", ".local/share/"};

    StandInDialogs dialogs;
    TFormUninstall form(prefix + "/", "Vantrel", data, dialogs);
    QPushButton* cancel = form.findChild<QPushButton*>("Button1");
    ASSERT_NE(cancel, nullptr);
    // Starts as true so that the later check also fails if the single shot never ran.
    bool cancelWasEnabled = true;
    // Once removal has begun, "Cancel" is disabled and closing waits.
    QTimer::singleShot(0, &form, [&] {
        // Runs while Uninstall() below is at work, as the form handles events during the removal.
        // The click on the disabled button and the close request must both leave the removal to
        // finish, which Done() confirms afterwards.
        cancelWasEnabled = cancel->isEnabled();
        cancel->click();
        form.close();
    });
    Uninstall(form);
    EXPECT_FALSE(cancelWasEnabled);
    EXPECT_TRUE(form.Done());
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{kQuestion});
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{kSuccess});

    // Everything installed is gone; the user's video and its folder stay,
    // and so does the program folder holding them.
    EXPECT_EQ(Tree(prefix), (std::set<std::string>{"OutputVideo/", "OutputVideo/clip.mp4"}));
    EXPECT_EQ(Read(prefix + "/OutputVideo/clip.mp4"), "the user's video");
    EXPECT_FALSE(fs::exists(entry));
    for (const char* size : uninstall::kIconSizes)
        EXPECT_FALSE(fs::exists(data + "/icons/hicolor/" + size + "/apps/qovinta.png"));
    // The set names no folder below .local/share, so the folders that held the desktop entry and
    // the icons must be gone too, not just the files in them.
    EXPECT_EQ(Tree(home), homeBefore);
    EXPECT_EQ(Read(home + "/Videos/mine.txt"), "the user's");

    // Without the user's video a second install and removal leave nothing of
    // the program folder, take its empty parent and stop there.
    ASSERT_EQ(Install(prefix, home, &output), 0) << output;
    // The folder OutputVideo/ is left empty, so its own <DIR> line can now remove it.
    fs::remove_all(prefix + "/OutputVideo/clip.mp4");
    StandInDialogs again;
    TFormUninstall second(prefix + "/", "Vantrel", data, again);
    Uninstall(second);
    EXPECT_TRUE(second.Done());
    EXPECT_FALSE(fs::exists(prefix));
    EXPECT_FALSE(fs::exists(root + "/apps/tools")) << "the prefix's parent, left empty";
    EXPECT_TRUE(fs::exists(root + "/apps")) << "never above the prefix's parent";
}

// A list without entries is still a valid list, unlike an empty file. The desktop entry goes
// because it names this folder, not because it is listed; Brenlowe is not listed and stays.
TEST(Vantrel, AHeaderOnlyListRemovesOnlyTheDesktopEntry) {
    HandMadeFolder f("header_only");
    f.List("");
    Write(f.dir + "Brenlowe", "program");
    TFormUninstall form(f.dir, "Vantrel", f.dataHome, f.dialogs);
    Uninstall(form);
    EXPECT_TRUE(form.Done());
    EXPECT_FALSE(fs::exists(f.entry));
    EXPECT_TRUE(fs::exists(f.dir + "Brenlowe"));
    EXPECT_EQ(f.dialogs.messages, std::vector<std::string>{kSuccess});
}

// The entry has the expected file name but its TryExec names a program in another folder, so it
// belongs to that copy. Leaving it is no failure: the run still ends as done.
TEST(Vantrel, AnotherCopysDesktopEntryStays) {
    HandMadeFolder f("other_entry");
    Write(f.entry,
          "[Desktop Entry]\nType=Application\nName=Qovinta\nTryExec=/opt/elsewhere/Brenlowe\n");
    f.List("");
    TFormUninstall form(f.dir, "Vantrel", f.dataHome, f.dialogs);
    Uninstall(form);
    EXPECT_TRUE(form.Done());
    EXPECT_TRUE(fs::exists(f.entry));
}

TEST(Vantrel, FoldersStillHoldingFilesStayAndFilesListedTwiceGoOnce) {
    HandMadeFolder f("dir_full");
    Write(f.dir + "Data/kept.bin", "x");
    Write(f.dir + "a.txt", "a");
    Write(f.dir + "b.txt", "b");
    f.List("<DIR>" + f.dir + "Data\n" + f.dir + "a.txt\n" + f.dir + "a.txt\n" + f.dir + "b.txt\n");
    TFormUninstall form(f.dir, "Vantrel", f.dataHome, f.dialogs);
    Uninstall(form);
    EXPECT_TRUE(form.Done());
    EXPECT_EQ(f.dialogs.messages, std::vector<std::string>{kSuccess});
    EXPECT_EQ(Tree(f.dir), (std::set<std::string>{"Data/", "Data/kept.bin", "Uninstall.txt"}));
    EXPECT_EQ(Read(f.dir + "Data/kept.bin"), "x");
}

// Each way out of the folder gets its own target under outside/ with its own text, so a failed
// check shows which way was followed. Skipped entries must not end the run either.
TEST(Vantrel, EntriesLeadingOutOfTheFolderAreLeftAlone) {
    HandMadeFolder f("outside");
    const std::string out = f.root + "/outside/";
    Write(out + "parent.txt", "by dots");
    Write(out + "absolute.txt", "by path");
    Write(out + "linked.txt", "by link");
    Write(out + "through/inner.txt", "through a linked folder");
    Write(out + "hard.txt", "hard linked");
    fs::create_directories(out + "empty");
    // With the program folder at root/prefix, this sibling's path starts with the same characters;
    // a plain text comparison without the separating slash would take it for a folder inside.
    fs::create_directories(f.root + "/prefix-sibling");
    fs::create_symlink(out + "linked.txt", f.dir + "link.txt");
    fs::create_symlink(out + "through", f.dir + "through");
    // Both names share one file's data. Removing the name inside the folder is right, but
    // truncating or overwriting the file first would destroy the contents seen under the outside
    // name.
    fs::create_hard_link(out + "hard.txt", f.dir + "hard.txt");
    Write(f.dir + "own.txt", "ours");
    // The lines lead out by "..", by absolute path, by a linked file and through a linked folder,
    // then come the hard link, a relative name and folder lines for outside folders. The "x<DIR>"
    // line is invalid as its tag is not at the start, so own.txt is removed by the last line,
    // which also proves that the run got that far.
    f.List(f.dir + "../outside/parent.txt\n" + out + "absolute.txt\n" + f.dir + "link.txt\n" +
           f.dir + "through/inner.txt\n" + f.dir + "hard.txt\n" + "relative.txt\n" + "<DIR>" + out +
           "empty\n" + "<SDIR>" + out + "empty\n" + "<DIR>" + f.dir + "../prefix-sibling\n" +
           "x<DIR>" + f.dir + "own.txt\n" + f.dir + "own.txt\n");
    TFormUninstall form(f.dir, "Vantrel", f.dataHome, f.dialogs);
    Uninstall(form);
    ASSERT_TRUE(form.Done());
    EXPECT_EQ(Read(out + "parent.txt"), "by dots");
    EXPECT_EQ(Read(out + "absolute.txt"), "by path");
    EXPECT_EQ(Read(out + "linked.txt"), "by link");
    EXPECT_TRUE(fs::is_symlink(f.dir + "link.txt")) << "a link leading out is skipped";
    EXPECT_EQ(Read(out + "through/inner.txt"), "through a linked folder");
    EXPECT_EQ(Read(out + "hard.txt"), "hard linked") << "another name's data is never emptied";
    EXPECT_FALSE(fs::exists(f.dir + "hard.txt")) << "the name inside the folder goes";
    EXPECT_TRUE(fs::is_directory(out + "empty"));
    EXPECT_TRUE(fs::is_directory(f.root + "/prefix-sibling"));
    EXPECT_FALSE(fs::exists(f.dir + "own.txt"));
}

TEST(Vantrel, ABadListOrARefusalRemovesNothing) {
    struct Case {
        const char* what;
        const char* list;  // nullptr: no list at all
        const char* programName;
        bool yes;
        std::vector<std::string> questions, messages;
        bool failed;
    } cases[] = {
        {"wrong header",
         "Qovinta Uninstal\nFILE\n",
         "Vantrel",
         true,
         {kQuestion},
         {kListError},
         true},
        {"empty list", "", "Vantrel", true, {kQuestion}, {kListError}, true},
        {"no list", nullptr, "Vantrel", true, {kQuestion}, {kListError}, true},
        {"answered No", "Qovinta Uninstall\nFILE\n", "Vantrel", false, {kQuestion}, {}, false},
        {"other name: no question, bad list",
         "Uninstall\n",
         "Vantrel-copy",
         false,
         {},
         {kListError},
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        HandMadeFolder f("bad_list" + std::to_string(n++));
        Write(f.dir + "Brenlowe", "program");
        std::string list = c.list ? c.list : "";
        // The folder's path is known only once the case's folder is made, so the table holds FILE
        // in its place. The lists with a FILE line name a real file, which would be lost if the
        // refusal did not hold.
        for (size_t at; (at = list.find("FILE")) != std::string::npos;)
            list.replace(at, 4, f.dir + "Brenlowe");
        if (c.list) Write(f.dir + "Uninstall.txt", list);
        // Taken after all files are written and from the root, so it covers the desktop entry in
        // the home folder as well as the program folder.
        const std::set<std::string> before = Tree(f.root);
        f.dialogs.yes = c.yes;
        TFormUninstall form(f.dir, c.programName, f.dataHome, f.dialogs);
        EXPECT_FALSE(form.Start()) << c.what;
        EXPECT_EQ(form.Failed(), c.failed) << c.what;
        EXPECT_EQ(f.dialogs.questions, c.questions) << c.what;
        EXPECT_EQ(f.dialogs.messages, c.messages) << c.what;
        EXPECT_EQ(Tree(f.root), before) << c.what;
    }
    // A folder in the list's place reads as no list.
    HandMadeFolder f("list_folder");
    fs::create_directories(f.dir + "Uninstall.txt");
    TFormUninstall form(f.dir, "Vantrel", f.dataHome, f.dialogs);
    EXPECT_FALSE(form.Start());
    EXPECT_EQ(f.dialogs.messages, std::vector<std::string>{kListError});
}

TEST(Vantrel, AnotherNameAsksNothingAndCancelBeforeTheStartRemovesNothing) {
    HandMadeFolder f("cancel");
    Write(f.dir + "a.txt", "a");
    f.List(f.dir + "a.txt\n");
    TFormUninstall form(f.dir, "Vantrel-copy", f.dataHome, f.dialogs);
    ASSERT_TRUE(form.Start());
    EXPECT_TRUE(f.dialogs.questions.empty());
    // Comes after a successful Start() but before the first tick, the last moment at which
    // cancelling still leaves everything in place.
    form.CancelClick();
    form.Timer1Timer();  // a tick already on its way does nothing
    EXPECT_TRUE(form.Aborted());
    EXPECT_FALSE(form.Done());
    EXPECT_TRUE(fs::exists(f.dir + "a.txt"));
    EXPECT_TRUE(fs::exists(f.entry));
    EXPECT_TRUE(f.dialogs.messages.empty());
}

// A process whose program is Brenlowe of the folder stands for the converter.
TEST(Vantrel, ARunningConverterOfThisFolderStopsTheRemoval) {
    HandMadeFolder f("running");
    // A copied binary is needed here: for a running script, /proc/<pid>/exe would name its
    // interpreter and not the file in this folder.
    fs::copy_file("/bin/sleep", f.dir + "Brenlowe");
    f.List(f.dir + "Brenlowe\n");
    const std::string elsewhere = f.root + "/elsewhere/";
    fs::create_directories(elsewhere);
    fs::copy_file("/bin/sleep", elsewhere + "Brenlowe");

    // Starts `program` as a child that sleeps 30 s, so it ends by itself if the test stops early.
    // When exec fails the child leaves through _exit(), which skips the exit handlers and buffers
    // it shares with the test process.
    auto start = [](const std::string& program) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl(program.c_str(), "Brenlowe", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    auto stop = [](pid_t pid) {
        // The wait after the kill reaps the child; until then it would remain in the process table
        // as a zombie.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    };

    // Until exec has run, the child's /proc entry still shows the test program, and the form could
    // miss the converter. The loop below polls up to 200 times at 10 ms, about 2 s.
    const pid_t here = start(f.dir + "Brenlowe");
    // Its program shows once exec has run.
    for (int i = 0;
         i < 200 && fs::read_symlink("/proc/" + std::to_string(here) + "/exe").string() !=
                        fs::canonical(f.dir + "Brenlowe").string();
         ++i)
        usleep(10000);
    {
        TFormUninstall form(f.dir, "Vantrel", f.dataHome, f.dialogs);
        EXPECT_FALSE(form.Start());
        EXPECT_TRUE(form.Failed());
        EXPECT_EQ(f.dialogs.messages, std::vector<std::string>{kRunning});
        EXPECT_TRUE(fs::exists(f.dir + "Brenlowe"));
        EXPECT_TRUE(fs::exists(f.entry));
    }
    stop(here);

    // A converter of another folder does not hold this one back.
    const pid_t other = start(elsewhere + "Brenlowe");
    StandInDialogs dialogs;
    TFormUninstall form(f.dir, "Vantrel", f.dataHome, dialogs);
    Uninstall(form);
    stop(other);
    EXPECT_TRUE(form.Done());
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{kSuccess});
    EXPECT_FALSE(fs::exists(f.dir + "Brenlowe"));
}

TEST(UninstallList, ReadsTagsAndLinesAsTheInstallWritesThem) {
    using Kind = uninstall::TListEntry::Kind;
    // After the header come seven lines, one entry each: a file with a CRLF ending, a folder, a
    // folder with the upward walk, then four invalid ones: text before a tag, a blank line, a tag
    // without a path and a tag in mid-line. Invalid lines keep their place in the result, and the
    // final newline adds no entry.
    auto list = uninstall::ParseUninstallList(
        "Qovinta Uninstall\r\n/p/a\r\n<DIR>/p/d\n<SDIR>/p\nx<DIR>/p/e\n\n<DIR>\n/p/<SDIR>x\n");
    ASSERT_TRUE(list);
    const std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::File, "/p/a"}, {Kind::Folder, "/p/d"}, {Kind::FolderUpwards, "/p"},
        {Kind::Invalid, ""},  {Kind::Invalid, ""},    {Kind::Invalid, ""},
        {Kind::Invalid, ""}};
    ASSERT_EQ(list->size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ((*list)[n].kind, expected[n].first) << n;
        // For an invalid entry only the kind matters; its path is not part of the contract.
        if (expected[n].first != Kind::Invalid) {
            EXPECT_EQ((*list)[n].path, expected[n].second) << n;
        }
    }
    // The header must be the first line and match in case, or there is no list at all. The header
    // alone, even without a newline, gives a list of no entries.
    EXPECT_FALSE(uninstall::ParseUninstallList(""));
    EXPECT_FALSE(uninstall::ParseUninstallList("qovinta uninstall\n"));
    EXPECT_FALSE(uninstall::ParseUninstallList("\nQovinta Uninstall\n"));
    EXPECT_EQ(uninstall::ParseUninstallList("Qovinta Uninstall")->size(), 0u);

    // `self` says whether the folder itself counts as inside. Paths are judged by their text
    // alone, with dots resolved and whole names compared: "/opt/q/a/../../q/b" becomes "/opt/q/b"
    // and is inside, "/opt/q/../x" becomes "/opt/x" and is not, and "/opt/qa/b" only shares
    // leading letters with "/opt/q". A relative path is never inside in these cases.
    struct Inside {
        const char* folder;
        const char* path;
        bool self, inside;
    } cases[] = {
        {"/opt/q/", "/opt/q/a", false, true},     {"/opt/q/", "/opt/q", false, false},
        {"/opt/q/", "/opt/q/", true, true},       {"/opt/q", "/opt/qa/b", false, false},
        {"/opt/q/", "/opt/q/../x", false, false}, {"/opt/q/", "/opt/q/a/../../q/b", false, true},
        {"/opt/q/", "a/b", false, false},         {"/opt/q/", "/opt/q/./a/", false, true},
        {"/", "/etc/passwd", false, true},        {"/opt/q/", "//opt/q/a", false, true},
    };
    for (const Inside& c : cases)
        EXPECT_EQ(uninstall::LexicallyInside(c.folder, c.path, c.self), c.inside)
            << c.folder << " " << c.path;
}

// With the converter's German translation loaded the window and its messages
// are German; without it they are the English ones.
TEST(Vantrel, SpeaksTheTranslationWhereOneIsLoaded) {
    App();
    // Builds a new form on each call, so its texts are made under whatever translation is
    // installed at that moment. The label and button are read before the removal, and the tuple
    // holds copies because the folder and its records end with the call.
    const auto run = [](const std::string& name) {
        HandMadeFolder f(name);
        f.List("");
        TFormUninstall form(f.dir, "Vantrel", f.dataHome, f.dialogs);
        const QString heading = form.findChild<QLabel*>("Label1")->text();
        const QString cancel = form.findChild<QPushButton*>("Button1")->text();
        Uninstall(form);
        EXPECT_TRUE(form.Done());
        return std::tuple{heading, cancel, f.dialogs.messages};
    };
    const auto [heading, cancel, messages] = run("english");
    EXPECT_EQ(heading, "Uninstall Status");
    EXPECT_EQ(cancel, "Cancel");
    EXPECT_EQ(messages, std::vector<std::string>{kSuccess});

    QTranslator german;
    ASSERT_TRUE(german.load(QLocale(QLocale::German, QLocale::Germany), "qovinta", "_",
                            QStringLiteral(QV_BIN_DIR "/translations")));
    QCoreApplication::installTranslator(&german);
    const auto [deHeading, deCancel, deMessages] = run("german");
    // Removed before the checks, so that a failure there cannot leave German texts behind for
    // other tests in this process, which compare with the English ones.
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(deHeading, "Stand der Deinstallation");
    EXPECT_EQ(deCancel, "Abbrechen");
    EXPECT_EQ(deMessages,
              std::vector<std::string>{"Hinweis: Qovinta wurde von Ihrem Computer entfernt."});
}
