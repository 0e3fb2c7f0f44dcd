#include "media/ffdecoder.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "dvddec/sourcecheck.h"
#include "media/avlibs.h"
#include "media/avowners.h"
#include "media/displayturn.h"
#include "media/dvdreader.h"
#include "media/ffinfo.h"
#include "media/fftask_stage.h"
#include "media/filtergraph.h"
#include "media/sdrpicture.h"
#include "media/streamfacts.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace media {
namespace {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};
constexpr std::string_view kDvdPrefix = "opendvd:";
// A seek that lands after its position is tried again this many times, each
// time further back, before the first picture after the position is taken.
constexpr int kSeekRetries = 4;
// A first picture that is no key frame (built on pictures before the seek)
// sends the seek back only this often: some streams mark no key frames.
constexpr int kNonKeyRetries = 2;
// Decoding gives up after this many damaged pictures in a row.
constexpr int kMaxErrorsInRow = 1000;

std::atomic<bool>& LibrariesLoadedFlag() {
    static std::atomic<bool> loaded{false};
    return loaded;
}

bool IsMovingVideo(const AVStream* st) {
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

int64_t ToMicroseconds(int64_t value, AVRational timeBase) {
    return av_rescale_q(value, timeBase, kMicroseconds);
}

// Picture files (png, jpeg, bmp, ...) read by the image demuxers.
bool IsPictureFormat(const AVInputFormat* format) {
    std::string_view name = format && format->name ? format->name : "";
    return name == "image2" || name.ends_with("_pipe");
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string CodecName(const AVCodecParameters* par) {
    const char* name = avcodec_get_name(par->codec_id);
    return LowerCase(name ? name : "");
}

// The length of a file whose container does not say it (a raw stream, a
// browser's recording without a duration in its header, a damaged header):
// the end of its last packet, read through an opening of its own so the
// caller's stays where it is. Packets without a time follow the one before.
// AV_NOPTS_VALUE when nothing can be read. With `joinJumps` a clock that
// jumps (more than 10 s on, or back) is joined where it jumped, as the
// task's demux stage joins it.
int64_t MeasuredDuration(const std::string& fileName, const AVInputFormat* format,
                         int64_t startTime, int64_t maxBytes = INT64_MAX, bool joinJumps = false) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, fileName.c_str(), format, nullptr) < 0) return AV_NOPTS_VALUE;
    InputFormatPtr in(raw);
    if (avformat_find_stream_info(in.get(), nullptr) < 0) return AV_NOPTS_VALUE;
    PacketPtr packet = MakePacket();
    if (!packet) return AV_NOPTS_VALUE;
    std::vector<int64_t> next(in->nb_streams, AV_NOPTS_VALUE);  // end of each stream so far, µs
    int64_t first = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE;
    // The joined clock: each stream's last decoding time and where it ends.
    std::vector<int64_t> lastDts(in->nb_streams, AV_NOPTS_VALUE), nextDts = lastDts;
    int64_t offset = 0;
    constexpr int64_t kJumpUs = 10 * int64_t{AV_TIME_BASE}, kBackUs = AV_TIME_BASE / 10;
    for (;;) {
        int ret = av_read_frame(in.get(), packet.get());
        if (ret == AVERROR(EAGAIN)) continue;
        if (ret < 0) break;
        if (packet->pos > maxBytes) return AV_NOPTS_VALUE;
        const unsigned index = unsigned(packet->stream_index);
        if (index < next.size()) {
            const AVRational tb = in->streams[index]->time_base;
            const int64_t length = std::max<int64_t>(ToMicroseconds(packet->duration, tb), 0);
            const int64_t d = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
            if (joinJumps && d != AV_NOPTS_VALUE) {
                int64_t dts = ToMicroseconds(d, tb) + offset;
                if (nextDts[index] != AV_NOPTS_VALUE) {
                    const int64_t delta = dts - nextDts[index];
                    if (delta > kJumpUs || delta < -kJumpUs || dts + kBackUs < lastDts[index]) {
                        offset -= delta;
                        dts -= delta;
                    }
                }
                lastDts[index] = dts;
                nextDts[index] = dts + length;
            }
            int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            int64_t at = ts != AV_NOPTS_VALUE ? ToMicroseconds(ts, tb) + offset : next[index];
            if (at == AV_NOPTS_VALUE) at = 0;
            int64_t stop = at + length;
            next[index] = std::max(next[index] == AV_NOPTS_VALUE ? stop : next[index], stop);
            if (ts != AV_NOPTS_VALUE) first = first == AV_NOPTS_VALUE ? at : std::min(first, at);
            end = end == AV_NOPTS_VALUE ? stop : std::max(end, stop);
        }
        av_packet_unref(packet.get());
    }
    if (end == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    int64_t origin =
        startTime != AV_NOPTS_VALUE ? startTime : (first != AV_NOPTS_VALUE ? first : 0);
    return end > origin ? end - origin : AV_NOPTS_VALUE;
}

}  // namespace

void MendFragmentedMovieLength(AVFormatContext* in, const std::string& fileName) {
    if (!in->iformat || !std::strstr(in->iformat->name, "mp4") || !IsFragmentedMovie(fileName))
        return;
    // Within a bounded read: past it the header's length stays.
    constexpr int64_t kScanBytes = int64_t{256} << 20;
    const int64_t held = MeasuredDuration(fileName, in->iformat, in->start_time, kScanBytes);
    if (held == AV_NOPTS_VALUE || held <= 0) return;
    if (in->duration != AV_NOPTS_VALUE && held >= in->duration) return;
    in->duration = held;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* st = in->streams[i];
        if (st->duration != AV_NOPTS_VALUE && ToMicroseconds(st->duration, st->time_base) > held)
            st->duration = av_rescale_q(held, AV_TIME_BASE_Q, st->time_base);
    }
}

void MendJumpingClockLength(AVFormatContext* in, const std::string& fileName) {
    if (!in->iformat || !(in->iformat->flags & AVFMT_TS_DISCONT) ||
        in->duration_estimation_method != AVFMT_DURATION_FROM_PTS || in->duration <= 0)
        return;
    // Small recordings only: a long one would be read whole to be listed.
    constexpr int64_t kScanBytes = int64_t{256} << 20;
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(fileName, ec);
    if (ec || bytes > uint64_t(kScanBytes)) return;
    const int64_t held = MeasuredDuration(fileName, in->iformat, in->start_time, kScanBytes, true);
    // Within a second the estimate stands: it is no jump.
    if (held == AV_NOPTS_VALUE || held <= 0 || held + AV_TIME_BASE >= in->duration) return;
    in->duration = held;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* st = in->streams[i];
        if (st->duration != AV_NOPTS_VALUE && ToMicroseconds(st->duration, st->time_base) > held)
            st->duration = av_rescale_q(held, AV_TIME_BASE_Q, st->time_base);
    }
}

struct TFFDecoder::State {
    InputFormatPtr input;
    CodecContextPtr codec;
    PacketPtr packet = MakePacket();
    FramePtr frame = MakeFrame();      // the picture being received
    FramePtr lastFrame = MakeFrame();  // the last decoded picture
    SwsPtr sws;
    TSdrMapper sdr;  // HDR pictures as an SDR screen shows them
    int64_t fileSize = -1;
    std::string forcedFormat;
    int videoStream = -1;
    int audioStream = -1;
    TTurn turn;  // brings the default video stream's pictures upright

    // Read state, reset by open and seek.
    bool demuxEnded = false;     // no more packets; the decoder was sent its flush
    bool pendingPacket = false;  // `packet` was refused for now and goes again
    int errorsInRow = 0;
    int64_t lastTimestamp = AV_NOPTS_VALUE;  // µs position of the previous picture
    // An accurate seek in progress: pictures before `seekTarget` are passed by.
    bool seeking = false;
    int64_t seekTarget = 0;
    bool seekFirstFrame = false;  // nothing decoded since the (re)seek
    int seekRetries = 0;
    int64_t seekFrom = 0;   // where the last (re)seek went, µs
    bool fallback = false;  // lastFrame holds a passed-by picture
    int64_t fallbackPosition = 0;

    int64_t StartTime() const {
        return input && input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    }

    bool CanRetrySeek() const { return seekFrom > 0 && seekRetries < kSeekRetries; }

    void ResetReadState() {
        demuxEnded = false;
        pendingPacket = false;
        errorsInRow = 0;
        av_packet_unref(packet.get());
        lastTimestamp = AV_NOPTS_VALUE;
        seeking = false;
        seekFirstFrame = false;
        seekRetries = 0;
        seekFrom = 0;
        fallback = false;
    }

    // Duration of one picture in µs, for pictures without a time stamp.
    int64_t FrameStep() const {
        AVRational rate = av_guess_frame_rate(input.get(), input->streams[videoStream], nullptr);
        if (rate.num > 0 && rate.den > 0) return av_rescale(AV_TIME_BASE, rate.den, rate.num);
        return 40000;
    }

    int64_t Position(const AVFrame* f) {
        int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = f->pts;
        int64_t position;
        if (ts != AV_NOPTS_VALUE) {
            position = ToMicroseconds(ts, input->streams[videoStream]->time_base) - StartTime();
        } else {
            position = lastTimestamp == AV_NOPTS_VALUE ? seekFrom : lastTimestamp + FrameStep();
        }
        lastTimestamp = position;
        return position;
    }
};

TFFDecoder::TFFDecoder() : s_(std::make_unique<State>()) { InitLibraries(); }

TFFDecoder::~TFFDecoder() = default;

bool TFFDecoder::LoadLibraries(const std::string& dataFolder) {
    bool loaded = media::LoadLibraries(dataFolder);
    if (loaded)
        LibrariesLoadedFlag() = true;
    else
        Fail("decoder: the media libraries in \"" + dataFolder + "\" cannot be used");
    return loaded;
}

bool TFFDecoder::LibrariesLoaded() { return LibrariesLoadedFlag(); }

bool TFFDecoder::Fail(const std::string& text) {
    lastError_ = text;
    Log(LogLevel::Debug, text);
    return false;
}

bool TFFDecoder::FailAv(const std::string& what, int averror) {
    return Fail("decoder: " + what + ": " + AvErrorText(averror));
}

bool TFFDecoder::IsOpen() const { return s_->input != nullptr; }

void TFFDecoder::CloseFile() {
    State& s = *s_;
    s.sws.reset();
    s.codec.reset();
    s.input.reset();
    s.ResetReadState();
    av_frame_unref(s.frame.get());
    av_frame_unref(s.lastFrame.get());
    s.fileSize = -1;
    s.forcedFormat.clear();
    s.videoStream = -1;
    s.audioStream = -1;
    s.turn.clear();
    fileName_.clear();
    hasFrame_ = false;
    framePosition_ = 0;
    eof_ = true;  // nothing open, nothing to read
}

bool TFFDecoder::OpenContainer(const std::string& fileName, const std::string& forcedFormat) {
    State& s = *s_;
    if (fileName.starts_with(kDvdPrefix)) {
        // A DVD title is never handed to the libraries as a file name: our
        // reader opens it into an input like any file's.
        std::string error;
        s.input = OpenDvdTitle(fileName, error);
        if (!s.input) return Fail("decoder: " + error);
        int ret = avformat_find_stream_info(s.input.get(), nullptr);
        if (ret < 0) {
            s.input.reset();
            return FailAv("cannot read the stream parameters of \"" + fileName + "\"", ret);
        }
        MendStreamFacts(s.input.get());
        s.fileSize = -1;
        return true;
    }

    const AVInputFormat* format = nullptr;
    if (!forcedFormat.empty()) {
        format = av_find_input_format(forcedFormat.c_str());
        if (!format) return Fail("decoder: unknown input format \"" + forcedFormat + "\"");
    }
    // Opening a FIFO would wait for a writer for ever.
    if (std::string problem = dvddec::SpecialFileProblem(fileName); !problem.empty())
        return Fail("decoder: \"" + fileName + "\" " + problem);
    AVFormatContext* raw = nullptr;
    int ret = avformat_open_input(&raw, fileName.c_str(), format, nullptr);
    if (ret < 0) return FailAv("cannot open \"" + fileName + "\"", ret);
    s.input.reset(raw);
    ret = avformat_find_stream_info(s.input.get(), nullptr);
    if (ret < 0) {
        s.input.reset();
        return FailAv("cannot read the stream parameters of \"" + fileName + "\"", ret);
    }
    MendStreamFacts(s.input.get());
    std::error_code ec;
    auto size = std::filesystem::file_size(fileName, ec);
    if (!ec) {
        s.fileSize = static_cast<int64_t>(size);
    } else if (s.input->pb) {
        s.fileSize = avio_size(s.input->pb);
    }
    return true;
}

bool TFFDecoder::LoadFile(const std::string& fileName, const std::string& forcedFormat) {
    CloseFile();
    lastError_.clear();
    State& s = *s_;
    if (!s.packet || !s.frame || !s.lastFrame) return Fail("decoder: out of memory");

    if (!OpenContainer(fileName, forcedFormat)) return false;
    fileName_ = fileName;
    s.forcedFormat = forcedFormat;

    // The default video stream: the library's best choice unless that is a
    // cover picture, then the first stream that moves.
    int best = av_find_best_stream(s.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && !IsMovingVideo(s.input->streams[best])) best = -1;
    for (unsigned i = 0; best < 0 && i < s.input->nb_streams; ++i)
        if (IsMovingVideo(s.input->streams[i])) best = static_cast<int>(i);
    s.videoStream = best;
    if (best >= 0) s.turn = StreamTurn(s.input->streams[best]);
    if (s.videoStream >= 0 && s.input->duration == AV_NOPTS_VALUE &&
        IsPictureFormat(s.input->iformat)) {
        // A picture file lasts one frame at its stream's rate, as the image2
        // demuxer counts it; the pipe readers leave the duration open.
        AVRational rate =
            av_guess_frame_rate(s.input.get(), s.input->streams[s.videoStream], nullptr);
        if (rate.num > 0 && rate.den > 0)
            s.input->duration = av_rescale(AV_TIME_BASE, rate.den, rate.num);
    }
    if (s.input->duration == AV_NOPTS_VALUE && !IsPictureFormat(s.input->iformat) &&
        !fileName.starts_with(kDvdPrefix)) {
        // Converting such a file runs to the end of its stream, as the tool
        // does: the list, the span and the progress need that end.
        s.input->duration = MeasuredDuration(fileName, s.input->iformat, s.input->start_time);
    }
    MendFragmentedMovieLength(s.input.get(), fileName);
    MendJumpingClockLength(s.input.get(), fileName);
    s.audioStream = av_find_best_stream(s.input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (s.audioStream < 0) s.audioStream = -1;

    for (unsigned i = 0; s.videoStream >= 0 && i < s.input->nb_streams; ++i) {
        // Only the chosen video stream's packets are wanted.
        s.input->streams[i]->discard =
            static_cast<int>(i) == s.videoStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    if (s.videoStream >= 0) {
        const AVCodecParameters* par = s.input->streams[s.videoStream]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        CodecContextPtr codec(decoder ? avcodec_alloc_context3(decoder) : nullptr);
        int ret =
            codec ? avcodec_parameters_to_context(codec.get(), par) : AVERROR_DECODER_NOT_FOUND;
        if (ret >= 0) {
            codec->pkt_timebase = s.input->streams[s.videoStream]->time_base;
            codec->thread_count = 0;
            ret = avcodec_open2(codec.get(), decoder, nullptr);
        }
        if (ret >= 0) {
            s.codec = std::move(codec);
        } else {
            // The file still opens: its facts can be read, only no picture comes.
            FailAv("cannot decode the video of \"" + fileName + "\"", ret);
        }
    }
    eof_ = false;
    return true;
}

int TFFDecoder::VideoStreamCount() const {
    if (!s_->input) return 0;
    int count = 0;
    for (unsigned i = 0; i < s_->input->nb_streams; ++i)
        if (IsMovingVideo(s_->input->streams[i])) ++count;
    return count;
}

int TFFDecoder::AudioStreamCount() const {
    if (!s_->input) return 0;
    int count = 0;
    for (unsigned i = 0; i < s_->input->nb_streams; ++i)
        if (s_->input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++count;
    return count;
}

std::string TFFDecoder::FileInfoText() const {
    if (!s_->input) return {};
    return BuildFileInfoText(s_->input.get(), fileName_, s_->fileSize);
}

TFFFileInfo TFFDecoder::FileInfo() const {
    TFFFileInfo info;
    const AVFormatContext* in = s_->input.get();
    if (!in) return info;
    info.FormatName = in->iformat->name ? in->iformat->name : "";
    info.FormatLongName = in->iformat->long_name ? in->iformat->long_name : "";
    info.Duration = in->duration != AV_NOPTS_VALUE && in->duration >= 0 ? in->duration : -1;
    info.StartTime = s_->StartTime();
    info.BitRate = in->bit_rate > 0 ? in->bit_rate : -1;
    info.FileSize = s_->fileSize;
    info.StreamCount = static_cast<int>(in->nb_streams);
    return info;
}

TFFVideoStreamInfo TFFDecoder::VideoStreamInfo(int streamIndex) const {
    TFFVideoStreamInfo info;
    AVFormatContext* in = s_->input.get();
    if (!in) return info;
    int index = streamIndex < 0 ? s_->videoStream : streamIndex;
    if (index < 0 || index >= static_cast<int>(in->nb_streams)) return info;
    AVStream* st = in->streams[index];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO) return info;

    info.Found = true;
    info.StreamIndex = index;
    info.CodecName = CodecName(par);
    info.BitRate = par->bit_rate > 0 ? par->bit_rate : -1;
    AVRational rate = av_guess_frame_rate(in, st, nullptr);
    if (rate.num > 0 && rate.den > 0) {
        info.FrameRateNum = rate.num;
        info.FrameRateDen = rate.den;
    }
    info.Width = par->width;
    info.Height = par->height;
    if (par->width > 0 && par->height > 0) {
        AVRational sar = av_guess_sample_aspect_ratio(in, st, nullptr);
        if (sar.num <= 0 || sar.den <= 0)
            sar = AVRational{1, 1};  // square pixels, as ffmpeg assumes
        info.DisplayAspect = static_cast<double>(par->width) * sar.num /
                             (static_cast<double>(par->height) * sar.den);
    }
    // Sizes as the picture is shown, turned upright.
    if (TurnSwapsSides(StreamTurn(st))) {
        std::swap(info.Width, info.Height);
        if (info.DisplayAspect > 0) info.DisplayAspect = 1 / info.DisplayAspect;
    }
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        info.Duration = ToMicroseconds(st->duration, st->time_base);
    else if (in->duration != AV_NOPTS_VALUE && in->duration >= 0)
        info.Duration = in->duration;
    switch (par->field_order) {
        case AV_FIELD_PROGRESSIVE:
            info.FieldOrder = TFieldOrder::Progressive;
            break;
        // The second letter is the field shown first (the tool writes "tb"
        // for top-first pictures).
        case AV_FIELD_TT:
        case AV_FIELD_TB:
            info.FieldOrder = TFieldOrder::TopFirst;
            break;
        case AV_FIELD_BB:
        case AV_FIELD_BT:
            info.FieldOrder = TFieldOrder::BottomFirst;
            break;
        default:
            break;
    }
    const AVFrame* last = index == s_->videoStream && hasFrame_ ? s_->lastFrame.get() : nullptr;
    info.Colour = FrameColour(last);
    const TSourceColour tags = TaggedColour(par->color_trc, par->color_primaries, par->color_space);
    for (auto field : {&TSourceColour::Transfer, &TSourceColour::Primaries, &TSourceColour::Matrix})
        if (!(tags.*field).empty()) info.Colour.*field = tags.*field;
    return info;
}

TFieldOrder TFFDecoder::DetectFieldOrder(int pictures) { return WatchFields(pictures).Order; }

namespace {

// Pulldown weaves two of every five pictures from two film frames, always
// at the same places of the cycle. The detector judges each picture against
// its neighbours too, so it calls two to four of the five combed, but the
// same ones in every cycle: some place of the cycle is (almost) always
// combed and another (almost) never. Interlaced video is combed at every
// place, progressive video at none.
bool PulldownCycle(const std::vector<bool>& combed) {
    const size_t n = combed.size();
    if (n < 20) return false;
    size_t total = 0;
    size_t phase[5] = {};
    size_t frames[5] = {};
    for (size_t i = 0; i < n; ++i) {
        ++frames[i % 5];
        if (combed[i]) ++total, ++phase[i % 5];
    }
    if (total * 5 < n) return false;
    bool always = false, never = false;
    for (size_t p = 0; p < 5; ++p) {
        always = always || phase[p] * 10 >= frames[p] * 8;
        never = never || phase[p] * 10 <= frames[p] * 2;
    }
    return always && never;
}

}  // namespace

TFFDecoder::TFieldWatch TFFDecoder::WatchFields(int pictures) {
    State& s = *s_;
    TFieldWatch watch;
    if (!s.input || !s.codec || s.videoStream < 0) return watch;
    std::vector<bool> combed;
    std::optional<FilterGraph> idet;
    FramePtr in = MakeFrame(), out = MakeFrame();
    int64_t tff = 0, bff = 0, progressive = 0, seen = 0;
    int width = 0, height = 0;
    auto count = [&](const char* key, int64_t& into) {
        if (const AVDictionaryEntry* e = av_dict_get(out->metadata, key, nullptr, 0))
            into = std::atoll(e->value);
    };
    try {
        for (int n = 0; n < pictures && Decode(); ++n) {
            const AVFrame* f = s.lastFrame.get();
            if (!idet) {
                width = f->width, height = f->height;
                char args[256];
                std::snprintf(args, sizeof args,
                              "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1",
                              f->width, f->height, f->format);
                idet.emplace(false, args, "idet", "", "", "1");
            }
            if (f->width != width || f->height != height) break;  // another picture size
            av_frame_unref(in.get());
            if (av_frame_ref(in.get(), f) < 0) break;
            in->pts = n;
            idet->Push(in.get(), n + 1);
            while (idet->Pull(out.get()) >= 0) {
                ++seen;
                // The counts run on over the pictures seen so far.
                count("lavfi.idet.multiple.tff", tff);
                count("lavfi.idet.multiple.bff", bff);
                count("lavfi.idet.multiple.progressive", progressive);
                const AVDictionaryEntry* single =
                    av_dict_get(out->metadata, "lavfi.idet.single.current_frame", nullptr, 0);
                combed.push_back(single && (std::strcmp(single->value, "tff") == 0 ||
                                            std::strcmp(single->value, "bff") == 0));
                av_frame_unref(out.get());
            }
        }
    } catch (const TaskFailure& failure) {
        Log(LogLevel::Warning, "decoder: " + failure.text);
    }
    if (seen == 0) return watch;
    watch.Telecined = PulldownCycle(combed);
    // Still pictures and soft ones leave most pictures undetermined; those
    // count as progressive, so only clear combing deinterlaces.
    if (tff + bff <= progressive || (tff + bff) * 2 < seen)
        watch.Order = TFieldOrder::Progressive;
    else
        watch.Order = tff >= bff ? TFieldOrder::TopFirst : TFieldOrder::BottomFirst;
    return watch;
}

TFFAudioStreamInfo TFFDecoder::AudioStreamInfo(int streamIndex) const {
    TFFAudioStreamInfo info;
    const AVFormatContext* in = s_->input.get();
    if (!in) return info;
    int index = streamIndex < 0 ? s_->audioStream : streamIndex;
    if (index < 0 || index >= static_cast<int>(in->nb_streams)) return info;
    const AVStream* st = in->streams[index];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO) return info;

    info.Found = true;
    info.StreamIndex = index;
    info.CodecName = CodecName(par);
    info.BitRate = par->bit_rate > 0 ? par->bit_rate : -1;
    info.Channels = par->ch_layout.nb_channels;
    info.SampleRate = par->sample_rate;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        info.Duration = ToMicroseconds(st->duration, st->time_base);
    else if (in->duration != AV_NOPTS_VALUE && in->duration >= 0)
        info.Duration = in->duration;
    return info;
}

TFFTracks TFFDecoder::Tracks() const {
    TFFTracks tracks;
    const AVFormatContext* in = s_->input.get();
    if (!in) return tracks;
    auto tag = [](const AVStream* st, const char* key) {
        const AVDictionaryEntry* e = av_dict_get(st->metadata, key, nullptr, 0);
        return std::string(e ? e->value : "");
    };
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO && par->codec_type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        TFFTrack t;
        t.StreamIndex = static_cast<int>(i);
        t.Language = tag(st, "language");
        t.Title = tag(st, "title");
        t.CodecName = CodecName(par);
        t.Default = st->disposition & AV_DISPOSITION_DEFAULT;
        t.Forced = st->disposition & AV_DISPOSITION_FORCED;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            t.Channels = par->ch_layout.nb_channels;
            tracks.Audio.push_back(t);
        } else {
            const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id);
            t.Picture = d && (d->props & AV_CODEC_PROP_BITMAP_SUB);
            tracks.Subtitles.push_back(t);
        }
    }
    tracks.Chapters = static_cast<int>(in->nb_chapters);
    for (unsigned i = 0; i < in->nb_streams && tracks.Cover < 0; ++i)
        if (in->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC &&
            in->streams[i]->attached_pic.size > 0)
            tracks.Cover = static_cast<int>(i);
    const AVDictionary* tags = in->metadata;
    if (!av_dict_count(tags) && !tracks.Audio.empty())
        tags = in->streams[tracks.Audio.front().StreamIndex]->metadata;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(tags, "", e, AV_DICT_IGNORE_SUFFIX))) {
        const std::string key = LowerCase(e->key);
        // What a muxer wrote about itself is no tag of the recording.
        if (key == "encoder" || key == "language" || key == "creation_time" ||
            key.rfind("handler", 0) == 0 || key == "major_brand" || key == "minor_version" ||
            key == "compatible_brands" || key.rfind("_statistics", 0) == 0 ||
            key.rfind("duration", 0) == 0 || key == "vendor_id")
            continue;
        tracks.Tags.emplace_back(key, e->value);
    }
    return tracks;
}

bool TFFDecoder::CoverToBitmap(TBGRBitmap& bitmap) {
    const int index = Tracks().Cover;
    if (index < 0) return false;
    const AVStream* st = s_->input->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return Fail("decoder: the cover picture's codec is not known");
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0 ||
        avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return Fail("decoder: the cover picture cannot be decoded");
    FramePtr frame = MakeFrame();
    if (!frame || avcodec_send_packet(ctx.get(), &st->attached_pic) < 0) return false;
    avcodec_send_packet(ctx.get(), nullptr);
    if (avcodec_receive_frame(ctx.get(), frame.get()) < 0 || frame->width <= 0 ||
        frame->height <= 0)
        return Fail("decoder: the cover picture cannot be decoded");
    SwsPtr sws(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                              frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr,
                              nullptr, nullptr));
    if (!sws) return Fail("decoder: the picture format cannot be converted");
    const int stride = frame->width * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * frame->height + 64);
    uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) !=
        frame->height)
        return Fail("decoder: the picture could not be converted");
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    if (!(desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)))
        for (size_t at = 3; at < size_t(stride) * frame->height; at += 4) pixels[at] = 255;
    pixels.resize(static_cast<size_t>(stride) * frame->height);
    bitmap.Width = frame->width;
    bitmap.Height = frame->height;
    bitmap.BitsPerPixel = 32;
    bitmap.Stride = stride;
    bitmap.Pixels = std::move(pixels);
    return true;
}

bool TFFDecoder::Reposition(int64_t from) {
    State& s = *s_;
    int64_t target = s.StartTime() + from;
    if (from > 0 && !(s.input->iformat->flags & AVFMT_SEEK_TO_PTS)) {
        // Containers that seek by decoding time land late when pictures are
        // reordered; start a little earlier, as the ffmpeg tool does.
        for (unsigned i = 0; i < s.input->nb_streams; ++i) {
            if (s.input->streams[i]->codecpar->video_delay) {
                target -= 3 * AV_TIME_BASE / 23;
                break;
            }
        }
    }
    int ret = -1;
    const int formatFlags = s.input->iformat->flags;
    if (from == 0 && (formatFlags & AVFMT_TS_DISCONT) && !(formatFlags & AVFMT_NO_BYTE_SEEK)) {
        // A clock that may jump (joined recordings) can't find the start by
        // time; the start is the first byte.
        ret = avformat_seek_file(s.input.get(), -1, 0, 0, 0, AVSEEK_FLAG_BYTE);
    }
    if (ret < 0) ret = avformat_seek_file(s.input.get(), -1, INT64_MIN, target, target, 0);
    if (ret < 0 && s.videoStream >= 0) {
        const AVStream* st = s.input->streams[s.videoStream];
        ret =
            av_seek_frame(s.input.get(), s.videoStream,
                          av_rescale_q(target, kMicroseconds, st->time_base), AVSEEK_FLAG_BACKWARD);
    }
    if (ret < 0) {
        // The container can't seek there (no index): read it again from its start.
        Log(LogLevel::Debug,
            "decoder: seek refused (" + AvErrorText(ret) + "), reading from the start");
        std::string name = fileName_;
        std::string format = s.forcedFormat;
        if (!LoadFile(name, format)) return false;
        s.seekFrom = 0;
        return true;
    }
    if (s.codec) avcodec_flush_buffers(s.codec.get());
    s.ResetReadState();
    eof_ = false;
    s.seekFrom = from;
    return true;
}

bool TFFDecoder::Seek(int64_t position, int flags) {
    State& s = *s_;
    if (!s.input) return Fail("decoder: no file is open");
    position = std::max<int64_t>(position, 0);
    if (!Reposition(position)) return false;
    if (!(flags & kSeekKeyFrame) || s.seekFrom != position) {
        s.seeking = true;
        s.seekTarget = position;
        s.seekFirstFrame = true;
    }
    return true;
}

bool TFFDecoder::RetrySeek() {
    // Landed past the position, on a picture that needs earlier ones, or on
    // nothing at all: go further back, a bounded number of times.
    State& s = *s_;
    int retries = s.seekRetries + 1;
    int64_t wanted = s.seekTarget;
    int64_t back = std::max<int64_t>(wanted - (int64_t{AV_TIME_BASE} << retries), 0);
    if (!Reposition(back)) return false;
    s.seeking = true;
    s.seekTarget = wanted;
    s.seekFirstFrame = true;
    s.seekRetries = retries;
    return true;
}

bool TFFDecoder::Decode() {
    State& s = *s_;
    // Whatever fails here for good also reads as the end, so that callers
    // waiting for the end stop.
    eof_ = eof_ || !s.input || !s.codec;
    if (!s.input) return Fail("decoder: no file is open");
    if (s.videoStream < 0) return Fail("decoder: \"" + fileName_ + "\" has no video");
    if (!s.codec) return Fail("decoder: the video of \"" + fileName_ + "\" cannot be decoded");
    if (eof_) return Fail("decoder: end of file");

    AVFrame* frame = s.frame.get();
    for (;;) {
        // A retried seek may have opened the file again, with a codec of its
        // own or none: never keep the old one across it.
        AVCodecContext* codec = s.codec.get();
        if (!s.input || !codec) {
            eof_ = true;
            return Fail("decoder: the video of \"" + fileName_ + "\" cannot be decoded");
        }
        int ret = avcodec_receive_frame(codec, frame);
        if (ret >= 0) {
            MendFrameFacts(frame);
            s.errorsInRow = 0;
            int64_t position = s.Position(frame);
            if (s.seeking) {
                bool late = position > s.seekTarget;
                bool partial = !frame->key_frame && s.seekRetries < kNonKeyRetries;
                if (s.seekFirstFrame && (late || partial) && s.CanRetrySeek()) {
                    av_frame_unref(frame);
                    if (!RetrySeek()) return false;
                    continue;
                }
                s.seekFirstFrame = false;
                if (position < s.seekTarget) {
                    // Passed by, but kept: it is the answer if nothing follows.
                    av_frame_unref(s.lastFrame.get());
                    av_frame_move_ref(s.lastFrame.get(), frame);
                    s.fallback = true;
                    s.fallbackPosition = position;
                    continue;
                }
                s.seeking = false;
                s.fallback = false;
            }
            av_frame_unref(s.lastFrame.get());
            av_frame_move_ref(s.lastFrame.get(), frame);
            hasFrame_ = true;
            framePosition_ = position;
            return true;
        }
        if (ret == AVERROR_EOF) {
            if (s.seeking && s.seekFirstFrame && s.CanRetrySeek()) {
                if (!RetrySeek()) return false;
                continue;
            }
            eof_ = true;
            if (s.seeking && s.fallback) {
                // The position lies beyond the last picture: that picture is the answer.
                s.seeking = false;
                s.fallback = false;
                hasFrame_ = true;
                framePosition_ = s.fallbackPosition;
                return true;
            }
            s.seeking = false;
            return Fail("decoder: end of file");
        }
        if (ret != AVERROR(EAGAIN)) {
            // A damaged picture (threaded decoders report it here): pass it by.
            if (ret == AVERROR(ENOMEM) || ++s.errorsInRow > kMaxErrorsInRow) {
                eof_ = true;
                return FailAv("decoding failed", ret);
            }
            Log(LogLevel::Debug, "decoder: picture passed by: " + AvErrorText(ret));
            continue;
        }

        // The decoder wants input.
        if (s.demuxEnded) {
            // Flushed already and still no end: cannot happen, but never loop.
            eof_ = true;
            return Fail("decoder: end of file");
        }
        if (!s.pendingPacket) {
            ret = av_read_frame(s.input.get(), s.packet.get());
            if (ret == AVERROR(EAGAIN)) continue;
            if (ret < 0) {
                if (ret != AVERROR_EOF) Log(LogLevel::Debug, "decoder: read: " + AvErrorText(ret));
                s.demuxEnded = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (s.packet->stream_index != s.videoStream) {
                av_packet_unref(s.packet.get());
                continue;
            }
        }
        ret = avcodec_send_packet(codec, s.packet.get());
        if (ret == AVERROR(EAGAIN)) {
            s.pendingPacket = true;  // pictures first, then this packet again
            continue;
        }
        s.pendingPacket = false;
        av_packet_unref(s.packet.get());
        if (ret == AVERROR(ENOMEM)) {
            eof_ = true;
            return FailAv("decoding failed", ret);
        }
        // Damaged packets are passed by; the next key frame brings the picture back.
        if (ret < 0) Log(LogLevel::Debug, "decoder: packet passed by: " + AvErrorText(ret));
    }
}

int TFFDecoder::PictureWidth() const {
    if (TurnSwapsSides(s_->turn)) return StoredHeight();
    return StoredWidth();
}

int TFFDecoder::PictureHeight() const {
    if (TurnSwapsSides(s_->turn)) return StoredWidth();
    return StoredHeight();
}

double TFFDecoder::PixelAspect() const {
    AVRational sar{0, 1};
    if (hasFrame_) sar = s_->lastFrame->sample_aspect_ratio;
    if ((sar.num <= 0 || sar.den <= 0) && s_->input && s_->videoStream >= 0)
        sar = av_guess_sample_aspect_ratio(s_->input.get(), s_->input->streams[s_->videoStream],
                                           nullptr);
    if (sar.num <= 0 || sar.den <= 0) return 1;
    const double aspect = av_q2d(sar);
    return TurnSwapsSides(s_->turn) ? 1 / aspect : aspect;
}

int TFFDecoder::StoredWidth() const {
    if (hasFrame_) return s_->lastFrame->width;
    if (s_->input && s_->videoStream >= 0)
        return s_->input->streams[s_->videoStream]->codecpar->width;
    return 0;
}

int TFFDecoder::StoredHeight() const {
    if (hasFrame_) return s_->lastFrame->height;
    if (s_->input && s_->videoStream >= 0)
        return s_->input->streams[s_->videoStream]->codecpar->height;
    return 0;
}

bool TFFDecoder::SetBitsPerPixel(int bits) {
    if (bits != 24 && bits != 32) return Fail("decoder: a bitmap has 24 or 32 bits per pixel");
    bitsPerPixel_ = bits;
    return true;
}

bool TFFDecoder::CopyToBitmap(TBGRBitmap& bitmap) {
    State& s = *s_;
    if (!hasFrame_ || !s.lastFrame || s.lastFrame->width <= 0 || s.lastFrame->height <= 0 ||
        !s.lastFrame->data[0])
        return Fail("decoder: no picture has been decoded");
    const AVFrame* f = s.sdr.Map(s.lastFrame.get());

    auto source = static_cast<AVPixelFormat>(f->format);
    AVPixelFormat target = bitsPerPixel_ == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    // The ffmpeg tool's own scaler settings, so our pictures match its output.
    SwsContext* context =
        sws_getCachedContext(s.sws.release(), f->width, f->height, source, f->width, f->height,
                             target, SWS_BICUBIC, nullptr, nullptr, nullptr);
    s.sws.reset(context);
    if (!context) return Fail("decoder: the picture format cannot be converted");

    UseFrameColours(context, f);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);

    int bytesPerPixel = bitsPerPixel_ / 8;
    int stride = FFALIGN(f->width * bytesPerPixel, 4);
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * f->height + 64);
    uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    int rows = sws_scale(context, f->data, f->linesize, 0, f->height, dst, dstStride);
    if (rows != f->height) return Fail("decoder: the picture could not be converted");
    if (bitsPerPixel_ == 32) {
        // A picture without alpha comes out opaque.
        if (!(desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA))) {
            for (int y = 0; y < f->height; ++y) {
                uint8_t* row = pixels.data() + static_cast<size_t>(y) * stride;
                for (int x = 0; x < f->width; ++x) row[x * 4 + 3] = 255;
            }
        }
    }
    pixels.resize(static_cast<size_t>(stride) * f->height);
    bitmap.Width = f->width;
    bitmap.Height = f->height;
    bitmap.BitsPerPixel = bitsPerPixel_;
    bitmap.Stride = stride;
    bitmap.Pixels = std::move(pixels);
    TurnBitmap(bitmap, s.turn);
    return true;
}

}  // namespace media
