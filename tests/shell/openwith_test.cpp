// Files given on the command line: of the first start (they reach the job
// list) and of a later start (handed to the running copy over its socket).
// A later start, also while the first copy is busy and the machine loaded,
// always ends cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "tests/shell/shellfixture.h"

namespace fs = std::filesystem;
using namespace shelltest;
using Clock = std::chrono::steady_clock;

namespace {

std::string Clip(const std::string& name) {
    return testsupport::MakeMedia("openwith_" + name + ".mp4",
                                  "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
                                  "-f lavfi -i sine=duration=1 -pix_fmt yuv420p -c:v libx264 "
                                  "-c:a aac -shortest");
}

using testsupport::RunUntil;

// The guard's lock and socket live in a temporary folder of the test's own,
// so no copy of the program running elsewhere on the machine takes part.
struct PrivateTemp {
    PrivateTemp() {
        App();
        // One per test: CTest runs them side by side.
        dir = testsupport::FreshDir(std::string("openwith_tmp_") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        old = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir.c_str());
    }
    ~PrivateTemp() {
        if (old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", old);
    }
    std::string dir;
    QByteArray old;
};

}  // namespace

TEST(OpenWith, FilesFromTheCommandLine) {
    const QString here = QDir::currentPath();
    struct Case {
        QStringList arguments;
        QStringList files;
    } cases[] = {
        {{"Brenlowe"}, {}},
        {{"Brenlowe", "/v/a.mp4", "b c.mkv"}, {"/v/a.mp4", here + "/b c.mkv"}},
        {{"Brenlowe", "-platform", "offscreen", "--style=fusion", "-reverse", "/v/a.mp4"},
         {"/v/a.mp4"}},
        {{"Brenlowe", "--", "-odd.mp4", "--"}, {here + "/-odd.mp4", here + "/--"}},
        {{"Brenlowe", "file:///v/with%20space.mp4", "http://host/x.mp4"}, {"/v/with space.mp4"}},
        {{"Brenlowe", "/v/../v/./a.mp4", ""}, {"/v/a.mp4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilesFromArguments(c.arguments), c.files) << c.arguments.join(' ').toStdString();
}

TEST(OpenWith, ALaterStartHandsItsFilesOver) {
    PrivateTemp temp;
    const QString name = "QovintaOpen" + QString::number(QCoreApplication::applicationPid());
    SingleInstance first(name);
    ASSERT_TRUE(first.TryBecomeFirst());
    int raised = 0;
    std::vector<QStringList> received;
    QObject::connect(&first, &SingleInstance::RaiseRequested, [&] { ++raised; });
    QObject::connect(&first, &SingleInstance::FilesRequested,
                     [&](const QStringList& f) { received.push_back(f); });

    const QStringList odd = {"/v/a b.mp4", QString::fromUtf8("/v/\xC3\xA9t\xC3\xA9.mkv"),
                             "/v/new\nline.avi", "/v/100%.mov", "/v/file x.mp4"};
    std::atomic<bool> sent{false};
    std::thread later([&] {
        SingleInstance second(name);
        if (!second.TryLock()) sent = second.AskFirstToRaise(odd);
    });
    ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
    later.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(raised, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], odd);

    // Without files it only raises.
    std::thread plain([&] { SingleInstance(name).AskFirstToRaise(); });
    ASSERT_TRUE(RunUntil([&] { return raised == 2; }));
    plain.join();
    EXPECT_EQ(received.size(), 1u);
}

// The real program as a second start, again and again, while the first copy
// does not answer for a while and two threads keep the processor busy. Half
// of the starts have no display: a start that made its window (or drew its
// pictures) before knowing it is second would abort there.
TEST(OpenWith, ASecondStartOfTheProgramEndsCleanlyUnderLoad) {
    PrivateTemp temp;
    SingleInstance first("Marrowick");
    ASSERT_TRUE(first.TryBecomeFirst());
    std::vector<QStringList> received;
    QObject::connect(&first, &SingleInstance::FilesRequested,
                     [&](const QStringList& f) { received.push_back(f); });
    const std::string clip = Clip("second");

    std::atomic<bool> loading{true};
    std::atomic<unsigned long> spun{0};
    std::vector<std::thread> load;
    for (int n = 0; n < 2; ++n)
        load.emplace_back([&] {
            unsigned long spin = 0;
            while (loading) spin = spin * 3 + 1;
            spun += spin;  // keeps the loop from being dropped
        });

    constexpr int kStarts = 5;
    for (int n = 0; n < kStarts; ++n) {
        const std::string errFile = temp.dir + "/second" + std::to_string(n) + ".err";
        const pid_t pid = fork();
        if (pid == 0) {
            // A relative name, from the clip's folder, as a file manager may give.
            if (chdir(fs::path(clip).parent_path().c_str()) != 0) _exit(126);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, 2);
            // Every other start has no display at all: a later start must
            // not need one, since it makes no window before knowing it is
            // second.
            if (n % 2 == 0) {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                setenv("QT_QPA_PLATFORM", "xcb", 1);
            } else {
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
            }
            const std::string program = std::string(QV_BIN_DIR) + "/Brenlowe";
            const std::string file = fs::path(clip).filename().string();
            execl(program.c_str(), "Brenlowe", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        // The first copy is busy: it reads nothing for a while.
        if (n % 2 == 0) QThread::msleep(1500);
        int status = -1;
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the second start did not end";
                break;
            }
            if (n % 2 == 1) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        std::ifstream in(errFile);
        const std::string err((std::istreambuf_iterator<char>(in)), {});
        EXPECT_TRUE(WIFEXITED(status))
            << "start " << n << " ended by signal " << WTERMSIG(status) << ": " << err;
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "start " << n << ": " << err;
        }
        EXPECT_EQ(err.find("QFontDatabase"), std::string::npos) << err;
    }
    loading = false;
    for (auto& t : load) t.join();
    ASSERT_TRUE(RunUntil([&] { return received.size() == kStarts; }));
    for (const QStringList& files : received)
        EXPECT_EQ(files, QStringList{QString::fromStdString(clip)});
}

TEST(OpenWith, FilesReachTheJobListOfTheRunningWindow) {
    PrivateTemp temp;
    const std::string dir = ProgramFolder("openwith", true, true, true);
    RecordingDialogs dialogs;
    TForm1 form(dir, dialogs);
    ASSERT_TRUE(form.Startup()) << form.StartupFailure().toStdString();

    // The first start's own files, as main() gives them.
    const QString a = QString::fromStdString(Clip("a"));
    form.OpenFiles(FilesFromArguments({"Brenlowe", a}));
    ASSERT_EQ(form.JobList().size(), 1u);
    EXPECT_EQ(form.JobList()[0]->SourceFile, a.toStdString());

    // A later start's files, over the socket as main() connects it; while a
    // dialog is open they wait, then come.
    SingleInstance guard("Marrowick");
    ASSERT_TRUE(guard.TryBecomeFirst());
    QObject::connect(&guard, &SingleInstance::FilesRequested, &form, &TForm1::OpenFiles);
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    const QString b = QString::fromStdString(Clip("b"));
    std::thread later([&] { SingleInstance("Marrowick").AskFirstToRaise({b}); });
    const auto until = Clock::now() + std::chrono::milliseconds(1500);
    RunUntil([&] { return Clock::now() > until; });
    later.join();
    EXPECT_EQ(form.JobList().size(), 1u) << "nothing is added under an open dialog";
    modal.close();
    ASSERT_TRUE(RunUntil([&] { return form.JobList().size() == 2; }));
    EXPECT_EQ(form.JobList()[1]->SourceFile, b.toStdString());
    EXPECT_TRUE(dialogs.messages.empty());
}
