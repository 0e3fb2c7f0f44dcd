#include "conversion/trackoptions.h"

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
        // A title's sound stream is the track of AudioID; the disc names its language.
        if (item.AudioStreams.size() < 2) {
            for (const auto& t : item.AudioTracks)
                if (t.Stream == item.AudioID && !LanguageTag(t.Language).empty())
                    o.Add("-metadata:s:a:0", {"language=" + LanguageTag(t.Language)});
            return result;
        }
        // Several: the reader hands them out in the locator's order, each
        // mapped (where the title holds it) with its language; a merge
        // keeps the chosen one, which comes first.
        o.Add("-map", {"0:v:0"});
        const std::vector<const TTrack*> kept = KeptAudioTracks(item);
        for (size_t k = 0; k < (merged ? 1 : kept.size()); ++k) {
            const std::string nth = std::to_string(k);
            o.Add("-map", {"0:a:" + nth + "?"});
            if (!LanguageTag(kept[k]->Language).empty())
                o.Add("-metadata:s:a:" + nth, {"language=" + LanguageTag(kept[k]->Language)});
        }
        return result;
    }
    const TTrack* audio = ChosenAudio(item);
    if (item.AudioTracks.empty() && item.SubtitleTracks.empty()) return result;

    // Picture subtitles are painted by the graph whose output is the picture.
    const TTrack* chosen = item.SubtitleIndex == 1 ? nullptr : ChosenSubtitle(item);
    const bool paint = chosen && chosen->Picture && hasVideo && !merged &&
                       (item.SubtitleBurn || KeptSubtitleCodec(key, *chosen).empty());
    if (paint)
        result.Overlay = "[0:v][0:s:" + std::to_string(SubtitlePlace(item, chosen->Stream)) +
                         "]overlay=eof_action=pass:format=auto";
    else if (hasVideo)
        o.Add("-map", {"0:v:0"});
    // A song's cover picture, as it is.
    if (CoverKept(item))
        o.Add("-map", {"0:" + std::to_string(item.CoverStream)}).Add("-c:v", {"copy"});
    // Each kept sound track with its language; passed through where the
    // output type takes its codec, else encoded as the output's "-c:a" says.
    const std::vector<const TTrack*> kept =
        merged ? std::vector<const TTrack*>{audio} : KeptAudioTracks(item);
    for (size_t k = 0; k < kept.size(); ++k) {
        const TTrack* t = kept[k];
        if (!t) continue;
        const std::string nth = std::to_string(k);
        o.Add("-map", {"0:" + std::to_string(t->Stream)});
        if (!LanguageTag(t->Language).empty())
            o.Add("-metadata:s:a:" + nth, {"language=" + LanguageTag(t->Language)});
        if (!merged && AudioPassedThrough(item, *t)) o.Add("-c:a:" + nth, {"copy"});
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
