/*
 * Decides where the settings file lives and maps each setting to a section, key and default in it.
 * The constructor settles the path once, from the permissions it finds then, and makes the user's
 * folder when the file goes there. After that each accessor is a single call on the shared
 * IniFile, with the default passed as the fallback of the read, so a default is never written by
 * reading. Values come back as stored, with no range check. Window places are the one group
 * written under a hold.
 */
#include "settings/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace {
// These section names are part of the file format: after a rename, values already stored would no
// longer be found and reads would return their fallbacks.
constexpr const char* kSetup = "Setup";
constexpr const char* kProfiles = "ProFiles";
constexpr const char* kLastClick = "LastClick";
constexpr const char* kWindow = "Window";
constexpr const char* kEditWindow = "EditWindow";
constexpr const char* kConfigFolder = "Qovinta";

std::string UserConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // An unset, empty or relative value is passed over, so the result is an absolute path whatever
    // the working directory is. Without a usable HOME either, it becomes /tmp/.config/Qovinta/.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] == '/' ? home : "/tmp") + "/.config";
    }
    // The base is never empty here, since both branches yield at least "/", so back() is valid.
    if (base.back() != '/') base += '/';
    return base + kConfigFolder + "/";
}

bool NeedsUserFolder(const std::string& programDir) {
    // An empty folder means the working directory, which is also where the bare file name would
    // resolve.
    const std::string dir = programDir.empty() ? "." : programDir;
    // Checked for the effective user, as the writes will be made.
    if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return false;
    // Only a refusal moves the file to the user's folder. Other errors, such as ENOENT for a
    // missing folder, keep the path beside the program.
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

}  // namespace

std::string SettingsFilePath(const std::string& programDir) {
    if (!NeedsUserFolder(programDir)) return programDir + Settings::kFileName;
    return UserConfigFolder() + Settings::kFileName;
}

// ini_ is built from the member programDir_ because the parameter has already been moved from.
// This relies on programDir_ being declared before ini_ in the class.
Settings::Settings(std::string programDir)
    : programDir_(std::move(programDir)), ini_(SettingsFilePath(programDir_)) {
    // The paths differ only when the user's folder was chosen. The error code keeps a failed
    // creation from throwing here, so settings can still be read as defaults, and a later refused
    // write raises IniWriteError.
    if (ini_.FileName() != programDir_ + kFileName) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(ini_.FileName()).parent_path(),
                                            ec);
    }
}

// The folder is looked up but not created. A lookup error counts as absent, so the caller gets the
// program folder.
std::string Settings::FolderDefault(const std::string& subfolder) const {
    std::error_code ec;
    if (std::filesystem::is_directory(programDir_ + subfolder, ec))
        return programDir_ + subfolder + "/";
    return programDir_;
}

std::string Settings::Snap() const { return ini_.ReadString(kSetup, "Snap", "JPEG"); }
void Settings::SetSnap(const std::string& format) { ini_.WriteString(kSetup, "Snap", format); }
// The default is worked out on every call, even when a folder is stored, so without a stored key
// the answer changes once OutputPicture appears beside the program.
std::string Settings::SnapDir() const {
    return ini_.ReadString(kSetup, "SnapDIR", FolderDefault("OutputPicture"));
}
void Settings::SetSnapDir(const std::string& folder) {
    ini_.WriteString(kSetup, "SnapDIR", folder);
}
std::string Settings::OutputDir() const {
    return ini_.ReadString(kSetup, "OutputDIR", FolderDefault("OutputVideo"));
}
void Settings::SetOutputDir(const std::string& folder) {
    ini_.WriteString(kSetup, "OutputDIR", folder);
}
std::string Settings::MergeTip() const { return ini_.ReadString(kSetup, "Merge_Tip", "0"); }
void Settings::SetMergeTip(const std::string& value) {
    ini_.WriteString(kSetup, "Merge_Tip", value);
}
bool Settings::LoadDVDTip() const { return ini_.ReadBool(kSetup, "LoadDVDTip", false); }
void Settings::SetLoadDVDTip(bool dontShowAgain) {
    ini_.WriteBool(kSetup, "LoadDVDTip", dontShowAgain);
}
bool Settings::LoadDVDMode() const { return ini_.ReadBool(kSetup, "LoadDVDMode", true); }
void Settings::SetLoadDVDMode(bool allMovies) { ini_.WriteBool(kSetup, "LoadDVDMode", allMovies); }
std::string Settings::SoundFile() const {
    return ini_.ReadString(kSetup, "SoundFile", programDir_ + "Complete.wav");
}
void Settings::SetSoundFile(const std::string& path) {
    ini_.WriteString(kSetup, "SoundFile", path);
}
bool Settings::Sound() const { return ini_.ReadBool(kSetup, "Sound", true); }
void Settings::SetSound(bool on) { ini_.WriteBool(kSetup, "Sound", on); }
std::string Settings::BatchCount() const { return ini_.ReadString(kSetup, "BatchCount", "5"); }
void Settings::SetBatchCount(const std::string& count) {
    ini_.WriteString(kSetup, "BatchCount", count);
}
// The fallback 3 also covers stored text that is not a number, but a number outside the documented
// range is returned unchanged.
int Settings::ThreadMode() const { return ini_.ReadInteger(kSetup, "ThreadMode", 3); }
void Settings::SetThreadMode(int mode) { ini_.WriteInteger(kSetup, "ThreadMode", mode); }
bool Settings::Updata() const { return ini_.ReadBool(kSetup, "Updata", true); }
void Settings::SetUpdata(bool on) { ini_.WriteBool(kSetup, "Updata", on); }
int Settings::Autoupdata() const { return ini_.ReadInteger(kSetup, "Autoupdata", 1); }
void Settings::SetAutoupdata(int frequency) { ini_.WriteInteger(kSetup, "Autoupdata", frequency); }

int Settings::DefaultProfile() const { return ini_.ReadInteger(kProfiles, "Default", 0); }
void Settings::SetDefaultProfile(int index) { ini_.WriteInteger(kProfiles, "Default", index); }
// Slot 3 reads the key "Recent_3". Empty is -1 because 0 is a valid profile index. The slot is not
// checked, so keeping to 1..kRecentSlots is up to the caller.
int Settings::Recent(int slot) const {
    return ini_.ReadInteger(kProfiles, "Recent_" + std::to_string(slot), -1);
}
void Settings::SetRecent(int slot, int index) {
    ini_.WriteInteger(kProfiles, "Recent_" + std::to_string(slot), index);
}
std::string Settings::DefaultProfileName() const {
    return ini_.ReadString(kProfiles, "DefaultName", "");
}
// Names and indexes are independent keys: setting one leaves the other as it was, so a caller
// changing a profile has to write both.
void Settings::SetDefaultProfileName(const std::string& name) {
    ini_.WriteString(kProfiles, "DefaultName", name);
}
std::string Settings::RecentName(int slot) const {
    return ini_.ReadString(kProfiles, "RecentName_" + std::to_string(slot), "");
}
void Settings::SetRecentName(int slot, const std::string& name) {
    ini_.WriteString(kProfiles, "RecentName_" + std::to_string(slot), name);
}

namespace {

Settings::WindowPlace ReadPlace(const IniFile& ini, const char* section) {
    Settings::WindowPlace place;
    place.width = ini.ReadInteger(section, "Width", 0);
    place.height = ini.ReadInteger(section, "Height", 0);
    place.left = ini.ReadInteger(section, "Left", 0);
    place.top = ini.ReadInteger(section, "Top", 0);
    place.maximized = ini.ReadBool(section, "Maximized", false);
    // Whether a place is known is derived from the size, not stored. Left and Top can't tell, as 0
    // is a real position: 800 x 600 at 0,0 is known, while a missing Height reads as 0 and makes
    // the place unknown.
    place.known = place.width > 0 && place.height > 0;
    return place;
}

void WritePlace(IniFile& ini, const char* section, const Settings::WindowPlace& place) {
    // The hold turns five writes into at most one replacement of the file.
    ini.HoldWrites();
    try {
        ini.WriteInteger(section, "Left", place.left);
        ini.WriteInteger(section, "Top", place.top);
        ini.WriteInteger(section, "Width", place.width);
        ini.WriteInteger(section, "Height", place.height);
        ini.WriteBool(section, "Maximized", place.maximized);
    } catch (...) {
        // Every hold needs its release, or later writes would stay in memory. Values set before
        // the failure are still written if this ends the outermost hold.
        ini.ReleaseWrites();
        throw;
    }
    // Kept outside the try block, because this call can raise IniWriteError itself and the handler
    // would then release the same hold twice.
    ini.ReleaseWrites();
}

}  // namespace

Settings::WindowPlace Settings::MainWindowPlace() const { return ReadPlace(ini_, kWindow); }

void Settings::SetMainWindowPlace(const WindowPlace& place) { WritePlace(ini_, kWindow, place); }

Settings::WindowPlace Settings::EditWindowPlace() const { return ReadPlace(ini_, kEditWindow); }

void Settings::SetEditWindowPlace(const WindowPlace& place) {
    WritePlace(ini_, kEditWindow, place);
}

// Outside a hold the two values go to the file one after the other, Root first.
void Settings::SetLastClick(const std::string& root, int subitem) {
    ini_.WriteString(kLastClick, "Root", root);
    ini_.WriteInteger(kLastClick, "Subitem", subitem);
}
