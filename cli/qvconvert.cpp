// qvconvert: the converter without its window, for people who script. It
// reads the same catalogue, imports files by the same rules, builds the same
// options and converts with the same engine as Brenlowe. This file makes the
// items of one run from the command line (arguments.h) and either reports
// them (probereport.h) or converts them (consolerun.h). Run reads as its
// steps: the catalogue, the import, the command line's choices on the items,
// the batch values, then a report or the conversion.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/arguments.h"
#include "cli/consolerun.h"
#include "cli/probereport.h"
#include "cli/runjournal.h"
#include "conversion/batchqueue.h"
#include "conversion/encoderthreads.h"
#include "conversion/optionbuilder.h"
#include "conversion/outputfolder.h"
#include "conversion/session.h"
#include "media/avlibs.h"
#include "media/partfile.h"
#include "platform/opticaldrives.h"
#include "profiles/myprofiles.h"
#include "profiles/panel.h"
#include "sources/dvd/dvdimport.h"
#include "sources/fileimport.h"
#include "sources/itemrules.h"
#include "sources/joblistfile.h"

namespace fs = std::filesystem;

namespace qvconvert {
namespace {

// SIGINT, SIGTERM and SIGHUP stop the batch as a cancel does: the running
// tasks end and take their unfinished outputs with them. Before the tasks
// start there is nothing to clean up and the program ends at once, as it
// does on a second SIGINT.
std::atomic<int> gStopSignal{0};
std::atomic<bool> gConverting{false};
// --watch runs until told to stop, and then ends as a finished run.
std::atomic<bool> gWatching{false};

extern "C" void OnStopSignal(int sig) {
    const bool again = sig == SIGINT && gStopSignal.load() == SIGINT;
    if ((!gConverting.load() && !gWatching.load()) || again) {
        media::RemoveOwnTemporariesNow();
        _exit(128 + sig);
    }
    gStopSignal.store(sig);
}

// main calls this before anything else, so the handler is in place while files are still being
// imported.
void InstallStopSignals() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    // Without SA_RESTART a signal would make a blocked read or write in a running task fail with
    // EINTR, which could pass for a broken file instead of a stop.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

// The folder of the running binary, found through Linux's /proc rather than argv[0], so it is
// right whatever the current folder is. The result ends in '/', because callers append "Data" or
// "format.dat" to it directly.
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

// --list-profiles: each profile's index, page and name; then one's own,
// with "-" for an index (they are taken by name).
void ListProfiles(const TCatalogue& formats, const myprofiles::TMyProfiles& mine) {
    const auto& pages = CategoryNames();
    for (size_t i = 0; i < formats.size(); ++i) {
        const TFormat& f = formats[i];
        std::string page =
            f.Category >= 1 && f.Category < static_cast<int>(pages.size()) ? pages[f.Category] : "";
        std::cout << i << "\t" << page << "\t" << f.Name << "\n";
    }
    for (const myprofiles::TMyProfile& p : mine.All())
        std::cout << "-\t" << myprofiles::kPageName << "\t" << p.Name << "\n";
}

// -p NAME of one's own profile: its base and panel; a catalogue profile of
// the same name comes first.
int ChooseProfileOf(Options& o, const TCatalogue& formats, const myprofiles::TMyProfiles& mine) {
    const bool listed = std::any_of(formats.begin(), formats.end(),
                                    [&](const TFormat& f) { return f.Name == o.profile; });
    const myprofiles::TMyProfile* own = listed ? nullptr : mine.Find(o.profile);
    if (!own) return FindProfile(formats, o.profile);
    const int base = myprofiles::BaseIndex(formats, *own);
    if (base < 0)
        throw UsageError{"your profile \"" + own->Name + "\" starts from \"" + own->Base +
                         "\", which format.dat no longer holds"};
    o.myTexts = own->Texts;
    if (!o.vbr && !own->Vbr.empty()) o.vbr = own->Vbr;
    return base;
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
            std::cerr << "qvconvert: skipped " << file << " (" << LeftOutCause(path, why) << ")\n";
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
    if (!o.panel.empty() || o.myTexts)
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

// An item as the run journal names it: its source file, or its disc and title.
std::string JournalItem(const TDVDItem& item) {
    return IsDvdItem(item) ? item.SourceFile + "\n" + std::to_string(item.Title) : item.SourceFile;
}

// Converts the checked items into the output folder and returns the exit status.
int Convert(EventQueue& events, TSession& session, const TBatchValues& batch, const Options& o,
            const std::string& programDir, TRunJournal* journal = nullptr) {
    if (std::string reason = PrepareOutputFolder(batch.OutputFolder); !reason.empty()) {
        std::cerr << "qvconvert: " << OutputFolderMessage(batch.OutputFolder, reason) << "\n";
        return 1;
    }
    media::RemoveStalePartFiles(batch.OutputFolder);

    media::TFFEncoder& encoder = session.Encoder();
    TJobList& list = session.JobList();
    TConsoleRun run(encoder, list, events, gStopSignal);
    if (!run.Queue(batch)) return 1;
    if (journal)
        run.OnOutputDone([&](const TDVDItem& item, const std::string& file) {
            // A merge's one output holds every item.
            for (const auto& each : list) {
                if (!o.merge && each.get() != &item) continue;
                if (!each->Checked) continue;
                if (!journal->MarkFinished(JournalItem(*each), file))
                    std::cerr << "qvconvert: Unable to write to " << journal->Path() << "\n";
            }
        });

    // Picture effects: one renderer state for the whole batch, as the window has.
    effects::TRendererState& effectState = session.EffectState();
    effectState.FlipVertical = o.flip;
    effectState.MirrorHorizontal = o.mirror;
    // A saved job list's items bring their own effect values.
    const bool effected = std::any_of(list.begin(), list.end(), [](const auto& item) {
        return item->Checked && item->Brightness + item->Mosaic + item->Contrast +
                                        item->Saturation + item->Blur + item->Sharpen +
                                        item->Emboss + item->Noise + item->OldFilm + item->Red +
                                        item->Green + item->Blue !=
                                    0;
    });
    if (!o.effects.empty() || effected) {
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

std::string ReadText(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool AlreadyConverted(const TDVDItem& item) {
    return !item.WrittenFile.empty() && !item.Failed && !item.Incomplete;
}

// --queue FILE: the window's saved job list, each checked item converted to
// its own target with all that was set on it. Items already converted, and
// those whose source has gone, are left out (and said so). Afterwards the
// file holds what the run did, unless someone changed it meanwhile.
int RunQueue(const Options& o, const std::string& programDir, EventQueue& events,
             TSession& session) {
    const std::string path = fs::absolute(*o.queue).lexically_normal().string();
    std::string error;
    const std::string text = ReadText(path, error);
    if (!error.empty()) {
        std::cerr << "qvconvert: " << *o.queue << ": " << error << "\n";
        return 1;
    }
    joblist::TParsed saved;
    try {
        saved = joblist::ParseJobList(text);
    } catch (const std::runtime_error& e) {
        std::cerr << "qvconvert: " << *o.queue << ": not a job list that can be read (" << e.what()
                  << ")\n";
        return 2;
    }
    TJobList& list = session.JobList();
    list = std::move(saved.Items);
    bool skipped = false;
    for (int n : joblist::MatchProfiles(list, session.Catalogue())) {
        if (!list[n]->Checked) continue;
        std::cerr << "qvconvert: item " << n + 1 << ": the profile \"" << list[n]->ProfileName
                  << "\" is not in format.dat; skipped\n";
        list[n]->Checked = false;
        skipped = true;
    }
    std::error_code ec;
    int converting = 0;
    for (int n = 0; n < static_cast<int>(list.size()); ++n) {
        TDVDItem& item = *list[n];
        if (!item.Checked) continue;
        if (AlreadyConverted(item)) {
            std::cerr << "qvconvert: item " << n + 1 << " was converted already ("
                      << item.WrittenFile << ")\n";
            item.Checked = false;
            continue;
        }
        const std::string& source = saved.State.DvdMode ? saved.State.DvdSource : item.SourceFile;
        if (!fs::exists(source, ec)) {
            std::cerr << "qvconvert: skipped " << source << " (" << LeftOutReason(TLeftOut::Missing)
                      << ")\n";
            item.Checked = false;
            skipped = true;
            continue;
        }
        ++converting;
    }
    if (converting == 0) {
        std::cerr << "qvconvert: " << *o.queue << ": nothing left to convert\n";
        return skipped ? 1 : 0;
    }
    std::string dvdPath;
    if (saved.State.DvdMode) {
        if (!session.DvdPlugin().Bind(programDir + "Data")) {
            std::cerr << "qvconvert: Initialization failed, please reinstall! Code=001 ("
                      << session.DvdPlugin().LastError() << ")\n";
            return 1;
        }
        dvdPath = saved.State.DvdSource;
    }
    const auto first =
        std::find_if(list.begin(), list.end(), [](const auto& item) { return item->Checked; });
    TFormat& profile = session.Catalogue()[(*first)->ProfileIndex];
    Options batchOptions = o;
    if (saved.State.DvdMode) batchOptions.dvd = dvdPath;
    TBatchValues batch = BatchValues(batchOptions, profile, **first);
    // Each item to its own target: the values above are the first one's.
    batch.PanelProfile = (*first)->ProfileIndex;
    batch.Resume = o.resume;
    if (saved.State.DvdMode) LocateTitles(session.Decoder(), dvdPath, list);
    if (o.probe) {
        PrintProbe(batchOptions, list, dvdPath);
        return 0;
    }
    if (o.printOptions) {
        PrintOptions(list, batch);
        return 0;
    }
    const int status = Convert(events, session, batch, o, programDir);
    // What was done goes back into the list, so a later run does nothing twice.
    std::string readError;
    if (ReadText(path, readError) == text && readError.empty()) {
        for (auto& item : list) item->Checked = item->Checked && !AlreadyConverted(*item);
        if (!joblist::WriteFileAtomically(path, joblist::JobListText(list, saved.State)))
            std::cerr << "qvconvert: Unable to write to " << path << "\n";
    } else {
        std::cerr << "qvconvert: " << *o.queue
                  << " changed while it ran; what was converted is not written into it\n";
    }
    return skipped && (status == 0 || status == kIncompleteStatus) ? 1 : status;
}

// A file in a watched folder, as last seen.
struct TWatched {
    uintmax_t size = 0;
    fs::file_time_type changed;
    std::chrono::steady_clock::time_point since;  // unchanged from then on
    bool taken = false;                           // converted, or said why not
};

// How long a new file's size and time must stay as they are before it is
// taken as complete.
constexpr std::chrono::seconds kSettleTime{2};

// The files of `dir` that may be converted: regular, not hidden (copy tools
// write under hidden names), not our own temporaries, not in the output folder.
std::vector<fs::path> WatchedFiles(const fs::path& dir, const fs::path& outDir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || name.find(".qvpart") != std::string::npos) continue;
        if (!entry.is_regular_file(ec)) continue;
        if (fs::equivalent(entry.path().parent_path(), outDir, ec)) continue;
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// --watch DIR: every file that arrives is converted once, with the profile
// and choices of the command line, when it has stopped growing; a file that
// cannot be read yet is tried again once it changes. Ends on SIGINT or
// SIGTERM (a conversion under way stops as a cancel stops it).
int RunWatch(Options o, const std::string& programDir, EventQueue& events, TSession& session,
             int profileIndex) {
    const fs::path dir = fs::absolute(*o.watch).lexically_normal();
    const fs::path outDir = fs::absolute(o.outDir).lexically_normal();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::cerr << "qvconvert: --watch " << *o.watch << ": not a folder\n";
        return 1;
    }
    if (std::string reason = PrepareOutputFolder(outDir.string()); !reason.empty()) {
        std::cerr << "qvconvert: " << OutputFolderMessage(outDir.string(), reason) << "\n";
        return 1;
    }
    if (fs::equivalent(dir, outDir, ec)) {
        std::cerr << "qvconvert: --watch and --out name the same folder\n";
        return 2;
    }
    gWatching.store(true);
    std::cerr << "qvconvert: watching " << dir.string() << "\n";
    std::map<std::string, TWatched> seen;
    int converted = 0;
    TFormat& profile = session.Catalogue()[profileIndex];
    while (gStopSignal.load() == 0) {
        const auto now = std::chrono::steady_clock::now();
        for (const fs::path& file : WatchedFiles(dir, outDir)) {
            const uintmax_t size = fs::file_size(file, ec);
            if (ec) continue;
            const fs::file_time_type changed = fs::last_write_time(file, ec);
            if (ec) continue;
            TWatched& w = seen[file.string()];
            if (w.since == std::chrono::steady_clock::time_point{} || w.size != size ||
                w.changed != changed) {
                w = {size, changed, now, false};
                continue;
            }
            if (w.taken || now - w.since < kSettleTime || gStopSignal.load() != 0) continue;

            TJobList& list = session.JobList();
            list.clear();
            media::TFFDecoder& decoder = session.Decoder();
            TLeftOut why = TLeftOut::None;
            auto item =
                ImportVideoFile(decoder, file.string(), profile, profileIndex, converted + 1, &why);
            decoder.CloseFile();
            if (!item) {
                // Perhaps not whole yet: it is looked at again when it changes.
                std::cerr << "qvconvert: skipped " << file.string() << " (" << LeftOutReason(why)
                          << ")\n";
                w.taken = true;
                continue;
            }
            list.push_back(std::move(item));
            w.taken = true;
            o.files = {file.string()};
            if (ApplyChoices(o, profile, list) != 0) continue;
            const TBatchValues batch = BatchValues(o, profile, *list.front());
            ++converted;
            Convert(events, session, batch, o, programDir);
            gConverting.store(false);
        }
        // The signal handler cuts the wait short.
        struct timespec pause = {0, 250'000'000};
        nanosleep(&pause, nullptr);
    }
    std::cerr << "qvconvert: stopped watching after " << converted << " file(s)\n";
    return 0;
}

int Run(int argc, char** argv) {
    Options o = ParseArguments(argc, argv);
    // The libraries' own lines ("[h264 @ 0x...] error while decoding MB 7 0")
    // only when asked for; what they mean is said in our words.
    if (o.verbose) media::ShowLibraryBanners();
    media::SetLogSink([verbose = o.verbose](media::LogLevel level, const std::string& text) {
        if (verbose && level != media::LogLevel::Debug) std::cerr << text + "\n";
    });
    const std::string dir = ProgramDir();
    // Declared before the session, so it outlives the encoder's workers.
    EventQueue events;
    TSession session;
    session.Encoder().SetDispatcher([&](std::function<void()> f) { events.Post(std::move(f)); });
    TCatalogue& formats = session.Catalogue();
    if (!LoadFormats(dir, formats)) return 1;
    myprofiles::TMyProfiles mine(o.myProfiles ? *o.myProfiles : myprofiles::MyProfilesPath(dir));
    if (std::string message = mine.Load(); !message.empty())
        std::cerr << "qvconvert: " << message << "\n";
    if (o.listProfiles) {
        ListProfiles(formats, mine);
        return 0;
    }
    if (o.queue) return RunQueue(o, dir, events, session);
    const int profileIndex = ChooseProfileOf(o, formats, mine);
    TFormat& profile = formats[profileIndex];
    if (o.watch) return RunWatch(o, dir, events, session, profileIndex);

    TJobList& list = session.JobList();
    bool skipped = false;
    std::string dvdPath;
    if (int status = ImportItems(o, dir, profile, profileIndex, session, dvdPath, skipped);
        status != 0)
        return status;
    if (int status = ApplyChoices(o, profile, list); status != 0) return status;
    std::optional<TRunJournal> journal;
    if (!o.probe && !o.printOptions) {
        std::error_code ec;
        journal.emplace(RunJournalPath(std::vector<std::string>(argv + 1, argv + argc),
                                       fs::current_path(ec).string()));
        if (o.resume) {
            journal->Load();
            bool left = false;
            for (auto& item : list) {
                if (!item->Checked) continue;
                const std::string done = journal->Finished(JournalItem(*item));
                if (done.empty()) {
                    left = true;
                    continue;
                }
                std::cerr << "qvconvert: "
                          << (o.dvd ? "title " + std::to_string(item->Title) : item->SourceFile)
                          << " was converted already (" << done << ")\n";
                item->Checked = false;
            }
            if (!left) {
                std::cerr << "qvconvert: nothing left to convert\n";
                return skipped ? 1 : 0;
            }
        } else {
            journal->Reset();
        }
    }
    TBatchValues batch = BatchValues(o, profile, *list.front());
    batch.Resume = o.resume;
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
    int status = Convert(events, session, batch, o, dir, journal ? &*journal : nullptr);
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
