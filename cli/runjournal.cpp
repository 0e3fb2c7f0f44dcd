/*
 * Remembers which items of a command line have been converted, so that a resumed run can pass over
 * them. The path is derived from the working directory and the words; Load or Reset then sets the
 * starting entries, and MarkFinished rewrites the whole file after each addition.
 */
#include "cli/runjournal.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "media/resumefolder.h"
#include "sources/joblistfile.h"

namespace fs = std::filesystem;

namespace qvconvert {

namespace {

constexpr const char* kHead = "qovinta-run 1";

std::string StateFolder() {
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0])
        return std::string(home) + "/.local/state";
    return "/tmp";
}

}  // namespace

// The words are joined with NUL, which no argument can contain, so "a b" and "a", "b" hash
// differently. Leaving out --resume lets the resuming command find the first run's journal.
std::string RunJournalPath(const std::vector<std::string>& words, const std::string& workingDir) {
    std::string line = workingDir;
    for (const std::string& w : words)
        if (w != "--resume") line += '\0' + w;
    const fs::path folder = fs::path(StateFolder()) / "Qovinta" / "runs";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const auto old =
        fs::file_time_type::clock::now() - std::chrono::hours(24 * media::kResumeKeepDays);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        // On failure last_write_time gives the minimum time, which would pass as old; !e keeps
        // such a file.
        if (it->path().extension() == ".run" && it->last_write_time(e) < old && !e)
            fs::remove(it->path(), e);
    }
    return (folder / (media::HashHex(line) + ".run")).string();
}

void TRunJournal::Load() {
    done_.clear();
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kHead) return;
    while (std::getline(in, line)) {
        // In "done\ta.avi\tb.mp4" the item starts at 5 and the second tab is at 10, giving "a.avi"
        // and "b.mp4".
        if (line.rfind("done\t", 0) != 0 || line.find('\t', 5) == std::string::npos) continue;
        const size_t second = line.find('\t', 5);
        const auto item = media::UnescapedLine(line.substr(5, second - 5));
        const auto output = media::UnescapedLine(line.substr(second + 1));
        if (item && output) done_.emplace_back(*item, *output);
    }
}

void TRunJournal::Reset() {
    done_.clear();
    std::error_code ec;
    fs::remove(path_, ec);
}

// The newest entry decides: if its output is gone, the item counts as unfinished, whatever older
// entries say.
std::string TRunJournal::Finished(const std::string& item) const {
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
        std::error_code ec;
        if (it->first == item) return fs::is_regular_file(it->second, ec) ? it->second : "";
    }
    return {};
}

// The entry stays in memory when writing fails, so the next successful write includes it.
bool TRunJournal::MarkFinished(const std::string& item, const std::string& output) {
    done_.emplace_back(item, output);
    return Write();
}

bool TRunJournal::Write() const {
    std::ostringstream text;
    text << kHead << "\n";
    for (const auto& [item, output] : done_)
        text << "done\t" << media::EscapedLine(item) << "\t" << media::EscapedLine(output) << "\n";
    return joblist::WriteFileAtomically(path_, text.str());
}

}  // namespace qvconvert
