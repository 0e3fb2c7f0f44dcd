/*
 * Plays a file's picture and sound through one Session per open file. A demux thread fills two
 * packet queues, a video thread decodes and shows pictures when the clock reaches them, an audio
 * thread resamples sound into a buffer, and SDL's callback drains that buffer and sets the sound
 * clock the pictures follow. A seek is a request taken by the demux thread; it raises a serial
 * number, and what carries an older number is dropped along the way. Opening prepares the whole
 * session before its threads start, and closing aborts and joins them before the sound device and
 * the session go.
 */
#include "media/ffplayer.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "media/avlibs.h"
#include "media/avowners.h"
#include "media/displayturn.h"
#include "media/fftask_source.h"
#include "media/sdrpicture.h"
#include "media/streamfacts.h"

namespace media {
namespace {

// Marks a time as unknown. Test for it before doing arithmetic, as subtracting from it would
// overflow.
constexpr int64_t kNoTime = INT64_MIN;
// How far ahead of the clock the queues and the sound buffer reach.
constexpr size_t kMaxQueuedPackets = 96;
// Counts both queues together, whatever their packet counts.
constexpr size_t kMaxQueuedBytes = 16 * 1024 * 1024;
// For 48000 Hz stereo 16-bit sound, 192000 bytes a second, this comes to 48000 bytes.
constexpr int64_t kSoundBufferUs = 250000;
// A picture this late is not shown, unless nothing was shown for this long.
constexpr int64_t kMinLateUs = 20000;
constexpr int64_t kMustShowUs = 250000;
// A waiting seek gives up after this long rather than hang the window.
constexpr auto kSeekWaitLimit = std::chrono::seconds(10);

// Steady time, so a change of the system's date does not move the clocks. Only differences between
// two values mean anything.
int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A clock that runs from the last time it was set, and stands while paused.
class PlayClock {
public:
    // Valid while paused too: the time then stands at `pts` until the clock is let go.
    void Set(int64_t pts) {
        std::lock_guard lock(m_);
        pts_ = pts;
        stamp_ = NowUs();
    }
    void Invalidate() {
        std::lock_guard lock(m_);
        pts_ = kNoTime;
    }
    // Set to 2000000 and asked 300 ms later, a running clock gives 2300000. An unset one gives
    // kNoTime, paused or not.
    int64_t Get() const {
        std::lock_guard lock(m_);
        if (pts_ == kNoTime || paused_) return pts_;
        return pts_ + (NowUs() - stamp_);
    }
    void SetPaused(bool paused) {
        std::lock_guard lock(m_);
        // Pausing twice must not add the elapsed time a second time.
        if (paused == paused_) return;
        const int64_t now = NowUs();
        // Folds the time run so far into the base. Set to 1 s and paused 0.4 s later, the clock
        // stands at 1.4 s; restamping at the resume below keeps the length of the pause out of it.
        if (paused && pts_ != kNoTime) pts_ += now - stamp_;
        stamp_ = now;
        paused_ = paused;
    }

private:
    mutable std::mutex m_;
    int64_t pts_ = kNoTime;
    int64_t stamp_ = 0;
    bool paused_ = false;
};

// Carries either a packet, an end marker that makes the decoder give out what it still holds, or a
// flush marker that opens a new serial.
struct QueueItem {
    PacketPtr packet;  // null for the markers
    int serial = 0;
    bool eof = false;
    bool flush = false;
};

// Packets between the demux thread and one decoding thread. A flush marker
// starts a new serial: what the decoder held before a seek is dropped.
class PacketQueue {
public:
    // Does not wait for room; the demux thread keeps the queues short by asking QueuesFull before
    // it reads.
    void Put(QueueItem item) {
        {
            std::lock_guard lock(m_);
            // Counted before the move, which leaves `item` without its packet.
            if (item.packet) bytes_ += item.packet->size;
            items_.push_back(std::move(item));
        }
        cv_.notify_one();
    }
    // False means nothing was taken, after 20 ms or on abort, and the caller is to loop and look
    // again. The time limit also covers a Wake that comes just before the wait begins, since Wake
    // does not take the lock.
    bool Get(QueueItem& out, const std::atomic<bool>& abort) {
        std::unique_lock lock(m_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(20),
                          [&] { return !items_.empty() || abort; }))
            return false;
        if (abort || items_.empty()) return false;
        out = std::move(items_.front());
        items_.pop_front();
        if (out.packet) bytes_ -= out.packet->size;
        return true;
    }
    // Leaves the marker as the sole item, so the decoding thread meets it before the first packet
    // of the new serial.
    void Flush(int serial) {
        {
            std::lock_guard lock(m_);
            items_.clear();
            bytes_ = 0;
            QueueItem marker;
            marker.serial = serial;
            marker.flush = true;
            items_.push_back(std::move(marker));
        }
        cv_.notify_one();
    }
    void Wake() { cv_.notify_all(); }
    size_t Count() const {
        std::lock_guard lock(m_);
        return items_.size();
    }
    size_t Bytes() const {
        std::lock_guard lock(m_);
        return bytes_;
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<QueueItem> items_;
    size_t bytes_ = 0;
};

// Resampled sound waiting for the device, each chunk with its time.
class SoundBuffer {
public:
    struct Chunk {
        std::vector<uint8_t> data;
        // Bytes already taken from the front; Take moves it on when the device wants less than a
        // whole chunk.
        size_t offset = 0;
        int64_t pts = 0;  // µs of data[0]
        int serial = 0;
    };

    // Called before the audio thread and the device start, since the two values are read without
    // the lock.
    void Configure(int bytesPerSecond, int frameBytes) {
        bytesPerSecond_ = bytesPerSecond;
        frameBytes_ = frameBytes;
    }
    int BytesPerSecond() const { return bytesPerSecond_; }
    int FrameBytes() const { return frameBytes_; }

    // Blocks while the buffer holds enough; false when the wait was cut
    // short by `stop` (the chunk is dropped then).
    bool Push(Chunk chunk, const std::function<bool()>& stop) {
        std::unique_lock lock(m_);
        // The limit is tested before adding, so one chunk may carry the buffer past it.
        while (BufferedUs() > kSoundBufferUs) {
            if (stop()) return false;
            // The short wait makes `stop` get polled: it reads flags that change without a signal
            // on this condition.
            cv_.wait_for(lock, std::chrono::milliseconds(10));
        }
        buffered_ += chunk.data.size();
        chunks_.push_back(std::move(chunk));
        return true;
    }
    void Clear() {
        {
            std::lock_guard lock(m_);
            chunks_.clear();
            buffered_ = 0;
        }
        // Lets a Push that waits for room go on at once.
        cv_.notify_all();
    }
    void Wake() { cv_.notify_all(); }
    bool Empty() const {
        std::lock_guard lock(m_);
        return chunks_.empty();
    }
    // Copies up to `length` bytes of the current serial into `out`; the time
    // of the first byte taken, or kNoTime when nothing was taken.
    int64_t Take(uint8_t* out, size_t length, int serial, size_t& taken) {
        int64_t firstPts = kNoTime;
        taken = 0;
        {
            std::lock_guard lock(m_);
            while (taken < length && !chunks_.empty()) {
                Chunk& c = chunks_.front();
                // Sound from before a seek is thrown away here, and only the part not yet taken
                // still counts as buffered.
                if (c.serial != serial) {
                    buffered_ -= c.data.size() - c.offset;
                    chunks_.pop_front();
                    continue;
                }
                // The time of the first byte copied, not of the chunk. With 19200 bytes already
                // taken at 192000 bytes a second, it lies 100000 µs after the chunk's own time.
                if (firstPts == kNoTime)
                    firstPts = c.pts + static_cast<int64_t>(c.offset) * 1000000 / bytesPerSecond_;
                const size_t n = std::min(length - taken, c.data.size() - c.offset);
                std::memcpy(out + taken, c.data.data() + c.offset, n);
                c.offset += n;
                taken += n;
                buffered_ -= n;
                if (c.offset == c.data.size()) chunks_.pop_front();
            }
        }
        // Room may have come free, so a waiting Push looks again.
        cv_.notify_all();
        return firstPts;
    }

private:
    // Call with `m_` held. Before Configure it gives 0, which avoids a division by zero.
    int64_t BufferedUs() const {
        return bytesPerSecond_ > 0 ? static_cast<int64_t>(buffered_) * 1000000 / bytesPerSecond_
                                   : 0;
    }
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<Chunk> chunks_;
    size_t buffered_ = 0;
    int bytesPerSecond_ = 0;
    int frameBytes_ = 0;
};

// 32 bits, and a depth not listed, give BGRA.
AVPixelFormat PixelFormatFor(int bits) {
    switch (bits) {
        case 8:
            return AV_PIX_FMT_BGR8;
        case 15:
            return AV_PIX_FMT_RGB555LE;
        case 16:
            return AV_PIX_FMT_RGB565LE;
        case 24:
            return AV_PIX_FMT_BGR24;
        default:
            return AV_PIX_FMT_BGRA;
    }
}

// 15-bit pixels fill two bytes, where the plain division would give 1.
int BytesPerPixel(int bits) { return bits == 15 ? 2 : bits / 8; }

// Rows padded to four bytes, as device-independent bitmaps lay them out.
int DibStride(int width, int bits) { return ((width * (bits == 15 ? 16 : bits) + 31) / 32) * 4; }

void SizeBitmap(TFrameBitmap& b, int width, int height, int bits) {
    b.Width = width;
    b.Height = height;
    b.BitsPerPixel = bits;
    // Five pixels at 24 bits need 15 bytes and get a row of 16.
    b.Stride = DibStride(width, bits);
    b.Pixels.assign(static_cast<size_t>(b.Stride) * height, 0);
}

// Converts `frame` into `out` at width x height and `bits`, then turns it.
// HDR pictures are mapped to SDR first, through `sdr`.
bool ConvertFrame(const AVFrame* frame, int width, int height, int bits, const TTurn& turn,
                  SwsPtr& cache, TSdrMapper& sdr, TFrameBitmap& out) {
    if (!frame || frame->width <= 0 || frame->height <= 0 || width <= 0 || height <= 0)
        return false;
    // The size asked for is that of the upright picture. For a quarter turn to 1080x1920 the
    // picture is scaled to 1920x1080 first and turned afterwards.
    const bool swap = TurnSwapsSides(turn);
    const int w = swap ? height : width;
    const int h = swap ? width : height;
    // Comes before the scaler is set up, which takes its input size and format from the frame that
    // results.
    frame = sdr.Map(frame, w, h);
    // sws_getCachedContext either hands the old context back or frees it and makes a new one, so
    // ownership is released to it first and the result taken over again.
    cache.reset(sws_getCachedContext(
        cache.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w,
        h, PixelFormatFor(bits), SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!cache) return false;
    UseFrameColours(cache.get(), frame);
    TFrameBitmap scaled;
    SizeBitmap(scaled, w, h, bits);
    uint8_t* planes[4] = {scaled.Pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {scaled.Stride, 0, 0, 0};
    // BGR8 asks for a palette plane; a small one on the side keeps sws happy.
    uint8_t palette[1024];
    if (bits == 8) {
        planes[1] = palette;
        strides[1] = 4;
    }
    if (sws_scale(cache.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <=
        0)
        return false;
    // The same turn as the decoder's and the conversions' (mirrors too).
    TurnPixels(scaled.Width, scaled.Height, scaled.Stride, scaled.Pixels, BytesPerPixel(bits),
               turn);
    // `out` is written only on success; a failed conversion leaves it as it was.
    out = std::move(scaled);
    return true;
}

}  // namespace

// What the threads share with the player itself.
struct TFFPlayer::Shared {
    // Kept from 0 to 128, the range of SDL's mixer, where 128 is full volume.
    std::atomic<int> volume{128};
    std::atomic<bool> mute{false};
    std::atomic<TPlayState> state{TPlayState::psStop};
    // Compared with a session's id when a queued event runs. Sitting in the shared part, it can
    // still be read after that session is gone.
    std::atomic<int> liveSession{0};  // 0: nothing open
};

// The state of one open file. Open fills in the source, the decoders, the sizes and the device
// before it starts the threads, which then read them without a lock; what changes during play is
// atomic or has a mutex of its own.
struct TFFPlayer::Session {
    TFFPlayer* owner = nullptr;
    std::shared_ptr<Shared> shared;
    int id = 0;

    std::unique_ptr<InputSource> source;
    AVFormatContext* format = nullptr;  // owned by source
    // Set only once a decoder has been opened for the stream, and the same goes for `audioIndex`.
    int videoIndex = -1;
    int audioIndex = -1;
    CodecContextPtr video;
    CodecContextPtr audio;
    int64_t startTime = 0;  // µs, the container's clock at position 0
    // 0 when the container does not tell.
    int64_t duration = 0;
    TTurn turn;  // brings the pictures upright
    IPlayerSurface* surface = nullptr;
    int screenWidth = 0;
    int screenHeight = 0;

    PacketQueue videoQueue;
    PacketQueue audioQueue;
    SoundBuffer sound;
    // 0 means no sound is played: packets of the sound stream are then dropped and the system
    // clock leads.
    SDL_AudioDeviceID device = 0;
    int deviceRate = 0;
    int deviceChannels = 0;
    // Set by SDL's callback as samples go out, and made invalid by a seek until sound from the new
    // place is taken.
    PlayClock soundClock;
    // Leads when the sound clock has no time: in a file without sound, or between a seek and the
    // first new samples.
    PlayClock systemClock;

    std::atomic<bool> abort{false};
    std::atomic<bool> paused{false};
    // Raised by the demux thread at a seek. The other threads compare it with the number their
    // data carries to notice that the data is stale.
    std::atomic<int> serial{0};
    std::mutex pauseMutex;
    std::condition_variable pauseCv;

    // Seek requests: written by the owning thread, taken by the demux thread.
    std::mutex seekMutex;
    bool seekPending = false;
    int64_t seekTarget = 0;
    int seekFlags = 0;
    int seekRequest = 0;                          // counts requests
    int handledRequest = 0;                       // the last request carried out
    int handledSerial = 0;                        // the serial it started
    std::atomic<int64_t> preciseTarget{kNoTime};  // pictures before it are skipped
    std::atomic<int> shownSerial{-1};             // a picture of this serial was shown

    // These three tell when playing has ended after reading has. The video thread sets the first,
    // the audio thread the second once all is decoded, and SDL's callback the third once the
    // buffer has run dry. A seek clears them.
    std::atomic<bool> videoDone{false};
    std::atomic<bool> audioDecoded{false};
    std::atomic<bool> audioDrained{false};

    mutable std::mutex frameMutex;
    FramePtr shown;       // the picture on screen, owned under frameMutex
    TSdrMapper videoSdr;  // owned by the video thread

    std::atomic<int64_t> framesShown{0};
    std::atomic<int64_t> framesDropped{0};
    std::atomic<int64_t> maxDrift{0};
    // Sum of the distances between clock and picture, for the mean in the statistics.
    std::atomic<int64_t> driftSum{0};

    std::thread demuxThread;
    std::thread videoThread;
    std::thread audioThread;

    bool SoundActive() const { return device != 0; }
    bool HasVideo() const { return video != nullptr; }

    // The picture follows the sound rather than the other way round. When the device is open but
    // no sound has been taken since the open or a seek, the system clock fills in.
    int64_t MasterClock() const {
        if (SoundActive()) {
            const int64_t t = soundClock.Get();
            if (t != kNoTime) return t;
        }
        return systemClock.Get();
    }

    // In a file that starts at 400000 µs, a stamp of 90000 in units of 1/90000 s is 1000000 µs and
    // gives position 600000.
    int64_t ToUs(int64_t ts, AVRational tb) const {
        return av_rescale_q(ts, tb, AVRational{1, 1000000}) - startTime;
    }

    void Post(std::function<void()> event) {
        const int sessionId = id;
        // The event holds the shared part and an id, not the session, so one still queued when the
        // file is closed finds another number there and does nothing.
        auto guarded = [shared = shared, sessionId, event = std::move(event)] {
            if (shared->liveSession == sessionId) event();
        };
        if (owner->dispatcher_)
            owner->dispatcher_(std::move(guarded));
        else
            guarded();
    }
    void PostPosition(int64_t pts) {
        // Copied out because the event may run when this session no longer exists; capturing
        // `this` would leave it dangling.
        TFFPlayer* player = owner;
        Post([player, pts] {
            if (player->OnPosition) player->OnPosition(pts);
        });
    }
    void PostEnd() {
        // The state changes at once, while the event may wait in the dispatcher's queue.
        shared->state = TPlayState::psEnd;
        TFFPlayer* player = owner;
        Post([player] {
            if (player->OnState) player->OnState(TPlayState::psEnd);
        });
    }

    void Abort() {
        // Set before the wakes, so that a thread they rouse finds it set. It also makes Interrupt
        // end a read that blocks.
        abort = true;
        videoQueue.Wake();
        audioQueue.Wake();
        sound.Wake();
        pauseCv.notify_all();
    }
    void Join() {
        // A thread never started is not joinable and is passed over, as for a file without
        // pictures or sound.
        for (std::thread* t : {&demuxThread, &videoThread, &audioThread})
            if (t->joinable()) t->join();
    }

    // ---- the demux thread
    void CarryOutSeek() {
        int64_t target = 0;
        int flags = 0;
        int request = 0;
        {
            // The request is copied out and the lock let go before the file is touched, so the
            // owning thread can place another request without waiting for a slow input.
            std::lock_guard lock(seekMutex);
            if (!seekPending) return;
            seekPending = false;
            target = seekTarget;
            flags = seekFlags;
            request = seekRequest;
        }
        // Positions count from 0, while the container counts from its own start time.
        const int64_t ts = target + startTime;
        // With the target as upper bound, reading resumes at or before it, so the pictures leading
        // up to the target can be decoded.
        const int ret = avformat_seek_file(format, -1, INT64_MIN, ts, ts, 0);
        // A failed seek is logged and still counts as carried out below, so a waiting caller does
        // not sit out the time limit.
        if (ret < 0) Log(LogLevel::Warning, ComponentError("player", ret));
        // Only with this flag are pictures and sound before the target skipped. Otherwise play
        // goes on from wherever the file seek landed.
        preciseTarget = (flags & AVSEEK_FLAG_ANY) ? target : kNoTime;
        const int next = serial + 1;
        // Raised before the queues are flushed, so the decoding threads start to discard their old
        // output right away.
        serial = next;
        if (HasVideo()) videoQueue.Flush(next);
        if (SoundActive()) audioQueue.Flush(next);
        sound.Clear();
        soundClock.Invalidate();
        // With pictures, the first one shown sets this clock; without them nothing else would.
        if (!HasVideo()) systemClock.Set(target);
        // The end may have been reached before the seek, and has to be found anew from here.
        videoDone = false;
        audioDecoded = false;
        audioDrained = false;
        pauseCv.notify_all();
        // Published last: a caller that sees its request handled can rely on the serial being in
        // force and the old data gone.
        std::lock_guard lock(seekMutex);
        handledRequest = request;
        handledSerial = next;
    }

    // Reading stops on the byte limit, or when both streams have more than kMaxQueuedPackets
    // waiting. One long queue alone does not stop it, as the other decoder could be starving; a
    // stream that is not played counts as having enough.
    bool QueuesFull() const {
        if (videoQueue.Bytes() + audioQueue.Bytes() > kMaxQueuedBytes) return true;
        const bool videoEnough = !HasVideo() || videoQueue.Count() > kMaxQueuedPackets;
        const bool audioEnough = !SoundActive() || audioQueue.Count() > kMaxQueuedPackets;
        return videoEnough && audioEnough;
    }

    // Pending seeks are looked at before the end of input and before full queues, so a seek works
    // after the last packet as well as while nothing more may be read.
    void DemuxLoop() {
        PacketPtr packet = MakePacket();
        bool eof = false;
        bool endReported = false;
        int64_t lastReport = 0;
        while (!abort) {
            // Without pictures the sound's position is reported from here.
            if (!HasVideo() && !paused && NowUs() - lastReport > 200000) {
                lastReport = NowUs();
                // Goes out about every 200 ms, held between 0 and the duration when that is known.
                const int64_t clock = MasterClock();
                if (clock != kNoTime)
                    PostPosition(
                        std::max<int64_t>(0, duration > 0 ? std::min(clock, duration) : clock));
            }
            {
                std::unique_lock lock(seekMutex);
                if (seekPending) {
                    // CarryOutSeek takes the same mutex, so it has to be free by then.
                    lock.unlock();
                    CarryOutSeek();
                    eof = false;
                    endReported = false;
                    continue;
                }
            }
            if (eof) {
                // Having read everything is not the end yet: the last picture must have been dealt
                // with and the sound buffer must have run out.
                const bool ended = (!HasVideo() || videoDone) && (!SoundActive() || audioDrained);
                // Told once for each time the end is reached, and held back while paused.
                if (ended && !endReported && !paused) {
                    endReported = true;
                    PostEnd();
                }
                // The thread stays alive after the end, so that a later seek can start playing
                // again.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            if (QueuesFull()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const int ret = av_read_frame(format, packet.get());
            // The input has nothing ready just now; this is not its end.
            if (ret == AVERROR(EAGAIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (ret < 0) {
                // The end, or a read error that ends the input the same way.
                if (ret != AVERROR_EOF && !abort)
                    Log(LogLevel::Warning, ComponentError("player", ret));
                // The end markers make the decoders give out the pictures and sound they still
                // hold back.
                for (PacketQueue* q :
                     {HasVideo() ? &videoQueue : nullptr, SoundActive() ? &audioQueue : nullptr}) {
                    if (!q) continue;
                    QueueItem marker;
                    marker.serial = serial;
                    marker.eof = true;
                    q->Put(std::move(marker));
                }
                eof = true;
                continue;
            }
            // Stays null for streams that are not played, whose packets are released at the end of
            // the round.
            PacketQueue* target = nullptr;
            if (packet->stream_index == videoIndex && HasVideo()) target = &videoQueue;
            if (packet->stream_index == audioIndex && SoundActive()) target = &audioQueue;
            if (target) {
                QueueItem item;
                item.packet = MakePacket();
                // Moves the data without copying it and leaves `packet` blank for the next read;
                // the unref further down then has nothing to free.
                av_packet_move_ref(item.packet.get(), packet.get());
                item.serial = serial;
                target->Put(std::move(item));
            }
            av_packet_unref(packet.get());
        }
    }

    // ---- the video thread
    void Show(const AVFrame* frame, int64_t pts, SwsPtr& sws) {
        {
            // A clone shares the pixel data by reference count, so CurrentFrame can use the
            // picture while the decoder moves on. It is kept even with no surface to draw on.
            std::lock_guard lock(frameMutex);
            shown.reset(av_frame_clone(frame));
        }
        ++framesShown;
        // The drift is measured here, before scaling and drawing, so the time they take is not in
        // it.
        const int64_t clock = MasterClock();
        if (clock != kNoTime) {
            const int64_t drift = std::llabs(clock - pts);
            if (drift > maxDrift) maxDrift = drift;
            driftSum += drift;
        }
        if (surface && screenWidth > 0 && screenHeight > 0) {
            AVRational sar = av_guess_sample_aspect_ratio(format, format->streams[videoIndex],
                                                          const_cast<AVFrame*>(frame));
            // 720x576 with pixels of 16:15 is 1.25 x 1.067, about 1.333. On a 1920x1080 screen,
            // which is wider, the picture takes the full height, 1440x1080, and sits 240 pixels
            // from the left.
            double aspect = static_cast<double>(frame->width) / frame->height;
            if (sar.num > 0 && sar.den > 0) aspect *= av_q2d(sar);
            // The frame is still unturned here, while the area it must fit is upright.
            if (TurnSwapsSides(turn)) aspect = 1.0 / aspect;
            int w = screenWidth;
            int h = screenHeight;
            if (static_cast<double>(screenWidth) / screenHeight > aspect)
                w = std::clamp(static_cast<int>(std::lround(screenHeight * aspect)), 1,
                               screenWidth);
            else
                h = std::clamp(static_cast<int>(std::lround(screenWidth / aspect)), 1,
                               screenHeight);
            TFrameBitmap picture;
            if (ConvertFrame(frame, w, h, 32, turn, sws, videoSdr, picture))
                surface->Present(picture, (screenWidth - w) / 2, (screenHeight - h) / 2);
        }
        PostPosition(pts);
    }

    // Waits until the clock reaches `pts`; false when the picture is to be
    // passed over (a seek, the end of the session).
    bool WaitFor(int64_t pts, int frameSerial) {
        for (;;) {
            {
                // A paused player rests here without polling, until it goes on, a seek starts a
                // new serial or the session ends.
                std::unique_lock lock(pauseMutex);
                pauseCv.wait(lock, [&] { return !paused || abort || serial != frameSerial; });
            }
            if (abort || serial != frameSerial) return false;
            const int64_t clock = MasterClock();
            // With no clock to wait for, the picture is shown at once.
            if (clock == kNoTime) return true;
            const int64_t delay = pts - clock;
            // Less than a millisecond early counts as on time, and so does late; VideoFrame then
            // judges how late.
            if (delay <= 1000) return true;
            std::unique_lock lock(pauseMutex);
            // Sleeps 20 ms at most before asking the clock again, because the sound may have set
            // it anew. A picture 50 ms early waits in about three steps.
            pauseCv.wait_for(lock, std::chrono::microseconds(std::min<int64_t>(delay, 20000)));
        }
    }

    // Decides what becomes of a decoded picture: skipped as lying before a precise seek's target,
    // shown at once as the first of its serial, or held until its time and then shown or dropped.
    // `lastShownAt` lives in VideoLoop and carries over from one picture to the next.
    void VideoFrame(AVFrame* frame, int frameSerial, int64_t& lastShownAt, SwsPtr& sws) {
        const AVStream* stream = format->streams[videoIndex];
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) ts = frame->pts;
        if (ts == AV_NOPTS_VALUE) ts = 0;
        const int64_t pts = ToUs(ts, stream->time_base);
        AVRational rate = av_guess_frame_rate(format, const_cast<AVStream*>(stream), frame);
        // 25 pictures a second give 40000 µs and 30000/1001 gives 33367. An unknown rate is
        // treated as 25.
        const int64_t frameUs =
            rate.num > 0 && rate.den > 0 ? av_rescale(1000000, rate.den, rate.num) : 40000;
        const int64_t target = preciseTarget;
        // Half a picture's length of tolerance picks the nearest one. For a target of 1000000 at
        // 25 a second, a picture at 960000 is skipped and one at 980000 is shown.
        if (target != kNoTime && pts + frameUs / 2 < target) return;

        if (shownSerial != frameSerial) {
            // The first picture after an open or a seek is shown at once,
            // paused or not: it is what the user asked to see.
            if (!SoundActive() || soundClock.Get() == kNoTime) systemClock.Set(pts);
            Show(frame, pts, sws);
            lastShownAt = NowUs();
            // Set after Show, so a waiting Seek returns with the new picture already in place.
            shownSerial = frameSerial;
            return;
        }
        if (!WaitFor(pts, frameSerial)) return;
        const int64_t clock = MasterClock();
        const int64_t late = clock == kNoTime ? 0 : clock - pts;
        // At 25 pictures a second one may be 40 ms late; at 60, where one lasts about 17 ms, the
        // 20 ms minimum applies. When decoding cannot keep up, the second test still lets a
        // picture through once 250 ms have passed without one.
        if (late > std::max(frameUs, kMinLateUs) && NowUs() - lastShownAt < kMustShowUs) {
            ++framesDropped;
            return;
        }
        if (SoundActive()) {
            const int64_t soundTime = soundClock.Get();
            // Keeps the system clock in step with the sound, so it can take over without a jump.
            if (soundTime != kNoTime) systemClock.Set(soundTime);
        }
        Show(frame, pts, sws);
        lastShownAt = NowUs();
    }

    void VideoLoop() {
        FramePtr frame = MakeFrame();
        SwsPtr sws;
        // The serial being decoded. It starts at 0 like the session's own and changes only at a
        // flush marker.
        int current = 0;
        int64_t lastShownAt = 0;
        auto receive = [&] {
            while (!abort && avcodec_receive_frame(video.get(), frame.get()) >= 0) {
                MendFrameFacts(frame.get());
                // A seek may come while the decoder is still giving out pictures; those are then
                // discarded instead of shown.
                if (serial == current) VideoFrame(frame.get(), current, lastShownAt, sws);
                av_frame_unref(frame.get());
            }
        };
        while (!abort) {
            QueueItem item;
            if (!videoQueue.Get(item, abort)) continue;
            if (item.flush) {
                // Drops the decoder's references to pictures from before the seek, so the new
                // place does not build on them.
                avcodec_flush_buffers(video.get());
                current = item.serial;
                continue;
            }
            if (item.serial != current) continue;
            if (item.eof) {
                // A null packet puts the decoder into draining, which yields the pictures it held
                // back for reordering.
                avcodec_send_packet(video.get(), nullptr);
                receive();
                // After draining, a decoder takes no further packets until it is flushed, and a
                // seek back may bring some.
                avcodec_flush_buffers(video.get());
                if (serial == current) videoDone = true;
                continue;
            }
            if (avcodec_send_packet(video.get(), item.packet.get()) < 0)
                continue;  // a damaged packet
            receive();
        }
    }

    // ---- the audio thread
    void AudioLoop() {
        FramePtr frame = MakeFrame();
        SwrPtr swr;
        // With the rate and format below, describes the input the resampler was made for.
        AVChannelLayout swrLayout{};
        int swrRate = 0;
        int swrFormat = -1;
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, deviceChannels);
        int current = 0;
        std::vector<uint8_t> converted;
        const AVStream* stream = format->streams[audioIndex];

        // Ends a wait for room in the sound buffer when the session closes or a seek makes the
        // chunk stale.
        auto stop = [&] { return abort || serial != current; };
        auto handle = [&](AVFrame* f) {
            // Sound can change its rate, format or channels in mid-stream; the resampler is made
            // anew when it does, and for the first frame.
            if (!swr || swrRate != f->sample_rate || swrFormat != f->format ||
                av_channel_layout_compare(&swrLayout, &f->ch_layout) != 0) {
                SwrContext* raw = nullptr;  // null again when the call fails
                const int ret = swr_alloc_set_opts2(
                    &raw, &outLayout, AV_SAMPLE_FMT_S16, deviceRate, &f->ch_layout,
                    static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
                // Takes ownership before the check, so a resampler that was allocated but fails to
                // start is freed as well.
                SwrPtr fresh(raw);
                if (ret < 0 || swr_init(fresh.get()) < 0) {
                    // This frame is dropped; with no resampler left, the next one tries again.
                    swr.reset();
                    return;
                }
                swr = std::move(fresh);
                av_channel_layout_uninit(&swrLayout);
                av_channel_layout_copy(&swrLayout, &f->ch_layout);
                swrRate = f->sample_rate;
                swrFormat = f->format;
            }
            int64_t ts = f->best_effort_timestamp;
            if (ts == AV_NOPTS_VALUE) ts = f->pts;
            const int64_t pts = ts == AV_NOPTS_VALUE ? kNoTime : ToUs(ts, stream->time_base);
            // An upper bound that includes samples the resampler still holds. The number really
            // made comes from swr_convert.
            const int maxOut = swr_get_out_samples(swr.get(), f->nb_samples);
            if (maxOut <= 0) return;
            const int frameBytes = sound.FrameBytes();
            converted.resize(static_cast<size_t>(maxOut) * frameBytes);
            // The device format is interleaved, so one plane holds all the channels.
            uint8_t* out[1] = {converted.data()};
            const int got =
                swr_convert(swr.get(), out, maxOut, const_cast<const uint8_t**>(f->extended_data),
                            f->nb_samples);
            if (got <= 0) return;
            SoundBuffer::Chunk chunk;
            chunk.pts = pts == kNoTime ? 0 : pts;
            chunk.serial = current;
            size_t skip = 0;
            const int64_t target = preciseTarget;
            // Cuts the sound to begin right at a precise seek's target. With the target at
            // 1000000, a frame at 990000 and 48000 Hz, 10000 µs are 480 samples, or 1920 bytes in
            // stereo. A frame that ends before the target is dropped whole.
            if (pts != kNoTime && target != kNoTime && pts < target) {
                const int64_t samples = (target - pts) * deviceRate / 1000000;
                if (samples >= got) return;
                skip = static_cast<size_t>(samples) * frameBytes;
                chunk.pts = target;
            }
            chunk.data.assign(converted.begin() + skip,
                              converted.begin() + static_cast<size_t>(got) * frameBytes);
            // The result is not needed: a chunk is refused only when it has gone stale or the
            // session is closing.
            sound.Push(std::move(chunk), stop);
        };
        auto receive = [&] {
            while (!abort && avcodec_receive_frame(audio.get(), frame.get()) >= 0) {
                if (serial == current) handle(frame.get());
                av_frame_unref(frame.get());
            }
        };
        while (!abort) {
            QueueItem item;
            if (!audioQueue.Get(item, abort)) continue;
            if (item.flush) {
                avcodec_flush_buffers(audio.get());
                current = item.serial;
                continue;
            }
            if (item.serial != current) continue;
            if (item.eof) {
                avcodec_send_packet(audio.get(), nullptr);
                receive();
                avcodec_flush_buffers(audio.get());
                // Says that no more sound will be pushed for this serial, though the buffer may
                // still hold some; the callback finds out when that has been played.
                if (serial == current) audioDecoded = true;
                continue;
            }
            if (avcodec_send_packet(audio.get(), item.packet.get()) < 0) continue;
            receive();
        }
        av_channel_layout_uninit(&swrLayout);
        av_channel_layout_uninit(&outLayout);
    }

    // ---- SDL's callback thread
    static void SoundCallback(void* userdata, Uint8* stream, int length) {
        auto* s = static_cast<Session*>(userdata);
        // Whatever is not filled below stays silent, as when the buffer runs dry or holds only
        // sound from before a seek.
        std::memset(stream, 0, length);
        // Kept between calls, so the callback does not allocate each time.
        thread_local std::vector<uint8_t> samples;
        samples.resize(length);
        size_t taken = 0;
        const int current = s->serial;
        const int64_t pts = s->sound.Take(samples.data(), length, current, taken);
        // Sets the clock to the first sample handed over; it runs on by itself until the next
        // call.
        if (pts != kNoTime) s->soundClock.Set(pts);
        // An empty take alone may just mean that the decoder is behind, so it counts as the end
        // only once decoding is finished too.
        if (taken == 0 && s->audioDecoded && s->sound.Empty()) s->audioDrained = true;
        // While muted the samples are still taken and the clock still set, so the pictures keep
        // their pace.
        if (taken > 0 && !s->shared->mute)
            SDL_MixAudioFormat(stream, samples.data(), AUDIO_S16SYS, static_cast<Uint32>(taken),
                               std::clamp(s->shared->volume.load(), 0, SDL_MIX_MAXVOLUME));
    }

    // libav asks this during blocking input work. A 1 makes it give up, so that closing does not
    // wait for a stalled input.
    static int Interrupt(void* opaque) { return static_cast<Session*>(opaque)->abort ? 1 : 0; }
};

// ---------------------------------------------------------------- the player

TFFPlayer::TFFPlayer() : shared_(std::make_shared<Shared>()) {
    InitLibraries();
    // SDL would otherwise take over SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without sound the player still works for files that have pictures.
    sdlReady_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!sdlReady_) Log(LogLevel::Info, std::string("player: no sound: ") + SDL_GetError());
}

TFFPlayer::~TFFPlayer() {
    // Closes the sound device before its SDL subsystem is shut down.
    Close();
    if (sdlReady_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void TFFPlayer::SetDispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
void TFFPlayer::SetMessagePump(std::function<void()> pump) { pump_ = std::move(pump); }

// State gives the new value at once, while OnState may follow later through the dispatcher.
void TFFPlayer::Report(TPlayState state) {
    shared_->state = state;
    auto event = [this, state] {
        if (OnState) OnState(state);
    };
    if (dispatcher_)
        dispatcher_(std::move(event));
    else
        event();
}

void TFFPlayer::Close() {
    if (!session_) return;
    Session& s = *session_;
    // Cleared first, so events the threads have already queued are ignored when they run.
    shared_->liveSession = 0;
    s.Abort();
    // The threads use a raw pointer to the session, so they must have ended before it is released.
    s.Join();
    // Closing waits for a callback that is running; the session outlives it.
    if (s.device) SDL_CloseAudioDevice(s.device);
    s.device = 0;
    session_.reset();
    startPosition_ = -1;
}

bool TFFPlayer::Open(const std::string& locator, IPlayerSurface* surface, bool openPaused) {
    Stop(true);
    lastError_.clear();
    // Ids begin at 1, because 0 stands for nothing open, and are not reused when another file is
    // opened.
    static std::atomic<int> sessions{0};
    auto s = std::make_shared<Session>();
    s->owner = this;
    s->shared = shared_;
    s->id = ++sessions;
    s->surface = surface;
    // The half-made session goes with the local pointer; `session_` is still empty, as the file
    // open before was stopped above.
    auto fail = [&](const std::string& text) {
        lastError_ = text;
        Log(LogLevel::Error, text);
        return false;
    };

    std::string error;
    AVIOInterruptCB interrupt{&Session::Interrupt, s.get()};
    DictPtr options;
    s->source = OpenInputSource(locator, {}, DictSlot(options), interrupt, error);
    if (!s->source) return fail(error.empty() ? "player: can't open " + locator : error);
    s->format = s->source->Format();

    // Null for a missing stream or one that cannot be decoded, so a file with only one usable
    // stream still plays.
    auto openDecoder = [&](int index) -> CodecContextPtr {
        if (index < 0) return nullptr;
        const AVCodecParameters* par = s->format->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return nullptr;
        CodecContextPtr ctx(avcodec_alloc_context3(codec));
        if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0) return nullptr;
        // Tells the decoder the unit of the packets' time stamps.
        ctx->pkt_timebase = s->format->streams[index]->time_base;
        // 0 lets libavcodec choose the number of threads.
        ctx->thread_count = 0;
        if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
        return ctx;
    };
    int video = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0 && (s->format->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        video = -1;  // a song's cover picture is no video
    const int audio = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    s->video = openDecoder(video);
    s->audio = openDecoder(audio);
    if (s->video) s->videoIndex = video;
    if (s->audio) s->audioIndex = audio;
    if (!s->video && !s->audio) return fail("player: no picture or sound to play in " + locator);

    s->startTime = s->format->start_time == AV_NOPTS_VALUE ? 0 : s->format->start_time;
    s->duration = s->format->duration > 0 ? s->format->duration : 0;
    int frameWidth = 0, frameHeight = 0;
    if (s->video) {
        s->turn = StreamTurn(s->format->streams[video]);
        // The size before any turn, which is also what OnFileOpen is told.
        frameWidth = s->video->width;
        frameHeight = s->video->height;
    }

    if (s->audio && sdlReady_) {
        SDL_AudioSpec want{};
        want.freq = s->audio->sample_rate > 0 ? s->audio->sample_rate : 48000;
        want.format = AUDIO_S16SYS;
        // Sound with more channels, such as 5.1, is asked for as stereo, and the resampler mixes
        // it down.
        want.channels = static_cast<Uint8>(std::clamp(s->audio->ch_layout.nb_channels, 1, 2));
        want.samples = want.freq > 24000 ? 1024 : 512;
        want.callback = &Session::SoundCallback;
        want.userdata = s.get();
        SDL_AudioSpec have{};
        // The device may change the rate and the channel count but not the sample format, so the
        // code can rely on 16-bit samples and must take the other two from `have`.
        s->device =
            SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (s->device) {
            s->deviceRate = have.freq;
            s->deviceChannels = have.channels;
            // 48000 Hz stereo gives 192000 bytes a second and 4 bytes per sample frame.
            s->sound.Configure(have.freq * have.channels * 2, have.channels * 2);
        } else {
            Log(LogLevel::Info, std::string("player: no sound device: ") + SDL_GetError());
        }
    }
    // Refusing here leaves no device to close, as it happens only when none was opened. Nothing
    // after this line makes the open fail.
    if (!s->video && !s->device) return fail("player: no sound device for " + locator);

    int screenWidth = ScreenWidth;
    int screenHeight = ScreenHeight;
    // A view size set on the player goes first; the surface is asked only when that is not set.
    if ((screenWidth <= 0 || screenHeight <= 0) && surface)
        surface->ClientSize(screenWidth, screenHeight);
    if (OnFileOpen) OnFileOpen(s->duration, frameWidth, frameHeight, screenWidth, screenHeight);
    s->screenWidth = screenWidth;
    s->screenHeight = screenHeight;

    // Seeks directly instead of by request, as no other thread uses the input yet.
    if (startPosition_ >= 0) {
        const int64_t ts = startPosition_ + s->startTime;
        if (avformat_seek_file(s->format, -1, INT64_MIN, ts, ts, 0) >= 0)
            s->preciseTarget = startPosition_;
    }
    s->paused = openPaused;
    s->soundClock.SetPaused(openPaused);
    s->systemClock.SetPaused(openPaused);
    // Without pictures there is no first one to set this clock, so it begins at the start
    // position.
    if (!s->video) s->systemClock.Set(std::max<int64_t>(startPosition_, 0));

    session_ = s;
    // Set before the threads start, or their first events would be taken for those of a closed
    // session.
    shared_->liveSession = s->id;
    Session* raw = s.get();
    s->demuxThread = std::thread([raw] { raw->DemuxLoop(); });
    if (s->video) s->videoThread = std::thread([raw] { raw->VideoLoop(); });
    if (s->device) {
        s->audioThread = std::thread([raw] { raw->AudioLoop(); });
        // SDL opens a device paused, so the callback first runs from here on, with the session
        // complete.
        SDL_PauseAudioDevice(s->device, openPaused ? 1 : 0);
    }
    Report(openPaused ? TPlayState::psPause : TPlayState::psPlay);
    return true;
}

// The argument has no effect: Close waits for the threads in either case.
void TFFPlayer::Stop(bool /*wait*/) {
    if (!session_) return;
    // Read now, because Close lets the session go. The surface is cleared only after the video
    // thread has ended, so no late picture is drawn over it.
    IPlayerSurface* surface = session_->surface;
    Close();
    if (surface) surface->Clear();
    Report(TPlayState::psStop);
}

void TFFPlayer::Pause() {
    if (!session_ || session_->paused) return;
    Session& s = *session_;
    {
        // Changed under the mutex that WaitFor holds while it tests the flag.
        std::lock_guard lock(s.pauseMutex);
        s.paused = true;
    }
    if (s.device) SDL_PauseAudioDevice(s.device, 1);
    s.soundClock.SetPaused(true);
    s.systemClock.SetPaused(true);
    Report(TPlayState::psPause);
}

void TFFPlayer::Resume() {
    if (!session_ || !session_->paused) return;
    Session& s = *session_;
    // The clocks run again before the video thread is woken, so it does not measure against a
    // standing clock.
    s.soundClock.SetPaused(false);
    s.systemClock.SetPaused(false);
    {
        // With the lock, the change cannot fall between WaitFor's test and its sleep, where the
        // notification would be lost.
        std::lock_guard lock(s.pauseMutex);
        s.paused = false;
    }
    s.pauseCv.notify_all();
    if (s.device) SDL_PauseAudioDevice(s.device, 0);
    Report(TPlayState::psResume);
}

bool TFFPlayer::PausedOrClosed() const { return !session_ || session_->paused; }
TPlayState TFFPlayer::State() const { return shared_->state; }
bool TFFPlayer::IsOpen() const { return session_ != nullptr; }

void TFFPlayer::Seek(int64_t position, int flags, bool wait) {
    if (!session_) return;
    // Messages run while waiting; a stop or an open among them ends the
    // wait, and the input being waited on stays alive until it does.
    const std::shared_ptr<Session> keep = session_;
    Session& s = *keep;
    int request = 0;
    {
        std::lock_guard lock(s.seekMutex);
        // A request not yet taken is overwritten, so of several quick seeks the demux thread
        // carries out the latest.
        s.seekPending = true;
        s.seekTarget = std::max<int64_t>(position, 0);
        s.seekFlags = flags;
        request = ++s.seekRequest;
    }
    if (!wait) return;
    const auto limit = std::chrono::steady_clock::now() + kSeekWaitLimit;
    while (std::chrono::steady_clock::now() < limit) {
        if (session_ != keep) return;
        int handledRequest = 0, handledSerial = 0;
        {
            // Both are read under one lock so that the serial belongs to the request.
            std::lock_guard lock(s.seekMutex);
            handledRequest = s.handledRequest;
            handledSerial = s.handledSerial;
        }
        // A later request that has been handled also satisfies this one. With pictures, the wait
        // goes on until one from the new place is shown, or until there is none left to show, as
        // for a target behind the last picture.
        if (handledRequest >= request &&
            (!s.HasVideo() || s.shownSerial >= handledSerial || s.videoDone))
            return;
        // Keeps the owning thread's messages moving, including those that may close this session;
        // the check at the top of the loop notices that.
        if (pump_) pump_();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Log(LogLevel::Warning, "player: a seek did not finish in time");
}

int TFFPlayer::AudioVolume() const { return shared_->volume; }
void TFFPlayer::SetAudioVolume(int volume) { shared_->volume = std::clamp(volume, 0, 128); }
bool TFFPlayer::Mute() const { return shared_->mute; }
void TFFPlayer::SetMute(bool mute) { shared_->mute = mute; }

void TFFPlayer::SetBitsPixel(int bits) {
    if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid BitsPixel %d", bits);
        throw std::invalid_argument(text);
    }
    // Used for the pictures CurrentFrame gives out; the surface gets 32 bits whatever is set here.
    bitsPixel_ = bits;
}

// Gives the picture on screen at its own full size, upright and in the depth set, not as scaled
// for the surface. False when nothing is open or nothing has been shown yet.
bool TFFPlayer::CurrentFrame(TFrameBitmap& bitmap) const {
    bitmap = TFrameBitmap{};
    bitmap.BitsPerPixel = bitsPixel_;
    if (!session_) return false;
    FramePtr frame;
    {
        std::lock_guard lock(session_->frameMutex);
        if (!session_->shown) return false;
        // Only the reference is taken under the lock; the slow conversion runs outside it and does
        // not hold up the video thread.
        frame.reset(av_frame_clone(session_->shown.get()));
    }
    if (!frame) return false;
    // Uses a scaler and a mapper of its own, because the session's belong to the video thread.
    SwsPtr sws;
    TSdrMapper sdr;
    const TTurn& turn = session_->turn;
    // A 1920x1080 frame with a quarter turn is asked for as 1080x1920.
    const bool swap = TurnSwapsSides(turn);
    const bool ok =
        ConvertFrame(frame.get(), swap ? frame->height : frame->width,
                     swap ? frame->width : frame->height, bitsPixel_, turn, sws, sdr, bitmap);
    if (!ok) bitmap = TFrameBitmap{};
    return ok;
}

int64_t TFFPlayer::Duration() const { return session_ ? session_->duration : 0; }

// 0 stands for nothing open and also for a clock that has no time yet.
int64_t TFFPlayer::Clock() const {
    if (!session_) return 0;
    const int64_t t = session_->MasterClock();
    return t == kNoTime ? 0 : t;
}

TPlayerStatistics TFFPlayer::Statistics() const {
    TPlayerStatistics st;
    if (!session_) return st;
    st.FramesShown = session_->framesShown;
    st.FramesDropped = session_->framesDropped;
    st.MaxDrift = session_->maxDrift;
    // Whole microseconds per picture shown; the test avoids dividing by zero before the first one.
    st.MeanDrift = st.FramesShown > 0 ? session_->driftSum / st.FramesShown : 0;
    st.SoundDevice = session_->device != 0;
    return st;
}

}  // namespace media
