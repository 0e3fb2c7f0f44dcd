#include "conversion/trackoptions.h"

#include <algorithm>

#include "sources/itemrules.h"
#include "sources/languages.h"
#include "sources/tracks.h"

namespace {

// Backslashes before the characters that end a value at one level of the
// filter syntax.
std::string Escape(const std::string& text, const char* specials) {
    std::string out;
    for (char c : text) {
        if (std::string_view(specials).find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

int SubtitlePlace(const TDVDItem& item, int stream) {
    for (size_t i = 0; i < item.SubtitleTracks.size(); ++i)
        if (item.SubtitleTracks[i].Stream == stream) return int(i);
    return -1;
}

}  // namespace

std::string BurnFilter(const std::string& path, int nth, double shiftSeconds) {
    if (path.find('"') != std::string::npos || nth < 0) return "";
    // The option value level, then the filter graph level.
    const std::string value = Escape(Escape(path, "\\':"), "\\'[],;");
    std::string filter = "subtitles=filename=" + value + ":si=" + std::to_string(nth);
    if (shiftSeconds <= 0) return filter;
    const std::string shift = DecimalText(shiftSeconds);
    return "setpts=PTS+" + shift + "/TB," + filter + ",setpts=PTS-" + shift + "/TB";
}

TTrackPlan TrackPlan(const TDVDItem& item, const std::string& key, bool hasVideo, bool dvdMode,
                     bool merged) {
    TTrackPlan result;
    TOptionList& o = result.Options;
    if (dvdMode) {
        // A title's one sound stream is the track of AudioID; the disc names its language.
        for (const auto& t : item.AudioTracks)
            if (t.Stream == item.AudioID && !LanguageTag(t.Language).empty())
                o.Add("-metadata:s:a:0", {"language=" + LanguageTag(t.Language)});
        return result;
    }
    const TTrack* audio = ChosenAudio(item);
    // The picture is the stream the item describes, never another the
    // tool's default would take (a motion photo's larger still).
    const std::string video = "0:v:" + std::to_string(std::max(item.SourceVideoPlace, 0));
    if (item.AudioTracks.empty() && item.SubtitleTracks.empty()) {
        if (hasVideo && item.SourceVideoPlace >= 0) o.Add("-map", {video});
        return result;
    }

    // Picture subtitles are painted by the graph whose output is the picture.
    const TTrack* chosen = item.SubtitleIndex == 1 ? nullptr : ChosenSubtitle(item);
    const bool paint = chosen && chosen->Picture && hasVideo && !merged &&
                       (item.SubtitleBurn || KeptSubtitleCodec(key, *chosen).empty());
    if (paint)
        result.Overlay = "[0:v][0:s:" + std::to_string(SubtitlePlace(item, chosen->Stream)) +
                         "]overlay=eof_action=pass:format=auto";
    else if (hasVideo)
        o.Add("-map", {video});
    if (audio) {
        o.Add("-map", {"0:" + std::to_string(audio->Stream)});
        if (!LanguageTag(audio->Language).empty())
            o.Add("-metadata:s:a:0", {"language=" + LanguageTag(audio->Language)});
    }
    if (item.SubtitleIndex == 1) return result;  // "Disable"

    if (chosen) {
        const std::string codec = KeptSubtitleCodec(key, *chosen);
        if (!paint && !item.SubtitleBurn && !codec.empty()) {
            o.Add("-map", {"0:" + std::to_string(chosen->Stream)}).Add("-c:s", {codec});
            o.Add("-disposition:s:0", {"+default"});
        } else if (hasVideo && !chosen->Picture) {
            result.Filter = BurnFilter(item.SourceFile, SubtitlePlace(item, chosen->Stream),
                                       item.TrimStart / 1000000.0);
        }
        return result;
    }
    // "Keep original": every track the output type takes, as one kind of codec.
    std::string codec;
    for (const auto& t : item.SubtitleTracks) {
        const std::string c = KeptSubtitleCodec(key, t);
        if (c.empty() || (!codec.empty() && c != codec)) continue;
        codec = c;
        o.Add("-map", {"0:" + std::to_string(t.Stream)});
    }
    if (!codec.empty()) o.Add("-c:s", {codec});
    return result;
}

TTrackOptions TrackOptions(const TDVDItem& item, const std::string& key, bool hasVideo,
                           bool dvdMode, bool merged) {
    TTrackPlan plan = TrackPlan(item, key, hasVideo, dvdMode, merged);
    return {RenderOptions(plan.Options), std::move(plan.Filter), std::move(plan.Overlay)};
}
