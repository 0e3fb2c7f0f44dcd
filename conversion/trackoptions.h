// The option text for an item's chosen tracks: which source streams feed the
// output (-map), the languages they carry (-metadata), the subtitles kept as
// tracks (-c:s, -disposition) or painted into the picture (the subtitles
// filter for text, an overlay for pictures), each with the ffmpeg tool's
// meaning.
#pragma once

#include <string>

#include "conversion/optionplan.h"
#include "sources/dvditem.h"
#include "sources/tracks.h"

struct TTrackPlan {
    TOptionList Options;  // the maps, languages, subtitle codecs and dispositions
    std::string Filter;   // appended to the picture chain last, after scaling
    // Picture subtitles painted before the chain: "[0:v][0:s:1]overlay=...",
    // which the chain follows in "-filter_complex" (the picture is its output).
    std::string Overlay;
    // Subtitle files the maps name, as inputs 1, 2, ... of the task.
    std::vector<std::string> SideFiles;
};

// The same with the options as text, pieces each preceded by one blank.
struct TTrackOptions {
    std::string Options;
    std::string Filter;  // appended to the picture chain last, after scaling
    // Picture subtitles painted before the chain: "[0:v][0:s:1]overlay=...",
    // which the chain follows in "-filter_complex" (the picture is its output).
    std::string Overlay;
    // Subtitle files the maps name, as inputs 1, 2, ... of the task.
    std::vector<std::string> SideFiles;
};

// `key` is the output type (".mkv"), `hasVideo` whether the output has
// pictures, `merged` whether it joins items (whose pictures go through
// their own chains, so picture subtitles are not painted there). Items
// without track lists (made before tracks were read) get nothing, so the
// encoder keeps the tool's own choice.
TTrackPlan TrackPlan(const TDVDItem& item, const std::string& key, bool hasVideo, bool dvdMode,
                     bool merged = false);
TTrackOptions TrackOptions(const TDVDItem& item, const std::string& key, bool hasVideo,
                           bool dvdMode, bool merged = false);

// The subtitles filter that paints a file's `nth` subtitle stream (counted
// among its subtitle streams) with times `shiftSeconds` into the file, so a
// trimmed start still meets its cues; empty when the path cannot be written
// into option text.
std::string BurnFilter(const std::string& path, int nth, double shiftSeconds);
