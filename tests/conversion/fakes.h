// A window and desktop that only take notes, for driving TRunController.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "conversion/eventqueue.h"
#include "conversion/runcontroller.h"
#include "platform/notify.h"

namespace runtest {

// Runs the encoder's events until `done` holds; false when it still doesn't
// after a generous guard (a hang, not a speed limit).
inline bool RunUntil(EventQueue& events, const std::function<bool()>& done) {
    // The steady clock keeps the guard right even if the system time is changed during a run.
    auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    // `done` is tested before the guard, so a condition that came true in the last round still
    // counts as reached.
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard) return false;
        events.RunPending(std::chrono::milliseconds(50));
    }
    return true;
}

// Stands in for the window. Steps whose order matters go into the one list `calls`, so a test can
// check their sequence; buttons and timer keep only their latest state, and repaints and close
// requests are just counted. The settings are plain fields that a test fills in before the
// controller asks for them.
class FakeHost : public IRunHost {
public:
    // Only a reference is kept, so the queue must outlive the host.
    explicit FakeHost(EventQueue& events) : events_(events) {}

    void CloseProfileMenu() override { calls.push_back("CloseProfileMenu"); }
    void StopPlayer() override { calls.push_back("StopPlayer"); }
    // Pending encoder events run inside this call, so their handlers can act while the controller
    // is still in the middle of a step. It leaves no entry in `calls`.
    void ProcessMessages() override { events_.RunPending(); }
    void SetBusyCursor(bool busy) override {
        calls.push_back(busy ? "BusyCursor" : "NormalCursor");
    }
    void ShowWaitWindow() override {
        calls.push_back("ShowWaitWindow");
        waitShown = true;
    }
    void CloseWaitWindow() override {
        calls.push_back("CloseWaitWindow");
        waitShown = false;
        // The hook runs last, when the window is already noted as closed, so a test can step in at
        // that point and see a consistent state. It is optional, hence the check.
        if (onWaitClosed) onWaitClosed();
    }
    void SetRunButton(bool visible, bool enabled) override {
        runVisible = visible;
        runEnabled = enabled;
    }
    void SetCancelButton(bool visible, bool enabled) override {
        cancelVisible = visible;
        cancelEnabled = enabled;
    }
    void DisableWindowForBatch() override {
        calls.push_back("DisableWindow");
        windowDisabled = true;
    }
    void RestoreWindowAfterBatch() override {
        calls.push_back("RestoreWindow");
        windowDisabled = false;
    }
    void RepaintList() override { ++repaints; }
    void SetTimerActive(bool active) override { timerActive = active; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    bool SoundOn() override { return soundOn; }
    std::string SoundFile() override { return soundFile; }
    int CompletionAction() override { return completionAction; }
    std::string CompletionFolder() override { return completionFolder; }
    void CloseInASecond() override { ++closeRequests; }
    void BatchEnded(int converted, int failed) override { ends.push_back({converted, failed}); }

    // Settings the controller reads.
    bool soundOn = true;
    std::string soundFile = "/sounds/Complete.wav";
    int completionAction = 0;
    std::string completionFolder = "/out/";
    // Runs when the wait window closes, after queueing and before the start.
    std::function<void()> onWaitClosed;

    // Notes.
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    std::vector<std::string> warnings;
    bool waitShown = false;
    // The buttons start as in an idle window: Run can be pressed and Cancel is hidden.
    bool runVisible = true, runEnabled = true;
    bool cancelVisible = false, cancelEnabled = false;
    bool windowDisabled = false;
    bool timerActive = false;
    int repaints = 0;
    int closeRequests = 0;
    std::vector<std::pair<int, int>> ends;  // converted, failed of each batch end

private:
    EventQueue& events_;
};

// Notes the path and returns at once, so a test needs neither a sound device nor the file.
struct FakeSound : platform::ISoundPlayer {
    void PlayAsync(const std::string& path) override { played.push_back(path); }
    std::vector<std::string> played;
};

// `held` follows the latest call and doesn't nest: two Acquire calls and one Release leave it
// false, with the counts at 2 and 1. Compare the counts to see whether calls are balanced.
struct FakeInhibitor : platform::ISleepInhibitor {
    void Acquire(const std::string&) override {
        ++acquired;
        held = true;
    }
    void Release() override {
        ++released;
        held = false;
    }
    int acquired = 0, released = 0;
    bool held = false;
};

// Each batch end becomes one line of text, such as "2 converted, 1 failed, /out/", so a single
// comparison covers both counts and the folder.
struct FakeNotifier : platform::INotifier {
    void BatchEnded(int converted, int failed, const std::string& folder) override {
        calls.push_back(std::to_string(converted) + " converted, " + std::to_string(failed) +
                        " failed, " + folder);
    }
    std::vector<std::string> calls;
};

// A request is noted before it is answered, so with `present` false the attempts still show up in
// `calls`.
struct FakeFiles : platform::IFileManager {
    bool OpenFolder(const std::string& path) override {
        calls.push_back("open " + path);
        return present;
    }
    bool RevealFile(const std::string& path) override {
        calls.push_back("reveal " + path);
        return present;
    }
    std::vector<std::string> calls;
    bool present = true;  // false: no file manager takes the request
};

// Only writes down the request, so the shutdown and restart actions can be tested without touching
// the machine.
struct FakePower : platform::IPower {
    void Reboot() override { calls.push_back("reboot"); }
    void PowerOff() override { calls.push_back("poweroff"); }
    std::vector<std::string> calls;
};

}  // namespace runtest
