// Owners for the libdvdread handles the plug-in holds: move-only
// std::unique_ptr whose deleters call libdvdread's close functions. They
// live here rather than in media/avowners.h because the plug-in must not
// see the libav headers that file pulls in.
#pragma once

#include <memory>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

namespace dvddec {

struct ReaderCloser {
    void operator()(dvd_reader_t* p) const noexcept {
        if (p) DVDClose(p);
    }
};

struct IfoCloser {
    void operator()(ifo_handle_t* p) const noexcept {
        if (p) ifoClose(p);
    }
};

using ReaderPtr = std::unique_ptr<dvd_reader_t, ReaderCloser>;
using IfoPtr = std::unique_ptr<ifo_handle_t, IfoCloser>;

}  // namespace dvddec
