// A size cap ("Fit into 25 MB") is a loop around the encoder, not an
// encoder option: the video rate is planned from the duration, the sound's
// rate and the container's overhead; the item is encoded (two passes where
// the encoder keeps a pass log, always under a rate cap); the finished file
// is measured and, when it is over the cap, encoded again at a lower rate,
// at most twice. Only a file at or under the cap is given its name.
//
// TSizeCapLoop is plain logic: it hands out one encode step at a time (the
// option text, rendered from the item's option plan with that step's rate
// and pass, and the file to write) and is told how each ended. A batch runs
// its loops round after round (TCapRounds in batchqueue.h, driven by
// TBatchDriver); RunSizeCapLoop runs one alone on an encoder of its own.
// It holds the output's name from its start, as an encoder task does (a
// name taken by then gets the next free "_(new_n)"), renames its last
// attempt to that name (or, when another file took it meanwhile, the next
// free one) and removes its attempts and pass logs, all named as the
// encoder's own temporaries beside the output (media/partfile.h).
#pragma once

#include <memory>

#include "media/resumefolder.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/optionplan.h"
#include "media/ffencoder.h"
#include "media/partfile.h"
#include "sources/capsize.h"

// What the planning needs to know of one output.
struct TCapRequest {
    int64_t CapBytes = 0;
    int64_t DurationUs = 0;    // the (trimmed, or merged) length written
    int64_t AudioBitrate = 0;  // bit/s, 0 without sound
    std::string Container;     // the output's extension without the dot, or -f
    int Width = 0;             // the written picture; 0 when unknown
    int Height = 0;
    double FrameRate = 0;  // 0 when unknown
    // The attempts and pass logs are kept in a folder beside the output
    // (media/resumefolder.h) with where the loop is, so that a later loop of
    // the same output, source and options goes on at that attempt and pass.
    bool Resumable = false;
    bool GoOn = false;      // go on from such a folder; else it is made afresh
    std::string SourceKey;  // the source as it is now (name, size, time)
};

struct TCapPlan {
    bool Possible = false;
    int64_t VideoBitrate = 0;  // bit/s for the first encode
    int64_t MinimumCap = 0;    // the smallest cap that works, in bytes
};

// The lowest video rate worth making at that picture size and rate, bit/s.
int64_t MinimumVideoBitrate(int width, int height, double frameRate);
// The item's own video rate (its -b:v), or where it names none (a quality
// scale) a rate no encoder needs more than at that picture size: the most a
// cap ever hands the encoder, bit/s.
int64_t NormalVideoBitrate(const TOptionList& options, const TCapRequest& request);
// Bytes the container adds to the streams' own over `durationUs`.
int64_t ContainerOverhead(const TCapRequest& request);
TCapPlan PlanCap(const TCapRequest& request);

// "The file cannot fit into 1 MB: ... the smallest size that works is 3.2 MB."
std::string CapRefusalText(const TCapRequest& request, const TCapPlan& plan);

// Whether the encoder of that name keeps a two-pass log with -pass.
bool EncoderTakesTwoPass(const std::string& encoder);

// The values of an output's options the loop reads: the last -c:v, -b:a, -f.
struct TCapTextFacts {
    std::string VideoEncoder;
    int64_t AudioBitrate = -1;  // -1 not given
    bool AudioOff = false;      // -an
    bool VideoOff = false;      // -vn
    std::string Format;
};
TCapTextFacts ReadCapFacts(const TOptionList& options);
TCapTextFacts ReadCapFacts(const std::string& optionText);

// One encode the driver must run: `OptionText` as the output options of
// the item's task, written to `OutputPath`.
struct TCapStep {
    std::string OptionText;
    std::string OutputPath;
    int Attempt = 1;  // 1..3
    int Pass = 0;     // 0 one pass, 1 or 2 of two
    int64_t VideoBitrate = 0;
};

class TSizeCapLoop {
public:
    // `plan` is the item's output plan without a cap (or its option text);
    // `outputPath` the name the finished file is planned to get, `nameSuffix`
    // its fixed end ("_(new_n)" goes before it; empty: the extension).
    TSizeCapLoop(TCapRequest request, TOptionPlan plan, std::string outputPath,
                 std::string nameSuffix = {});
    TSizeCapLoop(TCapRequest request, const std::string& optionText, std::string outputPath,
                 std::string nameSuffix = {});
    // Removes every attempt and pass log still on disk.
    ~TSizeCapLoop();
    TSizeCapLoop(const TSizeCapLoop&) = delete;
    TSizeCapLoop& operator=(const TSizeCapLoop&) = delete;

    // False (with Error() saying the smallest cap) when the cap cannot be met;
    // nothing was written then.
    bool Possible() const { return plan_.Possible; }
    const TCapPlan& Plan() const { return plan_; }

    // The next encode; call while !Done().
    const TCapStep& Step() const { return step_; }
    // The step ended: finished with its file written, or not (failed or
    // stopped, `error` saying why). Moves to the next step or ends.
    void StepEnded(bool finished, const std::string& error = {});

    bool Done() const { return done_; }
    // Done and the output holds a file at or under the cap.
    bool Succeeded() const { return succeeded_; }
    const std::string& Error() const { return error_; }
    // The name the output holds, or once done and succeeded, has.
    const std::string& OutputPath() const { return outputPath_; }
    // How many encodes (not passes) were made, and the final size.
    int Encodes() const { return step_.Attempt; }
    int64_t FinalBytes() const { return finalBytes_; }
    // Every step's path and log prefix this loop ever named.
    const std::vector<std::string>& Temporaries() const { return temporaries_; }

    static constexpr int kMaxEncodes = 3;

private:
    void BeginAttempt(int attempt, int64_t videoBitrate);
    void SetStep(int pass);
    void Finish(bool succeeded, const std::string& error);
    void RemoveTemporaries();
    std::string NewTemporary();

    TCapRequest request_;
    TOptionPlan base_;  // the item's plan less every rate option
    std::string outputPath_;
    std::optional<media::TOutputReservation> reservation_;  // while the loop runs
    TCapPlan plan_;
    int64_t normalRate_ = 0;  // the highest rate a step is given
    bool twoPass_ = false;
    bool discTarget_ = false;  // -target: the disc keeps its own rate limits and muxer
    std::string best_;         // the largest attempt at or under the cap so far
    int64_t bestBytes_ = 0;
    std::string passLog_;  // prefix of this attempt's pass log
    TCapStep step_;
    bool done_ = false;
    bool succeeded_ = false;
    std::string error_;
    int64_t finalBytes_ = 0;
    std::vector<std::string> temporaries_;
    // With Resumable: the folder of attempts and pass logs, held while the
    // loop lives; kept when a step was stopped or failed.
    std::unique_ptr<media::ResumeFolder> kept_;
    bool keepFolder_ = false;
    void SaveStage();
    bool GoOn();
};

// Queues `inputs` (joined when several) as a new task writing the loop's
// current step. The task's index, or -1 with `error` set.
int QueueCapStep(media::TFFEncoder& encoder, const std::vector<media::TInputOptions>& inputs,
                 const media::TOutputOptions& output, const TSizeCapLoop& loop, std::string& error);

// One capped output run to its end on an idle encoder of its own, each step
// one task of `inputs` (joined when there are several) written as the step
// says; blocks the calling thread. `progress` (may be empty) gets each
// step's position and total, on the task's worker thread (media/fftask.h).
// `stop` ends it early, leaving nothing behind. The loop is Done() afterwards.
void RunSizeCapLoop(TSizeCapLoop& loop, const std::vector<media::TInputOptions>& inputs,
                    const media::TOutputOptions& output,
                    const std::function<void(const media::TProgressInfo&)>& progress,
                    const std::atomic<bool>& stop);
