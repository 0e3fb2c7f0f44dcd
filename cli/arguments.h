// qvconvert's command line: the words read into Options, and what the
// options make of the catalogue's profiles, of each item and of the batch.
// Plain C++ on the program's main thread; a word that makes no sense throws
// UsageError.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "conversion/optionbuilder.h"
#include "profiles/myprofiles.h"
#include "profiles/panel.h"
#include "sources/fileimport.h"

namespace qvconvert {

// The usage text, printed after a bad word and for --help.
extern const char* const kUsage;

// A bad word on the command line: `text` says which (empty for --help).
struct UsageError {
    std::string text;
};

struct Options {
    bool listProfiles = false;
    bool printOptions = false;
    bool probe = false;
    bool verbose = false;  // the media libraries' own lines on standard error
    bool merge = false;
    bool resume = false;  // go on with what the same command line left unfinished
    std::string profile;
    std::string outDir;
    int jobs = 5;
    std::map<std::string, std::string> panel;  // option name -> value
    std::optional<std::string> vbr;
    std::optional<double> quality;     // --quality, the encoder's own scale
    std::optional<std::string> speed;  // faster, balanced, better
    std::optional<std::string> norm;
    std::optional<std::string> deinterlace;
    std::optional<std::pair<double, double>> trim;
    std::optional<std::vector<double>> crop;
    bool cropAuto = false;  // --crop auto: the black bars found in each file
    int rotation = 0;       // --rotate: clockwise degrees
    bool detelecine = false;
    TDenoise denoise = TDenoise::Off;
    bool deblock = false;
    bool grayscale = false;
    std::map<std::string, int> effects;  // name -> value
    bool flip = false;
    bool mirror = false;
    std::vector<std::string> files;
    std::optional<std::string> dvd;  // disc device, VIDEO_TS folder or ISO file
    bool mainMovie = false;
    std::vector<int> titles;                  // 1-based; empty: the checked (longest) titles
    std::optional<std::string> audio;         // --audio
    std::optional<std::string> subtitle;      // --subtitle
    std::optional<std::string> subtitleFile;  // --subtitle-file FILE[:LANG]
    std::optional<std::string> subtitleMode;  // --subtitle-mode
    int64_t maxSize = 0;                      // bytes; 0 no cap
    std::optional<std::string> queue;         // --queue: a saved job list to run
    std::optional<std::string> watch;         // --watch: a folder whose new files convert
    std::optional<std::string> myProfiles;    // --my-profiles: the file of one's own profiles
    // -p named a profile of one's own: its panel, under the command line's.
    std::optional<TPanelTexts> myTexts;
};

Options ParseArguments(int argc, char** argv);

// The picture effects of --effect on one item.
void ApplyEffects(TDVDItem& item, const std::map<std::string, int>& values);
// --max-size, --effect, --deinterlace, --vbr, --quality, --speed, --trim, --crop and the
// picture filters on one item; the reason when it cannot take them, else empty.
// --crop auto reads the item's file.
std::string ApplyItemChoices(const Options& o, TDVDItem& item);
// --audio, --subtitle and --subtitle-mode on one item; the reason when it
// cannot take them, else empty.
std::string ApplyTrackChoices(const Options& o, TDVDItem& item);
// The index of -p PROFILE: a number or an exact name.
int FindProfile(const TCatalogue& catalogue, const std::string& wanted);
// The panel's box texts from the command line, over those the profile shows.
TPanelTexts PanelTexts(const Options& o, TFormat& profile, TDVDItem& first);
// The batch-wide values: the output folder (the working folder without
// --out), merging, the norm and the audio encoder as the window shows them
// for the first item.
TBatchValues BatchValues(const Options& o, TFormat& profile, TDVDItem& first);

}  // namespace qvconvert
