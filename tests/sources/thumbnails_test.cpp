// The items' pictures, kept beside the list by item id.
#include <gtest/gtest.h>

#include <QImage>

#include "sources/thumbnails.h"

namespace {

// Format_RGB32 reads back with full alpha, and qRgb sets full alpha too, so pixel() can be
// compared with the colour exactly.
QImage Filled(QRgb colour) {
    QImage picture(50, 38, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

}  // namespace

TEST(Thumbnails, EachItemKeepsItsOwnPicture) {
    TDVDItem a, b;
    // The store tells items apart by id, so two fresh items must differ before anything is set;
    // with equal ids the second picture would replace the first.
    EXPECT_NE(a.Id, b.Id);
    TThumbnails store;
    EXPECT_TRUE(store.Of(a).isNull()) << "no picture yet";

    store.Set(a, Filled(qRgb(255, 0, 0)));
    store.Set(b, Filled(qRgb(0, 0, 255)));
    EXPECT_EQ(store.Count(), 2u);
    EXPECT_EQ(store.Of(a).pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_EQ(store.Of(b).pixel(10, 10), qRgb(0, 0, 255));

    // A copy is the same item; a new item has none.
    const TDVDItem copy = a;
    EXPECT_EQ(store.Of(copy).pixel(10, 10), qRgb(255, 0, 0));
    // The temporary gets an id of its own, so it finds nothing although its other fields equal
    // those of a fresh item.
    EXPECT_TRUE(store.Of(TDVDItem{}).isNull());

    store.Set(a, Filled(qRgb(0, 255, 0)));
    EXPECT_EQ(store.Count(), 2u) << "a new picture replaces the old one";
    EXPECT_EQ(store.Of(a).pixel(10, 10), qRgb(0, 255, 0));

    store.Forget(a);
    EXPECT_TRUE(store.Of(a).isNull());
    EXPECT_FALSE(store.Of(b).isNull());
    store.Clear();
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_TRUE(store.Of(b).isNull());
}
