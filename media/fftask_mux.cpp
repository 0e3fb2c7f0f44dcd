/*
 * Collects the descriptions of the output's streams, holds back packets until every declared
 * stream is either described or dropped, then writes the header and passes packets on to
 * libavformat. Streams are declared with AddStream first; SetEncoded, SetCopied and Drop each mark
 * one as settled, and the call that settles the last one starts the file and empties the queue.
 * Callers keep the index AddStream gave them throughout, and written_ maps it to the stream's
 * place in the file once dropped streams are gone. Ordinary files are written under a part name
 * that only Finish publishes; leaving without a complete Finish removes the part file.
 */
#include "media/fftask_mux.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "media/partfile.h"

namespace fs = std::filesystem;

namespace media {
namespace {

// The QuickTime family: MP4, M4V, MOV, 3GP and the device flavours.
bool IsQuickTimeFamily(const AVOutputFormat* format) {
    for (const char* name : {"mp4", "mov", "3gp", "3g2", "ipod", "psp"})
        if (std::strcmp(format->name, name) == 0) return true;
    return false;
}

}  // namespace

MuxerStage::MuxerStage(const OutputPlan& plan, const AVIOInterruptCB& interrupt)
    : plan_(plan), interrupt_(interrupt) {
    AVFormatContext* raw = nullptr;
    Check("muxer", avformat_alloc_output_context2(&raw, plan.format, nullptr, plan.path.c_str()));
    ctx_.reset(raw);
    ctx_->interrupt_callback = interrupt;
    ctx_->max_delay = 700000;  // the tool's -muxdelay default
    std::error_code ec;
    // True for muxers that do their own I/O and for an existing path that is not a regular file,
    // such as a pipe or device: these are written in place, with no part file. A path that does
    // not exist yet counts as an ordinary file.
    direct_ = (plan.format->flags & AVFMT_NOFILE) ||
              (fs::exists(plan.path, ec) && !fs::is_regular_file(plan.path, ec));
    if (!direct_) {
        try {
            reservation_.emplace(plan.path, plan.nameSuffix);
        } catch (const std::runtime_error& e) {
            Fail(std::string("muxer: ") + e.what());
        }
        writePath_ = reservation_->NewPartPath();
    } else {
        writePath_ = plan.path;
    }
    // Index in front, so a player can start before the whole file has
    // arrived. Muxers read the file back by its name to move the index (MP4
    // always, Matroska when asked with cues_to_front), so the name must be
    // the one written.
    faststart_ = IsQuickTimeFamily(plan.format) && !direct_;
    if (!direct_) {
        // The context frees its url with av_free, so the string must come from libav's allocator.
        // It is allocated before the old one is released, so a failure leaves the context intact.
        char* url = av_strdup(writePath_.c_str());
        if (!url) Fail("muxer", AVERROR(ENOMEM));
        av_freep(&ctx_->url);
        ctx_->url = url;
    }
}

MuxerStage::~MuxerStage() {
    // done_ is set only as the last step of Finish, so an exception anywhere before that ends up
    // here and discards the partial output.
    if (!done_) Abandon();
}

// Declare every stream before settling any: with one stream declared and settled, the header goes
// out at once and a later stream would have no place in it. ready_ and dropped_ grow in step with
// the context's streams, so the returned index fits all three.
int MuxerStage::AddStream() {
    AVStream* st = avformat_new_stream(ctx_.get(), nullptr);
    if (!st) Fail("muxer", AVERROR(ENOMEM));
    ready_.push_back(false);
    dropped_.push_back(false);
    return st->index;
}

// Null for a dropped stream. Once started, the index goes through written_: with streams 0, 1, 2
// and 1 dropped, written_ is {0, -1, 1}, so index 2 finds streams[1]. Don't keep the pointer
// across the start, because RebuildWithoutDropped may replace the context that owns it.
AVStream* MuxerStage::Declared(int index) {
    if (dropped_[size_t(index)]) return nullptr;
    return ctx_->streams[started_ ? written_[size_t(index)] : index];
}

// Has no effect once the header has fixed the set of streams. A dropped stream counts as ready so
// the others stop waiting for it, which means this call may itself write the header.
void MuxerStage::Drop(int index) {
    if (started_ || size_t(index) >= dropped_.size()) return;
    dropped_[size_t(index)] = true;
    ready_[size_t(index)] = true;
    MaybeStart();
}

// The encoder must already be open, since opening it is what fills in the extradata copied here
// for the header.
void MuxerStage::SetEncoded(int index, AVCodecContext* enc, AVRational frameRate) {
    CodecParametersPtr par(avcodec_parameters_alloc());
    if (!par) Fail("muxer", AVERROR(ENOMEM));
    Check("muxer", avcodec_parameters_from_context(par.get(), enc));
    SetEncoded(index, par.get(), enc->time_base, frameRate);
}

void MuxerStage::SetEncoded(int index, const AVCodecParameters* par, AVRational timeBase,
                            AVRational frameRate) {
    AVStream* st = Declared(index);
    if (!st) return;
    Check("muxer", avcodec_parameters_copy(st->codecpar, par));
    // Only a request: avformat_write_header may choose another time base, which is why WriteNow
    // rescales to whatever the stream ends up with.
    st->time_base = timeBase;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        st->avg_frame_rate = frameRate;
        st->sample_aspect_ratio = par->sample_aspect_ratio;
    }
    ready_[index] = true;
    MaybeStart();
}

void MuxerStage::SetCopied(int index, const AVStream* in) {
    AVStream* st = Declared(index);
    if (!st) return;
    Check("muxer", avcodec_parameters_copy(st->codecpar, in->codecpar));
    // The tag belongs to the source container and may be invalid in this one; zero lets the muxer
    // choose its own.
    st->codecpar->codec_tag = 0;
    st->time_base = in->time_base;
    st->disposition = in->disposition;
    av_dict_copy(&st->metadata, in->metadata, 0);
    ready_[index] = true;
    MaybeStart();
}

void MuxerStage::CopyFileInfo(const AVFormatContext* in, const AVStream* sound) {
    // An input without any file-level tags may carry them on its sound stream instead, as Ogg
    // does.
    const bool fromSound = sound && !av_dict_count(in->metadata);
    av_dict_copy(&ctx_->metadata, fromSound ? sound->metadata : in->metadata,
                 AV_DICT_DONT_OVERWRITE);
    // Setting a null value deletes the key.
    for (const char* key : {"creation_time", "company_name", "product_name", "product_version"})
        av_dict_set(&ctx_->metadata, key, nullptr, 0);
    // What described the stream rather than the recording stays with the stream.
    if (fromSound)
        for (const char* key : {"language", "encoder", "handler_name", "vendor_id", "duration"})
            av_dict_set(&ctx_->metadata, key, nullptr, 0);
}

// The first input that yields chapters wins; later calls return at once. limitUs is a length
// counted from startUs, not a position. With a start of 10 s, a limit of 20 s and no offset, a
// chapter at 5-15 s becomes 0-5 s, one at 25-40 s becomes 15-20 s, and one starting at 31 s ends
// the loop, which relies on chapters being in order of their start.
void MuxerStage::CopyChapters(const AVFormatContext* in, int64_t startUs, int64_t limitUs,
                              int64_t offsetUs) {
    if (ctx_->nb_chapters || !in->nb_chapters) return;
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
        const AVChapter* c = in->chapters[i];
        int64_t off = av_rescale_q(startUs, AV_TIME_BASE_Q, c->time_base);
        int64_t at = av_rescale_q(offsetUs, AV_TIME_BASE_Q, c->time_base);
        int64_t rt =
            limitUs == INT64_MAX ? INT64_MAX : av_rescale_q(limitUs, AV_TIME_BASE_Q, c->time_base);
        if (c->end < off) continue;
        if (rt != INT64_MAX && c->start > rt + off) break;
        const int64_t start = std::max<int64_t>(0, c->start - off) + at;
        const int64_t end = (rt == INT64_MAX ? c->end - off : std::min(rt, c->end - off)) + at;
        if (!AddChapter(ctx_.get(), c->id, c->time_base.num, c->time_base.den, start, end,
                        c->metadata))
            Fail("muxer", AVERROR(ENOMEM));
    }
}

void MuxerStage::CopyStreamTags(int index, const AVStream* in, const AVCodec* encoder) {
    AVStream* st = Declared(index);
    if (!st) return;
    // Tags already set on the output stream win over the source's; the encoder tag below is the
    // exception and replaces a copied one.
    av_dict_copy(&st->metadata, in->metadata, AV_DICT_DONT_OVERWRITE);
    st->disposition = in->disposition;
    if (encoder && !(ctx_->flags & AVFMT_FLAG_BITEXACT))
        av_dict_set(&st->metadata, "encoder",
                    (std::string(LIBAVCODEC_IDENT " ") + encoder->name).c_str(), 0);
}

void MuxerStage::SetStreamTag(int index, const char* key, const std::string& value) {
    // The header has already carried the tags by then, so a late one is ignored.
    if (started_) return;
    if (AVStream* st = Declared(index))
        if (av_dict_set(&st->metadata, key, value.c_str(), 0) < 0) Fail("muxer", AVERROR(ENOMEM));
}

// Takes over the packet's contents in each case, leaving the caller's packet blank for reuse. The
// time base travels in the packet, because a queued one is rescaled only after the header has
// settled the stream's own.
void MuxerStage::Write(int index, AVPacket* pkt, AVRational tb) {
    if (size_t(index) < dropped_.size() && dropped_[size_t(index)]) {
        av_packet_unref(pkt);
        return;
    }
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

void MuxerStage::Finish() {
    if (!started_) Fail("muxer: not every stream of the output received data");
    int ret = av_write_trailer(ctx_.get());
    if (ret < 0) Fail("muxer", ret);
    if (ctx_->pb) {
        avio_flush(ctx_->pb);
        // Buffered I/O can fail after the call that produced the data has returned, so the
        // context's stored error is checked once the buffer is flushed.
        if (ctx_->pb->error < 0) Fail("muxer", ctx_->pb->error);
        ret = avio_closep(&ctx_->pb);
        if (ret < 0) Fail("muxer", ret);
    }
    if (reservation_) {
        // On the disk before it takes its name: a power cut then leaves
        // either no output or a whole one.
        if (const int fd = open(writePath_.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            const bool synced = fsync(fd) == 0;
            close(fd);
            if (!synced) Fail("muxer: cannot flush '" + writePath_ + "' to the disk");
        }
        try {
            reservation_->Publish(writePath_);
            const std::string folder = fs::path(reservation_->Path()).parent_path().string();
            if (const int dir =
                    open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                dir >= 0) {
                // The file's new name lives in the folder, so the folder is synced too. The output
                // is already published here, so the result does not decide success.
                fsync(dir);
                close(dir);
            }
        } catch (const std::runtime_error& e) {
            Fail(std::string("muxer: ") + e.what());
        }
    }
    done_ = true;
}

// The only place the header is written. It is tried after each stream is settled and does nothing
// until all of them are.
void MuxerStage::MaybeStart() {
    if (started_ || std::find(ready_.begin(), ready_.end(), false) != ready_.end()) return;
    DictPtr opts = ToDict(plan_.options.formatOptions);
    if (plan_.options.muxPreload > 0)
        av_dict_set_int(DictSlot(opts), "preload", int64_t(plan_.options.muxPreload * AV_TIME_BASE),
                        0);
    if (faststart_) {
        const AVDictionaryEntry* given = av_dict_get(opts.get(), "movflags", nullptr, 0);
        // Appended so that the user's own flags survive: "frag_keyframe" becomes
        // "frag_keyframe+faststart".
        const std::string flags =
            (given ? std::string(given->value) : std::string()) + "+faststart";
        av_dict_set(DictSlot(opts), "movflags", flags.c_str(), 0);
    }
    // Must come before the options, whose stream numbers count only the kept streams, and before
    // the file is opened, since the I/O context would be lost with the replaced ctx_.
    RebuildWithoutDropped();
    ApplyStreamOptions();
    int ret = 0;
    if (!(ctx_->oformat->flags & AVFMT_NOFILE))
        ret =
            avio_open2(&ctx_->pb, writePath_.c_str(), AVIO_FLAG_WRITE, &interrupt_, DictSlot(opts));
    if (ret < 0) Fail(ComponentError("output", ret) + " (" + plan_.path + ")");
    // From here on there is a file on disk for Abandon to remove.
    opened_ = true;
    ret = avformat_write_header(ctx_.get(), DictSlot(opts));
    if (ret < 0) Fail("muxer", ret);
    // Opening the file and writing the header each take the options they know out of the
    // dictionary; what is left was recognised by neither.
    CheckConsumed("muxer", opts.get());
    started_ = true;
    while (!queue_.empty()) {
        WriteNow(queue_.front().get());
        queue_.pop_front();
    }
}

void MuxerStage::ApplyStreamOptions() {
    const ParsedOptions& o = plan_.options;
    // File tags first, then each stream's. An empty value removes the tag.
    for (const auto& m : o.metadata)
        if (!m.stream)
            av_dict_set(&ctx_->metadata, m.key.c_str(), m.value.empty() ? nullptr : m.value.c_str(),
                        0);
    std::map<AVMediaType, int> counts, defaults;
    for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
        AVStream* st = ctx_->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        const char letter = StreamTypeLetter(type);
        // Position among streams of the same kind, from 0: in video, audio, audio the last stream
        // has i = 2 but nth = 1.
        const int nth = counts[type]++;
        for (const auto& m : o.metadata)
            if (m.stream && OutputSpecMatches(*m.stream, letter, nth, int(i)))
                av_dict_set(&st->metadata, m.key.c_str(),
                            m.value.empty() ? nullptr : m.value.c_str(), 0);
        for (const auto& d : o.dispositions) {
            int value = st->disposition;
            if (OutputSpecMatches(d.stream, letter, nth, int(i)) &&
                ApplyDispositionFlags(d.flags, value, value))
                st->disposition = value;
        }
        if (st->disposition & AV_DISPOSITION_DEFAULT) defaults[type]++;
    }
    // As the tool: without dispositions of the text's own, each kind with
    // several streams and none marked default gets its first one marked.
    if (!o.dispositions.empty()) return;
    for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
        AVStream* st = ctx_->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        // With two sound streams and no default, the first is marked and the count set to 1, so
        // the second is passed over. Cover pictures are never marked, though they do count as
        // streams of their kind.
        if (counts[type] < 2 || defaults[type] || (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        st->disposition |= AV_DISPOSITION_DEFAULT;
        defaults[type] = 1;
    }
}

// libav cannot take a stream back out of a context: the streams kept move
// to a fresh one, with the file's tags and chapters.
void MuxerStage::RebuildWithoutDropped() {
    written_.assign(dropped_.size(), -1);
    if (std::find(dropped_.begin(), dropped_.end(), true) == dropped_.end()) {
        for (size_t i = 0; i < written_.size(); ++i) written_[i] = int(i);
        return;
    }
    AVFormatContext* raw = nullptr;
    Check("muxer", avformat_alloc_output_context2(&raw, plan_.format, nullptr, plan_.path.c_str()));
    OutputFormatPtr fresh(raw);
    fresh->interrupt_callback = ctx_->interrupt_callback;
    fresh->max_delay = ctx_->max_delay;
    fresh->flags = ctx_->flags;
    char* url = av_strdup(ctx_->url);
    if (!url) Fail("muxer", AVERROR(ENOMEM));
    av_freep(&fresh->url);
    fresh->url = url;
    Check("muxer", av_dict_copy(&fresh->metadata, ctx_->metadata, 0));
    for (unsigned i = 0; i < ctx_->nb_chapters; ++i) {
        const AVChapter* c = ctx_->chapters[i];
        if (!AddChapter(fresh.get(), c->id, c->time_base.num, c->time_base.den, c->start, c->end,
                        c->metadata))
            Fail("muxer", AVERROR(ENOMEM));
    }
    for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
        if (dropped_[i]) continue;
        const AVStream* from = ctx_->streams[i];
        AVStream* st = avformat_new_stream(fresh.get(), nullptr);
        if (!st) Fail("muxer", AVERROR(ENOMEM));
        Check("muxer", avcodec_parameters_copy(st->codecpar, from->codecpar));
        st->time_base = from->time_base;
        st->avg_frame_rate = from->avg_frame_rate;
        st->sample_aspect_ratio = from->sample_aspect_ratio;
        st->disposition = from->disposition;
        Check("muxer", av_dict_copy(&st->metadata, from->metadata, 0));
        written_[i] = st->index;
    }
    // Frees the old context, and with it every AVStream pointer taken before.
    ctx_ = std::move(fresh);
}

// Expects started_ conditions: written_ filled and the stream's final time base known. A packet
// with pts 50 and duration 1 in 1/25 becomes 25600 and 512 in 1/12800, and widens the written
// range to cover 2,000,000 to 2,040,000 µs. The range is taken before the write, because
// av_interleaved_write_frame takes the packet's contents.
void MuxerStage::WriteNow(AVPacket* pkt) {
    pkt->stream_index = written_[size_t(pkt->stream_index)];
    AVStream* st = ctx_->streams[pkt->stream_index];
    av_packet_rescale_ts(pkt, pkt->time_base, st->time_base);
    pkt->time_base = st->time_base;
    if (pkt->pts != AV_NOPTS_VALUE) {
        const int64_t start = av_rescale_q(pkt->pts, st->time_base, AV_TIME_BASE_Q);
        const int64_t end = av_rescale_q(pkt->pts + pkt->duration, st->time_base, AV_TIME_BASE_Q);
        writtenStartUs_ = std::min(writtenStartUs_, start);
        writtenEndUs_ = std::max(writtenEndUs_, end);
    }
    int ret = av_interleaved_write_frame(ctx_.get(), pkt);
    if (ret < 0) Fail("muxer", ret);
    if (ctx_->pb && ctx_->pb->error < 0) Fail("muxer", ctx_->pb->error);
}

// Closes without a trailer. A path written in place is left alone, since it existed before or is
// handled by the muxer itself.
void MuxerStage::Abandon() {
    if (ctx_ && ctx_->pb && !(ctx_->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx_->pb);
    if (opened_ && !direct_) {
        std::error_code ec;
        fs::remove(writePath_, ec);
    }
}

}  // namespace media
