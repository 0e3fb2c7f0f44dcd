// The desktop's file manager: open a folder, or show a file selected in its
// folder. Failures are left to the desktop to report.
#pragma once

#include <string>

namespace platform {

class IFileManager {
public:
    virtual ~IFileManager() = default;
    virtual void OpenFolder(const std::string& path) = 0;
    virtual void RevealFile(const std::string& path) = 0;
};

// QDesktopServices for folders; org.freedesktop.FileManager1.ShowItems on
// the session bus for a file, else its folder is opened.
class DesktopFileManager : public IFileManager {
public:
    void OpenFolder(const std::string& path) override;
    void RevealFile(const std::string& path) override;
};

}  // namespace platform
