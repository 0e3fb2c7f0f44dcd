// The audio and subtitle tracks of an item: filled at import, chosen by the
// user (window or command line), and named for lists ("German — AC-3 5.1").
#pragma once

#include <string>

#include "media/ffdecoder.h"
#include "sources/dvditem.h"

// A file's tracks and chapters from its probe, with the default choices:
// the audio track flagged default, else the first; the subtitle a forced
// track in that audio's language, else none.
void FillFileTracks(TDVDItem& item, const media::TFFTracks& tracks);

// A DVD title's tracks from its title record, the choice from AudioID and
// SubtitleID.
void FillDvdTracks(TDVDItem& item);

// "German — AC-3 5.1", "English — SubRip", "Unknown — PGS, forced".
std::string TrackText(const TTrack& track);

// The chosen tracks (null when none).
const TTrack* ChosenAudio(const TDVDItem& item);
const TTrack* ChosenSubtitle(const TDVDItem& item);

// Chooses the audio track by its 1-based place or its language ("2",
// "de", "ger", "German"); false with `error` set when there is no such
// track. DVD titles also get AudioID, AudioChannels and AudioIndex.
bool ChooseAudioTrack(TDVDItem& item, const std::string& which, std::string& error);

// The same for the subtitle; "none" chooses none.
bool ChooseSubtitleTrack(TDVDItem& item, const std::string& which, std::string& error);
