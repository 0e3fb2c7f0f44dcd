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

// org.freedesktop.FileManager1 on the session bus (ShowFolders, ShowItems),
// else xdg-open on the folder, judged by its exit status.
class DesktopFileManager : public IFileManager {
public:
    bool OpenFolder(const std::string& path) override;
    bool RevealFile(const std::string& path) override;
};

}  // namespace platform
