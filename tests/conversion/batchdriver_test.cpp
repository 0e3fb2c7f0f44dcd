// The batch driver on its own, as qvconvert uses it: a listener that takes
// notes in the order it is told, the real encoder on short generated clips,
// and ffprobe on what comes out.
#include "conversion/batchdriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "conversion/eventqueue.h"
#include "sources/fileimport.h"
#include "tests/conversion/clips.h"
#include "tests/conversion/fakes.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using runtest::Clip;
using runtest::Item;
using runtest::Mp4Profile;
using runtest::RunUntil;
using testsupport::FileNames;

namespace {

// Every piece of news as one line, in the order it came.
class NoteTaker : public IBatchListener {
public:
    void TaskProgress(const media::TProgressInfo& info, TDVDItem* item) override {
        ++reports;
        if (!item) notes.push_back("progress without item " + std::to_string(info.TaskIndex));
    }
    void TaskEnded(const media::TTerminateInfo& info) override {
        notes.push_back("task " + std::to_string(info.TaskIndex));
    }
    void OutputDone(const TOutputEnd& end) override {
        notes.push_back("done " + std::to_string(end.Item) + (end.Loop ? " capped" : ""));
        files.push_back(end.File);
    }
    void OutputFailed(const TOutputEnd& end) override {
        notes.push_back("failed " + std::to_string(end.Item) + (end.Info ? "" : " unqueued"));
        errors.push_back(end.Error);
    }
    void OutputIncomplete(const TOutputEnd& end) override {
        notes.push_back("incomplete " + std::to_string(end.Item));
    }
    bool StopAsked() override {
        ++roundEnds;
        if (onRoundEnd) onRoundEnd();
        return stop;
    }
    void BatchEnded() override {
        notes.push_back("end");
        ++ends;
    }

    std::vector<std::string> notes;
    std::vector<std::string> files;
    std::vector<std::string> errors;
    std::function<void()> onRoundEnd;  // called at each round's end
    int reports = 0;
    int roundEnds = 0;
    int ends = 0;
    bool stop = false;
};

class BatchDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        encoder.SetDispatcher([this](std::function<void()> f) { events.Post(std::move(f)); });
    }

    TBatchValues Batch(const std::string& outDir) {
        TBatchValues b;
        b.OutputFolder = outDir;
        b.NormIndex = Mp4Profile().Norm;
        b.Processors = 1;
        return b;
    }

    bool RunToEnd() {
        return RunUntil(events, [this] { return notes.ends > 0; });
    }

    // Declared before the encoder, which stops its workers when it goes.
    EventQueue events;
    TJobList list;
    NoteTaker notes;
    media::TFFEncoder encoder;
};

TEST_F(BatchDriverTest, OneTaskAtATimeEachEndBeforeTheNextAndTheBatchOnce) {
    for (int i = 0; i < 2; ++i)
        list.push_back(Item(Clip("driver_two_" + std::to_string(i), 2), i + 1));
    const std::string out = testsupport::FreshDir("driver_two");
    TBatchDriver driver(encoder, list, notes);
    const TQueueResult& queued = driver.Queue(Batch(out));
    EXPECT_TRUE(queued.Messages.empty());
    EXPECT_EQ(driver.TaskItems(), (std::vector<int>{0, 1}));
    driver.ResetItems();
    driver.Start("1");
    EXPECT_TRUE(driver.Running());
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(driver.Running());
    EXPECT_EQ(notes.notes,
              (std::vector<std::string>{"task 0", "done 0", "task 1", "done 1", "end"}));
    EXPECT_EQ(notes.roundEnds, 1);
    EXPECT_EQ(driver.Converted(), 2);
    EXPECT_EQ(driver.Failed(), 0);
    ASSERT_EQ(notes.files.size(), 2u);
    EXPECT_EQ(driver.LastOutputFile(), notes.files[1]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(list[i]->Progress, 100);
        EXPECT_EQ(list[i]->WrittenFile, notes.files[i]);
        auto probe = testsupport::Probe(notes.files[i]);
        ASSERT_TRUE(probe) << notes.files[i];
        EXPECT_NEAR(probe->duration, 2.0, 0.25);
    }
    EXPECT_EQ(FileNames(out).size(), 2u);
}

// A sound track that cannot be decoded: the pictures are converted and the
// row says what was left out.
TEST_F(BatchDriverTest, ATrackLeftOutIsSaidOnItsRow) {
    list.push_back(Item(testsupport::MakeUndecodableSoundClip(), 1));
    list.push_back(Item(Clip("driver_left_out_whole", 1), 2));
    const std::string out = testsupport::FreshDir("driver_left_out");
    TBatchDriver driver(encoder, list, notes);
    ASSERT_TRUE(driver.Queue(Batch(out)).Messages.empty());
    driver.ResetItems();
    driver.Start("2");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(driver.Converted(), 2);
    EXPECT_EQ(list[0]->Progress, 100);
    EXPECT_EQ(list[0]->ProgressText,
              "Done: the sound (stream 1, of an unknown kind) was left out: it cannot be decoded");
    EXPECT_EQ(list[1]->ProgressText, "");
    auto probe = testsupport::Probe(list[0]->WrittenFile);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->Count("video"), 1);
    EXPECT_NEAR(probe->duration, 2, 0.2);
}

// An item that cannot be queued is the caller's to tell; the driver's reset
// marks its row, and the others convert.
TEST_F(BatchDriverTest, ARefusedItemIsMarkedAndTheOthersConvert) {
    const std::string junk = testsupport::FreshDir("driver_junk_src") + "/junk.mp4";
    list.push_back(Item(Clip("driver_two_0", 2), 1));
    list.push_back(Item(Clip("driver_two_1", 2), 2));
    {
        std::FILE* f = std::fopen(junk.c_str(), "w");
        std::fputs("this is no video", f);
        std::fclose(f);
    }
    list[0]->SourceFile = junk;  // unreadable since its import
    const std::string out = testsupport::FreshDir("driver_junk");
    TBatchDriver driver(encoder, list, notes);
    const TQueueResult& queued = driver.Queue(Batch(out));
    EXPECT_EQ(queued.Messages.size(), 1u);
    ASSERT_EQ(queued.RefusedItems.size(), 1u);
    EXPECT_EQ(queued.RefusedItems[0].Item, 0);
    EXPECT_EQ(driver.TaskItems(), std::vector<int>{1});
    driver.ResetItems();
    EXPECT_TRUE(list[0]->Failed);
    EXPECT_EQ(list[0]->ProgressText, "Failed: " + queued.RefusedItems[0].Reason);
    driver.Start("1");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(notes.notes, (std::vector<std::string>{"task 0", "done 1", "end"}));
    EXPECT_EQ(list[1]->Progress, 100);
    EXPECT_EQ(driver.Converted(), 1);
    EXPECT_EQ(driver.Failed(), 0);
    ASSERT_EQ(FileNames(out).size(), 1u);
    auto probe = testsupport::Probe(out + "/" + FileNames(out)[0]);
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 2.0, 0.25);
}

// A capped output runs one round of tasks per pass; it is done, under its
// cap, only after the last round, and the batch ends once.
TEST_F(BatchDriverTest, ACappedOutputTakesRoundsAndEndsUnderItsCap) {
    list.push_back(Item(Clip("driver_cap", 4, "320x240"), 1));
    list.back()->SizeCap = 150000;
    const std::string out = testsupport::FreshDir("driver_cap");
    TBatchDriver driver(encoder, list, notes);
    driver.Queue(Batch(out));
    driver.ResetItems();
    driver.Start("5");
    ASSERT_TRUE(RunToEnd());
    EXPECT_GE(notes.roundEnds, 2);
    ASSERT_FALSE(notes.notes.empty());
    EXPECT_EQ(notes.notes.end()[-2], "done 0 capped");
    EXPECT_EQ(notes.notes.back(), "end");
    EXPECT_EQ(notes.ends, 1);
    EXPECT_EQ(list[0]->Progress, 100);
    ASSERT_EQ(notes.files.size(), 1u);
    const std::string file = notes.files[0];
    EXPECT_EQ(list[0]->WrittenFile, file);
    EXPECT_LE(fs::file_size(file), 150000u);
    auto probe = testsupport::Probe(file);
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 4, 0.2);
    // The output and nothing else: no attempt, no pass log.
    EXPECT_EQ(FileNames(out), std::vector<std::string>{fs::path(file).filename().string()});
}

// A file saved under a capped output's name while it encodes stays: the
// output takes the next free name, and the done news and the row name it.
TEST_F(BatchDriverTest, ACappedOutputWhoseNameIsTakenMeanwhileTakesTheNext) {
    list.push_back(Item(Clip("driver_cap", 4, "320x240"), 1));
    list.back()->SizeCap = 150000;
    const std::string out = testsupport::FreshDir("driver_cap_taken");
    TBatchDriver driver(encoder, list, notes);
    driver.Queue(Batch(out));
    driver.ResetItems();
    const std::string planned = driver.OutputOfTask(0);
    ASSERT_EQ(fs::path(planned).parent_path(), fs::path(out));
    notes.onRoundEnd = [&] {
        if (!fs::exists(planned)) std::ofstream(planned) << "mine";
    };
    driver.Start("5");
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(notes.notes.end()[-2], "done 0 capped");
    ASSERT_EQ(notes.files.size(), 1u);
    const fs::path p(planned);
    const std::string next =
        (p.parent_path() / (p.stem().string() + "_(new_1)" + p.extension().string())).string();
    EXPECT_EQ(notes.files[0], next);
    EXPECT_EQ(list[0]->WrittenFile, next);
    std::ifstream in(planned);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "mine");
    auto probe = testsupport::Probe(next);
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 4, 0.2);
    EXPECT_EQ(FileNames(out), (std::vector<std::string>{p.filename().string(),
                                                        fs::path(next).filename().string()}));
}

// A two-pass encode counts its passes as halves of one run: half of the
// second pass is three quarters of the whole, not half again.
TEST_F(BatchDriverTest, ACappedOutputsProgressRunsAcrossItsPasses) {
    list.push_back(Item(Clip("driver_cap_passes", 4, "320x240"), 1));
    list.back()->SizeCap = 150000;
    const std::string out = testsupport::FreshDir("driver_cap_passes");
    TBatchDriver driver(encoder, list, notes);
    driver.Queue(Batch(out));
    driver.ResetItems();
    driver.Start("5");
    media::TProgressInfo half;
    half.TaskIndex = 0;
    half.CurrentDuration = 2'000'000;
    half.TotalDuration = 4'000'000;
    driver.OnProgress(half);
    EXPECT_EQ(list[0]->Progress, 25) << "half of the first pass";
    EXPECT_EQ(list[0]->ProgressPosition, 1'000'000);
    EXPECT_EQ(list[0]->ProgressTotal, 4'000'000);
    // The second pass's round is held as it starts.
    bool held = false;
    notes.onRoundEnd = [&] {
        if (!held) driver.SetPaused(true);
        held = true;
    };
    ASSERT_TRUE(RunUntil(events, [&] { return held; }));
    driver.OnProgress(half);
    EXPECT_EQ(list[0]->Progress, 75) << "half of the second pass";
    EXPECT_EQ(list[0]->ProgressPosition, 3'000'000);
    driver.SetPaused(false);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(notes.notes.end()[-2], "done 0 capped");
    EXPECT_EQ(list[0]->Progress, 100);
}

// A stop asked for at a round's end lets no further round start: the
// capped output is never done and leaves nothing behind.
TEST_F(BatchDriverTest, AStopAtARoundsEndStartsNoOtherRound) {
    list.push_back(Item(Clip("driver_cap", 4, "320x240"), 1));
    list.back()->SizeCap = 150000;
    const std::string out = testsupport::FreshDir("driver_cap_stop");
    notes.stop = true;
    {
        TBatchDriver driver(encoder, list, notes);
        driver.Queue(Batch(out));
        driver.Start("5");
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(notes.roundEnds, 1);
        EXPECT_EQ(notes.notes, (std::vector<std::string>{"task 0", "end"}));
        EXPECT_EQ(driver.Converted(), 0);
        EXPECT_LT(list[0]->Progress, 100);
    }
    EXPECT_TRUE(FileNames(out).empty());
}

// Reports go into the item, a capped one's below 100 %. After a cancel,
// reports still queued change nothing, and the batch's end comes without
// another round.
TEST_F(BatchDriverTest, ACancelledBatchTakesNoStaleReports) {
    list.push_back(Item(Clip("driver_long", 60, "320x240"), 1));
    list.back()->SizeCap = 3000000;
    const std::string out = testsupport::FreshDir("driver_cancel");
    TBatchDriver driver(encoder, list, notes);
    ASSERT_TRUE(driver.Queue(Batch(out)).Messages.empty());
    driver.Start("5");
    ASSERT_TRUE(RunUntil(events, [&] { return notes.reports > 0; }));
    EXPECT_EQ(list[0]->ProgressTotal, 60000000);
    EXPECT_GT(list[0]->ProgressPosition, 0);
    EXPECT_LT(list[0]->Progress, 100);
    driver.Cancel();
    EXPECT_FALSE(driver.Running());
    const int reports = notes.reports;
    const int progress = list[0]->Progress;
    encoder.Stop(true);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(notes.reports, reports);
    EXPECT_EQ(list[0]->Progress, progress);
    EXPECT_EQ(notes.roundEnds, 0);
    EXPECT_EQ(driver.Converted(), 0);
}

}  // namespace

namespace {

TEST_F(BatchDriverTest, AMovedItemConvertsInItsNewPlace) {
    for (int i = 0; i < 3; ++i)
        list.push_back(Item(Clip("driver_order_" + std::to_string(i), 1), i + 1));
    // The last item moved to the front, as Move Up or a drag leaves the list.
    std::rotate(list.begin(), list.begin() + 2, list.end());
    const std::string third = list[0]->OutputName;
    const std::string out = testsupport::FreshDir("driver_order");
    TBatchDriver driver(encoder, list, notes);
    driver.Queue(Batch(out));
    driver.ResetItems();
    driver.Start("1");
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(notes.files.size(), 3u);
    EXPECT_EQ(fs::path(notes.files[0]).stem().string(), third) << "converted first";
    EXPECT_EQ(notes.notes.front(), "task 0");
}

TEST_F(BatchDriverTest, ASkippedItemEndsWithoutAFileWhileTheOthersConvert) {
    for (int i = 0; i < 3; ++i)
        list.push_back(Item(Clip("driver_skip_" + std::to_string(i), 2), i + 1));
    const std::string out = testsupport::FreshDir("driver_skip");
    TBatchDriver driver(encoder, list, notes);
    driver.Queue(Batch(out));
    driver.ResetItems();
    driver.Start("1");
    EXPECT_TRUE(driver.SkipItem(1));  // still queued
    EXPECT_FALSE(driver.SkipItem(1)) << "once";
    EXPECT_FALSE(driver.SkipItem(7));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(notes.notes,
              (std::vector<std::string>{"task 0", "done 0", "task 1", "task 2", "done 2", "end"}));
    EXPECT_TRUE(list[1]->Skipped);
    EXPECT_EQ(list[1]->ProgressText, kSkippedText);
    EXPECT_TRUE(list[1]->WrittenFile.empty());
    EXPECT_EQ(FileNames(out).size(), 2u);
    EXPECT_EQ(driver.Converted(), 2);
    EXPECT_EQ(driver.Failed(), 0) << "skipped is not failed";
}

TEST_F(BatchDriverTest, APausedBatchHoldsItsClockAndItemsAndGoesOn) {
    for (int i = 0; i < 2; ++i)
        list.push_back(Item(Clip("driver_pause_" + std::to_string(i), 2), i + 1));
    const std::string out = testsupport::FreshDir("driver_pause");
    TBatchDriver driver(encoder, list, notes);
    driver.Queue(Batch(out));
    driver.ResetItems();
    driver.Start("2");
    driver.SetPaused(true);
    EXPECT_TRUE(driver.Paused());
    for (int i = 0; i < 3; ++i) driver.Tick();
    EXPECT_EQ(driver.ElapsedTime(), 0) << "the clock stands still";
    EXPECT_EQ(list[0]->ProgressText, kPausedText);
    // Held: once the reports have come to rest (two seconds without a change),
    // another second brings none, and no task ends.
    int64_t held = -1;
    auto since = std::chrono::steady_clock::now();
    const auto bound = since + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < bound) {
        events.RunPending(std::chrono::milliseconds(50));
        if (list[0]->ProgressPosition != held) {
            held = list[0]->ProgressPosition;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(2)) {
            break;
        }
    }
    for (int i = 0; i < 20; ++i) events.RunPending(std::chrono::milliseconds(50));
    EXPECT_EQ(list[0]->ProgressPosition, held);
    EXPECT_TRUE(notes.notes.empty());
    EXPECT_LT(held, 2'000'000);

    driver.SetPaused(false);
    driver.Tick();
    EXPECT_EQ(driver.ElapsedTime(), 1'000'000);
    EXPECT_NE(list[0]->ProgressText, kPausedText);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(driver.Converted(), 2);
    for (const std::string& file : notes.files) {
        auto probe = testsupport::Probe(file);
        ASSERT_TRUE(probe) << file;
        EXPECT_NEAR(probe->duration, 2.0, 0.25);
    }
}

TEST_F(BatchDriverTest, TheBatchsTimeLeftCountsEveryItem) {
    for (int i = 0; i < 3; ++i)
        list.push_back(Item(Clip("driver_left_" + std::to_string(i), 1), i + 1));
    const std::string out = testsupport::FreshDir("driver_left");
    TBatchDriver driver(encoder, list, notes);
    driver.Queue(Batch(out));
    driver.ResetItems();
    driver.Start("1");
    driver.SetPaused(true);
    EXPECT_EQ(driver.TimeLeft(), -1) << "nothing to tell by yet";
    // As the reports of two seconds leave them: the first item half done.
    for (auto& item : list) item->TrimStart = 0, item->TrimEnd = 10'000'000;
    list[0]->ProgressPosition = 5'000'000;
    list[0]->ProgressTotal = 10'000'000;
    driver.SetPaused(false);
    driver.Tick();
    driver.Tick();
    // 5 s converted in 2 s; 5 + 10 + 10 s to go: 10 s.
    EXPECT_EQ(driver.TimeLeft(), 10'000'000);
    driver.SetPaused(true);
    driver.SetPaused(false);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(driver.TimeLeft(), -1);
}

TEST_F(BatchDriverTest, AMergeOfItemsForDifferentTargetsIsRefusedWithItsReason) {
    for (int i = 0; i < 3; ++i)
        list.push_back(Item(Clip("driver_mixed_" + std::to_string(i), 1), i + 1));
    list[1]->ProfileName = "Another target";
    list[2]->Checked = false;
    EXPECT_EQ(MixedTargetsMessage(list).find("\"Merge into one file\" makes one file of one type"),
              0u);
    EXPECT_NE(
        MixedTargetsMessage(list).find("2 profiles (" + list[0]->ProfileName + ", Another target)"),
        std::string::npos)
        << MixedTargetsMessage(list);
    TBatchValues batch = Batch(testsupport::FreshDir("driver_mixed"));
    batch.MergeEnabled = true;
    TBatchDriver driver(encoder, list, notes);
    const TQueueResult& queued = driver.Queue(batch);
    ASSERT_EQ(queued.Messages.size(), 1u);
    EXPECT_EQ(queued.Messages[0], MixedTargetsMessage(list));
    EXPECT_EQ(encoder.TasksCount(), 0);
    // Each converts to its own when not merged; one target merges as before.
    list[1]->Checked = false;
    EXPECT_TRUE(MixedTargetsMessage(list).empty());
    EXPECT_TRUE(driver.Queue(batch).Messages.empty());
    EXPECT_EQ(encoder.TasksCount(), 1);
}

// In a batch of mixed targets the panel's norm and VBR are its own
// profile's; an item of another profile keeps its own norm.
TEST_F(BatchDriverTest, AnItemOfAnotherTargetKeepsItsOwnNorm) {
    const TCatalogue catalogue =
        LoadCatalogue(std::string(QV_SOURCE_DIR) + "/assets/format.dat").formats;
    int dvd = -1;
    for (int i = 0; i < static_cast<int>(catalogue.size()) && dvd < 0; ++i)
        if (catalogue[i].Extension == ".dvd") dvd = i;
    ASSERT_GE(dvd, 0);
    list.push_back(Item(Clip("driver_norm_0", 1), 1));
    list.push_back(Item(Clip("driver_norm_1", 1), 2));
    ApplyProfile(*list[1], catalogue[dvd], dvd);
    list[1]->Norm = 2;  // NTSC, its profile's own
    for (auto& item : list) item->Checked = true;
    TBatchValues batch = Batch(testsupport::FreshDir("driver_norm"));
    batch.NormIndex = 1;  // PAL in the box, shown for the first item's profile
    batch.VbrChecked = true;
    batch.PanelProfile = list[0]->ProfileIndex;

    const TBatchValues own = ItemBatchValues(batch, *list[1]);
    EXPECT_EQ(own.NormIndex, 2);
    EXPECT_FALSE(own.VbrChecked);
    EXPECT_EQ(ItemBatchValues(batch, *list[0]).NormIndex, 1);
    EXPECT_TRUE(ItemBatchValues(batch, *list[0]).VbrChecked);

    TBatchDriver driver(encoder, list, notes);
    driver.Queue(batch);
    ASSERT_EQ(encoder.TasksCount(), 2);
    const std::string name = encoder.TaskOutputOptions(1).FileName;
    EXPECT_NE(name.find("_ntsc_dvd.mpg"), std::string::npos) << name;
    // One target for all, as before: the box's norm for every item.
    batch.PanelProfile = -1;
    driver.Queue(batch);
    EXPECT_NE(encoder.TaskOutputOptions(1).FileName.find("_pal_dvd.mpg"), std::string::npos)
        << encoder.TaskOutputOptions(1).FileName;
}

}  // namespace
