// The profile catalogue: the output profiles read from format.dat beside the
// program, sorted by menu page. Profiles are known only by their index in the
// sorted catalogue; settings and job items store that index.
// Plain data with no Qt, read from the file at start and then held by the
// program's session, on its thread (the UI thread, or qvconvert's main).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One output profile, fields in the catalogue's order.
struct TFormat {
    int32_t Id = 0;
    std::string Extension;  // ".mp4", ".avi", ".psp", ...
    std::string ExtraText;
    std::string IconName;
    int32_t Category = 0;  // menu page 1..12 after loading
    std::string Name;
    std::string Remark;
    std::string SizeList;
    std::string FrameRateList;
    std::string VideoBitrateList;
    std::string AudioBitrateList;
    std::string SampleRateList;
    std::string ChannelsList;
    std::string AudioEnclist;
    std::string VideoEnclist;
    int32_t Width = 0;
    int32_t Height = 0;        // Width + Height == 0: an audio-only profile
    int64_t VideoBitrate = 0;  // bit/s, -1 automatic
    double FrameRate = 0;      // frames per second, 0 or less automatic
    int64_t SampleRate = 0;    // Hz, -1 automatic
    int64_t AudioBitrate = 0;  // bit/s, -1 automatic
    int32_t Channels = 0;      // -1 automatic
    int32_t ExtraInt1 = 0;
    int32_t ExtraInt2 = 0;
    int32_t ExtraInt3 = 0;
    std::string AudioEncoder;
    std::string VideoEncoder;
    int32_t Norm = 0;  // 0 Auto, 1 PAL, 2 NTSC
    int32_t Formate = 0;
    // The size its outputs must fit into, bytes (a whole number as the
    // others, so below 2 GiB); 0 none. Our own optional line after Formate,
    // so catalogues without it read as before.
    int64_t SizeCap = 0;
};

using TCatalogue = std::vector<TFormat>;

struct CatalogueResult {
    bool ok = false;
    TCatalogue formats;
    std::string error;  // what was wrong and on which line, when !ok
};

// Reads, sorts and renumbers a catalogue file. Fails when the file can't be
// read or is malformed (no end line, a short header, a bad number, a record
// cut off by the end of the file); start-up reports that as Code=003.
CatalogueResult LoadCatalogue(const std::string& path);
CatalogueResult ParseCatalogue(const std::string& text);

// The entries of a comma-separated value list: blanks before an entry are
// skipped, a quoted entry may hold commas and doubled quotes, a trailing comma
// adds an empty entry.
std::vector<std::string> SplitValueList(const std::string& list);

// The names of the twelve menu pages, index 1..12 ("Video" ... "Microsoft").
const std::vector<std::string>& CategoryNames();

// The profile icon names the program can draw (matched without regard to case).
const std::vector<std::string>& ProfileIconNames();
bool IsKnownIconName(const std::string& name);
