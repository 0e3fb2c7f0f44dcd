// The small pictures of the job list's items: a file's early frame (50 x 38),
// a DVD title's card (64 x 49). They are kept beside the list, by item id,
// so the items stay plain data without Qt.
//
// The main window owns one store for its list: the importers fill it, the
// window's list operations drop the pictures of the items that leave, and the
// edit window's strip draws from it. User-interface thread only.
#pragma once

#include <QImage>
#include <cstddef>
#include <unordered_map>

#include "sources/dvditem.h"

class TThumbnails {
public:
    void Set(const TDVDItem& item, QImage picture);
    // The item's picture; a null image when it has none.
    const QImage& Of(const TDVDItem& item) const;
    void Forget(const TDVDItem& item);
    void Clear();
    std::size_t Count() const { return pictures_.size(); }

private:
    std::unordered_map<TItemId, QImage> pictures_;
};
