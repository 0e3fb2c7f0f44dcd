#include "conversion/batchqueue.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "media/optiontext.h"
#include "sources/itemrules.h"

namespace {

// A merged output holds every item's own span: the span moves from the
// output (which would cut the whole joined file) onto each input.
void MoveSpanToInput(media::TInputOptions& input, const TDVDItem& item) {
    AppendOption(input.Options, "-t " + DecimalText((item.TrimEnd - item.TrimStart) / 1000000.0));
}

// The encoder's words with the file they are about: "input: No such file or
// directory (/videos/a.mp4)".
std::string AboutFile(const std::string& error, const std::string& file) {
    return error + " (" + file + ")";
}

// Each part of a merged output keeps its own picture geometry: the chain
// built for its item goes with its input ("null" when the item needs none,
// so the last item's chain is not taken for it).
void MoveChainToInput(media::TInputOptions& input, const media::TOutputOptions& output) {
    const std::string marker = " -vf \"";
    const size_t at = output.Options.find(marker);
    const size_t end = at == std::string::npos ? at : output.Options.find('"', at + marker.size());
    if (at == std::string::npos || end == std::string::npos)
        input.VideoFilter = "null";
    else
        input.VideoFilter = output.Options.substr(at + marker.size(), end - at - marker.size());
}

// A joined part's own "-map" pieces, renumbered for its input of the task,
// so each part keeps the tracks chosen for it.
std::string PartMaps(const std::string& options, int input) {
    std::string maps;
    const std::vector<std::string> words = media::SplitOptionWords(options);
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "-map") continue;
        const size_t colon = words[i + 1].find(':');
        maps += " -map " + std::to_string(input) +
                (colon == std::string::npos ? std::string() : words[i + 1].substr(colon));
    }
    return maps;
}

void DropMaps(std::string& options) {
    for (size_t at = options.find(" -map "); at != std::string::npos; at = options.find(" -map ", at)) {
        const size_t end = options.find(' ', at + 6);
        options.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
}

void DropOutputSpan(media::TOutputOptions& output) {
    size_t at = output.Options.find(" -t ");
    if (at == std::string::npos) return;
    size_t end = output.Options.find(' ', at + 4);
    output.Options.erase(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

TQueueResult QueueCheckedItems(media::TFFEncoder& encoder, TJobList& list, const TBatchValues& batch) {
    TQueueResult result;
    encoder.ClearTasks();
    int lastChecked = -1;
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (list[i]->Checked) lastChecked = i;

    int joinTask = -1;
    bool joinHasOutput = false;
    int joinedInputs = 0;
    std::string joinedMaps;
    for (int i = 0; i <= lastChecked; ++i) {
        TDVDItem& item = *list[i];
        if (!item.Checked) continue;
        media::TOutputOptions output = BuildOutputOptions(item, batch);
        media::TInputOptions input = BuildInputOptions(item);
        const bool last = i == lastChecked;
        if (!batch.MergeEnabled) {
            int task = encoder.AddTask(input.FileName, input);
            if (task < 0) {
                const std::string error = encoder.LastErrorMsg();
                result.Messages.push_back("Title open error: " + AboutFile(error, input.FileName));
                result.RefusedItems.push_back({i, error});
                continue;
            }
            if (encoder.SetOutput(task, output.FileName, output) < 0) {
                const std::string error = encoder.LastErrorMsg();
                encoder.RemoveTask(task);
                result.Messages.push_back("Cannot do convert, Error: " +
                                          AboutFile(error, output.FileName));
                result.RefusedItems.push_back({i, error});
                continue;
            }
            result.TaskItems.push_back(i);
            continue;
        }
        MoveSpanToInput(input, item);
        if (output.Options.find(" -vn") == std::string::npos) MoveChainToInput(input, output);
        bool added;
        if (encoder.TasksCount() > 0 && joinTask >= 0) {
            added = encoder.AddInput(joinTask, input.FileName, input) >= 0;
        } else {
            joinTask = encoder.AddTask(input.FileName, input);
            added = joinTask >= 0;
            if (added) result.TaskItems.push_back(i);
        }
        if (added) {
            result.JoinedItems.push_back(i);
            joinedMaps += PartMaps(output.Options, joinedInputs++);
        }
        if (!added) {
            const std::string error = encoder.LastErrorMsg();
            result.Messages.push_back("Title open error: " + AboutFile(error, input.FileName));
            result.RefusedItems.push_back({i, error});
            continue;
        }
        if (last) {
            output.Join = true;
            DropOutputSpan(output);
            DropMaps(output.Options);
            output.Options += joinedMaps;
            if (encoder.SetOutput(joinTask, output.FileName, output) < 0) {
                encoder.RemoveTask(joinTask);
                result.TaskItems.clear();
                result.JoinedItems.clear();
                result.Messages.push_back("Cannot do convert, Error: " + encoder.LastErrorMsg());
            } else {
                joinHasOutput = true;
            }
        }
    }
    // The last item's input failed: the joined task never got its output.
    if (batch.MergeEnabled && joinTask >= 0 && !joinHasOutput && encoder.TasksCount() > 0) {
        encoder.RemoveTask(joinTask);
        result.TaskItems.clear();
        result.JoinedItems.clear();
    }
    return result;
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
    return static_cast<int>(position * 100 / total);
}

std::string ProgressTextFor(int64_t elapsed, int64_t position, int64_t total) {
    if (total - position <= 0) return "Waiting...";
    std::string remaining = "??:??:??";
    if (position != 0 && elapsed > 0) {
        double r = std::nearbyint((total - position) / (static_cast<double>(position) / elapsed));
        if (r >= 0 && r <= 86400000000.0) remaining = FormatDuration(static_cast<int64_t>(r));
    }
    return "Elapsed time: " + FormatDuration(elapsed) + "   Remaining time: " + remaining;
}
