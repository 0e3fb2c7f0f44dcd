// Codec badges for profile tiles. Several profiles share one icon (AVI with
// XviD or DivX, the 720p and 1080p pairs, the two M4A, ...); their tiles would
// look alike, so each carries a short label taken from its own data.
#pragma once

#include <string>

#include "catalogue/catalogue.h"

// Short display names: "H264" -> "H.264", "MPEG2VIDEO" -> "MPEG-2",
// "LIBVORBIS" -> "Vorbis"; an encoder we have no name for shows as written.
std::string VideoCodecLabel(const std::string& encoder);
std::string AudioCodecLabel(const std::string& encoder);
// "720p", "1080p", "4K" from the picture height; empty for audio only.
std::string PictureLabel(const TFormat& format);

// The badge of profile `index`: empty when no other profile has its icon;
// otherwise the first of its video codec, picture, audio codec and extension
// that none of the others with that icon shares; when none is its own, the
// traits it differs in, joined, until no other profile has them all.
std::string TileBadge(const TCatalogue& catalogue, int index);
