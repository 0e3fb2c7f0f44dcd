// A conversion killed on the way goes on where it stopped with --resume:
// the spans finished before the kill are not written again, and the file
// is the one an uninterrupted run gives, as ffprobe and the tool read it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::RunCommand;
using testsupport::ShellQuote;
using Clock = std::chrono::steady_clock;

namespace {

// Passed as one argv element with its spaces and parentheses, since Start runs the program without
// a shell that would need quoting.
const char* const kProfile = "MP4 - MPEG-4 Video (H.264)";

std::string Qvconvert() { return std::string(QV_BIN_DIR) + "/qvconvert"; }

// A minute of moving pictures with a tone and three chapters.
std::string Film() {
    // Times are in milliseconds, so the chapters run 0-20 s, 20-45 s and 45-60 s and cover the
    // whole minute without a gap.
    const std::string chapters = testsupport::MediaText(
        "resume_chapters.txt",
        ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=20000\ntitle=One\n"
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=20000\nEND=45000\ntitle=Two\n"
        "[CHAPTER]\nTIMEBASE=1/1000\nSTART=45000\nEND=60000\ntitle=Three\n");
    // Input 0 is the pictures, 1 the tone and 2 the chapter text, hence -map_chapters 2. Sixty
    // seconds at 25 pictures a second make the 1500 frames the tests expect, and the moving
    // pattern is what lets a repeated picture be noticed.
    return testsupport::MakeMedia(
        "resume_film.mp4",
        "-f lavfi -i testsrc2=size=320x240:rate=25:duration=60 -f lavfi -i "
        "sine=frequency=440:duration=60 -i " +
            ShellQuote(chapters) +
            " -map 0:v -map 1:a -map_chapters 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast "
            "-g 50 -c:a aac -ac 2");
}

// The name must not contain "film": FilmOutput and FilmPercent tell the two sources apart by that
// word.
std::string Short() {
    return testsupport::MakeMedia("resume_short.mp4",
                                  "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -f lavfi "
                                  "-i sine=duration=3 -pix_fmt yuv420p -c:v libx264 -preset "
                                  "ultrafast -c:a aac -ac 2");
}

// The short file comes first and one job runs at a time, because the kill test expects it to be
// finished when the film is cut off. Runs differ by output folder alone, so their results can be
// compared.
std::vector<std::string> Arguments(const std::string& out) {
    return {"-p", kProfile, "--size", "320x240", "--jobs", "1", "--out", out, Short(), Film()};
}

// A file that cannot be opened gives an empty string, which the polling loops need: they may look
// before the child has created its error file or its manifest.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Forks and executes directly, so the returned pid is qvconvert itself and a SIGKILL sent to it
// does not stop at a shell in between. The caller has to reap the child, with Finish or its own
// waitpid.
pid_t Start(const std::vector<std::string>& args, const std::string& errFile,
            const std::string& state) {
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Progress and messages are read from this file while the child still writes it; standard
        // output is left as it was.
        if (fd >= 0) dup2(fd, 2);
        // Keeps the run's state in the test's folder instead of the user's own; a killed run and
        // its resumption are given the same one.
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        // The pointers lead into the strings of args, which outlive the call to execv. The list
        // has to end with a null pointer.
        std::vector<char*> argv{const_cast<char*>("qvconvert")};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(Qvconvert().c_str(), argv.data());
        // Reached when execv fails. _exit skips the exit handlers and stream buffers copied from
        // the test process, and 127 is the shell's code for a command that could not be run.
        _exit(127);
    }
    return child;
}

// Blocks until the child ends. A death by signal is given as the shell does it, so SIGKILL, signal
// 9, becomes 137 and cannot pass for success.
int Finish(pid_t child) {
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunToEnd(const std::vector<std::string>& args, const std::string& errFile,
             const std::string& state) {
    return Finish(Start(args, errFile, state));
}

// The highest percentage qvconvert has printed for the film.
int FilmPercent(const std::string& err) {
    // Text such as "(from resume_film.mp4): 41%" yields 41, while lines about the short file do
    // not match. With no match the result stays -1, below any threshold. The pattern is static
    // because the polling loop comes here every 20 ms.
    static const std::regex line(R"(\(from resume_film[^)]*\): (\d+)%)");
    int most = -1;
    for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it)
        most = std::max(most, std::stoi((*it)[1]));
    return most;
}

// Looks at the top level alone, so span files inside the kept folder are not taken for outputs.
// Sorting is needed because directory order is unspecified.
std::vector<std::string> Outputs(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".mp4") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// An empty string means that the film has no finished output yet, which is what the kill test
// checks after the kill.
std::string FilmOutput(const std::string& dir) {
    for (const std::string& f : Outputs(dir))
        if (fs::path(f).filename().string().find("film") != std::string::npos) return f;
    return {};
}

// The exit status is not looked at; a probe that prints nothing shows up as empty text, which
// Number turns into -1.
std::string ProbeText(const std::string& args, const std::string& file) {
    std::string out;
    RunCommand("ffprobe -v error " + args + " " + ShellQuote(file), &out);
    return out;
}

// stod stops at the line break after the number. The -1 for empty text lies outside the range of
// real durations and counts, so the comparisons fail on it.
double Number(const std::string& text) { return text.empty() ? -1 : std::stod(text); }

// What ffprobe says of one file, gathered so that a resumed output can be held against an
// uninterrupted one. The text fields keep the raw output, as they are compared and not parsed.
struct Facts {
    double duration = 0;
    int frames = 0;
    double audioDuration = 0;
    std::string streams;   // type and codec of each
    std::string starts;    // each stream's start
    std::string chapters;  // start and end of each
    int keys = 0;
};

Facts FactsOf(const std::string& file) {
    Facts f;
    // csv=p=0 leaves out the section name, so the text is the bare value that Number can parse.
    f.duration = Number(ProbeText("-show_entries format=duration -of csv=p=0", file));
    // -count_frames decodes the stream and counts what comes out, so the figure does not rest on
    // what the container's header claims.
    f.frames = static_cast<int>(Number(ProbeText(
        "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0",
        file)));
    f.audioDuration =
        Number(ProbeText("-select_streams a:0 -show_entries stream=duration -of csv=p=0", file));
    f.streams = ProbeText("-show_entries stream=codec_type,codec_name -of csv=p=0", file);
    f.starts = ProbeText("-show_entries stream=start_time -of csv=p=0", file);
    f.chapters = ProbeText("-show_entries chapter=start_time,end_time -of csv=p=0", file);
    // One line comes back for each video packet, with a K in it when the packet is a key picture.
    const std::string flags =
        ProbeText("-select_streams v:0 -show_entries packet=flags -of csv=p=0", file);
    std::istringstream lines(flags);
    for (std::string l; std::getline(lines, l);) f.keys += l.find('K') != std::string::npos;
    return f;
}

}  // namespace

TEST(QvconvertResume, AKilledConversionGoesOnFromItsFinishedSpans) {
    // Spans side by side all finish near the end; one after the other, 40 %
    // on has finished some.
    const testsupport::OnTwoCpus small;
    const std::string dir = testsupport::FreshDir("resume_killed");
    // The runs share the state folder but write to separate output folders, so both films are
    // there to compare at the end.
    const std::string state = dir + "/state", whole = dir + "/whole", cut = dir + "/cut";
    for (const auto& d : {state, whole, cut}) fs::create_directories(d);

    // The uninterrupted run.
    ASSERT_EQ(RunToEnd(Arguments(whole), dir + "/whole.txt", state), 0)
        << ReadAll(dir + "/whole.txt");

    // The same, killed once the film is 40 % on.
    const pid_t child = Start(Arguments(cut), dir + "/cut.txt", state);
    // A failed fork returns -1, and kill with -1 would signal every process the test may reach.
    ASSERT_GT(child, 0);
    // A conversion that hangs ends the loop after five minutes and then fails the 40 % check,
    // instead of blocking the test run.
    const auto giveUp = Clock::now() + std::chrono::minutes(5);
    int status = 0;
    bool ended = false;
    // The percentage is tested first, so waitpid is asked only while the film is below 40 %. If
    // the child has ended by itself, this call reaps it and sets ended.
    while (FilmPercent(ReadAll(dir + "/cut.txt")) < 40 && Clock::now() < giveUp &&
           !(ended = waitpid(child, &status, WNOHANG) == child))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A child already reaped must not be signalled, as its pid may belong to another process by
    // now. After the kill, Finish waits until the process is gone, so it writes nothing more while
    // the folder is examined.
    if (!ended) {
        kill(child, SIGKILL);
        Finish(child);
    }
    const std::string killedErr = ReadAll(dir + "/cut.txt");
    ASSERT_GE(FilmPercent(killedErr), 40) << killedErr;
    // Tells a real interruption from a run that got to the end between two polls, which would
    // leave nothing to resume.
    ASSERT_TRUE(FilmOutput(cut).empty()) << "killed before the end: " << killedErr;
    ASSERT_EQ(Outputs(cut).size(), 1u) << "the short file was done before the film began";
    const std::string shortOutput = Outputs(cut)[0];

    std::string folder;
    for (const auto& e : fs::directory_iterator(cut))
        if (e.is_directory() &&
            e.path().filename().string().find(".qvresume-") != std::string::npos)
            folder = e.path();
    ASSERT_FALSE(folder.empty()) << "the film's spans are kept beside it";
    std::set<std::string> finished;
    int spans = 0;
    // The newline in the search text ties the match to the start of a line, and 7 is the length of
    // "\nspans ": a line "spans 12" gives 12.
    const std::string manifest = ReadAll(folder + "/manifest");
    if (const size_t at = manifest.find("\nspans "); at != std::string::npos)
        spans = std::stoi(manifest.substr(at + 7));
    ASSERT_GE(spans, 6) << manifest;
    // A span counts as finished when it has its final name, such as span3.mp4; other names that
    // start with span3 do not count.
    for (int i = 0; i < spans; ++i)
        if (fs::is_regular_file(folder + "/span" + std::to_string(i) + ".mp4"))
            finished.insert("span" + std::to_string(i) + ".mp4");
    // At least one span must be finished and at least one not, or one half of the later check
    // would have nothing to test.
    ASSERT_GE(finished.size(), 1u);
    ASSERT_LT(finished.size(), size_t(spans));

    // Everything written into the folder from now on.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch is opened after the kill and before the resumed run, so the events belong to the
    // resumption. It does not block, so the read loop ends once the queue is empty.
    ASSERT_GE(watch, 0);
    // Reading and opening are not watched, so finished spans may be read for joining. IN_ATTRIB
    // adds changes of times, permissions or link count that come without a write.
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(),
                                IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE),
              0);

    std::vector<std::string> again = Arguments(cut);
    again.push_back("--resume");
    ASSERT_EQ(RunToEnd(again, dir + "/resumed.txt", state), 0) << ReadAll(dir + "/resumed.txt");
    const std::string resumedErr = ReadAll(dir + "/resumed.txt");
    // The short file's output survived the kill, so the resumed run has to report it as done and
    // leave it.
    EXPECT_NE(resumedErr.find("was converted already"), std::string::npos) << resumedErr;

    std::set<std::string> touched;
    // Events are read in place through a cast pointer, so the buffer needs the alignment of the
    // event structure.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // An event about the folder itself carries no name and has len 0. The name ends with a
            // null, and len includes its padding, so the step to the next event adds the whole of
            // len.
            if (e->len > 0) touched.insert(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    }
    close(watch);
    for (int i = 0; i < spans; ++i) {
        const std::string name = "span" + std::to_string(i) + ".mp4";
        const std::string stem = "span" + std::to_string(i);
        // The character after the stem must not be a digit: for span1, "span1.mp4" counts but
        // "span10.mp4" does not.
        bool written = false;
        // Its file, its temporary, its reservation, or another name for it.
        for (const std::string& t : touched)
            written = written || (t.rfind(stem, 0) == 0 &&
                                  (t.size() == stem.size() || !std::isdigit(t[stem.size()])));
        // Works both ways: a finished span must be untouched and an unfinished one must have been
        // written.
        EXPECT_EQ(written, !finished.count(name))
            << name
            << (finished.count(name) ? " was finished, yet written again"
                                     : " was not finished, yet not written");
    }

    // Each output once, and nothing else left.
    EXPECT_EQ(Outputs(cut).size(), 2u);
    EXPECT_EQ(testsupport::FileNames(cut).size(), 2u) << "the spans' folder goes at the end";
    EXPECT_TRUE(fs::exists(shortOutput));

    const Facts a = FactsOf(FilmOutput(whole)), b = FactsOf(FilmOutput(cut));
    EXPECT_NEAR(b.duration, 60, 0.1);
    // The resumed film is held to the uninterrupted one and also to fixed values, so a fault
    // common to both runs does not pass. Sound gets a wider margin because it is stored in whole
    // codec frames.
    EXPECT_NEAR(b.duration, a.duration, 0.001);
    EXPECT_NEAR(b.frames, a.frames, 1);
    EXPECT_EQ(b.frames, 1500);
    EXPECT_NEAR(b.audioDuration, a.audioDuration, 0.03);
    EXPECT_EQ(b.streams, a.streams);
    EXPECT_EQ(b.starts, a.starts) << "sound and pictures start together, as uninterrupted";
    EXPECT_EQ(b.chapters, a.chapters);
    // A lower bound, since the encoder may place further key pictures inside a span.
    EXPECT_GE(b.keys, spans) << "each span opens with a key picture";

    std::string errors;
    // Decodes the whole file and throws the result away. With -v error the tool prints errors
    // alone, so empty text means it decoded without complaint.
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(FilmOutput(cut)) + " -f null - 2>&1",
               &errors);
    EXPECT_EQ(errors, "");

    // Through the seams: every picture once, each one step after the last.
    std::string md5;
    // Without -c copy the pictures are decoded, so each hash is of a picture's content and not of
    // its compressed packet.
    RunCommand(
        "ffmpeg -nostdin -v error -i " + ShellQuote(FilmOutput(cut)) + " -map 0:v -f framemd5 -",
        &md5);
    std::vector<std::pair<long long, std::string>> frames;
    std::istringstream lines(md5);
    for (std::string l; std::getline(lines, l);) {
        // Lines starting with # are the header. The others hold stream, dts, pts, duration, size
        // and hash, so field 2 is the time shown and field 5 the hash.
        if (l.empty() || l[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream fields(l);
        for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
        ASSERT_EQ(f.size(), 6u) << l;
        frames.emplace_back(std::stoll(f[2]), f[5]);
    }
    // Has to stop the test on failure, as the next line reads the first two entries.
    ASSERT_EQ(frames.size(), 1500u);
    const long long step = frames[1].first - frames[0].first;
    ASSERT_GT(step, 0);
    for (size_t i = 1; i < frames.size(); ++i) {
        // A picture lost at a seam would show as a gap of two steps, and a doubled one as a hash
        // equal to its neighbour's.
        EXPECT_EQ(frames[i].first - frames[i - 1].first, step) << "picture " << i;
        EXPECT_NE(frames[i].second, frames[i - 1].second) << "picture " << i << " repeated";
    }
}

// A size-capped two-pass encode killed in its second pass goes on with that
// pass: the first pass's log, kept beside the output, is not made again.
TEST(QvconvertResume, ATwoPassEncodeKilledInItsSecondPassGoesOnWithIt) {
    const std::string dir = testsupport::FreshDir("resume_twopass");
    const std::string state = dir + "/state", cut = dir + "/cut";
    for (const auto& d : {state, cut}) fs::create_directories(d);
    // A cap of 3 MB over 60 s leaves about 400 kbit/s for sound and pictures together.
    const std::vector<std::string> args = {"-p",  kProfile, "--size", "320x240", "--max-size",
                                           "3MB", "--out",  cut,      Film()};
    const pid_t child = Start(args, dir + "/cut.txt", state);
    ASSERT_GT(child, 0);
    // In the second pass once its file is begun.
    std::string folder;
    const auto giveUp = Clock::now() + std::chrono::minutes(5);
    int status = 0;
    bool ended = false, inPassTwo = false;
    // The child is asked for before each look at the folder. Once the second pass is seen the loop
    // stops without another waitpid, so ended stays false and the pid can still be signalled.
    while (!inPassTwo && Clock::now() < giveUp &&
           !(ended = waitpid(child, &status, WNOHANG) == child)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // With an error code, a folder that cannot be opened gives an empty walk instead of an
        // exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(cut, ec)) {
            if (e.path().filename().string().find(".qvresume-") == std::string::npos) continue;
            folder = e.path();
            // Both signs are needed: the manifest has to name pass 2 and the file of that pass has
            // to exist. Otherwise the kill could fall between the passes.
            if (ReadAll(folder + "/manifest").find("pass 2") == std::string::npos) continue;
            for (const auto& f : fs::directory_iterator(folder, ec))
                inPassTwo =
                    inPassTwo || f.path().filename().string().rfind("attempt1.qvpart", 0) == 0;
        }
    }
    ASSERT_FALSE(ended) << "it ended before its second pass: " << ReadAll(dir + "/cut.txt");
    // Killed before inPassTwo is checked, so a child that used up the five minutes is not left
    // running when the test fails.
    kill(child, SIGKILL);
    Finish(child);
    ASSERT_TRUE(inPassTwo) << ReadAll(dir + "/cut.txt");
    // rfind with position 0 is a test for a prefix.
    std::set<std::string> logs;
    for (const auto& f : fs::directory_iterator(folder))
        if (f.path().filename().string().rfind("passlog1", 0) == 0)
            logs.insert(f.path().filename());
    ASSERT_FALSE(logs.empty()) << "the first pass's log is kept";

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Reading the log raises none of these events, so the second pass may use it; creating,
    // replacing or changing it does.
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(),
                                IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE),
              0);
    std::vector<std::string> again = args;
    again.push_back("--resume");
    ASSERT_EQ(RunToEnd(again, dir + "/resumed.txt", state), 0) << ReadAll(dir + "/resumed.txt");
    std::set<std::string> touched;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0) touched.insert(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    }
    close(watch);
    bool secondPass = false;
    // Names starting with "attempt1-pass1" also start with "attempt1", but they have already
    // failed the check above, so secondPass does not excuse a repeated first pass.
    for (const std::string& t : touched) {
        EXPECT_NE(t.rfind("passlog1", 0), 0u) << t << ": the first pass was made again";
        EXPECT_NE(t.rfind("attempt1-pass1", 0), 0u) << t << ": the first pass was made again";
        secondPass = secondPass || t.rfind("attempt1", 0) == 0;
    }
    EXPECT_TRUE(secondPass) << "the second pass was written";

    ASSERT_EQ(Outputs(cut).size(), 1u);
    EXPECT_EQ(testsupport::FileNames(cut).size(), 1u) << "the kept folder goes at the end";
    const std::string output = Outputs(cut)[0];
    // The limit counts a megabyte as 1,000,000 bytes; with 1,048,576 the file could be 145,728
    // bytes larger.
    EXPECT_LE(fs::file_size(output), 3'000'000u);
    const Facts f = FactsOf(output);
    EXPECT_NEAR(f.duration, 60, 0.1);
    // Frame count and length show that the film is complete, and not kept under the cap by being
    // cut short.
    EXPECT_EQ(f.frames, 1500);
    EXPECT_NEAR(f.audioDuration, 60, 0.1);
    std::string errors;
    RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(output) + " -f null - 2>&1", &errors);
    EXPECT_EQ(errors, "");
}
