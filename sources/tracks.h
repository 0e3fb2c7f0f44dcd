// The audio and subtitle tracks of an item: filled at import, chosen by the
// user (window or command line), and named for lists ("German — AC-3 5.1").
// The rules of the window's track boxes live here too, as plain functions:
// what each box lists for an item and what a choice in it writes.
// Plain functions over the item, on the thread that owns the job list.
#pragma once

#include <string>
#include <vector>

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

// The subtitle files beside a source that share its base name: "film.srt",
// "film.en.srt", "film.ass", "film.vtt" for "film.mkv"; sorted.
std::vector<std::string> SideSubtitleFiles(const std::string& sourcePath);
// Adds a subtitle file as a track of the item: its kind from its
// extension, its language `language` or else the one its name carries
// ("film.en.srt"). False, with `error` said, for a file that is none.
bool AddSubtitleFile(TDVDItem& item, const std::string& path, const std::string& language,
                     std::string& error);
// The same, and the file becomes the chosen subtitle: kept as a track where
// the output type holds its kind, else burned.
bool AddChosenSubtitleFile(TDVDItem& item, const std::string& path, const std::string& language,
                           std::string& error);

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
// The most channels such a target writes: 2, 6 (5.1: AC-3, E-AC-3) or 8
// (7.1: AAC, Opus, FLAC, Vorbis).
int TargetMaxChannels(const std::string& outputExt, const std::string& audioEncoder);

// Whether an output type (".mkv") takes any source sound as it is, so that
// its encoder box offers kSameAsSource.
bool TargetTakesPassthrough(const std::string& outputExt);

// Chooses the audio track by its 1-based place or its language ("2",
// "de", "ger", "German"); false with `error` set when there is no such
// track. DVD titles also get AudioID, AudioChannels and AudioIndex.
bool ChooseAudioTrack(TDVDItem& item, const std::string& which, std::string& error);

// A file's sound tracks for the output: "all", or a list of places and
// languages ("1,3", "eng,ger"); the first becomes the chosen track. DVD
// titles take one track (ChooseAudioTrack). False with `error` set when a
// part names no track.
bool ChooseAudioTracks(TDVDItem& item, const std::string& which, std::string& error);

// The sound tracks a file item's output keeps, in output order: AudioStreams,
// else the chosen one.
std::vector<const TTrack*> KeptAudioTracks(const TDVDItem& item);

// Whether an output type (".mkv", lower case) takes a sound codec ("ac3")
// as it is: AC-3, E-AC-3, DTS, TrueHD, FLAC, Opus, Vorbis, AAC and MP3 into
// Matroska; AAC, AC-3, E-AC-3, ALAC, MP3 and Opus into MP4 and MOV; Opus
// and Vorbis into WebM; a sound file's own codec (MP3 into ".mp3").
bool ContainerTakesAudio(const std::string& key, const std::string& codec);
// Whether the track goes into the item's output unchanged: passthrough is
// asked for, the output type takes its codec and nothing changes its sound
// (a volume, a disc standard).
bool AudioPassedThrough(const TDVDItem& item, const TTrack& track);
// What the output does with the track, for the lists: "passed through", or
// "converted to AAC (WebM takes no AC-3)" when passthrough was asked for.
std::string AudioTrackFate(const TDVDItem& item, const TTrack& track);
// Whether the item's loudness target reaches any of its sound: a track
// passed through keeps its own.
bool LoudnessApplies(const TDVDItem& item);

// Whether a sound file's cover picture goes into its output: MP3, FLAC and
// M4A hold one.
bool CoverKept(const TDVDItem& item);

// The same for the subtitle; "none" chooses none ("Disable"), and for files
// "all" keeps every track ("Keep original").
bool ChooseSubtitleTrack(TDVDItem& item, const std::string& which, std::string& error);

// The subtitle codec an output type (".mkv", lower case) keeps a track of
// this kind in: "copy", "srt" (MP4 text into Matroska), "mov_text",
// "webvtt"; empty when it keeps none of that kind.
std::string KeptSubtitleCodec(const std::string& key, const TTrack& track);

// What a file item's target (its OutputExt, and whether it has pictures)
// can do with a subtitle track: keep it as a track, paint it into the
// picture.
bool CanKeepSubtitle(const TDVDItem& item, const TTrack& track);
// "Keep original" on a file item: the tracks its output type (".mkv", lower
// case) keeps, all of the first kept track's codec.
std::vector<const TTrack*> KeptOriginalSubtitles(const TDVDItem& item, const std::string& key);
// Whether the item's output holds this subtitle track, kept or painted.
bool SubtitleConverted(const TDVDItem& item, const TTrack& track);
bool CanBurnSubtitle(const TDVDItem& item, const TTrack& track);
// Whether the track can be painted at all (an MP4's WebVTT cannot).
bool PaintableSubtitle(const TDVDItem& item, const TTrack& track);
// Whether the item's chosen subtitle ends up painted: chosen so, or the
// target cannot keep it.
bool SubtitleBurned(const TDVDItem& item);
// Whether a DVD title's chosen subtitle is kept as a VobSub track (Matroska
// holds it) rather than painted by the disc reader.
bool DvdSubtitleKept(const TDVDItem& item);

// One entry of a file item's subtitle box and the choice it stands for.
struct TSubtitleEntry {
    std::string Text;
    int32_t Index = 0;  // SubtitleIndex: 0 "Keep original", 1 "Disable", 2 + k track k
    bool Burn = false;
};
// A file item's subtitle box: "Keep original", "Disable", then for each
// track "English — SubRip, kept as a track" where the target keeps its
// kind and "..., burned into the picture" where it can paint it. Empty when
// the target can do neither with any track: there is nothing to choose.
std::vector<TSubtitleEntry> FileSubtitleEntries(const TDVDItem& item);
// The closed box's face of a track entry, whose end a narrow box cuts off:
// "[kept] English — SubRip" and "[burned] English — SubRip" for the two
// forms above, any other entry as it is.
std::string ShownTrackText(const std::string& entry);
// The entry that shows the item's choice, -1 when none does.
int SelectedSubtitleEntry(const std::vector<TSubtitleEntry>& entries, const TDVDItem& item);
void ApplySubtitleEntry(TDVDItem& item, const TSubtitleEntry& entry);

// A file item's audio box: every track as TrackText, and the place of the
// chosen one (-1 when none is).
std::vector<std::string> FileAudioEntries(const TDVDItem& item);
int SelectedAudioEntry(const TDVDItem& item);
// Chooses a file's audio track by its 0-based place; its channels become
// the source's. False when there is no such track.
bool ChooseFileAudio(TDVDItem& item, int place);
// A file's audio box is a checkable list: each track checked when the
// output keeps it.
std::vector<bool> KeptAudioChecks(const TDVDItem& item);
// The box's checks, one per track: the output keeps the checked tracks, the
// chosen one first (while it stays checked; else the first checked becomes
// the chosen one), the others in the source's order. Unchecking the last
// one keeps the chosen track: an output keeps some sound where there is
// some. False when nothing changed.
bool ApplyAudioChecks(TDVDItem& item, const std::vector<bool>& checks);

// Values of AudioID and AudioChannels that ask the DVD reader for no sound.
constexpr int kNoAudioID = 0;
constexpr int kNoAudioChannels = 0;

// A DVD title's track boxes: "Disable" and one "lang[0xid]" entry per stream,
// or the single entry "N/A" when the title has none.
std::vector<std::string> DvdSubtitleEntries(const TDVDItem& item);
std::vector<std::string> DvdAudioEntries(const TDVDItem& item);

// What the track boxes show when an item becomes current: a DVD title's
// entries at their stored positions (also when they name no entry: the box
// then shows none); a file's tracks with its choices.
struct TrackBoxes {
    std::vector<std::string> subtitles;
    int subtitleIndex = -1;
    std::vector<std::string> audio;
    int audioIndex = -1;
    // With several tracks: one per track, checked when kept; the first
    // track's row in the box (a title's box opens with "Disable").
    std::vector<bool> audioChecks;
    int audioChecksFrom = 0;
    bool deinterlace = false;
    // The Deinterlace box: two states for a DVD title (its Deinterlace);
    // three for a file, in Qt's check-state numbers: 0 Off, 1 (partly
    // checked) Auto = as the import found the source, 2 On.
    bool deinterlaceThreeStates = false;
    int deinterlaceState = 0;
};
TrackBoxes TrackBoxesFor(const TDVDItem& item, bool dvdMode);
// What a click that leaves the Deinterlace box in `checkState` writes.
void ApplyDeinterlaceChoice(TDVDItem& item, bool dvdMode, int checkState);

// What choosing position k of a box writes into the item. False when k is
// no entry of the box (nothing is written then).
bool ApplySubtitleChoice(TDVDItem& item, int k, bool dvdMode);
bool ApplyAudioChoice(TDVDItem& item, int k, bool dvdMode);
