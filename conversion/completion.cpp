/*
 * Maps the chosen action number to calls on the ports, each of which may be unset and is then
 * skipped. Showing the folder prefers the last output file and falls back to the folder itself.
 */
#include "conversion/completion.h"

#include <filesystem>

namespace fs = std::filesystem;

bool OpenOutputFolder(platform::IFileManager& files, const std::string& folder,
                      const std::string& lastOutputFile) {
    std::error_code ec;
    // With ec passed, a path that cannot be checked counts as no file instead of throwing, and the
    // folder is opened.
    if (!lastOutputFile.empty() && fs::is_regular_file(lastOutputFile, ec))
        return files.RevealFile(lastOutputFile);
    return files.OpenFolder(folder);
}

std::string FolderNotShownMessage(const std::string& folder) {
    return "Cannot open the folder \"" + folder + "\": no file manager answered";
}

void CarryOutCompletion(int action, const std::string& folder, const std::string& lastOutputFile,
                        const TCompletionPorts& ports) {
    auto open = [&] {
        // Without Files nothing is tried and FolderNotShown stays silent; it runs only after a
        // request that came back false.
        if (ports.Files && !OpenOutputFolder(*ports.Files, folder, lastOutputFile) &&
            ports.FolderNotShown)
            ports.FolderNotShown(folder);
    };
    auto close = [&] {
        if (ports.CloseInASecond) ports.CloseInASecond();
    };
    switch (action) {
        case kExit:
            close();
            break;
        case kOpenDestinationFolder:
            open();
            break;
        case kExitAndOpenDestinationFolder:
            open();
            close();
            break;
        case kRestartComputer:
            if (ports.Power) ports.Power->Reboot();
            break;
        case kShutDown:
            if (ports.Power) ports.Power->PowerOff();
            break;
        default:
            break;
    }
}
