#include "media/fftask.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>

#include "media/avlibs.h"
#include "media/avowners.h"
#include "media/fftask_source.h"
#include "media/partfile.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace fs = std::filesystem;

namespace media {
namespace {

// Thrown inside a task only; RunTask turns it into the task's outcome.
struct TaskFailure {
    std::string text;
};
struct TaskStopped {};

[[noreturn]] void Fail(const char* component, int averror) {
    throw TaskFailure{ComponentError(component, averror)};
}
[[noreturn]] void Fail(std::string text) { throw TaskFailure{std::move(text)}; }

void Check(const char* component, int ret) {
    if (ret < 0) Fail(component, ret);
}

DictPtr ToDict(const OptionMap& options) {
    AVDictionary* d = nullptr;
    for (const auto& [k, v] : options) av_dict_set(&d, k.c_str(), v.c_str(), 0);
    return DictPtr(d);
}

// Options the library did not take are errors, as in the tool.
void CheckConsumed(const char* component, AVDictionary* left) {
    if (const AVDictionaryEntry* e = av_dict_get(left, "", nullptr, AV_DICT_IGNORE_SUFFIX))
        Fail(std::string(component) + ": option " + e->key + " not found");
}

std::string Rational(AVRational q) { return std::to_string(q.num) + "/" + std::to_string(q.den); }

// ---------------------------------------------------------------- decoding

class DecoderStage {
public:
    DecoderStage(AVStream* st, AVFormatContext* fmt, const ParsedOptions& input) {
        const AVCodec* codec = nullptr;
        char letter = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? 'v' : 'a';
        if (auto name = MatchSpec(input.codecNames, letter))
            codec = avcodec_find_decoder_by_name(name->c_str());
        if (!codec) codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec)
            Fail(std::string("decoder: no decoder for ") +
                 avcodec_get_name(st->codecpar->codec_id));
        ctx_.reset(avcodec_alloc_context3(codec));
        if (!ctx_) Fail("decoder", AVERROR(ENOMEM));
        Check("decoder", avcodec_parameters_to_context(ctx_.get(), st->codecpar));
        ctx_->pkt_timebase = st->time_base;
        if (ctx_->codec_type == AVMEDIA_TYPE_VIDEO)
            ctx_->framerate = av_guess_frame_rate(fmt, st, nullptr);
        OptionMap opts = FilterCodecOptions(input.codecOptions, ctx_->codec_type, codec, false);
        // Like the tool: libavcodec picks its own thread count unless told.
        opts.emplace("threads", "auto");
        DictPtr dict = ToDict(opts);
        AVDictionary* raw = dict.release();
        int ret = avcodec_open2(ctx_.get(), codec, &raw);
        dict.reset(raw);
        Check("decoder", ret);
    }

    // A damaged packet is logged and skipped, as the tool does.
    void Send(const AVPacket* pkt) {
        int ret = avcodec_send_packet(ctx_.get(), pkt);
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
            Log(LogLevel::Warning, ComponentError("decoder", ret));
    }
    bool Receive(AVFrame* frame) {
        int ret = avcodec_receive_frame(ctx_.get(), frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return false;
        if (ret < 0) {
            Log(LogLevel::Warning, ComponentError("decoder", ret));
            return false;
        }
        return true;
    }
    AVCodecContext* Context() { return ctx_.get(); }

private:
    CodecContextPtr ctx_;
};

// ---------------------------------------------------------------- filtering

// One libavfilter graph: a buffer source, the chain, a buffer sink.
class FilterStage {
public:
    FilterStage(bool audio, const std::string& sourceArgs, const std::string& chain,
                const std::string& scaleOptions, const std::string& resampleOptions,
                const std::string& threads) {
        graph_.reset(avfilter_graph_alloc());
        if (!graph_) Fail("filter", AVERROR(ENOMEM));
        if (!threads.empty()) av_opt_set(graph_.get(), "threads", threads.c_str(), 0);
        if (!scaleOptions.empty()) graph_->scale_sws_opts = av_strdup(scaleOptions.c_str());
        if (!resampleOptions.empty())
            av_opt_set(graph_.get(), "aresample_swr_opts", resampleOptions.c_str(), 0);
        const AVFilter* src = avfilter_get_by_name(audio ? "abuffer" : "buffer");
        const AVFilter* sink = avfilter_get_by_name(audio ? "abuffersink" : "buffersink");
        Check("filter", avfilter_graph_create_filter(&src_, src, "in", sourceArgs.c_str(), nullptr,
                                                     graph_.get()));
        Check("filter",
              avfilter_graph_create_filter(&sink_, sink, "out", nullptr, nullptr, graph_.get()));
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        FilterInOutPtr outOwner(outputs), inOwner(inputs);
        if (!outputs || !inputs) Fail("filter", AVERROR(ENOMEM));
        outputs->name = av_strdup("in");
        outputs->filter_ctx = src_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        AVFilterInOut* in = inOwner.release();
        AVFilterInOut* out = outOwner.release();
        int ret = avfilter_graph_parse_ptr(graph_.get(), chain.c_str(), &in, &out, nullptr);
        inOwner.reset(in);
        outOwner.reset(out);
        if (ret < 0) Fail(ComponentError("filter", ret) + " in '" + chain + "'");
        Check("filter", avfilter_graph_config(graph_.get(), nullptr));
    }

    // Pushes a frame; remembers where it ends (`end`, in the source time base).
    void Push(AVFrame* frame, int64_t end) {
        end_ = std::max(end_, end);
        int ret = av_buffersrc_add_frame_flags(src_, frame, 0);
        if (ret < 0 && ret != AVERROR_EOF) Fail("filter", ret);
    }
    // Ends the input at the end of the last frame, so that filters which
    // hold a frame back (fps) give it its full length, as the tool does.
    void Close() {
        int ret = av_buffersrc_close(src_, end_ == INT64_MIN ? AV_NOPTS_VALUE : end_, 0);
        if (ret < 0 && ret != AVERROR_EOF) Fail("filter", ret);
    }
    // 0: a frame came; AVERROR(EAGAIN): needs input; AVERROR_EOF: ended.
    int Pull(AVFrame* frame) {
        int ret = av_buffersink_get_frame(sink_, frame);
        if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) Fail("filter", ret);
        return ret;
    }
    AVFilterContext* Sink() { return sink_; }

private:
    FilterGraphPtr graph_;
    AVFilterContext* src_ = nullptr;   // owned by graph_
    AVFilterContext* sink_ = nullptr;  // owned by graph_
    int64_t end_ = INT64_MIN;
};

// ---------------------------------------------------------------- hook pictures

// Turns frames into the 24-bit BGR pictures the hooks take and back.
class HookPicture {
public:
    FramePtr ToBgr(const AVFrame* src) {
        const int w = src->width, h = src->height;
        const int stride = 3 * w + w % 4;
        if (!pool_ || w != width_ || h != height_) {
            pool_.reset(av_buffer_pool_init(size_t(stride) * h + 64, nullptr));
            width_ = w;
            height_ = h;
        }
        toBgr_.reset(sws_getCachedContext(toBgr_.release(), w, h, AVPixelFormat(src->format), w, h,
                                          AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr,
                                          nullptr));
        if (!toBgr_ || !pool_) Fail("hook: cannot convert the picture");
        FramePtr out = MakeFrame();
        out->buf[0] = av_buffer_pool_get(pool_.get());
        if (!out->buf[0]) Fail("hook", AVERROR(ENOMEM));
        out->data[0] = out->buf[0]->data;
        out->linesize[0] = stride;
        out->width = w;
        out->height = h;
        out->format = AV_PIX_FMT_BGR24;
        av_frame_copy_props(out.get(), src);
        out->color_range = AVCOL_RANGE_JPEG;  // RGB is full range whatever the source was
        out->colorspace = AVCOL_SPC_RGB;
        sws_scale(toBgr_.get(), src->data, src->linesize, 0, h, out->data, out->linesize);
        return out;
    }

    FramePtr FromBgr(const AVFrame* bgr, AVPixelFormat format) {
        const int w = bgr->width, h = bgr->height;
        fromBgr_.reset(sws_getCachedContext(fromBgr_.release(), w, h, AV_PIX_FMT_BGR24, w, h,
                                            format, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!fromBgr_) Fail("hook: cannot convert the picture back");
        FramePtr out = MakeFrame();
        out->width = w;
        out->height = h;
        out->format = format;
        Check("hook", av_frame_get_buffer(out.get(), 0));
        av_frame_copy_props(out.get(), bgr);
        out->color_range = AVCOL_RANGE_MPEG;
        out->colorspace = AVCOL_SPC_UNSPECIFIED;
        sws_scale(fromBgr_.get(), bgr->data, bgr->linesize, 0, h, out->data, out->linesize);
        return out;
    }

private:
    BufferPoolPtr pool_;
    SwsPtr toBgr_;
    SwsPtr fromBgr_;
    int width_ = 0;
    int height_ = 0;
};

// ---------------------------------------------------------------- encoding

class EncoderStage {
public:
    explicit EncoderStage(const AVCodec* codec) : codec_(codec) {}

    bool IsOpen() const { return open_; }
    AVCodecContext* Context() { return ctx_.get(); }

    void OpenVideo(const OutputPlan& plan, const AVFrame& first, AVRational rate, int decoderBits,
                   bool globalHeader) {
        Alloc();
        AVCodecContext* c = ctx_.get();
        c->width = first.width;
        c->height = first.height;
        c->pix_fmt = AVPixelFormat(first.format);
        c->sample_aspect_ratio = plan.aspect.num
                                     ? av_mul_q(plan.aspect, AVRational{c->height, c->width})
                                     : first.sample_aspect_ratio;
        c->framerate = rate;
        c->time_base = av_inv_q(rate);
        c->color_range = first.color_range;
        c->color_primaries = first.color_primaries;
        c->color_trc = first.color_trc;
        c->colorspace = first.colorspace;
        c->chroma_sample_location = first.chroma_location;
        if (const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(c->pix_fmt))
            c->bits_per_raw_sample = std::min(decoderBits, d->comp[0].depth);
        if (plan.videoQuality >= 0) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = static_cast<int>(FF_QP2LAMBDA * plan.videoQuality);
        }
        if (plan.videoTag) c->codec_tag = plan.videoTag;
        Open(plan.videoCodecOptions, globalHeader);
    }

    void OpenAudio(const OutputPlan& plan, AVFilterContext* sink, int decoderBits,
                   bool globalHeader) {
        Alloc();
        AVCodecContext* c = ctx_.get();
        c->sample_fmt = AVSampleFormat(av_buffersink_get_format(sink));
        c->sample_rate = av_buffersink_get_sample_rate(sink);
        Check("encoder", av_buffersink_get_ch_layout(sink, &c->ch_layout));
        c->time_base = AVRational{1, c->sample_rate};
        c->bits_per_raw_sample = std::min(decoderBits, av_get_bytes_per_sample(c->sample_fmt) << 3);
        if (plan.audioQuality >= 0) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = static_cast<int>(FF_QP2LAMBDA * plan.audioQuality);
        }
        if (plan.audioTag) c->codec_tag = plan.audioTag;
        Open(plan.audioCodecOptions, globalHeader);
    }

    void Send(AVFrame* frame) {
        int ret = avcodec_send_frame(ctx_.get(), frame);
        if (ret < 0 && ret != AVERROR_EOF) Fail("encoder", ret);
    }
    bool Receive(AVPacket* pkt) {
        int ret = avcodec_receive_packet(ctx_.get(), pkt);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return false;
        Check("encoder", ret);
        return true;
    }

private:
    void Alloc() {
        ctx_.reset(avcodec_alloc_context3(codec_));
        if (!ctx_) Fail("encoder", AVERROR(ENOMEM));
    }
    void Open(const OptionMap& options, bool globalHeader) {
        if (globalHeader) ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        OptionMap opts = options;
        opts.emplace("threads", "auto");
        DictPtr dict = ToDict(opts);
        AVDictionary* raw = dict.release();
        int ret = avcodec_open2(ctx_.get(), codec_, &raw);
        dict.reset(raw);
        if (ret < 0) Fail(ComponentError("encoder", ret) + " (opening " + codec_->name + ")");
        CheckConsumed("encoder", dict.get());
        open_ = true;
    }

    const AVCodec* codec_;
    CodecContextPtr ctx_;
    bool open_ = false;
};

// ---------------------------------------------------------------- muxing

class MuxerStage {
public:
    MuxerStage(const OutputPlan& plan, const AVIOInterruptCB& interrupt)
        : plan_(plan), interrupt_(interrupt) {
        AVFormatContext* raw = nullptr;
        Check("muxer",
              avformat_alloc_output_context2(&raw, plan.format, nullptr, plan.path.c_str()));
        ctx_.reset(raw);
        ctx_->interrupt_callback = interrupt;
        ctx_->max_delay = 700000;  // the tool's -muxdelay default
        std::error_code ec;
        direct_ = (plan.format->flags & AVFMT_NOFILE) ||
                  (fs::exists(plan.path, ec) && !fs::is_regular_file(plan.path, ec));
        if (!direct_) {
            static std::atomic<unsigned> serial{0};
            writePath_ = PartFilePath(plan.path, getpid(), ++serial);
        } else {
            writePath_ = plan.path;
        }
    }

    ~MuxerStage() {
        if (!done_) Abandon();
    }

    bool GlobalHeader() const { return ctx_->oformat->flags & AVFMT_GLOBALHEADER; }
    AVFormatContext* Context() { return ctx_.get(); }

    int AddStream() {
        AVStream* st = avformat_new_stream(ctx_.get(), nullptr);
        if (!st) Fail("muxer", AVERROR(ENOMEM));
        ready_.push_back(false);
        return st->index;
    }

    void SetEncoded(int index, AVCodecContext* enc, AVRational frameRate) {
        AVStream* st = ctx_->streams[index];
        Check("muxer", avcodec_parameters_from_context(st->codecpar, enc));
        st->time_base = enc->time_base;
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            st->avg_frame_rate = frameRate;
            st->sample_aspect_ratio = enc->sample_aspect_ratio;
        }
        ready_[index] = true;
        MaybeStart();
    }

    void SetCopied(int index, const AVStream* in) {
        AVStream* st = ctx_->streams[index];
        Check("muxer", avcodec_parameters_copy(st->codecpar, in->codecpar));
        st->codecpar->codec_tag = 0;
        st->time_base = in->time_base;
        st->disposition = in->disposition;
        av_dict_copy(&st->metadata, in->metadata, 0);
        ready_[index] = true;
        MaybeStart();
    }

    // The first input's tags and chapters, as the tool copies them by default.
    // `startUs` is the input time that became 0, `limitUs` the output length.
    void CopyFileInfo(const AVFormatContext* in, int64_t startUs, int64_t limitUs) {
        av_dict_copy(&ctx_->metadata, in->metadata, AV_DICT_DONT_OVERWRITE);
        for (const char* key : {"creation_time", "company_name", "product_name", "product_version"})
            av_dict_set(&ctx_->metadata, key, nullptr, 0);
        if (ctx_->nb_chapters || !in->nb_chapters) return;
        for (unsigned i = 0; i < in->nb_chapters; ++i) {
            const AVChapter* c = in->chapters[i];
            int64_t off = av_rescale_q(startUs, AV_TIME_BASE_Q, c->time_base);
            int64_t rt = limitUs == INT64_MAX ? INT64_MAX
                                              : av_rescale_q(limitUs, AV_TIME_BASE_Q, c->time_base);
            if (c->end < off) continue;
            if (rt != INT64_MAX && c->start > rt + off) break;
            AVChapter* o = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!o) Fail("muxer", AVERROR(ENOMEM));
            o->id = c->id;
            o->time_base = c->time_base;
            o->start = std::max<int64_t>(0, c->start - off);
            o->end = std::min(rt, c->end - off);
            av_dict_copy(&o->metadata, c->metadata, 0);
            // The context owns its chapter array; libav frees it with the context.
            void* grown =
                av_realloc_array(ctx_->chapters, ctx_->nb_chapters + 1, sizeof(AVChapter*));
            if (!grown) {
                av_dict_free(&o->metadata);
                av_free(o);
                Fail("muxer", AVERROR(ENOMEM));
            }
            ctx_->chapters = static_cast<AVChapter**>(grown);
            ctx_->chapters[ctx_->nb_chapters++] = o;
        }
    }

    // A source stream's tags; converted streams name their encoder as the tool does.
    void CopyStreamTags(int index, const AVStream* in, const AVCodec* encoder) {
        AVStream* st = ctx_->streams[index];
        av_dict_copy(&st->metadata, in->metadata, AV_DICT_DONT_OVERWRITE);
        if (encoder && !(ctx_->flags & AVFMT_FLAG_BITEXACT))
            av_dict_set(&st->metadata, "encoder",
                        (std::string(LIBAVCODEC_IDENT " ") + encoder->name).c_str(), 0);
    }

    // Takes the packet (timestamps in `tb`); it waits until every stream is ready.
    void Write(int index, AVPacket* pkt, AVRational tb) {
        pkt->stream_index = index;
        pkt->time_base = tb;
        if (!started_) {
            PacketPtr held = MakePacket();
            av_packet_move_ref(held.get(), pkt);
            queue_.push_back(std::move(held));
            return;
        }
        WriteNow(pkt);
    }

    void Finish() {
        if (!started_) Fail("muxer: not every stream of the output received data");
        int ret = av_write_trailer(ctx_.get());
        if (ret < 0) Fail("muxer", ret);
        if (ctx_->pb) {
            avio_flush(ctx_->pb);
            if (ctx_->pb->error < 0) Fail("muxer", ctx_->pb->error);
            ret = avio_closep(&ctx_->pb);
            if (ret < 0) Fail("muxer", ret);
        }
        if (!direct_) {
            std::error_code ec;
            fs::rename(writePath_, plan_.path, ec);
            if (ec) Fail("muxer: cannot rename the finished output: " + ec.message());
        }
        done_ = true;
    }

private:
    void MaybeStart() {
        if (started_ || std::find(ready_.begin(), ready_.end(), false) != ready_.end()) return;
        DictPtr opts = ToDict(plan_.options.formatOptions);
        AVDictionary* raw = opts.release();
        if (plan_.options.muxPreload > 0)
            av_dict_set_int(&raw, "preload", int64_t(plan_.options.muxPreload * AV_TIME_BASE), 0);
        int ret = 0;
        if (!(ctx_->oformat->flags & AVFMT_NOFILE))
            ret = avio_open2(&ctx_->pb, writePath_.c_str(), AVIO_FLAG_WRITE, &interrupt_, &raw);
        if (ret < 0) {
            opts.reset(raw);
            Fail(ComponentError("output", ret) + " (" + plan_.path + ")");
        }
        opened_ = true;
        ret = avformat_write_header(ctx_.get(), &raw);
        opts.reset(raw);
        if (ret < 0) Fail("muxer", ret);
        CheckConsumed("muxer", opts.get());
        started_ = true;
        while (!queue_.empty()) {
            WriteNow(queue_.front().get());
            queue_.pop_front();
        }
    }

    void WriteNow(AVPacket* pkt) {
        AVStream* st = ctx_->streams[pkt->stream_index];
        av_packet_rescale_ts(pkt, pkt->time_base, st->time_base);
        pkt->time_base = st->time_base;
        int ret = av_interleaved_write_frame(ctx_.get(), pkt);
        if (ret < 0) Fail("muxer", ret);
        if (ctx_->pb && ctx_->pb->error < 0) Fail("muxer", ctx_->pb->error);
    }

    void Abandon() {
        if (ctx_ && ctx_->pb && !(ctx_->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx_->pb);
        if (opened_ && !direct_) {
            std::error_code ec;
            fs::remove(writePath_, ec);
        }
    }

    const OutputPlan& plan_;
    AVIOInterruptCB interrupt_;
    OutputFormatPtr ctx_;
    std::string writePath_;
    bool direct_ = false;
    bool opened_ = false;
    bool started_ = false;
    bool done_ = false;
    std::vector<bool> ready_;
    std::deque<PacketPtr> queue_;
};

// ---------------------------------------------------------------- the task

int Interrupted(void* opaque) {
    return static_cast<const std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}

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

class TaskRunner {
public:
    TaskRunner(const TaskPlan& plan, int index, const std::atomic<bool>& stop,
               const TaskHooks& hooks,
               const std::function<void(int64_t, int64_t, double)>& progress)
        : plan_(plan),
          out_(plan.output),
          index_(index),
          stop_(stop),
          hooks_(hooks),
          progress_(progress) {
        for (const auto& in : plan.inputs) total_ += InputSpan(in);
        if (out_.options.durationUs && (total_ == 0 || *out_.options.durationUs < total_))
            total_ = *out_.options.durationUs;
    }

    void Run() {
        AVIOInterruptCB interrupt{Interrupted, const_cast<std::atomic<bool>*>(&stop_)};
        interrupt_ = interrupt;
        muxer_.emplace(out_, interrupt);
        if (out_.video) {
            videoOut_ = muxer_->AddStream();
            videoEnc_.emplace(out_.videoCodec);
        }
        if (out_.audio) {
            audioOut_ = muxer_->AddStream();
            audioEnc_.emplace(out_.audioCodec);
        }
        if (out_.subtitle) subtitleOut_ = muxer_->AddStream();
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
        if (videoEnc_ && !videoEnc_->IsOpen()) Fail("encoder: no video picture could be decoded");
        if (audioEnc_ && !audioEnc_->IsOpen()) Fail("encoder: no audio could be decoded");
        if (subtitleOut_ >= 0 && !subtitleReady_) Fail("encoder: no subtitle stream to copy");
        finishing_ = true;
        if (videoEnc_) Drain(*videoEnc_, videoOut_);
        if (audioEnc_) Drain(*audioEnc_, audioOut_);
        muxer_->Finish();
    }

private:
    struct Segment {
        std::unique_ptr<InputSource> source;
        AVFormatContext* fmt = nullptr;
        StreamChoice choice;
        int64_t startUs = 0;  // input position that becomes 0
        int64_t limitUs = INT64_MAX;
        std::optional<DecoderStage> videoDec, audioDec;
        std::optional<FilterStage> videoGraph, audioGraph;
        CodecContextPtr subtitleDec;
        bool videoEnded = false, audioEnded = false;
        // Source picture parameters the video graph was built for.
        int w = 0, h = 0, format = -1;
        AVRational rate{0, 1};  // the source's frame rate
        int sampleRate = 0, sampleFormat = -1;
        AVChannelLayout layout{};
        int64_t videoEndUs = 0, audioEndUs = 0;
    };

    void CheckStop() {
        if (stop_.load()) throw TaskStopped{};
    }

    void RunSegment(const InputPlan& input, bool first, bool last, int64_t limit) {
        Segment seg;
        DictPtr fopts = ToDict(input.options.formatOptions);
        AVDictionary* raw = fopts.release();
        std::string error;
        seg.source =
            OpenInputSource(input.locator, input.options.formatName, &raw, interrupt_, error);
        fopts.reset(raw);
        CheckStop();
        if (!seg.source) Fail(error);
        seg.fmt = seg.source->Format();
        std::vector<StreamSummary> streams;
        for (unsigned i = 0; i < seg.fmt->nb_streams; ++i) {
            AVStream* st = seg.fmt->streams[i];
            StreamSummary s;
            s.index = int(i);
            s.type = st->codecpar->codec_type;
            s.width = st->codecpar->width;
            s.height = st->codecpar->height;
            s.channels = st->codecpar->ch_layout.nb_channels;
            s.disposition = st->disposition;
            streams.push_back(s);
        }
        seg.choice = ChooseStreams(streams, input.options, out_);
        int64_t fileStart = seg.fmt->start_time != AV_NOPTS_VALUE ? seg.fmt->start_time : 0;
        int64_t ss = input.options.startUs.value_or(0);
        if (ss > 0) {
            int64_t target = fileStart + ss;
            if (avformat_seek_file(seg.fmt, -1, INT64_MIN, target, target, 0) < 0)
                Log(LogLevel::Warning, "input: could not seek to " + std::to_string(ss) + " us");
        }
        if (first && out_.options.startUs) ss += *out_.options.startUs;
        seg.startUs = fileStart + ss;
        seg.limitUs = limit;
        if (input.options.durationUs)
            seg.limitUs = std::min(seg.limitUs, *input.options.durationUs);
        if (first) muxer_->CopyFileInfo(seg.fmt, seg.startUs, seg.limitUs);

        for (unsigned i = 0; i < seg.fmt->nb_streams; ++i) {
            int idx = int(i);
            if (idx != seg.choice.video && idx != seg.choice.audio && idx != seg.choice.subtitle)
                seg.fmt->streams[i]->discard = AVDISCARD_ALL;
        }
        if (seg.choice.video >= 0) {
            seg.videoDec.emplace(seg.fmt->streams[seg.choice.video], seg.fmt, input.options);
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
        if (subtitleOut_ >= 0 && seg.choice.subtitle >= 0) {
            AVStream* st = seg.fmt->streams[seg.choice.subtitle];
            if (!out_.subtitleCopy) seg.subtitleDec = OpenSubtitleDecoder(st);
            if (!subtitleReady_) {
                subtitleCodec_ = st->codecpar->codec_id;
                if (out_.subtitleCopy) {
                    muxer_->SetCopied(subtitleOut_, st);
                } else {
                    OpenSubtitleEncoder(seg.subtitleDec.get());
                    muxer_->SetEncoded(subtitleOut_, subtitleEnc_.get(), AVRational{0, 1});
                    muxer_->CopyStreamTags(subtitleOut_, st, out_.subtitleCodec);
                }
                subtitleReady_ = true;
            }
        }

        PacketPtr pkt = MakePacket();
        FramePtr frame = MakeFrame();
        while (!(seg.videoEnded && seg.audioEnded)) {
            CheckStop();
            int ret = av_read_frame(seg.fmt, pkt.get());
            if (ret == AVERROR(EAGAIN)) continue;
            if (ret == AVERROR_EOF) break;
            if (ret < 0) {
                CheckStop();
                Fail("input", ret);
            }
            if (pkt->stream_index == seg.choice.video && !seg.videoEnded) {
                seg.videoDec->Send(pkt.get());
                while (seg.videoDec->Receive(frame.get())) VideoFrame(seg, frame.get());
            } else if (pkt->stream_index == seg.choice.audio && !seg.audioEnded) {
                seg.audioDec->Send(pkt.get());
                while (seg.audioDec->Receive(frame.get())) AudioFrame(seg, frame.get());
            } else if (pkt->stream_index == seg.choice.subtitle) {
                CopySubtitle(seg, pkt.get());
            }
            av_packet_unref(pkt.get());
            Report();
        }
        // Drain the decoders and the graphs of this input.
        if (seg.videoDec && !seg.videoEnded) {
            seg.videoDec->Send(nullptr);
            while (seg.videoDec->Receive(frame.get())) VideoFrame(seg, frame.get());
        }
        if (seg.audioDec && !seg.audioEnded) {
            seg.audioDec->Send(nullptr);
            while (seg.audioDec->Receive(frame.get())) AudioFrame(seg, frame.get());
        }
        if (seg.videoGraph) {
            seg.videoGraph->Close();
            PullVideo(seg);
        }
        if (seg.audioGraph) {
            seg.audioGraph->Close();
            PullAudio(seg);
        }
        int64_t end = std::max(seg.videoEndUs, seg.audioEndUs);
        // A joined input without sound (or with less of it) gets silence, so the
        // next input's sound stays with its pictures.
        if ((!last || seg.choice.audio < 0) && audioEnc_ && audioEnc_->IsOpen() &&
            seg.audioEndUs < end)
            PadSilence(end);
        segmentOffset_ = std::max(segmentOffset_, end);
        av_channel_layout_uninit(&seg.layout);
    }

    // -------------------------------------------------------------- video

    void VideoFrame(Segment& seg, AVFrame* frame) {
        AVStream* st = seg.fmt->streams[seg.choice.video];
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = frame->pts;
        if (pts == AV_NOPTS_VALUE) pts = lastVideoIn_ + 1;
        lastVideoIn_ = pts;
        frame->pts = pts - av_rescale_q(seg.startUs, AV_TIME_BASE_Q, st->time_base);
        FramePtr hooked;
        AVFrame* in = frame;
        if (hooks_.input) {
            hooked = hookIn_.ToBgr(frame);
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
        if (hooks_.output && c->pix_fmts) {
            // The hook works on BGR; convert back to what the graph would have chosen.
            return av_get_pix_fmt_name(avcodec_find_best_pix_fmt_of_list(
                c->pix_fmts, AVPixelFormat(sourceFormat), 0, nullptr));
        }
        if (!c->pix_fmts) return "";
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
        if (!out_.videoFilter.empty()) chain += "," + out_.videoFilter;
        std::string sws = "flags=bicubic";
        for (const auto& [k, v] : out_.options.scaleOptions)
            sws = (k == "flags" ? "" : sws + ":") + k + "=" + v;
        if (out_.width > 0 || out_.height > 0)
            chain += ",scale=" + std::to_string(out_.width) + ":" + std::to_string(out_.height);
        if (videoEnc_->IsOpen()) {
            // A later joined input: fit it into the output picture.
            AVCodecContext* e = videoEnc_->Context();
            std::string W = std::to_string(e->width), H = std::to_string(e->height);
            chain +=
                ",scale=" + W + ":" + H + ":force_original_aspect_ratio=decrease,pad=" + W + ":" +
                H + ":(ow-iw)/2:(oh-ih)/2,setsar=" +
                Rational(e->sample_aspect_ratio.num ? e->sample_aspect_ratio : AVRational{1, 1});
        }
        // Constant-rate muxers get every frame slot filled (the tool's cfr
        // mode); variable-rate ones keep the frames' own times (see PullVideo).
        if (!VariableRate()) chain += ",fps=" + Rational(videoRate_);
        std::string formats = hooks_.output ? "bgr24" : encoderPixFmts_;
        if (videoEnc_->IsOpen())
            formats = hooks_.output ? "bgr24" : av_get_pix_fmt_name(videoEnc_->Context()->pix_fmt);
        if (!formats.empty()) chain += ",format=pix_fmts=" + formats;
        auto threads = out_.videoCodecOptions.find("threads");
        seg.videoGraph.emplace(false, sourceArgs, chain, sws,
                               OptionString(out_.options.resampleOptions, ':'),
                               threads != out_.videoCodecOptions.end() ? threads->second : "auto");
    }

    void PullVideo(Segment& seg) {
        FramePtr& f = filtered_;
        if (!f) f = MakeFrame();
        for (;;) {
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
                if (delta <= -0.6) {
                    av_frame_unref(f.get());
                    continue;
                }
                pts = delta > 0.6 ? std::max<int64_t>(std::llrint(ipts), next) : next;
            } else {
                pts = f->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(f->pts, tb, encTb);
                pts += av_rescale_q(segmentOffset_, AV_TIME_BASE_Q, encTb);
                if (pts <= lastVideoOut_) pts = lastVideoOut_ + 1;
            }
            lastVideoOut_ = pts;
            FramePtr converted;
            AVFrame* toEncode = f.get();
            if (hooks_.output) {
                FramePtr bgr = hookOut_.ToBgr(f.get());
                CallHook(hooks_.output, bgr.get(),
                         av_rescale_q(pts, av_inv_q(videoRate_), AV_TIME_BASE_Q));
                AVPixelFormat target = videoEnc_->IsOpen()
                                           ? videoEnc_->Context()->pix_fmt
                                           : av_get_pix_fmt(encoderPixFmts_.c_str());
                converted = hookOut_.FromBgr(bgr.get(), target);
                toEncode = converted.get();
            }
            toEncode->pts = pts;
            if (!videoEnc_->IsOpen()) {
                int bits = seg.videoDec ? seg.videoDec->Context()->bits_per_raw_sample : 0;
                videoEnc_->OpenVideo(out_, *toEncode, videoRate_, bits, muxer_->GlobalHeader());
                muxer_->SetEncoded(videoOut_, videoEnc_->Context(), videoRate_);
            }
            toEncode->pict_type = AV_PICTURE_TYPE_NONE;
            if (out_.videoQuality >= 0) toEncode->quality = videoEnc_->Context()->global_quality;
            if (!out_.aspect.num)
                toEncode->sample_aspect_ratio = videoEnc_->Context()->sample_aspect_ratio;
            videoEnc_->Send(toEncode);
            ++framesEncoded_;
            av_frame_unref(f.get());
            Drain(*videoEnc_, videoOut_);
            seg.videoEndUs = av_rescale_q(pts + 1, av_inv_q(videoRate_), AV_TIME_BASE_Q);
            position_ =
                std::max(position_, av_rescale_q(pts, av_inv_q(videoRate_), AV_TIME_BASE_Q));
        }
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
                audioEnc_->OpenAudio(out_, seg.audioGraph->Sink(), bits, muxer_->GlobalHeader());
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
            nextAudioOut_ = pts + f->nb_samples;
            audioEnc_->Send(f.get());
            av_frame_unref(f.get());
            Drain(*audioEnc_, audioOut_);
            seg.audioEndUs = av_rescale_q(nextAudioOut_, e->time_base, AV_TIME_BASE_Q);
            position_ = std::max(position_, av_rescale_q(pts, e->time_base, AV_TIME_BASE_Q));
        }
    }

    // Silence for the part of a joined input that has no sound.
    void PadSilence(int64_t endUs) {
        AVCodecContext* e = audioEnc_->Context();
        int64_t end = av_rescale_q(endUs, AV_TIME_BASE_Q, e->time_base);
        int chunk = e->frame_size > 0 ? e->frame_size : 1024;
        bool variable = out_.audioCodec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        while (nextAudioOut_ + (variable ? 0 : chunk / 2) < end) {
            CheckStop();
            FramePtr f = MakeFrame();
            f->format = e->sample_fmt;
            f->sample_rate = e->sample_rate;
            f->nb_samples = variable ? int(std::min<int64_t>(chunk, end - nextAudioOut_)) : chunk;
            Check("encoder", av_channel_layout_copy(&f->ch_layout, &e->ch_layout));
            Check("encoder", av_frame_get_buffer(f.get(), 0));
            av_samples_set_silence(f->extended_data, 0, f->nb_samples, e->ch_layout.nb_channels,
                                   e->sample_fmt);
            f->pts = nextAudioOut_;
            nextAudioOut_ += f->nb_samples;
            audioEnc_->Send(f.get());
            Drain(*audioEnc_, audioOut_);
        }
    }

    // -------------------------------------------------------------- subtitles

    void CopySubtitle(Segment& seg, AVPacket* pkt) {
        if (!subtitleReady_) return;
        AVStream* st = seg.fmt->streams[seg.choice.subtitle];
        if (st->codecpar->codec_id != subtitleCodec_) return;
        int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts == AV_NOPTS_VALUE) return;
        int64_t shift = av_rescale_q(seg.startUs, AV_TIME_BASE_Q, st->time_base);
        int64_t rel = av_rescale_q(ts - shift, st->time_base, AV_TIME_BASE_Q);
        if (rel < 0 || rel >= seg.limitUs) return;
        int64_t offset = av_rescale_q(segmentOffset_, AV_TIME_BASE_Q, st->time_base);
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset - shift;
        if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset - shift;
        if (out_.subtitleCopy)
            muxer_->Write(subtitleOut_, pkt, st->time_base);
        else
            ConvertSubtitle(seg, pkt);
    }

    CodecContextPtr OpenSubtitleDecoder(AVStream* st) {
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec)
            Fail(std::string("decoder: no decoder for ") +
                 avcodec_get_name(st->codecpar->codec_id));
        CodecContextPtr ctx(avcodec_alloc_context3(codec));
        if (!ctx) Fail("decoder", AVERROR(ENOMEM));
        Check("decoder", avcodec_parameters_to_context(ctx.get(), st->codecpar));
        ctx->pkt_timebase = st->time_base;
        Check("decoder", avcodec_open2(ctx.get(), codec, nullptr));
        return ctx;
    }

    void OpenSubtitleEncoder(AVCodecContext* dec) {
        subtitleEnc_.reset(avcodec_alloc_context3(out_.subtitleCodec));
        if (!subtitleEnc_) Fail("encoder", AVERROR(ENOMEM));
        AVCodecContext* e = subtitleEnc_.get();
        e->time_base = AV_TIME_BASE_Q;
        e->width = dec->width;
        e->height = dec->height;
        if (dec->subtitle_header) {
            // Text styles (ASS header) carry over, as the tool passes them on.
            e->subtitle_header = static_cast<uint8_t*>(av_mallocz(dec->subtitle_header_size + 1));
            if (!e->subtitle_header) Fail("encoder", AVERROR(ENOMEM));
            memcpy(e->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
            e->subtitle_header_size = dec->subtitle_header_size;
        }
        if (muxer_->GlobalHeader()) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        DictPtr dict = ToDict(FilterCodecOptions(out_.options.codecOptions, AVMEDIA_TYPE_SUBTITLE,
                                                 out_.subtitleCodec, true));
        AVDictionary* raw = dict.release();
        int ret = avcodec_open2(e, out_.subtitleCodec, &raw);
        dict.reset(raw);
        if (ret < 0)
            Fail(ComponentError("encoder", ret) + " (opening " + out_.subtitleCodec->name + ")");
    }

    // Decodes one subtitle packet (timestamps already in output time) and
    // encodes it for the muxer, as the tool's do_subtitle_out.
    void ConvertSubtitle(Segment& seg, AVPacket* pkt) {
        SubtitleHolder holder;
        AVSubtitle& sub = holder.sub;
        int got = 0;
        int ret = avcodec_decode_subtitle2(seg.subtitleDec.get(), &sub, &got, pkt);
        if (ret < 0) {
            Log(LogLevel::Warning, ComponentError("decoder", ret));
            return;
        }
        if (!got || sub.pts == AV_NOPTS_VALUE) return;
        AVCodecContext* e = subtitleEnc_.get();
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
            muxer_->Write(subtitleOut_, out.get(), AV_TIME_BASE_Q);
        }
    }

    // -------------------------------------------------------------- common

    // Passes the encoder's packets on; at the end also flushes it (a long
    // flush, such as x264's look-ahead, still reports and can be stopped).
    void Drain(EncoderStage& enc, int out) {
        if (!enc.IsOpen()) return;
        PacketPtr& p = encoded_;
        if (!p) p = MakePacket();
        if (finishing_) enc.Send(nullptr);
        while (enc.Receive(p.get())) {
            if (p->duration == 0 && enc.Context()->codec_type == AVMEDIA_TYPE_VIDEO)
                p->duration = 1;
            muxer_->Write(out, p.get(), enc.Context()->time_base);
            av_packet_unref(p.get());
            if (finishing_) {
                CheckStop();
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

    void Report() {
        auto now = std::chrono::steady_clock::now();
        if (now - lastReport_ < std::chrono::milliseconds(500)) return;
        lastReport_ = now;
        double seconds = std::chrono::duration<double>(now - started_).count();
        if (progress_) progress_(position_, total_, seconds > 0 ? framesEncoded_ / seconds : 0);
    }

public:
    void Finishing() { finishing_ = true; }

private:
    const TaskPlan& plan_;
    const OutputPlan& out_;
    int index_;
    const std::atomic<bool>& stop_;
    const TaskHooks& hooks_;
    const std::function<void(int64_t, int64_t, double)>& progress_;
    AVIOInterruptCB interrupt_{nullptr, nullptr};

    std::optional<MuxerStage> muxer_;
    std::optional<EncoderStage> videoEnc_, audioEnc_;
    CodecContextPtr subtitleEnc_;
    int videoOut_ = -1, audioOut_ = -1, subtitleOut_ = -1;
    bool subtitleReady_ = false;
    AVCodecID subtitleCodec_ = AV_CODEC_ID_NONE;
    AVRational videoRate_{0, 0};
    std::string encoderPixFmts_;
    bool encoderPixFmtsSet_ = false;
    HookPicture hookIn_, hookOut_;
    FramePtr filtered_, filteredAudio_;
    PacketPtr encoded_;
    bool finishing_ = false;

    int64_t segmentOffset_ = 0;  // output time where the current input starts, µs
    int64_t lastVideoIn_ = 0;
    int64_t lastVideoOut_ = -1;  // in 1/rate
    int64_t nextAudioIn_ = 0;
    int64_t nextAudioOut_ = 0;  // in the encoder's 1/sample rate
    int64_t position_ = 0;
    int64_t total_ = 0;
    int64_t framesEncoded_ = 0;
    std::chrono::steady_clock::time_point started_, lastReport_;
};

}  // namespace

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
