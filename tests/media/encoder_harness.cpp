/*
 * Turns the encoder's asynchronous events into calls made on the test thread. The dispatcher only
 * queues an event under the mutex; the Pump methods take events off and run them, and the
 * callbacks set in the constructor then append records to events. That list is what BatchEnded and
 * TerminationOf search. A run is therefore to queue, Start, pump until the batch end and then look
 * up a task's termination, which RunOne and RunJoined do in one call, after clearing what earlier
 * runs left.
 */
#include "tests/media/encoder_harness.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "tests/support/testmedia.h"

namespace enctest {

Harness::Harness() {
    encoder.SetDispatcher([this](std::function<void()> event) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(event));
        cv_.notify_all();
    });
    encoder.OnProgress = [this](media::PProgressInfo p) {
        events.push_back({Event::Progress, p->TaskIndex, false, false, "", p->CurrentDuration,
                          p->TotalDuration, false, p->OutputFile});
    };
    encoder.OnTerminate = [this](const media::TTerminateInfo& t) {
        events.push_back({Event::Terminate, t.TaskIndex, t.Finished, t.Failed, t.ErrorText, 0, 0,
                          t.Incomplete, t.OutputFile, t.LeftOut});
    };
}

// The event is moved out and the mutex released before it runs: a callback that leads to another
// dispatch would otherwise block on the lock held here. It is held again on return, as the caller
// expects.
void Harness::RunOneEvent(std::unique_lock<std::mutex>& lock) {
    // A safety net against a lost batch end, not a timing check.
    if (!cv_.wait_for(lock, std::chrono::minutes(5), [this] { return !queue_.empty(); }))
        throw std::runtime_error("no encoder event within five minutes");
    auto event = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    event();
    lock.lock();
}

// The condition is asked before the first event and with the mutex held, so it must not dispatch
// anything itself.
void Harness::PumpUntil(const std::function<bool()>& until) {
    std::unique_lock lock(mutex_);
    while (!until()) RunOneEvent(lock);
}

void Harness::PumpUntilBatchEnd() {
    PumpUntil([this] { return BatchEnded(); });
}

bool Harness::BatchEnded() const {
    // Task index -1 marks the end of the batch, not of a task.
    for (const auto& e : events)
        if (e.kind == Event::Terminate && e.task == -1) return true;
    return false;
}

// Points into events, so it is good only until that vector grows or is cleared; null when the task
// has not ended.
const Event* Harness::TerminationOf(int task) const {
    for (const auto& e : events)
        if (e.kind == Event::Terminate && e.task == task) return &e;
    return nullptr;
}

int Harness::Queue(const std::string& input, const std::string& inputOptions,
                   const std::string& output, const std::string& outputOptions, bool inputHook,
                   bool outputHook) {
    media::TInputOptions in;
    in.FileName = input;
    in.Options = inputOptions;
    int task = encoder.AddTask(input, in);
    if (task < 0) return -1;
    media::TOutputOptions out;
    out.FileName = output;
    out.Options = outputOptions;
    out.VideoInputHook = inputHook;
    out.VideoOutputHook = outputHook;
    if (encoder.SetOutput(task, output, out) < 0) {
        // Without this, a task whose output was refused would stay queued and run in the next
        // batch.
        encoder.RemoveTask(task);
        return -1;
    }
    return task;
}

Event Harness::RunOne(const std::string& input, const std::string& inputOptions,
                      const std::string& output, const std::string& outputOptions) {
    // Clearing both makes this task's index and events the only ones present. A refusal comes back
    // as task -2, which matches neither a real task nor the batch end.
    encoder.ClearTasks();
    events.clear();
    int task = Queue(input, inputOptions, output, outputOptions);
    if (task < 0)
        return {Event::Terminate, -2, false, true, encoder.LastErrorMsg(), 0, 0, false, ""};
    encoder.Start(1);
    PumpUntilBatchEnd();
    const Event* t = TerminationOf(task);
    return t ? *t
             : Event{Event::Terminate, -2, false, true, "no termination event", 0, 0, false, ""};
}

Event Harness::RunJoined(const std::vector<std::string>& inputs, const std::string& inputOptions,
                         const std::string& output, const std::string& outputOptions) {
    encoder.ClearTasks();
    events.clear();
    auto failed = [this] {
        return Event{Event::Terminate, -2, false, true, encoder.LastErrorMsg(), 0, 0, false, ""};
    };
    media::TInputOptions in;
    in.Options = inputOptions;
    const int task = inputs.empty() ? -1 : encoder.AddTask(inputs[0], in);
    if (task < 0) return failed();
    for (size_t i = 1; i < inputs.size(); ++i)
        if (encoder.AddInput(task, inputs[i], in) < 0) return failed();
    media::TOutputOptions out;
    out.Options = outputOptions;
    out.Join = true;
    if (encoder.SetOutput(task, output, out) < 0) return failed();
    encoder.Start(1);
    PumpUntilBatchEnd();
    const Event* t = TerminationOf(task);
    return t ? *t
             : Event{Event::Terminate, -2, false, true, "no termination event", 0, 0, false, ""};
}

std::set<std::string> Files(const std::string& dir) {
    const std::vector<std::string> names = testsupport::FileNames(dir);
    return {names.begin(), names.end()};
}

double FirstFrameLuma(const std::string& path) {
    std::string raw;
    testsupport::RunCommand("ffmpeg -nostdin -v error -i " + testsupport::ShellQuote(path) +
                                " -frames:v 1 -f rawvideo -pix_fmt gray -",
                            &raw);
    // No picture decoded gives -1, which no mean of bytes can be.
    if (raw.empty()) return -1;
    double sum = 0;
    for (unsigned char c : raw) sum += c;
    return sum / raw.size();
}

}  // namespace enctest
