// A desktop notification when a batch ends: how many items converted and how
// many failed, with an action that opens the output folder. The D-Bus one is
// in notify_dbus.h; tests put a stand-in in its place.
#pragma once

#include <string>

namespace platform {

class INotifier {
public:
    virtual ~INotifier() = default;
    // `folder` is what the notification's action opens.
    virtual void BatchEnded(int converted, int failed, const std::string& folder) = 0;
};

// The text of the notification's body, e.g. "3 items converted, 1 failed."
std::string BatchEndText(int converted, int failed);

}  // namespace platform
