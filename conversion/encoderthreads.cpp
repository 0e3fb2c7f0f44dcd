#include "conversion/encoderthreads.h"

#include <algorithm>

#include "media/optiontext.h"

namespace {

// Adds "key=value" to the ':'-separated value of `name`, replacing a key of
// that name already there; appends the option when there is none.
void MergeParam(TOptionList& options, const std::string& name, const std::string& key,
                const std::string& value) {
    const TPlanOption* found = options.FindLast(name);
    const std::string merged = media::WithParam(
        found && !found->Values.empty() ? found->Values.front() : std::string(), key, value);
    // In its place, so the text keeps its order; a repeated one becomes one.
    int count = 0;
    for (const TPlanOption& o : options.Items()) count += o.Name == name;
    if (count > 1) options.RemoveAll(name);
    options.Set(name, {merged});
}

}  // namespace

int ProcessorsPerTask(int processors, int atOnce, int tasks) {
    processors = std::max(1, processors);
    const int running = std::max(1, std::min(atOnce, tasks));
    return std::max(1, (processors + running - 1) / running);
}

void AddEncoderThreads(TOptionList& options, const std::string& ffmpegName, int threads) {
    const std::string n = std::to_string(std::max(1, threads));
    options.Add("-threads", {n});
    // x265 counts the machine's processors for its pools and pins them to
    // a whole NUMA node; SVT-AV1 sizes its pools by the online count.
    if (ffmpegName == "libx265")
        MergeParam(options, "-x265-params", "pools", n);
    else if (ffmpegName == "libsvtav1")
        MergeParam(options, "-svtav1-params", "lp", n);
}
