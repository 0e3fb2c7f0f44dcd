// The DVD import as the window and qvconvert run it: which titles become
// items, what each item holds, how the probe retries chapters, cancel, and
// discs that are no discs.
#include "sources/dvd/dvdimport.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "sources/itemrules.h"
#include "tests/support/dvdfixture.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

// Built on the first call and then shared by the tests, since a process can hold just one
// QGuiApplication. The arguments are static because Qt keeps referring to argc and argv for as
// long as the application lives.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "dvdimport_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QGuiApplication(argc, argv);
    return *app;
}

// Serves for subtitles as well. There `channels` has no meaning: the disc copies only id and
// language, and the tests write 0.
struct FakeAudio {
    int id;
    int channels;
    const char* language;
};

struct FakeTitle {
    double length;  // seconds
    int chapters;
    std::vector<FakeAudio> audio;
    std::vector<FakeAudio> subtitles;
    // When false, GetTitle refuses the title although EnumTitle still counts it, so the titles
    // after it keep their index and number.
    bool describable = true;
};

// A disc told by the test.
class FakeDisc : public dvd::ITitleSource {
public:
    explicit FakeDisc(std::vector<FakeTitle> titles) : titles_(std::move(titles)) {}
    int EnumTitle(const std::string& path) override {
        enumerated.push_back(path);
        return static_cast<int>(titles_.size());
    }
    bool GetTitle(int index, TDVDTitleInfo& info) override {
        // A refused index leaves `info` as the caller passed it; nothing is zeroed here.
        if (index < 0 || index >= static_cast<int>(titles_.size()) || !titles_[index].describable)
            return false;
        const FakeTitle& t = titles_[index];
        info.Length = t.length;
        info.Width = 720;
        info.Height = 576;
        // Code 0 stands for 4:3, which is where the expected 1.33333333333333 comes from when no
        // chapter decodes.
        info.AspectCode = 0;
        info.ChapterCount = t.chapters;
        info.AudioCount = static_cast<int>(t.audio.size());
        for (size_t i = 0; i < t.audio.size(); ++i) {
            info.Audio[i].ID = t.audio[i].id;
            info.Audio[i].Channels = t.audio[i].channels;
            // strncpy pads a shorter code with zeros up to 63 bytes, so "en" arrives terminated
            // whatever the record held before.
            std::strncpy(info.Audio[i].Language, t.audio[i].language, 63);
        }
        info.SubtitleCount = static_cast<int>(t.subtitles.size());
        for (size_t i = 0; i < t.subtitles.size(); ++i) {
            info.Subtitles[i].ID = t.subtitles[i].id;
            std::strncpy(info.Subtitles[i].Language, t.subtitles[i].language, 63);
        }
        return true;
    }
    std::vector<std::string> enumerated;

private:
    std::vector<FakeTitle> titles_;
};

// Answers every probe with `answer` and remembers the locators.
class FakeProbe : public dvd::ITitleProbe {
public:
    dvd::TitleFacts Probe(const std::string& locator) override {
        // Noted before the answer is asked for, so the list also holds the chapters that turn out
        // unreadable.
        locators.push_back(locator);
        // Calling an empty std::function would throw. Without an answer the default facts are
        // returned, and the import takes them as not decoded.
        return answer ? answer(locator) : dvd::TitleFacts{};
    }
    std::function<dvd::TitleFacts(const std::string&)> answer;
    std::vector<std::string> locators;
};

class RecordingProgress : public dvd::IImportProgress {
public:
    // The parameter hides the field, hence `this->`. A maximum still at -1 means that Begin was
    // never called.
    void Begin(int maximum) override { this->maximum = maximum; }
    void Step(int position, const std::string& label) override {
        positions.push_back(position);
        labels.push_back(label);
    }
    void ProcessMessages() override {
        ++messageRuns;
        if (onMessages) onMessages();
    }
    // Just a flag, so a test can raise it from inside a probe's answer and the import sees it the
    // next time it asks.
    bool Cancelled() override { return cancelled; }
    int maximum = -1;
    std::vector<int> positions;
    std::vector<std::string> labels;
    int messageRuns = 0;
    bool cancelled = false;
    std::function<void()> onMessages;
};

// Both bitrates are -1, so the profile fixes none. The output size is then reckoned from other
// rates: a test below expects 3000000 for video and 384000 for audio with this profile.
TFormat Profile() {
    TFormat f;
    f.Name = "MP4 Test";
    f.Extension = ".mp4";
    f.VideoEncoder = "H264";
    f.AudioEncoder = "AAC";
    f.Width = 640;
    f.Height = 480;
    f.VideoBitrate = -1;
    f.AudioBitrate = -1;
    return f;
}

// The facts of a chapter that could be read. The stream's own rate is -1, so the video rate has to
// come from the text: 2500 kb/s gives 2500000. Width and height are not set, which leaves the size
// from the title record in force.
dvd::TitleFacts DecodedFacts() {
    dvd::TitleFacts f;
    f.Decoded = true;
    f.InfoText = "File Name: x\r\nDuration: 00:01:30.00, start: 0.000000, bitrate: 2500 kb/s\r\n";
    f.Video.Found = true;
    f.Video.BitRate = -1;
    f.Video.FrameRateNum = 25;
    f.Video.FrameRateDen = 1;
    f.Video.DisplayAspect = 4.0 / 3;
    f.Audio.Found = true;
    f.Audio.SampleRate = 48000;
    f.Audio.Channels = 6;
    return f;
}

// Titles of 90, 3 and 90 minutes, scaled to seconds.
std::vector<FakeTitle> NinetyThreeNinety() {
    // The outer two tie for the longest, so both must count as main movies. Their first audio ids
    // differ, 0x80 and 0x81, which appear as 128 and 129 in the locators.
    return {{90, 3, {{0x80, 6, "en"}, {0x81, 2, "fr"}}, {{0x20, 0, "es"}}},
            {3, 1, {{0x80, 1, "en"}}, {}},
            {90, 2, {{0x81, 2, "???"}}, {{0x20, 0, "???"}, {0x21, 0, "de"}}}};
}

// One import with all its collaborators. A test changes `disc`, `probe` or `progress` first, calls
// Run, and then reads `list` and what the fakes recorded.
struct Import {
    explicit Import(std::vector<FakeTitle> titles) : disc(std::move(titles)), import(disc, probe) {
        // The application has to exist before Run, because each title gets a thumbnail and drawing
        // its text needs Qt's fonts.
        App();
        // By default every chapter reads well; tests about failures replace this before Run.
        probe.answer = [](const std::string&) { return DecodedFacts(); };
    }
    // Counts first and hands the count on, as AddTitles takes it as an argument. The result is the
    // number of titles added, which can be below the count: titles may be skipped, or the import
    // cancelled.
    int Run(bool allMovies, const std::string& label = {}) {
        dvd::ImportRequest request;
        request.SourcePath = "/media/disc/";
        request.AllMovies = allMovies;
        request.VolumeLabel = label;
        // Passed by address: the profile and the thumbnails belong to this struct and outlive the
        // request.
        request.Profile = &profile;
        request.ProfileIndex = 7;
        request.Thumbnails = &thumbnails;
        const int count = import.CountTitles(request.SourcePath);
        return import.AddTitles(request, count, list, progress);
    }
    // `disc` and `probe` stand before `import` because members are built in declaration order and
    // destroyed in reverse, so both exist for the whole life of the import that is given them.
    FakeDisc disc;
    FakeProbe probe;
    dvd::TDvdImport import;
    RecordingProgress progress;
    TFormat profile = Profile();
    TJobList list;
    TThumbnails thumbnails;
};

TEST(DvdImport, AllMoviesListsEveryTitleAndChecksTheLongest) {
    Import im(NinetyThreeNinety());
    EXPECT_EQ(im.Run(true), 3);
    ASSERT_EQ(im.list.size(), 3u);
    // In this mode the maximum is the number of titles, and each title is announced with its
    // zero-based position: the last of three reads 2 / 3, never 3 / 3.
    EXPECT_EQ(im.progress.maximum, 3);
    EXPECT_EQ(im.progress.labels,
              (std::vector<std::string>{"Add: 0 / 3", "Add: 1 / 3", "Add: 2 / 3"}));
    EXPECT_EQ(im.progress.positions, (std::vector<int>{0, 1, 2}));

    // Expected values by list index. Only titles as long as the longest are checked, so 90, 3 and
    // 90 seconds give true, false, true.
    const bool checked[] = {true, false, true};
    const int chapters[] = {3, 1, 2};
    // Durations are in microseconds: 90 seconds become 90000000.
    const int64_t durations[] = {90000000, 3000000, 90000000};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TDVDItem& item = *im.list[i];
        EXPECT_EQ(item.Title, i + 1);
        EXPECT_EQ(item.Checked, checked[i]);
        EXPECT_EQ(item.FromChapter, 1);
        EXPECT_EQ(item.ToChapter, chapters[i]);
        EXPECT_EQ(item.Duration, durations[i]);
        EXPECT_EQ(item.DurationText, FormatDuration(durations[i]));
        // A new item is untrimmed: the trim range spans the whole duration.
        EXPECT_EQ(item.TrimStart, 0);
        EXPECT_EQ(item.TrimEnd, durations[i]);
        // No subtitle is preselected, although the first and third titles carry some.
        EXPECT_EQ(item.SubtitleID, 0);
        EXPECT_EQ(item.SubtitleIndex, 0);
        // Audio counts from 1 here, so 1 is the first track, the one whose ID the item takes.
        EXPECT_EQ(item.AudioIndex, 1);
        EXPECT_FALSE(item.Deinterlace);
        EXPECT_EQ(item.SourceFormat, "DVD");
        EXPECT_EQ(item.SourceFile, "");
        EXPECT_EQ(item.SourceVideoCodec, "");
        EXPECT_EQ(item.SourceWidth, 720);
        EXPECT_EQ(item.SourceHeight, 576);
        // The name normally starts with the volume label. Run passes an empty one here, so the
        // name begins with the underscore.
        EXPECT_EQ(item.OutputName, "_Title" + std::to_string(i + 1));
        EXPECT_EQ(item.OutputFileName, item.OutputName);
        EXPECT_EQ(item.ProfileIndex, 7);
        EXPECT_EQ(item.ProfileName, "MP4 Test");
        EXPECT_EQ(item.OutputExt, ".mp4");
        EXPECT_EQ(item.Volume, -1);
        EXPECT_EQ(item.StatusText, "Ready");
        // The same size as dvd::TitleCard draws.
        EXPECT_EQ(im.thumbnails.Of(item).size(), QSize(64, 49));
    }
    // The first audio entry decides the track and its channels: 5.1 is read as stereo.
    EXPECT_EQ(im.list[0]->AudioID, 0x80);
    EXPECT_EQ(im.list[0]->AudioChannels, 2);
    // Mono stays mono; the reduction to two channels concerns the six-channel track.
    EXPECT_EQ(im.list[1]->AudioChannels, 1);
    EXPECT_EQ(im.list[2]->AudioID, 0x81);
}

TEST(DvdImport, MainMovieKeepsOnlyTheLongestTitles) {
    Import im(NinetyThreeNinety());
    EXPECT_EQ(im.Run(false), 2);
    ASSERT_EQ(im.list.size(), 2u);
    EXPECT_EQ(im.progress.maximum, 1);
    // Three steps for three titles, though one is passed over. The label and position stay at 1 of
    // 1 throughout, so the progress does not tell how many titles are looked at.
    EXPECT_EQ(im.progress.labels, std::vector<std::string>(3, "Add: 1 / 1"));
    EXPECT_EQ(im.progress.positions, std::vector<int>(3, 1));
    EXPECT_EQ(im.list[0]->Title, 1);
    EXPECT_EQ(im.list[1]->Title, 3);
    for (const auto& item : im.list) EXPECT_TRUE(item->Checked);
    // The number in the name is the title's number on the disc, not its place in the list: the
    // second item is _Title3.
    EXPECT_EQ(im.list[0]->OutputName, "_Title1");
    EXPECT_EQ(im.list[1]->OutputName, "_Title3");
    // The ids are written in decimal: 0x80 becomes 128. The last argument is the chapter to start
    // from, and the end stays at the item's ToChapter.
    EXPECT_EQ(DvdLocator("/media/disc/", *im.list[0], 1),
              "opendvd:/media/disc/|Title=1,FromChapter=1,ToChapter=3,AudioID=128,SubtitleID=0,"
              "AudioChannels=2,Deinterlace=0");
    EXPECT_EQ(DvdLocator("/media/disc/", *im.list[1], 1),
              "opendvd:/media/disc/|Title=3,FromChapter=1,ToChapter=2,AudioID=129,SubtitleID=0,"
              "AudioChannels=2,Deinterlace=0");
    // The short title was never probed.
    for (const auto& locator : im.probe.locators)
        EXPECT_EQ(locator.find("Title=2,"), std::string::npos);
}

TEST(DvdImport, TheVolumeLabelNamesTheOutputs) {
    Import im({{10, 1, {{0x80, 2, "en"}}, {}}});
    im.Run(true, "MY:MOVIE?");
    ASSERT_EQ(im.list.size(), 1u);
    // The colon and the question mark each become an underscore. The second one meets the
    // underscore of "_Title1", hence the double one.
    EXPECT_EQ(im.list[0]->OutputName, "MY_MOVIE__Title1");
}

TEST(DvdImport, TheProbeTriesChapterAfterChapterInStereoWithoutSubtitles) {
    Import im({{90, 3, {{0x81, 6, "fr"}}, {{0x20, 0, "es"}}}});
    // The first chapter can't be read; the second can.
    im.probe.answer = [](const std::string& locator) {
        dvd::TitleFacts f;
        // Any chapter but the first decodes. The comma in the search text keeps chapter 1 from
        // matching 10 or 11.
        if (locator.find("FromChapter=1,") == std::string::npos) f = DecodedFacts();
        return f;
    };
    im.Run(true);
    // The search stops at the first chapter that decodes, so chapter 3 is never asked for.
    ASSERT_EQ(im.probe.locators.size(), 2u);
    // The track has six channels and the title has a Spanish subtitle, yet the locator asks for
    // two channels and subtitle 0.
    EXPECT_EQ(im.probe.locators[0],
              "opendvd:/media/disc/|Title=1,FromChapter=1,ToChapter=3,AudioID=129,SubtitleID=0,"
              "AudioChannels=2,Deinterlace=0");
    EXPECT_NE(im.probe.locators[1].find("FromChapter=2,ToChapter=3,"), std::string::npos);
    // The second chapter's facts fill the item.
    const TDVDItem& item = *im.list.at(0);
    // The stream rate is -1, so the 2500 kb/s in the info text is used, times 1000.
    EXPECT_EQ(item.SourceVideoBitrate, 2500000);
    EXPECT_DOUBLE_EQ(item.SourceFrameRate, 25.0);
    EXPECT_EQ(item.SourceSampleRate, 48000);
    // The source fields repeat what the probe decoded, here six channels, even though the locator
    // asked for stereo.
    EXPECT_EQ(item.SourceChannels, 6);
    // Six channels are put down as 384000 bit/s; the stereo titles in the other tests get 128000.
    EXPECT_EQ(item.SourceAudioBitrate, 384000);
    // 4.0 / 3 written with 15 significant digits. The text is compared exactly, so a change in the
    // number format shows up here.
    EXPECT_EQ(item.SourceAspectText, "1.33333333333333");
    EXPECT_EQ(item.SourceSizeText, SizeText(384000, 2500000, 90000000));
    EXPECT_EQ(item.OutputSizeText, OutputSizeText(item));
    EXPECT_EQ(item.OutputSizeText, SizeText(384000, 3000000, 90000000))
        << "H264 from a DVD: 3 Mbit/s";
}

// Calls ReadableLocator directly on an item filled by hand. Mono, a subtitle and deinterlacing are
// set to values an import does not give, which shows that the locator carries the item's own
// settings.
TEST(DvdImport, ATitleIsReadFromItsFirstReadableChapter) {
    FakeProbe probe;
    // The base class can be used as it is, since its methods are not pure virtual; this call needs
    // a progress object but the test has nothing to record.
    dvd::IImportProgress quiet;
    TDVDItem item;
    item.Title = 2;
    item.ToChapter = 3;
    item.AudioID = 0x81;
    item.AudioChannels = 1;
    item.SubtitleID = 0x21;
    item.Deinterlace = true;
    const std::string base = "opendvd:/dev/sr0|Title=2,FromChapter=";
    // What follows the chapter is the same in each case: 0x81 reads 129, 0x21 reads 33, and the
    // true flag reads 1.
    const std::string rest = ",ToChapter=3,AudioID=129,SubtitleID=33,AudioChannels=1,Deinterlace=1";
    const struct {
        int chapters;
        int readableFrom;  // 0: none
        std::string expected;
    } cases[] = {
        {3, 1, base + "1" + rest},
        {3, 2, base + "2" + rest},
        {3, 0, base + "3" + rest},  // none: the last one tried
        {0, 1, ""},
    };
    for (const auto& c : cases) {
        // The number of chapters to try comes from the title record inside the item. With 0 there
        // is nothing to try and the locator is empty.
        item.Info.ChapterCount = c.chapters;
        // Captures `c` by reference, so the answer is set anew on each pass and used only within
        // it.
        probe.answer = [&](const std::string& locator) {
            dvd::TitleFacts f;
            // Decodes the chapters from readableFrom to the end. With 3 chapters readable from 2,
            // both 2 and 3 would do, and 2 must win. With readableFrom 0 the loop never starts, so
            // nothing decodes.
            for (int k = c.readableFrom; k >= 1 && k <= c.chapters; ++k)
                f.Decoded |=
                    locator.find("FromChapter=" + std::to_string(k) + ",") != std::string::npos;
            return f;
        };
        EXPECT_EQ(dvd::ReadableLocator(probe, "/dev/sr0", item, quiet), c.expected)
            << c.chapters << " chapters, readable from " << c.readableFrom;
    }
}

TEST(DvdImport, TheDecodedPictureSizeWinsOverTheRecord) {
    // The record says 720 x 576; the stream holds half-height pictures.
    Import im({{90, 3, {{0x80, 2, "en"}}, {}}, {30, 0, {{0x80, 2, "en"}}, {}}});
    // Gives the smaller size for any locator. The second title can keep 720 x 576 only because it
    // has no chapter to probe.
    im.probe.answer = [](const std::string&) {
        dvd::TitleFacts f = DecodedFacts();
        f.Video.Width = 352;
        f.Video.Height = 288;
        return f;
    };
    ASSERT_EQ(im.Run(true), 2);
    EXPECT_EQ(im.list[0]->SourceWidth, 352);
    EXPECT_EQ(im.list[0]->SourceHeight, 288);
    // Nothing decoded (no chapters): the record's size stays.
    EXPECT_EQ(im.list[1]->SourceWidth, 720);
    EXPECT_EQ(im.list[1]->SourceHeight, 576);
}

TEST(DvdImport, TitlesThatCannotBeReadAreStillListed) {
    // No chapter at all, and chapters none of which decodes.
    Import im({{20, 0, {{0x80, 2, "en"}}, {}}, {30, 2, {}, {}}});
    // Empties the function, so FakeProbe returns default facts for each chapter.
    im.probe.answer = nullptr;
    EXPECT_EQ(im.Run(true), 2);
    ASSERT_EQ(im.list.size(), 2u);
    EXPECT_EQ(im.probe.locators.size(), 2u)
        << "two chapters of the second title, none of the first";
    for (const auto& item : im.list) {
        // With nothing decoded the video rate is 0, meaning unknown, while the audio rate falls
        // back to 128000, even for the title that has no audio track.
        EXPECT_EQ(item->SourceVideoBitrate, 0);
        EXPECT_EQ(item->SourceAudioBitrate, 128000);
        EXPECT_EQ(item->SourceAspectText, "1.33333333333333") << "the title's own 4:3";
    }
    // A title without audio asks for none.
    EXPECT_EQ(im.list[1]->AudioID, 0);
    EXPECT_EQ(im.list[1]->AudioChannels, 0);
}

TEST(DvdImport, TitlesThePlugInCannotDescribeAreSkipped) {
    std::vector<FakeTitle> titles = NinetyThreeNinety();
    // The disc still counts three titles; only describing the first one fails.
    titles[0].describable = false;
    Import im(titles);
    // Returns the titles added, not the three counted.
    EXPECT_EQ(im.Run(true), 2);
    ASSERT_EQ(im.list.size(), 2u);
    // The numbers follow the disc's index plus one, so the gap left by title 1 is not closed up.
    // Renumbering would make the locators point at the wrong titles.
    EXPECT_EQ(im.list[0]->Title, 2);
    EXPECT_EQ(im.list[1]->Title, 3);
    EXPECT_FALSE(im.list[0]->Checked);
    EXPECT_TRUE(im.list[1]->Checked) << "the longest of the titles described";
}

TEST(DvdImport, CancelKeepsTheTitlesAddedSoFar) {
    Import im(NinetyThreeNinety());
    // The user cancels while the second title is being read.
    im.probe.answer = [&](const std::string& locator) {
        // Raised in the middle of title 2. That title is still finished and added; title 3 is not
        // begun.
        if (locator.find("Title=2,") != std::string::npos) im.progress.cancelled = true;
        return DecodedFacts();
    };
    EXPECT_EQ(im.Run(true), 2);
    ASSERT_EQ(im.list.size(), 2u);
    EXPECT_EQ(im.list[1]->Title, 2);
    // Two labels for three titles: cancelling is looked at before the next title is announced.
    EXPECT_EQ(im.progress.labels.size(), 2u);

    // Cancelled before the first title: nothing is added.
    Import none(NinetyThreeNinety());
    none.progress.cancelled = true;
    EXPECT_EQ(none.Run(true), 0);
    EXPECT_TRUE(none.list.empty());
    // A cancel already in place stops the import before any chapter is read, which on a real disc
    // is the slow part.
    EXPECT_TRUE(none.probe.locators.empty());
}

TEST(DvdImport, NoTitlesAddNothing) {
    Import im({});
    EXPECT_EQ(im.Run(true), 0);
    EXPECT_TRUE(im.list.empty());
    // The path reaches the title source unchanged, and the disc is enumerated once for the whole
    // run.
    EXPECT_EQ(im.disc.enumerated, std::vector<std::string>{"/media/disc/"});
    EXPECT_STREQ(dvd::kNoTitlesMessage, "No DVD title(s) found. Maybe not a valid DVD.");
}

// The info text tells kb/s and the result is in bit/s. In these cases a stream rate counts as
// believable when it does not exceed the container's: 3000000 against 9000 kb/s is taken, 6000000
// against 2500 kb/s is not. Whatever is chosen is capped at 7500000, and 0 means that neither
// source tells a rate.
TEST(DvdImport, SourceVideoBitrate) {
    const std::string container2500 = "Duration: 00:00:01.00, start: 0.0, bitrate: 2500 kb/s\r\n";
    const std::string container9000 = "Duration: 00:00:01.00, start: 0.0, bitrate: 9000 kb/s\r\n";
    const std::string noRate = "Duration: 00:00:01.00, start: 0.0, bitrate: N/A\r\n";
    const struct {
        std::string info;
        int64_t stream;
        int64_t expected;
    } cases[] = {
        {container2500, -1, 2500000},       // the container's rate
        {container9000, -1, 7500000},       // capped
        {container9000, 3000000, 3000000},  // a believable stream rate wins
        {container2500, 6000000, 2500000},  // an unbelievable one does not
        {noRate, 6000000, 6000000},         // ... unless the container tells nothing
        {noRate, 9999999, 7500000},        {noRate, -1, 0}, {"", 1000, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dvd::TitleVideoBitrate(c.info, c.stream), c.expected)
            << c.info << " / " << c.stream;
}

TEST(DvdImport, TheTitleCard) {
    App();
    const QImage card = dvd::TitleCard(12, "01:30:00");
    ASSERT_EQ(card.size(), QSize(64, 49));
    // Outside the frame the card is black; this and the next check take two opposite corners.
    EXPECT_EQ(card.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(card.pixelColor(63, 48), QColor(Qt::black));
    EXPECT_EQ(card.pixelColor(59, 44), QColor(Qt::black)) << "the frame ends before (w-5, h-5)";
    // On a card of 64 x 49 the frame's outermost pixels are columns 5 and 58 and rows 5 and 43.
    // The fifth point lies halfway along the top edge, to show a line and not just four corners.
    for (QPoint p : {QPoint(5, 5), QPoint(58, 5), QPoint(5, 43), QPoint(58, 43), QPoint(30, 5)})
        EXPECT_EQ(card.pixelColor(p), QColor(200, 200, 200)) << p.x() << "," << p.y();
    // Inside the frame, next to its lower left corner, where the dark green ground shows.
    EXPECT_EQ(card.pixelColor(7, 40), QColor(0, 100, 0));
    // Counts bright pixels in an area that starts well inside the frame, so the gray of the frame
    // can't be taken for text.
    int white = 0;
    for (int y = 11; y < 40; ++y)
        for (int x = 11; x < 58; ++x) white += card.pixelColor(x, y).lightness() > 200;
    EXPECT_GT(white, 30) << "the title and duration are written";
    // The same duration with another number must give another picture, so the title number is
    // really drawn.
    EXPECT_NE(dvd::TitleCard(12, "01:30:00"), dvd::TitleCard(13, "01:30:00"));
}

TEST(DvdImport, TheTitleCardShowsItsLinesWhole) {
    App();
    // The font belongs to the whole process and the application is shared, so it is put back at
    // the end for the tests that follow.
    const QFont before = QGuiApplication::font();
    // The card writes in the application's font, whichever the desktop gives.
    for (const char* family : {"", "DejaVu Sans Mono", "Liberation Sans"}) {
        // The empty name stands for the font already set, so that case has to come first in the
        // list.
        if (*family) QGuiApplication::setFont(QFont(family));
        for (const char* duration : {"00:00:04", "01:23:45", "10:00:00"}) {
            for (int title : {1, 12, 99}) {
                const std::string what =
                    std::string(family) + " " + duration + " title " + std::to_string(title);
                const QImage card = dvd::TitleCard(title, duration);
                // Nothing spills over the frame's right edge or past it...
                for (int y = 6; y < 43; ++y) {
                    // Column 57 is the last one inside the frame at column 58. It must still show
                    // the ground, so text may not even touch the frame. Rows 6 to 42 leave out the
                    // frame's own top and bottom lines.
                    EXPECT_EQ(card.pixelColor(57, y), QColor(0, 100, 0)) << what << " y " << y;
                    for (int x = 59; x < card.width(); ++x)
                        ASSERT_EQ(card.pixelColor(x, y), QColor(Qt::black)) << what;
                }
                // ... and both lines are there.
                for (const auto& [top, bottom] : {std::pair{11, 25}, std::pair{25, 40}}) {
                    // Each line has its own band, rows 11 to 24 and 25 to 39, so one long line
                    // can't make up for a missing one. The ground is far darker than 160, and
                    // softened glyph edges still count.
                    int ink = 0;
                    for (int y = top; y < bottom; ++y)
                        for (int x = 6; x < 57; ++x) ink += card.pixelColor(x, y).lightness() > 160;
                    EXPECT_GT(ink, 20) << what << " line at " << top;
                }
            }
        }
    }
    QGuiApplication::setFont(before);
}

// A drive table told by the test.
class FakeDrives : public platform::OpticalDriveSystem {
public:
    std::vector<std::string> DriveRoots() const override { return {"/dev/sr0"}; }
    platform::VolumeFacts VolumeInfo(const std::string& path) const override {
        if (path == "/dev/sr0") return {"MY_MOVIE", 1234};
        // Has a label but the serial number 0, so it yields no label. Paths not named here get
        // default facts, like a plain folder.
        if (path == "/dev/sr1") return {"NOSERIAL", 0};
        return {};
    }
};

TEST(DvdImport, TheLabelNeedsASerialNumber) {
    FakeDrives drives;
    EXPECT_EQ(dvd::VolumeLabelOf(drives, "/dev/sr0"), "MY_MOVIE");
    EXPECT_EQ(dvd::VolumeLabelOf(drives, "/dev/sr1"), "");
    // A folder gives an empty label, and its outputs are then named from "_Title" on.
    EXPECT_EQ(dvd::VolumeLabelOf(drives, "/tmp/disc/"), "");
}

// ---------------------------------------------------------------- the real plug-in

class PluginImport : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // unbound plug-in.
        ASSERT_TRUE(plugin.Bind(dvdtest::PluginFolder())) << plugin.LastError();
    }
    // The titles of `path` imported in all-movies mode, named by the label
    // the real system gives.
    TJobList ImportAll(const std::string& path, int& count) {
        dvd::PluginTitleSource titles(plugin);
        // The fixture's probe has no answer set, so nothing is decoded and the items rest on what
        // the plug-in tells.
        dvd::TDvdImport import(titles, probe);
        count = import.CountTitles(path);
        TJobList list;
        // Without titles AddTitles is not called at all. `count` is handed back so that the caller
        // can tell this from an import that added nothing.
        if (count < 1) return list;
        // AllMovies, ProfileIndex and Thumbnails keep their defaults. The tests rely on that
        // default listing the shorter titles too.
        dvd::ImportRequest request;
        request.SourcePath = path;
        request.VolumeLabel = dvd::VolumeLabelOf(platform::LinuxOpticalDrives(), path);
        request.Profile = &profile;
        RecordingProgress progress;
        import.AddTitles(request, count, list, progress);
        return list;
    }
    dvd::DvdPlugin plugin;
    FakeProbe probe;
    TFormat profile = Profile();
};

TEST_F(PluginImport, FoldersAndIsoFilesGiveTheAuthoredTitlesWithoutALabel) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    for (const std::string& path : {disc.root + "/", disc.videoTs, disc.iso}) {
        SCOPED_TRACE(path);
        int count = 0;
        TJobList list = ImportAll(path, count);
        ASSERT_EQ(count, static_cast<int>(disc.titles.size()));
        ASSERT_EQ(list.size(), disc.titles.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const TDVDItem& item = *list[i];
            EXPECT_EQ(item.OutputName, "_Title" + std::to_string(i + 1)) << "no volume label";
            EXPECT_EQ(item.ToChapter, disc.titles[i].chapters);
            // The title's length against ffprobe's view of the authored clip.
            auto clip = testsupport::Probe(disc.titles[i].clip);
            ASSERT_TRUE(clip);
            // Duration is in microseconds, the clip's in seconds; a quarter of a second is allowed
            // for the difference between authored and stored length.
            EXPECT_NEAR(item.Duration / 1e6, clip->duration, 0.25);
        }
        EXPECT_TRUE(list[0]->Checked) << "title 1 is the longest";
        EXPECT_FALSE(list[1]->Checked);
        EXPECT_FALSE(list[2]->Checked);
    }
}

TEST_F(PluginImport, TheProbeReadsEachTitlesPictureAndSound) {
    // The movie disc's IFO marks its half-height pictures full height.
    for (const dvdtest::TestDisc* each : {&dvdtest::Disc(), &dvdtest::MovieDisc("PAL")}) {
        const dvdtest::TestDisc& disc = *each;
        SCOPED_TRACE(disc.iso);
        // The decoder is declared before the probe that works with it, and so outlives it. Both
        // are new for each disc.
        media::TFFDecoder decoder;
        dvd::DecoderTitleProbe realProbe(decoder);
        dvd::PluginTitleSource titles(plugin);
        dvd::TDvdImport import(titles, realProbe);
        const int count = import.CountTitles(disc.iso);
        ASSERT_EQ(count, static_cast<int>(disc.titles.size()));
        dvd::ImportRequest request;
        request.SourcePath = disc.iso;
        request.Profile = &profile;
        RecordingProgress progress;
        TJobList list;
        import.AddTitles(request, count, list, progress);
        ASSERT_EQ(list.size(), disc.titles.size());
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(i);
            const TDVDItem& item = *list[i];
            // What ffprobe says of the clip the title was authored from.
            auto clip = testsupport::Probe(disc.titles[i].clip);
            ASSERT_TRUE(clip);
            const testsupport::ProbeStream* video = clip->First("video");
            const testsupport::ProbeStream* audio = clip->First("audio");
            ASSERT_TRUE(video && audio);
            EXPECT_NEAR(item.SourceFrameRate, testsupport::RateValue(video->avgFrameRate), 0.01);
            EXPECT_EQ(item.SourceSampleRate, audio->sampleRate);
            EXPECT_EQ(item.SourceChannels, 2) << "the probe reads the first track in stereo";
            EXPECT_EQ(item.SourceAudioBitrate, 128000);
            // ffprobe gives the aspect as text; anything but 16:9 is expected to be 4:3.
            const double aspect = video->displayAspect == "16:9" ? 16.0 / 9 : 4.0 / 3;
            EXPECT_NEAR(std::stod(item.SourceAspectText), aspect, 0.01) << video->displayAspect;
            // Compared with the clip and not with the title record, so a size taken from a wrong
            // IFO would fail here.
            EXPECT_EQ(item.SourceWidth, video->width);
            EXPECT_EQ(item.SourceHeight, video->height);
            EXPECT_GT(item.SourceVideoBitrate, 0);
            EXPECT_LE(item.SourceVideoBitrate, dvd::kMaxSourceVideoBitrate);
            // The title converts from its first chapter: the probe decoded there.
            EXPECT_EQ(dvd::ReadableLocator(realProbe, disc.iso, item, progress),
                      DvdLocator(disc.iso, item, 1));
        }
    }
}

TEST_F(PluginImport, BadDiscsGiveNoTitlesAndNeverHang) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    const std::string dir = testsupport::FreshDir("dvdimport_bad");
    // A folder whose VIDEO_TS holds a picture file but no IFO.
    fs::create_directories(dir + "/noifo/VIDEO_TS");
    // A real VOB, so the folder looks like a disc but has nothing that lists its titles.
    fs::copy_file(disc.videoTs + "/VTS_01_1.VOB", dir + "/noifo/VIDEO_TS/VTS_01_1.VOB");
    // A file of random bytes named .iso.
    {
        // The inner block closes the stream, so all bytes are on disk before the file is opened as
        // an image.
        std::ofstream out(dir + "/random.iso", std::ios::binary);
        // The fixed seed gives the same bytes on each run, so a failure can be repeated.
        std::mt19937 random(12);
        for (int i = 0; i < 1 << 20; ++i) out.put(static_cast<char>(random()));
    }
    // The disc image cut before its file system, and cut in its middle.
    const auto isoSize = fs::file_size(disc.iso);
    // Works on a copy in the test's own folder; the disc image shared with the other tests stays
    // whole.
    auto cut = [&](const std::string& name, std::uintmax_t size) {
        fs::copy_file(disc.iso, dir + "/" + name);
        fs::resize_file(dir + "/" + name, size);
        return dir + "/" + name;
    };
    const std::string head = cut("head.iso", 64 * 1024);
    const std::string half = cut("half.iso", isoSize / 2);

    for (const std::string& path :
         {dir + "/noifo/", dir + "/random.iso", head, dir + "/missing.iso"}) {
        // Starts at 1 so that the check below can pass only if ImportAll really wrote a count. A
        // negative count is accepted as well as 0.
        int count = 1;
        TJobList list = ImportAll(path, count);
        EXPECT_LT(count, 1) << path;
        EXPECT_TRUE(list.empty()) << path;
    }
    // Half an image may still tell some titles; those it can't describe are
    // passed over and the import comes to its end.
    int count = 0;
    TJobList list = ImportAll(half, count);
    // The count may be negative, and cast to size_t it would be huge and let any list pass; hence
    // the max with 0.
    EXPECT_LE(list.size(), static_cast<size_t>(std::max(count, 0)));
    // Gaps in the numbers are allowed, since titles may be skipped, but the disc's order must
    // hold. A list of none or one passes.
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1]->Title, list[i]->Title);
}

}  // namespace
