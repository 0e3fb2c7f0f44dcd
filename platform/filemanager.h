// The desktop's file manager: open a folder, or show a file selected in its
// folder. Each says whether anything took the request; what goes wrong after
// that is the desktop's to report.
#pragma once

#include <string>

namespace platform {

class IFileManager {
public:
    virtual ~IFileManager() = default;
    virtual bool OpenFolder(const std::string& path) = 0;
    virtual bool RevealFile(const std::string& path) = 0;
};

// QDesktopServices for folders; org.freedesktop.FileManager1.ShowItems on
// the session bus for a file, else its folder is opened.
class DesktopFileManager : public IFileManager {
public:
    bool OpenFolder(const std::string& path) override;
    bool RevealFile(const std::string& path) override;
};

}  // namespace platform
