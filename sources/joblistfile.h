// The saved job list: every item with all the user set on it and what its
// last batch did, written on every change so that a close, a crash, kill -9
// or a power cut loses nothing, and read back at the next start.
//
// The file ("Joblist.json") sits beside Se001.ini where the program's folder
// is writable, else in $XDG_STATE_HOME/Qovinta/ (~/.local/state/Qovinta/). It
// is JSON, one object:
//
//   {"format": "qovinta-joblist", "version": 1,
//    "dvdMode": false, "dvdSource": "", "current": 0,
//    "items": [{"key": "<32 hex digits>",
//               "facts": {...}, "choices": {...}, "outcome": {...}}]}
//
// "facts", "choices" and "outcome" hold the fields of TSourceFacts,
// TItemChoices and TBatchOutcome under their names (sources/itemfields.h).
// Texts that are no UTF-8 are written as {"hex": "..."}; TDVDTitleInfo as
// the hex of its 3960 bytes up to the
// last one that is not zero; tracks as objects. A reader takes a missing
// field as its default and passes over fields it does not know, so a later
// version 1 writer may add fields; a change that an older reader would take
// wrongly raises "version".
//
// Writing: the whole text under a temporary name beside the file, fsync,
// rename over the old one, fsync of the folder. Reading: a file that does
// not parse, or of a later version, is renamed aside (never deleted) and the
// caller gets a message naming the cause and where the file went.
//
// Plain C++ at its surface (QtCore's JSON inside); used on the thread that
// owns the job list.
#pragma once

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "sources/dvditem.h"

namespace joblist {

inline constexpr int kVersion = 1;
inline constexpr const char* kFileName = "Joblist.json";

// The state around the list that comes back with it.
struct TListState {
    bool DvdMode = false;
    std::string DvdSource;
    int Current = -1;
};

// Where the job list lives for a program in `programDir` (ending with '/'):
// beside the program when that folder is writable, else the state folder.
std::string JobListPath(const std::string& programDir);

// Gives each item without one its ListKey.
void GiveKeys(TJobList& list);
// The file's text for `list` (keys given first, see GiveKeys).
std::string JobListText(const TJobList& list, const TListState& state);

struct TParsed {
    TJobList Items;
    TListState State;
};
// Reads a job list's text; throws std::runtime_error naming the cause
// ("not JSON: ...", "not a job list", "written by a newer version (format 3)",
// "item 2: ...").
TParsed ParseJobList(const std::string& text);

// Writes `text` to `path` atomically; false when the system refuses (the old
// file then stays as it was).
bool WriteFileAtomically(const std::string& path, const std::string& text);

struct TLoaded {
    TJobList Items;
    TListState State;
    // The sources that are gone since: their items are kept, unchecked,
    // with "Source file not found" as their progress text.
    std::vector<std::string> Missing;
    // Empty when the file read well or there was none; else what went wrong
    // and where the file was kept.
    std::string Message;
};

// The text a missing source's item shows.
inline constexpr const char* kSourceMissingText = "Source file not found";

// "Stopped at 62 %": an item whose conversion was under way when the program
// ended.
std::string StoppedText(int progress);
// "Stopped at 62 % — Resume": the same, when converting it goes on from the
// part it had finished.
std::string ResumableText(int progress);

// Points each item's ProfileIndex at the catalogue's profile of its
// ProfileName (format.dat may have changed since the list was saved) and
// returns the positions of the items whose profile it no longer has.
std::vector<int> MatchProfiles(TJobList& list, const TCatalogue& catalogue);

class TJobListFile {
public:
    explicit TJobListFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

    // Reads the file (none yet: an empty list). A broken or later file is
    // renamed to "<name>.broken-<n>" beside it and Message says so. An item
    // that was converting says where it stopped (StoppedText).
    TLoaded Load();
    // Writes the list when it differs from what was last written or read;
    // false when the write was refused (the next Save tries again).
    bool Save(TJobList& list, const TListState& state);

private:
    void RemoveStaleTemporaries();
    std::string path_;
    std::string last_;
};

}  // namespace joblist
