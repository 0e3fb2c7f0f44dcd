#include "edit/effects/renderer.h"

#include <algorithm>
#include <exception>

#include "edit/effects/effects.h"

namespace effects {

bool HasEffects(const TEffectSettings& s) {
    return s.Brightness != 0 || s.Contrast != 0 || s.Saturation != 0 || s.Mosaic != 0 ||
           s.Blur != 0 || s.Sharpen != 0 || s.Emboss != 0 || s.Noise != 0 || s.OldFilm != 0 ||
           s.Red != 0 || s.Green != 0 || s.Blue != 0;
}

void TRendererState::RebuildLines(int oldFilm, int frameWidth) {
    Lines.clear();
    const int count = oldFilm / 5 + 1;
    for (int i = 0; i < count; ++i) Lines.push_back(TOLDLine::MakeRandom(Random, frameWidth));
}

// Dust: width x height times, byte k (uniform below n = 3 x width x height)
// of the frame's memory is copied over the lined picture. The memory is laid
// out as the system bitmaps keep it: rows bottom row first, each padded to a
// multiple of 4 bytes. Only bytes under a line differ between the two
// pictures, so only hits there need a copy; the generator still moves on by
// one value per byte drawn.
void TRendererState::Dust(const TFastBMP& frame, const std::vector<int>& columns) {
    const int W = frame.Width, H = frame.Height;
    const uint64_t n = 3ULL * static_cast<uint64_t>(W) * static_cast<uint64_t>(H);
    const uint64_t draws = (n - 1) / 3 + 1;
    if (columns.empty() || n > 0xFFFFFFFFULL) {
        Random.Skip(draws);
        return;
    }
    const uint64_t stride = static_cast<uint64_t>(TFastRGB::StrideFor(W));
    dustMask_.assign((n + 63) / 64, 0);
    for (uint64_t q = 0; q < static_cast<uint64_t>(H); ++q) {
        for (int x : columns) {
            for (int c = 0; c < 3; ++c) {
                const uint64_t k = q * stride + 3 * static_cast<uint64_t>(x) + c;
                if (k < n) dustMask_[k >> 6] |= 1ULL << (k & 63);
            }
        }
    }
    constexpr int kChunk = 4096;
    dustRandom_.resize(kChunk);
    for (uint64_t done = 0; done < draws;) {
        const int m = static_cast<int>(std::min<uint64_t>(kChunk, draws - done));
        Random.Fill(dustRandom_.data(), m);
        for (int i = 0; i < m; ++i) {
            const uint64_t k = (static_cast<uint64_t>(dustRandom_[i]) * n) >> 32;
            if (dustMask_[k >> 6] & (1ULL << (k & 63))) {
                const int row = H - 1 - static_cast<int>(k / stride);
                const int byte = static_cast<int>(k % stride);
                film_.Rows[row][byte] = frame.Rows[row][byte];
            }
        }
        done += static_cast<uint64_t>(m);
    }
}

// Two frames per rendered frame; at the end the clip starts again. A clip
// that yields nothing even from its start is tried once only, so a broken
// file cannot hold the render (and the encoder's hook lock) in a loop.
bool TRendererState::AdvanceClip(const std::function<void()>& pumpMessages) {
    for (int round = 0; round < 2; ++round) {
        Clip->Decode();
        if (Clip->Decode()) return true;
        if (round == 1 || !Clip->Eof() || !Clip->Seek(0)) return false;
        if (pumpMessages) pumpMessages();
    }
    return false;
}

void TRendererState::ComposeOldFilm(TFastBMP& frame, const std::function<void()>& pumpMessages) {
    film_.Assign(frame);
    // Lines by index over the count at the start; a finished line is replaced
    // by a new one at the end, and the line moving into its index waits.
    std::vector<int> columns;
    const size_t count = Lines.size();
    for (size_t i = 0; i < count && i < Lines.size(); ++i) {
        const int x = Lines[i].DrawStep(film_);
        if (x >= 0 && std::find(columns.begin(), columns.end(), x) == columns.end())
            columns.push_back(x);
        if (Lines[i].Finished) {
            Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(i));
            Lines.push_back(TOLDLine::MakeRandom(Random, frame.Width));
        }
    }
    Dust(frame, columns);
    if (Clip) AdvanceClip(pumpMessages);
    if (Clip && Clip->CopyFrame(clip_) && clip_.Width > 0 && clip_.Height > 0) {
        clipSized_.SetSize(frame.Width, frame.Height, false);
        clip_.ResizeBilinear(clipSized_);
        MultiplyBlend(frame, film_, clipSized_, 255);
    } else {
        film_.BlitTo(frame, 0, 0);
    }
}

void RenderFrame(TRendererState& state, const TEffectSettings& s, TFastBMP& frame,
                 const std::function<void()>& pumpMessages) {
    if (frame.Width < 1 || frame.Height < 1) return;
    if (state.RenderBusy.exchange(true)) return;
    struct Done {
        std::atomic<bool>& busy;
        ~Done() { busy = false; }
    } done{state.RenderBusy};

    if (s.OldFilm != 0) state.ComposeOldFilm(frame, pumpMessages);
    if (state.FlipVertical) FlipRows(frame);
    if (state.MirrorHorizontal) MirrorRows(frame);
    if (s.Brightness != 0) AdjustBrightness(frame, s.Brightness);
    if (s.Contrast != 0) AdjustContrast(frame, s.Contrast);
    if (s.Saturation != 0) AdjustSaturation(frame, s.Saturation + 255);
    if (s.Mosaic != 0) Pixelate(frame, s.Mosaic, s.Mosaic);
    if (s.Blur != 0) BlurPasses(frame, s.Blur);
    if (s.Sharpen != 0) SharpenPixels(frame, s.Sharpen);
    if (s.Emboss != 0) EmbossPixels(frame);
    if (s.Noise != 0) AddNoise(frame, s.Noise, state.Random);
    if (s.OldFilm != 0) AdjustSaturation(frame, std::max(0, 255 - 25 * s.OldFilm));
    if (s.Red != 0) ShiftChannels(frame, s.Red, 0, 0);
    if (s.Green != 0) ShiftChannels(frame, 0, s.Green, 0);
    if (s.Blue != 0) ShiftChannels(frame, 0, 0, s.Blue);
}

bool RenderConversionFrame(TRendererState& state, const TEffectSettings& settings, uint8_t* bits,
                           int width, int height, int stride) noexcept {
    if (!bits || width < 1 || height < 1 || stride < 3 * width) return false;
    try {
        TFastBMP frame = TFastBMP::Wrap(bits, width, height, stride);
        RenderFrame(state, settings, frame);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace effects
