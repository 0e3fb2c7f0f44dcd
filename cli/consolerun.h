// TConsoleRun: qvconvert's side of a conversion batch. Its TBatchDriver
// queues, starts and follows the tasks (conversion/batchdriver.h); this class
// says what happens on standard error (on a terminal the running tasks'
// lines redrawn in place, else a line each ten percent, and one line for
// each output's end), works through the encoder's events, stops the batch
// when a stop signal came, and gives the exit status.
//
// Threads: everything here runs on the program's main thread; the encoder's
// dispatcher posts its events onto `events`, which Run() works through. Only
// `stopSignal` is written elsewhere, by the signal handler.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "conversion/batchdriver.h"
#include "conversion/eventqueue.h"
#include "media/ffencoder.h"
#include "sources/fileimport.h"

namespace effects {
class TRendererState;
}

namespace qvconvert {

// Every item converted, but at least one output is far shorter than its item.
constexpr int kIncompleteStatus = 3;

// " (3 pictures could not be decoded)" for an end that met damage, else empty.
std::string DamageNote(const media::TTerminateInfo& info);

class TConsoleRun : private IBatchListener {
public:
    // `encoder`, `list`, `events` and `stopSignal` outlive the run.
    TConsoleRun(media::TFFEncoder& encoder, TJobList& list, EventQueue& events,
                const std::atomic<int>& stopSignal);

    // Queues the checked items and tells why any is left out; false (said)
    // when nothing is left to convert.
    bool Queue(const TBatchValues& batch);
    // The picture effects of hooked tasks; none: no hooks.
    void SetEffectState(effects::TRendererState* state) { driver_.SetEffectState(state); }
    // Converts what was queued, `jobs` tasks at once, and returns the exit
    // status: 0 all done, 1 a failure, kIncompleteStatus an output came out
    // short, 128 + the signal when one stopped the batch.
    int Run(int jobs);
    // Told of each output written whole, with the item of its task.
    void OnOutputDone(std::function<void(const TDVDItem&, const std::string& file)> f) {
        onOutputDone_ = std::move(f);
    }

private:
    void TaskProgress(const media::TProgressInfo& info, TDVDItem* item) override;
    void TaskEnded(const media::TTerminateInfo& info) override;
    void OutputDone(const TOutputEnd& end) override;
    void OutputFailed(const TOutputEnd& end) override;
    void OutputIncomplete(const TOutputEnd& end) override;
    bool StopAsked() override { return stopSignal_.load() != 0; }
    void BatchEnded() override { batchEnded_ = true; }

    TDVDItem& ItemOf(int task);
    // "out.mp4 (from in.mkv)", "out.mp4 (from title 2)".
    std::string Label(int task);
    void Redraw();
    void Print(const std::string& line);

    media::TFFEncoder& encoder_;
    TJobList& list_;
    EventQueue& events_;
    const std::atomic<int>& stopSignal_;
    TBatchDriver driver_;
    const bool live_;  // standard error is a terminal
    // Each pass's own percentage, a capped output's 100 too.
    std::map<const TDVDItem*, int> percent_;
    std::map<int, int> shownPercent_;  // by task: the last line written
    std::vector<int> running_;         // tasks that have reported, in order
    int linesDrawn_ = 0;
    bool batchEnded_ = false;
    int failures_ = 0;
    int incomplete_ = 0;  // finished far shorter than their items
    std::function<void(const TDVDItem&, const std::string&)> onOutputDone_;
};

}  // namespace qvconvert
