// Short generated clips and their items in the first shipped profile, for
// tests that run real batches through the encoder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogue/catalogue.h"
#include "media/ffdecoder.h"
#include "sources/fileimport.h"
#include "tests/support/testmedia.h"

namespace runtest {

inline const TFormat& Mp4Profile() {
    static const TCatalogue catalogue =
        LoadCatalogue(std::string(QV_SOURCE_DIR) + "/assets/format.dat").formats;
    return catalogue.at(0);  // "MP4 - MPEG-4 Video (H.264)"
}

// A test picture with a tone, made once and cached.
inline std::string Clip(const std::string& name, double seconds,
                        const std::string& size = "160x120") {
    const std::string d = std::to_string(seconds);
    return testsupport::MakeMedia(
        name + ".mp4",
        "-f lavfi -i testsrc=size=" + size + ":rate=25:duration=" + d +
            " -f lavfi -i sine=frequency=440:duration=" + d +
            " -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac -ar 44100 -shortest");
}

// The clip imported as the window imports a file, at list position `position`.
inline std::unique_ptr<TDVDItem> Item(const std::string& path, int position) {
    media::TFFDecoder decoder;
    auto item = ImportVideoFile(decoder, path, Mp4Profile(), 0, position);
    EXPECT_TRUE(item) << path;
    return item;
}

}  // namespace runtest
