/*
 * Works out the short text that tells apart profiles drawn with the same icon. TileBadge gathers
 * the other profiles with that icon and compares them through four traits, each a function from a
 * profile to a label. An empty label means the profile lacks that trait, and it is never used in a
 * badge. Comparison is on the finished labels, so two encoders shown under one name count as
 * equal.
 */
#include "profiles/tilebadge.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <string_view>

namespace {

std::string Upper(std::string s) {
    // On text of blanks alone this erases everything; the next line's search then finds nothing,
    // and npos + 1 wraps to 0, which is harmless on an empty string.
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t") + 1);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct Label {
    std::string_view encoder;
    std::string_view shown;
};

// Table keys must be in capitals, since the encoder is trimmed and upper-cased before the
// comparison. An encoder missing from the table comes back in that form, so "aac" gives "AAC".
std::string Lookup(const Label* first, const Label* last, const std::string& encoder) {
    const std::string key = Upper(encoder);
    const Label* hit = std::find_if(first, last, [&](const Label& l) { return l.encoder == key; });
    return hit == last ? key : std::string(hit->shown);
}

bool AudioOnly(const TFormat& f) { return f.Width + f.Height == 0; }

}  // namespace

std::string VideoCodecLabel(const std::string& encoder) {
    static constexpr std::array<Label, 15> kNames = {{
        {"H264", "H.264"},
        {"LIBX264", "H.264"},
        {"LIBX265", "HEVC"},
        {"HEVC", "HEVC"},
        {"MPEG4", "MPEG-4"},
        {"XVID", "XviD"},
        {"DIVX", "DivX"},
        {"MPEG1VIDEO", "MPEG-1"},
        {"MPEG2VIDEO", "MPEG-2"},
        {"WMV2", "WMV"},
        {"LIBVPX", "VP8"},
        {"LIBVPX-VP9", "VP9"},
        {"LIBSVTAV1", "AV1"},
        {"LIBTHEORA", "Theora"},
        {"DVVIDEO", "DV"},
    }};
    return Lookup(kNames.begin(), kNames.end(), encoder);
}

std::string AudioCodecLabel(const std::string& encoder) {
    static constexpr std::array<Label, 7> kNames = {{
        {"LIBOPUS", "Opus"},
        {"LIBVORBIS", "Vorbis"},
        {"LIBMP3LAME", "MP3"},
        {"PCM_S16LE", "PCM"},
        {"PCM_S16BE", "PCM"},
        {"WMAV2", "WMA"},
        {"WMAV1", "WMA"},
    }};
    return Lookup(kNames.begin(), kNames.end(), encoder);
}

std::string PictureLabel(const TFormat& f) {
    // The height test also covers a profile that has a width but no height, which would otherwise
    // be labelled "0p".
    if (AudioOnly(f) || f.Height <= 0) return {};
    if (f.Height >= 2160) return "4K";
    return std::to_string(f.Height) + "p";
}

std::string TileBadge(const TCatalogue& catalogue, int index) {
    if (index < 0 || index >= static_cast<int>(catalogue.size())) return {};
    const TFormat& self = catalogue[index];
    const std::string icon = Upper(self.IconName);
    std::vector<const TFormat*> others;
    // Icon names match without regard to case or outer blanks, and the profile itself is left out
    // so that it can't share its own traits.
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (static_cast<int>(i) != index && Upper(catalogue[i].IconName) == icon)
            others.push_back(&catalogue[i]);
    if (others.empty()) return {};

    using Trait = std::function<std::string(const TFormat&)>;
    const Trait video = [](const TFormat& f) {
        // An encoder name left on a profile without a picture must not become its badge.
        return AudioOnly(f) ? std::string() : VideoCodecLabel(f.VideoEncoder);
    };
    const Trait audio = [](const TFormat& f) { return AudioCodecLabel(f.AudioEncoder); };
    const Trait extension = [](const TFormat& f) {
        const size_t name = f.Extension.find_first_not_of('.');
        return name == std::string::npos ? std::string() : Upper(f.Extension.substr(name));
    };
    // The order is the preference: the first trait that no other profile shares wins, so a video
    // codec is chosen over a picture height.
    const Trait traits[] = {video, Trait(PictureLabel), audio, extension};
    for (const Trait& trait : traits) {
        const std::string mine = trait(self);
        if (mine.empty()) continue;
        const bool shared = std::any_of(others.begin(), others.end(),
                                        [&](const TFormat* o) { return trait(*o) == mine; });
        if (!shared) return mine;
    }
    // Nothing of its own: the traits it differs in, until no other has them all.
    std::string badge;
    // Holds the profiles the badge so far can't tell from this one. With H.264 720p against H.264
    // 1080p and XviD 720p, "H.264" removes the XviD one and "720p" the other, giving "H.264 720p".
    std::vector<const TFormat*> alike = others;
    for (const Trait& trait : traits) {
        const std::string mine = trait(self);
        const auto differ = [&](const TFormat* o) { return trait(*o) != mine; };
        // A trait equal in all the others says nothing and is skipped. If every trait is like
        // that, the badge stays empty.
        if (mine.empty() || std::none_of(others.begin(), others.end(), differ)) continue;
        badge += (badge.empty() ? "" : " ") + mine;
        std::erase_if(alike, differ);
        if (alike.empty()) break;
    }
    return badge;
}
