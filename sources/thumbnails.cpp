/*
 * Stores pictures in a hash map keyed by item id, so setting again replaces, and a lookup hands
 * out a reference into the map.
 */
#include "sources/thumbnails.h"

#include <utility>

void TThumbnails::Set(const TDVDItem& item, QImage picture) {
    pictures_[item.Id] = std::move(picture);
}

const QImage& TThumbnails::Of(const TDVDItem& item) const {
    // Missing items share this one null image, so a reference can be returned without adding an
    // entry to the map.
    static const QImage kNone;
    const auto found = pictures_.find(item.Id);
    return found == pictures_.end() ? kNone : found->second;
}

void TThumbnails::Forget(const TDVDItem& item) { pictures_.erase(item.Id); }

void TThumbnails::Clear() { pictures_.clear(); }
