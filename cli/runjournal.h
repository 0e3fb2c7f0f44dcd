// What one qvconvert command has finished, so that the same command with
// --resume converts only the rest. One small file per command line (its
// words less --resume, and the folder it ran in), in the user's state
// folder: $XDG_STATE_HOME/Qovinta/runs/<hash>.run (~/.local/state/...),
// written atomically after each finished output. Files older than
// media::kResumeKeepDays are removed by the next run.
#pragma once

#include <string>
#include <vector>

namespace qvconvert {

// The journal's path for a command line (its words without the program's
// name) run in `workingDir`; makes the folder and clears out old journals.
std::string RunJournalPath(const std::vector<std::string>& words, const std::string& workingDir);

class TRunJournal {
public:
    explicit TRunJournal(std::string path) : path_(std::move(path)) {}
    // Reads what an earlier run finished; a missing or unreadable file is an
    // empty journal.
    void Load();
    // A fresh run: forgets what is there.
    void Reset();
    // The output an earlier run finished for `item` (a source, or a disc and
    // title), when it is still there; else empty.
    std::string Finished(const std::string& item) const;
    // Records a finished output; false when the file cannot be written.
    bool MarkFinished(const std::string& item, const std::string& output);
    const std::string& Path() const { return path_; }

private:
    bool Write() const;

    std::string path_;
    std::vector<std::pair<std::string, std::string>> done_;  // item, output
};

}  // namespace qvconvert
