/*
 * Loads the DVD plug-in with dlopen and passes calls on to its C functions. Bind collects the
 * handle and the looked-up pointers in a Library and stores it in library_ only once the required
 * functions are there; a non-null library_ is what counts as bound. Log messages travel from the
 * plug-in through ForwardLog to the sink, whose address the plug-in holds, so the callback is
 * taken back before the library is unloaded.
 */
#include "sources/dvd/dvdplugin.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

namespace dvd {
namespace {

using InitializeFn = int (*)(const char*);
using EnumTitleFn = int (*)(const char*);
using GetTitleFn = int (*)(int, TDVDTitleInfo*);
using LibVersionFn = int (*)();
using LogCallbackFn = void (*)(void*, int, const char*);
using SetLogCallbackFn = void (*)(LogCallbackFn, void*);

struct DlCloser {
    void operator()(void* handle) const noexcept {
        if (handle) dlclose(handle);
    }
};
using LibraryHandle = std::unique_ptr<void, DlCloser>;

void ForwardLog(void* opaque, int level, const char* text) {
    auto* sink = static_cast<DvdPlugin::LogSink*>(opaque);
    if (sink && *sink && text) (*sink)(level, text);
}

std::string DlError() {
    const char* text = dlerror();
    return text ? text : "unknown dynamic loader error";
}

}  // namespace

struct DvdPlugin::Library {
    LibraryHandle handle;
    InitializeFn initialize = nullptr;
    EnumTitleFn enumTitle = nullptr;
    GetTitleFn getTitle = nullptr;
    LibVersionFn libVersion = nullptr;
    SetLogCallbackFn setLogCallback = nullptr;  // optional
};

DvdPlugin::DvdPlugin() : sink_(std::make_unique<LogSink>()) {}

// Needed before the members go: sink_ is declared after library_ and would be destroyed first,
// while the plug-in still held its address.
DvdPlugin::~DvdPlugin() { Unbind(); }

bool DvdPlugin::Bind(const std::string& dataFolder) {
    Unbind();
    lastError_.clear();
    // The folder's copy wins; without one the loader's search path decides.
    std::filesystem::path inFolder = std::filesystem::path(dataFolder) / kPluginFileName;
    std::error_code ec;
    std::string target =
        std::filesystem::is_regular_file(inFolder, ec) ? inFolder.string() : kPluginFileName;

    auto library = std::make_unique<Library>();
    // Clears any older message, so that DlError below speaks of this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here, where the error can be reported, instead of
    // at a later call.
    library->handle.reset(dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!library->handle) {
        lastError_ = DlError();
        return false;
    }
    void* handle = library->handle.get();
    library->initialize = reinterpret_cast<InitializeFn>(dlsym(handle, "DVDInitialize"));
    library->enumTitle = reinterpret_cast<EnumTitleFn>(dlsym(handle, "DVDEnumTitle"));
    library->getTitle = reinterpret_cast<GetTitleFn>(dlsym(handle, "DVDGetTitle"));
    library->libVersion = reinterpret_cast<LibVersionFn>(dlsym(handle, "DVDGetLibVersion"));
    library->setLogCallback =
        reinterpret_cast<SetLogCallbackFn>(dlsym(handle, "DVDSetLogCallback"));
    if (!library->initialize || !library->enumTitle || !library->getTitle || !library->libVersion) {
        // Returning drops the local `library`, which closes the handle again.
        lastError_ = target + ": a DVD plug-in function is missing";
        return false;
    }
    library_ = std::move(library);
    // Comes before DVDInitialize so that messages from that call already reach the sink; it works
    // on library_, which must be set by then.
    AttachSink();
    if (library_->initialize(dataFolder.c_str()) == 0) {
        lastError_ = target + ": DVDInitialize refused";
        Unbind();
        return false;
    }
    return true;
}

void DvdPlugin::Unbind() {
    if (!library_) return;
    if (library_->setLogCallback) library_->setLogCallback(nullptr, nullptr);
    library_.reset();
}

bool DvdPlugin::IsBound() const { return library_ != nullptr; }

int DvdPlugin::EnumTitle(const std::string& sourcePath) const {
    if (!library_) throw PluginNotLoaded();
    return library_->enumTitle(sourcePath.c_str());
}

bool DvdPlugin::GetTitle(int titleIndex, TDVDTitleInfo& info) const {
    if (!library_) throw PluginNotLoaded();
    std::memset(&info, 0, sizeof info);
    return library_->getTitle(titleIndex, &info) != 0;
}

// Assigning into the existing object keeps the address given to the plug-in valid. With no library
// bound the sink is only stored, and the next Bind attaches it.
void DvdPlugin::SetLogSink(LogSink sink) {
    *sink_ = std::move(sink);
    AttachSink();
}

void DvdPlugin::AttachSink() const {
    if (!library_ || !library_->setLogCallback) return;
    if (*sink_)
        library_->setLogCallback(ForwardLog, sink_.get());
    else
        library_->setLogCallback(nullptr, nullptr);
}

}  // namespace dvd
