// One job-list item: a video file or a DVD title. Block 1 is the DVD plug-in's
// title record, byte for byte; the rest is the program's own.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "dvddec/dvdtitleinfo.h"
#include "media/ffdecoder.h"
#include "media/sdrpicture.h"

struct TRectInts {
    int32_t Left = 0;
    int32_t Right = 0;
    int32_t Top = 0;
    int32_t Bottom = 0;
};

// A file item's Deinterlace choice: as the import detected, always, never.
enum class TDeinterlace : int32_t { Auto, On, Off };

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
};

struct TDVDItem {
    TDVDTitleInfo Info{};  // zero-filled; file items set only Width, Height, AspectCode

    // opendvd: locator parameters (DVD items)
    int32_t Title = 0;
    int32_t FromChapter = 0;
    int32_t ToChapter = 0;
    int32_t AudioID = 0;
    int32_t SubtitleID = 0;  // 0 = none
    int32_t AudioChannels = 0;
    bool Deinterlace = false;

    std::string DurationText;  // "hh:mm:ss"
    std::string OutputName;    // base name, no folder, no extension
    bool Checked = false;
    int32_t AudioIndex = 0;
    int32_t SubtitleIndex = 0;
    QImage Thumbnail;  // owned
    std::string SourceFile;  // path, or the opendvd: locator last built
    std::string SourceSizeText;
    std::string ProfileName;  // "---" makes the option builder produce nothing
    std::string OutputSizeText;
    std::string StatusText;
    std::string OutputFileName;
    int64_t Duration = 0;  // microseconds, -1 when unknown
    int32_t ProfileIndex = 0;
    int32_t SourceWidth = 0;
    int32_t SourceHeight = 0;
    std::string ExtraText;
    std::string OutputExt;  // ".mp4"
    int32_t OutputWidth = -1;   // -1 = as the source
    int32_t OutputHeight = -1;
    std::string AspectChoice;   // empty or "Auto" = SourceAspectText
    int32_t Progress = 0;       // percent
    int64_t ProgressPosition = 0;
    int64_t ProgressTotal = 0;
    std::string ProgressText;
    // The last batch's outcome: the file it wrote, or that it failed (its
    // ProgressText says why), or that the file it wrote is far shorter than
    // the item (incomplete; ProgressText says by how much). All go when the
    // item's settings change.
    std::string WrittenFile;
    bool Failed = false;
    bool Incomplete = false;
    // The file name (no folder) the next conversion would write; the window
    // refreshes it while no batch runs.
    std::string NextOutputFile;
    std::string SourceFormat;   // "AVI", or "DVD"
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
    TDeinterlace DeinterlaceMode = TDeinterlace::Auto;  // file items
    int64_t VideoBitrate = -1;  // bit/s, -1 automatic
    double FrameRate = 0;       // 0 or less automatic
    int64_t SampleRate = 0;     // 0 or less = as the source
    int64_t AudioBitrate = -1;  // bit/s, -1 automatic
    int32_t Channels = 0;       // below 1 = as the source
    int32_t ExtraInt1 = 0;
    int32_t ExtraInt2 = 0;
    int32_t ExtraInt3 = 0;
    std::string AudioEncoder;
    std::string VideoEncoder;
    int32_t Norm = 0;
    int32_t Volume = -1;  // -1 = keep original
    int32_t Formate = 0;
    int32_t ProfileCategory = 0;  // the profile's menu page; 6..12 are devices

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

    // "Fit into": the output's cap in bytes, 0 none. The conversion keeps the
    // file at or under it (conversion/sizecap.h).
    int64_t SizeCap = 0;

    int64_t TrimStart = 0;  // microseconds
    int64_t TrimEnd = 0;
    bool CropEnabled = false;
    TRectInts CropView;
    TRectInts CropBand;
    double CropScaleX = 0;
    double CropScaleY = 0;
    TRectInts CropRect;

    // The source's tracks and chapters, and the tracks chosen: source stream
    // numbers for files (DVD titles choose by AudioID and SubtitleID too).
    std::vector<TTrack> AudioTracks;
    std::vector<TTrack> SubtitleTracks;
    int32_t SourceChapters = 0;
    int32_t AudioStream = -1;     // -1: none
    int32_t SubtitleStream = -1;  // -1: none
    bool SubtitleBurn = false;    // painted into the picture rather than kept as a track
};
