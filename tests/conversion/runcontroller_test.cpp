// A batch driven the way the window drives it: a host that takes notes, the
// real encoder on short generated clips, and ffprobe on what comes out.
#include "conversion/runcontroller.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "catalogue/catalogue.h"
#include "conversion/batchqueue.h"
#include "conversion/completion.h"
#include "media/partfile.h"
#include "media/resumefolder.h"
#include "sources/fileimport.h"
#include "tests/conversion/clips.h"
#include "tests/conversion/fakes.h"
#include "tests/support/dvdfixture.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using testsupport::FileNames;
using namespace runtest;

namespace {

std::string LongClip() { return Clip("run_long", 60, "320x240"); }

// One window's worth of run state around a real encoder.
class RunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        encoder.SetDispatcher([this](std::function<void()> f) {
            if (beforeDispatch) beforeDispatch(f);
            events.Post(std::move(f));
        });
        // Declared after the encoder, so it goes first and the encoder's
        // own destructor stops any worker still running.
        controller = std::make_unique<TRunController>(
            encoder, list, host, TRunServices{&sound, &inhibitor, &files, &power});
        ended = false;
        // Note the end of the batch after the controller has handled it.
        auto handler = encoder.OnTerminate;
        encoder.OnTerminate = [this, handler](const media::TTerminateInfo& t) {
            if (t.TaskIndex >= 0) {
                terminations.push_back(t);
                heldAtTaskEnd.push_back(inhibitor.held);
            }
            handler(t);
            if (t.TaskIndex < 0) ended = true;
        };
    }

    void TearDown() override { controller.reset(); }

    TRunRequest Request(const std::string& outDir, const std::string& batchCount = "5",
                        bool merge = false) {
        TRunRequest r;
        r.Batch.OutputFolder = outDir;
        r.Batch.NormIndex = Mp4Profile().Norm;
        r.Batch.Processors = 1;
        r.Batch.MergeEnabled = merge;
        r.BatchCount = batchCount;
        return r;
    }

    bool RunToEnd() {
        return RunUntil(events, [this] { return ended.load(); });
    }

    // The end the host is told of: after every round of a capped output.
    bool RunToBatchEnd() {
        return RunUntil(events, [this] { return !host.ends.empty(); });
    }

    // Notes which tasks have hooked a frame; the encoder calls hooks one at
    // a time under its lock.
    void RecordHooks() {
        auto record = [this](media::PHookInfo hook) {
            std::lock_guard lock(hookMutex);
            hookOrder.push_back(hook->TaskIndex);
            hookCv.notify_all();
        };
        encoder.OnVideoInputHook = record;
        encoder.OnVideoOutputHook = record;
    }

    EventQueue events;
    media::TFFEncoder encoder;
    TJobList list;
    FakeHost host{events};
    FakeSound sound;
    FakeInhibitor inhibitor;
    FakeFiles files;
    FakePower power;
    std::unique_ptr<TRunController> controller;
    std::function<void(std::function<void()>&)> beforeDispatch;

    std::atomic<bool> ended{false};
    std::vector<media::TTerminateInfo> terminations;
    std::vector<bool> heldAtTaskEnd;
    std::mutex hookMutex;
    std::condition_variable hookCv;
    std::vector<int> hookOrder;
};

TEST_F(RunFixture, BatchCountFiveRunsThreeTasksAtOnce) {
    for (int i = 0; i < 3; ++i) {
        list.push_back(Item(Clip("run_three_" + std::to_string(i), 2), i + 1));
        list.back()->Brightness = 1;  // the hooks show which tasks are running
    }
    RecordHooks();
    // The end of task 0 waits on its worker until tasks 1 and 2 have made
    // pictures: with only one running at a time they could never start.
    // Once task 0 has made a picture, the next event of any task waits on
    // its worker until tasks 1 and 2 have made pictures too: with only one
    // task running at a time they could never start.
    std::atomic<bool> waited{false};
    std::atomic<bool> othersSeen{false};
    beforeDispatch = [&](std::function<void()>&) {
        std::unique_lock lock(hookMutex);
        if (waited || std::count(hookOrder.begin(), hookOrder.end(), 0) == 0) return;
        waited = true;
        othersSeen = hookCv.wait_for(lock, std::chrono::minutes(2), [&] {
            return std::count(hookOrder.begin(), hookOrder.end(), 1) > 0 &&
                   std::count(hookOrder.begin(), hookOrder.end(), 2) > 0;
        });
    };
    const std::string out = testsupport::FreshDir("run_batch5");
    host.completionAction = kOpenDestinationFolder;
    controller->Run(Request(out, "5"));
    EXPECT_TRUE(host.windowDisabled);
    EXPECT_TRUE(host.timerActive);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(othersSeen);
    EXPECT_TRUE(host.warnings.empty());
    ASSERT_EQ(controller->TaskItems(), (std::vector<int>{0, 1, 2}));
    for (const auto& item : list) {
        EXPECT_EQ(item->Progress, 100);
        EXPECT_EQ(item->ProgressText, "");
    }
    EXPECT_EQ(FileNames(out).size(), 3u);
    for (int task = 0; task < 3; ++task) {
        auto probe = testsupport::Probe(encoder.TaskOutputOptions(task).FileName);
        ASSERT_TRUE(probe);
        EXPECT_NEAR(probe->duration, 2.0, 0.3);
    }
}

// Below 1 counts as 1; both run the tasks strictly one after another.
class OneAtATime : public RunFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(OneAtATime, TasksRunInTurn) {
    for (int i = 0; i < 3; ++i) {
        list.push_back(Item(Clip("run_three_" + std::to_string(i), 2), i + 1));
        list.back()->Brightness = 1;
    }
    RecordHooks();
    const std::string out = testsupport::FreshDir(std::string("run_batch1_") + GetParam());
    host.soundOn = true;
    host.completionAction = kOpenDestinationFolder;
    controller->Run(Request(out, GetParam()));
    ASSERT_TRUE(RunToEnd());
    {
        std::lock_guard lock(hookMutex);
        ASSERT_FALSE(hookOrder.empty());
        EXPECT_TRUE(std::is_sorted(hookOrder.begin(), hookOrder.end()));
        EXPECT_EQ(std::set<int>(hookOrder.begin(), hookOrder.end()), (std::set<int>{0, 1, 2}));
    }
    // Every finished task played the chosen sound; the sleep lock was held
    // at every task end and given back once at the end.
    EXPECT_EQ(sound.played, std::vector<std::string>(3, host.soundFile));
    EXPECT_EQ(heldAtTaskEnd, std::vector<bool>(3, true));
    EXPECT_EQ(inhibitor.acquired, 1);
    EXPECT_EQ(inhibitor.released, 1);
    EXPECT_FALSE(inhibitor.held);
    // The window is back, and the last file is shown selected.
    EXPECT_FALSE(host.windowDisabled);
    EXPECT_FALSE(host.timerActive);
    EXPECT_TRUE(host.runVisible && host.runEnabled);
    EXPECT_FALSE(host.cancelVisible || host.cancelEnabled);
    const std::string last = encoder.TaskOutputOptions(2).FileName;
    EXPECT_EQ(controller->LastOutputFile(), last);
    EXPECT_EQ(files.calls, std::vector<std::string>{"reveal " + last});
}

INSTANTIATE_TEST_SUITE_P(Counts, OneAtATime, ::testing::Values("1", "0", "-3"));

TEST_F(RunFixture, MergingThreeItemsWritesOneFileOfTheirSummedLength) {
    const double seconds[] = {2, 3, 1.5};
    for (int i = 0; i < 3; ++i)
        list.push_back(Item(Clip("run_merge_" + std::to_string(i), seconds[i]), i + 1));
    const std::string out = testsupport::FreshDir("run_merge");
    controller->Run(Request(out, "5", true));
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(controller->TaskItems(), std::vector<int>{0});
    // Every merged item shows the joined task's end, not "Waiting...".
    for (const auto& item : list) {
        EXPECT_EQ(item->Progress, 100);
        EXPECT_EQ(item->ProgressText, "");
    }
    ASSERT_EQ(FileNames(out).size(), 1u);
    auto probe = testsupport::Probe(out + "/" + FileNames(out)[0]);
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 6.5, 0.3);
    // The joined output takes the last item's options and the first one's
    // name, as the list and the progress show the first.
    EXPECT_EQ(fs::path(controller->LastOutputFile()).stem().string(), list[0]->OutputFileName);
}

// A capped item takes several rounds of tasks (its passes, maybe a second
// encode); the batch ends once, with only the finished file under its name.
TEST_F(RunFixture, ACappedItemFitsAndAnImpossibleCapIsRefusedBeforeEncoding) {
    list.push_back(Item(Clip("run_cap_fits", 4, "320x240"), 1));
    list.back()->SizeCap = 150000;
    list.push_back(Item(Clip("run_cap_tiny", 4, "320x240"), 2));
    list.back()->SizeCap = 5000;
    list.push_back(Item(Clip("run_cap_none", 2), 3));
    const std::string out = testsupport::FreshDir("run_cap");
    controller->Run(Request(out));
    ASSERT_TRUE(RunToBatchEnd());
    // The refused item is a warning, as every item that cannot be converted.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find("cannot fit into 5 KB"), std::string::npos) << host.warnings[0];
    EXPECT_NE(host.warnings[0].find("the smallest size that works is"), std::string::npos);
    EXPECT_TRUE(list[1]->Failed);
    EXPECT_EQ(list[0]->Progress, 100);
    EXPECT_EQ(list[2]->Progress, 100);
    const std::string capped = list[0]->WrittenFile;
    ASSERT_FALSE(capped.empty());
    EXPECT_EQ(fs::path(capped).parent_path(), fs::path(out));
    const auto bytes = fs::file_size(capped);
    EXPECT_LE(bytes, 150000u);
    EXPECT_GT(bytes, 0.85 * 150000);
    auto probe = testsupport::Probe(capped);
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 4, 0.2);
    // The two outputs and nothing else: no attempt, no pass log.
    EXPECT_EQ(FileNames(out).size(), 2u);
    ASSERT_EQ(host.ends.size(), 1u);
    EXPECT_EQ(host.ends[0].first, 2);
    EXPECT_EQ(host.ends[0].second, 0);
}

TEST_F(RunFixture, AMergeCapsItsOneOutput) {
    for (int i = 0; i < 2; ++i) {
        list.push_back(Item(Clip("run_cap_merge_" + std::to_string(i), 3, "320x240"), i + 1));
        list.back()->SizeCap = 300000;
    }
    const std::string out = testsupport::FreshDir("run_cap_merge");
    controller->Run(Request(out, "5", true));
    ASSERT_TRUE(RunToBatchEnd());
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
    ASSERT_EQ(FileNames(out).size(), 1u);
    const std::string file = out + "/" + FileNames(out)[0];
    EXPECT_EQ(controller->LastOutputFile(), file);
    EXPECT_LE(fs::file_size(file), 300000u);
    EXPECT_GT(fs::file_size(file), 0.85 * 300000);
    auto probe = testsupport::Probe(file);
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 6, 0.3);
    for (const auto& item : list) EXPECT_EQ(item->Progress, 100);
}

TEST_F(RunFixture, AnUnreadableFirstItemIsReportedAndTheOthersConvert) {
    const std::string junk = testsupport::FreshDir("run_junk_src") + "/junk.mp4";
    {
        std::FILE* f = std::fopen(junk.c_str(), "w");
        std::fputs("this is no video", f);
        std::fclose(f);
    }
    for (int i = 0; i < 3; ++i)
        list.push_back(Item(Clip("run_three_" + std::to_string(i), 2), i + 1));
    list[0]->SourceFile = junk;  // became unreadable after the import
    host.soundOn = false;
    const std::string out = testsupport::FreshDir("run_unreadable");
    controller->Run(Request(out));
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0].rfind("Title open error: ", 0), 0u) << host.warnings[0];
    EXPECT_GT(host.warnings[0].size(), std::string("Title open error: ").size());
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(controller->TaskItems(), (std::vector<int>{1, 2}));
    EXPECT_EQ(list[0]->Progress, 0);
    EXPECT_EQ(list[1]->Progress, 100);
    EXPECT_EQ(list[2]->Progress, 100);
    EXPECT_EQ(FileNames(out).size(), 2u);
    EXPECT_TRUE(sound.played.empty());
}

// The output is a link to /dev/full, made after queueing: the task opens it
// and every write fails.
TEST_F(RunFixture, ATaskFailingWhileRunningIsNamedInAWarning) {
    list.push_back(Item(Clip("run_three_0", 2), 1));
    list.push_back(Item(Clip("run_three_1", 2), 2));
    const std::string out = testsupport::FreshDir("run_devfull");
    std::string failing;
    host.onWaitClosed = [&] {
        failing = encoder.TaskOutputOptions(0).FileName;
        fs::create_symlink("/dev/full", failing);
    };
    host.completionAction = kExit;
    controller->Run(Request(out, "1"));
    ASSERT_TRUE(RunToEnd());
    ASSERT_FALSE(failing.empty());
    EXPECT_EQ(host.warnings,
              std::vector<std::string>{"Title " + failing +
                                       " can not be convert, click 'Ok' button continue."});
    EXPECT_NE(list[0]->Progress, 100);
    EXPECT_EQ(list[1]->Progress, 100);
    // The other task finished, so the chosen action still runs.
    EXPECT_EQ(controller->LastOutputFile(), encoder.TaskOutputOptions(1).FileName);
    EXPECT_EQ(host.closeRequests, 1);
    EXPECT_EQ(host.ends, (std::vector<std::pair<int, int>>{{1, 1}})) << "one converted, one failed";
}

TEST_F(RunFixture, NoCompletionWhenNoTaskFinished) {
    list.push_back(Item(Clip("run_three_0", 2), 1));
    const std::string out = testsupport::FreshDir("run_devfull_only");
    host.onWaitClosed = [&] {
        fs::create_symlink("/dev/full", encoder.TaskOutputOptions(0).FileName);
    };
    host.completionAction = kExitAndOpenDestinationFolder;
    controller->Run(Request(out));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(host.warnings.size(), 1u);
    EXPECT_TRUE(controller->SuppressCompletion());
    EXPECT_TRUE(files.calls.empty());
    EXPECT_EQ(host.closeRequests, 0);
    EXPECT_TRUE(sound.played.empty());
}

TEST_F(RunFixture, CancelStopsRunningTasksAndLeavesNothingBehind) {
    list.push_back(Item(LongClip(), 1));
    list.push_back(Item(LongClip(), 2));
    list.push_back(Item(LongClip(), 3));
    const std::string out = testsupport::FreshDir("run_cancel");
    host.completionAction = kShutDown;
    controller->Run(Request(out, "2"));
    // Both running tasks have reported.
    ASSERT_TRUE(
        RunUntil(events, [&] { return list[0]->ProgressTotal > 0 && list[1]->ProgressTotal > 0; }));
    EXPECT_TRUE(host.cancelVisible && host.cancelEnabled);
    EXPECT_FALSE(host.runVisible);
    EXPECT_TRUE(inhibitor.held);
    controller->Cancel();
    EXPECT_FALSE(host.windowDisabled);
    EXPECT_FALSE(host.timerActive);
    EXPECT_FALSE(inhibitor.held);
    for (const auto& item : list) {
        EXPECT_EQ(item->Progress, 0);
        EXPECT_EQ(item->ProgressText, "");
    }
    // A report the encoder queued before it stopped comes too late to count.
    media::TProgressInfo stale;
    stale.TaskIndex = 0;
    stale.CurrentDuration = 30000000;
    stale.TotalDuration = 60000000;
    controller->OnProgress(stale);
    EXPECT_EQ(list[0]->Progress, 0);

    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(host.runVisible && host.runEnabled);
    EXPECT_FALSE(host.cancelVisible);
    EXPECT_TRUE(power.calls.empty());
    EXPECT_TRUE(files.calls.empty());
    EXPECT_TRUE(sound.played.empty());
    EXPECT_TRUE(host.warnings.empty());
    EXPECT_EQ(inhibitor.acquired, 1);
    EXPECT_EQ(inhibitor.released, 1);
    // No output, no temporary; only the minute-long items' finished spans,
    // kept for a later Convert to go on from.
    for (const std::string& name : FileNames(out)) {
        EXPECT_TRUE(media::ResumeFolderKey(name)) << name;
        EXPECT_TRUE(fs::is_regular_file(out + "/" + name + "/manifest")) << name;
    }
}

TEST_F(RunFixture, TextsBeforeAReportAndAtPositionZero) {
    list.push_back(Item(LongClip(), 1));
    list.push_back(Item(LongClip(), 2));
    list[1]->Progress = 100;  // left over from an earlier batch
    list[1]->ProgressText = "old";
    const std::string out = testsupport::FreshDir("run_texts");
    controller->Run(Request(out, "1"));
    // No event runs until this test pumps them, so nothing has reported.
    controller->Tick();
    EXPECT_EQ(controller->ElapsedTime(), 1000000);
    EXPECT_EQ(list[0]->ProgressText, "Waiting...");
    EXPECT_EQ(list[1]->ProgressText, "Waiting...");
    EXPECT_EQ(list[1]->Progress, 0);

    media::TProgressInfo atZero;
    atZero.TaskIndex = 0;
    atZero.CurrentDuration = 0;
    atZero.TotalDuration = 60000000;
    controller->OnProgress(atZero);
    controller->Tick();
    EXPECT_EQ(list[0]->ProgressText, "Elapsed time: 00:00:02   Remaining time: ??:??:??");

    media::TProgressInfo quarter = atZero;
    quarter.CurrentDuration = 15000000;
    controller->OnProgress(quarter);
    controller->Tick();
    EXPECT_EQ(list[0]->Progress, 25);
    // 15 s done in the 2 s since the item's first report: 45 s to go at the same rate.
    EXPECT_EQ(list[0]->ProgressText, "Elapsed time: 00:00:03   Remaining time: 00:00:06");
    EXPECT_GT(host.repaints, 2);

    controller->Cancel();
    ASSERT_TRUE(RunToEnd());
}

TEST_F(RunFixture, NothingQueuedShowsItsMessageAndStartsNothing) {
    list.push_back(Item(Clip("run_three_0", 2), 1));
    list[0]->Checked = false;
    controller->Run(Request(testsupport::FreshDir("run_none")));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Please select the files you want to rip!"});
    EXPECT_FALSE(controller->Running());
    EXPECT_FALSE(host.windowDisabled);
    EXPECT_FALSE(host.timerActive);
    EXPECT_TRUE(host.runVisible && host.runEnabled);
    EXPECT_EQ(inhibitor.acquired, 0);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "DisableWindow"), 0);
}

TEST_F(RunFixture, DvdProbeTakesTheFirstChapterThatDecodes) {
    auto title = [](int number, int chapters) {
        auto item = std::make_unique<TDVDItem>();
        item->Checked = true;
        item->Title = number;
        item->FromChapter = 1;
        item->ToChapter = chapters;
        item->AudioID = 128;
        item->SubtitleID = 0;
        item->AudioChannels = 2;
        item->Deinterlace = number == 2;
        item->SourceTelecined = number == 1;  // film: read with its frames restored
        item->Info.ChapterCount = chapters;
        item->SourceFile = "before";
        ApplyProfile(*item, Mp4Profile(), 0);
        item->OutputFileName = "Title" + std::to_string(number);
        return item;
    };
    list.push_back(title(1, 5));  // chapters 1 and 2 unreadable
    list.push_back(title(2, 2));  // nothing readable
    list.push_back(title(3, 0));  // no chapters
    list.push_back(title(4, 3));  // not checked
    list[3]->Checked = false;
    std::vector<std::string> tried;
    controller->SetFrameProbe([&](const std::string& locator) {
        tried.push_back(locator);
        return locator.find("Title=1,FromChapter=3,") != std::string::npos;
    });
    TRunRequest request = Request(testsupport::FreshDir("run_dvd"));
    request.Batch.DvdMode = true;
    request.DvdSourcePath = "/media/disc";
    controller->Run(request);

    const std::string tail = ",AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=";
    const std::string film = "0,Detelecine=1";
    EXPECT_EQ(tried, (std::vector<std::string>{
                         "opendvd:/media/disc|Title=1,FromChapter=1,ToChapter=5" + tail + film,
                         "opendvd:/media/disc|Title=1,FromChapter=2,ToChapter=5" + tail + film,
                         "opendvd:/media/disc|Title=1,FromChapter=3,ToChapter=5" + tail + film,
                         "opendvd:/media/disc|Title=2,FromChapter=1,ToChapter=2" + tail + "1",
                         "opendvd:/media/disc|Title=2,FromChapter=2,ToChapter=2" + tail + "1",
                     }));
    EXPECT_EQ(list[0]->SourceFile, tried[2]);
    EXPECT_EQ(list[1]->SourceFile, tried[4]);
    EXPECT_EQ(list[2]->SourceFile, "before");
    EXPECT_EQ(list[3]->SourceFile, "before");
    // There is no disc: each checked title is reported as a warning naming
    // the disc (not the reader's locator), and nothing starts; no word of
    // "select the files" follows, since titles were checked.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    ASSERT_EQ(host.warnings.size(), 3u);
    for (const std::string& w : host.warnings) {
        EXPECT_EQ(w.rfind("Title open error: ", 0), 0u) << w;
        EXPECT_EQ(w.find("opendvd:"), std::string::npos) << w;
    }
    EXPECT_NE(host.warnings[0].find("(/media/disc)"), std::string::npos) << host.warnings[0];
}

// The real probe: the decoder opens each locator through the DVD reader.
TEST_F(RunFixture, DvdTitleWithAnUnreadableFirstChapterConvertsFromTheSecond) {
    const auto& disc = dvdtest::DamagedMovieDisc();
    const std::string whole = "opendvd:" + disc.videoTs +
                              "|Title=1,FromChapter=2,ToChapter=3,AudioID=128,SubtitleID=0,"
                              "AudioChannels=2,Deinterlace=0";
    auto item = Item(whole, 0);
    ASSERT_TRUE(item);
    item->Checked = true;
    item->Title = 1;
    item->FromChapter = 1;
    item->ToChapter = 3;
    item->AudioID = 128;
    item->AudioChannels = 2;
    item->Info.ChapterCount = 3;
    item->OutputFileName = "Title1";
    list.push_back(std::move(item));
    std::string out = testsupport::FreshDir("run_dvd_damaged");
    TRunRequest request = Request(out);
    request.Batch.DvdMode = true;
    request.DvdSourcePath = disc.videoTs;
    controller->Run(request);
    ASSERT_TRUE(RunToEnd());
    EXPECT_NE(list[0]->SourceFile.find("|Title=1,FromChapter=2,ToChapter=3,"), std::string::npos)
        << list[0]->SourceFile;
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    ASSERT_EQ(FileNames(out).size(), 1u);
    auto probe = testsupport::Probe(out + "/" + FileNames(out)[0]);
    ASSERT_TRUE(probe);
    // Chapters 2 and 3 run from about 4 s to where the damaged file ends, 10 s.
    EXPECT_GT(probe->duration, 4.5);
    EXPECT_LT(probe->duration, 7.5);
}

TEST_F(RunFixture, RunStepsComeInTheirOrder) {
    list.push_back(Item(Clip("run_three_0", 2), 1));
    controller->Run(Request(testsupport::FreshDir("run_order")));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"CloseProfileMenu", "StopPlayer", "BusyCursor",
                                        "ShowWaitWindow", "NormalCursor", "CloseWaitWindow",
                                        "DisableWindow", "RestoreWindow"}));
}

}  // namespace

namespace {

// The write check of the file system stood in for: every item would have
// failed on its own, and the folder is named once instead.
TEST_F(RunFixture, AnUnwritableFolderStopsTheBatchWithOneMessage) {
    for (int i = 0; i < 3; ++i)
        list.push_back(Item(Clip("run_three_" + std::to_string(i), 2), i + 1));
    std::vector<std::string> checked;
    TRunServices services{&sound, &inhibitor, &files, &power};
    services.FolderCheck = [&](const std::string& folder) {
        checked.push_back(folder);
        return std::string("Read-only file system");
    };
    controller = std::make_unique<TRunController>(encoder, list, host, services);
    const std::string out = testsupport::FreshDir("run_readonly");
    controller->Run(Request(out));
    EXPECT_EQ(checked, std::vector<std::string>{out});
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "Cannot write into the output folder \"" + out + "\": Read-only file system");
    EXPECT_FALSE(controller->Running());
    EXPECT_EQ(encoder.TasksCount(), 0);
    EXPECT_FALSE(host.windowDisabled);
    EXPECT_FALSE(host.waitShown);
    EXPECT_TRUE(host.runVisible && host.runEnabled);
    EXPECT_EQ(host.calls.back(), "CloseWaitWindow");
    EXPECT_TRUE(FileNames(out).empty());
}

TEST_F(RunFixture, AFolderDeletedAfterItWasChosenIsMadeAgain) {
    list.push_back(Item(Clip("run_three_0", 2), 1));
    const std::string out = testsupport::FreshDir("run_gone") + "/chosen";
    controller->Run(Request(out));
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(FileNames(out).size(), 1u);
    auto probe = testsupport::Probe(out + "/" + FileNames(out)[0]);
    ASSERT_TRUE(probe);
    EXPECT_NEAR(probe->duration, 2.0, 0.25);
}

// A source deleted after it was added: named in the message, its row failed
// (and never "Waiting..."), the others converted; a second run writes
// "_(new_1)" names and the rows name what was written.
TEST_F(RunFixture, ADeletedSourceFailsItsRowAndReRunsNameWhatTheyWrote) {
    const std::string src = testsupport::FreshDir("run_deleted_src") + "/gone.mp4";
    fs::copy_file(Clip("run_three_0", 2), src);
    list.push_back(Item(src, 1));
    list.push_back(Item(Clip("run_three_1", 2), 2));
    fs::remove(src);
    host.soundOn = false;
    const std::string out = testsupport::FreshDir("run_deleted");
    controller->Run(Request(out));
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find(src), std::string::npos) << host.warnings[0];
    EXPECT_TRUE(list[0]->Failed);
    EXPECT_EQ(list[0]->ProgressText.rfind("Failed: ", 0), 0u) << list[0]->ProgressText;
    controller->Tick();
    EXPECT_EQ(list[0]->ProgressText.rfind("Failed: ", 0), 0u) << "ticks leave a failed row alone";
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(list[1]->Progress, 100);
    EXPECT_EQ(list[1]->WrittenFile, out + "/" + list[1]->OutputName + ".mp4");

    // Again, with only the readable item: the name is taken, so "_(new_1)".
    list[0]->Checked = false;
    ended = false;
    controller->Run(Request(out));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(list[1]->WrittenFile, out + "/" + list[1]->OutputName + "_(new_1).mp4");
    EXPECT_TRUE(fs::exists(list[1]->WrittenFile));
    EXPECT_TRUE(list[0]->Failed) << "an item outside the batch keeps its row";
}

// A source cut in half after it was made still promises its whole length:
// its row ends "Incomplete" with the reason, beside a whole one that is done.
TEST_F(RunFixture, AnOutputFarShorterThanItsItemEndsIncomplete) {
    const std::string args =
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=6 -f lavfi -i sine=duration=6 "
        "-pix_fmt yuv420p -c:v mpeg4 -c:a mp2";
    list.push_back(Item(testsupport::HalfCopy(testsupport::MakeMedia("run_cut.mkv", args)), 1));
    list.push_back(Item(testsupport::MakeMedia("run_cut.mkv", args), 2));
    const std::string out = testsupport::FreshDir("run_incomplete");
    controller->Run(Request(out));
    ASSERT_TRUE(RunToEnd());
    const TDVDItem& cut = *list[0];
    EXPECT_TRUE(cut.Incomplete);
    EXPECT_FALSE(cut.Failed);
    EXPECT_LT(cut.Progress, 100);
    EXPECT_EQ(cut.ProgressText.rfind("Incomplete: only ", 0), 0u) << cut.ProgressText;
    EXPECT_NE(cut.ProgressText.find("of 6.0 s"), std::string::npos) << cut.ProgressText;
    auto probe = testsupport::Probe(cut.WrittenFile);
    ASSERT_TRUE(probe) << "what could be read is kept";
    EXPECT_LT(probe->duration, 4.5);
    EXPECT_FALSE(list[1]->Incomplete);
    EXPECT_EQ(list[1]->Progress, 100);
    EXPECT_EQ(host.ends, (std::vector<std::pair<int, int>>{{1, 1}})) << "converted, not complete";
}

// Temporaries left by a writer that died go when the next batch starts in
// the folder; one of a process that still runs stays.
TEST_F(RunFixture, TheBatchClearsTemporariesOfEndedWritersOnly) {
    list.push_back(Item(Clip("run_three_0", 2), 1));
    const std::string out = testsupport::FreshDir("run_stale");
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string stale = media::PartFilePath(out + "/x.mp4", {{child, 1}, 3, 0});
    const std::string live = media::PartFilePath(out + "/y.mp4", {media::ThisWriter(), 999999, 0});
    std::ofstream(stale) << "half";
    std::ofstream(live) << "busy";
    controller->Run(Request(out));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    ASSERT_TRUE(RunToEnd());
}

}  // namespace
