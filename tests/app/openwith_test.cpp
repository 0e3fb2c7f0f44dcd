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
#include <QLocalSocket>
#include <QThread>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "tests/app/shellfixture.h"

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

// The real program started as a later start with `clip` given by its
// relative name from the clip's folder, as a file manager may give it; its
// standard error goes to `errFile`. With `display` false it has no display
// at all (QT_QPA_PLATFORM=xcb with no DISPLAY), else the offscreen one.
pid_t StartSecond(const std::string& clip, const std::string& errFile, bool display) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(fs::path(clip).parent_path().c_str()) != 0) _exit(126);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    if (!display) {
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

// Its exit status, waiting at most `bound` (then it is killed and the test
// fails); `pump` lets this process's events run meanwhile.
int WaitForEnd(pid_t pid, std::chrono::seconds bound, bool pump) {
    int status = -1;
    const auto end = Clock::now() + bound;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the second start did not end";
            break;
        }
        if (pump) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return status;
}

// The guard's lock and socket belong to a temporary folder of the test's
// own, so no copy of the program running elsewhere on the machine takes
// part. Its name is long, as under a build at a deep path: far more than the
// 107 bytes a socket's file name may have.
struct PrivateTemp {
    PrivateTemp() {
        App();
        // One per test: CTest runs them side by side.
        dir =
            testsupport::FreshDir(std::string("openwith_tmp_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "/src-0123456789abcdef0123456789abcdef01234567/build/with-a-long-temporary-folder";
        fs::create_directories(dir);
        EXPECT_GT(dir.size(), 120u);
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
        // Every other start has no display at all: a later start must not
        // need one, since it makes no window before knowing it is second.
        const pid_t pid = StartSecond(clip, errFile, n % 2 == 1);
        ASSERT_GT(pid, 0);
        // The first copy is busy: it reads nothing for a while.
        if (n % 2 == 0) QThread::msleep(1500);
        const int status = WaitForEnd(pid, std::chrono::seconds(60), n % 2 == 1);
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

// A first copy still starting (it holds the lock but listens only after a
// while) and then too busy to read: the later start keeps trying and its
// files arrive.
TEST(OpenWith, ALaterStartWaitsForAFirstCopyStillStarting) {
    PrivateTemp temp;
    const QString name = "QovintaSlow" + QString::number(QCoreApplication::applicationPid());
    SingleInstance first(name);
    ASSERT_TRUE(first.TryLock());
    std::vector<QStringList> received;
    QObject::connect(&first, &SingleInstance::FilesRequested,
                     [&](const QStringList& f) { received.push_back(f); });
    std::atomic<bool> done{false};
    SingleInstance::THandOver result = SingleInstance::THandOver::NoAnswer;
    std::thread later([&] {
        SingleInstance second(name);
        result = second.HandOver({"/v/late.mp4"});
        done = true;
    });
    QThread::msleep(2500);  // starting: no socket yet
    ASSERT_TRUE(first.Listen());
    QThread::msleep(1500);  // busy: the event loop reads nothing
    ASSERT_TRUE(RunUntil([&] { return done && !received.empty(); }));
    later.join();
    EXPECT_EQ(result, SingleInstance::THandOver::Delivered);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], QStringList{"/v/late.mp4"});
}

// No first copy to hand over to: a later start takes its place when the
// lock comes free, and says so when the holder never answers; a message cut
// short counts for nothing.
TEST(OpenWith, AHandOverThatCannotHappenIsReported) {
    PrivateTemp temp;
    const QString name = "QovintaDeaf" + QString::number(QCoreApplication::applicationPid());
    {
        auto holder = std::make_unique<SingleInstance>(name);
        ASSERT_TRUE(holder->TryLock());  // never listens
        SingleInstance second(name);
        const auto start = Clock::now();
        EXPECT_EQ(second.HandOver({"/v/a.mp4"}, std::chrono::milliseconds(1500)),
                  SingleInstance::THandOver::NoAnswer);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1400)) << "it kept trying";
        std::thread release([&] {
            QThread::msleep(500);
            holder.reset();
        });
        EXPECT_EQ(second.HandOver({"/v/a.mp4"}), SingleInstance::THandOver::TookOver);
        release.join();
        EXPECT_FALSE(SingleInstance(name).TryLock()) << "the later start holds the lock now";
    }
    EXPECT_TRUE(UndeliveredText({"/v/a.mp4", "/v/b c.mkv"}).contains("/v/a.mp4\n/v/b c.mkv"));

    SingleInstance first(name);
    ASSERT_TRUE(first.TryBecomeFirst());
    int heard = 0;
    QObject::connect(&first, &SingleInstance::FilesRequested, [&] { ++heard; });
    QObject::connect(&first, &SingleInstance::RaiseRequested, [&] { ++heard; });
    QLocalSocket cut;
    cut.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    cut.connectToServer(first.ServerName());
    ASSERT_TRUE(cut.waitForConnected(30000));
    cut.write("raise\nfile %2Fv%2Fhalf.mp4\n");
    cut.waitForBytesWritten(30000);
    cut.disconnectFromServer();
    const auto until = Clock::now() + std::chrono::milliseconds(800);
    RunUntil([&] { return Clock::now() > until; });
    EXPECT_EQ(heard, 0);
}

// The real program, with a running copy that never answers: it keeps
// trying for a while, then ends with a failure status, naming the files
// (no screen here, so no box).
TEST(OpenWith, TheProgramNamesTheFilesItCouldNotHandOver) {
    PrivateTemp temp;
    SingleInstance deaf("Marrowick");
    ASSERT_TRUE(deaf.TryLock());
    const std::string clip = Clip("lost");
    const std::string errFile = temp.dir + "/lost.err";
    const auto start = Clock::now();
    const pid_t pid = StartSecond(clip, errFile, false);
    ASSERT_GT(pid, 0);
    const int status = WaitForEnd(pid, std::chrono::seconds(120), false);
    std::ifstream in(errFile);
    const std::string err((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find(clip), std::string::npos) << err;
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(10)) << "it gave up early";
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
