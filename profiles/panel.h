// The output parameter panel without its window: which entry each box shows
// for a profile and an item, and how the boxes' texts are written back into
// the items. The main window's boxes and qvconvert's options both use it.
#pragma once

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "sources/dvditem.h"

// The text shown in each box of the panel.
struct TPanelTexts {
    std::string Size;                  // "320*240", "Same as source" or "Smart Fit"
    std::string VideoEncoder;          // "H264", "Default"
    std::string VideoBitrate;          // "1500 kbps"
    std::string FrameRate;             // "29.97 fps"
    std::string AspectRatio = "Auto";  // "Auto", "4:3", "16:9", "37:20", "47:20"
    std::string Channels;              // "2 Channels Stereo"
    std::string AudioEncoder;
    std::string AudioBitrate;  // "128 kbps"
    std::string SampleRate;    // "44100 Hz"
    std::string Volume = "Keep original";
    std::string Loudness = "Off";  // "Off" or "-16 LUFS"; else the volume box may name one
    std::string FitInto = "Off";   // "Off", a choice ("25 MB") or a typed size
    // Quality-based video: "" off (a bit rate), else the VBR box's level.
    std::string Quality;
    // A quality in the encoder's own scale ("23"); "" the level's own.
    std::string QualityValue;
    // "Faster", "Balanced", "Better"; "" the profile's.
    std::string Speed;
};

// The fixed entries of the boxes that no profile fills.
const std::vector<std::string>& AspectRatioEntries();
const std::vector<std::string>& VolumeEntries();
// The target a loudness text names ("-16 LUFS", "Normalize -23 LUFS"), in
// LUFS; 0 for "Off" and for a volume.
int LoudnessTargetOf(const std::string& entry);
const std::vector<std::string>& NormEntries();
const std::vector<std::string>& VbrEntries();
const std::vector<std::string>& SpeedEntries();  // "Faster", "Balanced", "Better"
// "Off", then the size choices ("10 MB" ... "4.7 GB DVD-R").
std::vector<std::string> FitIntoEntries();

// The forms an item's values take in the boxes.
std::string SizeEntry(int width, int height);
std::string VideoBitrateEntry(int64_t bitsPerSecond);
std::string FrameRateEntry(double framesPerSecond);
std::string AudioBitrateEntry(int64_t bitsPerSecond);
std::string SampleRateEntry(int64_t hertz);
std::string ChannelsEntry(int channels);
// Shortest decimal form with a point: 25 -> "25", 29.97 -> "29.97".
std::string ShortestDecimal(double value);

// One box's entries and the one it selects: the entry equal to `wanted`,
// else the first; -1 for an empty list.
struct TBoxChoice {
    std::vector<std::string> Entries;
    int Selected = -1;
    std::string Text() const { return Selected >= 0 ? Entries[Selected] : std::string(); }
};
TBoxChoice ChooseEntry(const std::string& list, const std::string& wanted);
TBoxChoice ChooseEntry(const std::vector<std::string>& entries, const std::string& wanted);

// The channel entries the panel offers for a profile: its list, without
// "6 Channels" where the target cannot hold 5.1.
std::vector<std::string> OfferedChannels(const TFormat& profile);

struct TFilledPanel {
    TBoxChoice Size, VideoBitrate, FrameRate, VideoEncoder, AudioBitrate, SampleRate, Channels,
        AudioEncoder;
    int NormIndex = 0;
    std::string FitInto;  // the item's cap as the "Fit into" box shows it
};
// Fills the profile's boxes for an item. An empty encoder list becomes
// "Default" in the profile, and an empty encoder name "Default" in the item.
TFilledPanel FillPanel(TFormat& profile, TDVDItem& item);
// The texts a filled panel's boxes show, as the items would take them.
TPanelTexts TextsOf(const TFilledPanel& filled);

// Writes every box's text into one item (the change handler, per item). A
// "Fit into" text that is no size leaves the item's cap as it was.
void ApplyPanelTexts(TDVDItem& item, const TPanelTexts& texts);
