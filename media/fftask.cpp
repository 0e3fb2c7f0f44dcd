// The wiring of a task: which stage feeds which queue, the threads that run
// them, start, stop, join, and the end report (see fftask.h for the threads
// and what each owns).
#include "media/fftask.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/displayturn.h"
#include "media/fftask_audio.h"
#include "media/fftask_copy.h"
#include "media/fftask_decode.h"
#include "media/fftask_demux.h"
#include "media/fftask_encode.h"
#include "media/fftask_filter.h"
#include "media/fftask_mux.h"
#include "media/fftask_paint.h"
#include "media/fftask_progress.h"
#include "media/fftask_queue.h"
#include "media/fftask_segments.h"
#include "media/fftask_subtitle.h"
#include "media/loudness.h"
#include "media/partfile.h"
#include "media/resumefolder.h"
#include "media/threads.h"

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

int Interrupted(void* opaque) { return (*static_cast<const TaskCancel*>(opaque))() ? 1 : 0; }

// What reaches the worker: the sound and subtitle packets of the input, the
// picture encoder's packets, and the picture stages' news.
struct WorkItem {
    enum class Kind {
        audio,         // demuxed sound packet of sound stream `slot`
        cover,         // the cover picture's packet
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
    int slot = 0;  // audio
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

class TaskRunner {
public:
    // With `join`, the pictures come from its spans' files, not an encoder.
    TaskRunner(const TaskPlan& plan, int index, const std::atomic<bool>& stop,
               const TaskHooks& hooks, const ProgressCallback& progress, const TPauseGate* pause,
               SegmentJoin* join = nullptr)
        : plan_(plan),
          join_(join),
          out_(plan.output),
          index_(index),
          cancel_(stop, pause),
          hooks_(hooks),
          progress_(progress),
          work_(kWorkItems, cancel_),
          encodeFrames_(kFilteredFrames, cancel_),
          encodeThread_(cancel_),
          joinThread_(cancel_) {
        bool spansKnown = true;
        int64_t total = 0;
        for (const auto& in : plan.inputs) {
            const int64_t span = InputSpan(in);
            total += span;
            spansKnown = spansKnown && span > 0;
        }
        if (out_.options.durationUs && (total == 0 || *out_.options.durationUs < total))
            total = *out_.options.durationUs;
        progress_.SetTotal(total);
        // A cut (-t) alone promises nothing about how much the inputs hold.
        expected_ = spansKnown ? total : 0;
    }

    // After Run: the file written, how long it is, and how long it should be.
    std::string OutputPath() const { return muxer_ ? muxer_->OutputPath() : out_.path; }
    int64_t WrittenUs() const { return muxer_ ? muxer_->WrittenUs() : 0; }
    int64_t DamagedPictures() const { return damagedPictures_; }
    // Tracks left out while the task ran, and why.
    const std::vector<std::string>& LeftOut() const { return leftOut_; }
    // What the inputs' streams held, where their headers only estimate it.
    int64_t ExpectedUs() const {
        if (expected_ <= 0) return 0;
        return out_.options.durationUs ? std::min(judgedUs_, *out_.options.durationUs) : judgedUs_;
    }

    // Throws TaskFailure with the first failure of any stage, or TaskStopped.
    void Run() {
        try {
            // The picture encoder's thread (and the codec's own, which it
            // opens) keeps the caller's priority; everything feeding it runs
            // lower. Without pictures there is nothing to feed.
            if (EncodesPictures() && join_) {
                joinThread_.Start(Guarded("qv-join", [this] { JoinSpans(); }));
                RunStages();
            } else if (EncodesPictures()) {
                videoEnc_.emplace(out_.videoCodec);
                videoFilter_.emplace(
                    out_, hooks_, index_,
                    [this](const AVFrame& first, AVRational rate, int bits) {
                        return DescribeVideoEncoder(first, rate, bits);
                    },
                    encodeFrames_, progress_);
                encodeThread_.Start(Guarded("qv-encode", [this] { EncodeVideo(); }));
                RunBelowCaller("qv-task", [this] { RunStages(); });
            } else {
                RunStages();
            }
        } catch (const TaskFailure& failure) {
            Failed(failure.text);
            encodeThread_.Join();
            joinThread_.Join();
            throw TaskFailure{FirstFailure()};
        } catch (const TaskStopped&) {
            cancel_.Abort();
            encodeThread_.Join();
            joinThread_.Join();
            // Stopped because another stage failed: that failure is the outcome.
            if (std::string first = FirstFailure(); !first.empty()) throw TaskFailure{first};
            throw;
        } catch (const std::exception& e) {
            Failed(std::string("encoder: ") + e.what());
            encodeThread_.Join();
            joinThread_.Join();
            throw TaskFailure{FirstFailure()};
        }
    }

private:
    // One input's stages and the queues between them.
    struct Segment {
        explicit Segment(TaskCancel& cancel)
            : videoPackets(kVideoPackets, cancel),
              videoFrames(kDecodedFrames, cancel),
              demuxThread(cancel),
              decodeThread(cancel),
              filterThread(cancel) {}

        std::optional<DemuxStage> demux;
        AVFormatContext* fmt = nullptr;  // owned by demux
        StreamChoice choice;
        std::optional<DecoderStage> videoDec;
        std::unique_ptr<SubtitlePainter> painter;  // choice.painted's, when there is one
        // Set by the stage that ends the stream; the demux stage then stops
        // reading once neither stream wants more.
        std::atomic<bool> videoEnded{false};
        std::deque<std::atomic<bool>> soundEnded;  // per sound stream of the output
        // Per sound stream: the measured loudness chain, when one is asked for.
        std::deque<std::optional<std::string>> soundChains;
        std::atomic<int> videoBits{0};  // the picture decoder's bits per sample

        StageQueue<PacketPtr> videoPackets;
        StageQueue<FramePtr> videoFrames;
        // Last, so they are joined before anything they use goes.
        StageThread demuxThread, decodeThread, filterThread;
    };

    // One sound stream of the output: encoded, or its packets copied.
    struct SoundOut {
        std::unique_ptr<AudioStage> encoded;
        std::unique_ptr<PacketCopyStage> copied;
        bool tagsCopied = false;
        bool leftOut = false;  // its sound could not be decoded; the file has no such stream
        int Stream() const { return encoded ? encoded->Stream() : copied->Stream(); }
        int64_t EndUs() const { return encoded ? encoded->EndUs() : copied->EndUs(); }
    };

    bool EncodesPictures() const { return out_.video && !out_.videoCopy; }

    static bool SoundThrough(const Segment& seg) {
        return std::all_of(seg.soundEnded.begin(), seg.soundEnded.end(),
                           [](const std::atomic<bool>& e) { return e.load(); });
    }

    // The output's sound stream fed by the input's stream `stream`, -1 none.
    static int SoundSlot(const Segment& seg, int stream) {
        const auto& a = seg.choice.audios;
        const auto at = std::find(a.begin(), a.end(), stream);
        return at == a.end() ? -1 : int(at - a.begin());
    }

    void RunStages() {
        AVIOInterruptCB interrupt{Interrupted, &cancel_};
        interrupt_ = interrupt;
        muxer_.emplace(out_, interrupt);
        globalHeader_ = muxer_->GlobalHeader();
        if (out_.video) videoOut_ = muxer_->AddStream();
        if (out_.videoCopy) cover_ = std::make_unique<PacketCopyStage>(*muxer_, videoOut_, nullptr);
        if (out_.audio) {
            for (size_t k = 0; k < out_.audioCopy.size(); ++k) {
                const int stream = muxer_->AddStream();
                SoundOut& sound = sound_.emplace_back();
                if (out_.audioCopy[k])
                    sound.copied = std::make_unique<PacketCopyStage>(*muxer_, stream, &progress_);
                else
                    sound.encoded = std::make_unique<AudioStage>(
                        out_, *muxer_, stream, globalHeader_, cancel_, progress_, int(k));
            }
        }
        subtitles_.emplace(out_, *muxer_, globalHeader_);
        progress_.SetOutput(muxer_->OutputPath());
        progress_.Start();
        TakeSideInputs();

        for (size_t i = 0; i < plan_.inputs.size(); ++i) {
            int64_t limit = INT64_MAX;
            if (out_.options.durationUs) {
                limit = *out_.options.durationUs - segmentOffset_;
                if (limit <= 0) break;
            }
            RunSegment(plan_.inputs[i], i == 0, i + 1 == plan_.inputs.size(), limit);
        }
        if (videoFilter_ && !videoFilter_->Picture().open)
            Fail("encoder: no video picture could be decoded");
        for (const SoundOut& sound : sound_) {
            if (sound.encoded && !sound.leftOut && !sound.encoded->IsOpen())
                Fail("encoder: no audio could be decoded");
            if (sound.copied && !sound.copied->IsOpen()) Fail("encoder: no audio stream to copy");
        }
        if (cover_ && !cover_->IsOpen()) Fail("encoder: no cover picture to copy");
        if (!subtitles_->Ready()) Fail("encoder: no subtitle stream to copy");
        for (SoundOut& sound : sound_)
            if (sound.encoded) sound.encoded->SendRest();
        if (videoEnc_) {
            encodeFrames_.Close();
            Serve([](const WorkItem& item) { return item.kind == WorkItem::Kind::videoFlushed; });
            encodeThread_.Join();
        } else if (join_ && out_.video) {
            // The spans may all be through before the input's sound is.
            if (!videoFlushed_)
                Serve(
                    [](const WorkItem& item) { return item.kind == WorkItem::Kind::videoFlushed; });
            joinThread_.Join();
        }
        for (SoundOut& sound : sound_)
            if (sound.encoded) sound.encoded->Flush();
        muxer_->Finish();
    }

    // Subtitle files beside the first input: small, read whole at once; the
    // muxer holds their packets until the pictures reach them.
    void TakeSideInputs() {
        int first = out_.subtitles - out_.sideSubtitles;
        const int64_t outputStart = out_.options.startUs.value_or(0);
        const int64_t limit = out_.options.durationUs.value_or(INT64_MAX);
        for (const auto& side : plan_.sideInputs) {
            DemuxStage demux(side, out_, outputStart, limit, interrupt_, cancel_);
            const std::vector<int> chosen = demux.Choice().subtitles;
            subtitles_->TakeSideInput(demux.Format(), chosen, first, demux.StartUs(),
                                      demux.LimitUs(),
                                      [&demux](AVPacket* pkt) { return demux.Read(pkt); });
            first += int(chosen.size());
        }
    }

    // Runs `body` as a stage: a failure is recorded and cancels the task.
    // The thread carries the stage's name, for top and perf.
    std::function<void()> Guarded(const char* name, std::function<void()> body) {
        return [this, name, body = std::move(body)] {
            NameThisThread(name);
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

    // Opens the input and hands each stage its part of it.
    void OpenSegment(Segment& seg, const InputPlan& input, bool first, int64_t limit) {
        int64_t outputStart = first ? out_.options.startUs.value_or(0) : 0;
        seg.demux.emplace(input, out_, outputStart, limit, interrupt_, cancel_);
        seg.fmt = seg.demux->Format();
        seg.choice = seg.demux->Choice();
        const int64_t startUs = seg.demux->StartUs();
        const int64_t limitUs = seg.demux->LimitUs();
        // An output of sound only takes a song's tags from its sound stream
        // where the file keeps none of its own.
        if (first)
            muxer_->CopyFileInfo(seg.fmt, !EncodesPictures() && seg.choice.audio >= 0
                                              ? seg.fmt->streams[seg.choice.audio]
                                              : nullptr);
        // Chapters come from the first input, or the one -map_chapters names.
        if (int(input.number) == out_.options.mapChapters.value_or(0))
            muxer_->CopyChapters(seg.fmt, startUs, limitUs, segmentOffset_);

        if (seg.choice.video >= 0 && cover_) {
            cover_->BeginInput(seg.fmt, seg.choice.video, startUs, limitUs, segmentOffset_,
                               &seg.videoEnded, false);
        } else if (seg.choice.video >= 0 && join_) {
            // The spans encode the pictures; this input gives the rest.
            if (first)
                muxer_->CopyStreamTags(videoOut_, seg.fmt->streams[seg.choice.video],
                                       out_.videoCodec);
            seg.videoEnded = true;
        } else if (seg.choice.video >= 0) {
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
        const bool cutStart = input.options.startUs.value_or(0) > 0 ||
                              (first && out_.options.startUs.value_or(0) > 0);
        for (size_t k = 0; k < sound_.size(); ++k) {
            SoundOut& sound = sound_[k];
            std::atomic<bool>& ended = seg.soundEnded.emplace_back(false);
            const auto& audios = seg.choice.audios;
            const int stream = k < audios.size() ? audios[k] : -1;
            if (sound.copied) {
                sound.copied->BeginInput(seg.fmt, stream, startUs, limitUs, segmentOffset_, &ended,
                                         cutStart);
                continue;  // the copy carries the source's tags
            }
            std::optional<std::string>& chain = seg.soundChains.emplace_back();
            if (stream >= 0 && WantsLoudnessReading(out_.audioFilter)) {
                // A second reader: the first one's packets are the encode's.
                if (auto reading = MeasureLoudness(input, out_, outputStart, limit, stream,
                                                   interrupt_, cancel_))
                    chain = MeasuredLoudnessChain(out_.audioFilter, *reading);
            }
            sound.encoded->BeginInput({seg.fmt, sound.leftOut ? -1 : stream, &input.options,
                                       startUs, limitUs, segmentOffset_, &ended,
                                       chain ? &*chain : nullptr});
            // A part before the first with sound: its silence opens the
            // encoder now, so the header is written and the muxer holds
            // none of the part's pictures.
            if (stream < 0 && !sound.leftOut && sound_.size() == 1 && out_.firstSoundRate > 0)
                sound.encoded->OpenSilent(out_.firstSoundRate, out_.firstSoundChannels);
            // The tags of the first input that has sound.
            if (!sound.tagsCopied && stream >= 0 && !sound.leftOut) {
                muxer_->CopyStreamTags(sound.Stream(), seg.fmt->streams[stream], out_.audioCodec);
                sound.tagsCopied = true;
            }
        }
        subtitles_->BeginInput(seg.fmt, seg.choice.subtitles, startUs, limitUs, segmentOffset_);

        if (seg.choice.painted >= 0 && seg.videoDec)
            seg.painter = std::make_unique<SubtitlePainter>(seg.fmt, seg.choice.painted);
        if (seg.videoDec) {
            VideoInput video;
            video.format = seg.fmt;
            video.stream = seg.choice.video;
            video.startUs = startUs;
            video.limitUs = limitUs;
            video.offsetUs = segmentOffset_;
            video.chain = input.videoFilter.empty() ? &out_.videoFilter : &input.videoFilter;
            video.turn = StreamTurn(seg.fmt->streams[seg.choice.video]);
            video.painter = seg.painter.get();
            video.decoderBits = &seg.videoBits;
            video.ended = &seg.videoEnded;
            videoFilter_->BeginInput(std::move(video));
        }
    }

    void RunSegment(const InputPlan& input, bool first, bool last, int64_t limit) {
        Segment seg(cancel_);
        OpenSegment(seg, input, first, limit);

        const bool pictures = seg.videoDec.has_value();
        if (pictures) {
            seg.decodeThread.Start(Guarded("qv-decode", [this, &seg] { DecodeVideo(seg); }));
            seg.filterThread.Start(Guarded("qv-filter", [this, &seg] { FilterVideo(seg); }));
        }
        seg.demuxThread.Start(Guarded("qv-demux", [this, &seg] { Demux(seg); }));

        // The sound, the subtitles and the muxer, until both the input and its
        // pictures are through.
        bool inputEnded = false, videoEnded = !pictures;
        Serve([&](WorkItem& item) {
            switch (item.kind) {
                case WorkItem::Kind::audio: {
                    SoundOut& sound = sound_[size_t(item.slot)];
                    if (sound.encoded) {
                        if (sound.leftOut) break;
                        sound.encoded->Packet(item.packet.get());
                        if (!sound.encoded->Undecodable(false)) break;
                        // A later part's sound may decode: this part is
                        // silent, so the output's header need not wait.
                        if (!last && sound_.size() == 1) {
                            sound.encoded->SilenceInput();
                            leftOut_.push_back("the sound of part " +
                                               std::to_string(input.number + 1) + " (" +
                                               SoundName(seg, size_t(item.slot)) +
                                               ") is silence: none of it could be decoded");
                        } else
                            LeaveOutSound(seg, size_t(item.slot));
                    } else
                        sound.copied->Packet(item.packet.get());
                    break;
                }
                case WorkItem::Kind::cover:
                    cover_->Packet(item.packet.get());
                    break;
                case WorkItem::Kind::subtitle:
                    subtitles_->Packet(item.packet.get());
                    break;
                case WorkItem::Kind::inputEnded:
                    inputEnded = true;
                    for (size_t k = 0; k < sound_.size(); ++k) {
                        SoundOut& sound = sound_[k];
                        if (!sound.encoded || sound.leftOut) continue;
                        sound.encoded->EndInput();
                        // A later part's sound may still open the stream.
                        if (last && sound.encoded->Undecodable(true)) LeaveOutSound(seg, k);
                    }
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

        const int64_t videoEndUs = pictures ? videoFilter_->EndUs() : 0;
        int64_t audioEndUs = 0;
        for (const SoundOut& sound : sound_) audioEndUs = std::max(audioEndUs, sound.EndUs());
        int64_t end = std::max(videoEndUs, audioEndUs);
        // A joined input without sound (or with less of it) gets silence, so the
        // next input's sound stays with its pictures. (Joined outputs have one
        // sound stream, encoded.)
        AudioStage* joined = sound_.size() == 1 ? sound_[0].encoded.get() : nullptr;
        if ((!last || seg.choice.audio < 0) && joined && joined->IsOpen() && audioEndUs < end)
            joined->PadSilence(end);
        segmentOffset_ = std::max(segmentOffset_, end);
        judgedUs_ += seg.demux->JudgedSpan(InputSpan(input));
    }

    // Sound whose packets decode to nothing: the output is written without
    // that stream, and says so, as long as its header is still to come.
    void LeaveOutSound(Segment& seg, size_t k) {
        SoundOut& sound = sound_[k];
        // A file of that sound alone fails, saying why.
        bool others = out_.video || out_.subtitles > 0;
        for (size_t j = 0; j < sound_.size(); ++j)
            others = others || (j != k && !sound_[j].leftOut);
        if (!others || muxer_->Started()) return;
        sound.leftOut = true;
        sound.encoded->Abandon();
        muxer_->Drop(sound.Stream());
        if (k < seg.soundEnded.size()) seg.soundEnded[k] = true;
        leftOut_.push_back("the sound (" + SoundName(seg, k) +
                           ") was left out: none of it could be decoded");
    }

    // "stream 1, mp3": the input's stream feeding the output's sound `k`.
    static std::string SoundName(const Segment& seg, size_t k) {
        const int stream = k < seg.choice.audios.size() ? seg.choice.audios[k] : -1;
        std::string kind = "of an unknown kind";
        if (stream >= 0)
            if (const AVCodecDescriptor* d =
                    avcodec_descriptor_get(seg.fmt->streams[stream]->codecpar->codec_id))
                kind = d->name;
        return "stream " + std::to_string(stream) + ", " + kind;
    }

    // The worker's loop: takes what the other stages hand over, muxes the
    // picture encoder's output itself and passes the rest to `handle`, until
    // that returns true. Reports progress while it waits.
    template <typename Handle>
    void Serve(Handle&& handle) {
        for (;;) {
            WorkItem item;
            if (work_.Pop(item, kReportPoll) != StageQueue<WorkItem>::Popped::item) {
                progress_.Report();
                continue;
            }
            if (item.kind == WorkItem::Kind::videoOpened) {
                muxer_->SetEncoded(videoOut_, item.params.get(), item.timeBase, item.frameRate);
            } else if (item.kind == WorkItem::Kind::videoPacket) {
                FaultPoint(TaskStage::mux);
                muxer_->Write(videoOut_, item.packet.get(), item.timeBase);
            } else if (item.kind == WorkItem::Kind::videoFlushed) {
                videoFlushed_ = true;
            }
            if (handle(item)) return;
            progress_.Report();
        }
    }

    // ------------------------------------------------------ stage threads

    void Demux(Segment& seg) {
        PacketPtr pkt = MakePacket();
        while (!(seg.videoEnded && SoundThrough(seg)) && seg.demux->Read(pkt.get())) {
            FaultPoint(TaskStage::demux);
            const int stream = pkt->stream_index;
            const int slot = SoundSlot(seg, stream);
            if (stream == seg.choice.video && !seg.videoEnded) {
                if (cover_)
                    work_.Push(WorkItem{WorkItem::Kind::cover, std::move(pkt)});
                else
                    seg.videoPackets.Push(std::move(pkt));
            } else if (slot >= 0 && slot < int(seg.soundEnded.size()) &&
                       !seg.soundEnded[size_t(slot)]) {
                WorkItem item{WorkItem::Kind::audio, std::move(pkt)};
                item.slot = slot;
                work_.Push(std::move(item));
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
        damagedPictures_ += seg.videoDec->Damaged();
        seg.videoFrames.Close();
    }

    void FilterVideo(Segment& seg) {
        FramePtr frame;
        while (seg.videoFrames.Pop(frame) == StageQueue<FramePtr>::Popped::item) {
            if (seg.videoEnded) continue;
            FaultPoint(TaskStage::filter);
            videoFilter_->Frame(frame.get());
        }
        videoFilter_->EndInput();
        work_.Push(WorkItem{WorkItem::Kind::videoEnded});
    }

    // The join thread: each span's packets in turn, moved on by the
    // pictures before it, as the picture encoder would hand them over.
    void JoinSpans() {
        const auto& spans = join_->Spans();
        const int64_t start = plan_.inputs[0].options.startUs.value_or(0);
        for (size_t i = 0; i < spans.size(); ++i) {
            join_->WaitFor(i, cancel_);
            const std::string path = join_->PathOf(i);
            AVFormatContext* raw = nullptr;
            if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
                Fail("encoder: cannot read the segment '" + path + "'");
            InputFormatPtr fmt(raw);
            if (fmt->nb_streams != 1) Fail("encoder: the segment '" + path + "' is damaged");
            const AVStream* st = fmt->streams[0];
            const AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
            if (rate.num <= 0 || rate.den <= 0)
                Fail("encoder: the segment '" + path + "' has no picture rate");
            const AVRational encTb = av_inv_q(rate);
            if (i == 0) {
                WorkItem item{WorkItem::Kind::videoOpened};
                item.params.reset(avcodec_parameters_alloc());
                if (!item.params) Fail("encoder", AVERROR(ENOMEM));
                Check("encoder", avcodec_parameters_copy(item.params.get(), st->codecpar));
                item.params->codec_tag = out_.videoTag;
                item.timeBase = encTb;
                item.frameRate = rate;
                work_.Push(std::move(item));
            }
            // The first span starts where the task does; the others at their
            // own first picture, which the task's grid puts here.
            const int64_t offset =
                i == 0 ? 0 : av_rescale_q(spans[i].startUs - start, AV_TIME_BASE_Q, encTb);
            for (;;) {
                PacketPtr p = MakePacket();
                if (!p) Fail("encoder", AVERROR(ENOMEM));
                const int ret = av_read_frame(fmt.get(), p.get());
                if (ret == AVERROR_EOF) break;
                Check("encoder: segment", ret);
                av_packet_rescale_ts(p.get(), st->time_base, encTb);
                if (p->pts != AV_NOPTS_VALUE) p->pts += offset;
                if (p->dts != AV_NOPTS_VALUE) p->dts += offset;
                if (p->duration == 0) p->duration = 1;
                p->stream_index = 0;
                WorkItem item{WorkItem::Kind::videoPacket, std::move(p)};
                item.timeBase = encTb;
                work_.Push(std::move(item));
                CheckStop(cancel_);
            }
        }
        work_.Push(WorkItem{WorkItem::Kind::videoFlushed});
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

    // On the filter thread, from the first picture the filters deliver; the
    // encode thread opens the encoder with it.
    EncodedPicture DescribeVideoEncoder(const AVFrame& first, AVRational rate, int bits) {
        videoEnc_->PrepareVideo(out_, first, rate, bits);
        const AVCodecContext* e = videoEnc_->Context();
        return {true, e->width, e->height, e->pix_fmt, e->sample_aspect_ratio, e->global_quality};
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
        item.frameRate = videoFilter_->OutputFrameRate();
        work_.Push(std::move(item));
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

    // Each stage counts what it handled over the whole task, on its own thread.
    void FaultPoint(TaskStage stage) { StageFaultPoint(stage, handled_[size_t(stage)]++); }

    const TaskPlan& plan_;
    SegmentJoin* join_;  // the spans the pictures come from; null: the encoder's
    const OutputPlan& out_;
    int index_;
    TaskCancel cancel_;
    const TaskHooks& hooks_;
    TaskProgress progress_;
    AVIOInterruptCB interrupt_{nullptr, nullptr};
    std::mutex failureMutex_;
    std::string failure_;   // the first failure of any stage; guarded by failureMutex_
    int64_t expected_ = 0;  // the whole length when every input's length is known, else 0
    int64_t judgedUs_ = 0;  // the inputs' spans as their packets bore them out

    // The worker's: the muxer, the sound and the subtitles.
    std::optional<MuxerStage> muxer_;
    bool globalHeader_ = false;    // set before the first picture reaches the encode thread
    std::vector<SoundOut> sound_;  // in the output's order
    std::unique_ptr<PacketCopyStage> cover_;  // when the picture is a copied cover
    std::optional<SubtitleStage> subtitles_;
    int videoOut_ = -1;
    int64_t segmentOffset_ = 0;         // output time where the current input starts, µs
    bool videoFlushed_ = false;         // the picture packets are all through
    std::vector<std::string> leftOut_;  // see LeftOut

    // Opened by the filter thread, then the encode thread's.
    std::optional<EncoderStage> videoEnc_;

    std::array<int64_t, 5> handled_{};         // per stage, see FaultPoint
    std::atomic<int64_t> damagedPictures_{0};  // added by each input's decode thread

    StageQueue<WorkItem> work_;
    StageQueue<FramePtr> encodeFrames_;
    // The filter thread's, one input's after another's.
    std::optional<VideoFilterStage> videoFilter_;
    // Last, so they are joined before anything they use goes.
    StageThread encodeThread_;
    StageThread joinThread_;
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

namespace {

// The most the output can last, µs: the input's span within the output's
// -t; 0 when unknown.
int64_t LongestOutputUs(const TaskPlan& plan) {
    int64_t us = InputSpan(plan.inputs[0]);
    if (plan.output.options.durationUs && *plan.output.options.durationUs > 0)
        us = us > 0 ? std::min(us, *plan.output.options.durationUs) : 0;
    return us;
}

// Whether an earlier run's span file holds the span whole.
bool SpanReadsBack(const std::string& path, const SegmentSpan& span) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
    InputFormatPtr fmt(raw);
    return fmt->nb_streams == 1 && fmt->streams[0]->nb_frames == span.frames;
}

// The spans' tasks, `atOnce` at a time, on workers of their own, while the
// caller runs the task itself with `join`. Ends with the last span, the
// first failure, or `stop`.
class SpanWorkers {
public:
    SpanWorkers(const TaskPlan& plan, int64_t stepUs, int atOnce, int taskIndex,
                const TaskHooks& hooks, SegmentJoin& join, const TPauseGate* pause)
        : join_(join) {
        const int threads = SpanThreads(plan, atOnce);
        for (int w = 0; w < atOnce; ++w) {
            workers_.emplace_back([this, &plan, stepUs, threads, taskIndex, &hooks, pause] {
                NameThisThread("qv-span");
                for (size_t i = next_++; i < join_.Spans().size() && !stop_; i = next_++) {
                    if (join_.IsDone(i)) continue;  // finished by an earlier run
                    const TaskPlan sub =
                        SpanPlan(plan, join_.Spans()[i], stepUs, i == 0, join_.PathOf(i), threads);
                    TaskOutcome o = RunTask(
                        sub, taskIndex, stop_, hooks,
                        [this, i](int64_t position, int64_t, double, const std::string&) {
                            join_.Advance(i, position);
                        },
                        pause);
                    if (!o.finished) {
                        join_.Failed(o.error.empty() ? "encoder: a segment was stopped" : o.error);
                        return;
                    }
                    join_.Done(i);
                }
            });
        }
    }
    ~SpanWorkers() {
        stop_ = true;
        for (auto& w : workers_) w.join();
    }

private:
    SegmentJoin& join_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> next_{0};
    std::vector<std::thread> workers_;
};

}  // namespace

TaskOutcome RunTask(const TaskPlan& plan, int taskIndex, const std::atomic<bool>& stop,
                    const TaskHooks& hooks, const ProgressCallback& progress,
                    const TPauseGate* pause) {
    InitLibraries();
    TaskOutcome outcome;
    try {
        if (!plan.outputSet) Fail("encoder: the task has no output");
        std::vector<SegmentSpan> spans;
        int64_t stepUs = 0;
        int atOnce = 1;
        bool resumable = false;
        if (SpansPossible(plan)) {
            atOnce = SegmentsAtOnce(plan);
            if (atOnce > 1 || LongestOutputUs(plan) >= kResumableFromUs) {
                std::vector<int64_t> keys;
                const std::vector<int64_t> times = EvenPictureTimes(plan, stepUs, &keys);
                const int64_t whole = int64_t(times.size()) * stepUs;
                // A temporary's name changes from run to run: nothing to go on from.
                const bool named =
                    !ReadPartFileName(std::filesystem::path(plan.output.path).filename());
                if (whole >= kResumableFromUs && named) {
                    spans = ResumableSpans(plan, times, stepUs, keys);
                    resumable = !spans.empty();
                }
                if (spans.empty() && atOnce > 1)
                    spans = ChooseSpans(times, stepUs, atOnce, ShortestSpanUs(plan), keys);
            }
        }
        std::optional<SegmentFolder> folder;
        std::optional<ResumeFolder> kept;  // a long output's, left for a later run
        std::optional<SegmentJoin> join;
        std::optional<SpanWorkers> workers;
        ProgressCallback joinedProgress;
        if (!spans.empty()) {
            std::string folderPath;
            if (resumable) {
                ResumeManifest manifest{plan.output.path, ResumeKey(plan), stepUs, {}};
                for (const SegmentSpan& s : spans)
                    manifest.spans.push_back({s.first, s.frames, s.startUs, s.lengthUs});
                try {
                    kept.emplace(manifest, plan.resume);
                } catch (const std::runtime_error& e) {
                    Fail(std::string("encoder: ") + e.what());
                }
                folderPath = kept->Path();
            } else {
                folder.emplace(plan.output.path);
                folderPath = folder->Path();
            }
            join.emplace(std::move(spans), folderPath);
            for (size_t i = 0; kept && i < join->Spans().size(); ++i) {
                if (!kept->Finished(i)) continue;
                if (SpanReadsBack(kept->SpanPath(i), join->Spans()[i]))
                    join->Done(i);
                else
                    kept->Forget(i);
            }
            // The spans' pictures are the work; the sound is done long before.
            joinedProgress = [&](int64_t, int64_t total, double fps, const std::string& name) {
                if (progress) progress(std::min(join->Position(), total), total, fps, name);
            };
            workers.emplace(plan, stepUs, std::clamp<int>(atOnce, 1, join->Spans().size()),
                            taskIndex, hooks, *join, pause);
        }
        const ProgressCallback& reporting = join ? joinedProgress : progress;
        TaskRunner runner(plan, taskIndex, stop, hooks, reporting, pause, join ? &*join : nullptr);
        runner.Run();
        if (kept) kept->Complete();
        outcome.finished = true;
        outcome.output = runner.OutputPath();
        outcome.writtenUs = runner.WrittenUs();
        outcome.expectedUs = runner.ExpectedUs();
        outcome.damagedPictures = runner.DamagedPictures();
        outcome.incomplete = ShortOutputReason(outcome.writtenUs, outcome.expectedUs);
        for (const auto& note : plan.output.leftOut)
            outcome.leftOut += (outcome.leftOut.empty() ? "" : "; ") + note;
        for (const auto& note : runner.LeftOut())
            outcome.leftOut += (outcome.leftOut.empty() ? "" : "; ") + note;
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
