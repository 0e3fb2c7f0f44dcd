/*
 * Opens the old-film clip and hands it to the session's effect state.
 */
#include "conversion/session.h"

#include <memory>

#include "edit/effects/filmclip.h"

bool TSession::OpenFilmClip(const std::string& programDir) {
    auto clip = std::make_unique<effects::TDecoderFilmClip>();
    // A failed open frees the new decoder and leaves any earlier clip in place.
    if (!clip->Open(effects::FilmClipPath(programDir))) return false;
    effectState_.Clip = std::move(clip);
    return true;
}
