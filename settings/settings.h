// Every key of Se001.ini with its type and default. Each accessor opens the
// file, reads or writes its key, and closes it again; writes raise
// IniWriteError when the file can't be written.
// The file lives beside the program where that folder can be written, else in
// the user's configuration folder (SettingsFilePath).
// Plain C++ below every room that reads a setting (the window, the options
// dialog, the profile menu's recent list). Nothing is cached and nothing is
// locked: an object is used on one thread (the UI thread), and two objects on
// one file always agree.
#pragma once

#include <string>

#include "settings/inifile.h"

// Where Se001.ini of the program in `programDir` (trailing '/') lives: beside
// it when the folder can be written or does not exist (writes then fail as
// they would), else $XDG_CONFIG_HOME/Qovinta/ ($HOME/.config/Qovinta/ when
// that is unset or not absolute).
std::string SettingsFilePath(const std::string& programDir);

class Settings {
public:
    // `programDir` is the folder of the running program, with a trailing '/'.
    // The configuration folder is made when the file goes there.
    explicit Settings(std::string programDir);

    static constexpr const char* kFileName = "Se001.ini";
    static constexpr int kRecentSlots = 16;

    const std::string& ProgramDir() const { return programDir_; }
    IniFile& File() { return ini_; }

    // [Setup]
    std::string Snap() const;  // "JPEG" or "BMP"
    void SetSnap(const std::string& format);
    std::string SnapDir() const;
    void SetSnapDir(const std::string& folder);
    std::string OutputDir() const;
    void SetOutputDir(const std::string& folder);
    std::string MergeTip() const;  // "1" once the merge explanation was shown
    void SetMergeTip(const std::string& value);
    bool LoadDVDTip() const;
    void SetLoadDVDTip(bool dontShowAgain);
    bool LoadDVDMode() const;  // true: all movies, false: main movie
    void SetLoadDVDMode(bool allMovies);
    std::string SoundFile() const;
    void SetSoundFile(const std::string& path);
    bool Sound() const;
    void SetSound(bool on);
    std::string BatchCount() const;  // "1".."10" as stored
    void SetBatchCount(const std::string& count);
    int ThreadMode() const;  // 0 Idle .. 5 Highest
    void SetThreadMode(int mode);
    bool Updata() const;
    void SetUpdata(bool on);
    int Autoupdata() const;  // 0 every day, 1 every week, 2 every month
    void SetAutoupdata(int frequency);

    // [ProFiles]
    int DefaultProfile() const;
    void SetDefaultProfile(int index);
    int Recent(int slot) const;  // slot 1..16; -1 = empty
    void SetRecent(int slot, int index);
    // The names of those profiles, beside their indexes (DefaultName,
    // RecentName_n); empty when not written.
    std::string DefaultProfileName() const;
    void SetDefaultProfileName(const std::string& name);
    std::string RecentName(int slot) const;
    void SetRecentName(int slot, const std::string& name);

    // [Window] the main window's place and size when it was last closed;
    // `known` false when never stored.
    struct WindowPlace {
        bool known = false;
        int left = 0, top = 0, width = 0, height = 0;
        bool maximized = false;
    };
    WindowPlace MainWindowPlace() const;
    void SetMainWindowPlace(const WindowPlace& place);
    // [EditWindow] the same for the edit window.
    WindowPlace EditWindowPlace() const;
    void SetEditWindowPlace(const WindowPlace& place);

    // [LastClick]
    void SetLastClick(const std::string& root, int subitem);

    // The default of OutputDIR and SnapDIR: `subfolder` beside the program
    // (with a trailing '/') when it exists, else the program folder.
    std::string FolderDefault(const std::string& subfolder) const;

private:
    std::string programDir_;
    IniFile ini_;
};
