/*
 * Looks up the item behind a hooked frame's task and passes its effect values, copied afresh for
 * each frame, to the renderer.
 */
#include "conversion/effecthooks.h"

effects::TEffectSettings EffectsOf(const TDVDItem& i) {
    effects::TEffectSettings s;
    s.Brightness = i.Brightness;
    s.Contrast = i.Contrast;
    s.Saturation = i.Saturation;
    s.Mosaic = i.Mosaic;
    s.Blur = i.Blur;
    s.Sharpen = i.Sharpen;
    s.Emboss = i.Emboss;
    s.Noise = i.Noise;
    s.OldFilm = i.OldFilm;
    s.Red = i.Red;
    s.Green = i.Green;
    s.Blue = i.Blue;
    return s;
}

void AttachEffectHooks(media::TFFEncoder& encoder, const TJobList& list,
                       const std::vector<int>& taskItems, effects::TRendererState& state) {
    auto render = [&list, &taskItems, &state](media::PHookInfo hook) {
        // A task index with no entry in taskItems leaves the frame unrendered.
        if (hook->TaskIndex < 0 || hook->TaskIndex >= static_cast<int>(taskItems.size())) return;
        const TDVDItem& item = *list[taskItems[hook->TaskIndex]];
        effects::RenderConversionFrame(state, EffectsOf(item), hook->Bits, hook->Width,
                                       hook->Height, hook->Stride);
    };
    // Sharing one function still applies the effects once: BuildOutputPlan switches on at most one
    // of the two hooks per task.
    encoder.OnVideoInputHook = render;
    encoder.OnVideoOutputHook = render;
}
