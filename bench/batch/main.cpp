// How many conversions to run at once: one batch of eight 10 s 720p items
// with the MP4 (H.264/AAC) profile's options, converted at batch count 1, 2
// and 4 by TFFEncoder. Prints each wall time and its ratio to batch count 1.
//
// usage: bench_batch [counts...]   (default 1 2 4)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue.h"
#include "conversion/batchqueue.h"
#include "conversion/optionbuilder.h"
#include "sources/fileimport.h"

namespace fs = std::filesystem;

namespace {

// Builds one source clip if needed, then converts it in batches, one batch per requested count,
// and prints a line after each. main takes the first format in the catalogue as the profile and
// hands it with the clip to RunBatch. Each call there has its own job list, encoder and output
// folder, so runs share only the clip and the profile. The runs follow one another, so they do not
// compete for the processor.
constexpr int kItems = 8;

// An existing clip is reused on its name alone, so delete it after changing the command. ffmpeg
// writes to a temporary name and mv follows only on success, so an interrupted run leaves nothing
// that a later one would accept.
std::string Source() {
    const std::string dir = QV_BENCH_DIR;
    const std::string path = dir + "/source_720p_10s.mp4";
    if (fs::exists(path)) return path;
    fs::create_directories(dir);
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=10 "
        "-f lavfi -i sine=frequency=440:duration=10 -pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 4000k "
        "-c:a aac -b:a 128k -ar 48000 -ac 2 -shortest '" +
        path + ".tmp.mp4' && mv '" + path + ".tmp.mp4' '" + path + "'";
    if (std::system(command.c_str()) != 0 || !fs::exists(path)) {
        std::fprintf(stderr, "bench_batch: the ffmpeg tool could not make %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

struct Outcome {
    double seconds = 0;
    int finished = 0;
    int failed = 0;
};

Outcome RunBatch(const TFormat& profile, const std::string& source, int batchCount) {
    const std::string out = std::string(QV_BENCH_DIR) + "/out_" + std::to_string(batchCount);
    fs::remove_all(out);
    fs::create_directories(out);

    TJobList list;
    media::TFFDecoder decoder;
    for (int i = 0; i < kItems; ++i) {
        auto item = ImportVideoFile(decoder, source, profile, 0, i + 1);
        if (!item) {
            std::fprintf(stderr, "bench_batch: cannot import %s\n", source.c_str());
            std::exit(1);
        }
        list.push_back(std::move(item));
    }
    TBatchValues batch;
    batch.OutputFolder = out;
    batch.NormIndex = profile.Norm;
    batch.Processors = ProcessorCount();

    Outcome outcome;
    // Declared before the encoder, as outcome is, so both outlive it: its handler holds references
    // to them.
    std::promise<void> ended;
    media::TFFEncoder encoder;  // no dispatcher: events arrive on the workers
    encoder.OnTerminate = [&](const media::TTerminateInfo& t) {
        // A negative index marks the end of the whole batch, not of one item. It must come once
        // per run, since a second set_value would throw.
        if (t.TaskIndex < 0) {
            ended.set_value();
        } else {
            outcome.finished += t.Finished;
            outcome.failed += t.Failed;
        }
    };
    TQueueResult queued = QueueCheckedItems(encoder, list, batch);
    for (const auto& m : queued.Messages) std::fprintf(stderr, "bench_batch: %s\n", m.c_str());

    // Importing and queueing are already done, so only the conversions are timed.
    auto start = std::chrono::steady_clock::now();
    encoder.Start(StartCount(std::to_string(batchCount), encoder.TasksCount()));
    ended.get_future().wait();
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove_all(out);
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1, 2, 4};

    CatalogueResult catalogue = LoadCatalogue(std::string(QV_SOURCE_DIR) + "/assets/format.dat");
    if (!catalogue.ok || catalogue.formats.empty()) {
        std::fprintf(stderr, "bench_batch: cannot read format.dat: %s\n", catalogue.error.c_str());
        return 1;
    }
    // A reference into catalogue, which must stay alive and unchanged through all runs.
    const TFormat& profile = catalogue.formats[0];
    const std::string source = Source();
    std::printf("profile: %s; %d items of 10 s 1280x720; %u hardware threads; x264 -threads %d\n",
                profile.Name.c_str(), kItems, std::thread::hardware_concurrency(),
                ProcessorCount());

    double reference = 0;
    for (int count : counts) {
        Outcome o = RunBatch(profile, source, count);
        // The first count run becomes the reference, whatever its value: 40 s and then 25 s print
        // ratios 1.000 and 0.625.
        if (reference == 0) reference = o.seconds;
        std::printf("batch count %2d: %7.2f s  ratio %.3f  (finished %d, failed %d)\n", count,
                    o.seconds, o.seconds / reference, o.finished, o.failed);
        // Shows each result at once even when the output is piped.
        std::fflush(stdout);
    }
    return 0;
}
