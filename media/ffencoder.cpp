/*
 * Runs queued conversion tasks on worker threads and reports how they get on. While idle, a caller
 * plans a task's inputs, then its output against those inputs; starting launches as many workers
 * as asked for. A worker runs one task to its end, hands on the termination event, then under
 * `mutex` gives up its place and launches the next queued task, so no separate scheduler thread is
 * needed. The task list keeps its shape from the start of a batch until the tasks are cleared,
 * because workers hold references into it. Events are dispatched with `mutex` free, since some of
 * them lock it.
 */
#include "media/ffencoder.h"

#include <malloc.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "media/avlibs.h"
#include "media/fftask.h"
#include "media/fftask_plan.h"
#include "media/threads.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// Owned by the UI thread unless marked: `mutex` guards the run state that
// worker threads touch (running, next, threads' done flags, stopping).
struct TFFEncoder::Impl {
    struct Task {
        TaskPlan plan;
        TOutputOptions outputOptions;
    };
    struct Worker {
        std::thread thread;
        int taskIndex = -1;
        // Set by Stop and StopTask, or before the thread starts for a task stopped while queued;
        // RunTask gets a reference to it.
        std::atomic<bool> stop{false};
        bool done = false;  // guarded by mutex
    };

    std::vector<Task> tasks;  // fixed while working
    // Text of the last refused AddTask, AddInput or SetOutput. A later success leaves it in place,
    // so it means something only right after a -1.
    std::string lastError;
    std::atomic<TThreadPriority> priority{
        TThreadPriority::Normal};  // read by workers as they start
    Dispatcher dispatcher;
    // Stays true after the last task has ended, until ClearTasks; meanwhile the task indexes stay
    // valid for queries.
    bool working = false;

    std::mutex mutex;
    std::vector<std::unique_ptr<Worker>> workers;  // guarded by mutex
    size_t next = 0;                               // next queued task; guarded by mutex
    bool stopping = false;                         // guarded by mutex
    int running = 0;                               // guarded by mutex
    std::mutex hookMutex;                          // one lock for every hook call
    std::vector<bool> stopAsked;                   // tasks stopped one by one; guarded by mutex
    bool paused = false;                           // guarded by mutex
    TPauseGate pause;                              // the tasks' intake

    TFFEncoder* owner = nullptr;

    // Not to be called with `mutex` held: without a dispatcher the event runs right here, and the
    // progress and termination events lock that mutex themselves.
    void Dispatch(std::function<void()> event) {
        if (dispatcher)
            dispatcher(std::move(event));
        else
            event();
    }

    // Called with `mutex` held.
    void StartNextLocked() {
        // Tasks start in index order, and a paused or stopped batch leaves `next` at the first one
        // not started.
        int index = static_cast<int>(next++);
        auto worker = std::make_unique<Worker>();
        worker->taskIndex = index;
        // A task stopped before its turn starts stopped and ends at once.
        if (index < static_cast<int>(stopAsked.size()) && stopAsked[index]) worker->stop = true;
        // The raw pointer stays good when the vector grows or is swapped, as only the owning
        // pointers move and the Worker itself stays put.
        Worker* w = worker.get();
        ++running;
        workers.push_back(std::move(worker));
        // The thread is stored while `mutex` is held, so JoinAll finds a worker either with its
        // thread in place or not listed at all.
        w->thread = std::thread([this, w] { RunWorker(w); });
    }

    // The body of a worker thread: it runs one task, reports its end, and then either starts the
    // next task on a new thread or, as the last one, reports the end of the batch.
    void RunWorker(Worker* w) {
        // Read once per worker, so a priority set later reaches only the tasks that start after
        // it.
        ApplyPriority(priority.load());
        const int index = w->taskIndex;
        const Task& task = tasks[index];
        TaskHooks hooks;
        // A hook needs both the task's flag and a callback; without either, RunTask gets an empty
        // function for it.
        if (task.plan.videoInputHook && owner->OnVideoInputHook) {
            hooks.input = [this](THookInfo& info) {
                std::lock_guard lock(hookMutex);
                owner->OnVideoInputHook(&info);
            };
        }
        if (task.plan.videoOutputHook && owner->OnVideoOutputHook) {
            hooks.output = [this](THookInfo& info) {
                std::lock_guard lock(hookMutex);
                owner->OnVideoOutputHook(&info);
            };
            hooks.outputArea = task.outputOptions.VideoOutputHookArea;
        }
        auto progress = [this, index](int64_t position, int64_t total, double fps,
                                      const std::string& output) {
            TProgressInfo info;
            info.TaskIndex = index;
            info.FramesPerSecond = fps;
            info.CurrentDuration = position;
            info.TotalDuration = total;
            info.OutputFile = output;
            // The record is captured by value because a dispatcher may run the event long after
            // this call has returned.
            Dispatch([this, info] {
                if (!info.OutputFile.empty()) {
                    // TaskOutputOptions reads the name under the same lock, possibly on another
                    // thread than the one running this event.
                    std::lock_guard lock(mutex);
                    tasks[info.TaskIndex].outputOptions.FileName = info.OutputFile;
                }
                if (owner->OnProgress) owner->OnProgress(&info);
            });
        };
        TaskOutcome outcome = RunTask(task.plan, index, w->stop, hooks, progress, &pause);
        // What the task's threads freed stays in glibc's heaps, one per
        // thread that has run: given back, a batch's peak depends on how
        // many tasks run at once, not on how many have run.
        malloc_trim(0);

        TTerminateInfo info;
        info.TaskIndex = index;
        info.Finished = outcome.finished;
        info.Failed = outcome.failed;
        info.ErrorText = outcome.failed ? outcome.error : outcome.incomplete;
        // A task that was stopped is not flagged as incomplete, even if its outcome carries such a
        // text.
        info.Incomplete = outcome.finished && !outcome.incomplete.empty();
        info.OutputFile = outcome.output;
        info.OutputDuration = outcome.writtenUs;
        info.ExpectedDuration = outcome.expectedUs;
        info.DamagedPictures = outcome.damagedPictures;
        info.LeftOut = outcome.finished ? outcome.leftOut : std::string();
        if (info.Incomplete)
            Log(LogLevel::Warning, "task " + std::to_string(index) + ": " + outcome.incomplete);
        if (outcome.failed)
            Log(LogLevel::Error, "task " + std::to_string(index) + ": " + outcome.error);
        // Handed on before `running` drops below, so the batch's end is dispatched after the
        // terminations of its tasks.
        Dispatch([this, info] {
            if (!info.OutputFile.empty()) {
                std::lock_guard lock(mutex);
                tasks[info.TaskIndex].outputOptions.FileName = info.OutputFile;
            }
            if (owner->OnTerminate) owner->OnTerminate(info);
        });

        bool batchEnded = false;
        {
            std::lock_guard lock(mutex);
            w->done = true;
            --running;
            // A paused batch starts its next task when it goes on.
            if (!stopping && !paused && next < tasks.size()) StartNextLocked();
            // With two tasks one at a time, the first end starts the second, so `running` is back
            // at 1 and nothing is reported; at the second end `running` is 0 and `next` is 2, and
            // the batch is over. A pause with tasks still queued keeps this false.
            batchEnded = running == 0 && (stopping || next >= tasks.size()) && !batchReported;
            if (batchEnded) batchReported = true;
        }
        if (batchEnded) {
            Dispatch([this] {
                TTerminateInfo end;
                end.TaskIndex = -1;
                if (owner->OnTerminate) owner->OnTerminate(end);
            });
        }
    }

    bool batchReported = false;  // guarded by mutex
    int batchCount = 1;          // tasks at once; guarded by mutex

    // Must not run on a worker thread, which would then wait for itself. The list is taken under
    // the lock but joined outside it, because an ending worker needs `mutex`. The loop repeats
    // since a worker being joined may have launched another one meanwhile.
    void JoinAll() {
        std::vector<std::unique_ptr<Worker>> finished;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (workers.empty()) return;
                finished.swap(workers);
            }
            for (auto& w : finished)
                if (w->thread.joinable()) w->thread.join();
            finished.clear();
        }
    }

    // Guards the calls that reshape `tasks` or replace a plan, which would pull the data from
    // under a running worker.
    void RequireIdle(const char* operation) const {
        if (working)
            throw std::logic_error(std::string("encoder: ") + operation + " while working");
    }

    bool ValidIndex(int index) const {
        return index >= 0 && index < static_cast<int>(tasks.size());
    }
};

// The name alone decides, by its extension; the file need not exist.
std::string OutputFormatName(const std::string& fileName) {
    InitLibraries();
    const AVOutputFormat* format = av_guess_format(nullptr, fileName.c_str(), nullptr);
    return format ? format->name : "";
}

TFFEncoder::TFFEncoder() : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    InitLibraries();
}

// Workers use Impl and the event members, so they are joined before either goes away.
TFFEncoder::~TFFEncoder() { Stop(true); }

void TFFEncoder::SetDispatcher(Dispatcher dispatcher) { impl_->dispatcher = std::move(dispatcher); }

void TFFEncoder::ClearTasks() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->running > 0) throw std::logic_error("encoder: clear while tasks still run");
    }
    // A worker lowers `running` before its thread returns and may still be handing over the
    // batch's end, so a count of zero is not enough to drop the tasks.
    impl_->JoinAll();
    impl_->tasks.clear();
    impl_->lastError.clear();
    impl_->working = false;
    std::lock_guard lock(impl_->mutex);
    impl_->next = 0;
    impl_->stopping = false;
    impl_->batchReported = false;
}

int TFFEncoder::AddTask(const std::string& fileName, const TInputOptions& options) {
    impl_->RequireIdle("add task");
    Impl::Task task;
    task.plan.inputs.emplace_back();
    std::string error;
    // The task joins the list only once its input is accepted, so a refusal leaves the count and
    // the indexes as they were.
    if (!PlanInput(fileName, options.Options, task.plan.inputs.back(), error)) {
        impl_->lastError = error;
        return -1;
    }
    task.plan.inputs.back().videoFilter = options.VideoFilter;
    impl_->tasks.push_back(std::move(task));
    return static_cast<int>(impl_->tasks.size()) - 1;
}

int TFFEncoder::AddInput(int taskIndex, const std::string& fileName, const TInputOptions& options) {
    impl_->RequireIdle("add input");
    if (!impl_->ValidIndex(taskIndex)) {
        impl_->lastError = "encoder: no task " + std::to_string(taskIndex);
        return -1;
    }
    InputPlan input;
    std::string error;
    if (!PlanInput(fileName, options.Options, input, error)) {
        impl_->lastError = error;
        return -1;
    }
    input.videoFilter = options.VideoFilter;
    auto& plan = impl_->tasks[taskIndex].plan;
    auto& inputs = plan.inputs;
    // Counts the inputs that an earlier SetOutput moved aside too, so numbers stay unique: one
    // main input and two side inputs make the next one number 3.
    const int number = static_cast<int>(inputs.size() + plan.sideInputs.size());
    input.number = number;
    inputs.push_back(std::move(input));
    return number;
}

int TFFEncoder::SetOutput(int taskIndex, const std::string& fileName,
                          const TOutputOptions& options) {
    impl_->RequireIdle("set output");
    if (!impl_->ValidIndex(taskIndex)) {
        impl_->lastError = "encoder: no task " + std::to_string(taskIndex);
        return -1;
    }
    Impl::Task& task = impl_->tasks[taskIndex];
    // Without Join only the first input stays a main one. Three inputs become one main input and
    // two side inputs, appended in order behind those already there.
    if (!options.Join && task.plan.inputs.size() > 1) {
        auto& parts = task.plan.inputs;
        task.plan.sideInputs.insert(task.plan.sideInputs.end(),
                                    std::make_move_iterator(parts.begin() + 1),
                                    std::make_move_iterator(parts.end()));
        // Drops the emptied shells the moves left behind.
        parts.resize(1);
    }
    // Planned into a local, so that a refused output leaves the plan set earlier as it was.
    OutputPlan output;
    std::string error;
    if (!PlanOutput(task.plan.inputs, fileName, options.Options, output, error,
                    task.plan.sideInputs)) {
        impl_->lastError = error;
        return -1;
    }
    task.plan.output = std::move(output);
    task.plan.outputSet = true;
    task.plan.videoInputHook = options.VideoInputHook;
    task.plan.videoOutputHook = options.VideoOutputHook;
    task.plan.segmentsAllowed = options.Segments;
    task.plan.resume = options.Resume;
    // Has to follow the move above, which replaces the whole output plan.
    task.plan.output.nameSuffix = options.NameSuffix;
    task.outputOptions = options;
    // The `fileName` argument wins over the name inside `options`.
    task.outputOptions.FileName = fileName;
    return 0;
}

// The tasks behind the removed one move down by one, so indexes the caller kept for them change.
// An index out of range is ignored.
void TFFEncoder::RemoveTask(int taskIndex) {
    impl_->RequireIdle("remove task");
    if (!impl_->ValidIndex(taskIndex)) return;
    impl_->tasks.erase(impl_->tasks.begin() + taskIndex);
}

int TFFEncoder::TasksCount() const { return static_cast<int>(impl_->tasks.size()); }

// The second argument is ignored, as a task has one output. The copy is made under the lock
// because a running task's events may rewrite the file name.
TOutputOptions TFFEncoder::TaskOutputOptions(int taskIndex, int) const {
    if (!impl_->ValidIndex(taskIndex)) return TOutputOptions{};
    std::lock_guard lock(impl_->mutex);
    return impl_->tasks[taskIndex].outputOptions;
}

std::string TFFEncoder::LastErrorMsg() const { return impl_->lastError; }

TThreadPriority TFFEncoder::ThreadPriority() const { return impl_->priority.load(); }

void TFFEncoder::SetThreadPriority(TThreadPriority priority) { impl_->priority = priority; }

// Needs ClearTasks between two batches, as `working` outlasts the last task. A count below 1 is
// taken as 1.
void TFFEncoder::Start(int count) {
    if (impl_->working) throw std::logic_error("encoder: start while working");
    // A task whose output was never set cannot run; it ends as failed.
    for (auto& task : impl_->tasks)
        if (!task.plan.outputSet) task.plan.inputs.clear();
    impl_->working = true;
    std::vector<int> unset;
    bool empty = false;
    {
        // Held across all the launches: a task that ends at once waits here before it can advance
        // `next` itself.
        std::lock_guard lock(impl_->mutex);
        impl_->next = 0;
        impl_->stopping = false;
        impl_->batchReported = false;
        impl_->stopAsked.assign(impl_->tasks.size(), false);
        impl_->batchCount = count;
        // A new batch starts open, whatever the last one was left as.
        impl_->paused = false;
        impl_->pause.Set(false);
        int n = std::max(1, count);
        for (int i = 0; i < n && impl_->next < impl_->tasks.size(); ++i) impl_->StartNextLocked();
        // With no task there is no worker to report the batch's end, so it is reported from here,
        // after the lock is released.
        empty = impl_->tasks.empty();
        if (empty) impl_->batchReported = true;
    }
    if (empty) {
        impl_->Dispatch([this] {
            TTerminateInfo end;
            end.TaskIndex = -1;
            if (OnTerminate) OnTerminate(end);
        });
    }
}

void TFFEncoder::Stop(bool wait) {
    {
        std::lock_guard lock(impl_->mutex);
        // Set under the same lock as the workers' flags, so no ending worker can launch another
        // task in between.
        impl_->stopping = true;
        for (auto& w : impl_->workers) w->stop = true;
    }
    if (wait) impl_->JoinAll();
}

bool TFFEncoder::Working() const { return impl_->working; }

void TFFEncoder::SetPaused(bool paused) {
    std::lock_guard lock(impl_->mutex);
    // A repeated value changes nothing, so pauses do not nest: one call with false ends them.
    if (impl_->paused == paused) return;
    impl_->paused = paused;
    impl_->pause.Set(paused);
    // When a batch of two at once lost one task during the pause, `running` is 1 and one queued
    // task starts now. After a stop nothing is launched.
    if (paused || impl_->stopping || !impl_->working) return;
    // Tasks that ended while paused left their places free.
    const int wanted = std::max(1, impl_->batchCount);
    while (impl_->running < wanted && impl_->next < impl_->tasks.size()) impl_->StartNextLocked();
}

bool TFFEncoder::Paused() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->paused;
}

void TFFEncoder::StopTask(int taskIndex) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->ValidIndex(taskIndex)) return;
    if (impl_->stopAsked.size() < impl_->tasks.size()) impl_->stopAsked.resize(impl_->tasks.size());
    // The mark serves a task still queued, which StartNextLocked reads, and the loop below serves
    // a running one. One lock covers both, so a task cannot slip from queued to running in
    // between.
    impl_->stopAsked[taskIndex] = true;
    for (auto& w : impl_->workers)
        if (w->taskIndex == taskIndex) w->stop = true;
}

}  // namespace media
