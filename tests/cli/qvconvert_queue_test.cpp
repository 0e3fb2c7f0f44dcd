// qvconvert --queue runs the list the window saves, each item to its own
// target; --watch converts each file that arrives in a folder once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "catalogue/catalogue.h"
#include "media/ffdecoder.h"
#include "profiles/myprofiles.h"
#include "sources/fileimport.h"
#include "sources/joblistfile.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::MakeMedia;
using testsupport::ShellQuote;
using Clock = std::chrono::steady_clock;

namespace {

// The bare path, without shell quotes. RunCli adds them for the shell, whereas the watch test
// hands the path to execl, where quotes would become part of the name.
std::string Qvconvert() { return std::string(QV_BIN_DIR) + "/qvconvert"; }

int RunCli(const std::string& args, std::string* err = nullptr) {
    // The counter and the test's name give each call a folder of its own, so a second run within
    // one test does not read the messages of the first.
    static int runs = 0;
    const std::string errFile =
        testsupport::FreshDir(std::string("queue_cli_err_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                              "_" + std::to_string(++runs)) +
        "/err.txt";
    const int status = testsupport::RunCommand(
        ShellQuote(Qvconvert()) + " " + args + " 2>" + ShellQuote(errFile), nullptr);
    // The text replaces what `err` held, so one string can serve several runs in a test.
    if (err) {
        std::ifstream in(errFile);
        std::stringstream s;
        s << in.rdbuf();
        *err = s.str();
    }
    return status;
}

// The file name carries `name` but not the length, so a name has to keep one length throughout: a
// is 3 s, b is 2 s and c is 1 s.
std::string Clip(const std::string& name, int seconds) {
    return MakeMedia(
        "queue_" + name + ".mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=" + std::to_string(seconds) +
            " -f lavfi -i sine=duration=" + std::to_string(seconds) +
            " -ac 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac -shortest");
}

// Loaded on first use and kept until the program ends, so references to its entries stay valid.
// Indexes into it serve as profile numbers.
const TCatalogue& Catalogue() {
    static const TCatalogue formats =
        LoadCatalogue(std::string(QV_BIN_DIR) + "/format.dat").formats;
    return formats;
}

// Returns the first entry of category 1 with this extension and a picture width, or -1. Tests
// check the result before they index the catalogue with it.
int ProfileOf(const std::string& extension) {
    const TCatalogue& formats = Catalogue();
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].Extension == extension && formats[i].Width > 0 && formats[i].Category == 1)
            return static_cast<int>(i);
    return -1;
}

// Imports the file with the program's own import code, so the source must exist at this moment.
// `profile` is used as an index and has to be valid. The item is ticked because the queue converts
// ticked items.
std::unique_ptr<TDVDItem> ItemOf(const std::string& path, int profile, int position) {
    media::TFFDecoder decoder;
    auto item = ImportVideoFile(decoder, path, Catalogue()[profile], profile, position);
    EXPECT_TRUE(item) << path;
    item->Checked = true;
    return item;
}

// Files with ".qvpart" in their name are still being written. Leaving them out lets the watch test
// wait for finished results.
std::vector<std::string> Outputs(const std::string& dir) {
    std::vector<std::string> files;
    for (const std::string& name : testsupport::FileNames(dir))
        if (name.find(".qvpart") == std::string::npos) files.push_back(dir + "/" + name);
    return files;
}

TEST(QvconvertQueue, RunsTheSavedItemsEachToItsOwnTargetAndNothingTwice) {
    const int mp4 = ProfileOf(".mp4"), avi = ProfileOf(".avi");
    ASSERT_GE(mp4, 0);
    ASSERT_GE(avi, 0);
    TJobList list;
    list.push_back(ItemOf(Clip("a", 3), mp4, 1));
    // Microseconds: 0.5 s to 2.5 s keeps 2 s of the 3 s clip. That equals the length of b, so one
    // expected duration fits both outputs.
    list.back()->TrimStart = 500'000;  // as the edit window leaves it
    list.back()->TrimEnd = 2'500'000;
    list.push_back(ItemOf(Clip("b", 2), avi, 2));
    list.push_back(ItemOf(Clip("c", 1), mp4, 3));
    list.back()->Checked = false;  // not to be converted
    const std::string dir = testsupport::FreshDir("queue_run");
    const std::string file = dir + "/Joblist.json", out = dir + "/out";
    fs::create_directories(out);
    // The keys have to be given before the list is written, since the test later compares the key
    // read back with the one in memory.
    joblist::GiveKeys(list);
    ASSERT_TRUE(joblist::WriteFileAtomically(file, joblist::JobListText(list, {})));

    std::string err;
    ASSERT_EQ(RunCli("--queue " + ShellQuote(file) + " --out " + ShellQuote(out), &err), 0) << err;
    const std::vector<std::string> outputs = Outputs(out);
    // Three items were saved, but c is not ticked, so two files are expected.
    ASSERT_EQ(outputs.size(), 2u) << err;
    std::set<std::string> extensions;
    for (const std::string& output : outputs) {
        auto probe = testsupport::Probe(output);
        ASSERT_TRUE(probe) << output;
        extensions.insert(fs::path(output).extension().string());
        EXPECT_NEAR(probe->duration, 2.0, 0.15) << output;  // the trim, and b whole
        // Looks for the name within the text, because ffprobe reports a family such as
        // "mov,mp4,m4a" for one container.
        if (fs::path(output).extension() == ".avi")
            EXPECT_NE(probe->formatName.find("avi"), std::string::npos);
        else
            EXPECT_NE(probe->formatName.find("mp4"), std::string::npos);
    }
    EXPECT_EQ(extensions, (std::set<std::string>{".avi", ".mp4"}));

    // The list now knows what was done, and a second run does nothing again.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The run writes its results back into the list file. A filled WrittenFile marks an item as
    // done, and the unticked c must still have none.
    const joblist::TParsed after = joblist::ParseJobList(text.str());
    ASSERT_EQ(after.Items.size(), 3u);
    EXPECT_FALSE(after.Items[0]->WrittenFile.empty());
    EXPECT_FALSE(after.Items[1]->WrittenFile.empty());
    EXPECT_TRUE(after.Items[2]->WrittenFile.empty());
    // The key must survive the rewrite, as it ties an entry in the file to the item it came from.
    EXPECT_EQ(after.Items[0]->ListKey, list[0]->ListKey);
    // A list with nothing left to do counts as success, so the status is 0 again and the message
    // tells the difference.
    ASSERT_EQ(RunCli("--queue " + ShellQuote(file) + " --out " + ShellQuote(out), &err), 0) << err;
    EXPECT_NE(err.find("nothing left to convert"), std::string::npos) << err;
    EXPECT_EQ(Outputs(out).size(), 2u);
}

TEST(QvconvertQueue, ABrokenListOrAGoneSourceIsSaidAndTheFileStays) {
    const std::string dir = testsupport::FreshDir("queue_broken");
    const std::string file = dir + "/Joblist.json";
    // Valid JSON with the right format name and no items, so the version is the one thing left to
    // object to.
    const std::string text = R"({"format": "qovinta-joblist", "version": 9, "items": []})";
    std::ofstream(file) << text;
    std::string err;
    EXPECT_EQ(RunCli("--queue " + ShellQuote(file) + " --out " + ShellQuote(dir), &err), 2);
    EXPECT_NE(err.find("written by a newer version of the program (format 9)"), std::string::npos)
        << "[" << err << "]";
    std::ifstream in(file);
    std::stringstream kept;
    kept << in.rdbuf();
    // Compared as a whole: a list that cannot be read must not be rewritten, or its owner would
    // lose it to an older program.
    EXPECT_EQ(kept.str(), text) << "left as it was";

    TJobList list;
    // A private copy is made so that removing it leaves the clip shared with other tests in place.
    // The item is built while the copy exists, because importing reads the file.
    const std::string gone = dir + "/gone.mp4";
    fs::copy_file(Clip("b", 2), gone);
    list.push_back(ItemOf(gone, ProfileOf(".mp4"), 1));
    fs::remove(gone);
    ASSERT_TRUE(joblist::WriteFileAtomically(file, joblist::JobListText(list, {})));
    // The list itself is readable this time, so the code is 1 and not 2, and the message names the
    // file that was passed over.
    EXPECT_EQ(RunCli("--queue " + ShellQuote(file) + " --out " + ShellQuote(dir), &err), 1);
    EXPECT_NE(err.find("skipped " + gone), std::string::npos) << err;

    EXPECT_EQ(RunCli("--queue " + ShellQuote(file) + " -p 0"), 2) << "the items have their targets";
    // Source files on the command line are refused as well, since the list already says what to
    // convert.
    EXPECT_EQ(RunCli("--queue " + ShellQuote(file) + " " + ShellQuote(gone)), 2);
}

// Copies `from` to `to` in pieces, a pause after each, as a slow copy does.
void SlowCopy(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    std::ofstream out(to, std::ios::binary);
    // Adding 1 rounds up and keeps the step above zero. For 1000 bytes a piece is 167, which makes
    // five full pieces and a last one of 165. With the pauses a copy takes about 1.2 s.
    const size_t piece = bytes.size() / 6 + 1;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        out.write(bytes.data() + at,
                  static_cast<std::streamsize>(std::min(piece, bytes.size() - at)));
        // Without the flush the bytes could wait in the stream's buffer, and the watched file
        // would not be seen to grow step by step.
        out.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

TEST(QvconvertWatch, TwoFilesCopiedInSlowlyAreEachConvertedOnce) {
    const std::string dir = testsupport::FreshDir("queue_watch");
    const std::string in = dir + "/in", out = dir + "/out", errFile = dir + "/err.txt";
    fs::create_directories(in);
    fs::create_directories(out);
    const std::string a = Clip("a", 3), b = Clip("b", 2);
    // The child turns into qvconvert itself with no shell between, so the signal sent to this
    // process number reaches the tool directly.
    const pid_t child = fork();
    if (child == 0) {
        // Descriptor 2 survives execl, so the tool's messages land in the file that is read once
        // it has ended.
        const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 2);
        const std::string profile = std::to_string(ProfileOf(".mp4"));
        execl(Qvconvert().c_str(), "qvconvert", "-p", profile.c_str(), "--watch", in.c_str(),
              "--out", out.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the child at once; a normal return would let a
        // second copy of the test program run on.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    SlowCopy(a, in + "/first.mp4");
    SlowCopy(b, in + "/second.mp4");

    const auto end = Clock::now() + std::chrono::minutes(3);
    // Waits for two finished files, but for 3 minutes at most. Running out of time is not reported
    // here; the count asserted further down fails then.
    while (Outputs(out).size() < 2 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Settled files stay converted once: a while later there are still two.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // Taken before the signal, so it shows what the running watch produced. It is judged after the
    // child has ended, because a failed assertion returns at once and would leave the process
    // running.
    const std::vector<std::string> outputs = Outputs(out);

    ASSERT_EQ(kill(child, SIGTERM), 0);
    int status = -1;
    const auto stopBy = Clock::now() + std::chrono::minutes(1);
    // With WNOHANG waitpid returns 0 as long as the child runs. The call that returns its number
    // also fills `status`.
    while (waitpid(child, &status, WNOHANG) == 0 && Clock::now() < stopBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A tool that ignores SIGTERM is killed and waited for, so that no process outlives the test.
    if (Clock::now() >= stopBy) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "--watch did not end on SIGTERM";
    }
    std::ifstream errIn(errFile);
    std::stringstream err;
    err << errIn.rdbuf();
    // The tool has to handle SIGTERM and exit with 0. Dying from the signal would make WIFEXITED
    // false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err.str();

    ASSERT_EQ(outputs.size(), 2u) << err.str();
    std::vector<double> durations;
    for (const std::string& output : outputs) {
        auto probe = testsupport::Probe(output);
        ASSERT_TRUE(probe) << output;
        durations.push_back(probe->duration);
    }
    // Sorted so that the order of the file names does not matter. Lengths of 2 and 3 s show that
    // each file was converted whole, and not one of them twice or from a partial copy.
    std::sort(durations.begin(), durations.end());
    EXPECT_NEAR(durations[0], 2.0, 0.15);
    EXPECT_NEAR(durations[1], 3.0, 0.15);
    // Uses FileNames and not Outputs, so a leftover ".qvpart" file would be counted.
    EXPECT_EQ(testsupport::FileNames(out).size(), 2u) << "no temporary left";
}

TEST(QvconvertWatch, WantsAFolderAndAnOutputFolder) {
    const std::string dir = testsupport::FreshDir("queue_watch_args");
    EXPECT_EQ(RunCli("-p 0 --watch " + ShellQuote(dir)), 2);
    // Watching the folder that also receives the results is refused, as outputs would arrive there
    // as new files.
    EXPECT_EQ(RunCli("-p 0 --watch " + ShellQuote(dir) + " --out " + ShellQuote(dir)), 2);
    std::string err;
    // The options are complete here and the folder is what is missing, so the code is 1 instead of
    // 2.
    EXPECT_EQ(
        RunCli("-p 0 --watch " + ShellQuote(dir + "/none") + " --out " + ShellQuote(dir), &err), 1);
    EXPECT_NE(err.find("not a folder"), std::string::npos) << err;
}

// The first entry of a box's list of the form "W*H", as the panel shows it.
std::pair<int, int> OtherSize(const TFormat& f, int notWidth) {
    for (const std::string& e : SplitValueList(f.SizeList)) {
        int w = 0, h = 0;
        char star = 0;
        std::istringstream in(e);
        // "320*240" reads as 320, '*' and 240. Entries that do not start with a number fail to
        // parse and are passed over, as is the width the caller wants to avoid.
        if (in >> w >> star >> h && star == '*' && w != notWidth) return {w, h};
    }
    // A zero width tells the caller that no entry fitted, which the test asserts on.
    return {0, 0};
}

TEST(QvconvertMyProfiles, ASavedProfileIsListedAndConvertsAsItsPanel) {
    const int mp4 = ProfileOf(".mp4");
    ASSERT_GE(mp4, 0);
    const TFormat& base = Catalogue()[mp4];
    // The clips are 160 wide. Another width makes sure that the size in the output comes from the
    // profile and not from the source.
    const auto [w, h] = OtherSize(base, 160);
    ASSERT_GT(w, 0) << base.SizeList;
    const std::string dir = testsupport::FreshDir("queue_myprofile");
    const std::string file = dir + "/MyProfiles.json";
    myprofiles::TMyProfiles mine(file);
    // The profile names its base and holds its settings as the texts a panel shows, such as "768
    // kbps", not as numbers.
    myprofiles::TMyProfile p;
    p.Name = "Phone small";
    p.Base = base.Name;
    p.Texts.Size = std::to_string(w) + "*" + std::to_string(h);
    p.Texts.VideoBitrate = "768 kbps";
    // Add returns a text, and an empty one means that the profile was accepted.
    ASSERT_TRUE(mine.Add(p).empty());

    std::string listing;
    ASSERT_EQ(testsupport::RunCommand(ShellQuote(Qvconvert()) + " --my-profiles " +
                                          ShellQuote(file) + " --list-profiles",
                                      &listing),
              0);
    // A saved profile has "-" where catalogue entries have their number, so it is chosen by name,
    // as the runs below do.
    EXPECT_NE(listing.find("\n-\tMy profiles\tPhone small\n"), std::string::npos) << listing;

    const std::string clip = ShellQuote(Clip("b", 2));
    std::string mineOptions, panelOptions;
    ASSERT_EQ(
        testsupport::RunCommand(ShellQuote(Qvconvert()) + " --my-profiles " + ShellQuote(file) +
                                    " -p 'Phone small' --print-options " + clip,
                                &mineOptions),
        0);
    // The same settings given as plain options on the base profile. The size is written with an
    // "x" here and with "*" in the profile.
    ASSERT_EQ(testsupport::RunCommand(ShellQuote(Qvconvert()) + " -p " + std::to_string(mp4) +
                                          " --size " + std::to_string(w) + "x" + std::to_string(h) +
                                          " --vbitrate 768 --print-options " + clip,
                                      &panelOptions),
              0);
    EXPECT_EQ(mineOptions, panelOptions);
    // Equal options alone would also result if both runs ignored the bitrate, so the value itself
    // is looked for.
    EXPECT_NE(mineOptions.find("768k"), std::string::npos) << mineOptions;

    const std::string out = dir + "/out";
    fs::create_directories(out);
    std::string err;
    ASSERT_EQ(RunCli("--my-profiles " + ShellQuote(file) + " -p 'Phone small' --out " +
                         ShellQuote(out) + " " + clip,
                     &err),
              0)
        << err;
    const std::vector<std::string> outputs = Outputs(out);
    ASSERT_EQ(outputs.size(), 1u);
    auto probe = testsupport::Probe(outputs[0]);
    ASSERT_TRUE(probe);
    ASSERT_NE(probe->First("video"), nullptr);
    EXPECT_EQ(probe->First("video")->width, w);
    EXPECT_EQ(probe->First("video")->height, h);
    // A name that matches no profile is a usage error, even though the profiles file itself is
    // readable.
    EXPECT_EQ(RunCli("--my-profiles " + ShellQuote(file) + " -p 'No such' " + clip), 2);
}

}  // namespace
