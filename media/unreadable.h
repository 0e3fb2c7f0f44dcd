// Why a file the import could not read is unreadable, in words a user can
// act on: a codec we have no decoder for, a piece of a stream, a file cut
// short, or else what libavformat says. Opens the file anew on the caller's
// thread; nothing is kept.
#pragma once

#include <string>

namespace media {

// "H.266/VVC video cannot be decoded", "holds no pictures: it is one segment
// of a stream", "is cut short or damaged: its index is missing", ...; empty
// when the file reads well (or holds no video: the import says that itself).
std::string UnreadableCause(const std::string& path);

}  // namespace media
