// The old-film clip read through the media layer's decoder.
#pragma once

#include <memory>
#include <string>

#include "edit/effects/renderer.h"

namespace media {
class TFFDecoder;
struct TBGRBitmap;
}  // namespace media

namespace effects {

class TDecoderFilmClip : public IFilmClip {
public:
    TDecoderFilmClip();
    ~TDecoderFilmClip() override;

    // Opens the clip file ("data/oldfilm.dat" beside the program); false
    // when it cannot be read or holds no video.
    bool Open(const std::string& fileName);
    const std::string& LastError() const;

    bool Decode() override;
    bool Eof() const override;
    bool Seek(int64_t position) override;
    bool CopyFrame(TFastBMP& target) override;

private:
    std::unique_ptr<media::TFFDecoder> decoder_;
    std::unique_ptr<media::TBGRBitmap> picture_;
};

// The clip file of a program folder: <folder>/data/oldfilm.dat.
std::string FilmClipPath(const std::string& programFolder);

}  // namespace effects
