// Where a task's input comes from. A plain file is opened by libavformat; a
// locator with a registered prefix (such as a DVD title) is opened by the
// factory registered for it, which hands back a demuxer ready to read.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "media/avowners.h"

namespace media {

// An opened input: a demuxer whose stream information is known. Sources that
// feed libavformat through their own I/O keep that state alive here.
class InputSource {
public:
    virtual ~InputSource() = default;
    virtual AVFormatContext* Format() = 0;
};

// Opens `locator` with the demuxer options `formatOptions` (left-over
// entries are options the source did not know). `interrupt` lets a stop
// break blocking reads. Returns null with `error` set on failure.
using InputSourceFactory = std::function<std::unique_ptr<InputSource>(
    const std::string& locator, const std::string& formatName, AVDictionary** formatOptions,
    const AVIOInterruptCB& interrupt, std::string& error)>;

// Registers a factory for locators beginning with `prefix` ("opendvd:").
void RegisterInputSource(const std::string& prefix, InputSourceFactory factory);

// Opens an input by the registered factory for its prefix, else as a file.
std::unique_ptr<InputSource> OpenInputSource(const std::string& locator,
                                             const std::string& formatName,
                                             AVDictionary** formatOptions,
                                             const AVIOInterruptCB& interrupt, std::string& error);

}  // namespace media
