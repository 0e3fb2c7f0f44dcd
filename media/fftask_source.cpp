/*
 * Turns a locator string into an opened demuxer. A locator that begins with a registered prefix
 * goes to that prefix's factory; anything else is opened by libavformat as a file, after a named
 * format has been looked up and special files refused. Both routes pass through MendStreamFacts
 * before the caller gets the input. The prefix table is shared by the whole process, and its mutex
 * is held only to read or change the table, not while an input is being opened.
 */
#include "media/fftask_source.h"

#include <mutex>

#include "dvddec/sourcecheck.h"
#include "media/avlibs.h"
#include "media/dvdreader.h"
#include "media/streamfacts.h"

namespace media {
namespace {

// A file opened by libavformat, or a DVD title opened by our reader: both
// are an input context that owns everything it reads through.
class FileSource : public InputSource {
public:
    explicit FileSource(InputFormatPtr format) : format_(std::move(format)) {}
    AVFormatContext* Format() override { return format_.get(); }

private:
    InputFormatPtr format_;
};

// The format name and the option dictionary are left unused, so entries stay in the dictionary,
// which the factory contract reads as options the source did not know.
std::unique_ptr<InputSource> OpenDvdSource(const std::string& locator, const std::string&,
                                           AVDictionary**, const AVIOInterruptCB& interrupt,
                                           std::string& error) {
    InputFormatPtr format = OpenDvdTitle(locator, error, &interrupt);
    if (!format) return nullptr;
    int ret = avformat_find_stream_info(format.get(), nullptr);
    if (ret < 0) {
        error = ComponentError("dvd", ret);
        return nullptr;
    }
    return std::make_unique<FileSource>(std::move(format));
}

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

// Call this only with RegistryMutex held, since the reference gives direct access to the shared
// map. Being a function-local static, the map exists from its first use on, whichever file
// registers first.
std::map<std::string, InputSourceFactory>& Registry() {
    static std::map<std::string, InputSourceFactory> registry{{"opendvd:", OpenDvdSource}};
    return registry;
}

}  // namespace

// Registering a prefix again replaces its factory. An empty prefix would match every locator.
void RegisterInputSource(const std::string& prefix, InputSourceFactory factory) {
    std::lock_guard lock(RegistryMutex());
    Registry()[prefix] = std::move(factory);
}

std::unique_ptr<InputSource> OpenInputSource(const std::string& locator,
                                             const std::string& formatName,
                                             AVDictionary** formatOptions,
                                             const AVIOInterruptCB& interrupt, std::string& error) {
    InitLibraries();
    // The factory is copied out under the lock and called after it is released, so a slow open
    // blocks no one and a factory may itself use the registry.
    InputSourceFactory factory;
    {
        std::lock_guard lock(RegistryMutex());
        // There is no break, so the last match wins. The map is sorted and a prefix sorts before
        // its own extensions: with "a:" and "a:b:" registered, "a:b:1" gets the factory of "a:b:".
        for (const auto& [prefix, f] : Registry())
            if (locator.rfind(prefix, 0) == 0) factory = f;
    }
    if (factory) {
        std::unique_ptr<InputSource> source =
            factory(locator, formatName, formatOptions, interrupt, error);
        if (source) MendStreamFacts(source->Format());
        return source;
    }

    const AVInputFormat* forced = nullptr;
    if (!formatName.empty()) {
        forced = av_find_input_format(formatName.c_str());
        if (!forced) {
            error = "input: unknown input format '" + formatName + "'";
            return nullptr;
        }
    }
    // Opening a FIFO would wait for a writer for ever.
    if (std::string problem = dvddec::SpecialFileProblem(locator); !problem.empty()) {
        error = "input: " + locator + " " + problem;
        return nullptr;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        error = ComponentError("input", AVERROR(ENOMEM));
        return nullptr;
    }
    // Set before opening, because avformat_open_input already reads from the input and could block
    // there.
    raw->interrupt_callback = interrupt;
    // avformat_open_input frees the context itself when it fails.
    int ret = avformat_open_input(&raw, locator.c_str(), forced, formatOptions);
    if (ret < 0) {
        error = ComponentError("input", ret);
        return nullptr;
    }
    // From here on the smart pointer owns the context, so the error return below closes it.
    InputFormatPtr format(raw);
    ret = avformat_find_stream_info(format.get(), nullptr);
    if (ret < 0) {
        error = ComponentError("input", ret);
        return nullptr;
    }
    MendStreamFacts(format.get());
    return std::make_unique<FileSource>(std::move(format));
}

}  // namespace media
