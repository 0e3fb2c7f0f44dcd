// qvconvert: the converter without its window, for people who script. It
// reads the same catalogue, imports files by the same rules, builds the same
// options and converts with the same engine as Brenlowe. This file makes the
// items of one run from the command line (arguments.h) and either reports
// them (json.h, probereport.h) or converts them (consolerun.h).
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
#include "cli/json.h"
#include "cli/probereport.h"
#include "conversion/batchqueue.h"
#include "conversion/optionbuilder.h"
#include "conversion/outputfolder.h"
#include "conversion/session.h"
#include "media/partfile.h"
#include "platform/opticaldrives.h"
#include "profiles/panel.h"
#include "sources/dvd/dvdimport.h"
#include "sources/fileimport.h"
#include "sources/itemrules.h"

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
    if (!o.titles.empty()) {
        for (auto& item : list)
            item->Checked =
                std::find(o.titles.begin(), o.titles.end(), item->Title) != o.titles.end();
        for (int wanted : o.titles) {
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
    }
    return 0;
}

int Convert(EventQueue& events, TSession& session, const TBatchValues& batch, int jobs,
            const Options& o, const std::string& programDir) {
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
    return run.Run(jobs);
}

int Run(int argc, char** argv) {
    Options o = ParseArguments(argc, argv);
    const std::string dir = ProgramDir();
    // Declared before the session, so it outlives the encoder's workers.
    EventQueue events;
    TSession session;
    session.Encoder().SetDispatcher([&](std::function<void()> f) { events.Post(std::move(f)); });
    CatalogueResult catalogue = LoadCatalogue(dir + "format.dat");
    if (!catalogue.ok) {
        std::cerr << "qvconvert: Initialization failed, please reinstall! Code=003 ("
                  << catalogue.error << ")\n";
        return 1;
    }
    TCatalogue& formats = session.Catalogue();
    formats = std::move(catalogue.formats);
    if (o.listProfiles) {
        for (size_t i = 0; i < formats.size(); ++i) {
            const TFormat& f = formats[i];
            const auto& pages = CategoryNames();
            std::string page = f.Category >= 1 && f.Category < static_cast<int>(pages.size())
                                   ? pages[f.Category]
                                   : "";
            std::cout << i << "\t" << page << "\t" << f.Name << "\n";
        }
        return 0;
    }
    const int profileIndex = FindProfile(formats, o.profile);
    TFormat& profile = formats[profileIndex];

    TJobList& list = session.JobList();
    media::TFFDecoder& decoder = session.Decoder();
    bool skipped = false;
    std::string dvdPath;
    if (o.dvd) {
        if (int status = ImportDvd(o, dir, profile, profileIndex, session, dvdPath); status != 0)
            return status;
    }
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

    TPanelTexts texts = PanelTexts(o, profile, *list.front());
    if (!o.panel.empty())
        for (auto& item : list) ApplyPanelTexts(*item, texts);
    if ((o.flip || o.mirror) && o.effects.empty())
        std::cerr << "qvconvert: --flip and --mirror take effect together with an --effect\n";
    for (auto& item : list) {
        if (o.maxSize > 0) item->SizeCap = o.maxSize;
        ApplyEffects(*item, o.effects);
        if (o.deinterlace && *o.deinterlace != "auto") {
            const bool on = *o.deinterlace == "on";
            item->DeinterlaceMode = on ? TDeinterlace::On : TDeinterlace::Off;
            item->Deinterlace = on;
        }
        if (o.trim) {
            item->TrimStart = static_cast<int64_t>(std::llround(o.trim->first * 1e6));
            int64_t end = static_cast<int64_t>(std::llround(o.trim->second * 1e6));
            item->TrimEnd = item->Duration > 0 ? std::min(end, item->Duration) : end;
            if (item->TrimEnd <= item->TrimStart) {
                std::cerr << "qvconvert: --trim starts after the end of " << item->SourceFile
                          << "\n";
                return 2;
            }
        }
        if (o.crop) {
            const auto& c = *o.crop;
            TRectInts r{static_cast<int32_t>(c[0]), static_cast<int32_t>(item->SourceWidth - c[2]),
                        static_cast<int32_t>(c[1]),
                        static_cast<int32_t>(item->SourceHeight - c[3])};
            if (r.Right - r.Left < 16 || r.Bottom - r.Top < 16) {
                std::cerr << "qvconvert: --crop leaves too little of " << item->SourceFile << "\n";
                return 2;
            }
            item->CropEnabled = true;
            item->CropRect = item->CropView = r;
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

    TBatchValues batch;
    batch.OutputFolder =
        o.outDir.empty() ? fs::current_path().string() : fs::absolute(o.outDir).string();
    batch.MergeEnabled = o.merge;
    batch.DvdMode = o.dvd.has_value();
    batch.Processors = ProcessorCount();
    if (o.vbr) {
        batch.VbrChecked = true;
        batch.VbrIndex = *o.vbr == "highest" ? 0 : *o.vbr == "medium" ? 1 : 2;
    }
    batch.NormIndex = o.norm ? (*o.norm == "pal"    ? 1
                                : *o.norm == "ntsc" ? 2
                                                    : 0)
                             : FillPanel(profile, *list.front()).NormIndex;
    {
        auto encoders = SplitValueList(profile.AudioEnclist);
        auto at = std::find(encoders.begin(), encoders.end(), list.front()->AudioEncoder);
        batch.AudioEncoderIndex =
            at == encoders.end() ? 0 : static_cast<int>(at - encoders.begin());
    }

    if (o.dvd && !o.probe) {
        // Each converting title is read from its first chapter that can be read.
        dvd::DecoderTitleProbe probe(decoder);
        dvd::IImportProgress quiet;
        for (auto& item : list)
            if (item->Checked)
                item->SourceFile = dvd::ReadableLocator(probe, dvdPath, *item, quiet);
    }
    if (o.probe) {
        for (const auto& item : list)
            std::cout << (o.dvd ? DvdProbeLine(*item, dvdPath) : ProbeLine(*item)) << "\n";
        return 0;
    }
    if (o.printOptions) {
        for (auto& item : list) {
            if (!item->Checked) continue;
            media::TOutputOptions out = BuildOutputOptions(*item, batch);
            media::TInputOptions in = BuildInputOptions(*item);
            JsonLine j;
            j.Text("input_file", in.FileName)
                .Text("input_options", in.Options)
                .Text("output_file", out.FileName)
                .Text("output_options", out.Options)
                .Bool("video_input_hook", out.VideoInputHook)
                .Bool("video_output_hook", out.VideoOutputHook)
                .Bool("join", out.Join);
            std::cout << j.str() << "\n";
        }
        return 0;
    }
    if (std::string reason = PrepareOutputFolder(batch.OutputFolder); !reason.empty()) {
        std::cerr << "qvconvert: " << OutputFolderMessage(batch.OutputFolder, reason) << "\n";
        return 1;
    }
    media::RemoveStalePartFiles(batch.OutputFolder);
    int status = Convert(events, session, batch, o.jobs, o, dir);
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
