// What a batch leaves in its output folder when things go wrong around it:
// an interrupted qvconvert, temporaries of writers that died, folders that
// cannot be written or are gone. Outputs are checked with ffprobe.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "catalogue/catalogue.h"
#include "conversion/outputfolder.h"
#include "media/ffdecoder.h"
#include "media/partfile.h"
#include "media/resumefolder.h"
#include "sources/fileimport.h"
#include "sources/joblistfile.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::FileNames;
using testsupport::ShellQuote;

namespace {

// A process that has ended (and was reaped), so its pid runs no more.
long DeadPid() {
    // The child leaves through _exit, so it runs none of the exit handlers and flushes none of the
    // buffers it inherited from the test process.
    pid_t child = fork();
    if (child == 0) _exit(0);
    // Until it is waited for, an ended child stays in the process table as a zombie and its pid
    // still counts as taken.
    waitpid(child, nullptr, 0);
    return child;
}

// A name counts only when ReadPartFileName can parse it, so the signal tests can poll this to
// learn that a conversion has begun writing.
bool HasPartFile(const std::string& dir) {
    for (const auto& name : FileNames(dir))
        if (media::ReadPartFileName(name)) return true;
    return false;
}

// The placeholder is the inode number of the empty file that holds the output's name; the default
// 0 is for tests that create no such file.
media::TPartName DeadWriter(unsigned serial, unsigned long long placeholder = 0) {
    return {{DeadPid(), 1234567}, serial, placeholder};
}

// "é" is two bytes, "字" three: cuts must not split them.
TEST(PartFiles, NamesStayWithinTheLimitAndNameTheirWriter) {
    struct Case {
        std::string name;
        size_t bytes;
    };
    const std::string twoByte = "é", threeByte = "字";
    // The loops stop at the first size that reaches the bound: longTwo grows from 248 to 250
    // bytes, longThree from 252 to 255. With ".mp4" they are 254 and 259 bytes, so one is just
    // under the 255 bytes a file name may have and the other is already over before any suffix is
    // added.
    std::string longTwo, longThree;
    while (longTwo.size() < 249) longTwo += twoByte;
    while (longThree.size() < 254) longThree += threeByte;
    // Pid, start and serial are as large as they get on 64-bit Linux, and the placeholder needs
    // more than 32 bits. This makes a long suffix, which leaves little room for the stem, and
    // shows that no field is narrowed on the way back.
    const media::TPartName written{{4194303, 18446744073709551615ull}, 4294967295u, 1ull << 40};
    for (const Case& c : {Case{"clip.mp4", 8}, Case{longTwo + ".mp4", longTwo.size() + 4},
                          Case{longThree + ".mp4", longThree.size() + 4}}) {
        const std::string part = media::PartFilePath("/out/" + c.name, written);
        const std::string name = fs::path(part).filename().string();
        EXPECT_LE(name.size(), 255u) << c.bytes;
        const auto read = media::ReadPartFileName(name);
        // The fields are read through this result below, so the test must stop here when the name
        // does not parse.
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(read->Writer.Pid, written.Writer.Pid);
        EXPECT_EQ(read->Writer.Start, written.Writer.Start);
        EXPECT_EQ(read->Serial, written.Serial);
        EXPECT_EQ(read->Placeholder, written.Placeholder);
        EXPECT_EQ(fs::path(part).parent_path(), "/out");
        // Whole characters only: the name reads back as valid UTF-8 in Qt.
        const std::string stem = name.substr(0, name.rfind(".qvpart"));
        // What stands before the marker must be a prefix of the wanted name: it may be shortened
        // but not altered.
        EXPECT_EQ(c.name.compare(0, stem.size(), stem), 0);
        // The first byte cut off must not be a UTF-8 continuation byte, which has the form
        // 10xxxxxx. "é" is C3 A9: a cut between the two would leave A9 next, and A9 & C0 is 80.
        // For an uncut name the index hits the terminating zero, which passes.
        EXPECT_TRUE(stem.empty() ||
                    (static_cast<unsigned char>(c.name[stem.size()]) & 0xC0) != 0x80);
    }
    // Names a user may well have, and ours with a changed digit: none is ours.
    std::string forged = fs::path(media::PartFilePath("/out/clip.mp4", written)).filename();
    // Flipping the lowest bit turns a digit into its neighbour, 0 into 1 or 8 into 9, so the name
    // keeps its form and only its content stops matching.
    forged[forged.rfind('-') - 1] ^= 1;
    for (const std::string& other :
         {std::string("clip.mp4"), std::string("a.qvpart"), std::string("a.qvpart12"),
          std::string("a.qvpartx-1"), std::string("a.qvpart12-"), std::string("a.qvpart0-1"),
          std::string("notes.txt.qvpart999999-1"), forged})
        EXPECT_FALSE(media::ReadPartFileName(other)) << other;
}

TEST(PartFiles, OnlyTemporariesThisProgramMadeOfEndedWritersAreRemoved) {
    const std::string dir = testsupport::FreshDir("stale_parts");
    const std::string stale = media::PartFilePath(dir + "/a.mp4", DeadWriter(1));
    const std::string live = media::PartFilePath(dir + "/b.mp4", {media::ThisWriter(), 1, 0});
    // A process that now has the dead writer's number is another one.
    const media::TPartName reused{{getpid(), media::ThisWriter().Start + 1}, 2, 0};
    const std::string reusedPid = media::PartFilePath(dir + "/f.mp4", reused);
    const std::string decoy = dir + "/notes.txt.qvpart999999-1";
    for (const std::string& f : {stale, live, reusedPid, dir + "/c.mp4", dir + "/d.qvpart", decoy})
        std::ofstream(f) << "x";
    fs::create_directories(dir + "/sub");
    // This one is as stale as a.mp4's, so only its place in a subfolder can keep it.
    std::ofstream(media::PartFilePath(dir + "/sub/e.mp4", DeadWriter(1))) << "x";

    // Directory order is unspecified, hence the sort before comparing with the expected list.
    auto removed = media::RemoveStalePartFiles(dir);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{stale, reusedPid}));
    EXPECT_TRUE(fs::exists(live)) << "its writer still runs";
    EXPECT_TRUE(fs::exists(dir + "/c.mp4"));
    EXPECT_TRUE(fs::exists(dir + "/d.qvpart"));
    EXPECT_TRUE(fs::exists(decoy)) << "a user's file named like a temporary";
    EXPECT_EQ(FileNames(dir + "/sub").size(), 1u) << "only the folder itself is cleared";
}

// A writer that died holding names leaves their reservations (and the
// temporary of one it was making); the next run's clean-up takes them, not
// the reservations of a writer that runs, nor a user's look-alike.
TEST(PartFiles, ReservationsOfEndedWritersAreRemoved) {
    const std::string dir = testsupport::FreshDir("stale_reservations");
    pid_t child = fork();
    if (child == 0) {
        media::TOutputReservation held(dir + "/dead.mp4", "");
        std::ofstream(held.NewPartPath()) << "half";
        // A reservation's own temporary, as a kill between its two steps leaves it.
        std::ofstream(media::PartFilePath(media::ReservationPath(dir + "/dead2.mp4"),
                                          {media::ThisWriter(), 9, 0}))
            << "1-2-x";
        _exit(0);  // no destructor gives anything back
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    media::TOutputReservation live(dir + "/live.mp4", "");
    const std::string decoy = dir + "/notes.mp4.qvname0123456789abcdef";
    std::ofstream(decoy) << "1-1-0123456789abcdef\n";
    const std::vector<std::string> before = FileNames(dir);
    EXPECT_EQ(before.size(), 5u);
    auto removed = media::RemoveStalePartFiles(dir);
    EXPECT_EQ(removed.size(), 3u);
    std::vector<std::string> kept = FileNames(dir);
    EXPECT_EQ(kept, (std::vector<std::string>{
                        fs::path(media::ReservationPath(live.Path())).filename().string(),
                        fs::path(decoy).filename().string()}));
    EXPECT_FALSE(fs::exists(dir + "/dead.mp4"));
}

// A segmented output's spans sit in a folder named as a temporary with no
// reserved name in it; a dead writer's goes with what is in it.
TEST(PartFiles, ADeadWritersSpanFolderGoesWithItsSpans) {
    const std::string dir = testsupport::FreshDir("stale_span_folders");
    const std::string dead = media::PartFilePath(dir + "/a.webm", DeadWriter(5));
    const std::string live = media::PartFilePath(dir + "/b.webm", {media::ThisWriter(), 6, 0});
    const std::string users = dir + "/c.webm.qvpart1-2-3-0-0";
    for (const std::string& folder : {dead, live, users}) {
        fs::create_directories(folder);
        std::ofstream(folder + "/span0.mp4") << "x";
    }
    EXPECT_EQ(media::RemoveStalePartFiles(dir), std::vector<std::string>{dead});
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live + "/span0.mp4")) << "its writer still runs";
    EXPECT_TRUE(fs::exists(users + "/span0.mp4")) << "a folder whose name proves nothing";
}

// A writer that died leaves its temporary and the empty file that held the
// output's name; a file that took the name since is someone else's.
TEST(PartFiles, TheNameADeadWriterHeldGoesWhileItIsStillItsEmptyFile) {
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced);
        const std::string dir =
            testsupport::FreshDir("stale_placeholder_" + std::to_string(replaced));
        const std::string out = dir + "/clip.mp4";
        // The temporary stream closes at the end of the statement, leaving an empty file whose
        // inode can be read next.
        std::ofstream(out).flush();
        struct stat st {};
        ASSERT_EQ(stat(out.c_str(), &st), 0);
        const std::string part = media::PartFilePath(out, DeadWriter(3, st.st_ino));
        std::ofstream(part) << "half";
        if (replaced) {
            // The new file may be given the inode number just freed; then only its content tells
            // it from the placeholder.
            fs::remove(out);
            std::ofstream(out) << "the user's";
        }
        // The list names the temporary alone, even in the round where the empty file is removed
        // with it.
        EXPECT_EQ(media::RemoveStalePartFiles(dir), std::vector<std::string>{part});
        EXPECT_EQ(fs::exists(out), replaced);
    }
}

// A writer killed but not yet collected by its parent holds nothing: the
// next run takes the name it had reserved.
TEST(PartFiles, AKilledWriterNotYetCollectedRunsNoMore) {
    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    std::string start;
    for (int tries = 0; tries < 1000 && start.empty(); ++tries) {
        std::ifstream in("/proc/" + std::to_string(child) + "/stat");
        std::string stat;
        std::getline(in, stat);
        std::istringstream fields(stat.substr(stat.rfind(')') + 1));
        std::string field;
        for (int i = 3; i <= 22 && fields >> field; ++i) {
        }
        start = field;
    }
    const media::TPartWriter writer{child, std::stoull(start)};
    EXPECT_TRUE(media::WriterRuns(writer));
    kill(child, SIGKILL);
    // Dead, not yet collected.
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream in("/proc/" + std::to_string(child) + "/stat");
        std::string stat;
        std::getline(in, stat);
        if (stat.find(") Z") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(media::WriterRuns(writer));
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(media::WriterRuns(writer));
}

TEST(OutputFolder, AMissingFolderIsMadeAndAnUnwritableOneSaysWhy) {
    const std::string base = testsupport::FreshDir("outfolder");
    // An empty string means the folder can be used; anything else is the reason it cannot.
    EXPECT_EQ(PrepareOutputFolder(base + "/gone/deeper"), "");
    EXPECT_TRUE(fs::is_directory(base + "/gone/deeper"));
    EXPECT_EQ(FileNames(base + "/gone/deeper").size(), 0u)
        << "the write check leaves nothing behind";

    // A plain file can neither serve as the folder nor have one made below it, and root is refused
    // here just the same.
    std::ofstream(base + "/file") << "x";
    EXPECT_NE(PrepareOutputFolder(base + "/file"), "");
    EXPECT_NE(PrepareOutputFolder(base + "/file/below"), "");
    EXPECT_NE(PrepareOutputFolder(""), "");
    EXPECT_EQ(OutputFolderMessage("/a/b", "Permission denied"),
              "Cannot write into the output folder \"/a/b\": Permission denied");
}

// A read-only bind mount stops root too, which access bits do not. Each test
// mounts its own folder: ctest runs them side by side.
class ReadOnlyFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            testsupport::FreshDir(std::string("readonly_out_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "no bind mounts here";
        mounted = true;
        if (mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            GTEST_SKIP() << "no read-only remount here";
    }
    void TearDown() override {
        if (mounted) umount(dir.c_str());
    }
    std::string dir;
    bool mounted = false;
};

TEST_F(ReadOnlyFolder, TheCheckGivesTheSystemsReason) {
    EXPECT_EQ(PrepareOutputFolder(dir), "Read-only file system");
}

// A restored item cut short offers to go on only where its spans wait.
TEST(OutputFolder, AnItemCutShortSaysResumeWhereItsSpansWait) {
    const std::string dir = testsupport::FreshDir("outfolder_resumable");
    const auto catalogue = LoadCatalogue(std::string(QV_BIN_DIR) + "/format.dat");
    int profile = -1;
    for (size_t i = 0; i < catalogue.formats.size() && profile < 0; ++i)
        if (catalogue.formats[i].Extension == ".mp4" && catalogue.formats[i].Width > 0)
            profile = static_cast<int>(i);
    ASSERT_GE(profile, 0);
    const std::string clip = testsupport::MakeMedia(
        "outputs_resumable.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -pix_fmt yuv420p -c:v libx264");
    media::TFFDecoder decoder;
    TJobList list;
    for (int n = 0; n < 3; ++n) {
        list.push_back(ImportVideoFile(decoder, clip, catalogue.formats[profile], profile, n + 1));
        ASSERT_TRUE(list.back());
        list.back()->OutputName = "item" + std::to_string(n);
        list.back()->Progress = 62;
        list.back()->ProgressText = joblist::StoppedText(62);
    }
    list[2]->Progress = 0;  // never begun
    list[2]->ProgressText.clear();
    TBatchValues batch;
    batch.OutputFolder = dir;
    for (int n : {0, 2}) {
        TDVDItem scratch = *list[n];
        const std::string output =
            BuildOutputPlan(scratch, ItemBatchValues(batch, *list[n])).Output.FileName;
        ASSERT_EQ(fs::path(output).parent_path(), fs::path(dir)) << output;
        media::ResumeFolder kept({output, media::HashHex(output), 40000, {{0, 25, 0, 1000000}}},
                                 false);
    }
    MarkResumable(list, batch);
    EXPECT_EQ(list[0]->ProgressText, "Stopped at 62 % \u2014 Resume");
    EXPECT_EQ(list[1]->ProgressText, "Stopped at 62 %") << "nothing of it waits";
    EXPECT_EQ(list[2]->ProgressText, "");
}

struct CliRun {
    int status;
    std::string err;
};

std::string Qvconvert() { return ShellQuote(std::string(QV_BIN_DIR) + "/qvconvert"); }

CliRun RunQvconvert(const std::string& args) {
    CliRun r;
    // The order of the redirections matters: standard error goes to the captured stream first,
    // then standard output is dropped. Swapped, both would end in /dev/null.
    r.status = testsupport::RunCommand(Qvconvert() + " " + args + " 2>&1 >/dev/null", &r.err);
    return r;
}

// Gives the position in the catalogue that the tests pass to -p: the first .mp4 format with a
// fixed width, or -1 when there is none.
int Mp4Profile() {
    auto catalogue = LoadCatalogue(std::string(QV_BIN_DIR) + "/format.dat");
    for (size_t i = 0; i < catalogue.formats.size(); ++i)
        if (catalogue.formats[i].Extension == ".mp4" && catalogue.formats[i].Width > 0)
            return static_cast<int>(i);
    return -1;
}

std::string Clip(const std::string& name, int seconds, const std::string& size) {
    return testsupport::MakeMedia(
        name, "-f lavfi -i testsrc=size=" + size + ":rate=25:duration=" + std::to_string(seconds) +
                  " -f lavfi -i sine=duration=" + std::to_string(seconds) +
                  " -ac 2 -pix_fmt yuv420p -c:v mpeg4 -c:a libmp3lame -shortest");
}

TEST_F(ReadOnlyFolder, QvconvertStopsWithOneMessage) {
    const std::string a = Clip("outputs_a.avi", 1, "160x120"),
                      b = Clip("outputs_b.avi", 2, "160x120");
    CliRun r = RunQvconvert("-p " + std::to_string(Mp4Profile()) + " --out " + ShellQuote(dir) +
                            " " + ShellQuote(a) + " " + ShellQuote(b));
    EXPECT_EQ(r.status, 1);
    // The whole error text is compared, so with two sources a message for each file would fail
    // here.
    EXPECT_EQ(r.err, "qvconvert: Cannot write into the output folder \"" + dir +
                         "\": Read-only file system\n");
}

TEST(QvconvertFolders, AFolderDeletedBeforeTheRunIsMade) {
    const std::string base = testsupport::FreshDir("qv_gone");
    const std::string a = Clip("outputs_a.avi", 1, "160x120");
    CliRun r = RunQvconvert("-p " + std::to_string(Mp4Profile()) + " --out " +
                            ShellQuote(base + "/made") + " " + ShellQuote(a));
    EXPECT_EQ(r.status, 0) << r.err;
    auto probe =
        testsupport::Probe(base + "/made/" + fs::path(a).stem().string() + "_avi_Output_1.mp4");
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 1.0, 0.15);
}

TEST(QvconvertFolders, ADeadWritersTemporaryGoesWhenTheNextRunStarts) {
    const std::string out = testsupport::FreshDir("qv_stale");
    const std::string stale = media::PartFilePath(out + "/old.mp4", DeadWriter(7));
    const std::string live = media::PartFilePath(out + "/other.mp4", {media::ThisWriter(), 7, 0});
    std::ofstream(stale) << "half";
    std::ofstream(live) << "busy";
    const std::string a = Clip("outputs_a.avi", 1, "160x120");
    CliRun r = RunQvconvert("-p " + std::to_string(Mp4Profile()) + " --out " + ShellQuote(out) +
                            " " + ShellQuote(a));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
}

// qvconvert in the background, with its pid for signals.
pid_t StartQvconvert(const std::string& args) {
    pid_t child = fork();
    if (child == 0) {
        // With exec the shell is replaced by qvconvert, so the pid from fork is the converter's
        // own and signals reach it directly.
        execl("/bin/sh", "sh", "-c",
              ("exec " + Qvconvert() + " " + args + " >/dev/null 2>&1").c_str(), nullptr);
        // Reached only when the shell could not be started.
        _exit(127);
    }
    return child;
}

// Asks every 20 ms and gives up after two minutes. The condition is tested before the clock, so
// one that already holds succeeds at once.
bool WaitFor(const std::function<bool()>& done) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Reaps the child. A process killed by a signal gives -1, which keeps it apart from one that
// caught the signal and exited with a code.
int ExitStatus(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One short file finishes, a long one is being written when the signal comes.
TEST(QvconvertSignals, AStoppedRunLeavesOnlyFinishedOutputs) {
    const std::string shortClip = Clip("outputs_short.avi", 1, "160x120");
    const std::string longClip = Clip("outputs_long.avi", 40, "320x240");
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const std::string out = testsupport::FreshDir("qv_signal_" + std::to_string(sig));
        const std::string done =
            out + "/" + fs::path(shortClip).stem().string() + "_avi_Output_1.mp4";
        pid_t child = StartQvconvert("-p " + std::to_string(Mp4Profile()) + " --jobs 1 --out " +
                                     ShellQuote(out) + " " + ShellQuote(shortClip) + " " +
                                     ShellQuote(longClip));
        // The finished output appears under its name when it is published.
        ASSERT_TRUE(WaitFor([&] {
            // On error file_size returns the largest value, which is above 0, so a missing file is
            // ruled out by ec alone. The part file shows that the long clip is under way: with one
            // job it starts after the short one.
            std::error_code ec;
            return fs::file_size(done, ec) > 0 && !ec && HasPartFile(out);
        }));
        kill(child, sig);
        // 130 for SIGINT and 143 for SIGTERM, as exit codes: the program must end itself, since
        // dying of the signal would read as -1.
        EXPECT_EQ(ExitStatus(child), 128 + sig);
        // Both the long clip's temporary and the empty file holding its name must be gone.
        EXPECT_EQ(FileNames(out), std::vector<std::string>{fs::path(done).filename().string()});
        auto probe = testsupport::Probe(done);
        ASSERT_TRUE(probe);
        EXPECT_NEAR(probe->duration, 1.0, 0.15);
    }
}

// kill -9 in the middle of a batch: what it leaves are temporaries and name
// reservations that say they are ours and whose writer is gone, nothing
// under an output's name; the next run clears them and gets the names.
TEST(QvconvertSignals, AKilledBatchLeavesOnlyWhatTheNextRunClears) {
    const std::string longClip = Clip("outputs_long.avi", 40, "320x240");
    const std::string base = testsupport::FreshDir("qv_killed");
    const std::string in = base + "/in", out = base + "/out";
    fs::create_directories(in);
    fs::create_directories(out);
    std::string files;
    for (int i = 1; i <= 4; ++i) {
        const std::string f = in + "/f00" + std::to_string(i) + ".avi";
        fs::copy_file(longClip, f);
        files += " " + ShellQuote(f);
    }
    auto reservations = [&] {
        int n = 0;
        for (const auto& name : FileNames(out)) n += name.find(".qvname") != std::string::npos;
        return n;
    };
    pid_t child = StartQvconvert("-p " + std::to_string(Mp4Profile()) + " --jobs 3 --out " +
                                 ShellQuote(out) + files);
    ASSERT_TRUE(WaitFor([&] { return reservations() == 3 && HasPartFile(out); }));
    kill(child, SIGKILL);
    ExitStatus(child);
    const std::vector<std::string> left = FileNames(out);
    ASSERT_FALSE(left.empty());
    for (const auto& name : left) {
        SCOPED_TRACE(name);
        std::ifstream file(out + "/" + name);
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        const auto reservation = media::ReadReservation(name, text);
        EXPECT_TRUE(media::ReadPartFileName(name) || reservation) << "not recognisably ours";
        if (reservation) EXPECT_EQ(reservation->Pid, child);
    }
    // The next run, of the first file (now a short one), gets its own name.
    fs::remove(in + "/f001.avi");
    fs::copy_file(Clip("outputs_a.avi", 1, "160x120"), in + "/f001.avi");
    CliRun r = RunQvconvert("-p " + std::to_string(Mp4Profile()) + " --out " + ShellQuote(out) +
                            " " + ShellQuote(in + "/f001.avi"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileNames(out), std::vector<std::string>{"f001_avi_Output_1.mp4"});
    auto probe = testsupport::Probe(out + "/f001_avi_Output_1.mp4");
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 1.0, 0.15);
}

// Whether a signal sent to the whole process still waits to be taken.
bool SignalPending(pid_t child) {
    // ShdPnd is a hexadecimal mask in which signal n has bit n-1, so a waiting SIGINT reads as 2.
    // When the process is gone or the line is absent, nothing counts as pending.
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("ShdPnd:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16) != 0;
    return false;
}

// A second Ctrl-C ends the run at once, without waiting for its tasks: it
// still takes its temporaries and the names it held along.
TEST(QvconvertSignals, TwoQuickInterruptsLeaveNothingBehind) {
    const std::string longClip = Clip("outputs_long.avi", 40, "320x240");
    const std::string out = testsupport::FreshDir("qv_signal_twice");
    pid_t child = StartQvconvert("-p " + std::to_string(Mp4Profile()) + " --out " +
                                 ShellQuote(out) + " " + ShellQuote(longClip));
    ASSERT_TRUE(WaitFor([&] { return HasPartFile(out); }));
    kill(child, SIGINT);
    // Standard signals do not queue: a second SIGINT sent while the first is pending would merge
    // with it, and the program would see only one.
    ASSERT_TRUE(WaitFor([&] { return !SignalPending(child); }));
    kill(child, SIGINT);
    EXPECT_EQ(ExitStatus(child), 128 + SIGINT);
    EXPECT_EQ(FileNames(out), std::vector<std::string>{});
}

}  // namespace
