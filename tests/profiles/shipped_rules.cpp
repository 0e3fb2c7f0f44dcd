/*
 * Holds the expectations the shipped catalogue is measured against: the page of each icon, the
 * panel's text for each kind of value, and the known encoders and output keys. The Text functions
 * and the Read functions are counterparts: a reader returns an empty optional for text in the
 * wrong form, and a caller can write the value back to see whether the text was exact. Encoder
 * names are meant to pass through VideoEncoderFor or AudioEncoderFor before they are looked up in
 * the usable sets or given to IsLosslessAudio. The tables are built on first use and handed out as
 * const references, so the functions can be called in any order.
 */
#include "tests/profiles/shipped_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <regex>

namespace shipped {

// QV_SOURCE_DIR is a macro that must expand to a string; the path has no fallback if it is
// undefined.
std::string CataloguePath() { return std::string(QV_SOURCE_DIR) + "/assets/format.dat"; }

// The page numbers come from the order of the enum, 1 for Video up to 12 for Microsoft, and the
// tests use them as indexes into CategoryNames(). Moving or inserting a name in the enum shifts
// every page after it.
const std::map<std::string, int>& IconPages() {
    // One page a paragraph, four profiles a row.
    // clang-format off
    enum { Video = 1, Audio, HD, Disc, Web, Apple, Samsung, HTC, Blackberry, Nokia, Sony, Microsoft };
    // Icon names are written in capitals and compared exactly. A name entered twice would not be
    // reported by the map: the first entry stays and the second is dropped.
    static const std::map<std::string, int> pages = {
        {"AVI", Video},         {"DV", Video},          {"M4V", Video},         {"MKV", Video},
        {"MOV", Video},         {"MP4", Video},         {"MPG", Video},         {"OGG", Video},
        {"HEVCMP4", Video},     {"HEVCMKV", Video},     {"VP9WEBM", Video},     {"AV1WEBM", Video},
        {"AV1MP4", Video},      {"AV1MKV", Video},

        {"AAC", Audio},         {"AC3", Audio},         {"AIFF", Audio},        {"AU", Audio},
        {"FLAC", Audio},        {"M4A", Audio},         {"MKA", Audio},         {"MP3", Audio},
        {"WAV", Audio},         {"WMA", Audio},

        {"HDAVI", HD},          {"HDMKV", HD},          {"HDMOV", HD},          {"HDMP4", HD},
        {"HDMPG", HD},          {"HDTS", HD},           {"HDWMV", HD},          {"UHDMP4", HD},
        {"UHDHEVC", HD},        {"HDRHEVC", HD},        {"ANDROIDTV", HD},

        {"DVDNTSC", Disc},      {"DVDPAL", Disc},       {"VCDNTSC", Disc},      {"VCDPAL", Disc},

        {"FACEBOOK", Web},      {"MYSPACE", Web},       {"YAHOO", Web},         {"YOUTUBE", Web},
        {"YOUTUBE4K", Web},     {"WEBVP9", Web},        {"FLV", Web},           {"SWF", Web},
        {"DISCORD", Web},       {"WHATSAPP", Web},      {"EMAIL", Web},

        {"APPLETV", Apple},     {"APPLETV2", Apple},    {"NEWAPPLETV", Apple},  {"IPAD", Apple},
        {"IPAD2", Apple},       {"NEWIPAD", Apple},     {"IPADMINI", Apple},    {"IPHONE3GS", Apple},
        {"IPHONE4", Apple},     {"IPHONE4S", Apple},    {"IPHONE5", Apple},     {"IPODCLASSIC", Apple},
        {"IPODNANO", Apple},    {"ITOUCH3", Apple},     {"ITOUCH4", Apple},     {"ITOUCH5", Apple},
        {"IPHONE15", Apple},    {"IPADPRO", Apple},     {"APPLETV4K", Apple},

        {"CAPTIVATE", Samsung}, {"EPIC4G", Samsung},    {"FASCINSTE", Samsung}, {"GALAXYNOTE", Samsung},
        {"GALAXYS", Samsung},   {"GALAXYS2", Samsung},  {"GALAXYS3", Samsung},  {"GALAXYTAB", Samsung},
        {"I7500", Samsung},     {"INTERCEPT", Samsung}, {"MESMERIZE", Samsung}, {"MOMENT", Samsung},
        {"SPICA", Samsung},     {"GALAXYS24", Samsung}, {"GALAXYTABS9", Samsung},

        {"DESIRE", HTC},        {"DROID", HTC},         {"EVO4G", HTC},         {"FLYER", HTC},
        {"HTCARIA", HTC},       {"HTCONE", HTC},        {"NEXUS", HTC},         {"SENSATION", HTC},
        {"VIVID", HTC},         {"WILDFIRE", HTC},      {"PIXEL", HTC},

        {"BOLD", Blackberry},   {"CURVE", Blackberry},  {"PLAYBOOK", Blackberry}, {"STORM", Blackberry},
        {"TORCH", Blackberry},  {"TOUR", Blackberry},

        {"E63", Nokia},         {"E7", Nokia},          {"E72", Nokia},         {"INOKIA5530", Nokia},
        {"LUMIA900", Nokia},    {"N8", Nokia},          {"N9", Nokia},          {"N900", Nokia},
        {"N97", Nokia},         {"N98", Nokia},         {"SNOKIA5230", Nokia},  {"X3", Nokia},
        {"X6", Nokia},          {"XMNOKIA5800", Nokia}, {"3GP", Nokia},         {"3GP2", Nokia},

        {"PS3", Sony},          {"PSP", Sony},          {"PSVITA", Sony},       {"VIVAZ", Sony},
        {"WALKMAN", Sony},      {"XPERIAX10", Sony},    {"XPERIAX8", Sony},     {"PS5", Sony},
        {"XPERIA1", Sony},

        {"SURFACEARM", Microsoft}, {"SURFACEX86", Microsoft}, {"XBOX", Microsoft}, {"ZUNE", Microsoft},
        {"XBOXSERIES", Microsoft}, {"ASF", Microsoft}, {"WMV", Microsoft},
    };
    // clang-format on
    return pages;
}

std::string ShortestDecimal(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string SizeText(int32_t width, int32_t height) {
    return std::to_string(width) + "*" + std::to_string(height);
}
// The division drops what is below a full kbit: 1150000 and 1150999 both give "1150 kbps".
std::string VideoRateText(int64_t bitsPerSecond) {
    return std::to_string(bitsPerSecond / 1000) + " kbps";
}
std::string FrameRateText(double framesPerSecond) {
    return ShortestDecimal(framesPerSecond) + " fps";
}
// Divides as a double, unlike the video rate, because audio rates can have a fraction: 12200
// becomes "12.2 kbps".
std::string AudioRateText(int64_t bitsPerSecond) {
    return ShortestDecimal(static_cast<double>(bitsPerSecond) / 1000.0) + " kbps";
}
std::string SampleRateText(int64_t hertz) { return std::to_string(hertz) + " Hz"; }
std::string ChannelsText(int32_t channels) {
    switch (channels) {
        case 1:
            return "1 Channel Mono";
        case 2:
            return "2 Channels Stereo";
        case 6:
            return "6 Channels";
        // Other counts come out as a bare number such as "3", a text that ReadChannels does not
        // accept.
        default:
            return std::to_string(channels);
    }
}

namespace {

// The pattern has to cover the whole text, so stray blanks before or after an entry make it fail.
bool Matches(const std::string& text, const char* pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// Reads a whole number and insists that every character is used. A value too large for T gives
// nothing rather than a cut-off number: "3000000000" is refused for int32_t.
template <typename T>
std::optional<T> Whole(const std::string& text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The same rule for decimals: the full text or nothing, and a point as separator whatever the
// locale.
std::optional<double> Real(const std::string& text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::pair<int32_t, int32_t>> ReadSize(const std::string& entry) {
    // Checking the form first guarantees exactly one star with digits on both sides, so the find
    // below cannot fail and no sign gets through. Zero is still accepted, so callers have to check
    // for it themselves.
    if (!Matches(entry, R"([0-9]+\*[0-9]+)")) return std::nullopt;
    size_t star = entry.find('*');
    auto w = Whole<int32_t>(entry.substr(0, star));
    auto h = Whole<int32_t>(entry.substr(star + 1));
    if (!w || !h) return std::nullopt;
    return std::make_pair(*w, *h);
}

std::optional<int64_t> ReadVideoRate(const std::string& entry) {
    if (!Matches(entry, R"([0-9]+ kbps)")) return std::nullopt;
    auto k = Whole<int32_t>(entry.substr(0, entry.find(' ')));
    // INT32_MAX / 1000 is 2147483, so "2147483 kbps" is the largest rate accepted and "2147484
    // kbps" is refused.
    if (!k || *k > INT32_MAX / 1000) return std::nullopt;  // the panel multiplies in 32 bits
    return int64_t{*k} * 1000;
}

std::optional<double> ReadFrameRate(const std::string& entry) {
    // The fraction is optional but must be complete: "25 fps" and "29.97 fps" match, "25. fps" and
    // ".5 fps" do not.
    if (!Matches(entry, R"([0-9]+(\.[0-9]+)? fps)")) return std::nullopt;
    return Real(entry.substr(0, entry.find(' ')));
}

std::optional<int64_t> ReadAudioRate(const std::string& entry) {
    if (!Matches(entry, R"([0-9]+(\.[0-9]+)? kbps)")) return std::nullopt;
    auto k = Real(entry.substr(0, entry.find(' ')));
    if (!k) return std::nullopt;
    // Rounds instead of truncating, because a decimal like 12.2 has no exact binary form and its
    // product could land just below the whole number, which a plain cast would turn into one less.
    return static_cast<int64_t>(std::nearbyint(*k * 1000.0));
}

std::optional<int64_t> ReadSampleRate(const std::string& entry) {
    if (!Matches(entry, R"([0-9]+ Hz)")) return std::nullopt;
    // Read as 32 bits although the result is wider, so a rate beyond that range is refused.
    auto hz = Whole<int32_t>(entry.substr(0, entry.find(' ')));
    if (!hz) return std::nullopt;
    return *hz;
}

// Accepts just the three texts that ChannelsText spells out, compared exactly.
std::optional<int32_t> ReadChannels(const std::string& entry) {
    if (entry == "1 Channel Mono") return 1;
    if (entry == "2 Channels Stereo") return 2;
    if (entry == "6 Channels") return 6;
    return std::nullopt;
}

namespace {
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

// Maps a name from the panel to FFmpeg's encoder name without regard to case: "H264" and "x264"
// both give "libx264", "DivX" gives "mpeg4". Any other name is returned in lower case, so
// "LIBX265" becomes "libx265" and an unknown name stays recognisable in a failure message.
std::string VideoEncoderFor(const std::string& name) {
    std::string n = Lower(name);
    if (n == "xvid") return "libxvid";
    if (n == "x264" || n == "h264") return "libx264";
    if (n == "divx") return "mpeg4";
    return n;
}

// Works like VideoEncoderFor. "DTS" becomes "dca", which is not in the usable set, so a list
// offering it would fail the encoder test.
std::string AudioEncoderFor(const std::string& name) {
    std::string n = Lower(name);
    if (n == "dts") return "dca";
    if (n == "mp3") return "libmp3lame";
    return n;
}

// Holds names as they look after mapping, in lower case; a panel name such as "H264" is not found
// here.
const std::set<std::string>& UsableVideoEncoders() {
    static const std::set<std::string> names = {"libx264",    "libxvid", "mpeg4",     "mpeg1video",
                                                "mpeg2video", "wmv1",    "wmv2",      "flv",
                                                "libtheora",  "libvpx",  "dvvideo",   "rv10",
                                                "rv20",       "libx265", "libsvtav1", "libvpx-vp9"};
    return names;
}

const std::set<std::string>& UsableAudioEncoders() {
    static const std::set<std::string> names = {"aac",       "ac3",       "mp2",    "libmp3lame",
                                                "wmav2",     "libvorbis", "flac",   "alac",
                                                "pcm_s16le", "pcm_s16be", "libopus"};
    return names;
}

// Expects a mapped, lower-case name. Searching backwards from position 0 finds "pcm_" only at the
// very start, so all PCM variants count, such as "pcm_s16le" and "pcm_s16be".
bool IsLosslessAudio(const std::string& e) {
    return e == "flac" || e == "alac" || e.rfind("pcm_", 0) == 0;
}

// Shares no key with PlainContainerKeys, so a key belongs to one group or the other.
const std::set<std::string>& BuilderKeys() {
    static const std::set<std::string> keys = {".flv",  ".swf", ".ogg",  ".psp", ".ipod", ".mp4",
                                               ".m4v",  ".mov", ".rm10", ".rm",  ".webm", ".wmv",
                                               ".mkv",  ".wma", ".3gp",  ".3g2", ".dv",   ".vcd",
                                               ".svcd", ".dvd", ".mpg",  ".vob", ".asf",  ".avi"};
    return keys;
}

const std::set<std::string>& PlainContainerKeys() {
    static const std::set<std::string> keys = {".aac", ".ac3", ".aiff", ".au",  ".flac",
                                               ".m4a", ".mka", ".mp3",  ".wav", ".ts"};
    return keys;
}

// The plain keys without .ts, which can hold video, and with .wma, which is among the builder's
// keys. A key missing here cannot be used by a profile without a picture.
const std::set<std::string>& AudioOnlyKeys() {
    static const std::set<std::string> keys = {".aac", ".ac3", ".aiff", ".au",  ".flac",
                                               ".m4a", ".mka", ".mp3",  ".wav", ".wma"};
    return keys;
}

// Some keys are not file extensions themselves but stand for a variant, so the suffix names the
// variant and then the real extension: ".psp" gives "_psp.mp4". Keys without a case of their own
// come back unchanged.
std::string OutputSuffix(const std::string& key, int normIndex) {
    if (key == ".psp") return "_psp.mp4";
    if (key == ".ipod") return "_ipod.mp4";
    if (key == ".rm10") return "_rv10.rm";
    if (key == ".rm") return "_rv20.rm";
    static const char* norms[] = {"auto", "pal", "ntsc"};
    // Norm 1 with ".dvd" gives "_pal_dvd.mpg". The index is tested before it is used, and anything
    // outside 0 to 2 is written as "auto".
    if (key == ".vcd" || key == ".svcd" || key == ".dvd")
        return std::string("_") + norms[normIndex >= 0 && normIndex <= 2 ? normIndex : 0] + "_" +
               key.substr(1) + ".mpg";
    return key;
}

// A profile without a picture has zero for both sides; one with a width or a height alone counts
// as video, and the size checks then have to judge it.
bool IsAudioOnly(const TFormat& f) { return f.Width + f.Height == 0; }

}  // namespace shipped
