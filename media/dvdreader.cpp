#include "media/dvdreader.h"

#include <dvdread/dvd_reader.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dvddec/discreader.h"
#include "dvddec/dvdowners.h"
#include "dvddec/sourcecheck.h"
#include "media/avlibs.h"
#include "media/fftask_paint.h"
#include "media/filtergraph.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace media {
namespace {

constexpr std::string_view kPrefix = "opendvd:";
constexpr int kChunkSectors = 32;  // one read: 64 KB
constexpr int kOutputRate = 48000;
constexpr uint32_t kMaxSkipSectors = 1024;  // 2 MB
// An open gives up when the first chapter shows no picture within this time
// or this many bytes.
constexpr auto kOpenTime = std::chrono::seconds(5);
constexpr int64_t kOpenBytes = 8 << 20;
// After a seek this much before the target is decoded to find a key frame.
constexpr double kSeekLead = 2.0;
// A picture this far from where the stream's clock should be restarts it.
constexpr int64_t kClockJumpUs = 1000000;
// Pictures are muxed up to about a second before the subtitles shown on
// them: with a subtitle they wait this many pictures before being painted.
constexpr size_t kPaintDelay = 32;
// Sound is muxed up to about half a second after its pictures, so the end
// of a range that stops before its title's end lies in the next cell: this
// much more is read for it, its pictures left out.
constexpr uint32_t kTailSectors = 512;
// Sound decoded before the first picture is read waits, up to this much.
constexpr size_t kEarlyAudio = 256;
// NTSC pictures none of which among this many is flagged to repeat a field
// carry no soft pulldown.
constexpr size_t kPulldownWatch = 10;
// Kept subtitles read before it, as many as this.
constexpr size_t kEarlySubtitles = 64;
// Kept subtitle packets carry this index until the streams are declared.
constexpr int kSubtitlePacket = -2;

void SilentLog(void*, dvd_logger_level_t, const char*, va_list) {}
// Given to DVDOpen2 so that libdvdread's own messages go nowhere; Open reports failures through
// its error text.
const dvd_logger_cb kSilent{SilentLog};

// The demuxer of our own that hands out what the reader makes.
int ReadHeader(AVFormatContext*);
int ReadPacket(AVFormatContext*, AVPacket*);
int ReadClose(AVFormatContext*);
int ReadSeek(AVFormatContext*, int, int64_t, int);

// NOFILE keeps libavformat from opening the locator as a file name. The three seek flags rule out
// its generic, bisecting and byte seeks, so a seek that ReadSeek refuses simply fails. There is no
// private data: the reader travels in the context's `opaque`.
AVInputFormat MakeFormat() {
    AVInputFormat f{};
    f.name = "opendvd";
    f.long_name = "DVD title";
    f.flags = AVFMT_NOFILE | AVFMT_NOGENSEARCH | AVFMT_NOBINSEARCH | AVFMT_NO_BYTE_SEEK;
    f.priv_data_size = 0;
    f.read_header = ReadHeader;
    f.read_packet = ReadPacket;
    f.read_close = ReadClose;
    f.read_seek = ReadSeek;
    return f;
}

const AVInputFormat kFormat = MakeFormat();

class TitleReader {
public:
    TitleReader(const DvdLocator& locator, const AVIOInterruptCB* interrupt)
        : loc_(locator), interrupt_(interrupt ? *interrupt : AVIOInterruptCB{nullptr, nullptr}) {}

    ~TitleReader() {
        if (skipped_ > 0)
            Log(LogLevel::Warning, "dvd: " + std::to_string(skipped_) +
                                       " unreadable sectors skipped (SkippedSectors)");
    }

    bool Open(std::string& error);
    void DeclareStreams(AVFormatContext* s);
    int Read(AVPacket* pkt);
    int Seek(int64_t targetUs);

private:
    // ------------------------------------------------------------ bytes
    static int ReadBytesThunk(void* opaque, uint8_t* buf, int size) {
        return static_cast<TitleReader*>(opaque)->ReadBytes(buf, size);
    }
    int ReadBytes(uint8_t* buf, int size);
    bool OpenDemuxer(size_t cell, uint32_t sector);

    // ------------------------------------------------------------ decoding
    int Pump();  // reads one packet of the program stream and decodes it
    void Flush();
    void TakeStream(AVStream* st);
    CodecContextPtr OpenDecoder(const AVStream* st, AVDictionary** options);
    void DecodeVideo(const AVPacket* pkt);
    struct Lane;
    void DecodeAudio(Lane& lane, const AVPacket* pkt);
    void DecodeSubtitle(AVPacket* pkt);
    void KeepSubtitle(const AVPacket* pkt);
    std::string SubtitleHeader() const;
    void VideoFrame(AVFrame* frame);
    void Deliver(AVFrame* frame, int64_t sourceUs);
    void SettlePulldown();
    void ReleaseUndecided();
    void Restore(AVFrame* frame);
    void Deinterlaced(AVFrame* frame);
    void EmitPicture(AVFrame* frame);
    void EmitAsIs(AVFrame* frame);
    void AudioFrame(Lane& lane, AVFrame* frame);
    void EmitSamples(Lane& lane, const uint8_t* const* data, int count);
    Lane* LaneOf(int programStream);
    bool AllLanesFound() const;
    void Paint(AVFrame* frame, int64_t sourceUs);
    int64_t OutputUs(int64_t sourceUs);
    std::string PaletteOption() const;

    DvdLocator loc_;
    AVIOInterruptCB interrupt_;
    dvddec::ReaderPtr disc_;
    dvddec::FilePtr vobs_;
    dvddec::TitlePlay play_;
    std::vector<double> cellStart_;  // seconds from the range's start

    // Byte source: the next sector to read.
    size_t cell_ = 0;
    // Counted within the title set's video files, as DVDReadBlocks expects. After the last cell it
    // stays just past that cell, where the tail is read.
    uint32_t sector_ = 0;
    int64_t skipped_ = 0;
    uint32_t skipRun_ = kChunkSectors;  // how far the next unreadable read skips
    // While opening: no reading past the first chapter, nor for long.
    bool opening_ = false;
    size_t openLastCell_ = 0;
    int64_t openBytes_ = 0;
    std::chrono::steady_clock::time_point openStarted_;

    AvioPtr avio_;
    InputFormatPtr ps_;
    int videoIn_ = -1, subtitleIn_ = -1;
    CodecContextPtr videoDec_;
    std::unique_ptr<SubtitlePainter> painter_;  // the subtitle stream's, with its decoder
    int subtitleOut_ = -1;                      // the kept subtitles' stream
    std::deque<PacketPtr> earlySubtitles_;      // kept ones read before the first picture
    bool eof_ = false;

    // Output.
    // One audio stream asked for (AudioID, then MoreAudioIDs): its decoder,
    // its resampler to 16-bit PCM at 48 kHz in AudioChannels, its clock.
    // Its packets go out as stream 1 + its place; Read renumbers them among
    // the lanes that were found.
    struct Lane {
        int id = 0;
        int in = -1;  // the program stream's stream
        CodecContextPtr dec;
        SwrPtr swr;
        int swrRate = 0, swrFormat = -1;
        AVChannelLayout swrLayout{};
        AVChannelLayout outLayout{};
        bool has = false;  // found while opening: the title has it
        int outIndex = -1;
        int64_t bitRate = 0;
        int64_t nextSamples = 0;  // in 1/48000
        bool started = false;
        std::deque<FramePtr> early;
        ~Lane() {
            av_channel_layout_uninit(&swrLayout);
            av_channel_layout_uninit(&outLayout);
        }
    };
    std::deque<Lane> lanes_;
    bool wantAudio_ = false;
    int width_ = 0, height_ = 0;
    AVPixelFormat pixFmt_ = AV_PIX_FMT_NONE;
    AVRational sar_{0, 1};
    AVRational rate_{25, 1};          // the MPEG-2 stream's pictures
    AVRational outRate_{25, 1};       // the pictures handed out: 24000/1001 when film is restored
    bool film_ = false;               // film frames restored from 3:2 pulldown
    int64_t lastOut_ = -1;            // the last picture handed out, in 1/outRate_
    bool filterFailed_ = false;       // the deinterlacer could not be made: pictures as they are
    bool pulldownKnown_ = false;      // NTSC: whether its pictures repeat fields is known
    bool softPulldown_ = false;       // pictures flagged to repeat a field
    int watched_ = 0;                 // pictures watched for the flag
    std::deque<FramePtr> undecided_;  // pictures read before that was known
    int64_t audioBitRate_ = 0;
    std::optional<FilterGraph> deinterlace_;
    std::deque<PacketPtr> out_;
    FramePtr frame_, filtered_;
    PacketPtr packet_;
    struct Held {
        FramePtr frame;
        int64_t sourceUs;
    };
    std::deque<Held> held_;  // pictures waiting for their subtitles

    // Clock: source time (µs of the program stream) to output time.
    bool anchored_ = false;
    int64_t anchorSource_ = 0;
    int64_t anchorOut_ = 0;
    int64_t startOut_ = 0;      // output time where reading (re)started
    int64_t dropBeforeUs_ = 0;  // after a seek: output before this is dropped
    bool waitKey_ = true;
    int64_t lastPicture_ = -1;              // in 1/rate
    int64_t expectedSourceUs_ = INT64_MIN;  // where the next picture should be; MIN: unknown
    int64_t endUs_ = INT64_MAX;             // the range's length
    uint32_t tailLeft_ = 0;                 // sectors still to read past the range
    bool inTail_ = false;
};

// ---------------------------------------------------------------- bytes

int TitleReader::ReadBytes(uint8_t* buf, int size) {
    // AVERROR_EXIT marks a stop by the caller. Pump returns that code as it is, whereas other
    // errors count as the end of the range and lead to a flush.
    if (interrupt_.callback && interrupt_.callback(interrupt_.opaque)) return AVERROR_EXIT;
    // The disc is read in whole sectors, so a buffer with less room than one sector is refused.
    const int room = size / int(dvddec::kSector);
    if (room < 1) return AVERROR(EINVAL);
    // All cells are read, and what follows is the tail. It is left out when the opening still has
    // no picture, since that picture must come from the first chapter.
    if (cell_ >= play_.cells.size() && tailLeft_ > 0 && !(opening_ && width_ == 0)) {
        // Set as soon as tail bytes are read, while pictures of the range may still be inside the
        // decoder. That is why VideoFrame and EmitSamples also compare times with endUs_ and do
        // not drop everything.
        inTail_ = true;
        int count = int(std::min<uint32_t>({uint32_t(room), tailLeft_, uint32_t(kChunkSectors)}));
        ssize_t got = DVDReadBlocks(vobs_.get(), int(sector_), size_t(count), buf);
        // The tail is an extra, so an unreadable spot ends it and is not skipped.
        if (got <= 0) return AVERROR_EOF;
        sector_ += uint32_t(got);
        tailLeft_ -= std::min(tailLeft_, uint32_t(got));
        return int(got * dvddec::kSector);
    }
    while (cell_ < play_.cells.size()) {
        if (interrupt_.callback && interrupt_.callback(interrupt_.opaque)) return AVERROR_EXIT;
        // These limits hold until the first picture sets width_. The end-of-file answer makes Pump
        // flush, which can still bring out a picture the decoder was holding.
        if (opening_ && width_ == 0 &&
            (cell_ > openLastCell_ || openBytes_ > kOpenBytes ||
             std::chrono::steady_clock::now() - openStarted_ > kOpenTime))
            return AVERROR_EOF;
        const dvddec::PlayCell& cell = play_.cells[cell_];
        // lastSector belongs to the cell. A cell of sectors 100 to 163 is read as 32 and 32, which
        // leaves sector_ at 164 and moves on to the next cell.
        if (sector_ > cell.lastSector) {
            if (++cell_ < play_.cells.size()) sector_ = play_.cells[cell_].firstSector;
            // This call goes one level deep at most: with no cells left it reads the tail or
            // returns the end of file.
            if (cell_ >= play_.cells.size()) return ReadBytes(buf, size);  // the tail
            continue;
        }
        // A read stops at the cell's end because the next cell may begin somewhere else on the
        // disc.
        int count = int(std::min<uint32_t>(uint32_t(room), cell.lastSector - sector_ + 1));
        count = std::min(count, kChunkSectors);
        ssize_t got = DVDReadBlocks(vobs_.get(), int(sector_), size_t(count), buf);
        if (got > 0) {
            sector_ += uint32_t(got);
            openBytes_ += got * int64_t(dvddec::kSector);
            // A good read ends the run of failures, so the next bad spot starts again with a short
            // skip.
            skipRun_ = kChunkSectors;
            return int(got * dvddec::kSector);
        }
        // Unreadable: skip ahead, twice as far after each failure in a row
        // (a scratch is read around, not sector by sector); the demuxer
        // finds the next pack.
        uint32_t skip = std::min(skipRun_, cell.lastSector - sector_ + 1);
        // Failures in a row skip 32, 64, 128 sectors and so on up to 1024. Cutting the skip at the
        // cell's end keeps the next cell's start from being passed over.
        skipRun_ = std::min(skipRun_ * 2, kMaxSkipSectors);
        skipped_ += skip;
        sector_ += skip;
        // Skipped sectors count against the opening's byte limit too, so a badly damaged start is
        // given up and not crawled through.
        openBytes_ += skip * int64_t(dvddec::kSector);
    }
    return AVERROR_EOF;
}

bool TitleReader::OpenDemuxer(size_t cell, uint32_t sector) {
    ps_.reset();
    avio_.reset();
    videoIn_ = subtitleIn_ = -1;
    for (Lane& lane : lanes_) lane.in = -1;
    eof_ = false;
    cell_ = cell;
    sector_ = sector;
    inTail_ = false;
    tailLeft_ = play_.lastChapter < play_.chapterCount ? kTailSectors : 0;
    const int size = kChunkSectors * int(dvddec::kSector);
    AvMemoryPtr buffer(static_cast<uint8_t*>(av_malloc(size)));
    if (!buffer) return false;
    avio_.reset(avio_alloc_context(buffer.get(), size, 0, this, ReadBytesThunk, nullptr, nullptr));
    if (!avio_) return false;
    buffer.release();  // the context's now
    avio_->seekable = 0;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return false;
    raw->pb = avio_.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->interrupt_callback = interrupt_;
    if (avformat_open_input(&raw, "", av_find_input_format("mpeg"), nullptr) < 0) return false;
    ps_.reset(raw);
    return true;
}

// ---------------------------------------------------------------- open

bool TitleReader::Open(std::string& error) {
    if (loc_.audioChannels <= 0) loc_.audioId = kNoAudioId;
    wantAudio_ = loc_.audioId != kNoAudioId;
    if (wantAudio_) {
        lanes_.emplace_back().id = loc_.audioId;
        for (int id : loc_.moreAudioIds)
            if (id != kNoAudioId && std::none_of(lanes_.begin(), lanes_.end(),
                                                 [id](const Lane& l) { return l.id == id; }))
                lanes_.emplace_back().id = id;
    }
    if (std::string problem = dvddec::DiscSourceProblem(loc_.path); !problem.empty()) {
        error = "dvd: " + loc_.path + " " + problem;
        return false;
    }
    disc_.reset(DVDOpen2(nullptr, &kSilent, loc_.path.c_str()));
    if (!disc_) {
        error = "dvd: cannot open " + loc_.path;
        return false;
    }
    dvddec::InfoFiles files(disc_.get());
    auto play = dvddec::DescribePlay(files.Source(), loc_.title, loc_.fromChapter, loc_.toChapter);
    if (!play) {
        error = "dvd: title " + std::to_string(loc_.title) + ", chapters " +
                std::to_string(loc_.fromChapter) + "-" + std::to_string(loc_.toChapter) +
                ": not described by the disc's IFO tables";
        return false;
    }
    play_ = *play;
    endUs_ = std::llround(play_.seconds * AV_TIME_BASE);
    double at = 0;
    for (const auto& cell : play_.cells) {
        cellStart_.push_back(at);
        at += cell.seconds;
    }
    vobs_.reset(DVDOpenFile(disc_.get(), play_.titleSet, DVD_READ_TITLE_VOBS));
    if (!vobs_) {
        error = "dvd: cannot open the video files of title " + std::to_string(loc_.title);
        return false;
    }
    frame_ = MakeFrame();
    filtered_ = MakeFrame();
    packet_ = MakePacket();
    if (!frame_ || !filtered_ || !packet_) {
        error = "dvd: out of memory";
        return false;
    }
    if (!OpenDemuxer(0, play_.cells[0].firstSector)) {
        error = "dvd: cannot read title " + std::to_string(loc_.title);
        return false;
    }

    // The first picture (and, when asked for, the audio stream) must come
    // from the first chapter, quickly.
    opening_ = true;
    openStarted_ = std::chrono::steady_clock::now();
    openLastCell_ = 0;
    while (openLastCell_ + 1 < play_.cells.size() &&
           play_.cells[openLastCell_ + 1].chapter == loc_.fromChapter)
        ++openLastCell_;
    while (!eof_ && (width_ == 0 || !pulldownKnown_ || (wantAudio_ && !AllLanesFound()))) {
        int ret = Pump();
        if (ret == AVERROR_EXIT) {
            error = "dvd: stopped";
            return false;
        }
        if (ret < 0) break;
        if (width_ > 0 && pulldownKnown_ && wantAudio_ && !AllLanesFound() &&
            lastPicture_ >= av_rescale_q(1000000, AV_TIME_BASE_Q, av_inv_q(rate_)))
            break;  // a second of pictures without the audio stream: none
    }
    if (width_ > 0 && !pulldownKnown_) SettlePulldown();
    opening_ = false;
    if (width_ == 0) {
        error = "dvd: title " + std::to_string(loc_.title) + ", chapter " +
                std::to_string(loc_.fromChapter) + ": no picture can be read";
        return false;
    }
    // The lanes found get the output's audio streams, in the order asked.
    int next = 1;
    for (Lane& lane : lanes_)
        if (lane.has) lane.outIndex = next++;
    if (next == 1) wantAudio_ = false;
    return true;
}

bool TitleReader::AllLanesFound() const {
    return std::all_of(lanes_.begin(), lanes_.end(), [](const Lane& l) { return l.has; });
}

TitleReader::Lane* TitleReader::LaneOf(int programStream) {
    for (Lane& lane : lanes_)
        if (lane.in >= 0 && lane.in == programStream) return &lane;
    return nullptr;
}

void TitleReader::DeclareStreams(AVFormatContext* s) {
    const int64_t durationUs = std::llround(play_.seconds * AV_TIME_BASE);
    int64_t sectors = 0;
    for (const auto& cell : play_.cells) sectors += int64_t(cell.lastSector - cell.firstSector) + 1;
    const int64_t bitRate =
        play_.seconds > 0 ? int64_t(double(sectors) * dvddec::kSector * 8 / play_.seconds) : 0;
    s->duration = durationUs;
    s->start_time = 0;
    s->bit_rate = bitRate;
    s->ctx_flags = 0;

    AVStream* v = avformat_new_stream(s, nullptr);
    v->id = 0x1e0;
    v->time_base = av_inv_q(outRate_);
    v->avg_frame_rate = outRate_;
    v->r_frame_rate = outRate_;
    v->sample_aspect_ratio = sar_;
    v->start_time = 0;
    v->duration = av_rescale_q(durationUs, AV_TIME_BASE_Q, v->time_base);
    AVCodecParameters* vp = v->codecpar;
    vp->codec_type = AVMEDIA_TYPE_VIDEO;
    vp->codec_id = AV_CODEC_ID_RAWVIDEO;
    vp->format = pixFmt_;
    vp->width = width_;
    vp->height = height_;
    vp->sample_aspect_ratio = sar_;
    int64_t audioBitRate = 0;
    for (const Lane& lane : lanes_)
        if (lane.has) audioBitRate += lane.bitRate;
    vp->bit_rate = std::max<int64_t>(0, bitRate - audioBitRate);
    vp->field_order = AV_FIELD_PROGRESSIVE;

    // The range's chapters, numbered as on the disc, from the cells' times.
    double at = 0;
    int chapter = 0;
    for (const auto& cell : play_.cells) {
        if (cell.chapter != chapter) {
            if (chapter && s->nb_chapters)
                s->chapters[s->nb_chapters - 1]->end = std::llround(at * 1000);
            chapter = cell.chapter;
            // Out of memory: the title still reads, without the rest of its chapters.
            if (!AddChapter(s, chapter, 1, 1000, std::llround(at * 1000), durationUs / 1000,
                            nullptr))
                break;
        }
        at += cell.seconds;
    }

    for (const Lane& lane : lanes_) {
        if (!lane.has) continue;
        AVStream* a = avformat_new_stream(s, nullptr);
        a->id = lane.id;
        a->time_base = AVRational{1, kOutputRate};
        a->start_time = 0;
        a->duration = av_rescale_q(durationUs, AV_TIME_BASE_Q, a->time_base);
        AVCodecParameters* ap = a->codecpar;
        ap->codec_type = AVMEDIA_TYPE_AUDIO;
        ap->codec_id = AV_CODEC_ID_PCM_S16LE;
        ap->format = AV_SAMPLE_FMT_S16;
        ap->sample_rate = kOutputRate;
        av_channel_layout_copy(&ap->ch_layout, &lane.outLayout);
        ap->bits_per_coded_sample = 16;
        ap->block_align = 2 * lane.outLayout.nb_channels;
        ap->bit_rate = lane.bitRate;
    }

    if (loc_.keepSubtitle && loc_.subtitleId != kNoSubtitleId) {
        AVStream* sub = avformat_new_stream(s, nullptr);
        sub->id = loc_.subtitleId;
        sub->time_base = AV_TIME_BASE_Q;
        sub->start_time = 0;
        AVCodecParameters* sp = sub->codecpar;
        sp->codec_type = AVMEDIA_TYPE_SUBTITLE;
        sp->codec_id = AV_CODEC_ID_DVD_SUBTITLE;
        sp->width = width_;
        sp->height = height_;
        // The picture size and the colours, as a VobSub index file gives them.
        const std::string header = SubtitleHeader();
        sp->extradata =
            static_cast<uint8_t*>(av_mallocz(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (sp->extradata) {
            std::memcpy(sp->extradata, header.data(), header.size());
            sp->extradata_size = int(header.size());
        }
        subtitleOut_ = sub->index;
    }
}

std::string TitleReader::SubtitleHeader() const {
    std::string header = "size: " + std::to_string(width_) + "x" + std::to_string(height_) + "\n";
    std::string palette = PaletteOption();
    if (palette.empty()) return header;
    for (size_t comma = palette.find(','); comma != std::string::npos;
         comma = palette.find(',', comma + 2))
        palette.insert(comma + 1, " ");
    return header + "palette: " + palette + "\n";
}

// ---------------------------------------------------------------- decoding

CodecContextPtr TitleReader::OpenDecoder(const AVStream* st, AVDictionary** options) {
    // Null means the decoder could not be found or opened. TakeStream then leaves the stream's
    // index at -1, so a later packet of that stream tries again.
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return nullptr;
    // avcodec_decode_subtitle2 uses this time base to give a subtitle's time in microseconds.
    // DecodeSubtitle drops subtitles that have no time.
    ctx->pkt_timebase = st->time_base;
    if (avcodec_open2(ctx.get(), codec, options) < 0) return nullptr;
    return ctx;
}

std::string TitleReader::PaletteOption() const {
    std::string text;
    bool any = false;
    for (uint32_t entry : play_.palette) {
        // An entry holds Y, Cr and Cb from the high byte to the low one, and the decoder's option
        // wants a comma-separated list of RGB in hex. The entry 0x108080 has neutral colour and Y
        // 16, so it becomes "101010".
        double y = (entry >> 16) & 0xff, cr = (entry >> 8) & 0xff, cb = entry & 0xff;
        auto clip = [](double c) { return int(std::clamp(std::lround(c), 0L, 255L)); };
        int r = clip(y + 1.402 * (cr - 128));
        int g = clip(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128));
        int b = clip(y + 1.772 * (cb - 128));
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", r, g, b);
        text += (text.empty() ? "" : ",") + std::string(hex);
        any |= entry != 0;
    }
    // A palette with nothing but zero entries counts as absent, and TakeStream then sets no
    // option.
    return any ? text : std::string();
}

// The program stream's streams appear as their packets come.
void TitleReader::TakeStream(AVStream* st) {
    const int index = st->index;
    const AVMediaType type = st->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO && videoIn_ < 0) {
        DictPtr options;
        av_dict_set(DictSlot(options), "threads", "auto", 0);
        videoDec_ = OpenDecoder(st, DictSlot(options));
        if (videoDec_) videoIn_ = index;
    } else if (type == AVMEDIA_TYPE_AUDIO && wantAudio_) {
        for (Lane& lane : lanes_) {
            if (lane.in >= 0 || (st->id & 0xff) != lane.id) continue;
            lane.dec = OpenDecoder(st, nullptr);
            if (lane.dec) lane.in = index;
        }
    } else if (type == AVMEDIA_TYPE_SUBTITLE && subtitleIn_ < 0 &&
               loc_.subtitleId != kNoSubtitleId && st->id == loc_.subtitleId) {
        if (loc_.keepSubtitle) {
            subtitleIn_ = index;
            return;
        }
        DictPtr options;
        std::string palette = PaletteOption();
        if (!palette.empty()) av_dict_set(DictSlot(options), "palette", palette.c_str(), 0);
        CodecContextPtr decoder = OpenDecoder(st, DictSlot(options));
        if (decoder) {
            painter_ = std::make_unique<SubtitlePainter>(std::move(decoder));
            subtitleIn_ = index;
        }
    }
}

int TitleReader::Pump() {
    if (eof_) return AVERROR_EOF;
    int ret = av_read_frame(ps_.get(), packet_.get());
    if (ret == AVERROR_EXIT) return ret;
    if (ret < 0) {
        // The end of the range (or of what can be read of it).
        Flush();
        eof_ = true;
        return AVERROR_EOF;
    }
    AVStream* st = ps_->streams[packet_->stream_index];
    if (packet_->stream_index != videoIn_ && !LaneOf(packet_->stream_index) &&
        packet_->stream_index != subtitleIn_)
        TakeStream(st);
    if (packet_->stream_index == videoIn_) {
        // The clock starts at the first picture read (the decoder shows it
        // a little later; sound read meanwhile keeps its place).
        if (!anchored_ && packet_->pts != AV_NOPTS_VALUE) {
            OutputUs(av_rescale_q(packet_->pts, st->time_base, AV_TIME_BASE_Q));
            for (Lane& lane : lanes_) {
                while (!lane.early.empty()) {
                    FramePtr early = std::move(lane.early.front());
                    lane.early.pop_front();
                    AudioFrame(lane, early.get());
                }
            }
            while (!earlySubtitles_.empty()) {
                PacketPtr early = std::move(earlySubtitles_.front());
                earlySubtitles_.pop_front();
                KeepSubtitle(early.get());
            }
        }
        DecodeVideo(packet_.get());
    } else if (Lane* lane = LaneOf(packet_->stream_index))
        DecodeAudio(*lane, packet_.get());
    else if (packet_->stream_index == subtitleIn_)
        DecodeSubtitle(packet_.get());
    av_packet_unref(packet_.get());
    return 0;
}

void TitleReader::Flush() {
    if (videoDec_) DecodeVideo(nullptr);
    for (Lane& lane : lanes_)
        if (lane.dec && lane.in >= 0) DecodeAudio(lane, nullptr);
    while (!held_.empty()) {
        Held h = std::move(held_.front());
        held_.pop_front();
        Deliver(h.frame.get(), h.sourceUs);
    }
    if (!pulldownKnown_ && width_ > 0) SettlePulldown();
    ReleaseUndecided();
    if (deinterlace_) {
        try {
            deinterlace_->Close();
            while (deinterlace_->Pull(filtered_.get()) >= 0) Deinterlaced(filtered_.get());
        } catch (const TaskFailure& failure) {
            Log(LogLevel::Warning, "dvd: " + failure.text);
        }
        deinterlace_.reset();
    }
    for (Lane& lane : lanes_) {
        if (!lane.swr) continue;
        // What the resampler still holds.
        uint8_t* data[1] = {nullptr};
        int room = swr_get_out_samples(lane.swr.get(), 0);
        if (room > 0) {
            std::vector<uint8_t> buffer(size_t(room) * 2 * lane.outLayout.nb_channels);
            data[0] = buffer.data();
            int got = swr_convert(lane.swr.get(), data, room, nullptr, 0);
            if (got > 0) EmitSamples(lane, data, got);
        }
    }
}

// A null packet tells the decoder that no more will come, and the loop then collects the pictures
// it was holding back. Emptying the decoder after each packet also keeps it ready to accept the
// next one.
void TitleReader::DecodeVideo(const AVPacket* pkt) {
    if (avcodec_send_packet(videoDec_.get(), pkt) < 0 && pkt) return;  // damaged: skipped
    while (avcodec_receive_frame(videoDec_.get(), frame_.get()) >= 0) {
        VideoFrame(frame_.get());
        av_frame_unref(frame_.get());
    }
}

void TitleReader::DecodeAudio(Lane& lane, const AVPacket* pkt) {
    if (pkt && lane.bitRate == 0) lane.bitRate = ps_->streams[lane.in]->codecpar->bit_rate;
    if (avcodec_send_packet(lane.dec.get(), pkt) < 0 && pkt) return;
    while (avcodec_receive_frame(lane.dec.get(), frame_.get()) >= 0) {
        if (lane.bitRate == 0) lane.bitRate = lane.dec->bit_rate;
        AudioFrame(lane, frame_.get());
        av_frame_unref(frame_.get());
    }
}

void TitleReader::DecodeSubtitle(AVPacket* pkt) {
    if (painter_)
        painter_->Take(pkt);
    else
        KeepSubtitle(pkt);
}

// A kept subtitle goes out as it is, on the pictures' clock.
void TitleReader::KeepSubtitle(const AVPacket* pkt) {
    if (pkt->pts == AV_NOPTS_VALUE) return;
    if (!anchored_) {
        if (earlySubtitles_.size() < kEarlySubtitles)
            if (PacketPtr early{av_packet_clone(pkt)}) earlySubtitles_.push_back(std::move(early));
        return;
    }
    const AVRational tb = ps_->streams[subtitleIn_]->time_base;
    const int64_t outUs = OutputUs(av_rescale_q(pkt->pts, tb, AV_TIME_BASE_Q));
    if (outUs < dropBeforeUs_ || (inTail_ && outUs >= endUs_)) return;
    PacketPtr copy{av_packet_clone(pkt)};
    if (!copy) return;
    copy->stream_index = kSubtitlePacket;
    copy->pts = copy->dts = outUs;
    copy->duration = 0;
    copy->pos = -1;
    copy->flags |= AV_PKT_FLAG_KEY;
    out_.push_back(std::move(copy));
}

// Paints the subtitles shown at `sourceUs` onto a 4:2:0 picture.
void TitleReader::Paint(AVFrame* frame, int64_t sourceUs) {
    if (painter_) painter_->PaintOnto(frame, sourceUs);
}

// Source times follow the program stream's clock; a jump (a new cell with
// its own clock, skipped damage) restarts the clock where output stands.
int64_t TitleReader::OutputUs(int64_t sourceUs) {
    // The first time seen after opening or seeking becomes the anchor. If reading restarts at 60
    // seconds and the first source time is 500 seconds, a source time of 502 comes out at 62.
    if (!anchored_) {
        anchored_ = true;
        anchorSource_ = sourceUs;
        anchorOut_ = startOut_;
    }
    return sourceUs - anchorSource_ + anchorOut_;
}

void TitleReader::VideoFrame(AVFrame* frame) {
    if (waitKey_ && !frame->key_frame && frame->pict_type != AV_PICTURE_TYPE_I) return;
    waitKey_ = false;
    const AVRational tb = ps_->streams[videoIn_]->time_base;
    const int64_t frameUs = av_rescale_q(1, av_inv_q(rate_), AV_TIME_BASE_Q);
    int64_t ts = frame->best_effort_timestamp;
    int64_t sourceUs = ts != AV_NOPTS_VALUE             ? av_rescale_q(ts, tb, AV_TIME_BASE_Q)
                       : expectedSourceUs_ != INT64_MIN ? expectedSourceUs_
                                                        : 0;
    if (anchored_ && expectedSourceUs_ != INT64_MIN &&
        std::llabs(sourceUs - expectedSourceUs_) > kClockJumpUs) {
        anchorSource_ = sourceUs;
        anchorOut_ = av_rescale_q(lastPicture_ + 1, av_inv_q(rate_), AV_TIME_BASE_Q);
    }
    // A picture that repeats a field lasts half a picture longer.
    expectedSourceUs_ = sourceUs + frameUs + frameUs * std::max(frame->repeat_pict, 0) / 2;
    int64_t outUs = OutputUs(sourceUs);
    if (outUs + frameUs / 2 < dropBeforeUs_) return;
    if (inTail_ && outUs + frameUs / 2 > endUs_) return;
    if (width_ == 0) {
        width_ = frame->width;
        height_ = frame->height;
        pixFmt_ = AVPixelFormat(frame->format);
        sar_ = frame->sample_aspect_ratio;
        if (videoDec_->framerate.num > 0 && videoDec_->framerate.den > 0)
            rate_ = videoDec_->framerate;
        else
            rate_ = height_ == 480 || height_ == 240 ? AVRational{30000, 1001} : AVRational{25, 1};
        // Only NTSC video carries 3:2 pulled-down film.
        const bool ntsc = av_cmp_q(rate_, AVRational{30000, 1001}) == 0;
        film_ = loc_.detelecine && ntsc;
        outRate_ = rate_;
        pulldownKnown_ = !ntsc;
    }
    if (frame->width != width_ || frame->height != height_ || frame->format != pixFmt_)
        return;  // a stray picture of another shape: the stream's shape is fixed
    if (!pulldownKnown_) {
        // Film coded as 23.976 fps pictures flagged to repeat a field (soft
        // pulldown) decodes whole already: its pictures only need the
        // film's times, never a repeated picture. It shows within a cycle.
        if (frame->repeat_pict > 0) softPulldown_ = true;
        if (softPulldown_ || ++watched_ >= kPulldownWatch) SettlePulldown();
    }
    int64_t index = av_rescale_q(outUs, AV_TIME_BASE_Q, av_inv_q(rate_));
    if (index <= lastPicture_) index = lastPicture_ + 1;
    frame->pts = index;
    lastPicture_ = index;
    if (loc_.subtitleId == kNoSubtitleId) {
        Deliver(frame, sourceUs);
        return;
    }
    FramePtr held(av_frame_clone(frame));
    if (!held) return;
    held_.push_back({std::move(held), sourceUs});
    while (held_.size() > kPaintDelay) {
        Held h = std::move(held_.front());
        held_.pop_front();
        Deliver(h.frame.get(), h.sourceUs);
    }
}

void TitleReader::Deliver(AVFrame* frame, int64_t sourceUs) {
    Paint(frame, sourceUs);
    if (!pulldownKnown_) {
        // Their rate is not known yet: they wait (out of memory: lost).
        if (FramePtr held{av_frame_clone(frame)}) undecided_.push_back(std::move(held));
        return;
    }
    ReleaseUndecided();
    Restore(frame);
}

// Soft pulldown, or film restored from hard pulldown, gives the film's rate.
void TitleReader::SettlePulldown() {
    pulldownKnown_ = true;
    outRate_ = softPulldown_ || film_ ? AVRational{24000, 1001} : rate_;
}

// The pictures that waited go on as the pulldown found asks.
void TitleReader::ReleaseUndecided() {
    while (!undecided_.empty()) {
        FramePtr f = std::move(undecided_.front());
        undecided_.pop_front();
        Restore(f.get());
    }
}

void TitleReader::Restore(AVFrame* frame) {
    // Softly pulled-down film is whole already.
    if ((!loc_.deinterlace && !film_) || filterFailed_ || softPulldown_) {
        EmitAsIs(frame);
        return;
    }
    try {
        if (!deinterlace_) {
            char args[256];
            std::snprintf(args, sizeof args,
                          "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:frame_rate=%d/%d:"
                          "pixel_aspect=%d/%d",
                          width_, height_, int(pixFmt_), rate_.den, rate_.num, rate_.num, rate_.den,
                          std::max(sar_.num, 0), std::max(sar_.den, 1));
            // Field matching weaves each film frame together again, what it
            // cannot match is deinterlaced, decimate drops the one picture
            // of five that repeats.
            const char* chain = film_ ? "fieldmatch=order=auto:combmatch=full,"
                                        "yadif=mode=send_frame:parity=auto:deint=interlaced,"
                                        "decimate"
                                      : "yadif=mode=send_frame:parity=auto:deint=all";
            deinterlace_.emplace(false, args, chain, "", "", "1");
        }
        deinterlace_->Push(frame, frame->pts + 1);
        while (deinterlace_->Pull(filtered_.get()) >= 0) Deinterlaced(filtered_.get());
    } catch (const TaskFailure& failure) {
        Log(LogLevel::Warning, "dvd: " + failure.text);
        deinterlace_.reset();
        filterFailed_ = true;  // not tried again for every picture
        EmitAsIs(frame);
    }
}

// A picture that no filter changed, at the rate handed out. Of pictures
// of hard pulldown that no filter restores, those that fall on a film
// frame already handed out are left out, so the pictures keep their times.
void TitleReader::EmitAsIs(AVFrame* frame) {
    if (outRate_.num != rate_.num || outRate_.den != rate_.den) {
        int64_t index = av_rescale_q(frame->pts, av_inv_q(rate_), av_inv_q(outRate_));
        if (index <= lastOut_) {
            if (!softPulldown_) return;
            index = lastOut_ + 1;  // each of soft film's pictures is a film frame
        }
        frame->pts = index;
    }
    EmitPicture(frame);
}

// yadif counts in half pictures, decimate in the stream's; back to the
// pictures handed out.
void TitleReader::Deinterlaced(AVFrame* frame) {
    int64_t index = av_rescale_q(frame->pts, deinterlace_->TimeBase(), av_inv_q(outRate_));
    if (index <= lastOut_) index = lastOut_ + 1;
    frame->pts = index;
    EmitPicture(frame);
    av_frame_unref(frame);
}

void TitleReader::EmitPicture(AVFrame* frame) {
    if (width_ == 0) return;
    lastOut_ = frame->pts;
    int size = av_image_get_buffer_size(pixFmt_, width_, height_, 1);
    PacketPtr pkt = MakePacket();
    if (size <= 0 || !pkt || av_new_packet(pkt.get(), size) < 0) return;
    av_image_copy_to_buffer(pkt->data, size, frame->data, frame->linesize, pixFmt_, width_, height_,
                            1);
    pkt->stream_index = 0;
    pkt->pts = pkt->dts = frame->pts;
    pkt->duration = 1;
    pkt->flags |= AV_PKT_FLAG_KEY;
    out_.push_back(std::move(pkt));
}

void TitleReader::AudioFrame(Lane& lane, AVFrame* frame) {
    if (!wantAudio_) return;
    if (!lane.has) {
        // Found after the open: the title's streams are declared already.
        if (!opening_) return;
        lane.has = true;
        av_channel_layout_default(&lane.outLayout, std::clamp(loc_.audioChannels, 1, 2));
    }
    if (!lane.swr || frame->sample_rate != lane.swrRate || frame->format != lane.swrFormat ||
        av_channel_layout_compare(&frame->ch_layout, &lane.swrLayout) != 0) {
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &frame->ch_layout);
        SwrContext* raw = nullptr;
        int ret =
            swr_alloc_set_opts2(&raw, &lane.outLayout, AV_SAMPLE_FMT_S16, kOutputRate, &in,
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        lane.swr.reset(raw);
        if (ret < 0 || swr_init(lane.swr.get()) < 0) {
            lane.swr.reset();
            return;
        }
        lane.swrRate = frame->sample_rate;
        lane.swrFormat = frame->format;
        av_channel_layout_uninit(&lane.swrLayout);
        av_channel_layout_copy(&lane.swrLayout, &frame->ch_layout);
    }
    // Audio keeps the pictures' clock; before the first picture it waits.
    if (!anchored_) {
        if (lane.early.size() < kEarlyAudio)
            if (FramePtr early{av_frame_clone(frame)}) lane.early.push_back(std::move(early));
        return;
    }
    const AVRational tb = ps_->streams[lane.in]->time_base;
    int64_t ts = frame->best_effort_timestamp;
    if (ts != AV_NOPTS_VALUE) {
        int64_t outUs = OutputUs(av_rescale_q(ts, tb, AV_TIME_BASE_Q));
        int64_t at = av_rescale_q(outUs, AV_TIME_BASE_Q, AVRational{1, kOutputRate});
        // Past the range only the sound that continues it counts.
        if (inTail_ && lane.started && std::llabs(at - lane.nextSamples) > kOutputRate / 10) return;
        // Within half a second the sound runs on without a gap; further
        // off (damage, a new clock) it follows the pictures.
        if (!lane.started || std::llabs(at - lane.nextSamples) > kOutputRate / 2)
            lane.nextSamples = at;
        lane.started = true;
    }
    int room = swr_get_out_samples(lane.swr.get(), frame->nb_samples);
    if (room <= 0) return;
    std::vector<uint8_t> buffer(size_t(room) * 2 * lane.outLayout.nb_channels);
    uint8_t* data[1] = {buffer.data()};
    int got = swr_convert(lane.swr.get(), data, room,
                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got > 0) EmitSamples(lane, data, got);
}

void TitleReader::EmitSamples(Lane& lane, const uint8_t* const* data, int count) {
    const int bytesPerSample = 2 * lane.outLayout.nb_channels;
    int64_t start = lane.nextSamples;
    lane.nextSamples += count;
    // After a seek, the sound before the target is left out.
    int64_t first = av_rescale_q(dropBeforeUs_, AV_TIME_BASE_Q, AVRational{1, kOutputRate});
    int skip = int(std::clamp<int64_t>(first - start, 0, count));
    if (inTail_) {
        int64_t end = av_rescale_q(endUs_, AV_TIME_BASE_Q, AVRational{1, kOutputRate});
        count = int(std::clamp<int64_t>(end - start, 0, count));
    }
    if (skip >= count) return;
    PacketPtr pkt = MakePacket();
    if (!pkt || av_new_packet(pkt.get(), (count - skip) * bytesPerSample) < 0) return;
    std::memcpy(pkt->data, data[0] + size_t(skip) * bytesPerSample,
                size_t(count - skip) * bytesPerSample);
    pkt->stream_index = 1 + int(&lane - &lanes_.front());
    pkt->pts = pkt->dts = start + skip;
    pkt->duration = count - skip;
    pkt->flags |= AV_PKT_FLAG_KEY;
    out_.push_back(std::move(pkt));
}

// ---------------------------------------------------------------- output

int TitleReader::Read(AVPacket* pkt) {
    for (;;) {
        while (!out_.empty()) {
            PacketPtr next = std::move(out_.front());
            out_.pop_front();
            if (next->stream_index == kSubtitlePacket) {
                if (subtitleOut_ < 0) continue;
                next->stream_index = subtitleOut_;
            } else if (next->stream_index >= 1) {
                // A lane's samples as the stream of the lanes found.
                const size_t lane = size_t(next->stream_index - 1);
                if (!wantAudio_ || lane >= lanes_.size() || lanes_[lane].outIndex < 0) continue;
                next->stream_index = lanes_[lane].outIndex;
            }
            av_packet_move_ref(pkt, next.get());
            return 0;
        }
        int ret = Pump();
        if (ret == AVERROR_EXIT) return ret;
        if (ret == AVERROR_EOF && out_.empty()) return AVERROR_EOF;
    }
}

int TitleReader::Seek(int64_t targetUs) {
    targetUs = std::clamp<int64_t>(targetUs, 0, std::llround(play_.seconds * AV_TIME_BASE));
    const double target = double(targetUs) / AV_TIME_BASE;
    size_t cell = 0;
    while (cell + 1 < play_.cells.size() && cellStart_[cell + 1] <= target) ++cell;
    const dvddec::PlayCell& c = play_.cells[cell];
    uint32_t sector = c.firstSector;
    double landing = cellStart_[cell];
    // Far into a long cell: start proportionally closer, a little early.
    double into = target - kSeekLead - cellStart_[cell];
    if (into > 0 && c.seconds > 0) {
        double part = std::min(into / c.seconds, 1.0);
        sector = c.firstSector + uint32_t(part * double(c.lastSector - c.firstSector));
        landing = cellStart_[cell] + part * c.seconds;
    }
    out_.clear();
    held_.clear();
    undecided_.clear();
    earlySubtitles_.clear();
    expectedSourceUs_ = INT64_MIN;
    deinterlace_.reset();
    videoDec_.reset();
    for (Lane& lane : lanes_) {
        lane.early.clear();
        lane.started = false;
        lane.swr.reset();
        lane.dec.reset();
        lane.in = -1;
        lane.nextSamples = 0;
    }
    painter_.reset();
    anchored_ = false;
    waitKey_ = true;
    startOut_ = std::llround(landing * AV_TIME_BASE);
    dropBeforeUs_ = targetUs;
    lastPicture_ = av_rescale_q(targetUs, AV_TIME_BASE_Q, av_inv_q(rate_)) - 1;
    lastOut_ = av_rescale_q(targetUs, AV_TIME_BASE_Q, av_inv_q(outRate_)) - 1;
    if (!OpenDemuxer(cell, sector)) return AVERROR(EIO);
    return 0;
}

// ---------------------------------------------------------------- the demuxer

TitleReader* ReaderOf(AVFormatContext* s) { return static_cast<TitleReader*>(s->opaque); }

int ReadHeader(AVFormatContext* s) {
    ReaderOf(s)->DeclareStreams(s);
    return 0;
}

int ReadPacket(AVFormatContext* s, AVPacket* pkt) {
    // libavformat is C code and calls this function, so an exception must not pass through it; it
    // is logged and becomes an error code. ReadSeek does the same.
    try {
        return ReaderOf(s)->Read(pkt);
    } catch (const std::exception& e) {
        Log(LogLevel::Error, std::string("dvd: ") + e.what());
        return AVERROR(EIO);
    }
}

int ReadClose(AVFormatContext* s) {
    // Closing the input reaches this function, which ends the ownership that OpenDvdTitle handed
    // over.
    delete ReaderOf(s);
    s->opaque = nullptr;
    return 0;
}

int ReadSeek(AVFormatContext* s, int streamIndex, int64_t timestamp, int) {
    // An index that names no stream means the time is in microseconds, libav's default unit.
    AVRational tb = streamIndex >= 0 && unsigned(streamIndex) < s->nb_streams
                        ? s->streams[streamIndex]->time_base
                        : AV_TIME_BASE_Q;
    try {
        return ReaderOf(s)->Seek(av_rescale_q(timestamp, tb, AV_TIME_BASE_Q));
    } catch (const std::exception& e) {
        Log(LogLevel::Error, std::string("dvd: ") + e.what());
        return AVERROR(EIO);
    }
}

// Finds `key` as a whole field in a comma-separated list and reads its decimal value. On failure
// `value` is left alone, so a default set beforehand survives.
bool ReadNumber(const std::string& text, const std::string& key, int& value) {
    std::string field = key + "=";
    size_t at = 0;
    for (;;) {
        at = text.find(field, at);
        if (at == std::string::npos) return false;
        // The match must start a field: looking for "Title" skips the same letters at the end of a
        // longer name and searches on.
        if (at == 0 || text[at - 1] == ',') break;
        at += field.size();
    }
    const char* start = text.c_str() + at + field.size();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(start, &end, 10);
    // The number has to run up to a comma or the end of the text, so "3x" is refused, as is a
    // value that does not fit an int.
    if (end == start || errno != 0 || v < INT32_MIN || v > INT32_MAX || (*end && *end != ','))
        return false;
    value = int(v);
    return true;
}

}  // namespace

bool IsDvdLocator(const std::string& name) { return name.rfind(kPrefix, 0) == 0; }

bool ParseDvdLocator(const std::string& text, DvdLocator& locator, std::string& error) {
    if (!IsDvdLocator(text)) {
        error = "dvd: not an opendvd: locator";
        return false;
    }
    size_t bar = text.rfind("|Title=");
    if (bar == std::string::npos || bar <= kPrefix.size()) {
        error = "dvd: the locator names no disc and title";
        return false;
    }
    DvdLocator loc;
    loc.path = text.substr(kPrefix.size(), bar - kPrefix.size());
    std::string fields = text.substr(bar + 1);
    int deinterlace = 0;
    if (!ReadNumber(fields, "Title", loc.title) ||
        !ReadNumber(fields, "FromChapter", loc.fromChapter) ||
        !ReadNumber(fields, "ToChapter", loc.toChapter)) {
        error = "dvd: the locator lacks its title or chapters";
        return false;
    }
    // The choices default to the first audio track in stereo, no subtitle.
    if (!ReadNumber(fields, "AudioID", loc.audioId)) loc.audioId = 0x80;
    ReadNumber(fields, "SubtitleID", loc.subtitleId);
    ReadNumber(fields, "AudioChannels", loc.audioChannels);
    ReadNumber(fields, "Deinterlace", deinterlace);
    // Further audio streams, "MoreAudioIDs=129+130", decoded alike.
    if (size_t at = fields.find("MoreAudioIDs="); at != std::string::npos) {
        std::string list = fields.substr(at + 13, fields.find(',', at) - at - 13);
        for (size_t from = 0; from < list.size();) {
            const size_t plus = std::min(list.find('+', from), list.size());
            const std::string part = list.substr(from, plus - from);
            char* end = nullptr;
            const long id = std::strtol(part.c_str(), &end, 10);
            if (part.empty() || *end || id <= 0 || id > 0xff) {
                error = "dvd: the locator's MoreAudioIDs are no stream numbers";
                return false;
            }
            loc.moreAudioIds.push_back(int(id));
            from = plus + 1;
        }
    }
    loc.deinterlace = deinterlace == 1;
    int detelecine = 0;
    ReadNumber(fields, "Detelecine", detelecine);
    loc.detelecine = detelecine == 1;
    int keepSubtitle = 0;
    ReadNumber(fields, "KeepSubtitle", keepSubtitle);
    loc.keepSubtitle = keepSubtitle == 1;
    if (loc.title < 1 || loc.fromChapter < 1 || loc.toChapter < loc.fromChapter) {
        error = "dvd: title " + std::to_string(loc.title) + ", chapters " +
                std::to_string(loc.fromChapter) + "-" + std::to_string(loc.toChapter) +
                " cannot be played";
        return false;
    }
    locator = loc;
    return true;
}

InputFormatPtr OpenDvdTitle(const std::string& text, std::string& error,
                            const AVIOInterruptCB* interrupt) {
    InitLibraries();
    DvdLocator locator;
    if (!ParseDvdLocator(text, locator, error)) return nullptr;
    auto reader = std::make_unique<TitleReader>(locator, interrupt);
    // Until the release further down the unique_ptr owns the reader, so an early return closes the
    // disc.
    if (!reader->Open(error)) return nullptr;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        error = "dvd: out of memory";
        return nullptr;
    }
    // The reader has its own copy for disc reads; this one lets libavformat notice a stop in the
    // outer context too.
    if (interrupt) raw->interrupt_callback = *interrupt;
    raw->opaque = reader.get();
    // From here the context owns the reader (ReadClose deletes it); a failed
    // open frees the context without calling ReadClose.
    int ret = avformat_open_input(&raw, text.c_str(), &kFormat, nullptr);
    if (ret < 0) {
        error = ComponentError("dvd", ret);
        return nullptr;
    }
    reader.release();
    return InputFormatPtr(raw);
}

}  // namespace media
