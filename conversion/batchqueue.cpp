#include "conversion/batchqueue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "media/resumefolder.h"
#include "sources/itemrules.h"

namespace {

// The encoder's words with the file they are about: "input: No such file or
// directory (/videos/a.mp4)". A DVD title's locator is the program's own
// notation: the user is shown the disc it reads, the error names the title.
std::string AboutFile(const std::string& error, const std::string& file) {
    std::string shown = file;
    if (shown.rfind("opendvd:", 0) == 0) shown = shown.substr(8, shown.find('|') - 8);
    return error + " (" + shown + ")";
}

// Each part of a merged output keeps its own picture geometry: the chain
// built for its item goes with its input ("null" when the item needs none,
// so the last item's chain is not taken for it).
void MoveChainToInput(media::TInputOptions& input, const TOptionPlan& output) {
    input.VideoFilter = output.Output.Has("-vf") ? output.ChainText() : "null";
}

// A joined part's own maps, renumbered for its input of the task, so each
// part keeps the tracks chosen for it.
void AddPartMaps(TOptionList& maps, const TOptionList& options, int input) {
    for (const std::string& map : options.Maps()) maps.Add("-map", {MapForInput(map, input)});
}

// The task's input record with its option text.
media::TInputOptions Rendered(const TBuiltInput& input) {
    media::TInputOptions record = input.Input;
    record.Options = RenderOptions(input.Options);
    return record;
}

// Sets the task's output: the item's own, or with a cap the loop's first
// step (a cap that cannot be met refuses the item before anything is written).
bool SetTaskOutput(media::TFFEncoder& encoder, int task, int item, const TBuiltOutput& built,
                   int64_t cap, const TCapRequest& request,
                   const std::vector<media::TInputOptions>& inputs, TQueueResult& result,
                   std::string& error) {
    const media::TOutputOptions& output = built.Output;
    if (cap <= 0) {
        media::TOutputOptions record = output;
        record.Options = RenderOutput(built.Plan);
        if (encoder.SetOutput(task, record.FileName, record) >= 0) return true;
        error = encoder.LastErrorMsg();
        return false;
    }
    auto loop =
        std::make_shared<TSizeCapLoop>(request, built.Plan, output.FileName, output.NameSuffix);
    if (!loop->Possible()) {
        error = loop->Error();
        return false;
    }
    media::TOutputOptions step = output;
    step.Options = loop->Step().OptionText;
    step.FileName = loop->Step().OutputPath;
    if (encoder.SetOutput(task, step.FileName, step) < 0) {
        error = encoder.LastErrorMsg();
        return false;
    }
    result.CappedTasks.push_back({task, inputs, output, std::move(loop), item});
    return true;
}

}  // namespace

TQueueResult::Capped* TCapRounds::OfTask(int task) {
    for (auto& c : capped_)
        if (task >= 0 && c.Task == task) return &c;
    return nullptr;
}

bool TCapRounds::StepEnded(TQueueResult::Capped& capped, const media::TTerminateInfo& info) {
    capped.Loop->StepEnded(info.Finished, info.Failed ? info.ErrorText : "stopped");
    return capped.Loop->Done();
}

bool TCapRounds::QueueNextRound(media::TFFEncoder& encoder, std::vector<int>& taskItems,
                                std::vector<Failure>& failed) {
    bool pending = false;
    for (const auto& c : capped_) pending = pending || !c.Loop->Done();
    if (!pending) return false;
    encoder.ClearTasks();
    taskItems.clear();
    for (auto& c : capped_) {
        c.Task = -1;
        if (c.Loop->Done()) continue;
        std::string error;
        const int task = QueueCapStep(encoder, c.Inputs, c.Output, *c.Loop, error);
        if (task < 0) {
            c.Loop->StepEnded(false, error);
            failed.push_back({c.Item, error, c.Loop->OutputPath()});
            continue;
        }
        c.Task = task;
        taskItems.push_back(c.Item);
    }
    return encoder.TasksCount() > 0;
}

int64_t WrittenSpan(const TDVDItem& item) {
    if (item.TrimEnd > item.TrimStart) return item.TrimEnd - item.TrimStart;
    return item.Duration > item.TrimStart ? item.Duration - item.TrimStart : 0;
}

TCapRequest CapRequestFor(const TDVDItem& item, const TBuiltOutput& built, int64_t durationUs) {
    const media::TOutputOptions& output = built.Output;
    const TCapTextFacts facts = ReadCapFacts(built.Plan.Output);
    TCapRequest r;
    r.CapBytes = item.SizeCap;
    r.DurationUs = durationUs;
    // The encoders' own default when the text names no rate.
    r.AudioBitrate = facts.AudioOff ? 0 : facts.AudioBitrate >= 0 ? facts.AudioBitrate : 128000;
    r.Container = facts.Format;
    if (r.Container.empty()) {
        const std::string ext = std::filesystem::path(output.FileName).extension().string();
        r.Container = ext.empty() ? ext : ext.substr(1);
    }
    r.Width = item.OutputWidth > 0 ? item.OutputWidth : item.SourceWidth;
    r.Height = item.OutputHeight > 0 ? item.OutputHeight : item.SourceHeight;
    r.FrameRate = item.FrameRate > 0 ? item.FrameRate : item.SourceFrameRate;
    r.Resumable = durationUs >= media::kResumableFromUs;
    r.GoOn = output.Resume;
    std::error_code ec;
    r.SourceKey = item.SourceFile;
    if (const auto size = std::filesystem::file_size(item.SourceFile, ec); !ec)
        r.SourceKey +=
            "\n" + std::to_string(size) + "\n" +
            std::to_string(
                std::filesystem::last_write_time(item.SourceFile, ec).time_since_epoch().count());
    return r;
}

namespace {

// Queues the item as a task of its own; a refusal goes into `result`.
void QueueOwnTask(media::TFFEncoder& encoder, int index, const TDVDItem& item,
                  const TBuiltOutput& built, const TBuiltInput& in, TQueueResult& result) {
    const media::TInputOptions input = Rendered(in);
    const int task = encoder.AddTask(input.FileName, input);
    if (task < 0) {
        const std::string error = encoder.LastErrorMsg();
        result.Messages.push_back("Title open error: " + AboutFile(error, input.FileName));
        result.RefusedItems.push_back({index, error});
        return;
    }
    std::vector<media::TInputOptions> inputs{input};
    for (const std::string& file : built.SideInputs) {
        // A subtitle file starts where its video does.
        media::TInputOptions side;
        side.FileName = file;
        side.Options = " -ss " + DecimalText(item.TrimStart / 1000000.0);
        if (encoder.AddInput(task, file, side) < 0) {
            const std::string error = encoder.LastErrorMsg();
            encoder.RemoveTask(task);
            result.Messages.push_back("Title open error: " + AboutFile(error, file));
            result.RefusedItems.push_back({index, error});
            return;
        }
        inputs.push_back(side);
    }
    std::string error;
    if (!SetTaskOutput(encoder, task, index, built, item.SizeCap,
                       CapRequestFor(item, built, WrittenSpan(item)), inputs, result, error)) {
        encoder.RemoveTask(task);
        result.Messages.push_back("Cannot do convert, Error: " +
                                  AboutFile(error, built.Output.FileName));
        result.RefusedItems.push_back({index, error});
        return;
    }
    result.TaskItems.push_back(index);
}

// The one task of a merge, made as its parts come: each item an input of
// it, the last item's output the joined file's.
class TJoinedTask {
public:
    TJoinedTask(media::TFFEncoder& encoder, TQueueResult& result)
        : encoder_(encoder), result_(result) {}

    // The item as the task's next input; false (refused, said) when the
    // encoder cannot open it.
    bool AddPart(int index, const TDVDItem& item, const TBuiltOutput& built, TBuiltInput& in) {
        // A merged output holds every item's own span: the span moves from
        // the output (which would cut the whole joined file) onto each input.
        AddSpanOption(in.Options, item);
        media::TInputOptions input = Rendered(in);
        if (!built.Plan.Output.Has("-vn")) MoveChainToInput(input, built.Plan);
        bool added;
        if (encoder_.TasksCount() > 0 && task_ >= 0) {
            added = encoder_.AddInput(task_, input.FileName, input) >= 0;
        } else {
            task_ = encoder_.AddTask(input.FileName, input);
            added = task_ >= 0;
            if (added) {
                result_.TaskItems.push_back(index);
                fileName_ = built.Output.FileName;
            }
        }
        if (!added) {
            const std::string error = encoder_.LastErrorMsg();
            result_.Messages.push_back("Title open error: " + AboutFile(error, input.FileName));
            result_.RefusedItems.push_back({index, error});
            return false;
        }
        result_.JoinedItems.push_back(index);
        AddPartMaps(maps_, built.Plan.Output, int(inputs_.size()));
        // The subtitle codec of the first part that keeps a track.
        if (subtitleCodec_.empty()) subtitleCodec_ = built.Plan.Output.LastValue({"-c:s"});
        inputs_.push_back(input);
        span_ += WrittenSpan(item);
        return true;
    }

    // The last item's output, with every part's maps, as the joined file's.
    void SetOutput(const TDVDItem& last, TBuiltOutput& built) {
        media::TOutputOptions& output = built.Output;
        output.Join = true;
        // The first item's name with the extension of the format written.
        if (!fileName_.empty())
            output.FileName =
                std::filesystem::path(fileName_)
                    .replace_extension(std::filesystem::path(output.FileName).extension())
                    .string();
        built.Plan.Output.RemoveFirst("-t");
        built.Plan.Output.RemoveAll("-map");
        built.Plan.Output.Append(maps_);
        // The tracks kept from the parts need the codec they were chosen in,
        // also when the last part (whose options the output takes) has none.
        if (!subtitleCodec_.empty() && !built.Plan.Output.Has("-c:s") &&
            !built.Plan.Output.Has("-sn"))
            built.Plan.Output.Add("-c:s", {subtitleCodec_});
        // The one output of a merge takes the cap, over the parts' spans.
        std::string error;
        if (!SetTaskOutput(encoder_, task_, result_.TaskItems.front(), built, last.SizeCap,
                           CapRequestFor(last, built, span_), inputs_, result_, error)) {
            encoder_.RemoveTask(task_);
            result_.TaskItems.clear();
            result_.JoinedItems.clear();
            result_.Messages.push_back("Cannot do convert, Error: " + error);
        } else {
            hasOutput_ = true;
        }
    }

    // The last item's input failed: the task never got its output and goes.
    void DropWithoutOutput() {
        if (task_ >= 0 && !hasOutput_ && encoder_.TasksCount() > 0) {
            encoder_.RemoveTask(task_);
            result_.TaskItems.clear();
            result_.JoinedItems.clear();
        }
    }

private:
    media::TFFEncoder& encoder_;
    TQueueResult& result_;
    int task_ = -1;
    bool hasOutput_ = false;
    TOptionList maps_;
    std::string subtitleCodec_;  // "-c:s" of the first part with one
    std::string fileName_;  // a merged file is named after its first item, as the list shows it
    std::vector<media::TInputOptions> inputs_;
    int64_t span_ = 0;
};

}  // namespace

TBatchValues ItemBatchValues(const TBatchValues& batch, const TDVDItem& item) {
    if (batch.PanelProfile < 0 || item.ProfileIndex == batch.PanelProfile) return batch;
    TBatchValues own = batch;
    own.NormIndex = item.Norm >= 0 && item.Norm <= 2 ? item.Norm : 0;
    own.VbrChecked = false;
    return own;
}

std::string MixedTargetsMessage(const TJobList& list) {
    std::vector<std::string> targets;
    for (const auto& item : list)
        if (item->Checked &&
            std::find(targets.begin(), targets.end(), item->ProfileName) == targets.end())
            targets.push_back(item->ProfileName);
    if (targets.size() < 2) return {};
    std::string names;
    for (const std::string& t : targets) names += (names.empty() ? "" : ", ") + t;
    return "\"Merge into one file\" makes one file of one type, but the checked items go to " +
           std::to_string(targets.size()) + " profiles (" + names +
           "). Choose one profile for all of them, or clear \"Merge into one file\".";
}

TQueueResult QueueCheckedItems(media::TFFEncoder& encoder, TJobList& list,
                               const TBatchValues& batch) {
    TQueueResult result;
    encoder.ClearTasks();
    int lastChecked = -1;
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (list[i]->Checked) lastChecked = i;
    if (batch.MergeEnabled) {
        if (std::string message = MixedTargetsMessage(list); !message.empty()) {
            result.Messages.push_back(message);
            return result;
        }
    }

    TJoinedTask join(encoder, result);
    for (int i = 0; i <= lastChecked; ++i) {
        TDVDItem& item = *list[i];
        if (!item.Checked) continue;
        if (NeedsAudioProfile(item)) {
            result.Messages.push_back(std::filesystem::path(item.SourceFile).filename().string() +
                                      " has sound only: choose an audio profile (MP3, AAC, "
                                      "FLAC, ...) to convert it.");
            result.RefusedItems.push_back({i, kNeedsAudioProfile});
            continue;
        }
        // Each item to its own target: the panel's norm and VBR are its profile's.
        TBuiltOutput built = BuildOutputPlan(item, ItemBatchValues(batch, item));
        TBuiltInput in = BuildInputPlan(item);
        if (!batch.MergeEnabled)
            QueueOwnTask(encoder, i, item, built, in, result);
        else if (join.AddPart(i, item, built, in) && i == lastChecked)
            join.SetOutput(item, built);
    }
    if (batch.MergeEnabled) join.DropWithoutOutput();
    return result;
}

int CheckedTaskCount(const TJobList& list, bool merging) {
    int checked = 0;
    for (const auto& item : list) checked += item->Checked ? 1 : 0;
    return merging ? std::min(checked, 1) : checked;
}

int StartCount(const std::string& batchCount, int taskCount) {
    int n = 5;
    const char* first = batchCount.data();
    const char* last = first + batchCount.size();
    int value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && end == last && first != last) n = value;
    n = std::clamp(n, 1, 10);
    return std::min(n, taskCount);
}

int ProgressPercent(int64_t position, int64_t total) {
    if (total <= 0) return 0;
    // A task never reports past its total; a source whose clock misleads
    // still never shows more than done.
    return static_cast<int>(std::clamp<int64_t>(position, 0, total) * 100 / total);
}

std::string ProgressTextFor(int64_t elapsed, int64_t position, int64_t total) {
    return ProgressTextFor(elapsed, elapsed, position, total);
}

std::string ProgressTextFor(int64_t elapsed, int64_t itemElapsed, int64_t position, int64_t total) {
    if (total - position <= 0) return "Waiting...";
    std::string remaining = "??:??:??";
    if (position != 0 && itemElapsed > 0) {
        double r =
            std::nearbyint((total - position) / (static_cast<double>(position) / itemElapsed));
        if (r >= 0 && r <= 86400000000.0) remaining = FormatDuration(static_cast<int64_t>(r));
    }
    return "Elapsed time: " + FormatDuration(elapsed) + "   Remaining time: " + remaining;
}
