/*
 * Carries a batch from queueing to its exit status. Queue() fills the driver and comes before
 * Run(), which starts it and then loops over events, the stop signal and a one-second tick until
 * batchEnded_ is set. The driver reports back through the listener methods, which share running_,
 * percent_ and the end counters with Run(). Messages during the run go through Print(), since a
 * plain write to standard error would upset the progress lines that Redraw() takes back by
 * counting rows.
 */
#include "cli/consolerun.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "sources/capsize.h"
#include "sources/itemrules.h"

namespace fs = std::filesystem;

namespace qvconvert {

// The text brings its own leading space, so callers append it straight to a file name; a count of
// 1 gives " (1 picture could not be decoded)".
std::string DamageNote(const media::TTerminateInfo& info) {
    if (info.DamagedPictures <= 0) return {};
    return " (" + std::to_string(info.DamagedPictures) +
           (info.DamagedPictures == 1 ? " picture" : " pictures") + " could not be decoded)";
}

// Members are set up in header order: driver_ receives *this before live_, the maps and the
// counters exist, so its constructor may keep the reference but must not call back through it.
TConsoleRun::TConsoleRun(media::TFFEncoder& encoder, TJobList& list, EventQueue& events,
                         const std::atomic<int>& stopSignal)
    : encoder_(encoder),
      list_(list),
      events_(events),
      stopSignal_(stopSignal),
      driver_(encoder, list, *this),
      live_(isatty(STDERR_FILENO)) {}

bool TConsoleRun::Queue(const TBatchValues& batch) {
    const TQueueResult& queued = driver_.Queue(batch);
    for (const auto& m : queued.Messages) {
        std::cerr << "qvconvert: " << m << "\n";
        // An item left out counts as a failure, so Run() later returns 1 even if the others
        // convert well.
        ++failures_;
    }
    driver_.ResetItems();
    // The encoder's task count decides, not the messages: with one item refused and another
    // queued, the batch still runs.
    if (encoder_.TasksCount() == 0) {
        std::cerr << "qvconvert: nothing to convert\n";
        return false;
    }
    return true;
}

int TConsoleRun::Run(int jobs) {
    driver_.Start(std::to_string(jobs));
    auto nextTick = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!batchEnded_) {
        events_.RunPending(std::chrono::milliseconds(200));
        // A stop outranks the counters: SIGINT, 2, gives status 130 whatever failed before.
        if (int sig = stopSignal_.load()) {
            Print(std::string("qvconvert: ") + (sig == SIGINT ? "interrupted" : "stopped") +
                  ", removing the unfinished outputs (the same command with --resume goes on "
                  "with them)");
            driver_.Cancel();
            encoder_.Stop(true);
            return 128 + sig;
        }
        if (std::chrono::steady_clock::now() >= nextTick) {
            // Counted from the last due time, not from now, so delays don't add up: a tick due at
            // 1.0 s and handled at 1.1 s is followed by one at 2.0 s.
            nextTick += std::chrono::seconds(1);
            driver_.Tick();
            // A running task's line shows its times, at 100% too.
            for (int task : running_) {
                TDVDItem& item = ItemOf(task);
                item.ProgressText = ProgressTextFor(
                    driver_.ElapsedTime(), driver_.ItemElapsed(driver_.TaskItems().at(task)),
                    item.ProgressPosition, item.ProgressTotal);
            }
            Redraw();
        }
    }
    // A failure hides short outputs: one failed and two incomplete give 1, not 3.
    if (failures_ > 0) return 1;
    return incomplete_ > 0 ? kIncompleteStatus : 0;
}

TDVDItem& TConsoleRun::ItemOf(int task) { return *list_[driver_.TaskItems().at(task)]; }

std::string TConsoleRun::Label(int task) {
    const TDVDItem& item = ItemOf(task);
    const std::string source = IsDvdItem(item) ? "title " + std::to_string(item.Title)
                                               : fs::path(item.SourceFile).filename().string();
    return fs::path(driver_.OutputOfTask(task)).filename().string() + " (from " + source + ")";
}

void TConsoleRun::Redraw() {
    if (!live_) return;
    // Each sequence goes up one row, returns to the first column and clears it, so linesDrawn_ has
    // to equal the rows written last time.
    for (int k = 0; k < linesDrawn_; ++k) std::cerr << "\033[1A\r\033[K";
    linesDrawn_ = 0;
    for (int task : running_) {
        const TDVDItem& item = ItemOf(task);
        std::string text = item.ProgressText.empty() ? "Waiting..." : item.ProgressText;
        std::cerr << "\r\033[K" << Label(task) << "  " << percent_[&item] << "%  " << text << "\n";
        ++linesDrawn_;
    }
    std::cerr.flush();
}

void TConsoleRun::Print(const std::string& line) {
    if (live_) {
        for (int k = 0; k < linesDrawn_; ++k) std::cerr << "\033[1A\r\033[K";
        // Without this zero, Redraw() would climb again and erase the line about to be written.
        linesDrawn_ = 0;
    }
    std::cerr << line << "\n";
    Redraw();
}

void TConsoleRun::TaskProgress(const media::TProgressInfo& info, TDVDItem* item) {
    if (!item) return;
    if (std::find(running_.begin(), running_.end(), info.TaskIndex) == running_.end())
        running_.push_back(info.TaskIndex);
    // Kept by reference, so when no total duration is known the last percentage stays.
    int& percent = percent_[item];
    if (info.TotalDuration > 0) percent = ProgressPercent(info.CurrentDuration, info.TotalDuration);
    if (live_) {
        // Compares tens: 47 to 52 writes a line, 52 to 58 none. A task's entry starts at 0, so
        // nothing appears below 10%.
        Redraw();
    } else if (percent / 10 != shownPercent_[info.TaskIndex] / 10) {
        shownPercent_[info.TaskIndex] = percent;
        Print(Label(info.TaskIndex) + ": " + std::to_string(percent) + "%");
    }
}

void TConsoleRun::TaskEnded(const media::TTerminateInfo& info) {
    running_.erase(std::remove(running_.begin(), running_.end(), info.TaskIndex), running_.end());
}

void TConsoleRun::OutputDone(const TOutputEnd& end) {
    // A size-capped output is told from its loop, and this branch never reads end.Info.
    if (end.Loop) {
        percent_[&ItemOf(end.Task)] = 100;
        const TSizeCapLoop& loop = *end.Loop;
        Print(Label(end.Task) + ": done, " + end.File + " (" + CapSizeText(loop.FinalBytes()) +
              ", " + std::to_string(loop.Encodes()) +
              (loop.Encodes() == 1 ? " encode)" : " encodes)"));
        if (onOutputDone_) onOutputDone_(ItemOf(end.Task), end.File);
        return;
    }
    // Written and failed both: the failure is what is said.
    if (end.Info->Failed) return;
    percent_[&ItemOf(end.Task)] = 100;
    Print(Label(end.Task) + ": done, " + end.File + DamageNote(*end.Info) +
          (end.Info->LeftOut.empty() ? "" : " (" + end.Info->LeftOut + ")"));
    if (onOutputDone_) onOutputDone_(ItemOf(end.Task), end.File);
}

void TConsoleRun::OutputFailed(const TOutputEnd& end) {
    // Counted before the branch, so both kinds of failure reach the exit status.
    ++failures_;
    if (!end.Info) {
        // Its next step could not be queued: no task to name it by.
        Print("qvconvert: " + fs::path(end.File).filename().string() + " failed: " + end.Error);
        return;
    }
    Print("qvconvert: " + Label(end.Task) + " failed: " + end.Error);
}

void TConsoleRun::OutputIncomplete(const TOutputEnd& end) {
    ++incomplete_;
    Print("qvconvert: " + Label(end.Task) + " incomplete: " + end.Error + "; kept " + end.File +
          (end.Info ? DamageNote(*end.Info) : ""));
}

}  // namespace qvconvert
