/*
 * Settles where a batch writes, proves by a trial file that the folder takes files, and works out
 * output names before anything is converted. The names come from running BuildOutputPlan on a copy
 * of the item, so that they match what a conversion would pick while the listed item keeps its own
 * values.
 */
#include "conversion/outputfolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "media/resumefolder.h"
#include "sources/joblistfile.h"

namespace fs = std::filesystem;

std::string BatchOutputFolder(const TBatchValues& batch) {
    return batch.OutputFolder.empty() ? batch.DefaultOutputFolder : batch.OutputFolder;
}

std::string PrepareOutputFolder(const std::string& folder) {
    if (folder.empty()) return "no output folder is set";
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) return ec.message();
    }
    if (!fs::is_directory(folder, ec)) return ec ? ec.message() : std::strerror(ENOTDIR);
    // Access bits say nothing for root or on a read-only mount: write a file.
    std::string probe = (fs::path(folder) / ".qvwrite-XXXXXX").string();
    // mkstemp writes the chosen name back into its argument, so it needs a writable,
    // null-terminated buffer; unlink then removes exactly that file.
    std::vector<char> name(probe.begin(), probe.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return std::strerror(errno);
    close(fd);
    unlink(name.data());
    return {};
}

std::string OutputFolderMessage(const std::string& folder, const std::string& reason) {
    return "Cannot write into the output folder \"" + folder + "\": " + reason;
}

std::string NextOutputFileName(const TDVDItem& item, const TBatchValues& batch) {
    TDVDItem scratch = item;  // the builder writes resolved values back
    return fs::path(BuildOutputPlan(scratch, ItemBatchValues(batch, item)).Output.FileName)
        .filename()
        .string();
}

void MarkResumable(TJobList& list, const TBatchValues& batch) {
    for (auto& item : list) {
        // Only an item still showing the stopped text for its current progress is considered,
        // which also spares the others the cost of building a plan.
        if (item->ProgressText != joblist::StoppedText(item->Progress)) continue;
        TDVDItem scratch = *item;
        const std::string path =
            BuildOutputPlan(scratch, ItemBatchValues(batch, *item)).Output.FileName;
        if (!path.empty() && media::HasResumeFolder(path))
            item->ProgressText = joblist::ResumableText(item->Progress);
    }
}
