// Owners for the libdvdread handles the plug-in holds: move-only
// std::unique_ptr whose deleters call libdvdread's close functions. They
// live here rather than in media/avowners.h because the plug-in must not
// see the libav headers that file pulls in.
#pragma once

#include <dvdread/dvd_reader.h>

#include <memory>

namespace dvddec {

struct ReaderCloser {
    void operator()(dvd_reader_t* p) const noexcept {
        if (p) DVDClose(p);
    }
};

struct FileCloser {
    void operator()(dvd_file_t* p) const noexcept {
        if (p) DVDCloseFile(p);
    }
};

using ReaderPtr = std::unique_ptr<dvd_reader_t, ReaderCloser>;
using FilePtr = std::unique_ptr<dvd_file_t, FileCloser>;

}  // namespace dvddec
