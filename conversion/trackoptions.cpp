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

// Counted among the source's own subtitle streams, as "si=" and "0:s:K" count.
int SubtitlePlace(const TDVDItem& item, int stream) {
    int place = 0;
    for (const auto& t : item.SubtitleTracks) {
        if (t.Stream == stream) return t.File.empty() ? place : -1;
        if (t.File.empty()) ++place;
    }
    return -1;
}

// "-map" of a subtitle track: a stream of the source, or the first of a
// file beside it, added as the task's next input.
std::string SubtitleMap(const TTrack& track, std::vector<std::string>& sideFiles) {
    if (track.File.empty()) return "0:" + std::to_string(track.Stream);
    sideFiles.push_back(track.File);
    return std::to_string(sideFiles.size()) + ":0";
}

}  // namespace

std::string BurnFilter(const std::string& path, int nth, double shiftSeconds) {
    if (path.find('"') != std::string::npos || nth < 0) return "";
    // The option value level, then the filter graph level.
    const std::string value = Escape(Escape(path, "\\':"), "\\'[],;");
    // A colon shows the two levels: a:b becomes a\:b, then a\\:b, and each parser takes one layer
    // off.
    std::string filter = "subtitles=filename=" + value + ":si=" + std::to_string(nth);
    if (shiftSeconds <= 0) return filter;
    const std::string shift = DecimalText(shiftSeconds);
    // With a shift of 5 seconds the first picture meets the cues of second 5, then gets its time 0
    // back.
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
        } else {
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
            if (DvdSubtitleKept(item)) o.Add("-map", {"0:s?"});
        }
        // The reader hands the kept subtitle out as the disc has it.
        if (DvdSubtitleKept(item)) {
            o.Add("-c:s", {"copy"});
            for (const auto& t : item.SubtitleTracks)
                if (t.Stream == item.SubtitleID && !LanguageTag(t.Language).empty())
                    o.Add("-metadata:s:s:0", {"language=" + LanguageTag(t.Language)});
        }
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
        const bool side = !chosen->File.empty();
        if (!paint && !item.SubtitleBurn && !codec.empty() && !(side && merged)) {
            o.Add("-map", {SubtitleMap(*chosen, result.SideFiles)}).Add("-c:s", {codec});
            if (side && !LanguageTag(chosen->Language).empty())
                o.Add("-metadata:s:s:0", {"language=" + LanguageTag(chosen->Language)});
            o.Add("-disposition:s:0", {"+default"});
        } else if (hasVideo && !chosen->Picture && PaintableSubtitle(item, *chosen)) {
            result.Filter = side ? BurnFilter(chosen->File, 0, item.TrimStart / 1000000.0)
                                 : BurnFilter(item.SourceFile, SubtitlePlace(item, chosen->Stream),
                                              item.TrimStart / 1000000.0);
        }
        return result;
    }
    // "Keep original": every track the output type takes, as one kind of codec.
    const TTrack* firstKept = nullptr;
    int place = 0;
    for (const TTrack* t : KeptOriginalSubtitles(item, key)) {
        if (merged && !t->File.empty()) continue;
        if (!firstKept) firstKept = t;
        o.Add("-map", {SubtitleMap(*t, result.SideFiles)});
        // A file's language is known only from its name.
        if (!t->File.empty() && !LanguageTag(t->Language).empty())
            o.Add("-metadata:s:s:" + std::to_string(place),
                  {"language=" + LanguageTag(t->Language)});
        ++place;
    }
    if (firstKept) o.Add("-c:s", {KeptSubtitleCodec(key, *firstKept)});
    return result;
}

TTrackOptions TrackOptions(const TDVDItem& item, const std::string& key, bool hasVideo,
                           bool dvdMode, bool merged) {
    TTrackPlan plan = TrackPlan(item, key, hasVideo, dvdMode, merged);
    return {RenderOptions(plan.Options), std::move(plan.Filter), std::move(plan.Overlay)};
}
