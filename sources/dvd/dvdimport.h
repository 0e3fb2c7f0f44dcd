// The DVD import: a disc's titles become job items.
//
// The window's DVD button and qvconvert --dvd both go through TDvdImport.
// It asks a title source (the DVD plug-in) how many titles the disc has and
// what each holds, keeps the main movie or all movies, probes each kept
// title through its opendvd: locator, and appends one complete item per
// title to the list. The caller owns the dialogs: the question before the
// import, the load-mode choice and the progress window reach the import only
// through IImportProgress, so the logic runs the same with or without them.
//
// Threads: user-interface thread only (the probes let window messages run
// between steps through IImportProgress::ProcessMessages).
#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "dvddec/dvdtitleinfo.h"
#include "media/ffdecoder.h"
#include "platform/opticaldrives.h"
#include "sources/dvd/dvdplugin.h"
#include "sources/fileimport.h"

namespace dvd {

inline constexpr char kNoTitlesMessage[] = "No DVD title(s) found. Maybe not a valid DVD.";
inline constexpr char kReplaceQuestion[] = "DVD: After loading DVD, current items will be removed.";
// Source video bit rates above this are taken as this.
inline constexpr int64_t kMaxSourceVideoBitrate = 7500000;

// Where titles come from: the plug-in, or a test's own disc.
class ITitleSource {
public:
    virtual ~ITitleSource() = default;
    // The number of titles of the source; 0 or less = none.
    virtual int EnumTitle(const std::string& sourcePath) = 0;
    // Fills the zero-filled record of title `titleIndex` (0-based); false
    // when the title can't be described.
    virtual bool GetTitle(int titleIndex, TDVDTitleInfo& info) = 0;
};

class PluginTitleSource : public ITitleSource {
public:
    explicit PluginTitleSource(const DvdPlugin& plugin) : plugin_(plugin) {}
    int EnumTitle(const std::string& sourcePath) override { return plugin_.EnumTitle(sourcePath); }
    bool GetTitle(int titleIndex, TDVDTitleInfo& info) override;

private:
    const DvdPlugin& plugin_;  // not owned
};

// What the decoder tells about a title opened by its locator.
struct TitleFacts {
    bool Decoded = false;  // a picture was decoded
    std::string InfoText;
    media::TFFVideoStreamInfo Video;
    media::TFFAudioStreamInfo Audio;
    // NTSC video whose pictures show the 3:2 pattern of pulled-down film.
    bool Telecined = false;
};

// Opens a locator, decodes one picture, reports and closes again.
class ITitleProbe {
public:
    virtual ~ITitleProbe() = default;
    virtual TitleFacts Probe(const std::string& locator) = 0;
};

class DecoderTitleProbe : public ITitleProbe {
public:
    explicit DecoderTitleProbe(media::TFFDecoder& decoder) : decoder_(decoder) {}
    TitleFacts Probe(const std::string& locator) override;

private:
    media::TFFDecoder& decoder_;  // not owned; closed after every probe
};

// The caller's side while titles are added: the progress window, the
// window's message loop and its cancel button.
class IImportProgress {
public:
    virtual ~IImportProgress() = default;
    // The bar's maximum, before the first title.
    virtual void Begin(int /*maximum*/) {}
    // Before each title: the bar's position and the label ("Add: 0 / 3").
    virtual void Step(int /*position*/, const std::string& /*label*/) {}
    virtual void ProcessMessages() {}
    // True once the user cancelled; the import stops before the next title.
    virtual bool Cancelled() { return false; }
};

struct ImportRequest {
    std::string SourcePath;            // drive, VIDEO_TS folder or ISO file
    bool AllMovies = true;             // false: only the titles as long as the longest
    std::string VolumeLabel;           // names the outputs; empty for folders and ISO files
    const TFormat* Profile = nullptr;  // the current profile, copied into every item
    int ProfileIndex = 0;
    TThumbnails* Thumbnails = nullptr;  // where the title cards go, when given
};

class TDvdImport {
public:
    // Neither is owned; both outlive the import.
    TDvdImport(ITitleSource& titles, ITitleProbe& probe) : titles_(titles), probe_(probe) {}

    // The number of titles of the source; 0 or less = none.
    int CountTitles(const std::string& sourcePath) { return titles_.EnumTitle(sourcePath); }

    // The largest length of the `count` titles that the source describes.
    double LongestLength(int count);

    // The titles (numbered from 1) among the `count` that the source counts
    // but cannot describe: their IFO data is damaged or missing.
    std::vector<int> DamagedTitles(int count);

    // Appends one item per kept title of the `count` titles, in disc order,
    // until the progress says the user cancelled: what was added stays.
    // Returns how many items were appended.
    int AddTitles(const ImportRequest& request, int count, TJobList& list,
                  IImportProgress& progress);

private:
    std::unique_ptr<TDVDItem> MakeItem(const ImportRequest& request, int titleIndex,
                                       const TDVDTitleInfo& info, double longest,
                                       IImportProgress& progress);

    ITitleSource& titles_;
    ITitleProbe& probe_;
};

// The locator a title is read from: the first chapter from which `probe`
// decodes a picture, or the last one tried when none does. Empty for a
// title without chapters.
std::string ReadableLocator(ITitleProbe& probe, const std::string& sourcePath, const TDVDItem& item,
                            IImportProgress& progress);

// The label that names the outputs: the volume's own when it has a serial
// number, else empty (folders and ISO files are no volumes).
std::string VolumeLabelOf(const platform::OpticalDriveSystem& drives,
                          const std::string& sourcePath);

// The progress label before title `index` of `count`: "Add: 0 / 3" with
// all movies, "Add: 1 / 1" with the main movie only.
std::string ProgressLabel(bool allMovies, int index, int count);

// The source video bit rate of a title, bit/s: the container's rate from the
// info text unless the stream's own is believable (1 kbit/s to 5 Mbit/s) or
// the container tells none; at most 7 500 000.
int64_t TitleVideoBitrate(const std::string& infoText, int64_t streamBitRate);

// The 64 x 49 card that stands for a title in the list.
QImage TitleCard(int title, const std::string& durationText);

}  // namespace dvd
