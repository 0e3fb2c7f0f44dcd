// The frame renderer: applies one item's twelve effect values and the
// window's two flips to one frame, in the edit window's preview and, through
// the encoder's frame hooks, in the conversion.
//
// Order: the old-film composition (scratch lines, dust, the film clip
// multiplied over the frame), then flip, mirror, brightness, contrast,
// saturation, mosaic, blur, sharpen, emboss, noise, old-film grey, red,
// green, blue; each only when its value is not 0.
//
// Ownership and threads: the state that outlives one render (the line list,
// the flip switches, the old-film clip, the random generator and the scratch
// pictures) is one TRendererState, owned by the program's session (the main
// window's, or qvconvert's) and living as long as it. Preview renders use it
// on the UI thread. Conversion renders use it on the tasks' filter threads,
// one at a time under the encoder's hook lock; the edit window cannot be
// opened while a batch runs, so the two kinds never meet. A render's work is
// bounded: one frame's effects and at most two rounds of clip decoding, so
// holding the hook lock stalls no other task longer than that.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "edit/effects/fastbmp.h"
#include "edit/effects/oldline.h"
#include "edit/effects/random.h"

namespace effects {

// The twelve effect values of one render; 0 is off.
struct TEffectSettings {
    int Brightness = 0;  // -255 ... 255
    int Contrast = 0;    // -255 ... 255
    int Saturation = 0;  // -255 ... 255
    int Mosaic = 0;      // 0 ... 30
    int Blur = 0;        // 0 ... 10
    int Sharpen = 0;     // 0 ... 10
    int Emboss = 0;      // 0 ... 10, only switches it on
    int Noise = 0;       // 0 ... 255
    int OldFilm = 0;     // 0 ... 30
    int Red = 0;         // -255 ... 255
    int Green = 0;
    int Blue = 0;
};

// True when any of the twelve values is not 0.
bool HasEffects(const TEffectSettings& settings);

// The old-film clip as the renderer reads it: a decoder of a short video.
class IFilmClip {
public:
    virtual ~IFilmClip() = default;
    // Decodes the next picture; false at the end or when nothing decodes.
    virtual bool Decode() = 0;
    // True once the clip is read to its end.
    virtual bool Eof() const = 0;
    // Moves the read position to `position` microseconds.
    virtual bool Seek(int64_t position) = 0;
    // The last decoded picture into `target` (sized anew); false when none.
    virtual bool CopyFrame(TFastBMP& target) = 0;
};

class TRendererState {
public:
    explicit TRendererState(uint32_t seed = 0x51A7F11Du) : Random(seed) {}
    TRendererState(const TRendererState&) = delete;
    TRendererState& operator=(const TRendererState&) = delete;

    // The old-film slider's rule: drop every line, then make
    // (oldFilm div 5) + 1 random lines across a frame `frameWidth` wide.
    void RebuildLines(int oldFilm, int frameWidth);

    // Scratch lines, shared by every render; their number stays as rebuilt.
    std::vector<TOLDLine> Lines;
    bool FlipVertical = false;      // SpeedButton1
    bool MirrorHorizontal = false;  // SpeedButton2
    // The old-film clip; none: old film draws lines and dust only.
    std::unique_ptr<IFilmClip> Clip;
    TRandom Random;
    // Set while a render runs (the renderer is not re-entrant).
    std::atomic<bool> RenderBusy{false};

private:
    friend void RenderFrame(TRendererState&, const TEffectSettings&, TFastBMP&,
                            const std::function<void()>&);
    // Replaces `frame` with its old-film picture: lines, dust, clip.
    void ComposeOldFilm(TFastBMP& frame, const std::function<void()>& pumpMessages);
    void Dust(const TFastBMP& frame, const std::vector<int>& columns);
    bool AdvanceClip(const std::function<void()>& pumpMessages);

    // Scratch pictures and buffers reused from frame to frame.
    TFastBMP film_, clip_, clipSized_;
    std::vector<uint32_t> dustRandom_;
    std::vector<uint64_t> dustMask_;
};

// Renders `frame` in place. `pumpMessages`, given in preview mode, lets
// pending window messages run between clip decoding attempts.
void RenderFrame(TRendererState& state, const TEffectSettings& settings, TFastBMP& frame,
                 const std::function<void()>& pumpMessages = {});

// Conversion mode, for the encoder's frame hooks: renders the hook's 24-bit
// BGR picture (rows `stride` bytes apart, top row first) in place. The caller
// holds the encoder's hook lock. Nothing is thrown out of it (it runs on a
// task's filter thread): false, with the picture as it was or partly
// rendered, when the picture is unusable or memory ran out.
bool RenderConversionFrame(TRendererState& state, const TEffectSettings& settings, uint8_t* bits,
                           int width, int height, int stride) noexcept;

}  // namespace effects
