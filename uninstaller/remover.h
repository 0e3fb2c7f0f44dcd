// What Vantrel removes, entry by entry, and what it leaves alone.
//
// Only what lies inside the program folder is touched: an entry naming a
// path outside it (by "..", by an absolute path elsewhere, or through a
// symbolic link that leads out) is skipped. Files are emptied and deleted
// only when they are plain files with no other name; links are deleted
// themselves, never followed. Folders are removed only when empty. The
// "<SDIR>" walk upwards stops at the program folder's parent.
//
// The desktop entry (with its icons) stands for the uninstall registry key;
// it goes only when it starts this folder's converter (its TryExec names it).
//
// Plain C++ over the file system; every call runs on the caller's thread.
#pragma once

#include <string>

#include "uninstaller/uninstalllist.h"

namespace uninstall {

inline constexpr const char* kDesktopEntryName = "Qovintix.desktop";
inline constexpr const char* kIconName = "qovinta";
// The icon theme folders the install writes into, below <data home>/icons/hicolor.
inline constexpr const char* kIconSizes[] = {"48x48", "128x128", "256x256"};

class TRemover {
public:
    // `programDir`: the uninstaller's own folder. `dataHome`: the user's data
    // folder (XDG_DATA_HOME, normally ~/.local/share).
    TRemover(std::string programDir, std::string dataHome);

    // Whether the entry may be carried out at all.
    bool Allowed(const TListEntry& entry) const;
    // Carries out one entry; failures are passed over. False when it was
    // skipped as not allowed.
    bool Remove(const TListEntry& entry);
    // The desktop entry and its icons, when the entry starts this folder's
    // converter. True when the desktop entry was removed.
    bool RemoveDesktopEntry();

    const std::string& ProgramDir() const { return programDir_; }
    std::string DesktopEntryPath() const;

private:
    // The path with every symbolic link of its existing part resolved.
    static std::string Resolved(const std::string& path);
    bool InsideResolved(const std::string& path, bool allowSelf) const;
    void RemoveFile(const std::string& path);
    void RemoveFoldersUpwards(const std::string& path);

    std::string programDir_;   // ends with '/'
    std::string resolvedDir_;  // the same, links resolved
    std::string dataHome_;
};

// Whether the converter of `programDir` runs: the converter's single-instance
// lock is held by a process whose program lies in that folder, or such a
// process is found among the running ones.
bool ConverterRunning(const std::string& programDir);

}  // namespace uninstall
