// One job-list item: a video file or a DVD title, in three parts by meaning.
//
//   TSourceFacts   what the source is, as the importers found it: probe
//                  results, tracks and, for a DVD title, the plug-in's title
//                  record. The sound's facts are the chosen track's; a DVD
//                  title's SourceFile is the locator the run last built.
//   TItemChoices   what the user chose: profile and output parameters, trim,
//                  crop, effects, tracks, the check and the output name, with
//                  the texts derived from them.
//   TBatchOutcome  what the last batch did to the item: progress, the file it
//                  wrote, a failure or a short output.
//
// TDVDItem is all three, so every field reads as item.Field; code that means
// one part takes it whole (item.Outcome() = {}). The item's small picture is
// not part of it: the main window's TThumbnails keeps it by Id.
//
// Every field is named in sources/itemfields.h, which saves it with the list.
//
// Plain data with no Qt; the job list (TJobList, held by the program's
// TSession) owns the items, on the thread that made it: the user-interface
// thread, or qvconvert's main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dvddec/dvdtitleinfo.h"
#include "media/ffdecoder.h"
#include "media/sdrpicture.h"

struct TRectInts {
    int32_t Left = 0;
    int32_t Right = 0;
    int32_t Top = 0;
    int32_t Bottom = 0;

    bool operator==(const TRectInts&) const = default;
};

// A file item's Deinterlace choice: as the import detected, always, never.
enum class TDeinterlace : int32_t { Auto, On, Off };

// A file item's film restoring (field matching and decimation of 3:2
// pulled-down pictures to 23.976 fps): as the import detected, always, never.
enum class TDetelecine : int32_t { Auto, On, Off };

// The denoiser's strength.
enum class TDenoise : int32_t { Off, Light, Medium, Strong };

// One audio or subtitle track of a source: a file's from its probe, a DVD
// title's from its title record (Stream is then the DVD stream ID).
struct TTrack {
    int32_t Stream = -1;
    std::string Language;  // as the source names it: a tag ("ger") or the disc's name ("German")
    std::string Codec;     // "ac3", "subrip"
    std::string Title;
    int32_t Channels = 0;
    bool Default = false;
    bool Forced = false;
    bool Picture = false;  // subtitles drawn as pictures
    // A subtitle file beside the source (or added to it); empty for the
    // source's own streams. Its Stream is kSideStream and up.
    std::string File;
};

// The entry of the panel's boxes (size, frame rate, audio encoder,
// channels) that follows each item's source.
inline constexpr const char* kSameAsSource = "Same as source";

// Streams of this number and up are subtitle files, not the source's.
inline constexpr int32_t kSideStream = 1000;

// What the source is, as the importers found it.
struct TSourceFacts {
    TDVDTitleInfo Info{};  // zero-filled; file items set only Width, Height, AspectCode
    int32_t Title = 0;     // DVD title number from 1; 0 for files

    std::string SourceFile;    // path, or the opendvd: locator last built
    std::string SourceFormat;  // "AVI", or "DVD"
    int64_t Duration = 0;      // microseconds, -1 when unknown
    std::string DurationText;  // "hh:mm:ss"
    std::string SourceSizeText;
    // The video stream the item describes (its size, rate, picture), as
    // "-map 0:v:N" counts the file's video streams; -1 when it is the only one.
    int32_t SourceVideoPlace = -1;
    int32_t SourceWidth = 0;
    int32_t SourceHeight = 0;
    int64_t SourceVideoBitrate = 0;
    double SourceFrameRate = 0;
    int64_t SourceSampleRate = 0;
    int64_t SourceAudioBitrate = 0;
    int32_t SourceChannels = 0;
    std::string SourceAspectText;
    std::string SourceVideoCodec;
    // How the file's pictures are coded, as the import found it: fields
    // (from the stream, else measured) and colour (HLG and PQ are HDR).
    media::TFieldOrder SourceFieldOrder = media::TFieldOrder::Unknown;
    media::TSourceColour SourceColour;
    // Film made into 29.97 fps video by 3:2 pulldown, as the import measured it.
    bool SourceTelecined = false;

    // The source's tracks and chapters.
    std::vector<TTrack> AudioTracks;
    std::vector<TTrack> SubtitleTracks;
    int32_t SourceChapters = 0;

    // A file of sound only (no moving pictures): a song, a recording.
    bool AudioOnly = false;
    int32_t CoverStream = -1;  // the stream of its cover picture, -1 none
    // The file's tags as stored ("title", "artist", "album", "track", ...).
    std::vector<std::pair<std::string, std::string>> SourceTags;
};

// TItemChoices::Channels for "Same as source": every channel the source has,
// as far as the target's codec holds them (5.1, 7.1).
inline constexpr int32_t kSourceChannels = -2;

// What the user chose for the item; the importers start it from the current
// profile.
struct TItemChoices {
    bool Checked = false;

    // opendvd: locator parameters (DVD items): the chapters read and the
    // tracks chosen.
    int32_t FromChapter = 0;
    int32_t ToChapter = 0;
    int32_t AudioID = 0;
    int32_t SubtitleID = 0;  // 0 = none
    int32_t AudioChannels = 0;
    bool Deinterlace = false;

    // The tracks chosen: places in the track boxes, and source stream
    // numbers for files (DVD titles choose by AudioID and SubtitleID).
    int32_t AudioIndex = 0;
    int32_t SubtitleIndex = 0;
    int32_t AudioStream = -1;  // -1: none
    // Files: every sound track the output keeps, source stream numbers in
    // output order (AudioStream is the first); empty: AudioStream alone.
    std::vector<int32_t> AudioStreams;
    // The sound's packets go into the output unchanged where its container
    // takes the track's codec ("Same as source"); AudioEncoder encodes the rest.
    bool AudioPassthrough = false;
    int32_t SubtitleStream = -1;  // -1: none
    bool SubtitleBurn = false;    // painted into the picture rather than kept as a track
    TDeinterlace DeinterlaceMode = TDeinterlace::Auto;  // file items

    // The profile and the output parameters.
    std::string ProfileName;  // "---" makes the option builder produce nothing
    int32_t ProfileIndex = 0;
    int32_t ProfileCategory = 0;  // the profile's menu page; 6..12 are devices
    std::string ExtraText;
    std::string OutputExt;     // ".mp4"
    int32_t OutputWidth = -1;  // -1 = as the source
    int32_t OutputHeight = -1;
    std::string AspectChoice;   // empty or "Auto" = SourceAspectText
    int64_t VideoBitrate = -1;  // bit/s, -1 automatic
    double FrameRate = 0;       // 0 or less automatic
    int64_t SampleRate = 0;     // 0 or less = as the source
    int64_t AudioBitrate = -1;  // bit/s, -1 automatic
    int32_t Channels = 0;       // below 1 = as the source, at most stereo;
                                // kSourceChannels: as the source, as far as the target holds
    int32_t ExtraInt1 = 0;
    int32_t ExtraInt2 = 0;
    int32_t ExtraInt3 = 0;
    std::string AudioEncoder;
    std::string VideoEncoder;
    // Quality-based video instead of a bit rate: the VBR box's level (0
    // "Highest", 1 "Medium", 2 "Lowest", -1 off), or a value in the encoder's
    // own scale (x264's CRF, MPEG-4's quantiser; -1 none), which wins.
    int32_t QualityLevel = -1;
    double VideoQuality = -1;
    // The encoder's pace: 0 the profile's, 1 "Faster", 2 "Balanced", 3 "Better".
    int32_t EncoderSpeed = 0;
    // "Same as source": the output keeps the source's picture size (never
    // enlarged, within the largest frame below, portrait kept portrait) and
    // its frame rate (within the fastest rate below; frame times kept where
    // the container stores them). Output size and rate fields then hold the
    // last resolved values only.
    bool SizeAsSource = false;
    bool RateAsSource = false;
    // The profile's largest frame and fastest rate, from its lists; 0 none.
    int32_t LargestWidth = 0;
    int32_t LargestHeight = 0;
    double FastestRate = 0;
    int32_t Norm = 0;
    int32_t Volume = -1;  // -1 = keep original
    // Loudness the sound is brought to (LUFS, EBU R128); 0 = as it is.
    int32_t LoudnessTarget = 0;
    int32_t Formate = 0;
    // "Fit into": the output's cap in bytes, 0 none. The conversion keeps the
    // file at or under it (conversion/sizecap.h).
    int64_t SizeCap = 0;
    // Written whenever the parameters are: the estimate of the output's size
    // (itemrules.h) and "Ready".
    std::string OutputSizeText;
    std::string StatusText;

    // The output's name: base name, no folder, no extension, and the same
    // again as the run takes it.
    std::string OutputName;
    std::string OutputFileName;
    // The file name (no folder) the next conversion would write; the window
    // refreshes it while no batch runs.
    std::string NextOutputFile;

    // Picture effects, all 0 = none.
    int32_t Brightness = 0;
    int32_t Mosaic = 0;
    int32_t Contrast = 0;
    int32_t Saturation = 0;
    int32_t Blur = 0;
    int32_t Sharpen = 0;
    int32_t Emboss = 0;
    int32_t Noise = 0;
    int32_t OldFilm = 0;
    int32_t Red = 0;
    int32_t Green = 0;
    int32_t Blue = 0;

    int64_t TrimStart = 0;  // microseconds
    int64_t TrimEnd = 0;
    bool CropEnabled = false;
    TRectInts CropView;
    TRectInts CropBand;
    double CropScaleX = 0;
    double CropScaleY = 0;
    TRectInts CropRect;

    // Picture filters of the conversion: a clockwise turn of 0, 90, 180 or
    // 270 degrees after the crop, film restoring, denoise, deblock, grey.
    int32_t Rotation = 0;
    TDetelecine DetelecineMode = TDetelecine::Auto;
    TDenoise Denoise = TDenoise::Off;
    bool Deblock = false;
    bool Grayscale = false;
    friend bool operator==(const TItemChoices&, const TItemChoices&) = default;
};

// The last batch's outcome: the file it wrote, or that it failed (its
// ProgressText says why), or that the file it wrote is far shorter than the
// item (incomplete; ProgressText says by how much). All of it goes when the
// item's settings change or a new batch takes the item.
struct TBatchOutcome {
    int32_t Progress = 0;  // percent
    int64_t ProgressPosition = 0;
    int64_t ProgressTotal = 0;
    std::string ProgressText;
    std::string WrittenFile;
    bool Failed = false;
    bool Incomplete = false;
    bool Skipped = false;  // the user stopped it while the batch ran on
};

// Names one item for as long as the program runs; a copy of an item is the
// same item.
using TItemId = uint64_t;
inline TItemId NewItemId() {
    static std::atomic<TItemId> last{0};
    return ++last;
}

struct TDVDItem : TSourceFacts, TItemChoices, TBatchOutcome {
    TItemId Id = NewItemId();
    // Names the item in the saved job list from one run to the next (32 hex
    // digits); given when the item is first saved.
    std::string ListKey;

    TSourceFacts& Facts() { return *this; }
    const TSourceFacts& Facts() const { return *this; }
    TItemChoices& Choices() { return *this; }
    const TItemChoices& Choices() const { return *this; }
    TBatchOutcome& Outcome() { return *this; }
    const TBatchOutcome& Outcome() const { return *this; }
};

// The job list: the items in list order, each owned by the list.
using TJobList = std::vector<std::unique_ptr<TDVDItem>>;
