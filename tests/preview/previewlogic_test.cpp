// The preview's arithmetic and the snapshot's pieces without a window: bar
// values, gauge widths and times, the aspect stretch and its resampler,
// names, and files checked with ffprobe.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "media/ffplayer.h"
#include "preview/previewmath.h"
#include "preview/snapshot.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

// ffprobe's codec name, size and pixel format of a picture file.
std::string ProbePicture(const std::string& path) {
    std::string out;
    // With csv=p=0 ffprobe prints the bare values on one line, such as mjpeg,320,240,yuvj420p, so
    // the callers can compare the whole text. The exit status isn't looked at: a failed probe
    // shows up as text that doesn't match.
    testsupport::RunCommand(
        "ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt "
        "-of csv=p=0 " +
            testsupport::ShellQuote(path),
        &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // The line's end has been cut off by now; with it no comparison could match.
    return out;
}

// Red grows from left to right and green from top to bottom, while blue stays at 128. The division
// is by w, not w - 1, so the last column stays just under full: for w = 720 it is 719 * 255 / 720
// = 254.
QImage Pattern(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return image;
}

}  // namespace

TEST(PreviewMath, GaugeWidthsFollowTheBarsHalvesToEven) {
    struct Case {
        int value, seekGauge, volumeGauge;
    };
    // The two gauges have different scales: 80 gives 76 pixels on the seek bar and 45 on the
    // volume bar. The value 1 must already show one pixel, so the product is rounded, not cut.
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{80, 76, 45}, Case{128, 122, 71},
                          Case{279, 266, 156}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(preview::SeekGaugeWidth(c.value), c.seekGauge);
        EXPECT_EQ(preview::VolumeGaugeWidth(c.value), c.volumeGauge);
    }
    // An exact half goes to the even neighbour, 2.5 down and 3.5 up. Ordinary rounding would turn
    // 2.5 into 3 and shift some gauges by a pixel.
    EXPECT_EQ(preview::RoundHalfEven(2.5), 2);
    EXPECT_EQ(preview::RoundHalfEven(3.5), 4);
}

TEST(PreviewMath, TheSeekGaugeGrowsWithAWiderBar) {
    struct Case {
        int value, barWidth, gauge;
    };
    // A bar 1000 pixels wider: the full gauge is 266 + 1000; half way, half of it.
    for (const Case& c : {Case{0, 1279, 0}, Case{279, 1279, 1266}, Case{140, 1279, 635},
                          Case{279, 279, 266}, Case{80, 279, 76}, Case{279, 200, 266}}) {
        // For 140 of 279 on the wide bar: 140 * 1266 / 279 = 635.3, so 635. The last case shows
        // the lower limit: a bar of 200, narrower than the design, still gets the full 266.
        SCOPED_TRACE(std::to_string(c.value) + " of " + std::to_string(c.barWidth));
        EXPECT_EQ(preview::SeekGaugeWidth(c.value, c.barWidth), c.gauge);
    }
    // Both forms must agree over the bar's whole range, or the gauge would jump between the call
    // with a width and the one without.
    for (int value = 0; value <= preview::kSeekMaximum; ++value)
        ASSERT_EQ(preview::SeekGaugeWidth(value, preview::kSeekBarDesignWidth),
                  preview::SeekGaugeWidth(value));
}

TEST(PreviewMath, SeekBarValuesAndTimes) {
    // Times are in microseconds, so this is five seconds.
    const int64_t duration = 5000000;
    EXPECT_EQ(preview::SeekBarTime(preview::kSeekMaximum, preview::kSeekMaximum, duration),
              duration);
    EXPECT_EQ(preview::SeekBarTime(0, preview::kSeekMaximum, duration), 0);
    EXPECT_EQ(preview::SeekBarTime(140, 279, duration), 140 * duration / 279);
    // Hours long and not a second lost at the end.
    const int64_t long_ = 360000LL * 1000000;
    EXPECT_EQ(preview::SeekBarTime(279, 279, long_), long_);
    EXPECT_EQ(preview::SeekBarValue(duration, 279, duration), 279);
    // Half of 279 is 139.5 and the result is 139: the value is cut, not rounded as the gauge
    // widths are.
    EXPECT_EQ(preview::SeekBarValue(2500000, 279, duration), 139);
    EXPECT_EQ(preview::SeekBarValue(long_ / 2, 279, long_), 139);
    // Without a duration there is nothing to divide by, and the bar rests at its start.
    EXPECT_EQ(preview::SeekBarValue(1000000, 279, 0), 0);  // no duration
}

TEST(PreviewMath, PlayNeedsAtLeastOneWholeSecond) {
    struct Case {
        int64_t duration;
        bool plays;
    };
    // The limit lies above half a second, not at a full one: 0.6 s counts as one second and plays,
    // while exactly 0.5 s doesn't, just as rounding halves to even would have it. A negative
    // duration is refused too.
    for (const Case& c : {Case{0, false}, Case{400000, false}, Case{500000, false},
                          Case{600000, true}, Case{1500000, true}, Case{-2000000, false}}) {
        SCOPED_TRACE(c.duration);
        EXPECT_EQ(preview::PlayableDuration(c.duration), c.plays);
    }
}

TEST(Snapshot, AspectTextsAndSizes) {
    EXPECT_EQ(preview::AspectText(0), "TV(4:3)");
    EXPECT_EQ(preview::AspectText(1), "HDTV(16:9)");
    EXPECT_EQ(preview::AspectText(999), "Unknown");
    EXPECT_EQ(preview::AspectText(2), "Unknown");
    struct Case {
        QSize frame;
        std::string aspect;
        QSize saved;
    };
    // The height is kept and the width follows from the aspect: 576 * 16 / 9 = 1024 and 576 * 4 /
    // 3 = 768. 480 * 16 / 9 = 853.3 is saved as the even 852. "Unknown" leaves the frame's size as
    // it is.
    for (const Case& c :
         {Case{{720, 576}, "HDTV(16:9)", {1024, 576}}, Case{{720, 576}, "TV(4:3)", {768, 576}},
          Case{{720, 480}, "TV(4:3)", {640, 480}}, Case{{720, 480}, "HDTV(16:9)", {852, 480}},
          Case{{352, 288}, "Unknown", {352, 288}}}) {
        SCOPED_TRACE(c.aspect + " " + std::to_string(c.frame.height()));
        EXPECT_EQ(preview::SnapshotSize(c.frame, c.aspect), c.saved);
    }
    // Unlike "Unknown", a text that can't be read as two numbers above zero is an error: no ratio,
    // a wrong separator, a letter, or a zero on either side.
    for (const char* bad : {"HDTV", "TV(4-3)", "TV(x:3)", "TV(0:3)", "TV(4:0)"})
        EXPECT_THROW(preview::SnapshotSize({720, 576}, bad), std::exception) << bad;
}

TEST(Snapshot, HermiteResamplingKeepsFlatColourAndOrder) {
    QImage flat(720, 576, QImage::Format_RGB888);
    flat.fill(QColor(10, 200, 90));
    const QImage wide = preview::HermiteResample(flat, {1024, 576});
    ASSERT_EQ(wide.size(), QSize(1024, 576));
    // The corners matter most: a filter that took in pixels from beyond the edge would darken
    // them, while the middle would still be right.
    for (QPoint p : {QPoint(0, 0), QPoint(511, 300), QPoint(1023, 575)})
        EXPECT_EQ(wide.pixelColor(p), QColor(10, 200, 90));
    // A left-to-right ramp stays a ramp, stretched or shrunk.
    for (QSize size : {QSize(1024, 576), QSize(100, 80)}) {
        const QImage ramp = preview::HermiteResample(Pattern(720, 576), size);
        // Below any red value, so the first column passes. Later columns may equal their
        // neighbour, since 1024 columns share fewer than 256 shades.
        int previous = -1;
        for (int x = 0; x < ramp.width(); ++x) {
            const int red = qRed(ramp.pixel(x, ramp.height() / 2));
            EXPECT_GE(red, previous);
            previous = red;
        }
        // The ends may blend with their neighbours a little: the source runs from 0 to 254, hence
        // limits of 8 and 245 instead of exact values.
        EXPECT_LT(qRed(ramp.pixel(0, 0)), 8);
        EXPECT_GT(qRed(ramp.pixel(ramp.width() - 1, 0)), 245);
    }
    EXPECT_THROW(preview::HermiteResample(QImage(), {10, 10}), std::exception);
}

TEST(Snapshot, NamesFoldersAndExtensions) {
    const QDateTime when(QDate(2024, 5, 1), QTime(10, 20, 30));
    EXPECT_EQ(preview::DefaultSnapshotName(3, when), "Title3(2024-05-01 10.20.30)");
    // The folder gets its closing slash once, whether or not it came with one; an empty setting
    // gives way to the second argument.
    EXPECT_EQ(preview::SnapshotFolder("/pics", "/prog/"), "/pics/");
    EXPECT_EQ(preview::SnapshotFolder("/pics/", "/prog/"), "/pics/");
    EXPECT_EQ(preview::SnapshotFolder("", "/prog/OutputPicture/"), "/prog/OutputPicture/");
    EXPECT_EQ(preview::SnapshotFilters(), (QStringList{"JPEG Image File (*.jpg)", "Bitmaps (*.bmp)",
                                                       "PNG Image File (*.png)"}));
    // Offered names: the video's and the picture's place in it.
    struct Named {
        std::string video;
        int64_t position;
        QString name;
    };
    // The position is in microseconds and fractions of a second are cut: 83.4 s reads 00.01.23.
    // Just the last extension goes, so holiday.2023 keeps its dot. Without a video the title
    // number names the picture, and a position of -1 puts the date and time in place of the
    // position.
    for (const Named& n :
         {Named{"/v/holiday.2023.mp4", 83'400'000, "holiday.2023 (00.01.23)"},
          Named{"/v/long.mkv", 3'723'000'000, "long (01.02.03)"},
          Named{"/v/start.avi", 0, "start (00.00.00)"}, Named{"", 5'000'000, "Title3 (00.00.05)"},
          Named{"/v/clip.mp4", -1, "clip(2024-05-01 10.20.30)"}}) {
        SCOPED_TRACE(n.video);
        EXPECT_EQ(preview::SnapshotName(n.video, 3, n.position, when), n.name);
    }
    struct Case {
        QString chosen;
        int filter;
        QString saved;
    };
    // The filter decides the format: 1 is JPEG, 3 is PNG, and both 2 and 0 give BMP. A known
    // picture extension is replaced in either letter case; other endings, such as .v2 or the .30)
    // of a time, belong to the name and stay. A name that is nothing but .bmp keeps it and gets
    // the new extension behind it.
    for (const Case& c :
         {Case{"/p/Title3(2024-05-01 10.20.30)", 1, "/p/Title3(2024-05-01 10.20.30).jpg"},
          Case{"/p/Title3(2024-05-01 10.20.30)", 2, "/p/Title3(2024-05-01 10.20.30).bmp"},
          Case{"/p/shot.bmp", 1, "/p/shot.jpg"}, Case{"/p/shot.JPEG", 2, "/p/shot.bmp"},
          Case{"/p/shot.v2", 0, "/p/shot.v2.bmp"}, Case{"/p.d/.bmp", 1, "/p.d/.bmp.jpg"},
          Case{"/p/shot", 3, "/p/shot.png"}, Case{"/p/shot.jpg", 3, "/p/shot.png"},
          Case{"/p/shot.PNG", 1, "/p/shot.jpg"}}) {
        SCOPED_TRACE(c.chosen.toStdString());
        EXPECT_EQ(preview::SnapshotFileName(c.chosen, c.filter), c.saved);
    }
}

TEST(Snapshot, FrameBitmapBecomesAnImage) {
    media::TFrameBitmap bitmap;
    bitmap.Width = 3;
    bitmap.Height = 2;
    bitmap.BitsPerPixel = 24;
    // Three pixels of three bytes make 9, padded to 12; two such rows fill the 24 bytes below.
    bitmap.Stride = 12;
    bitmap.Pixels.assign(24, 0);
    bitmap.Row(1)[6] = 255;  // blue of the third pixel of the second row
    const QImage image = preview::FrameImage(bitmap);
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixelColor(2, 1), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 0, 0));
    // Three pixels of four bytes would just fit the stride of 12, so the null image comes from the
    // depth itself, not from a buffer that is too small.
    bitmap.BitsPerPixel = 32;
    EXPECT_TRUE(preview::FrameImage(bitmap).isNull());
}

TEST(Snapshot, FilesAreWrittenWholeAsJpegOrBmp) {
    // QGuiApplication keeps referring to argc and argv, so they are declared before it and outlive
    // it.
    int argc = 1;
    char name[] = "preview_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const std::string dir = testsupport::FreshDir("snapshot_files");
    const QImage picture = Pattern(320, 240);
    struct Case {
        std::string file;
        std::string probe;
    };
    // The extension picks the format whatever its letter case, so c.BMP has to probe the same as
    // b.bmp.
    for (const Case& c : {Case{"a.jpg", "mjpeg,320,240,yuvj420p"},
                          Case{"b.bmp", "bmp,320,240,bgr24"}, Case{"c.BMP", "bmp,320,240,bgr24"}}) {
        SCOPED_TRACE(c.file);
        QString error;
        ASSERT_TRUE(
            preview::SaveSnapshot(picture, QString::fromStdString(dir + "/" + c.file), error))
            << error.toStdString();
        EXPECT_EQ(ProbePicture(dir + "/" + c.file), c.probe);
    }
    // A folder that can't be written (a file stands where it should be, which
    // stops root as well): an error and nothing left behind.
    const std::string locked = testsupport::FreshDir("snapshot_locked");
    { std::ofstream(locked + "/notafolder") << "x"; }
    QString error;
    EXPECT_FALSE(preview::SaveSnapshot(
        picture, QString::fromStdString(locked + "/notafolder/x.jpg"), error));
    EXPECT_FALSE(error.isEmpty());
    // The one entry is the blocking file itself; a half-written or temporary picture would make it
    // two.
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
    EXPECT_FALSE(preview::SaveSnapshot(picture, "/no/such/folder/x.bmp", error));
}
