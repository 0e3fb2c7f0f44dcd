// qvconvert: the converter without its window, for people who script. It
// reads the same catalogue, imports files by the same rules, builds the same
// options and converts with the same engine as Brenlowe. This file makes the
// items of one run from the command line (arguments.h) and either reports
// them (probereport.h) or converts them (consolerun.h). Run reads as its
// steps: the catalogue, the import, the command line's choices on the items,
// the batch values, then a report or the conversion.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/arguments.h"
#include "cli/consolerun.h"
#include "cli/probereport.h"
#include "conversion/batchqueue.h"
#include "conversion/encoderthreads.h"
#include "conversion/optionbuilder.h"
#include "conversion/outputfolder.h"
#include "conversion/session.h"
#include "media/partfile.h"
#include "platform/opticaldrives.h"
#include "profiles/panel.h"
#include "sources/dvd/dvdimport.h"
#include "sources/fileimport.h"

namespace fs = std::filesystem;

namespace qvconvert {
namespace {

// SIGINT, SIGTERM and SIGHUP stop the batch as a cancel does: the running
// tasks end and take their unfinished outputs with them. Before the tasks
// start there is nothing to clean up and the program ends at once, as it
// does on a second SIGINT.
std::atomic<int> gStopSignal{0};
std::atomic<bool> gConverting{false};

extern "C" void OnStopSignal(int sig) {
    if (!gConverting.load() || (sig == SIGINT && gStopSignal.load() == SIGINT)) {
        media::RemoveOwnTemporariesNow();
        _exit(128 + sig);
    }
    gStopSignal.store(sig);
}

void InstallStopSignals() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

std::string ProgramDir() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("./") : exe.parent_path().string() + "/";
}

// --title: only the titles asked for are checked. Returns 0, or the exit
// status of a title that is damaged or not on the disc, already reported.
int CheckTitles(const std::vector<int>& titles, const std::vector<int>& damaged, TJobList& list) {
    for (auto& item : list)
        item->Checked = std::find(titles.begin(), titles.end(), item->Title) != titles.end();
    for (int wanted : titles) {
        if (std::find(damaged.begin(), damaged.end(), wanted) != damaged.end()) {
            std::cerr << "qvconvert: title " << wanted << " cannot be converted\n";
            return 1;
        }
        if (std::none_of(list.begin(), list.end(),
                         [&](const auto& item) { return item->Title == wanted; })) {
            std::string listed;
            for (const auto& item : list)
                listed += (listed.empty() ? "" : ", ") + std::to_string(item->Title);
            std::cerr << "qvconvert: the disc has no title " << wanted
                      << " to convert (listed: " << listed << ")\n";
            return 2;
        }
    }
    return 0;
}

// The import of a disc, as the window's DVD button makes it. Returns 0, or
// the exit status of a failure already reported.
int ImportDvd(const Options& o, const std::string& programDir, const TFormat& profile,
              int profileIndex, TSession& session, std::string& dvdPath) {
    dvd::DvdPlugin& plugin = session.DvdPlugin();
    TJobList& list = session.JobList();
    if (!plugin.Bind(programDir + "Data")) {
        std::cerr << "qvconvert: Initialization failed, please reinstall! Code=001 ("
                  << plugin.LastError() << ")\n";
        return 1;
    }
    // Folders as the window's folder picker gives them: absolute, ending in '/'.
    dvdPath = *o.dvd;
    std::error_code ec;
    if (fs::is_directory(dvdPath, ec)) {
        dvdPath = fs::absolute(dvdPath).lexically_normal().string();
        if (dvdPath.back() != '/') dvdPath += '/';
    } else if (!dvdPath.starts_with("/dev/")) {
        dvdPath = fs::absolute(dvdPath).lexically_normal().string();
    }
    dvd::PluginTitleSource titles(plugin);
    dvd::DecoderTitleProbe probe(session.Decoder());
    dvd::TDvdImport import(titles, probe);
    dvd::IImportProgress quiet;
    const int count = import.CountTitles(dvdPath);
    if (count < 1) {
        std::cerr << "qvconvert: " << *o.dvd << ": " << dvd::kNoTitlesMessage << "\n";
        return 1;
    }
    dvd::ImportRequest request;
    request.SourcePath = dvdPath;
    request.AllMovies = !o.mainMovie;
    request.VolumeLabel = dvd::VolumeLabelOf(platform::LinuxOpticalDrives(), dvdPath);
    request.Profile = &profile;
    request.ProfileIndex = profileIndex;
    import.AddTitles(request, count, list, quiet);
    const std::vector<int> damaged = import.DamagedTitles(count);
    for (int title : damaged)
        std::cerr << "qvconvert: title " << title
                  << " is damaged or missing on the disc: its IFO data cannot be read\n";
    return o.titles.empty() ? 0 : CheckTitles(o.titles, damaged, list);
}

// The shipped catalogue into `formats`; false (said) when it cannot be read.
bool LoadFormats(const std::string& programDir, TCatalogue& formats) {
    CatalogueResult catalogue = LoadCatalogue(programDir + "format.dat");
    if (!catalogue.ok) {
        std::cerr << "qvconvert: Initialization failed, please reinstall! Code=003 ("
                  << catalogue.error << ")\n";
        return false;
    }
    formats = std::move(catalogue.formats);
    return true;
}

// --list-profiles: each profile's index, page and name.
void ListProfiles(const TCatalogue& formats) {
    const auto& pages = CategoryNames();
    for (size_t i = 0; i < formats.size(); ++i) {
        const TFormat& f = formats[i];
        std::string page =
            f.Category >= 1 && f.Category < static_cast<int>(pages.size()) ? pages[f.Category] : "";
        std::cout << i << "\t" << page << "\t" << f.Name << "\n";
    }
}

// The disc's titles and the files into the session's list, as the window
// imports them. Returns 0, or the exit status of a failure already
// reported; `skipped` tells that a file was left out.
int ImportItems(const Options& o, const std::string& programDir, const TFormat& profile,
                int profileIndex, TSession& session, std::string& dvdPath, bool& skipped) {
    if (o.dvd) {
        if (int status = ImportDvd(o, programDir, profile, profileIndex, session, dvdPath);
            status != 0)
            return status;
    }
    TJobList& list = session.JobList();
    media::TFFDecoder& decoder = session.Decoder();
    for (const auto& file : o.files) {
        std::string path = fs::absolute(file).lexically_normal().string();
        std::unique_ptr<TDVDItem> item;
        TLeftOut why = TLeftOut::AlreadyListed;
        if (!ListHasSource(list, path))
            item = ImportVideoFile(decoder, path, profile, profileIndex,
                                   static_cast<int>(list.size()) + 1, &why);
        if (!item) {
            std::cerr << "qvconvert: skipped " << file << " (" << LeftOutReason(why) << ")\n";
            skipped = true;
            continue;
        }
        list.push_back(std::move(item));
    }
    // The last file read stays open in the decoder; its buffers would sit
    // beside the conversion's for nothing.
    decoder.CloseFile();
    if (list.empty()) {
        std::cerr << "qvconvert: no file to convert\n";
        return 1;
    }
    return 0;
}

// The command line's choices on every item. Returns 0, or the exit status
// of a choice an item cannot take, already reported.
int ApplyChoices(const Options& o, TFormat& profile, TJobList& list) {
    TPanelTexts texts = PanelTexts(o, profile, *list.front());
    if (!o.panel.empty())
        for (auto& item : list) ApplyPanelTexts(*item, texts);
    if ((o.flip || o.mirror) && o.effects.empty())
        std::cerr << "qvconvert: --flip and --mirror take effect together with an --effect\n";
    for (auto& item : list) {
        if (std::string error = ApplyItemChoices(o, *item); !error.empty()) {
            std::cerr << "qvconvert: " << error << "\n";
            return 2;
        }
    }
    for (auto& item : list) {
        if (!item->Checked) continue;
        if (std::string error = ApplyTrackChoices(o, *item); !error.empty()) {
            std::cerr << "qvconvert: "
                      << (o.dvd ? "title " + std::to_string(item->Title) : item->SourceFile) << ": "
                      << error << "\n";
            return 2;
        }
    }
    return 0;
}

// Each converting title is read from its first chapter that can be read.
void LocateTitles(media::TFFDecoder& decoder, const std::string& dvdPath, TJobList& list) {
    dvd::DecoderTitleProbe probe(decoder);
    dvd::IImportProgress quiet;
    for (auto& item : list)
        if (item->Checked) item->SourceFile = dvd::ReadableLocator(probe, dvdPath, *item, quiet);
}

// --probe: every item, as imported.
void PrintProbe(const Options& o, const TJobList& list, const std::string& dvdPath) {
    for (const auto& item : list)
        std::cout << (o.dvd ? DvdProbeLine(*item, dvdPath) : ProbeLine(*item)) << "\n";
}

// --print-options: the encoder's records of every converting item.
void PrintOptions(TJobList& list, const TBatchValues& batch) {
    for (auto& item : list)
        if (item->Checked) std::cout << OptionsLine(*item, batch) << "\n";
}

// Converts the checked items into the output folder and returns the exit status.
int Convert(EventQueue& events, TSession& session, const TBatchValues& batch, const Options& o,
            const std::string& programDir) {
    if (std::string reason = PrepareOutputFolder(batch.OutputFolder); !reason.empty()) {
        std::cerr << "qvconvert: " << OutputFolderMessage(batch.OutputFolder, reason) << "\n";
        return 1;
    }
    media::RemoveStalePartFiles(batch.OutputFolder);

    media::TFFEncoder& encoder = session.Encoder();
    TJobList& list = session.JobList();
    TConsoleRun run(encoder, list, events, gStopSignal);
    if (!run.Queue(batch)) return 1;

    // Picture effects: one renderer state for the whole batch, as the window has.
    effects::TRendererState& effectState = session.EffectState();
    effectState.FlipVertical = o.flip;
    effectState.MirrorHorizontal = o.mirror;
    if (!o.effects.empty()) {
        session.OpenFilmClip(programDir);
        const TDVDItem& first = *list.front();
        if (first.OldFilm > 0) {
            media::TOutputOptions firstOptions = encoder.TaskOutputOptions(0);
            effectState.RebuildLines(
                first.OldFilm, firstOptions.VideoInputHook ? first.SourceWidth : first.OutputWidth);
        }
        run.SetEffectState(&effectState);
    }

    gConverting.store(true);
    return run.Run(o.jobs);
}

int Run(int argc, char** argv) {
    Options o = ParseArguments(argc, argv);
    const std::string dir = ProgramDir();
    // Declared before the session, so it outlives the encoder's workers.
    EventQueue events;
    TSession session;
    session.Encoder().SetDispatcher([&](std::function<void()> f) { events.Post(std::move(f)); });
    TCatalogue& formats = session.Catalogue();
    if (!LoadFormats(dir, formats)) return 1;
    if (o.listProfiles) {
        ListProfiles(formats);
        return 0;
    }
    const int profileIndex = FindProfile(formats, o.profile);
    TFormat& profile = formats[profileIndex];

    TJobList& list = session.JobList();
    bool skipped = false;
    std::string dvdPath;
    if (int status = ImportItems(o, dir, profile, profileIndex, session, dvdPath, skipped);
        status != 0)
        return status;
    if (int status = ApplyChoices(o, profile, list); status != 0) return status;
    TBatchValues batch = BatchValues(o, profile, *list.front());
    // The files converted at once share the CPUs.
    const int tasks = CheckedTaskCount(list, o.merge);
    batch.Processors = ProcessorsPerTask(batch.Processors, o.jobs, tasks);
    if (o.dvd && !o.probe) LocateTitles(session.Decoder(), dvdPath, list);
    if (o.probe) {
        PrintProbe(o, list, dvdPath);
        return 0;
    }
    if (o.printOptions) {
        PrintOptions(list, batch);
        return 0;
    }
    int status = Convert(events, session, batch, o, dir);
    // A file left out is a failure, which outweighs an incomplete output.
    return skipped && (status == 0 || status == kIncompleteStatus) ? 1 : status;
}

}  // namespace
}  // namespace qvconvert

int main(int argc, char** argv) {
    qvconvert::InstallStopSignals();
    try {
        return qvconvert::Run(argc, argv);
    } catch (const qvconvert::UsageError& e) {
        if (!e.text.empty()) std::cerr << "qvconvert: " << e.text << "\n";
        std::cerr << qvconvert::kUsage;
        return e.text.empty() ? 0 : 2;
    } catch (const std::exception& e) {
        std::cerr << "qvconvert: " << e.what() << "\n";
        return 1;
    }
}
