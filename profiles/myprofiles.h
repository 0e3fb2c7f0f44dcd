// Profiles of one's own: the parameter panel as the user set it (size,
// rates, encoders, quality, audio) kept under a name, over the catalogue
// profile it started from. The window's "My profiles" menu saves, applies,
// renames, deletes, exports and imports them; qvconvert takes one by name
// with -p and lists them with --list-profiles.
//
// The file ("MyProfiles.json") sits beside Se001.ini where the program's
// folder is writable, else in $XDG_CONFIG_HOME/Qovinta/ (~/.config/Qovinta/):
//
//   {"format": "qovinta-myprofiles", "version": 1,
//    "profiles": [{"name": "Phone, small", "base": "MP4 - MPEG-4 Video",
//                  "vbr": "", "panel": {"Size": "320*240", ...}}]}
//
// "panel" holds TPanelTexts by field name; a missing field keeps what the
// base profile shows. An export is the same text with the chosen profiles.
// Written atomically (temporary name, fsync, rename). Plain C++ at its
// surface (QtCore's JSON inside), on the caller's thread.
#pragma once

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "profiles/panel.h"
#include "sources/dvditem.h"

namespace myprofiles {

inline constexpr const char* kFileName = "MyProfiles.json";
inline constexpr const char* kPageName = "My profiles";

struct TMyProfile {
    std::string Name;
    std::string Base;  // the catalogue profile's Name
    TPanelTexts Texts;
    std::string Vbr;  // "" off, else "highest", "medium", "lowest"
};

// Where the profiles live for a program in `programDir` (ending with '/').
std::string MyProfilesPath(const std::string& programDir);

std::string ProfilesText(const std::vector<TMyProfile>& profiles);
// Throws std::runtime_error naming the cause ("not JSON: ...", "profile 2:
// no name", "written by a newer version of the program (format 2)").
std::vector<TMyProfile> ParseProfiles(const std::string& text);

// The index of `p`'s base in the catalogue, or -1 when it has none.
int BaseIndex(const TCatalogue& catalogue, const TMyProfile& p);
// The item takes the base profile, then the panel's texts; -1 (nothing
// changed) when the catalogue lacks the base.
int ApplyMyProfile(TDVDItem& item, TCatalogue& catalogue, const TMyProfile& p);

class TMyProfiles {
public:
    explicit TMyProfiles(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }
    const std::vector<TMyProfile>& All() const { return profiles_; }
    const TMyProfile* Find(const std::string& name) const;

    // Reads the file (none: no profiles); the message when it cannot be
    // read, else empty. A broken file is left where it is and not written
    // over until the user saves a profile again.
    std::string Load();
    // The changes write the file at once; each returns the reason it was
    // refused, or empty.
    std::string Add(TMyProfile p);  // a name taken is refused
    std::string Rename(const std::string& from, const std::string& to);
    std::string Remove(const std::string& name);
    std::string Export(const std::string& path, const std::vector<std::string>& names) const;
    // Adds the profiles of an exported file; a name taken gets " (2)", " (3)"...
    // Returns the reason when it cannot, else empty; `added` counts them.
    std::string Import(const std::string& path, int* added = nullptr);

private:
    std::string Store();
    std::string path_;
    std::vector<TMyProfile> profiles_;
};

}  // namespace myprofiles
