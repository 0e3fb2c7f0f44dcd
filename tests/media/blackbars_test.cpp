// Black bars found over a video's pictures: letterboxed and pillarboxed
// pictures lose exactly their bars, dark pictures nothing.
#include "media/blackbars.h"

#include <gtest/gtest.h>

#include "tests/support/testmedia.h"

namespace {

using media::TBlackBars;

// Moving camera-like pictures of `pw` x `ph` at the middle of a 640 x 360
// frame, `ph` rows of them and bars of black around; `look` is applied to
// the pictures before the bars are added.
std::string Boxed(const std::string& name, int pw, int ph, const std::string& look = "") {
    const int x = (640 - pw) / 2, y = (360 - ph) / 2;
    return testsupport::MakeMedia(
        name, "-f lavfi -i " + testsupport::CameraPictures(pw, ph, 25, 4) + look +
                  ",pad=640:360:" + std::to_string(x) + ":" + std::to_string(y) +
                  ":black -pix_fmt yuv420p -c:v libx264 -crf 20");
}

TBlackBars Detect(const std::string& file) {
    media::TFFDecoder decoder;
    EXPECT_TRUE(decoder.LoadFile(file)) << file;
    return media::DetectBlackBars(decoder, 0, decoder.FileInfo().Duration);
}

TEST(BlackBars, EachBoxLosesExactlyItsBars) {
    struct Case {
        const char* name;
        std::string file;
        TBlackBars bars;
    } cases[] = {
        // 2.39:1 film letterboxed: 640 x 268 in 640 x 360.
        {"letterbox", Boxed("letterbox_239.mp4", 640, 268), {0, 0, 46, 46, true}},
        // 4:3 pillarboxed: 480 x 360 in 640 x 360.
        {"pillarbox", Boxed("pillarbox_43.mp4", 480, 360), {80, 80, 0, 0, true}},
        // Both at once, off centre.
        {"windowbox",
         testsupport::MakeMedia("windowbox.mp4",
                                "-f lavfi -i " + testsupport::CameraPictures(560, 300, 25, 4) +
                                    ",pad=640:360:40:20:black -pix_fmt yuv420p -c:v libx264 "
                                    "-crf 20"),
         {40, 40, 20, 40, true}},
        // No bars at all.
        {"full", Boxed("fullframe.mp4", 640, 360), {0, 0, 0, 0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBlackBars found = Detect(c.file);
        EXPECT_EQ(found.Left, c.bars.Left);
        EXPECT_EQ(found.Right, c.bars.Right);
        EXPECT_EQ(found.Top, c.bars.Top);
        EXPECT_EQ(found.Bottom, c.bars.Bottom);
        EXPECT_TRUE(found.Found);
    }
}

TEST(BlackBars, DarkPicturesKeepTheirEdges) {
    // A night scene: the whole frame dim, its edges darkest (a vignette), no bars.
    const std::string dark = testsupport::MakeMedia(
        "dark_scene.mp4", "-f lavfi -i " + testsupport::CameraPictures(640, 360, 25, 4) +
                              ",eq=brightness=-0.3:contrast=0.5,vignette=PI/4 -pix_fmt yuv420p "
                              "-c:v libx264 -crf 20");
    EXPECT_EQ(Detect(dark), (TBlackBars{0, 0, 0, 0, true}));

    // A letterboxed film whose one scene is black but for a small light in
    // the middle: the other pictures show where the picture reaches.
    const std::string film = testsupport::MakeMedia(
        "letterbox_with_night.mp4",
        "-f lavfi -i \"" + testsupport::CameraPictures(640, 268, 25, 4) +
            ",drawbox=x=0:y=0:w=640:h=268:color=black:t=fill:enable='lt(t,1)',"
            "drawbox=x=300:y=120:w=40:h=28:color=white:t=fill:enable='lt(t,1)',"
            "pad=640:360:0:46:black\" -pix_fmt yuv420p -c:v libx264 -crf 20");
    const TBlackBars bars = Detect(film);
    EXPECT_EQ(bars.Top, 46);
    EXPECT_EQ(bars.Bottom, 46);
    EXPECT_EQ(bars.Left, 0);
    EXPECT_EQ(bars.Right, 0);

    // Black all through: nothing to go by, nothing cut.
    const std::string black = testsupport::MakeMedia(
        "all_black.mp4",
        "-f lavfi -i color=c=black:s=640x360:r=25:d=2 -pix_fmt yuv420p -c:v libx264");
    EXPECT_EQ(Detect(black), TBlackBars{});
}

TEST(BlackBars, OnePictureMeasured) {
    media::TBGRBitmap picture;
    picture.Width = 8, picture.Height = 6, picture.BitsPerPixel = 24, picture.Stride = 24;
    picture.Pixels.assign(24 * 6, 0);
    // Light in rows 2..3, columns 1..5: bars 1 left, 2 right, 2 top, 2 bottom.
    for (int y = 2; y <= 3; ++y)
        for (int x = 1; x <= 5; ++x)
            for (int c = 0; c < 3; ++c) picture.Row(y)[3 * x + c] = 200;
    EXPECT_EQ(media::MeasureBlackBars(picture), (TBlackBars{1, 2, 2, 2, true}));
    // Light that fades out towards the left: no step, no telling.
    for (int y = 0; y < 6; ++y)
        for (int c = 0; c < 3; ++c) picture.Row(y)[3 * 1 + c] = 25, picture.Row(y)[3 * 2 + c] = 30;
    EXPECT_EQ(media::MeasureBlackBars(picture).Left, media::kUnsure);
    picture.Pixels.assign(24 * 6, 0);
    EXPECT_FALSE(media::MeasureBlackBars(picture).Found);
}

}  // namespace
