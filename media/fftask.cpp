// The task loop: opens the output, then for each input in turn builds its
// demux and decode stages and runs them with the filter and encode stages,
// each picture stage on its own thread:
//
//   demux ─> video decode ─> [input hook] filter [output hook] ─> video encode ─┐
//     └────> sound decode, filter, encode; subtitles; mux (the worker) <────────┘
//
// joined by small bounded queues (fftask_queue.h), as the ffmpeg tool's own
// scheduler does, so x264 never waits while a picture is decoded or scaled.
// The worker also keeps the joined inputs' clocks in line (offsets, silence
// for inputs without sound): one input's stages end before the next begins.
// The encode thread keeps the caller's priority and the others run below it
// (see kFeederNiceSteps). The stages themselves live in
// fftask_demux/decode/filter/encode/mux, and
// the painting of picture subtitles in fftask_paint.
#include "media/fftask.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "media/displayturn.h"
#include "media/fftask_decode.h"
#include "media/fftask_demux.h"
#include "media/fftask_encode.h"
#include "media/fftask_filter.h"
#include "media/fftask_mux.h"
#include "media/fftask_paint.h"
#include "media/fftask_queue.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace media {
namespace {

// Queue lengths: enough to keep each thread busy through the others' uneven
// frame times, small enough that a 1080p task holds only a few more
// pictures than the tool does. Two pictures each keep the same pace as four
// (1080p HLG and 1080i to x264 on two cores) and hold 10-15 MB less.
constexpr size_t kVideoPackets = 8;
constexpr size_t kDecodedFrames = 2;
constexpr size_t kFilteredFrames = 2;
constexpr size_t kWorkItems = 32;
// How often the worker reports progress while it waits.
constexpr std::chrono::milliseconds kReportPoll{100};

std::string Rational(AVRational q) { return std::to_string(q.num) + "/" + std::to_string(q.den); }

int Interrupted(void* opaque) { return (*static_cast<const TaskCancel*>(opaque))() ? 1 : 0; }

std::string JoinNames(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : "|") + n;
    return s;
}

std::string OptionString(const OptionMap& m, char sep) {
    std::string s;
    for (const auto& [k, v] : m) s += (s.empty() ? "" : std::string(1, sep)) + k + "=" + v;
    return s;
}

// What reaches the worker: the sound and subtitle packets of the input, the
// picture encoder's packets, and the picture stages' news.
struct WorkItem {
    enum class Kind {
        audio,         // demuxed sound packet
        subtitle,      // demuxed subtitle packet
        inputEnded,    // the demux stage read its input to the end
        videoOpened,   // the picture encoder opened: `params`, `timeBase`, `frameRate`
        videoPacket,   // encoded picture, timestamps in `timeBase`
        videoEnded,    // the input's pictures are through the filters
        videoFlushed,  // the picture encoder gave its last packet
    };
    explicit WorkItem(Kind k = Kind::audio, PacketPtr p = nullptr)
        : kind(k), packet(std::move(p)) {}

    Kind kind;
    PacketPtr packet;
    CodecParametersPtr params;
    AVRational timeBase{0, 1};
    AVRational frameRate{0, 1};  // videoOpened
};

// A stage's thread. Going out of scope while it still runs (the task is
// being unwound after a failure) cancels the task first, so it can join.
class StageThread {
public:
    explicit StageThread(TaskCancel& cancel) : cancel_(cancel) {}
    StageThread(const StageThread&) = delete;
    StageThread& operator=(const StageThread&) = delete;
    ~StageThread() {
        if (thread_.joinable()) {
            cancel_.Abort();
            thread_.join();
        }
    }

    void Start(std::function<void()> body) { thread_ = std::thread(std::move(body)); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    TaskCancel& cancel_;
    std::thread thread_;
};

// How far below the task's own priority the stages feeding the picture
// encoder run. An encoder like x264 keeps its frame threads waiting on each
// other now and then; feeders with the next pictures ready fill exactly
// those gaps, instead of taking turns with the encoder's busiest thread
// (high-motion 720p to 640x480 x264 on two cores: 1.76 cores busy at one
// priority, 1.88 with the feeders lower, for the same work). The feeders
// cannot starve: an encoder without pictures leaves the cores to them.
constexpr int kFeederNiceSteps = 10;

// Runs `body` on a thread of its own, kFeederNiceSteps below the caller, and
// waits for it, passing on what it throws. Threads it starts (stages, codec
// and filter threads) inherit that priority.
void RunBelowCaller(const char* name, const std::function<void()>& body) {
    std::exception_ptr thrown;
    std::thread thread([&] {
        pthread_setname_np(pthread_self(), name);
        const auto tid = static_cast<id_t>(syscall(SYS_gettid));
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, tid);
        if (errno == 0) setpriority(PRIO_PROCESS, tid, std::min(19, nice + kFeederNiceSteps));
        try {
            body();
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    thread.join();
    if (thrown) std::rethrow_exception(thrown);
}

// Names the calling thread for a while. Codec threads take the name of the
// thread that opens the codec, so top and perf show whose work they do.
class ThreadName {
public:
    explicit ThreadName(const char* name) {
        pthread_getname_np(pthread_self(), was_, sizeof was_);
        pthread_setname_np(pthread_self(), name);
    }
    ~ThreadName() { pthread_setname_np(pthread_self(), was_); }
    ThreadName(const ThreadName&) = delete;
    ThreadName& operator=(const ThreadName&) = delete;

private:
    char was_[16] = "";
};

class TaskRunner {
public:
    TaskRunner(const TaskPlan& plan, int index, const std::atomic<bool>& stop,
               const TaskHooks& hooks,
               const std::function<void(int64_t, int64_t, double)>& progress)
        : plan_(plan),
          out_(plan.output),
          index_(index),
          cancel_(stop),
          hooks_(hooks),
          progress_(progress),
          work_(kWorkItems, cancel_),
          encodeFrames_(kFilteredFrames, cancel_),
          encodeThread_(cancel_) {
        bool spansKnown = true;
        for (const auto& in : plan.inputs) {
            const int64_t span = InputSpan(in);
            total_ += span;
            spansKnown = spansKnown && span > 0;
        }
        if (out_.options.durationUs && (total_ == 0 || *out_.options.durationUs < total_))
            total_ = *out_.options.durationUs;
        // A cut (-t) alone promises nothing about how much the inputs hold.
        expected_ = spansKnown ? total_ : 0;
    }

    // After Run: the file written, how long it is, and how long it should be.
    std::string OutputPath() const { return muxer_ ? muxer_->OutputPath() : out_.path; }
    int64_t WrittenUs() const { return muxer_ ? muxer_->WrittenUs() : 0; }
    int64_t ExpectedUs() const { return expected_; }

    // Throws TaskFailure with the first failure of any stage, or TaskStopped.
    void Run() {
        try {
            // The picture encoder's thread (and the codec's own, which it
            // opens) keeps the caller's priority; everything feeding it runs
            // lower. Without pictures there is nothing to feed.
            if (out_.video) {
                videoEnc_.emplace(out_.videoCodec);
                encodeThread_.Start(Guarded("qv-encode", [this] { EncodeVideo(); }));
                RunBelowCaller("qv-task", [this] { RunStages(); });
            } else {
                RunStages();
            }
        } catch (const TaskFailure& failure) {
            Failed(failure.text);
            encodeThread_.Join();
            throw TaskFailure{FirstFailure()};
        } catch (const TaskStopped&) {
            cancel_.Abort();
            encodeThread_.Join();
            // Stopped because another stage failed: that failure is the outcome.
            if (std::string first = FirstFailure(); !first.empty()) throw TaskFailure{first};
            throw;
        } catch (const std::exception& e) {
            Failed(std::string("encoder: ") + e.what());
            encodeThread_.Join();
            throw TaskFailure{FirstFailure()};
        }
    }

private:
    struct Segment {
        explicit Segment(TaskCancel& cancel)
            : videoPackets(kVideoPackets, cancel),
              videoFrames(kDecodedFrames, cancel),
              demuxThread(cancel),
              decodeThread(cancel),
              filterThread(cancel) {}
        ~Segment() { av_channel_layout_uninit(&layout); }

        std::optional<DemuxStage> demux;
        AVFormatContext* fmt = nullptr;            // owned by demux
        const std::string* videoFilter = nullptr;  // the user's chain for this input
        TTurn turn;                                // brings this input's pictures upright
        StreamChoice choice;
        int64_t startUs = 0;  // input position that becomes 0
        int64_t limitUs = INT64_MAX;
        std::optional<DecoderStage> videoDec, audioDec;
        std::optional<FilterStage> videoGraph, audioGraph;
        std::vector<CodecContextPtr> subtitleDecs;  // beside choice.subtitles, when converted
        std::unique_ptr<SubtitlePainter> painter;   // choice.painted's, when there is one
        // Set by the stage that ends the stream; the demux stage then stops
        // reading once neither stream wants more.
        std::atomic<bool> videoEnded{false}, audioEnded{false};
        std::atomic<int> videoBits{0};  // the picture decoder's bits per sample
        // Source picture parameters the video graph was built for.
        int w = 0, h = 0, format = -1;
        AVRational rate{0, 1};  // the source's frame rate
        int sampleRate = 0, sampleFormat = -1;
        AVChannelLayout layout{};
        int64_t videoEndUs = 0, audioEndUs = 0;
        int64_t nextVideoIn = 0;  // where a picture without a time goes, in the stream's time base

        StageQueue<PacketPtr> videoPackets;
        StageQueue<FramePtr> videoFrames;
        // Last, so they are joined before anything they use goes.
        StageThread demuxThread, decodeThread, filterThread;
    };

    // The picture encoder as the filter thread opened it; the encoder itself
    // belongs to the encode thread from then on.
    struct EncodedPicture {
        bool open = false;
        int width = 0, height = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        AVRational aspect{0, 1};
        int quality = 0;
    };

    // One output subtitle stream, fed by the j-th chosen subtitle of each input.
    struct SubtitleOut {
        explicit SubtitleOut(int index) : stream(index) {}
        int stream;
        bool ready = false;                    // described to the muxer
        AVCodecID codec = AV_CODEC_ID_NONE;    // the source codec it was set up for
        CodecContextPtr encoder;               // when converted
    };

    void RunStages() {
        AVIOInterruptCB interrupt{Interrupted, &cancel_};
        interrupt_ = interrupt;
        muxer_.emplace(out_, interrupt);
        globalHeader_ = muxer_->GlobalHeader();
        if (out_.video) videoOut_ = muxer_->AddStream();
        if (out_.audio) {
            audioOut_ = muxer_->AddStream();
            audioEnc_.emplace(out_.audioCodec);
        }
        for (int i = 0; i < out_.subtitles; ++i) subtitleOuts_.emplace_back(muxer_->AddStream());
        started_ = std::chrono::steady_clock::now();
        lastReport_ = started_;

        for (size_t i = 0; i < plan_.inputs.size(); ++i) {
            int64_t limit = INT64_MAX;
            if (out_.options.durationUs) {
                limit = *out_.options.durationUs - segmentOffset_;
                if (limit <= 0) break;
            }
            RunSegment(plan_.inputs[i], i == 0, i + 1 == plan_.inputs.size(), limit);
        }
        if (videoEnc_ && !picture_.open) Fail("encoder: no video picture could be decoded");
        if (audioEnc_ && !audioEnc_->IsOpen()) Fail("encoder: no audio could be decoded");
        for (const auto& sub : subtitleOuts_)
            if (!sub.ready) Fail("encoder: no subtitle stream to copy");
        // The sound's last part frame, while the encoder still takes frames.
        if (audioEnc_ && audioEnc_->IsOpen()) SendFifoFrames(true);
        finishing_ = true;
        if (videoEnc_) {
            encodeFrames_.Close();
            Serve([](const WorkItem& item) { return item.kind == WorkItem::Kind::videoFlushed; });
            encodeThread_.Join();
        }
        if (audioEnc_) Drain(*audioEnc_, audioOut_);
        muxer_->Finish();
    }

    // Runs `body` as a stage: a failure is recorded and cancels the task.
    // The thread carries the stage's name, for top and perf.
    std::function<void()> Guarded(const char* name, std::function<void()> body) {
        return [this, name, body = std::move(body)] {
            pthread_setname_np(pthread_self(), name);
            try {
                body();
            } catch (const TaskStopped&) {
            } catch (const TaskFailure& failure) {
                // Once the task is cancelled, a failure is only its echo
                // (an interrupted read, say); the cause was recorded already.
                if (!cancel_()) Failed(failure.text);
            } catch (const std::exception& e) {
                if (!cancel_()) Failed(std::string("encoder: ") + e.what());
            }
        };
    }

    void Failed(const std::string& text) {
        {
            std::lock_guard lock(failureMutex_);
            if (failure_.empty()) failure_ = text;
        }
        cancel_.Abort();
    }

    std::string FirstFailure() {
        std::lock_guard lock(failureMutex_);
        return failure_;
    }

    void RunSegment(const InputPlan& input, bool first, bool last, int64_t limit) {
        Segment seg(cancel_);
        int64_t outputStart = first ? out_.options.startUs.value_or(0) : 0;
        seg.demux.emplace(input, out_, outputStart, limit, interrupt_, cancel_);
        seg.fmt = seg.demux->Format();
        seg.choice = seg.demux->Choice();
        seg.videoFilter = input.videoFilter.empty() ? &out_.videoFilter : &input.videoFilter;
        if (seg.choice.video >= 0) seg.turn = StreamTurn(seg.fmt->streams[seg.choice.video]);
        seg.startUs = seg.demux->StartUs();
        seg.limitUs = seg.demux->LimitUs();
        if (first) muxer_->CopyFileInfo(seg.fmt);
        // Chapters come from the first input, or the one -map_chapters names.
        if (int(input.number) == out_.options.mapChapters.value_or(0))
            muxer_->CopyChapters(seg.fmt, seg.startUs, seg.limitUs, segmentOffset_);

        if (seg.choice.video >= 0) {
            {
                ThreadName decoderThreads("qv-decode");
                seg.videoDec.emplace(seg.fmt->streams[seg.choice.video], seg.fmt, input.options);
            }
            if (first)
                muxer_->CopyStreamTags(videoOut_, seg.fmt->streams[seg.choice.video],
                                       out_.videoCodec);
        } else {
            seg.videoEnded = true;
        }
        if (seg.choice.audio >= 0) {
            seg.audioDec.emplace(seg.fmt->streams[seg.choice.audio], seg.fmt, input.options);
            if (first)
                muxer_->CopyStreamTags(audioOut_, seg.fmt->streams[seg.choice.audio],
                                       out_.audioCodec);
        } else {
            seg.audioEnded = true;
        }
        for (size_t j = 0; j < seg.choice.subtitles.size() && j < subtitleOuts_.size(); ++j) {
            AVStream* st = seg.fmt->streams[seg.choice.subtitles[j]];
            SubtitleOut& sub = subtitleOuts_[j];
            seg.subtitleDecs.emplace_back(out_.subtitleCopy ? nullptr : OpenSubtitleDecoder(st));
            if (sub.ready) continue;
            sub.codec = st->codecpar->codec_id;
            if (out_.subtitleCopy) {
                muxer_->SetCopied(sub.stream, st);
            } else {
                sub.encoder = OpenSubtitleEncoder(out_, seg.subtitleDecs[j].get(), globalHeader_);
                muxer_->SetEncoded(sub.stream, sub.encoder.get(), AVRational{0, 1});
                muxer_->CopyStreamTags(sub.stream, st, out_.subtitleCodec);
            }
            sub.ready = true;
        }

        if (seg.choice.painted >= 0 && seg.videoDec)
            seg.painter = std::make_unique<SubtitlePainter>(seg.fmt, seg.choice.painted);

        const bool pictures = seg.videoDec.has_value();
        if (pictures) {
            seg.decodeThread.Start(Guarded("qv-decode", [this, &seg] { DecodeVideo(seg); }));
            seg.filterThread.Start(Guarded("qv-filter", [this, &seg] { FilterVideo(seg); }));
        }
        seg.demuxThread.Start(Guarded("qv-demux", [this, &seg] { Demux(seg); }));

        // The sound, the subtitles and the muxer, until both the input and its
        // pictures are through.
        bool inputEnded = false, videoEnded = !pictures;
        FramePtr frame = MakeFrame();
        Serve([&](WorkItem& item) {
            switch (item.kind) {
                case WorkItem::Kind::audio:
                    if (!seg.audioEnded) {
                        seg.audioDec->Send(item.packet.get());
                        while (seg.audioDec->Receive(frame.get())) AudioFrame(seg, frame.get());
                    }
                    break;
                case WorkItem::Kind::subtitle:
                    CopySubtitle(seg, item.packet.get());
                    break;
                case WorkItem::Kind::inputEnded:
                    inputEnded = true;
                    EndAudio(seg, frame.get());
                    break;
                case WorkItem::Kind::videoEnded:
                    videoEnded = true;
                    break;
                default:
                    break;
            }
            return inputEnded && videoEnded;
        });
        seg.demuxThread.Join();
        seg.decodeThread.Join();
        seg.filterThread.Join();

        int64_t end = std::max(seg.videoEndUs, seg.audioEndUs);
        // A joined input without sound (or with less of it) gets silence, so the
        // next input's sound stays with its pictures.
        if ((!last || seg.choice.audio < 0) && audioEnc_ && audioEnc_->IsOpen() &&
            seg.audioEndUs < end)
            PadSilence(end);
        segmentOffset_ = std::max(segmentOffset_, end);
    }

    // The worker's loop: takes what the other stages hand over, muxes the
    // picture encoder's output itself and passes the rest to `handle`, until
    // that returns true. Reports progress while it waits.
    template <typename Handle>
    void Serve(Handle&& handle) {
        for (;;) {
            WorkItem item;
            if (work_.Pop(item, kReportPoll) != StageQueue<WorkItem>::Popped::item) {
                Report();
                continue;
            }
            if (item.kind == WorkItem::Kind::videoOpened) {
                muxer_->SetEncoded(videoOut_, item.params.get(), item.timeBase, item.frameRate);
            } else if (item.kind == WorkItem::Kind::videoPacket) {
                FaultPoint(TaskStage::mux);
                muxer_->Write(videoOut_, item.packet.get(), item.timeBase);
            }
            if (handle(item)) return;
            Report();
        }
    }

    void EndAudio(Segment& seg, AVFrame* frame) {
        if (seg.audioDec && !seg.audioEnded) {
            seg.audioDec->Send(nullptr);
            while (seg.audioDec->Receive(frame)) AudioFrame(seg, frame);
        }
        if (seg.audioGraph) {
            seg.audioGraph->Close();
            PullAudio(seg);
        }
    }

    // ------------------------------------------------------ picture threads

    void Demux(Segment& seg) {
        PacketPtr pkt = MakePacket();
        while (!(seg.videoEnded && seg.audioEnded) && seg.demux->Read(pkt.get())) {
            FaultPoint(TaskStage::demux);
            const int stream = pkt->stream_index;
            if (stream == seg.choice.video && !seg.videoEnded) {
                seg.videoPackets.Push(std::move(pkt));
            } else if (stream == seg.choice.audio && !seg.audioEnded) {
                work_.Push(WorkItem{WorkItem::Kind::audio, std::move(pkt)});
            } else if (stream == seg.choice.painted && seg.painter) {
                seg.painter->Post(std::move(pkt));
            } else if (std::find(seg.choice.subtitles.begin(), seg.choice.subtitles.end(),
                                 stream) != seg.choice.subtitles.end()) {
                work_.Push(WorkItem{WorkItem::Kind::subtitle, std::move(pkt)});
            } else {
                av_packet_unref(pkt.get());
                continue;
            }
            pkt = MakePacket();
            if (!pkt) Fail("input", AVERROR(ENOMEM));
        }
        seg.videoPackets.Close();
        work_.Push(WorkItem{WorkItem::Kind::inputEnded});
    }

    void DecodeVideo(Segment& seg) {
        PacketPtr pkt;
        auto receive = [&] {
            for (;;) {
                FramePtr frame = MakeFrame();
                if (!frame) Fail("decoder", AVERROR(ENOMEM));
                if (!seg.videoDec->Receive(frame.get())) return;
                seg.videoBits = seg.videoDec->Context()->bits_per_raw_sample;
                seg.videoFrames.Push(std::move(frame));
            }
        };
        while (seg.videoPackets.Pop(pkt) == StageQueue<PacketPtr>::Popped::item) {
            // Pictures past the end are not wanted; the demux stage may still
            // be reading for the sound.
            if (seg.videoEnded) continue;
            FaultPoint(TaskStage::decode);
            seg.videoDec->Send(pkt.get());
            pkt.reset();
            receive();
        }
        if (!seg.videoEnded) {
            seg.videoDec->Send(nullptr);
            receive();
        }
        seg.videoFrames.Close();
    }

    void FilterVideo(Segment& seg) {
        FramePtr frame;
        while (seg.videoFrames.Pop(frame) == StageQueue<FramePtr>::Popped::item) {
            if (seg.videoEnded) continue;
            FaultPoint(TaskStage::filter);
            VideoFrame(seg, frame.get());
        }
        if (seg.videoGraph) {
            seg.videoGraph->Close();
            PullVideo(seg);
        }
        seg.videoEnded = true;
        work_.Push(WorkItem{WorkItem::Kind::videoEnded});
    }

    void EncodeVideo() {
        FramePtr frame;
        while (encodeFrames_.Pop(frame) == StageQueue<FramePtr>::Popped::item) {
            FaultPoint(TaskStage::encode);
            if (!videoEnc_->IsOpen()) OpenVideoEncoder();
            videoEnc_->Send(frame.get());
            frame.reset();
            PassVideoPackets(false);
        }
        if (videoEnc_->IsOpen()) {
            videoEnc_->Send(nullptr);
            PassVideoPackets(true);
        }
        work_.Push(WorkItem{WorkItem::Kind::videoFlushed});
    }

    // Hands the encoder's packets to the muxer. A long flush, such as x264's
    // look-ahead, can still be stopped.
    void PassVideoPackets(bool flushing) {
        for (;;) {
            PacketPtr p = MakePacket();
            if (!p) Fail("encoder", AVERROR(ENOMEM));
            if (!videoEnc_->Receive(p.get())) return;
            if (p->duration == 0) p->duration = 1;
            WorkItem item{WorkItem::Kind::videoPacket, std::move(p)};
            item.timeBase = videoEnc_->Context()->time_base;
            work_.Push(std::move(item));
            if (flushing) CheckStop(cancel_);
        }
    }

    // -------------------------------------------------------------- video

    void VideoFrame(Segment& seg, AVFrame* frame) {
        AVStream* st = seg.fmt->streams[seg.choice.video];
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = frame->pts;
        // A raw stream's pictures carry no time: each follows the last by
        // its duration, or one frame of the stream's rate.
        if (pts == AV_NOPTS_VALUE) pts = seg.nextVideoIn;
        int64_t step = frame->pkt_duration;
        if (step <= 0) {
            AVRational rate = av_guess_frame_rate(seg.fmt, st, nullptr);
            step = rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), st->time_base) : 0;
        }
        seg.nextVideoIn = pts + std::max<int64_t>(step, 1);
        frame->pts = pts - av_rescale_q(seg.startUs, AV_TIME_BASE_Q, st->time_base);
        FramePtr hooked;
        AVFrame* in = frame;
        if (hooks_.input) {
            hooked = hookIn_.ToBgr(frame);
            // The effects paint the picture as it is shown.
            if (!seg.turn.empty()) hooked = TurnedBgrFrame(hooked.get(), seg.turn);
            CallHook(hooks_.input, hooked.get(),
                     av_rescale_q(frame->pts, st->time_base, AV_TIME_BASE_Q));
            in = hooked.get();
        }
        if (seg.videoGraph &&
            (in->width != seg.w || in->height != seg.h || in->format != seg.format)) {
            // The picture changed: finish the old graph, build a new one.
            seg.videoGraph->Close();
            PullVideo(seg);
            seg.videoGraph.reset();
        }
        if (!seg.videoGraph) BuildVideoGraph(seg, in, st);
        int64_t duration = frame->pkt_duration;
        if (duration <= 0 && seg.rate.num > 0)
            duration = av_rescale_q(1, av_inv_q(seg.rate), st->time_base);
        if (seg.painter) {
            // The subtitles shown at this picture's time, at the same time in the graph.
            FramePtr canvas = seg.painter->CanvasAt(
                av_rescale_q(in->pts, st->time_base, AV_TIME_BASE_Q) + seg.startUs);
            canvas->pts = in->pts;
            seg.videoGraph->PushOverlay(canvas.get());
        }
        seg.videoGraph->Push(in, in->pts + std::max<int64_t>(duration, 0));
        av_frame_unref(frame);
        PullVideo(seg);
    }

    // Muxers that store each frame's time, where the tool keeps frame times
    // instead of filling a constant rate (avi counts as such in the tool).
    bool VariableRate() const {
        const AVOutputFormat* f = out_.format;
        return std::strcmp(f->name, "avi") == 0 || (f->flags & AVFMT_VARIABLE_FPS);
    }

    AVRational OutputRate(AVRational source) {
        AVRational rate = out_.frameRate.num ? out_.frameRate : source;
        if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
        const AVCodec* c = out_.videoCodec;
        if (c->supported_framerates)
            rate = c->supported_framerates[av_find_nearest_q_idx(rate, c->supported_framerates)];
        if (c->id == AV_CODEC_ID_MPEG4) av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
        return rate;
    }

    std::string EncoderPixelFormats(int sourceFormat) {
        const AVCodec* c = out_.videoCodec;
        if (out_.pixelFormat != AV_PIX_FMT_NONE) {
            AVPixelFormat f = out_.pixelFormat;
            if (c->pix_fmts) {
                bool ok = false;
                for (const AVPixelFormat* p = c->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
                    ok |= *p == f;
                if (!ok) f = avcodec_find_best_pix_fmt_of_list(c->pix_fmts, f, 0, nullptr);
            }
            return av_get_pix_fmt_name(f);
        }
        if (!c->pix_fmts) return "";
        // Players, phones and browsers decode 8-bit 4:2:0: every encoder that
        // can write it does, whatever the source. DV picks its own by norm.
        if (c->id != AV_CODEC_ID_DVVIDEO) {
            for (const AVPixelFormat* p = c->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
                if (*p == AV_PIX_FMT_YUV420P || *p == AV_PIX_FMT_YUVJ420P)
                    return av_get_pix_fmt_name(*p);
        }
        if (hooks_.output) {
            // The hook works on BGR; convert back to what the graph would have chosen.
            return av_get_pix_fmt_name(avcodec_find_best_pix_fmt_of_list(
                c->pix_fmts, AVPixelFormat(sourceFormat), 0, nullptr));
        }
        std::vector<std::string> names;
        for (const AVPixelFormat* p = c->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
            names.push_back(av_get_pix_fmt_name(*p));
        return JoinNames(names);
    }

    void BuildVideoGraph(Segment& seg, const AVFrame* in, AVStream* st) {
        seg.w = in->width;
        seg.h = in->height;
        seg.format = in->format;
        AVRational sourceRate = av_guess_frame_rate(seg.fmt, st, nullptr);
        seg.rate = sourceRate;
        if (!videoRate_.num) videoRate_ = OutputRate(sourceRate);
        if (encoderPixFmts_.empty() && !encoderPixFmtsSet_) {
            encoderPixFmts_ = EncoderPixelFormats(in->format);
            encoderPixFmtsSet_ = true;
        }
        char args[512];
        AVRational sar = in->sample_aspect_ratio.num ? in->sample_aspect_ratio : AVRational{0, 1};
        std::snprintf(args, sizeof args,
                      "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", in->width,
                      in->height, in->format, st->time_base.num, st->time_base.den, sar.num,
                      sar.den);
        std::string sourceArgs = args;
        if (sourceRate.num > 0 && sourceRate.den > 0)
            sourceArgs += ":frame_rate=" + Rational(sourceRate);

        std::string chain = "trim=start=0";
        if (seg.limitUs != INT64_MAX) chain += ":end=" + std::to_string(seg.limitUs) + "us";
        // Upright first, as the tool turns pictures before the user's filters
        // (the input hook's pictures were turned already).
        if (!hooks_.input && !seg.turn.empty()) chain += "," + TurnFilterText(seg.turn);
        std::string overlayArgs;
        if (seg.painter) {
            // The subtitle canvas goes over the upright picture, before the user's chain.
            chain = "[in]" + chain + "[qvpicture];[qvpicture][sub]" + out_.options.overlay->overlay;
            std::snprintf(args, sizeof args,
                          "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1",
                          seg.painter->CanvasWidth(), seg.painter->CanvasHeight(),
                          int(AV_PIX_FMT_RGB32), st->time_base.num, st->time_base.den);
            overlayArgs = args;
        }
        if (!seg.videoFilter->empty()) chain += "," + *seg.videoFilter;
        std::string sws = "flags=bicubic";
        for (const auto& [k, v] : out_.options.scaleOptions)
            sws = (k == "flags" ? "" : sws + ":") + k + "=" + v;
        if (out_.width > 0 || out_.height > 0)
            chain += ",scale=" + std::to_string(out_.width) + ":" + std::to_string(out_.height);
        if (picture_.open) {
            // A later joined input: fit it into the output picture.
            std::string W = std::to_string(picture_.width), H = std::to_string(picture_.height);
            chain += ",scale=" + W + ":" + H + ":force_original_aspect_ratio=decrease,pad=" + W +
                     ":" + H + ":(ow-iw)/2:(oh-ih)/2,setsar=" +
                     Rational(picture_.aspect.num ? picture_.aspect : AVRational{1, 1});
        }
        // Constant-rate muxers get every frame slot filled (the tool's cfr
        // mode); variable-rate ones keep the frames' own times (see PullVideo).
        if (!VariableRate()) chain += ",fps=" + Rational(videoRate_);
        // The overlay ends its output just after its last picture rather than
        // at that picture's end: fps still gives it its slot, as the tool does.
        if (!VariableRate() && seg.painter) chain += ":eof_action=pass";
        std::string formats = hooks_.output ? "bgr24" : encoderPixFmts_;
        if (picture_.open) formats = hooks_.output ? "bgr24" : av_get_pix_fmt_name(picture_.format);
        if (!formats.empty()) chain += ",format=pix_fmts=" + formats;
        if (seg.painter) chain += "[out]";
        seg.videoGraph.emplace(false, sourceArgs, chain, sws,
                               OptionString(out_.options.resampleOptions, ':'),
                               std::to_string(FilterThreads(chain)), overlayArgs);
    }

    // The filters have a thread of their own beside the decoder's and the
    // encoder's, so slicing each picture over every core (as the tool does,
    // filtering on its one thread) costs more in handing over than it gains;
    // half the cores still keep a big picture from holding the encoder up.
    // Tone mapping works on every pixel in floating point and would hold the
    // encoder up on half the cores (1080p HLG to 720p on two cores: the
    // encoder waited 0.9 s; on both, 6 % less wall time), so it takes them all.
    // A smaller -threads still limits them, as it does in the tool.
    int FilterThreads(const std::string& chain) const {
        const bool toneMapping = chain.find("tonemap") != std::string::npos;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        int threads = int(toneMapping ? cores : std::max(1u, cores / 2));
        auto given = out_.videoCodecOptions.find("threads");
        if (given != out_.videoCodecOptions.end()) {
            int n = std::atoi(given->second.c_str());
            if (n > 0) threads = std::min(threads, n);
        }
        return threads;
    }

    void PullVideo(Segment& seg) {
        for (;;) {
            FramePtr f = MakeFrame();
            if (!f) Fail("filter", AVERROR(ENOMEM));
            int ret = seg.videoGraph->Pull(f.get());
            if (ret == AVERROR_EOF) {
                seg.videoEnded = true;
                return;
            }
            if (ret < 0) return;
            AVRational tb = av_buffersink_get_time_base(seg.videoGraph->Sink());
            const AVRational encTb = av_inv_q(videoRate_);
            int64_t pts = 0;
            if (VariableRate()) {
                // The tool's vfr mode: frames keep their times on the output
                // grid; one that falls well behind the grid is dropped.
                double ipts = f->pts == AV_NOPTS_VALUE ? double(lastVideoOut_ + 1)
                                                       : f->pts * av_q2d(tb) / av_q2d(encTb);
                ipts += double(segmentOffset_) / AV_TIME_BASE / av_q2d(encTb);
                AVRational fr = av_buffersink_get_frame_rate(seg.videoGraph->Sink());
                double duration = fr.num > 0 && fr.den > 0 ? 1 / (av_q2d(fr) * av_q2d(encTb)) : 1;
                duration = std::min(duration, 1.0);
                int64_t next = lastVideoOut_ + 1;
                double delta = ipts - double(next) + duration;
                if (delta <= -0.6) continue;
                pts = delta > 0.6 ? std::max<int64_t>(std::llrint(ipts), next) : next;
            } else {
                pts = f->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(f->pts, tb, encTb);
                pts += av_rescale_q(segmentOffset_, AV_TIME_BASE_Q, encTb);
                if (pts <= lastVideoOut_) pts = lastVideoOut_ + 1;
            }
            lastVideoOut_ = pts;
            if (hooks_.output) {
                FramePtr bgr = hookOut_.ToBgr(f.get());
                CallHook(hooks_.output, bgr.get(), av_rescale_q(pts, encTb, AV_TIME_BASE_Q));
                f = hookOut_.FromBgr(bgr.get(), picture_.open
                                                    ? picture_.format
                                                    : av_get_pix_fmt(encoderPixFmts_.c_str()));
            }
            f->pts = pts;
            if (!picture_.open) DescribeVideoEncoder(seg, *f);
            f->pict_type = AV_PICTURE_TYPE_NONE;
            if (out_.videoQuality >= 0) f->quality = picture_.quality;
            if (!out_.aspect.num) f->sample_aspect_ratio = picture_.aspect;
            encodeFrames_.Push(std::move(f));
            ++framesEncoded_;
            seg.videoEndUs = av_rescale_q(pts + 1, encTb, AV_TIME_BASE_Q);
            Advance(av_rescale_q(pts, encTb, AV_TIME_BASE_Q));
        }
    }

    // Sets the picture encoder up from the first picture the filters deliver;
    // the encode thread opens it.
    void DescribeVideoEncoder(const Segment& seg, const AVFrame& first) {
        videoEnc_->PrepareVideo(out_, first, videoRate_, seg.videoBits);
        const AVCodecContext* e = videoEnc_->Context();
        picture_ = {true, e->width, e->height, e->pix_fmt, e->sample_aspect_ratio,
                    e->global_quality};
    }

    // On the encode thread, with its first picture in hand; then describes
    // the stream to the muxer.
    void OpenVideoEncoder() {
        videoEnc_->OpenVideo(out_, globalHeader_);
        AVCodecContext* e = videoEnc_->Context();
        WorkItem item{WorkItem::Kind::videoOpened};
        item.params.reset(avcodec_parameters_alloc());
        if (!item.params) Fail("encoder", AVERROR(ENOMEM));
        Check("encoder", avcodec_parameters_from_context(item.params.get(), e));
        item.timeBase = e->time_base;
        item.frameRate = videoRate_;
        work_.Push(std::move(item));
    }

    // -------------------------------------------------------------- audio

    void AudioFrame(Segment& seg, AVFrame* frame) {
        AVStream* st = seg.fmt->streams[seg.choice.audio];
        AVRational tb{1, frame->sample_rate};
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = frame->pts;
        int64_t shifted;
        if (pts == AV_NOPTS_VALUE)
            shifted = nextAudioIn_;
        else
            shifted = av_rescale_q(pts, st->time_base, tb) -
                      av_rescale_q(seg.startUs, AV_TIME_BASE_Q, tb);
        nextAudioIn_ = shifted + frame->nb_samples;
        frame->pts = shifted;
        if (seg.audioGraph &&
            (frame->sample_rate != seg.sampleRate || frame->format != seg.sampleFormat ||
             av_channel_layout_compare(&frame->ch_layout, &seg.layout) != 0)) {
            seg.audioGraph->Close();
            PullAudio(seg);
            seg.audioGraph.reset();
        }
        if (!seg.audioGraph) BuildAudioGraph(seg, frame);
        seg.audioGraph->Push(frame, frame->pts + frame->nb_samples);
        av_frame_unref(frame);
        PullAudio(seg);
    }

    void BuildAudioGraph(Segment& seg, const AVFrame* in) {
        seg.sampleRate = in->sample_rate;
        seg.sampleFormat = in->format;
        av_channel_layout_uninit(&seg.layout);
        av_channel_layout_copy(&seg.layout, &in->ch_layout);
        char layout[128] = "";
        AVChannelLayout described{};
        if (in->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&described, in->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&described, &in->ch_layout);
        av_channel_layout_describe(&described, layout, sizeof layout);
        av_channel_layout_uninit(&described);
        std::string sourceArgs =
            "time_base=1/" + std::to_string(in->sample_rate) +
            ":sample_rate=" + std::to_string(in->sample_rate) +
            ":sample_fmt=" + av_get_sample_fmt_name(AVSampleFormat(in->format)) +
            ":channel_layout=" + layout;
        std::string chain = "atrim=start=0";
        if (seg.limitUs != INT64_MAX) chain += ":end=" + std::to_string(seg.limitUs) + "us";
        if (out_.options.audioVolume != 256) {
            char v[64];
            std::snprintf(v, sizeof v, ",volume=%f", out_.options.audioVolume / 256.0);
            chain += v;
        }
        if (!out_.audioFilter.empty()) chain += "," + out_.audioFilter;
        chain += "," + AudioFormat();
        seg.audioGraph.emplace(true, sourceArgs, chain, "flags=bicubic",
                               OptionString(out_.options.resampleOptions, ':'), "");
        if (audioEnc_->IsOpen() &&
            !(out_.audioCodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            av_buffersink_set_frame_size(seg.audioGraph->Sink(), audioEnc_->Context()->frame_size);
    }

    // The aformat filter that makes the graph deliver what the encoder takes.
    std::string AudioFormat() {
        if (audioEnc_->IsOpen()) {
            AVCodecContext* e = audioEnc_->Context();
            char layout[128] = "";
            av_channel_layout_describe(&e->ch_layout, layout, sizeof layout);
            return std::string("aformat=sample_fmts=") + av_get_sample_fmt_name(e->sample_fmt) +
                   ":sample_rates=" + std::to_string(e->sample_rate) + ":channel_layouts=" + layout;
        }
        const AVCodec* c = out_.audioCodec;
        std::string f = "aformat";
        char sep = '=';
        if (c->sample_fmts) {
            std::vector<std::string> names;
            for (const AVSampleFormat* p = c->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
                names.push_back(av_get_sample_fmt_name(*p));
            f += sep + ("sample_fmts=" + JoinNames(names));
            sep = ':';
        }
        if (out_.sampleRate > 0) {
            f += sep + ("sample_rates=" + std::to_string(out_.sampleRate));
            sep = ':';
        } else if (c->supported_samplerates) {
            std::vector<std::string> rates;
            for (const int* p = c->supported_samplerates; *p; ++p)
                rates.push_back(std::to_string(*p));
            f += sep + ("sample_rates=" + JoinNames(rates));
            sep = ':';
        }
        std::vector<std::string> layouts;
        if (out_.channels > 0) {
            AVChannelLayout l{};
            av_channel_layout_default(&l, out_.channels);
            char name[128] = "";
            av_channel_layout_describe(&l, name, sizeof name);
            av_channel_layout_uninit(&l);
            layouts.push_back(name);
        } else if (c->ch_layouts) {
            for (const AVChannelLayout* p = c->ch_layouts; p->nb_channels; ++p) {
                char name[128] = "";
                av_channel_layout_describe(p, name, sizeof name);
                layouts.push_back(name);
            }
        }
        if (!layouts.empty()) f += sep + ("channel_layouts=" + JoinNames(layouts));
        return sep == '=' && layouts.empty() ? "anull" : f;
    }

    void PullAudio(Segment& seg) {
        FramePtr& f = filteredAudio_;
        if (!f) f = MakeFrame();
        for (;;) {
            if (!audioEnc_->IsOpen()) {
                int bits = seg.audioDec ? seg.audioDec->Context()->bits_per_raw_sample : 0;
                audioEnc_->OpenAudio(out_, seg.audioGraph->Sink(), bits, globalHeader_);
                if (!(out_.audioCodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
                    av_buffersink_set_frame_size(seg.audioGraph->Sink(),
                                                 audioEnc_->Context()->frame_size);
                muxer_->SetEncoded(audioOut_, audioEnc_->Context(), AVRational{0, 1});
            }
            int ret = seg.audioGraph->Pull(f.get());
            if (ret == AVERROR_EOF) {
                seg.audioEnded = true;
                return;
            }
            if (ret < 0) return;
            AVCodecContext* e = audioEnc_->Context();
            AVRational tb = av_buffersink_get_time_base(seg.audioGraph->Sink());
            int64_t pts = f->pts == AV_NOPTS_VALUE
                              ? nextAudioOut_
                              : av_rescale_q(f->pts, tb, e->time_base) +
                                    av_rescale_q(segmentOffset_, AV_TIME_BASE_Q, e->time_base);
            if (pts < nextAudioOut_) pts = nextAudioOut_;
            f->pts = pts;
            SendAudio(f.get());
            av_frame_unref(f.get());
            seg.audioEndUs = av_rescale_q(nextAudioOut_, e->time_base, AV_TIME_BASE_Q);
            Advance(av_rescale_q(pts, e->time_base, AV_TIME_BASE_Q));
        }
    }

    // Hands sound (pts in the encoder's time base) to the encoder. Encoders
    // of a fixed frame size (AC-3, MP2, WMA) take whole frames only, the last
    // one excepted; the filters deliver whole frames within an input, but an
    // input's end leaves a part of one. So their sound goes through a FIFO,
    // as in the tool, and that part goes out with the next input's first
    // samples.
    void SendAudio(AVFrame* f) {
        AVCodecContext* e = audioEnc_->Context();
        const bool variable = out_.audioCodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        if (variable || e->frame_size <= 0) {
            nextAudioOut_ = f->pts + f->nb_samples;
            audioEnc_->Send(f);
            Drain(*audioEnc_, audioOut_);
            return;
        }
        if (!audioFifo_) {
            audioFifo_.reset(av_audio_fifo_alloc(e->sample_fmt, e->ch_layout.nb_channels,
                                                 e->frame_size));
            if (!audioFifo_) Fail("encoder", AVERROR(ENOMEM));
        }
        const int held = av_audio_fifo_size(audioFifo_.get());
        if (held > 0 && f->pts > nextAudioOut_) {
            // The sound goes on later: silence up to it, or, across a real
            // gap, only to the end of the frame, which then starts afresh.
            int64_t gap = f->pts - nextAudioOut_;
            if (gap > e->frame_size) gap = e->frame_size - held % e->frame_size;
            WriteSilence(int(gap));
            SendFifoFrames(false);
        }
        if (av_audio_fifo_size(audioFifo_.get()) == 0) nextAudioOut_ = f->pts;
        if (av_audio_fifo_write(audioFifo_.get(), reinterpret_cast<void**>(f->extended_data),
                                f->nb_samples) < f->nb_samples)
            Fail("encoder", AVERROR(ENOMEM));
        nextAudioOut_ += f->nb_samples;
        SendFifoFrames(false);
    }

    void WriteSilence(int samples) {
        AVCodecContext* e = audioEnc_->Context();
        if (samples <= 0) return;
        std::vector<uint8_t*> planes(size_t(std::max(e->ch_layout.nb_channels, 1)));
        int linesize = 0;
        uint8_t** data = planes.data();
        Check("encoder", av_samples_alloc(data, &linesize, e->ch_layout.nb_channels, samples,
                                          e->sample_fmt, 0));
        av_samples_set_silence(data, 0, samples, e->ch_layout.nb_channels, e->sample_fmt);
        int written = av_audio_fifo_write(audioFifo_.get(), reinterpret_cast<void**>(data), samples);
        av_freep(&data[0]);
        if (written < samples) Fail("encoder", AVERROR(ENOMEM));
        nextAudioOut_ += samples;
    }

    // Whole frames from the FIFO to the encoder; at the end also the part left.
    void SendFifoFrames(bool last) {
        if (!audioFifo_) return;
        AVCodecContext* e = audioEnc_->Context();
        for (;;) {
            int held = av_audio_fifo_size(audioFifo_.get());
            int n = std::min(held, e->frame_size);
            if (n == 0 || (n < e->frame_size && !last)) return;
            FramePtr f = MakeFrame();
            if (!f) Fail("encoder", AVERROR(ENOMEM));
            f->format = e->sample_fmt;
            f->sample_rate = e->sample_rate;
            f->nb_samples = n;
            Check("encoder", av_channel_layout_copy(&f->ch_layout, &e->ch_layout));
            Check("encoder", av_frame_get_buffer(f.get(), 0));
            if (av_audio_fifo_read(audioFifo_.get(), reinterpret_cast<void**>(f->extended_data),
                                   n) < n)
                Fail("encoder", AVERROR(EIO));
            f->pts = nextAudioOut_ - held;
            audioEnc_->Send(f.get());
            Drain(*audioEnc_, audioOut_);
        }
    }

    // Silence for the part of a joined input that has no sound.
    void PadSilence(int64_t endUs) {
        AVCodecContext* e = audioEnc_->Context();
        int64_t end = av_rescale_q(endUs, AV_TIME_BASE_Q, e->time_base);
        int chunk = e->frame_size > 0 ? e->frame_size : 1024;
        while (nextAudioOut_ < end) {
            CheckStop(cancel_);
            FramePtr f = MakeFrame();
            if (!f) Fail("encoder", AVERROR(ENOMEM));
            f->format = e->sample_fmt;
            f->sample_rate = e->sample_rate;
            f->nb_samples = int(std::min<int64_t>(chunk, end - nextAudioOut_));
            Check("encoder", av_channel_layout_copy(&f->ch_layout, &e->ch_layout));
            Check("encoder", av_frame_get_buffer(f.get(), 0));
            av_samples_set_silence(f->extended_data, 0, f->nb_samples, e->ch_layout.nb_channels,
                                   e->sample_fmt);
            f->pts = nextAudioOut_;
            SendAudio(f.get());
        }
    }

    // -------------------------------------------------------------- subtitles

    void CopySubtitle(Segment& seg, AVPacket* pkt) {
        const auto& chosen = seg.choice.subtitles;
        const size_t j = std::find(chosen.begin(), chosen.end(), pkt->stream_index) - chosen.begin();
        if (j >= chosen.size() || j >= subtitleOuts_.size()) return;
        const SubtitleOut& sub = subtitleOuts_[j];
        AVStream* st = seg.fmt->streams[pkt->stream_index];
        if (!sub.ready || st->codecpar->codec_id != sub.codec) return;
        int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts == AV_NOPTS_VALUE) return;
        int64_t shift = av_rescale_q(seg.startUs, AV_TIME_BASE_Q, st->time_base);
        int64_t rel = av_rescale_q(ts - shift, st->time_base, AV_TIME_BASE_Q);
        if (rel < 0 || rel >= seg.limitUs) return;
        int64_t offset = av_rescale_q(segmentOffset_, AV_TIME_BASE_Q, st->time_base);
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset - shift;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset - shift;
        if (out_.subtitleCopy)
            muxer_->Write(sub.stream, pkt, st->time_base);
        else
            ConvertSubtitle(seg.subtitleDecs[j].get(), sub, pkt);
    }

    // Decodes one subtitle packet (timestamps already in output time) and
    // encodes it for the muxer, as the tool's do_subtitle_out.
    void ConvertSubtitle(AVCodecContext* decoder, const SubtitleOut& to, AVPacket* pkt) {
        SubtitleHolder holder;
        AVSubtitle& sub = holder.sub;
        int got = 0;
        int ret = avcodec_decode_subtitle2(decoder, &sub, &got, pkt);
        if (ret < 0) {
            Log(LogLevel::Warning, ComponentError("decoder", ret));
            return;
        }
        if (!got || sub.pts == AV_NOPTS_VALUE) return;
        AVCodecContext* e = to.encoder.get();
        const bool dvb = e->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
        std::vector<uint8_t> buffer(1 << 20);
        int64_t pts = sub.pts;
        for (int i = 0; i < (dvb ? 2 : 1); ++i) {
            unsigned rects = sub.num_rects;
            sub.pts =
                pts + av_rescale_q(sub.start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
            sub.end_display_time -= sub.start_display_time;
            sub.start_display_time = 0;
            if (i == 1) sub.num_rects = 0;
            int size = avcodec_encode_subtitle(e, buffer.data(), int(buffer.size()), &sub);
            if (i == 1) sub.num_rects = rects;
            if (size < 0) Fail("encoder", size);
            PacketPtr out = MakePacket();
            Check("encoder", av_new_packet(out.get(), size));
            memcpy(out->data, buffer.data(), size);
            out->pts = sub.pts;
            out->duration = av_rescale_q(sub.end_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
            if (dvb && i == 1) out->pts += out->duration;
            out->dts = out->pts;
            muxer_->Write(to.stream, out.get(), AV_TIME_BASE_Q);
        }
    }

    // -------------------------------------------------------------- common

    // Passes the sound encoder's packets on; at the end also flushes it.
    void Drain(EncoderStage& enc, int out) {
        if (!enc.IsOpen()) return;
        PacketPtr& p = encoded_;
        if (!p) p = MakePacket();
        if (finishing_) enc.Send(nullptr);
        while (enc.Receive(p.get())) {
            muxer_->Write(out, p.get(), enc.Context()->time_base);
            av_packet_unref(p.get());
            if (finishing_) {
                CheckStop(cancel_);
                Report();
            }
        }
    }

    void CallHook(const std::function<void(THookInfo&)>& hook, AVFrame* bgr, int64_t timestamp) {
        THookInfo info;
        info.TaskIndex = index_;
        info.Bits = bgr->data[0];
        info.Width = bgr->width;
        info.Height = bgr->height;
        info.Stride = bgr->linesize[0];
        info.Timestamp = timestamp;
        hook(info);
    }

    // Each stage counts what it handled over the whole task, on its own thread.
    void FaultPoint(TaskStage stage) { StageFaultPoint(stage, handled_[size_t(stage)]++); }

    // Moves the reported position forward; both the picture and the sound
    // stages do.
    void Advance(int64_t us) {
        int64_t was = position_.load();
        while (us > was && !position_.compare_exchange_weak(was, us)) {
        }
    }

    void Report() {
        auto now = std::chrono::steady_clock::now();
        if (now - lastReport_ < std::chrono::milliseconds(500)) return;
        lastReport_ = now;
        double seconds = std::chrono::duration<double>(now - started_).count();
        // Never past the whole: a source whose clock misleads still ends at 100 %.
        int64_t position = total_ > 0 ? std::min<int64_t>(position_, total_) : position_.load();
        if (progress_)
            progress_(position, total_, seconds > 0 ? double(framesEncoded_) / seconds : 0);
    }

    const TaskPlan& plan_;
    const OutputPlan& out_;
    int index_;
    TaskCancel cancel_;
    const TaskHooks& hooks_;
    const std::function<void(int64_t, int64_t, double)>& progress_;
    AVIOInterruptCB interrupt_{nullptr, nullptr};
    std::mutex failureMutex_;
    std::string failure_;  // the first failure of any stage; guarded by failureMutex_

    // The worker's: the muxer, the sound and the subtitles.
    std::optional<MuxerStage> muxer_;
    bool globalHeader_ = false;
    std::optional<EncoderStage> audioEnc_;
    std::vector<SubtitleOut> subtitleOuts_;
    int videoOut_ = -1, audioOut_ = -1;
    FramePtr filteredAudio_;
    AudioFifoPtr audioFifo_;  // fixed frame size encoders' sound, see SendAudio
    PacketPtr encoded_;
    bool finishing_ = false;
    int64_t segmentOffset_ = 0;  // output time where the current input starts, µs
    int64_t nextAudioIn_ = 0;
    int64_t nextAudioOut_ = 0;  // in the encoder's 1/sample rate
    int64_t total_ = 0;
    int64_t expected_ = 0;  // total_ when every input's length is known, else 0
    std::chrono::steady_clock::time_point started_, lastReport_;

    // The filter thread's (one input's after another's).
    AVRational videoRate_{0, 0};
    std::string encoderPixFmts_;
    bool encoderPixFmtsSet_ = false;
    HookPicture hookIn_, hookOut_;
    int64_t lastVideoOut_ = -1;  // in 1/rate
    EncodedPicture picture_;

    // Opened by the filter thread, then the encode thread's.
    std::optional<EncoderStage> videoEnc_;

    std::array<int64_t, 5> handled_{};  // per stage, see FaultPoint
    std::atomic<int64_t> position_{0};
    std::atomic<int64_t> framesEncoded_{0};

    StageQueue<WorkItem> work_;
    StageQueue<FramePtr> encodeFrames_;
    // Last, so it is joined before anything it uses goes.
    StageThread encodeThread_;
};

}  // namespace

std::string ShortOutputReason(int64_t writtenUs, int64_t expectedUs) {
    if (expectedUs <= 0) return {};
    // 2 % of the length, but never more than 1 s, nor less than the half
    // second that frame and packet sizes may take off a whole output.
    const int64_t allowed = std::max<int64_t>(std::min<int64_t>(expectedUs / 50, 1000000), 500000);
    if (expectedUs - writtenUs <= allowed) return {};
    char text[96];
    std::snprintf(text, sizeof text, "only %.1f s of %.1f s could be read and written",
                  writtenUs / 1e6, expectedUs / 1e6);
    return text;
}

TaskOutcome RunTask(const TaskPlan& plan, int taskIndex, const std::atomic<bool>& stop,
                    const TaskHooks& hooks,
                    const std::function<void(int64_t, int64_t, double)>& progress) {
    InitLibraries();
    TaskOutcome outcome;
    try {
        if (!plan.outputSet) Fail("encoder: the task has no output");
        TaskRunner runner(plan, taskIndex, stop, hooks, progress);
        runner.Run();
        outcome.finished = true;
        outcome.output = runner.OutputPath();
        outcome.writtenUs = runner.WrittenUs();
        outcome.expectedUs = runner.ExpectedUs();
        outcome.incomplete = ShortOutputReason(outcome.writtenUs, outcome.expectedUs);
    } catch (const TaskStopped&) {
        // Stopped: neither finished nor failed.
    } catch (const TaskFailure& failure) {
        if (stop.load()) return outcome;
        outcome.failed = true;
        outcome.error = failure.text;
    } catch (const std::exception& e) {
        outcome.failed = true;
        outcome.error = std::string("encoder: ") + e.what();
    }
    return outcome;
}

}  // namespace media
