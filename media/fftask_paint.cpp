/*
 * Decodes picture subtitles, keeps the current ones with their times and pixels, and puts them
 * into pictures in one of two ways. On the canvas path packets wait in a locked inbox until
 * CanvasAt drains it, decodes them and redraws if the set of visible subtitles has changed. On the
 * direct path each packet is decoded at once and PaintOnto blends into the given frame. Both share
 * one list of shown subtitles, and ended ones are dropped from its front, so the times asked for
 * must move forward.
 */
#include "media/fftask_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/fftask_decode.h"

namespace media {
namespace {

// The first `colors` ARGB entries as limited-range BT.601 Y, Cb, Cr and
// alpha; the rest stay transparent.
std::vector<std::array<uint8_t, 4>> Yuva(const std::vector<uint32_t>& argb, int colors) {
    std::vector<std::array<uint8_t, 4>> yuva(argb.size(), std::array<uint8_t, 4>{});
    for (int c = 0; c < colors; ++c) {
        // White, 0xffffffff, gives Y = 16 + 219 = 235, while the Cb and Cr factors cancel out and
        // leave 128, with alpha 255.
        double a = (argb[c] >> 24) & 0xff, R = (argb[c] >> 16) & 0xff, G = (argb[c] >> 8) & 0xff,
               B = argb[c] & 0xff;
        yuva[c][0] = uint8_t(std::lround(16 + (65.481 * R + 128.553 * G + 24.966 * B) / 255));
        yuva[c][1] = uint8_t(std::lround(128 + (-37.797 * R - 74.203 * G + 112.0 * B) / 255));
        yuva[c][2] = uint8_t(std::lround(128 + (112.0 * R - 93.786 * G - 18.214 * B) / 255));
        yuva[c][3] = uint8_t(a);
    }
    return yuva;
}

}  // namespace

SubtitlePainter::SubtitlePainter(AVFormatContext* input, int stream)
    : decoder_(OpenSubtitleDecoder(input->streams[stream])) {
    // The subtitles' own size, else the largest picture of the input, else
    // a PAL DVD's; a size past any picture's is damage, not a canvas.
    constexpr int kLargest = 8192;
    auto fits = [](int w, int h) { return w > 0 && h > 0 && w <= kLargest && h <= kLargest; };
    const AVCodecParameters* own = input->streams[stream]->codecpar;
    width_ = own->width;
    height_ = own->height;
    if (fits(width_, height_)) return;
    // Cleared first, since a damaged own size past kLargest would otherwise win the max below.
    width_ = height_ = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // Width and height grow separately: 1280x400 and 720x576 give a canvas of 1280x576.
        width_ = std::max(width_, p->width);
        height_ = std::max(height_, p->height);
    }
    if (!fits(width_, height_)) width_ = 720, height_ = 576;
}

SubtitlePainter::SubtitlePainter(CodecContextPtr decoder)
    : decoder_(std::move(decoder)), onto_(true) {}

void SubtitlePainter::Post(PacketPtr packet) {
    std::lock_guard lock(mutex_);
    inbox_.push_back(std::move(packet));
}

void SubtitlePainter::Decode(AVPacket* packet) {
    SubtitleHolder holder;
    int got = 0;
    if (avcodec_decode_subtitle2(decoder_.get(), &holder.sub, &got, packet) < 0 || !got) return;
    const AVSubtitle& sub = holder.sub;
    if (sub.pts == AV_NOPTS_VALUE) return;
    Shown shown;
    shown.id = nextId_++;
    // The pts is in microseconds, the display times are milliseconds after it: pts 2000000 with
    // start 500 gives 2500000.
    shown.startUs = sub.pts + int64_t(sub.start_display_time) * 1000;
    if (sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX)
        shown.endUs = sub.pts + int64_t(sub.end_display_time) * 1000;
    else if (packet->duration > 0)
        shown.endUs =
            shown.startUs + av_rescale_q(packet->duration, decoder_->pkt_timebase, AV_TIME_BASE_Q);
    for (unsigned i = 0; i < sub.num_rects; ++i) {
        const AVSubtitleRect* r = sub.rects[i];
        if (r->type != SUBTITLE_BITMAP || r->w <= 0 || r->h <= 0 || !r->data[0] || !r->data[1])
            continue;
        Shown::Rect rect{r->x, r->y, r->w, r->h, {}, {}, {}};
        // Stored without padding, w bytes a row, whatever the decoder's line size is.
        rect.index.resize(size_t(r->w) * size_t(r->h));
        for (int y = 0; y < r->h; ++y)
            std::memcpy(&rect.index[size_t(y) * size_t(r->w)],
                        r->data[0] + size_t(y) * size_t(r->linesize[0]), size_t(r->w));
        // Always 256 entries, so that no index byte can reach past the palette; those the decoder
        // does not give stay transparent.
        rect.palette.assign(256, 0);
        std::memcpy(rect.palette.data(), r->data[1],
                    sizeof(uint32_t) * size_t(std::clamp(r->nb_colors, 0, 256)));
        if (onto_) rect.yuva = Yuva(rect.palette, std::min(r->nb_colors, 256));
        shown.rects.push_back(std::move(rect));
    }
    // One that gives no end lasts until the next; an empty one (PGS) ends
    // what was shown.
    for (Shown& s : shown_)
        if (s.endUs == INT64_MAX || s.endUs > shown.startUs)
            s.endUs = std::max(s.startUs, std::min(s.endUs, shown.startUs));
    // Added after the cut above, so that it does not end itself. An empty one at 3 s turns an end
    // of 5 s into 3 s and is not stored.
    if (!shown.rects.empty()) shown_.push_back(std::move(shown));
}

FramePtr SubtitlePainter::CanvasAt(int64_t us) {
    std::deque<PacketPtr> posted;
    {
        std::lock_guard lock(mutex_);
        // Only the swap is done under the lock, so Post does not wait for decoding.
        posted.swap(inbox_);
    }
    for (auto& p : posted) Decode(p.get());
    while (!shown_.empty() && shown_.front().endUs <= us) shown_.pop_front();
    std::vector<uint64_t> now;
    for (const Shown& s : shown_)
        if (s.startUs <= us && us < s.endUs) now.push_back(s.id);
    // Stored pixels do not change, so equal ids mean an equal picture. The first call draws even
    // when nothing is visible.
    if (!canvas_ || now != drawn_) {
        drawn_ = std::move(now);
        Draw();
    }
    FramePtr ref(av_frame_clone(canvas_.get()));
    if (!ref) Fail("filter", AVERROR(ENOMEM));
    return ref;
}

// A fresh canvas: the ones handed out may still be in the graph.
void SubtitlePainter::Draw() {
    canvas_ = MakeFrame();
    if (!canvas_) Fail("filter", AVERROR(ENOMEM));
    canvas_->format = AV_PIX_FMT_RGB32;
    canvas_->width = width_;
    canvas_->height = height_;
    canvas_->sample_aspect_ratio = AVRational{1, 1};
    Check("filter", av_frame_get_buffer(canvas_.get(), 0));
    // The new buffer's content is undefined, so it is made transparent before drawing.
    for (int y = 0; y < height_; ++y)
        std::memset(canvas_->data[0] + size_t(y) * size_t(canvas_->linesize[0]), 0,
                    size_t(width_) * 4);
    for (const Shown& s : shown_) {
        if (std::find(drawn_.begin(), drawn_.end(), s.id) == drawn_.end()) continue;
        for (const Shown::Rect& r : s.rects) {
            for (int y = std::max(0, -r.y); y < r.h && r.y + y < height_; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(
                    canvas_->data[0] + size_t(r.y + y) * size_t(canvas_->linesize[0]));
                // Entries replace what is there, transparent ones too, so the later of two
                // overlapping rectangles wins.
                for (int x = std::max(0, -r.x); x < r.w && r.x + x < width_; ++x)
                    row[r.x + x] = r.palette[r.index[size_t(y) * size_t(r.w) + size_t(x)]];
            }
        }
    }
}

void SubtitlePainter::PaintOnto(AVFrame* frame, int64_t us) {
    while (!shown_.empty() && shown_.front().endUs <= us) shown_.pop_front();
    bool any = false;
    for (const Shown& s : shown_) any |= s.startUs <= us && us < s.endUs;
    if (!any) return;
    // Comes after the test for visible subtitles, since making a shared frame writable copies it.
    if (frame->format != AV_PIX_FMT_YUV420P || av_frame_make_writable(frame) < 0) return;
    auto blend = [](uint8_t& dst, int src, int alpha) {
        // The 127 rounds to nearest: 16 under 235 at alpha 128 gives 32239 / 255 = 126.
        dst = uint8_t((dst * (255 - alpha) + src * alpha + 127) / 255);
    };
    for (const Shown& s : shown_) {
        if (s.startUs > us || us >= s.endUs) continue;
        for (const Shown::Rect& r : s.rects) {
            for (int y = std::max(0, -r.y); y < r.h && r.y + y < frame->height; ++y) {
                uint8_t* luma = frame->data[0] + size_t(r.y + y) * frame->linesize[0];
                uint8_t* cb = frame->data[1] + size_t((r.y + y) / 2) * frame->linesize[1];
                uint8_t* cr = frame->data[2] + size_t((r.y + y) / 2) * frame->linesize[2];
                for (int x = std::max(0, -r.x); x < r.w && r.x + x < frame->width; ++x) {
                    const auto& c = r.yuva[r.index[size_t(y) * r.w + x]];
                    if (c[3] == 0) continue;
                    const int px = r.x + x;
                    blend(luma[px], c[0], c[3]);
                    // One chroma sample covers 2x2 pixels, so only the top left one blends it;
                    // otherwise it would be blended up to four times.
                    if (((r.y + y) & 1) == 0 && (px & 1) == 0) {
                        blend(cb[px / 2], c[1], c[3]);
                        blend(cr[px / 2], c[2], c[3]);
                    }
                }
            }
        }
    }
}

}  // namespace media
