/*
 * Reads video frames through the decoder and hands them on as TFastBMP pictures. While the decoder
 * is not open, Decode, Seek and CopyFrame return false and Eof returns true. CopyFrame goes
 * through picture_, which is kept between calls.
 */
#include "edit/effects/filmclip.h"

#include <cstring>

#include "media/ffdecoder.h"

namespace effects {

TDecoderFilmClip::TDecoderFilmClip()
    : decoder_(std::make_unique<media::TFFDecoder>()),
      picture_(std::make_unique<media::TBGRBitmap>()) {}

// Defined here because the header only forward-declares the two held types, and unique_ptr needs
// them complete to delete them.
TDecoderFilmClip::~TDecoderFilmClip() = default;

bool TDecoderFilmClip::Open(const std::string& fileName) {
    return decoder_->LoadFile(fileName) && decoder_->VideoStreamCount() > 0;
}

const std::string& TDecoderFilmClip::LastError() const { return decoder_->LastError(); }

bool TDecoderFilmClip::Decode() { return decoder_->IsOpen() && decoder_->Decode(); }

bool TDecoderFilmClip::Eof() const { return !decoder_->IsOpen() || decoder_->Eof(); }

bool TDecoderFilmClip::Seek(int64_t position) {
    return decoder_->IsOpen() && decoder_->Seek(position);
}

bool TDecoderFilmClip::CopyFrame(TFastBMP& target) {
    if (!decoder_->IsOpen() || !decoder_->HasFrame() || !decoder_->CopyToBitmap(*picture_))
        return false;
    const media::TBGRBitmap& p = *picture_;
    if (p.BitsPerPixel != 24 || p.Width < 1 || p.Height < 1) return false;
    // A wrapping target becomes an owning one, so the frame never lands in the wrapped memory.
    // Clearing is skipped as each row is overwritten below.
    if (target.Width != p.Width || target.Height != p.Height || !target.OwnsPixels()) {
        target.SetSize(p.Width, p.Height, false);
    }
    for (int y = 0; y < p.Height; ++y)
        std::memcpy(target.Rows[y], p.Row(y), 3 * static_cast<size_t>(p.Width));
    return true;
}

std::string FilmClipPath(const std::string& programFolder) {
    std::string path = programFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "data/oldfilm.dat";
}

}  // namespace effects
