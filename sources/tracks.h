// The audio and subtitle tracks of an item: filled at import, chosen by the
// user (window or command line), and named for lists ("German — AC-3 5.1").
#pragma once

#include <string>

#include "media/ffdecoder.h"
#include "sources/dvditem.h"

// A file's tracks and chapters from its probe, with the default choices:
// the audio track flagged default, else the first; the subtitle a forced
// track in that audio's language, else none chosen ("Keep original": every
// track kept where the output type takes it).
//
// A file's SubtitleIndex is its place in the subtitle box: 0 "Keep
// original", 1 "Disable", 2 + k the k-th subtitle track.
void FillFileTracks(TDVDItem& item, const media::TFFTracks& tracks);

// A DVD title's tracks from its title record, the choice from AudioID and
// SubtitleID.
void FillDvdTracks(TDVDItem& item);

// "German — AC-3 5.1", "English — SubRip", "Unknown — PGS, forced".
std::string TrackText(const TTrack& track);

// The chosen tracks (null when none).
const TTrack* ChosenAudio(const TDVDItem& item);
const TTrack* ChosenSubtitle(const TDVDItem& item);

// Whether an output type (".mkv") with this audio encoder name (any case;
// "Default", "Smart Fit", "-1" or empty for the type's own) writes 5.1:
// AC-3, AAC, FLAC, Opus and Vorbis do; devices and disc types stay stereo.
bool TargetHoldsSurround(const std::string& outputExt, const std::string& audioEncoder);

// Chooses the audio track by its 1-based place or its language ("2",
// "de", "ger", "German"); false with `error` set when there is no such
// track. DVD titles also get AudioID, AudioChannels and AudioIndex.
bool ChooseAudioTrack(TDVDItem& item, const std::string& which, std::string& error);

// The same for the subtitle; "none" chooses none ("Disable"), and for files
// "all" keeps every track ("Keep original").
bool ChooseSubtitleTrack(TDVDItem& item, const std::string& which, std::string& error);
