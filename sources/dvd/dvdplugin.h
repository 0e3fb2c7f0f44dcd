// The binding of the DVD plug-in library (Data/libdvddec.so): loads it,
// looks up its four C functions and calls them. Owned and called by the
// user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "dvddec/dvdtitleinfo.h"

namespace dvd {

inline constexpr char kPluginFileName[] = "libdvddec.so";

// A call while nothing is bound: a programming error, not a user's.
class PluginNotLoaded : public std::logic_error {
public:
    PluginNotLoaded() : std::logic_error("DVD plug-in library is not loaded.") {}
};

class DvdPlugin {
public:
    // Level as the plug-in gives it: 0 error, 1 warning, 2 info, 3 debug.
    using LogSink = std::function<void(int level, const std::string& text)>;

    DvdPlugin();
    ~DvdPlugin();
    DvdPlugin(const DvdPlugin&) = delete;
    DvdPlugin& operator=(const DvdPlugin&) = delete;

    // Loads the library from `dataFolder` when it is there, else by name;
    // true when it loaded, all four functions were found and DVDInitialize
    // answered nonzero. On failure nothing stays loaded and LastError()
    // says why.
    bool Bind(const std::string& dataFolder);
    void Unbind();
    bool IsBound() const;
    const std::string& LastError() const { return lastError_; }

    // DVDEnumTitle: the number of titles of the source; 0 or less = none.
    // Throws PluginNotLoaded when nothing is bound.
    int EnumTitle(const std::string& sourcePath) const;

    // DVDGetTitle into a zero-filled record; true when it was filled.
    // Throws PluginNotLoaded when nothing is bound.
    bool GetTitle(int titleIndex, TDVDTitleInfo& info) const;

    // Where the library's messages go, when the library offers them.
    void SetLogSink(LogSink sink);

private:
    struct Library;
    std::unique_ptr<Library> library_;
    std::unique_ptr<LogSink> sink_;  // outlives every callback the library may make
    std::string lastError_;

    void AttachSink() const;
};

}  // namespace dvd
