// Encrypted (DRM) media: files whose pictures or sound are scrambled for a
// key this program never has. libav opens them and decodes noise (grey
// blocks, broken sound) without an error, so they are recognised before
// anything is converted: MP4 common encryption (protected "encv"/"enca"
// sample entries with their "tenc" defaults, per-sample "senc" data, "pssh"
// system headers) and encrypted Matroska/WebM tracks (ContentEncryption).
// Threads: the functions hold no state; call them from any thread.
#pragma once

#include <string>

struct AVFormatContext;

namespace media {

// The text a refusal gives after the file's name.
inline constexpr const char* kEncryptedText = "is encrypted (DRM) and cannot be converted";

// Whether an open input holds encrypted streams. Reads up to a few dozen
// packets of `input`, so the caller seeks or closes it afterwards.
bool HoldsEncryptedStreams(AVFormatContext* input);

// The same for the file at `path`, opened for the question alone; false
// when it cannot be opened.
bool IsEncryptedFile(const std::string& path);

}  // namespace media
