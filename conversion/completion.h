// What happens when a batch has ended: nothing, exit, open the output
// folder, both, restart or shut down. Carried out through small interfaces
// so the window, the desktop and the power service stay outside.
#pragma once

#include <functional>
#include <string>

#include "platform/filemanager.h"
#include "platform/power.h"

// The action numbers of the completion menu, in its order.
enum TCompletionAction {
    kNoAction = 0,
    kExit = 1,
    kOpenDestinationFolder = 2,
    kExitAndOpenDestinationFolder = 3,
    kRestartComputer = 4,
    kShutDown = 5,
};

struct TCompletionPorts {
    platform::IFileManager* Files = nullptr;
    platform::IPower* Power = nullptr;
    // Enables the window's one-second close timer.
    std::function<void()> CloseInASecond;
    // Nothing took the request to show the folder: the user is told where it is.
    std::function<void(const std::string& folder)> FolderNotShown;
};

// What the user is told when no file manager showed `folder`.
std::string FolderNotShownMessage(const std::string& folder);

// The last written file selected in its folder when it still exists,
// else the folder opened; false when nothing took the request.
bool OpenOutputFolder(platform::IFileManager& files, const std::string& folder,
                      const std::string& lastOutputFile);

// Carries out action 0..5; any other number does nothing.
void CarryOutCompletion(int action, const std::string& folder, const std::string& lastOutputFile,
                        const TCompletionPorts& ports);
