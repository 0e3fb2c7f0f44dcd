// What the shipped catalogue has to agree with: the parameter panel's entry
// texts, the option builder's encoder names and output types, and the page
// each profile icon belongs on. Written here from the rules, not taken from
// the code under test, so a drift on either side shows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "catalogue/catalogue.h"

namespace shipped {

std::string CataloguePath();

// The page (1..12) each of the program's profile icons belongs on.
const std::map<std::string, int>& IconPages();

// The texts the panel looks for when it selects a profile's defaults.
std::string SizeText(int32_t width, int32_t height);
std::string VideoRateText(int64_t bitsPerSecond);
std::string FrameRateText(double framesPerSecond);
std::string AudioRateText(int64_t bitsPerSecond);
std::string SampleRateText(int64_t hertz);
std::string ChannelsText(int32_t channels);
std::string ShortestDecimal(double value);

// An entry read back the way the panel's change handler reads it; nothing
// when the entry is not in its box's form (or is "Smart Fit").
std::optional<std::pair<int32_t, int32_t>> ReadSize(const std::string& entry);
std::optional<int64_t> ReadVideoRate(const std::string& entry);
std::optional<double> ReadFrameRate(const std::string& entry);
std::optional<int64_t> ReadAudioRate(const std::string& entry);
std::optional<int64_t> ReadSampleRate(const std::string& entry);
std::optional<int32_t> ReadChannels(const std::string& entry);

// Encoder names as the option builder hands them to FFmpeg: lower-cased,
// "xvid" -> "libxvid", "x264"/"h264" -> "libx264", "divx" -> "mpeg4" (tagged
// DIVX), "mp3" -> "libmp3lame", "dts" -> "dca".
std::string VideoEncoderFor(const std::string& name);
std::string AudioEncoderFor(const std::string& name);

// FFmpeg encoders of Debian 12's build that the catalogue may name.
const std::set<std::string>& UsableVideoEncoders();
const std::set<std::string>& UsableAudioEncoders();
// Lossless or PCM audio: the bit rate entry is informative only.
bool IsLosslessAudio(const std::string& ffmpegEncoder);

// Output type keys the option builder treats specially, and plain container
// endings FFmpeg picks a muxer for by name.
const std::set<std::string>& BuilderKeys();
const std::set<std::string>& PlainContainerKeys();
const std::set<std::string>& AudioOnlyKeys();

// The output file ending the builder gives a key (".psp" -> "_psp.mp4",
// ".dvd" with the PAL norm -> "_pal_dvd.mpg").
std::string OutputSuffix(const std::string& key, int normIndex);

bool IsAudioOnly(const TFormat& f);

}  // namespace shipped
