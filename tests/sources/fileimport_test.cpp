/*
 * Runs ImportVideoFile on small generated files and compares the item it returns with a probe of
 * the same file or with figures known from the ffmpeg arguments. An import takes a decoder, a
 * path, a profile with its index, and the number that ends the output name; it returns an item, or
 * null with the reason written through an optional pointer. Pictures go to a separate TThumbnails
 * and are looked up by item. The later tests feed info text straight to the helpers that read
 * bitrate, duration and size.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "sources/fileimport.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::MakeMedia;

namespace {

// Output profile for the video tests. Its rates give the size estimate checked below: 1000000 +
// 128000 bit/s over 3 s is 423000 bytes, shown as 0.4 MB. ExtraInt1, Norm and Formate are 4, 1 and
// 2, all different, so a value copied into the wrong field shows.
TFormat Mp4Profile() {
    TFormat f;
    f.Name = "MP4 Video";
    f.Extension = ".mp4";
    f.ExtraText = "extra";
    f.Width = 640;
    f.Height = 480;
    f.VideoBitrate = 1000000;
    f.FrameRate = 25;
    f.SampleRate = 44100;
    f.AudioBitrate = 128000;
    f.Channels = 2;
    f.AudioEncoder = "AAC";
    f.VideoEncoder = "H264";
    f.ExtraInt1 = 4;
    f.Norm = 1;
    f.Formate = 2;
    return f;
}

// Three seconds of H.264 with stereo AAC. The low video rate of 500 kbit/s matters: it keeps the
// clip in the range where the stream's own rate is used, not the container's.
std::string Clip() {
    return MakeMedia(
        "import_clip.mp4",
        "-f lavfi -i testsrc=size=640x480:rate=25:duration=3 -f lavfi -i sine=frequency=440:duration=3 "
        "-ac 2 -pix_fmt yuv420p -c:v libx264 -b:v 500k -c:a aac -b:a 96k -shortest");
}

TEST(FileImport, FillsTheItemFromTheProbe) {
    media::TFFDecoder decoder;
    const std::string path = Clip();
    TThumbnails thumbnails;
    auto item = ImportVideoFile(decoder, path, Mp4Profile(), 7, 3, nullptr, &thumbnails);
    ASSERT_TRUE(item);
    auto probe = testsupport::Probe(path);
    ASSERT_TRUE(probe);

    EXPECT_EQ(item->SourceFile, path);
    EXPECT_TRUE(item->Checked);
    // The item counts in microseconds and the probe in seconds; the tolerance of 1000 is one
    // millisecond.
    EXPECT_NEAR(item->Duration, probe->duration * 1e6, 1000);
    EXPECT_EQ(item->DurationText, "00:00:03");
    EXPECT_EQ(item->TrimStart, 0);
    EXPECT_EQ(item->TrimEnd, item->Duration);
    EXPECT_EQ(item->SourceWidth, 640);
    EXPECT_EQ(item->SourceHeight, 480);
    EXPECT_EQ(item->Info.Width, 640);
    EXPECT_EQ(item->Info.Height, 480);
    EXPECT_EQ(item->Info.AspectCode, 999);
    EXPECT_EQ(item->SourceVideoCodec, "h264");
    EXPECT_DOUBLE_EQ(item->SourceFrameRate, 25.0);
    EXPECT_EQ(item->SourceSampleRate, 44100);
    EXPECT_EQ(item->SourceChannels, 2);
    // Width over height to 15 significant digits, with no trailing zeros: 640 / 480 gives a 1 and
    // fourteen 3s, while 90 / 160 further down gives just 0.5625.
    EXPECT_EQ(item->SourceAspectText, "1.33333333333333");
    const auto* video = probe->First("video");
    ASSERT_NE(video, nullptr);
    // Integer division drops the part below a whole kilobit: 501234 would become 501000.
    EXPECT_EQ(item->SourceVideoBitrate, video->bitRate / 1000 * 1000)
        << "a believable stream rate wins";
    EXPECT_EQ(item->SourceFormat, "MP4");
    // The stem starts with the 12 characters of "import_clip-", and substr(12) takes over whatever
    // follows them. The dash survives in the output name, while the dot before mp4 becomes an
    // underscore.
    EXPECT_EQ(item->OutputName,
              "import_clip-" + fs::path(path).stem().string().substr(12) + "_mp4_Output_3");
    EXPECT_EQ(item->OutputFileName, item->OutputName);
    EXPECT_EQ(item->StatusText, "Ready");
    EXPECT_EQ(item->Volume, -1);
    EXPECT_EQ(item->SubtitleIndex, 0);
    EXPECT_FALSE(item->CropEnabled);

    // the profile's values
    EXPECT_EQ(item->ProfileIndex, 7);
    EXPECT_EQ(item->ProfileName, "MP4 Video");
    EXPECT_EQ(item->OutputExt, ".mp4");
    EXPECT_EQ(item->ExtraText, "extra");
    EXPECT_EQ(item->OutputWidth, 640);
    EXPECT_EQ(item->VideoBitrate, 1000000);
    EXPECT_EQ(item->AudioEncoder, "AAC");
    EXPECT_EQ(item->VideoEncoder, "H264");
    EXPECT_EQ(item->Norm, 1);
    EXPECT_EQ(item->Formate, 2);
    EXPECT_EQ(item->ExtraInt1, 4);

    // File Size: the size text in upper case; the estimate of 3 s at 1128 kbit/s
    EXPECT_TRUE(item->SourceSizeText.ends_with(" KB")) << item->SourceSizeText;
    EXPECT_EQ(item->OutputSizeText, "0.4 MB");

    // 640 x 480 scaled to a width of 50 is 37.5 high, rounded up to 38, so this picture fills the
    // box without bars. The size is asserted first because pixel() below needs a point inside the
    // image.
    ASSERT_EQ(thumbnails.Of(*item).width(), 50);
    ASSERT_EQ(thumbnails.Of(*item).height(), 38);
    // testsrc is colourful; the thumbnail is no black box
    QImage thumb = thumbnails.Of(*item).convertToFormat(QImage::Format_RGB888);
    EXPECT_GT(qRed(thumb.pixel(25, 19)) + qGreen(thumb.pixel(25, 19)) + qBlue(thumb.pixel(25, 19)),
              30);
}

// The mean difference of two thumbnails' colours.
double ThumbnailDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    // Pictures that cannot be compared get a huge value, so a missing thumbnail fails the caller's
    // limit. Two null images have equal sizes, so without the null test the division below would
    // be 0 / 0.
    if (x.size() != y.size() || x.isNull()) return 1e9;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    // The mean over all pixels and three channels lies between 0 and 255: a picture that is off by
    // 30 in red alone gives 10.
    return sum / (3.0 * x.width() * x.height());
}

TEST(FileImport, KeepsTheColourAndFieldsOfTheSource) {
    struct Case {
        std::string path;
        std::string transfer;
        media::TFieldOrder fields;
    } cases[] = {
        {testsupport::MakeSdrMaster(320, 180), "bt709", media::TFieldOrder::Progressive},
        {testsupport::MakeHdrClip(320, 180, "arib-std-b67"), "arib-std-b67",
         media::TFieldOrder::Progressive},
        {testsupport::MakeHdrClip(320, 180, "smpte2084"), "smpte2084",
         media::TFieldOrder::Progressive},
        {testsupport::MakeInterlacedClip(352, 288, 25, 2, "mpg"), "", media::TFieldOrder::TopFirst},
        // No field order in the stream: the import watches the pictures.
        {testsupport::MakeInterlacedClip(352, 288, 25, 2, "avi"), "", media::TFieldOrder::TopFirst},
    };
    media::TFFDecoder decoder;
    TThumbnails thumbnails;
    // The SDR master is the yardstick for the HDR clips, so it has to stay first in cases.
    auto master = ImportVideoFile(decoder, cases[0].path, Mp4Profile(), 0, 1, nullptr, &thumbnails);
    ASSERT_TRUE(master);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto item = ImportVideoFile(decoder, c.path, Mp4Profile(), 0, 1, nullptr, &thumbnails);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->SourceColour.Transfer, c.transfer);
        EXPECT_EQ(item->SourceFieldOrder, c.fields);
        EXPECT_EQ(item->DeinterlaceMode, TDeinterlace::Auto);
        // The list shows HDR pictures as the SDR screen will.
        if (c.path.find("hdr_") != std::string::npos) {
            // Only clips with hdr_ in their path are compared. The limit is 20 on a scale of 0 to
            // 255; equality cannot be asked for, since the clips are encoded separately.
            EXPECT_LT(ThumbnailDifference(thumbnails.Of(*item), thumbnails.Of(*master)), 20);
        }
    }
}

TEST(FileImport, WideSourceThumbnailSitsOnBlack) {
    std::string path =
        MakeMedia("import_wide.mkv",
                  "-f lavfi -i color=c=white:size=320x90:rate=25:duration=1 -pix_fmt yuv420p "
                  "-c:v mpeg4");
    media::TFFDecoder decoder;
    TThumbnails thumbnails;
    auto item = ImportVideoFile(decoder, path, Mp4Profile(), 0, 1, nullptr, &thumbnails);
    ASSERT_TRUE(item);
    QImage thumb = thumbnails.Of(*item).convertToFormat(QImage::Format_RGB888);
    // 320 x 90 into 50 x 38 is 50 x 14: black above and below, white across the middle
    EXPECT_EQ(thumb.pixel(25, 2), qRgb(0, 0, 0));
    // The 14 rows sit centred, from 12 to 25, so rows 2 and 35 lie well inside the bars and row 19
    // inside the picture.
    EXPECT_EQ(thumb.pixel(25, 35), qRgb(0, 0, 0));
    EXPECT_GT(qRed(thumb.pixel(25, 19)), 200);
    EXPECT_EQ(item->SourceAspectText, "3.55555555555556");
    EXPECT_EQ(item->SourceFormat, "MKV");
}

TEST(FileImport, PortraitPhoneVideoImportsUpright) {
    // Stored 160 x 90 with a matrix that turns it a quarter: shown 90 x 160.
    const std::string path = testsupport::MakeTurnedClip(160, 90, 90, false);
    media::TFFDecoder decoder;
    TThumbnails thumbnails;
    auto item = ImportVideoFile(decoder, path, Mp4Profile(), 0, 1, nullptr, &thumbnails);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->SourceWidth, 90);
    EXPECT_EQ(item->SourceHeight, 160);
    EXPECT_EQ(item->Info.Width, 90);
    EXPECT_EQ(item->Info.Height, 160);
    EXPECT_EQ(item->SourceAspectText, "0.5625");
    // A tall picture in the 50 x 38 box: black at the sides, picture between.
    QImage thumb = thumbnails.Of(*item).convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(thumb.pixel(2, 19), qRgb(0, 0, 0));
    EXPECT_EQ(thumb.pixel(47, 19), qRgb(0, 0, 0));
    int lit = 0;
    // The sum is taken before the comparison, so a row adds 1 when red plus green at column 25
    // exceeds 60. A count above 19 means that over half of the 38 rows are lit.
    for (int y = 0; y < 38; ++y) lit += qRed(thumb.pixel(25, y)) + qGreen(thumb.pixel(25, y)) > 60;
    EXPECT_GT(lit, 19) << "the picture runs from top to bottom";
}

// A profile for sound alone: no picture size, frame rate or video encoder is set. Its 44100 Hz and
// 2 channels differ from those of some songs below, so source facts copied from the profile would
// be noticed.
TFormat Mp3Profile() {
    TFormat f;
    f.Name = "MP3";
    f.Extension = ".mp3";
    f.SampleRate = 44100;
    f.AudioBitrate = 192000;
    f.Channels = 2;
    f.AudioEncoder = "MP3";
    return f;
}

// Songs are imported with their sound's facts and tags; the list shows the
// cover picture, or a drawn sound picture when there is none.
TEST(FileImport, SoundFilesBecomeItemsWithTheirTagsAndCover) {
    const std::string tags =
        " -metadata title=Song -metadata artist=Band -metadata album=Record -metadata track=4"
        " -metadata date=1999 -metadata comment=Live";
    struct Case {
        const char* what;
        std::string path;
        const char* codec;
        int rate, channels;
        bool cover;
    } cases[] = {
        {"FLAC with a red cover",
         MakeMedia("import_song_cover.flac",
                   "-f lavfi -i sine=f=440:d=2:sample_rate=48000 -f lavfi -i color=red:s=64x64:d=1 "
                   "-map 0 -map 1 -frames:v 1 -c:v mjpeg -disposition:v attached_pic -ac 2 "
                   "-c:a flac" +
                       tags),
         "flac", 48000, 2, true},
        {"MP3 without a cover",
         MakeMedia("import_song.mp3", "-f lavfi -i sine=f=440:d=2 -ac 1 -c:a libmp3lame" + tags),
         "mp3", 44100, 1, false},
        {"Opus keeps its tags on its stream",
         MakeMedia("import_song.opus", "-f lavfi -i sine=f=440:d=2 -c:a libopus" + tags), "opus",
         48000, 1, false},
    };
    media::TFFDecoder decoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store and reason for each song, so nothing can be left over from the one before.
        TThumbnails thumbnails;
        TLeftOut why = TLeftOut::None;
        auto item = ImportVideoFile(decoder, c.path, Mp3Profile(), 0, 1, &why, &thumbnails);
        ASSERT_TRUE(item) << LeftOutReason(why);
        EXPECT_TRUE(item->AudioOnly);
        EXPECT_NEAR(item->Duration / 1e6, 2.0, 0.1);
        EXPECT_EQ(item->DurationText, "00:00:02");
        // The cover is stored as a 64 x 64 video stream, yet its size must not become the size of
        // the item.
        EXPECT_EQ(item->SourceWidth, 0);
        // The sine source makes 44100 Hz unless told otherwise, but Opus decodes at 48000 Hz.
        EXPECT_EQ(item->SourceSampleRate, c.rate);
        EXPECT_EQ(item->SourceChannels, c.channels);
        ASSERT_EQ(item->AudioTracks.size(), 1u);
        EXPECT_EQ(item->AudioTracks[0].Codec, c.codec);
        EXPECT_EQ(item->TrimEnd, item->Duration);
        // Looking up a missing tag in the map gives an empty string, so an absent tag simply fails
        // its comparison.
        std::map<std::string, std::string> found(item->SourceTags.begin(), item->SourceTags.end());
        EXPECT_EQ(found["title"], "Song");
        EXPECT_EQ(found["artist"], "Band");
        EXPECT_EQ(found["album"], "Record");
        EXPECT_EQ(found["date"], "1999");
        EXPECT_EQ(found["comment"], "Live");
        EXPECT_EQ(item->CoverStream >= 0, c.cover);
        ASSERT_FALSE(thumbnails.Of(*item).isNull());
        const QImage thumb = thumbnails.Of(*item).convertToFormat(QImage::Format_RGB888);
        const QColor middle = thumb.pixelColor(thumb.width() / 2, thumb.height() / 2);
        if (c.cover) {
            EXPECT_GT(middle.red(), 200);
            EXPECT_LT(middle.green(), 60);
        } else {
            // Not the black of a failed picture: the drawn sound picture.
            EXPECT_GT(middle.blue(), 100);
        }
    }
}

TEST(FileImport, SkipsWhatCannotBeConverted) {
    // The directory must hold none of the names used below: create_symlink throws and mkfifo fails
    // when the name is already taken.
    const std::string dir = testsupport::FreshDir("import_skips");
    std::ofstream(dir + "/empty.mp4").flush();
    {
        std::ofstream random(dir + "/random.avi", std::ios::binary);
        // The bytes look random but repeat in every run: the unsigned product wraps at 32 bits,
        // and the cast keeps the low 8 bits after the shift. For i = 1 that is 2654435761 >> 13 =
        // 324027, stored as byte 187.
        for (int i = 0; i < 65536; ++i) random.put(static_cast<char>((i * 2654435761u) >> 13));
    }
    {
        std::ifstream in(Clip(), std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // ffmpeg puts the index of an mp4 behind the media data unless told otherwise, so the
        // first third has data but no index to read it with.
        std::ofstream(dir + "/truncated.mp4", std::ios::binary) << data.substr(0, data.size() / 3);
    }
    fs::create_directories(dir + "/folder.mp4");
    fs::create_symlink(dir + "/gone.mp4", dir + "/link.mp4");
    ASSERT_EQ(mkfifo((dir + "/fifo.mp4").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        TLeftOut why;
    } cases[] = {
        {"neither pictures nor sound",
         testsupport::MediaText("import_text_only.srt", "1\n00:00:00,000 --> 00:00:01,000\nHi\n"),
         TLeftOut::NoVideo},
        {"still picture",
         MakeMedia("import_still.png", "-f lavfi -i testsrc=size=64x48 -frames:v 1"),
         TLeftOut::StillPicture},
        {"still jpeg", MakeMedia("import_still.jpg", "-f lavfi -i testsrc=size=64x48 -frames:v 1"),
         TLeftOut::StillPicture},
        {"zero bytes", dir + "/empty.mp4", TLeftOut::Unreadable},
        {"random bytes", dir + "/random.avi", TLeftOut::Unreadable},
        {"truncated mp4", dir + "/truncated.mp4", TLeftOut::Unreadable},
        {"missing", dir + "/missing.mp4", TLeftOut::Missing},
        {"folder", dir + "/folder.mp4", TLeftOut::Folder},
        {"link to nothing", dir + "/link.mp4", TLeftOut::BrokenLink},
        {"FIFO", dir + "/fifo.mp4", TLeftOut::NotAFile},  // opening it would wait for a writer
        // It would decode to grey blocks.
        {"encrypted", testsupport::MakeEncryptedClip(), TLeftOut::Encrypted},
        {"protection header", testsupport::MakePsshClip(), TLeftOut::Encrypted},
        {"encrypted webm", testsupport::MakeEncryptedWebm(), TLeftOut::Encrypted},
    };
    // One decoder goes through all the refusals, so a file that left it open or half set up could
    // disturb the ones after it.
    media::TFFDecoder decoder;
    for (const auto& c : cases) {
        // Starts as None, so a refusal that forgets to write its reason fails the comparison.
        TLeftOut why = TLeftOut::None;
        EXPECT_FALSE(ImportVideoFile(decoder, c.path, Mp4Profile(), 0, 1, &why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what << ": " << LeftOutReason(why);
    }
    // A set drops equal strings: six different texts give 6, and two that shared their words would
    // give 5.
    EXPECT_EQ(std::set<std::string>(
                  {LeftOutReason(TLeftOut::Missing), LeftOutReason(TLeftOut::Folder),
                   LeftOutReason(TLeftOut::BrokenLink), LeftOutReason(TLeftOut::NotAFile),
                   LeftOutReason(TLeftOut::Unreadable), LeftOutReason(TLeftOut::Encrypted)})
                  .size(),
              6u)
        << "each its own words";
    EXPECT_STREQ(LeftOutReason(TLeftOut::Encrypted), "encrypted (DRM) and cannot be converted");
    // the decoder is left closed and ready for the next file
    EXPECT_FALSE(decoder.IsOpen());
    EXPECT_TRUE(ImportVideoFile(decoder, Clip(), Mp4Profile(), 0, 1));
}

TEST(FileImport, HighStreamRateGivesWayToTheContainer) {
    std::string path =
        MakeMedia("import_6m.avi",
                  "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                  "-pix_fmt yuv420p -c:v mpeg4 -b:v 6M -minrate 6M -maxrate 6M -bufsize 2M "
                  "-c:a libmp3lame -b:a 128k -shortest");
    auto probe = testsupport::Probe(path);
    ASSERT_TRUE(probe);
    // Rate control can miss its target. With a stream rate below 5 Mbit/s the import would use
    // that rate, and the check at the end would fail for the wrong reason.
    ASSERT_GE(probe->First("video")->bitRate, 5000000)
        << "the fixture needs a stream rate above 5 Mbit/s";
    media::TFFDecoder decoder;
    auto item = ImportVideoFile(decoder, path, Mp4Profile(), 0, 1);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->SourceVideoBitrate, probe->bitRate / 1000 * 1000);
}

TEST(SourceVideoBitrate, ContainerAgainstStream) {
    const std::string withRate =
        "File Size: 1.00 MB\r\nDuration: 00:00:10.000, start: 0.000000, bitrate: 6200 kb/s\r\n";
    const std::string noRate =
        "File Size: 1.00 MB\r\nDuration: 00:00:10.000, start: 0.000000, bitrate: N/A\r\n";
    // Rates are in bit/s, with -1 for an unknown stream rate. info refers to one of the two
    // strings above, so they must outlive the table.
    struct Case {
        const char* what;
        const std::string& info;
        int64_t stream;
        int64_t expected;
    } cases[] = {
        {"stream 2000 kbit/s, container none", noRate, 2000000, 2000000},
        {"stream 6 Mbit/s ignored", withRate, 6000000, 6200000},
        {"stream unknown", withRate, -1, 6200000},
        {"stream of 1000 bit/s is no rate", withRate, 1000, 6200000},
        {"stream just below 5 Mbit/s", withRate, 4999999, 4999000},
        {"neither", noRate, -1, 0},
    };
    // A stream rate of 1000 is refused as too small and 6000000 as too high, while 4999999 is used
    // and cut to 4999000. When the stream's rate is refused, the container's 6200 kb/s becomes
    // 6200000; without that too, the answer is 0.
    for (const auto& c : cases)
        EXPECT_EQ(SourceVideoBitrate(c.info, c.stream), c.expected) << c.what;
}

TEST(InfoText, PiecesTheImportReads) {
    const std::string info =
        "File Name: /x/a.mp4\r\nFormat Name: mov\r\nFormat Long Name: QuickTime / MOV\r\n"
        "File Size: 12.34 mb\r\nDuration: 01:02:03.500, start: 0.000000, bitrate: 1234 kb/s\r\n";
    EXPECT_EQ(InfoDurationText(info), "01:02:03");
    EXPECT_EQ(InfoFileSizeText(info), "12.34 MB");
    EXPECT_EQ(InfoBitrateText(info), "1234");
    // An unknown duration is passed on as N/A, but an unknown bitrate becomes an empty string.
    // Info without a Duration line gives an empty duration, so callers can meet both forms.
    const std::string unknown = "File Size: 10 Byte\r\nDuration: N/A, bitrate: N/A\r\n";
    EXPECT_EQ(InfoDurationText(unknown), "N/A");
    EXPECT_EQ(InfoBitrateText(unknown), "");
    EXPECT_EQ(InfoFileSizeText(unknown), "10 BYTE");
    EXPECT_EQ(InfoDurationText(""), "");
}

TEST(JobList, DuplicatesAreFoundByTheExactPath) {
    TJobList list;
    list.push_back(std::make_unique<TDVDItem>());
    list.back()->SourceFile = "/videos/Clip.mp4";
    // Case counts: on a case-sensitive file system Clip.mp4 and clip.mp4 are two files, so both
    // may be listed.
    EXPECT_TRUE(ListHasSource(list, "/videos/Clip.mp4"));
    EXPECT_FALSE(ListHasSource(list, "/videos/clip.mp4"));
    EXPECT_FALSE(ListHasSource(TJobList{}, "/videos/Clip.mp4"));
}

}  // namespace
