#include "conversion/sizecap.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>

#include "media/partfile.h"
#include "media/resumefolder.h"

namespace fs = std::filesystem;

namespace {

// The first encode aims this far into the cap: two-pass rate control lands
// within a few per cent, and the room left keeps most files to one encode.
constexpr double kFirstFill = 0.96;
// A re-encode aims lower, having seen how far the encoder missed.
constexpr double kRetryFill = 0.93;
// Below this share of the cap the budget was wasted: encode again higher
// while encodes are left, keeping the smaller file should that overshoot.
constexpr double kWastedBelow = 0.85;

bool IsOneOf(const std::string& word, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (word == n) return true;
    return false;
}

// Rate options the loop sets itself.
bool IsRateOption(const std::string& name) {
    return IsOneOf(
        name, {"-b",         "-b:v",     "-vb",        "-maxrate",     "-maxrate:v",    "-minrate",
               "-minrate:v", "-bufsize", "-bufsize:v", "-qscale",      "-qscale:v",     "-q",
               "-q:v",       "-crf",     "-crf:v",     "-qmin",        "-qmin:v",       "-qmax",
               "-qmax:v",    "-pass",    "-pass:v",    "-passlogfile", "-passlogfile:v"});
}

// The rate limits a disc target keeps.
bool IsRateLimit(const std::string& name) {
    return IsOneOf(name,
                   {"-maxrate", "-maxrate:v", "-minrate", "-minrate:v", "-bufsize", "-bufsize:v"});
}

// The targets the tool knows; each chooses MPEG video itself.
bool IsMpegTarget(const std::string& target) {
    for (const char* norm : {"", "pal-", "ntsc-", "film-"})
        for (const char* disc : {"dvd", "vcd", "svcd"})
            if (target == std::string(norm) + disc) return true;
    return false;
}

// The highest video rate a cap hands an encoder when the item names none:
// a third of a bit per pixel and frame is beyond what any encoder needs for
// a clean picture, and the whole stays within the encoders' int range for
// the rate buffer (twice the rate, in bits).
constexpr double kCeilingBitsPerPixel = 0.33;
constexpr int64_t kHighestVideoBitrate = 400000000;

std::string Kilo(int64_t bitsPerSecond) {
    return std::to_string(std::max<int64_t>(1, bitsPerSecond / 1000)) + "k";
}

}  // namespace

int64_t MinimumVideoBitrate(int width, int height, double frameRate) {
    // A hundredth of a bit per pixel and frame still shows a recognisable
    // picture with today's encoders; never below 48 kbit/s.
    const double rate = frameRate > 0 ? frameRate : 30;
    const double pixels = width > 0 && height > 0 ? double(width) * height : 640.0 * 360;
    return std::max<int64_t>(48000, static_cast<int64_t>(0.01 * pixels * rate));
}

int64_t ContainerOverhead(const TCapRequest& r) {
    std::string c = r.Container;
    for (char& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const double seconds = r.DurationUs / 1e6;
    const double packets =
        seconds * ((r.FrameRate > 0 ? r.FrameRate : 30) + (r.AudioBitrate > 0 ? 48 : 0));
    // Bytes each packet costs in the container's index and headers.
    double perPacket = 24;
    double share = 0;  // of the payload, for containers cut into fixed packs
    if (IsOneOf(c, {"mp4", "m4v", "mov", "3gp", "3g2", "psp", "ipod"})) perPacket = 12;
    if (IsOneOf(c, {"mkv", "webm", "matroska"})) perPacket = 16;
    if (IsOneOf(c, {"avi", "wmv", "asf"})) perPacket = 40;
    if (IsOneOf(c, {"flv", "ogg", "ogv"})) perPacket = 30;
    if (IsOneOf(c, {"mpg", "mpeg", "vob", "dvd", "svcd", "vcd", "m2v"})) share = 0.03;
    if (IsOneOf(c, {"ts", "m2ts", "mts", "mpegts"})) share = 0.06;
    return static_cast<int64_t>(4096 + packets * perPacket + share * r.CapBytes);
}

int64_t NormalVideoBitrate(const TOptionList& options, const TCapRequest& r) {
    int64_t rate = 0;
    for (const TPlanOption& o : options.Items())
        if (IsOneOf(o.Name, {"-b", "-b:v", "-vb"}) && !o.Values.empty())
            rate = std::max<int64_t>(0, ParseRate(o.Values.front()));
    if (rate <= 0) {
        const double fps = r.FrameRate > 0 ? r.FrameRate : 30;
        const double pixels =
            r.Width > 0 && r.Height > 0 ? double(r.Width) * r.Height : 1920.0 * 1080;
        rate = static_cast<int64_t>(
            std::min(kCeilingBitsPerPixel * pixels * fps, double(kHighestVideoBitrate)));
    }
    return std::clamp(rate, MinimumVideoBitrate(r.Width, r.Height, r.FrameRate),
                      kHighestVideoBitrate);
}

TCapPlan PlanCap(const TCapRequest& r) {
    TCapPlan plan;
    const double seconds = std::max<int64_t>(r.DurationUs, 1) / 1e6;
    const int64_t minimumVideo = MinimumVideoBitrate(r.Width, r.Height, r.FrameRate);
    TCapRequest atMinimum = r;
    atMinimum.CapBytes = 0;
    double needed = (double(minimumVideo) + double(r.AudioBitrate)) * seconds / 8 +
                    double(ContainerOverhead(atMinimum));
    const bool packed = ContainerOverhead(r) - ContainerOverhead(atMinimum) > 0;
    needed /= kFirstFill * (packed ? 0.94 : 1.0);
    // Rounded up to a tenth of the unit the size is shown in.
    const double step = needed >= 1e9 ? 1e8 : needed >= 1e6 ? 1e5 : 1e2;
    plan.MinimumCap = static_cast<int64_t>(std::ceil(needed / step) * step);
    const double videoBytes =
        r.CapBytes * kFirstFill - ContainerOverhead(r) - double(r.AudioBitrate) * seconds / 8;
    plan.VideoBitrate = static_cast<int64_t>(videoBytes * 8 / seconds);
    plan.Possible =
        r.DurationUs > 0 && r.CapBytes >= plan.MinimumCap && plan.VideoBitrate >= minimumVideo;
    return plan;
}

std::string CapRefusalText(const TCapRequest& r, const TCapPlan& plan) {
    if (r.DurationUs <= 0) return "The size cap needs the video's duration, which is not known.";
    return "The video cannot fit into " + CapSizeText(r.CapBytes) +
           " at this picture size; the smallest size that works is " +
           CapSizeText(plan.MinimumCap) + ".";
}

bool EncoderTakesTwoPass(const std::string& encoder) {
    // Encoders that fill and read the pass log through libavcodec's
    // statistics (libx264 through its own "stats" file).
    static const std::set<std::string> kTwoPass = {
        "libx264",    "libvpx",     "libvpx-vp9", "mpeg4",     "libxvid",
        "mpeg1video", "mpeg2video", "msmpeg4",    "msmpeg4v2", "wmv1",
        "wmv2",       "flv",        "h263",       "h263p",     "libtheora"};
    return kTwoPass.count(encoder) > 0;
}

TCapTextFacts ReadCapFacts(const TOptionList& options) {
    TCapTextFacts facts;
    for (const TPlanOption& o : options.Items()) {
        const std::string value = o.Values.empty() ? std::string() : o.Values.front();
        if (IsOneOf(o.Name, {"-c:v", "-vcodec", "-codec:v"})) facts.VideoEncoder = value;
        if (IsOneOf(o.Name, {"-b:a", "-ab"})) facts.AudioBitrate = ParseRate(value);
        if (o.Name == "-f") facts.Format = value;
        if (o.Name == "-an") facts.AudioOff = true;
        if (o.Name == "-vn") facts.VideoOff = true;
    }
    return facts;
}

TCapTextFacts ReadCapFacts(const std::string& optionText) {
    return ReadCapFacts(ParseOptionList(optionText));
}

namespace {

TOptionPlan PlanOfText(const std::string& optionText) {
    TOptionPlan plan;
    plan.Output = ParseOptionList(optionText);
    return plan;
}

}  // namespace

TSizeCapLoop::TSizeCapLoop(TCapRequest request, const std::string& optionText,
                           std::string outputPath, std::string nameSuffix)
    : TSizeCapLoop(std::move(request), PlanOfText(optionText), std::move(outputPath),
                   std::move(nameSuffix)) {}

TSizeCapLoop::TSizeCapLoop(TCapRequest request, TOptionPlan plan, std::string outputPath,
                           std::string nameSuffix)
    : request_(std::move(request)), base_(std::move(plan)), outputPath_(std::move(outputPath)) {
    const TCapTextFacts facts = ReadCapFacts(base_.Output);
    // A cap never raises the rate: one far above what the item needs
    // encodes it as it would be without the cap.
    normalRate_ = NormalVideoBitrate(base_.Output, request_);
    // A disc target keeps its own rate limits; only the average moves.
    const TPlanOption* targetOption = base_.Output.Find("-target");
    const bool target = targetOption != nullptr;
    // DVD and (S)VCD targets choose MPEG video themselves.
    const bool mpegTarget =
        target && !targetOption->Values.empty() && IsMpegTarget(targetOption->Values.front());
    base_.Output.RemoveIf([&](const TPlanOption& o) {
        return IsRateOption(o.Name) && !(target && IsRateLimit(o.Name));
    });
    // The steps' text is the item's words as a command line re-reads them.
    base_.Output.QuoteAsNeeded();
    discTarget_ = target;
    twoPass_ =
        EncoderTakesTwoPass(facts.VideoEncoder) || (facts.VideoEncoder.empty() && mpegTarget);
    plan_ = PlanCap(request_);
    if (!plan_.Possible) {
        done_ = true;
        error_ = CapRefusalText(request_, plan_);
        return;
    }
    try {
        reservation_.emplace(outputPath_, nameSuffix);
    } catch (const std::runtime_error& e) {
        done_ = true;
        error_ = std::string("output: ") + e.what();
        return;
    }
    outputPath_ = reservation_->Path();
    if (request_.Resumable) {
        const std::string key = media::HashHex("cap\n" + outputPath_ + "\n" + request_.SourceKey +
                                               "\n" + std::to_string(request_.CapBytes) + "\n" +
                                               std::to_string(request_.DurationUs) + "\n" +
                                               media::WithoutThreadCounts(RenderOutput(base_)));
        try {
            kept_ = std::make_unique<media::ResumeFolder>(
                media::ResumeManifest{outputPath_, key, 1, {}, "begun"}, request_.GoOn);
        } catch (const std::runtime_error&) {
            kept_.reset();  // the attempts go beside the output, as temporaries
        }
        if (kept_ && GoOn()) return;
    }
    BeginAttempt(1, std::min(plan_.VideoBitrate, normalRate_));
}

TSizeCapLoop::~TSizeCapLoop() { RemoveTemporaries(); }

// The stage an earlier loop saved: its attempt, rate and pass, and its best
// attempt so far. False when there is none to go on from.
bool TSizeCapLoop::GoOn() {
    std::istringstream words(kept_->Stage());
    std::string a, r, p, b, n;
    int attempt = 0, pass = -1, bestAttempt = 0;
    long long rate = 0, bytes = 0;
    if (!(words >> a >> attempt >> r >> rate >> p >> pass >> b >> bestAttempt >> n >> bytes) ||
        a != "attempt" || r != "rate" || p != "pass" || b != "best" || n != "bytes")
        return false;
    if (attempt < 1 || attempt > kMaxEncodes || rate <= 0 || pass < 0 || pass > 2 ||
        (pass > 0) != twoPass_)
        return false;
    const std::string best = kept_->Path() + "/attempt" + std::to_string(bestAttempt);
    std::error_code ec;
    if (bestAttempt > 0 && static_cast<long long>(fs::file_size(best, ec)) == bytes && !ec) {
        best_ = best;
        bestBytes_ = bytes;
    }
    step_ = TCapStep{};
    step_.Attempt = attempt;
    step_.VideoBitrate = rate;
    passLog_ = twoPass_ ? kept_->Path() + "/passlog" + std::to_string(attempt) : std::string();
    SetStep(pass);
    return true;
}

void TSizeCapLoop::SaveStage() {
    if (!kept_) return;
    int bestAttempt = 0;
    const std::string prefix = kept_->Path() + "/attempt";
    if (best_.rfind(prefix, 0) == 0) bestAttempt = std::atoi(best_.c_str() + prefix.size());
    try {
        kept_->SetStage("attempt " + std::to_string(step_.Attempt) + " rate " +
                        std::to_string(step_.VideoBitrate) + " pass " + std::to_string(step_.Pass) +
                        " best " + std::to_string(bestAttempt) + " bytes " +
                        std::to_string(bestAttempt > 0 ? bestBytes_ : 0));
    } catch (const std::runtime_error&) {
        // Not kept: a later run starts this output afresh.
    }
}

std::string TSizeCapLoop::NewTemporary() {
    // Named as the encoder's own temporaries, so a later batch's clean-up
    // finds them when this process died midway; a serial space of our own.
    static std::atomic<unsigned> serial{0x40000000u};
    std::string path = media::PartFilePath(outputPath_, {media::ThisWriter(), ++serial, 0});
    temporaries_.push_back(path);
    return path;
}

void TSizeCapLoop::BeginAttempt(int attempt, int64_t videoBitrate) {
    step_ = TCapStep{};
    step_.Attempt = attempt;
    step_.VideoBitrate = videoBitrate;
    if (kept_)
        passLog_ = twoPass_ ? kept_->Path() + "/passlog" + std::to_string(attempt) : std::string();
    else
        passLog_ = twoPass_ ? NewTemporary() : std::string();
    SetStep(twoPass_ ? 1 : 0);
}

void TSizeCapLoop::SetStep(int pass) {
    step_.Pass = pass;
    if (kept_) {
        step_.OutputPath = kept_->Path() + "/attempt" + std::to_string(step_.Attempt) +
                           (pass == 1 ? "-pass1" : "");
        // What an earlier run finished of this very step is made again.
        std::error_code ec;
        if (step_.OutputPath != best_) fs::remove(step_.OutputPath, ec);
    } else {
        step_.OutputPath = NewTemporary();
    }
    const int64_t rate = step_.VideoBitrate;
    TOptionPlan plan = base_;
    TOptionList& o = plan.Output;
    o.Add("-b:v", {Kilo(rate)});
    // The rate cap keeps any stretch from spending much more than its share,
    // so one hard scene cannot push the whole file over.
    if (!discTarget_) o.Add("-maxrate:v", {Kilo(rate * 3 / 2)}).Add("-bufsize:v", {Kilo(rate * 2)});
    // The temporary has no extension: the container is named outright,
    // unless a disc target names it already.
    if (ReadCapFacts(o).Format.empty() && !discTarget_) {
        const std::string format = media::OutputFormatName(outputPath_);
        if (!format.empty()) o.Add("-f", {format});
    }
    if (pass > 0) {
        o.Add("-pass", {std::to_string(pass)});
        o.Add({"-passlogfile", {passLog_}, TPlanOption::TQuote::AsNeeded});
        // The first pass only gathers the picture's statistics.
        if (pass == 1) o.Add("-an");
    }
    // The step is handed to the encoder as text.
    step_.OptionText = RenderOutput(plan);
    SaveStage();
}

void TSizeCapLoop::StepEnded(bool finished, const std::string& error) {
    if (done_) return;
    if (!finished) {
        keepFolder_ = true;  // a later run goes on at this step
        Finish(false, error);
        return;
    }
    if (step_.Pass == 1) {
        std::error_code ec;
        fs::remove(step_.OutputPath, ec);
        // The pass log on the disk before the stage says it is whole.
        if (kept_) {
            const std::string name = fs::path(passLog_).filename().string();
            for (fs::directory_iterator it(kept_->Path(), ec), end; !ec && it != end;
                 it.increment(ec)) {
                if (it->path().filename().string().rfind(name, 0) != 0) continue;
                if (const int fd = open(it->path().c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
                    fsync(fd);
                    close(fd);
                }
            }
        }
        SetStep(2);
        return;
    }
    std::error_code ec;
    const int64_t bytes = static_cast<int64_t>(fs::file_size(step_.OutputPath, ec));
    if (ec) {
        Finish(false, "output: cannot measure '" + step_.OutputPath + "': " + ec.message());
        return;
    }
    const int64_t cap = request_.CapBytes;
    const double seconds = request_.DurationUs / 1e6;
    const double others = double(request_.AudioBitrate) * seconds / 8 + ContainerOverhead(request_);
    const double videoBytes = std::max(1.0, double(bytes) - others);
    // The largest attempt at or under the cap is the one delivered; one
    // well under it (the budget wasted) is kept while a higher one is tried.
    if (bytes <= cap && bytes > bestBytes_) {
        best_ = step_.OutputPath;
        bestBytes_ = bytes;
    }
    // Under the cap at the item's own rate: nothing higher is tried.
    if (bytes <= cap && (bytes >= kWastedBelow * cap || step_.VideoBitrate >= normalRate_)) {
        Finish(true, {});
        return;
    }
    if (step_.Attempt >= kMaxEncodes) {
        Finish(!best_.empty(), "The video could not be made to fit into " + CapSizeText(cap) +
                                   " (" + std::to_string(kMaxEncodes) + " encodes, the last " +
                                   CapSizeText(bytes) + ").");
        return;
    }
    const double target = kRetryFill * cap - others;
    double scale = std::max(0.05, target / videoBytes);
    // Over: always lower, at least by a little; under: never past the cap's room.
    if (bytes > cap) scale = std::min(scale, 0.95);
    const int64_t next = std::min(normalRate_, static_cast<int64_t>(step_.VideoBitrate * scale));
    BeginAttempt(step_.Attempt + 1, next);
}

void TSizeCapLoop::Finish(bool succeeded, const std::string& error) {
    done_ = true;
    if (succeeded && reservation_) {
        try {
            reservation_->Publish(best_);
            outputPath_ = reservation_->Path();
            finalBytes_ = bestBytes_;
            succeeded_ = true;
        } catch (const std::runtime_error& e) {
            error_ = std::string("output: ") + e.what();
        }
    } else {
        error_ = error;
    }
    reservation_.reset();
    RemoveTemporaries();
    if (kept_ && !keepFolder_) kept_->Complete();
    kept_.reset();
}

void TSizeCapLoop::RemoveTemporaries() {
    std::error_code ec;
    for (const auto& path : temporaries_) {
        // The path itself and every file an encoder made from it as a prefix
        // (x264's "-0.log", ".temp" and ".mbtree" beside its pass log).
        const fs::path p(path);
        const std::string name = p.filename().string();
        const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().filename().string().rfind(name, 0) == 0) {
                std::error_code removeError;
                fs::remove(it->path(), removeError);
            }
        }
        ec.clear();
    }
}

int QueueCapStep(media::TFFEncoder& encoder, const std::vector<media::TInputOptions>& inputs,
                 const media::TOutputOptions& output, const TSizeCapLoop& loop,
                 std::string& error) {
    int task = inputs.empty() ? -1 : encoder.AddTask(inputs[0].FileName, inputs[0]);
    for (size_t i = 1; task >= 0 && i < inputs.size(); ++i) {
        if (encoder.AddInput(task, inputs[i].FileName, inputs[i]) < 0) {
            error = encoder.LastErrorMsg();
            encoder.RemoveTask(task);
            return -1;
        }
    }
    if (task < 0) {
        error = inputs.empty() ? "encoder: the task has no input" : encoder.LastErrorMsg();
        return -1;
    }
    media::TOutputOptions step = output;
    step.Options = loop.Step().OptionText;
    step.FileName = loop.Step().OutputPath;
    if (encoder.SetOutput(task, step.FileName, step) < 0) {
        error = encoder.LastErrorMsg();
        encoder.RemoveTask(task);
        return -1;
    }
    return task;
}

void RunSizeCapLoop(TSizeCapLoop& loop, const std::vector<media::TInputOptions>& inputs,
                    const media::TOutputOptions& output,
                    const std::function<void(const media::TProgressInfo&)>& progress,
                    const std::atomic<bool>& stop) {
    while (!loop.Done()) {
        if (stop.load()) {
            loop.StepEnded(false, "stopped");
            break;
        }
        media::TFFEncoder encoder;
        std::mutex mutex;
        std::condition_variable ended;
        bool batchEnded = false;
        media::TTerminateInfo result;
        encoder.OnProgress = [&](media::PProgressInfo info) {
            if (progress) progress(*info);
        };
        encoder.OnTerminate = [&](const media::TTerminateInfo& info) {
            std::lock_guard lock(mutex);
            if (info.TaskIndex >= 0)
                result = info;
            else
                batchEnded = true;
            ended.notify_all();
        };
        std::string error;
        if (QueueCapStep(encoder, inputs, output, loop, error) < 0) {
            loop.StepEnded(false, error);
            break;
        }
        encoder.Start(1);
        {
            std::unique_lock lock(mutex);
            // Stop is looked at while waiting: a long encode can be cut short.
            while (
                !ended.wait_for(lock, std::chrono::milliseconds(200), [&] { return batchEnded; }))
                if (stop.load()) encoder.Stop(false);
        }
        encoder.Stop(true);
        loop.StepEnded(result.Finished, result.Failed ? result.ErrorText : "stopped");
    }
}
