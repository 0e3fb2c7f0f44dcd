// The encoder's frame hooks during a conversion: each hooked frame of a task
// is rendered with the effect values of that task's item (the first item of a
// merged task), with the renderer state shared by every task.
#pragma once

#include <vector>

#include "edit/effects/renderer.h"
#include "media/ffencoder.h"
#include "sources/fileimport.h"

effects::TEffectSettings EffectsOf(const TDVDItem& item);

// Points both hooks of `encoder` at the renderer. The encoder calls hooks one
// at a time under its own lock; `list` and `taskItems` must not change while
// it runs (the window is disabled during a batch), and `state` must outlive it.
void AttachEffectHooks(media::TFFEncoder& encoder, const TJobList& list,
                       const std::vector<int>& taskItems, effects::TRendererState& state);
