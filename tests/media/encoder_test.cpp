/*
 * Runs whole conversions through the encoder and judges them by the files written. The tests make
 * small clips with the ffmpeg tool, splice or damage some of them, queue them through a Harness
 * and pump its events until the batch ends; only then are the termination records and outputs
 * examined. Refusals at queueing show as a negative index with the reason in LastErrorMsg, while
 * failures during a run arrive in the task's Terminate event. Outputs go to fresh directories, so
 * listing one shows whether a task left anything behind.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "media/encryption.h"
#include "tests/media/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

using enctest::Event;
using enctest::Files;
using enctest::Harness;
using testsupport::MakeMedia;
using testsupport::Probe;

// A packet whose time lies far past the end loses that time, as the tool
// drops it: the output, cut by nothing, is as long as the source.
TEST(Encoder, APacketTimeFarPastTheEndIsDropped) {
    // The damaged time is placed once in the video and once in the audio, since either stream
    // could stretch the output.
    for (auto which : {testsupport::DamagedTime::FlvVideo, testsupport::DamagedTime::FlvAudio}) {
        const std::string source = testsupport::MakeDamagedTime(which, 2147486);
        const std::string dir = testsupport::FreshDir("enc_damaged_time");
        Harness h;
        Event end = h.RunOne(source, "", dir + "/out.mp4",
                             " -c:v libx264 -preset ultrafast -c:a aac -r 25");
        ASSERT_TRUE(end.finished) << end.error;
        auto probe = Probe(dir + "/out.mp4");
        ASSERT_TRUE(probe);
        EXPECT_GT(probe->duration, 0.8);
        // The 0.04 s allows for one more picture at the 25 per second asked for.
        EXPECT_LE(probe->duration, 0.95 + 0.04);
    }
}

// An encrypted file would decode to grey blocks and end "done": the task
// is refused when it is added, naming the cause, and nothing is written.
TEST(Encoder, AnEncryptedInputIsRefused) {
    const std::string locked = testsupport::MakeEncryptedClip();
    EXPECT_TRUE(media::IsEncryptedFile(locked));
    // A protection system's header alone, and an encrypted WebM track, say
    // so too.
    for (const std::string& other :
         {testsupport::MakePsshClip(), testsupport::MakeEncryptedWebm()}) {
        SCOPED_TRACE(other);
        EXPECT_TRUE(media::IsEncryptedFile(other));
        Harness h;
        // A negative index means the refusal comes while queueing; Start is not called anywhere in
        // this test.
        EXPECT_LT(h.Queue(other, "", testsupport::FreshDir("enc_encrypted_other") + "/out.mp4",
                          " -c:v libx264 -c:a aac"),
                  0);
        // The message carries the bare file name without its folder, so the expected text is built
        // from filename().
        EXPECT_EQ(h.encoder.LastErrorMsg(), "input: " + fs::path(other).filename().string() +
                                                " is encrypted (DRM) and cannot be converted");
    }
    const std::string plain =
        MakeMedia("enc_plain_for_drm.mp4",
                  "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i "
                  "sine=duration=1 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
    const std::string webm = MakeMedia("enc_plain_for_drm.webm",
                                       "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 "
                                       "-c:v libvpx -b:v 100k");
    // The counterpart: plain MP4 and WebM files must not be taken for encrypted ones.
    EXPECT_FALSE(media::IsEncryptedFile(plain));
    EXPECT_FALSE(media::IsEncryptedFile(webm));
    const std::string dir = testsupport::FreshDir("enc_encrypted");
    Harness h;
    EXPECT_LT(h.Queue(locked, "", dir + "/out.mp4", " -c:v libx264 -c:a aac"), 0);
    EXPECT_EQ(h.encoder.LastErrorMsg(), "input: " + fs::path(locked).filename().string() +
                                            " is encrypted (DRM) and cannot be converted");
    // Index 0 shows that the refused input before it left no task behind. It is only queued, not
    // run, so the directory must still be empty afterwards.
    EXPECT_EQ(h.Queue(plain, "", dir + "/plain.mp4", " -c:v libx264 -c:a aac"), 0)
        << h.encoder.LastErrorMsg();
    EXPECT_TRUE(Files(dir).empty());
}

// A stream whose picture size changes midway (two recordings spliced):
// the later pictures are scaled to the first size, for which the chain's
// padding was made, and every picture is written.
TEST(Encoder, APictureSizeChangingMidStreamIsScaledToTheFirst) {
    // Makes a two-second recording whose timestamps begin at "at". With the second one shifted by
    // 2 s, its times carry on where the first one's end.
    auto piece = [](const std::string& size, int at) {
        return MakeMedia("enc_resize_" + size + ".ts",
                         "-f lavfi -i testsrc=size=" + size +
                             ":rate=25:duration=2 -f lavfi -i sine=duration=2 -pix_fmt yuv420p "
                             "-c:v libx264 -preset ultrafast -c:a mp2 -output_ts_offset " +
                             std::to_string(at));
    };
    const std::string second = piece("1280x720", 2);
    // An MPEG transport stream is a run of self-contained packets, so appending the bytes of one
    // recording to another gives a playable file whose format changes at the joint.
    const std::string source = testsupport::MakePatchedMedia(
        "enc_resize.ts", piece("640x360", 0), [&](std::string& bytes) {
            std::ifstream in(second, std::ios::binary);
            bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        });
    const std::string dir = testsupport::FreshDir("enc_resize");
    Harness h;
    // The pad fits the first size only: 360 lines plus 60 above and 60 below make 480. A 1280 wide
    // picture reaching it unscaled would not fit into 640.
    Event end = h.RunOne(source, "", dir + "/out.mp4",
                         " -c:v libx264 -preset ultrafast -c:a aac -r 25 -vf "
                         "\"pad=640:480:0:60:black\"");
    ASSERT_TRUE(end.finished) << end.error;
    auto probe = Probe(dir + "/out.mp4");
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe->First("video"));
    EXPECT_EQ(probe->First("video")->width, 640);
    EXPECT_EQ(probe->First("video")->height, 480);
    EXPECT_NEAR(probe->duration, 4, 0.15);
    const auto pictures = testsupport::ToolPictures(dir + "/out.mp4", 640, 480);
    // Two recordings of 2 s at 25 per second make 100 pictures; losing the second one would leave
    // about 50.
    EXPECT_NEAR(double(pictures.size()), 100, 2);
    // The second recording's pictures fill the padded frame as the first's do:
    // the bars above and below stay black.
    ASSERT_FALSE(pictures.empty());
    const auto& last = pictures.back();
    double top = 0;
    // Averages the first 50 rows, at three bytes per pixel, of the last picture. The bar is 60
    // rows high, so the sum stays clear of its edge, where compression may blur picture into
    // black.
    for (size_t i = 0; i < 640 * 3 * 50; ++i) top += last[i];
    EXPECT_LT(top / (640 * 3 * 50), 20);
}

// Sound whose rate and channels change midway (two recordings spliced):
// the rest of it is converted too, at the output's rate, to the end.
TEST(Encoder, ASoundFormatChangingMidStreamGoesOn) {
    // The text passed in holds the tone source and, after it, the -ac option for the clip; it also
    // becomes part of the clip's name, which keeps the two recordings apart.
    auto piece = [](const std::string& sound, int at) {
        return MakeMedia("enc_resound_" + sound + ".ts",
                         "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i " +
                             sound +
                             " -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a mp2 "
                             "-output_ts_offset " +
                             std::to_string(at));
    };
    const std::string second = piece("sine=f=880:r=48000:d=2 -ac 1", 2);
    // The first recording is 440 Hz at 44100 in stereo, the appended one 880 Hz at 48000 in mono.
    // Rate and channel count therefore change together at 2 s, and the pitch tells which recording
    // is heard.
    const std::string source = testsupport::MakePatchedMedia(
        "enc_resound.ts", piece("sine=f=440:r=44100:d=2 -ac 2", 0), [&](std::string& bytes) {
            std::ifstream in(second, std::ios::binary);
            bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        });
    const std::string dir = testsupport::FreshDir("enc_resound");
    Harness h;
    Event end = h.RunOne(source, "", dir + "/out.mp4",
                         " -c:v libx264 -preset ultrafast -c:a aac -ar 44100 -ac 2 -r 25");
    ASSERT_TRUE(end.finished) << end.error;
    EXPECT_FALSE(end.incomplete) << end.error;
    auto probe = Probe(dir + "/out.mp4");
    ASSERT_TRUE(probe);
    const auto* sound = probe->First("audio");
    ASSERT_TRUE(sound);
    // The output's format is fixed by the options and must not follow the change in the source.
    EXPECT_EQ(sound->sampleRate, 44100);
    EXPECT_EQ(sound->channels, 2);
    EXPECT_NEAR(sound->duration, 4, 0.15);
    // The second recording's tone is there, after the first's.
    EXPECT_NEAR(testsupport::ToneFrequency(dir + "/out.mp4", 0.5, 1), 440, 10);
    // Listens from 2.5 s for one second, well inside the second recording. Samples taken at 48000
    // but written as 44100 would sound too low and miss 880 Hz.
    EXPECT_NEAR(testsupport::ToneFrequency(dir + "/out.mp4", 2.5, 1), 880, 10);
}

// Sound that no decoder reads is left out, and said so; the pictures are
// converted.
TEST(Encoder, ATrackThatCannotBeDecodedIsLeftOut) {
    // Each row names a way the sound can be undecodable, the function that makes such a clip, and
    // the words by which the notice describes the codec.
    const struct {
        const char* name;
        std::string (*make)();
        const char* kind;
    } sources[] = {
        {"no decoder", testsupport::MakeUndecodableSoundClip, "of an unknown kind"},
        {"decoder refuses to open", testsupport::MakeRefusedSoundClip, "aac"},
    };
    const std::string dir = testsupport::FreshDir("enc_undecodable_sound");
    Harness h;
    for (const auto& source : sources)
        for (const char* maps : {"", " -map 0:v:0 -map 0:1"}) {
            // Runs once with the encoder's own choice of streams and once with the sound mapped by
            // name: even a track asked for outright is left out and does not fail the task.
            SCOPED_TRACE(std::string(source.name) + maps);
            // The name joins the row's index and the length of the map text, so that the four
            // outputs differ: out00 and out020 for the first row, out10 and out120 for the second.
            const std::string out = dir + "/out" + std::to_string(&source - sources) +
                                    std::to_string(std::string(maps).size()) + ".mp4";
            Event end =
                h.RunOne(source.make(), "", out, std::string(" -c:v libx264 -c:a aac") + maps);
            ASSERT_TRUE(end.finished) << end.error;
            EXPECT_FALSE(end.incomplete) << end.error;
            // Leaving a track out is reported in its own field, while the task still counts as
            // finished, not incomplete and without an error to explain.
            EXPECT_EQ(end.leftOut, std::string("the sound (stream 1, ") + source.kind +
                                       ") was left out: it cannot be decoded");
            auto probe = Probe(out);
            ASSERT_TRUE(probe);
            EXPECT_EQ(probe->Count("video"), 1);
            EXPECT_EQ(probe->Count("audio"), 0);
            EXPECT_NEAR(probe->duration, 2, 0.15);
        }
    // A file whose sound decodes says nothing left out.
    const std::string plain =
        MakeMedia("enc_plain_for_drm.mp4",
                  "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i "
                  "sine=duration=1 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
    Event whole = h.RunOne(plain, "", dir + "/whole.mp4", " -c:v libx264 -c:a aac");
    ASSERT_TRUE(whole.finished) << whole.error;
    // The same harness reported left-out tracks just before, so this also shows that a notice does
    // not carry over to the next run.
    EXPECT_EQ(whole.leftOut, "");
}

// Sound that has a decoder but whose every packet is damaged: the pictures
// are converted and the file declares no sound stream, which it would
// otherwise carry empty; the end says which track was left out.
TEST(Encoder, SoundWhosePacketsAllFailIsLeftOut) {
    const std::string dir = testsupport::FreshDir("enc_zeroed_sound");
    Harness h;
    // MP3's one packet fails at the end; AAC's packets give up midway.
    for (const auto& [codec, kind] : {std::pair{"libmp3lame", "mp3"}, std::pair{"aac", "aac"}})
        for (const char* container : {"mp4", "mkv"}) {
            SCOPED_TRACE(std::string(codec) + " into " + container);
            // The first name of the pair is the encoder that makes the clip, the second is the
            // codec as the notice names it; they differ for MP3.
            const std::string source = testsupport::MakeZeroedSoundClip(codec);
            const std::string out = dir + "/out_" + kind + "." + container;
            Event end =
                h.RunOne(source, "", out, " -c:v libx264 -preset ultrafast -c:a aac -b:a 96k");
            ASSERT_TRUE(end.finished) << end.error;
            EXPECT_FALSE(end.incomplete) << end.error;
            EXPECT_EQ(end.leftOut, std::string("the sound (stream 1, ") + kind +
                                       ") was left out: none of it could be decoded");
            auto probe = Probe(out);
            ASSERT_TRUE(probe);
            EXPECT_EQ(probe->Count("video"), 1);
            // Checked in the finished file, for MP4 and Matroska alike: the stream must be missing
            // from it, not merely empty.
            EXPECT_EQ(probe->Count("audio"), 0);
            EXPECT_NEAR(probe->duration, 12, 0.15);
            // 12 s at 25 per second are 300 pictures. All of them must be there, including those
            // read before it was clear that no sound would come.
            EXPECT_NEAR(double(testsupport::PacketTimes(out, "v:0").size()), 300, 2);
        }
    // Without pictures nothing is left to write: the task fails, saying why.
    Event soundOnly =
        h.RunOne(testsupport::MakeZeroedSoundClip(), "", dir + "/sound.m4a", " -vn -c:a aac");
    // With -vn the sound was the only stream wanted, so leaving it out is no way to finish.
    EXPECT_TRUE(soundOnly.failed);
    EXPECT_EQ(soundOnly.error, "encoder: no audio could be decoded");
    // The failed task must not leave a file under the name it was given.
    EXPECT_TRUE(Files(dir).count("sound.m4a") == 0);
}

const char* kOut =
    " -b:v 300k -b:a 96k -ac 2 -ar 44100 -c:a aac -c:v libx264 -vf \"scale=320:240\"";

// Length, size and pattern go into the name, so clips made with different arguments do not
// collide: Clip(2, 160, 120) is enc_testsrc_2s_160x120.mp4. The tone source is given no frequency
// and uses its default of 440 Hz, which the joining tests listen for.
std::string Clip(int seconds, int w, int h, const std::string& pattern = "testsrc") {
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    std::string d = std::to_string(seconds);
    return MakeMedia(
        "enc_" + pattern + "_" + d + "s_" + size + ".mp4",
        "-f lavfi -i " + pattern + "=d=" + d + ":s=" + size + ":r=25 -f lavfi -i sine=d=" + d +
            ":sample_rate=44100 -ac 2 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
}

// Start(1) allows one task at a time. The order of the hook calls shows that pictures of different
// tasks did not mix, the order of the terminations that tasks ended as they were queued.
TEST(Encoder, TasksOfABatchRunOneAfterAnotherWithStartOne) {
    Harness h;
    std::string dir = testsupport::FreshDir("encoder_sequence");
    std::vector<int> hookOrder;  // task index of each hook call, in call order
    h.encoder.OnVideoOutputHook = [&](media::PHookInfo info) {
        hookOrder.push_back(info->TaskIndex);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(h.Queue(Clip(2, 160, 120), " -ss 0", dir + "/out" + std::to_string(i) + ".mp4",
                          kOut, false, true),
                  i)
            << h.encoder.LastErrorMsg();
    h.encoder.Start(1);
    EXPECT_TRUE(h.encoder.Working());
    h.PumpUntilBatchEnd();
    // An empty list would count as sorted, so a hook that was never called has to be caught first.
    ASSERT_FALSE(hookOrder.empty());
    // A list such as 0, 0, 1, 1, 2 is sorted; a single picture of task 1 among those of task 0, as
    // in 0, 1, 0, would break the order.
    EXPECT_TRUE(std::is_sorted(hookOrder.begin(), hookOrder.end()));
    EXPECT_EQ(std::set<int>(hookOrder.begin(), hookOrder.end()), (std::set<int>{0, 1, 2}));

    // Termination order: 0, 1, 2, then the batch.
    std::vector<int> ends;
    for (const auto& e : h.events)
        if (e.kind == Event::Terminate) ends.push_back(e.task);
    EXPECT_EQ(ends, (std::vector<int>{0, 1, 2, -1}));
    EXPECT_TRUE(h.encoder.Working());  // until the tasks are cleared
    h.encoder.ClearTasks();
    EXPECT_FALSE(h.encoder.Working());
    // Compares the whole listing, so a temporary file left beside the outputs fails as well.
    EXPECT_EQ(Files(dir), (std::set<std::string>{"out0.mp4", "out1.mp4", "out2.mp4"}));
}

// Records the task of each input picture to prove that the tasks overlap in time, then replays the
// event list to check what holds within each task.
TEST(Encoder, StartFiveRunsThreeTasksAtOnceAndReportsInOrder) {
    Harness h;
    std::string dir = testsupport::FreshDir("encoder_parallel");
    std::vector<int> hookOrder;
    h.encoder.OnVideoInputHook = [&](media::PHookInfo info) {
        hookOrder.push_back(info->TaskIndex);
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(h.Queue(Clip(3, 320, 240), " -ss 0", dir + "/out" + std::to_string(i) + ".mp4",
                          kOut, true, false),
                  0);
    // Five is an upper limit; with three tasks queued, all of them may run together.
    h.encoder.Start(5);
    h.PumpUntilBatchEnd();

    // Every task had begun before any other one made its last picture.
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            auto first = std::find(hookOrder.begin(), hookOrder.end(), a) - hookOrder.begin();
            // Gives the ordinary index of the last entry for task b, found from the back. In 0, 1,
            // 0, 2 the last 0 is found at reverse position 1, three steps before rend, so the
            // index is 3 - 1 = 2.
            auto last = hookOrder.rend() - std::find(hookOrder.rbegin(), hookOrder.rend(), b) - 1;
            // Run for every pair, this puts all the first pictures before all the last ones. For a
            // equal to b it asks that the task made more than one picture.
            EXPECT_LT(first, last) << a << " " << b;
        }
    // Per task: progress only before its termination; positions grow; the batch end is last.
    std::set<int> ended;
    std::map<int, int64_t> position;
    for (size_t i = 0; i < h.events.size(); ++i) {
        const Event& e = h.events[i];
        if (e.kind == Event::Progress) {
            EXPECT_FALSE(ended.count(e.task));
            // A task not met yet starts at 0, the value a map gives to a new key.
            EXPECT_GE(e.position, position[e.task]);
            position[e.task] = e.position;
            // Totals are in microseconds, so a clip of 3 s is 3e6.
            EXPECT_NEAR(double(e.total), 3e6, 0.1e6);
        } else {
            // The insertion succeeds once per index, so a second termination of the same task, or
            // of the batch, fails here.
            EXPECT_TRUE(ended.insert(e.task).second);
            if (e.task >= 0) {
                EXPECT_TRUE(e.finished) << e.error;
            } else {
                // Nothing may follow the end of the batch, neither late progress nor another
                // termination.
                EXPECT_EQ(i + 1, h.events.size());
            }
        }
    }
    EXPECT_EQ(ended, (std::set<int>{-1, 0, 1, 2}));
    for (int i = 0; i < 3; ++i) {
        auto p = Probe(dir + "/out" + std::to_string(i) + ".mp4");
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->duration, 3.0, 0.1);
    }
}

TEST(Encoder, StopEndsRunningTasksAndLeavesNoFiles) {
    Harness h;
    std::string dir = testsupport::FreshDir("encoder_stop");
    // Thirty seconds of larger pictures give the tasks enough work to be still running when the
    // stop comes.
    std::string source = Clip(30, 640, 480);
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(h.Queue(source, " -ss 0", dir + "/out" + std::to_string(i) + ".mp4",
                          " -b:v 1000k -c:v libx264 -c:a aac"),
                  0);
    // Two may run at a time, so the third task is still waiting when the batch is stopped.
    h.encoder.Start(2);
    // Wait until both running tasks have reported, then stop them.
    h.PumpUntil([&] {
        std::set<int> seen;
        for (const auto& e : h.events)
            if (e.kind == Event::Progress) seen.insert(e.task);
        // Progress from two different tasks proves that both are really converting; stopping
        // sooner could catch one before it had begun.
        return seen.size() == 2;
    });
    h.encoder.Stop(true);
    h.PumpUntilBatchEnd();
    std::vector<int> ends;
    for (const auto& e : h.events) {
        if (e.kind != Event::Terminate) continue;
        ends.push_back(e.task);
        // A stopped task is neither finished nor failed. Callers tell this third state by both
        // flags being false.
        EXPECT_FALSE(e.finished);
        EXPECT_FALSE(e.failed) << e.error;
    }
    // The two running tasks may end in either order, so the indexes are sorted before comparing,
    // which also moves the batch's -1 to the front.
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<int>{-1, 0, 1}));  // the third never started
    // Stopped tasks take their partly written files with them.
    EXPECT_TRUE(Files(dir).empty());
}

// Joins three parts that differ in size, picture rate and sound: 320x240 and 176x144 at 25 per
// second with a tone, then 640x360 at 30 per second without any.
TEST(Encoder, JoinedInputsOfDifferentSizesPlayThrough) {
    Harness h;
    std::string dir = testsupport::FreshDir("encoder_join");
    media::TInputOptions in;
    in.Options = " -ss 0";
    int task = h.encoder.AddTask(Clip(1, 320, 240), in);
    ASSERT_GE(task, 0) << h.encoder.LastErrorMsg();
    ASSERT_GE(h.encoder.AddInput(task, Clip(2, 176, 144, "smptebars"), in), 0);
    std::string silent = MakeMedia(
        "enc_silent_640x360.mp4",
        "-f lavfi -i testsrc2=d=2:s=640x360:r=30 -pix_fmt yuv420p -c:v libx264 -preset ultrafast");
    ASSERT_GE(h.encoder.AddInput(task, silent, in), 0);
    media::TOutputOptions out;
    out.Options =
        " -b:v 300k -b:a 96k -ac 2 -ar 44100 -r 25 -c:a aac -c:v libx264 -vf \"scale=320:240\"";
    // Marks the task's inputs as parts to be put one after another in the single output.
    out.Join = true;
    ASSERT_GE(h.encoder.SetOutput(task, dir + "/joined.mp4", out), 0) << h.encoder.LastErrorMsg();
    h.encoder.Start(1);
    h.PumpUntilBatchEnd();
    ASSERT_TRUE(h.TerminationOf(task)->finished) << h.TerminationOf(task)->error;
    for (const auto& e : h.events)
        if (e.kind == Event::Progress) {
            // 1 + 2 + 2 s make 5e6 microseconds. Every report must give the sum, not the length of
            // the part being read, or a progress bar would start over at each part.
            EXPECT_NEAR(double(e.total), 5e6, 0.15e6);
        }
    auto p = Probe(dir + "/joined.mp4");
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->duration, 5.0, 0.1);
    const auto* v = p->First("video");
    const auto* a = p->First("audio");
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->width, 320);
    EXPECT_EQ(v->height, 240);
    EXPECT_NEAR(v->duration, 5.0, 0.1);
    EXPECT_NEAR(a->duration, 5.0, 0.1);  // the silent input got silence
    // At the 25 per second asked for, 5 s are 125 pictures, so the 30 per second part has been
    // brought to the common rate.
    EXPECT_NEAR(double(v->frameCount), 125, 2);
}

// Copied subtitles where only the second part has a track: the track is
// kept (it cannot be copied before it opens, so it is converted to its own
// codec), its cue comes at its time after the first part, in its language.
TEST(Encoder, JoinedSubtitlesOfALaterPartAreKept) {
    const std::string first =
        MakeMedia("enc_join_nosubs.mpg",
                  "-f lavfi -i testsrc=d=2:s=320x240:r=25 -f lavfi -i sine=d=2 "
                  "-c:v mpeg2video -c:a mp2");
    const std::string srt = testsupport::MediaText(
        "enc_join_later.srt", "1\n00:00:00,500 --> 00:00:01,500\nLater part\n\n");
    const std::string second =
        MakeMedia("enc_join_later_subs.mkv",
                  "-f lavfi -i testsrc=d=2:s=320x240:r=25 -f lavfi -i sine=d=2 -i " +
                      testsupport::ShellQuote(srt) +
                      " -map 0 -map 1 -map 2 -pix_fmt yuv420p -c:v libx264 "
                      "-preset ultrafast -c:a aac -c:s srt "
                      "-metadata:s:s:0 language=fre");
    const std::string dir = testsupport::FreshDir("enc_join_later_subs");
    Harness h;
    // Subtitles are asked to be copied, although the first part has none from which the track
    // could be set up.
    const auto t = h.RunJoined({first, second}, "", dir + "/joined.mkv",
                               " -c:v libx264 -preset ultrafast -c:a aac -c:s copy -r 25");
    ASSERT_TRUE(t.finished) << t.error;
    auto p = Probe(dir + "/joined.mkv");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Count("subtitle"), 1);
    // An SRT track is called subrip by the tools, so the conversion has kept the codec the track
    // had.
    EXPECT_EQ(p->First("subtitle")->codecName, "subrip");
    EXPECT_EQ(p->First("subtitle")->language, "fre");
    const auto cues = testsupport::PacketTimes(dir + "/joined.mkv", "s:0");
    // Exactly one packet: the cue must be neither lost nor written twice.
    ASSERT_EQ(cues.size(), 1u);
    // 0.5 s into the second part, which starts where the first part's 2 s
    // end, rounded up to its last whole sound frame.
    EXPECT_GE(cues[0], 2.5 - 0.01);
    EXPECT_LE(cues[0], 2.5 + 0.1);
}

// Copied subtitles where each part has a track, of other text codecs: the
// later part's cues are kept too, converted to the first part's codec, and
// the track keeps the first part's language.
TEST(Encoder, JoinedSubtitlesOfOtherCodecsAreAllKept) {
    // Builds a part of 2 s with one cue from 0.5 to 1.5 s. The text always starts out as SRT and
    // is stored in the codec given, so the two parts differ in subtitle codec, words and language
    // only.
    auto part = [](const std::string& name, const std::string& codec, const std::string& text,
                   const std::string& language) {
        const std::string srt = testsupport::MediaText(
            name + ".srt", "1\n00:00:00,500 --> 00:00:01,500\n" + text + "\n\n");
        return MakeMedia(name + ".mkv",
                         "-f lavfi -i testsrc=d=2:s=320x240:r=25 -f lavfi -i sine=d=2 -i " +
                             testsupport::ShellQuote(srt) +
                             " -map 0 -map 1 -map 2 -pix_fmt yuv420p -c:v libx264 "
                             "-preset ultrafast -c:a aac -c:s " +
                             codec + " -metadata:s:s:0 language=" + language);
    };
    const std::string first = part("enc_join_subs_srt", "srt", "First part", "eng");
    const std::string second = part("enc_join_subs_ass", "ass", "Second part", "fre");
    const std::string dir = testsupport::FreshDir("enc_join_subs_codecs");
    Harness h;
    const auto t = h.RunJoined({first, second}, "", dir + "/joined.mkv",
                               " -c:v libx264 -preset ultrafast -c:a aac -c:s copy -r 25");
    ASSERT_TRUE(t.finished) << t.error;
    auto p = Probe(dir + "/joined.mkv");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Count("subtitle"), 1);
    // The first part decides the codec of the joined track, so the ASS cue of the second part has
    // been converted to it.
    EXPECT_EQ(p->First("subtitle")->codecName, "subrip");
    EXPECT_EQ(p->First("subtitle")->language, "eng");
    const auto cues = testsupport::PacketTimes(dir + "/joined.mkv", "s:0");
    ASSERT_EQ(cues.size(), 2u);
    // Each 0.5 s into its part (the second after the first part's 2 s),
    // late by at most the sound's frames the parts begin and end with.
    EXPECT_GE(cues[0], 0.5 - 0.01);
    EXPECT_LE(cues[0], 0.5 + 0.1);
    // 2 s of the first part plus 0.5 s into the second. The upper bound is wider than for the
    // first cue because sound frames at the joint may delay it further.
    EXPECT_GE(cues[1], 2.5 - 0.01);
    EXPECT_LE(cues[1], 2.5 + 0.15);
}

// Sound that starts in a later input: the inputs before it are silence,
// unless the output's -t ends before it.
TEST(Encoder, JoinedSoundAfterSilentInputsKeepsItsPlace) {
    std::string silent = MakeMedia(
        "enc_silent_640x360.mp4",
        "-f lavfi -i testsrc2=d=2:s=640x360:r=30 -pix_fmt yuv420p -c:v libx264 -preset ultrafast");
    const std::string sound = Clip(1, 320, 240);
    struct Case {
        const char* name;
        const char* options;
        double seconds;
        bool audio;
    };
    // The parts last 2, 2 and 1 s, so the sound would begin at 4 s. Uncut, the output has 5 s with
    // sound at its end; cut at 3 s it never gets that far and must declare no sound stream at all.
    for (const Case& c : {Case{"whole", "", 5.0, true}, Case{"cut", " -t 3", 3.0, false}}) {
        SCOPED_TRACE(c.name);
        Harness h;
        std::string dir = testsupport::FreshDir(std::string("encoder_join_late_") + c.name);
        const auto t = h.RunJoined({silent, silent, sound}, "", dir + "/joined.mp4",
                                   std::string(kOut) + " -r 25" + c.options);
        ASSERT_TRUE(t.finished) << t.error;
        auto p = Probe(dir + "/joined.mp4");
        ASSERT_TRUE(p);
        ASSERT_EQ(p->Count("video"), 1);
        ASSERT_EQ(p->Count("audio"), c.audio ? 1 : 0);
        EXPECT_NEAR(p->First("video")->duration, c.seconds, 0.3);
        if (!c.audio) continue;
        EXPECT_NEAR(p->First("audio")->duration, c.seconds, 0.3);
        // Covers 0.2 to 3.8 s, inside the two silent parts. Silence has no pitch, so a result near
        // 0 is expected.
        EXPECT_LT(testsupport::ToneFrequency(dir + "/joined.mp4", 0.2, 3.6), 1.0) << "silence";
        // Covers 4.2 to 4.8 s, inside the last part. If the silence were missing, the tone would
        // have been heard from the start and this stretch would hold none.
        EXPECT_NEAR(testsupport::ToneFrequency(dir + "/joined.mp4", 4.2, 0.6), 440, 440 * 0.03);
    }
}

// A first part whose sound decodes to nothing for longer than the muxer
// waits for it: that part is silent, the next part's sound still follows.
TEST(Encoder, JoinedSoundAfterAPartWhoseSoundFailsArrives) {
    // AAC's packets each reach the decoder, so the wait runs out midway.
    const std::string damaged = testsupport::MakeZeroedSoundClip("aac");
    const std::string sound = Clip(2, 320, 240);
    const std::string dir = testsupport::FreshDir("enc_join_after_damaged_sound");
    Harness h;
    const auto t =
        h.RunJoined({damaged, sound}, "", dir + "/joined.mp4", std::string(kOut) + " -r 25");
    ASSERT_TRUE(t.finished) << t.error;
    // Parts are counted from 1 in the notice. It says "is silence" and not "was left out", because
    // the output keeps its sound stream for the part that follows.
    EXPECT_EQ(t.leftOut,
              "the sound of part 1 (stream 1, aac) is silence: none of it could be decoded");
    auto p = Probe(dir + "/joined.mp4");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Count("video"), 1);
    ASSERT_EQ(p->Count("audio"), 1);
    // 12 s of the damaged clip and 2 s of the good one. The sound has to be as long as the
    // pictures, with silence for all of the first part.
    EXPECT_NEAR(p->First("video")->duration, 14, 0.3);
    EXPECT_NEAR(p->First("audio")->duration, 14, 0.3);
    EXPECT_LT(testsupport::ToneFrequency(dir + "/joined.mp4", 0.5, 11), 1.0) << "silence";
    // From 12.3 to 13.7 s, inside the second part: its tone must come at its own time and not be
    // moved up into the failed stretch.
    EXPECT_NEAR(testsupport::ToneFrequency(dir + "/joined.mp4", 12.3, 1.4), 440, 440 * 0.03);
}

// A joined part without sound before the part with some: its silence
// opens the sound at once, so the output is being written while that part
// is still read, not held whole in memory until the sound comes.
TEST(Encoder, APartWithoutSoundIsWrittenBeforeTheSoundComes) {
    const std::string silent = MakeMedia(
        "enc_silent_640x360.mp4",
        "-f lavfi -i testsrc2=d=2:s=640x360:r=30 -pix_fmt yuv420p -c:v libx264 -preset ultrafast");
    const std::string sound = Clip(1, 320, 240);
    const std::string dir = testsupport::FreshDir("enc_join_silent_written");
    Harness h;
    // Written by the hook on a thread of the encoder and, for the second one, read by the test,
    // hence atomics.
    std::atomic<int> pictures{0};
    std::atomic<bool> writing{false};
    // At the first part's 50th of 60 pictures, the output's file is looked for.
    h.encoder.OnVideoInputHook = [&](media::PHookInfo) {
        // Acts on the 50th picture alone and returns at once for the others. The first part has 2
        // s at 30 per second, so ten of its pictures are still to come.
        if (++pictures != 50) return;
        // Waits inside the hook, holding that picture back until a non-empty file shows up or a
        // minute has passed. An output kept in memory until the sound arrives would let the minute
        // run out.
        writing = testsupport::RunUntil(
            [&] {
                for (const auto& name : testsupport::FileNames(dir))
                    if (name.find(".qvpart") != std::string::npos &&
                        name.find(".qvname") == std::string::npos &&
                        fs::file_size(dir + "/" + name) > 0)
                        return true;
                return false;
            },
            std::chrono::seconds(60));
    };
    media::TInputOptions in;
    const int task = h.encoder.AddTask(silent, in);
    ASSERT_GE(task, 0) << h.encoder.LastErrorMsg();
    ASSERT_GE(h.encoder.AddInput(task, sound, in), 0) << h.encoder.LastErrorMsg();
    media::TOutputOptions out;
    out.Options = std::string(kOut) + " -r 25";
    out.Join = true;
    // Setting the callback is not enough: it is called only for tasks that ask for it, and without
    // this the flag would stay false.
    out.VideoInputHook = true;
    ASSERT_GE(h.encoder.SetOutput(task, dir + "/joined.mp4", out), 0) << h.encoder.LastErrorMsg();
    h.encoder.Start(1);
    h.PumpUntilBatchEnd();
    ASSERT_TRUE(h.TerminationOf(task)->finished) << h.TerminationOf(task)->error;
    EXPECT_TRUE(writing) << "the output was not being written within the first part";
    auto p = Probe(dir + "/joined.mp4");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Count("audio"), 1);
    EXPECT_NEAR(p->First("video")->duration, 3, 0.3);
    EXPECT_NEAR(p->First("audio")->duration, 3, 0.3);
    // The silence opens the sound stream before any real sound is decoded, so its rate has to come
    // from the output options.
    EXPECT_EQ(p->First("audio")->sampleRate, 44100);
    EXPECT_LT(testsupport::ToneFrequency(dir + "/joined.mp4", 0.2, 1.6), 1.0) << "silence";
    // The tone starts after the 2 s of silence; 2.2 to 2.8 s lies inside the second part.
    EXPECT_NEAR(testsupport::ToneFrequency(dir + "/joined.mp4", 2.2, 0.6), 440, 440 * 0.03);
}

TEST(Encoder, HooksChangeThePicture) {
    std::string black = MakeMedia("enc_black.mp4",
                                  "-f lavfi -i color=c=black:d=1:s=160x120:r=25 -pix_fmt yuv420p "
                                  "-c:v libx264 -preset ultrafast");
    // Changes the picture in place. Rows are found by Stride, as they may be longer than the
    // picture, and only Width * 3 bytes of each are touched, three for each pixel.
    auto invert = [](media::PHookInfo info) {
        for (int y = 0; y < info->Height; ++y) {
            uint8_t* row = info->Bits + size_t(y) * info->Stride;
            for (int x = 0; x < info->Width * 3; ++x) row[x] = 255 - row[x];
        }
    };
    // The hooks are tried one at a time, since inverting twice would give back black, 255 - (255 -
    // 0) = 0, and look as if neither had run.
    struct Case {
        bool input, output;
        double luma;  // expected mean of the first picture
    } cases[] = {{false, false, 0}, {true, false, 255}, {false, true, 255}};  // full-range grey
    std::string dir = testsupport::FreshDir("encoder_hooks");
    int n = 0;
    for (const auto& c : cases) {
        Harness h;
        // Both callbacks are set in each case, so the two flags of the task alone decide which one
        // is called. The first case proves that a callback without its flag is not.
        h.encoder.OnVideoInputHook = invert;
        h.encoder.OnVideoOutputHook = invert;
        std::string out = dir + "/hook" + std::to_string(n++) + ".mp4";
        // The scaling puts the two hooks at different sizes: the input hook sees 160x120, the
        // output hook 200x150.
        ASSERT_GE(h.Queue(black, "", out, " -c:v libx264 -b:v 200k -vf \"scale=200:150\"", c.input,
                          c.output),
                  0);
        h.encoder.Start(1);
        h.PumpUntilBatchEnd();
        // The allowance of 6 is for x264 and colour conversion, which need not return exactly 0 or
        // 255.
        EXPECT_NEAR(enctest::FirstFrameLuma(out), c.luma, 6) << c.input << c.output;
    }
}

TEST(Encoder, FailuresCarryTheReason) {
    std::string dir = testsupport::FreshDir("encoder_failures");
    std::string clip = Clip(2, 160, 120);
    // The reason is only a part of the message to look for, so the wording around it may change.
    struct Case {
        const char* what;
        std::string input, output, options;
        const char* reason;
    } cases[] = {
        {"missing input", dir + "/nothing.mp4", dir + "/a.mp4", kOut, "No such file"},
        {"unknown option", clip, dir + "/b.mp4", " -b:v 300k -frobnicate 1", "-frobnicate"},
        {"missing encoder", clip, dir + "/c.mp4", " -c:v nosuchcodec", "nosuchcodec"},
        {"unknown format", clip, dir + "/d.unknownext", "", "output format"},
        {"missing folder", clip, dir + "/no/such/folder/e.mp4", kOut, "does not exist"},
        {"bad filter", clip, dir + "/f.mp4", " -vf \"scale=nonsense\"", "filter"},
    };
    Harness h;
    for (const auto& c : cases) {
        // Starts each case with an empty queue, so that the count checked below speaks for this
        // case alone.
        h.encoder.ClearTasks();
        EXPECT_EQ(h.Queue(c.input, "", c.output, c.options), -1) << c.what;
        EXPECT_NE(h.encoder.LastErrorMsg().find(c.reason), std::string::npos)
            << c.what << ": " << h.encoder.LastErrorMsg();
        // An unreadable input never becomes a task; for the cases with a bad output, the harness
        // has removed the task it had already added.
        EXPECT_EQ(h.encoder.TasksCount(), 0);
    }
    // Every case is refused before anything runs, so not even an empty output may have been
    // created.
    EXPECT_TRUE(Files(dir).empty());
}

TEST(Encoder, FailuresWhileRunningEndTheTaskAndTheOthersGoOn) {
    std::string dir = testsupport::FreshDir("encoder_runfail");
    std::string clip = Clip(2, 160, 120);
    Harness h;
    // The folder has to exist while queueing, as an output in a missing folder is refused right
    // there.
    fs::create_directories(dir + "/gone");
    ASSERT_EQ(h.Queue(clip, "", dir + "/gone/a.mp4", kOut), 0);
    // Every write to /dev/full fails for want of space. The name has no extension to tell the
    // format, so -f mp4 does, and a fragmented file lets the muxer write without seeking back.
    ASSERT_EQ(
        h.Queue(clip, "", "/dev/full", " -f mp4 -c:v libx264 -c:a aac -movflags frag_keyframe"), 1)
        << h.encoder.LastErrorMsg();
    ASSERT_EQ(h.Queue(clip, "", dir + "/ok.mp4", kOut), 2);
    fs::remove_all(dir + "/gone");  // the folder vanishes after queueing
    h.encoder.Start(1);
    h.PumpUntilBatchEnd();
    const Event* gone = h.TerminationOf(0);
    const Event* full = h.TerminationOf(1);
    const Event* ok = h.TerminationOf(2);
    ASSERT_TRUE(gone && full && ok);
    EXPECT_TRUE(gone->failed);
    EXPECT_FALSE(gone->finished);
    // The folder was there when the task was queued, so the cause can only show up when the
    // running task opens its file.
    EXPECT_NE(gone->error.find("No such file"), std::string::npos) << gone->error;
    EXPECT_TRUE(full->failed);
    EXPECT_NE(full->error.find("No space left"), std::string::npos) << full->error;
    // Two tasks failing before it do not end the batch: the third still runs to its end.
    EXPECT_TRUE(ok->finished) << ok->error;
    // The second listing in one: the finished file is there and the failed tasks left nothing
    // beside it.
    EXPECT_EQ(Files(dir), (std::set<std::string>{"ok.mp4"}));
    // The task keeps the output name it was given, also after failing.
    EXPECT_EQ(h.encoder.TaskOutputOptions(1).FileName, "/dev/full");
}

// Checks the queue's bookkeeping, the priorities its threads run at, and that the queue cannot be
// changed while a batch is running.
TEST(Encoder, QueueOperations) {
    Harness h;
    std::string dir = testsupport::FreshDir("encoder_queue");
    std::string clip = Clip(2, 160, 120);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(h.Queue(clip, "", dir + "/q" + std::to_string(i) + ".mp4", kOut, false, true), i);
    // The encoder's threads run at the chosen priority, the filter thread
    // that calls the hooks below it.
    std::set<int> hookNice, encoderNice;
    h.encoder.OnVideoOutputHook = [&](media::PHookInfo) {
        // On Linux each thread has its own nice value, so the thread's own ID is passed rather
        // than the process's.
        hookNice.insert(getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))));
        // Each entry here is one thread of this process, and its comm file holds the thread's
        // name, by which the encoding threads are picked out.
        for (const auto& task : fs::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name != "qv-encode") continue;
            // -1 is a valid nice value as well as the mark of an error, so only errno can tell
            // them apart. A thread may end between being listed and being asked, and is then
            // passed over.
            errno = 0;
            int nice = getpriority(PRIO_PROCESS,
                                   static_cast<id_t>(std::stol(task.path().filename().string())));
            if (errno == 0) encoderNice.insert(nice);
        }
    };
    EXPECT_EQ(h.encoder.TasksCount(), 3);
    h.encoder.RemoveTask(1);
    EXPECT_EQ(h.encoder.TasksCount(), 2);
    // Removing task 1 moves the one behind it down: what was queued as q2 now has index 1.
    EXPECT_EQ(h.encoder.TaskOutputOptions(1).FileName, dir + "/q2.mp4");
    EXPECT_EQ(h.encoder.TaskOutputOptions(1).Options, kOut);
    // Set before Start, so the threads of the batch below run with it.
    h.encoder.SetThreadPriority(media::TThreadPriority::Lower);
    EXPECT_EQ(h.encoder.ThreadPriority(), media::TThreadPriority::Lower);
    h.encoder.Start(2);
    media::TInputOptions in;
    // Adding or removing would shift the indexes that running tasks report, and is answered with
    // an exception and not with -1.
    EXPECT_THROW(h.encoder.AddTask(clip, in), std::logic_error);
    EXPECT_THROW(h.encoder.RemoveTask(0), std::logic_error);
    h.PumpUntilBatchEnd();
    EXPECT_TRUE(h.TerminationOf(0)->finished);
    EXPECT_TRUE(h.TerminationOf(1)->finished);
    // A set with a single member: every encoding thread seen, at every hook call, had this value.
    EXPECT_EQ(encoderNice, std::set<int>{10});  // "Lower" runs at nice 10
    // 19 is the lowest priority Linux offers, so the thread calling the hooks gives way to the
    // encoding threads.
    EXPECT_EQ(hookNice, std::set<int>{19});
    h.encoder.ClearTasks();
    EXPECT_EQ(h.encoder.TasksCount(), 0);
    // The calls that threw above leave no message behind once the queue is cleared.
    EXPECT_EQ(h.encoder.LastErrorMsg(), "");
}

}  // namespace

namespace {

// "-target dvd" without a norm: where the tool's look at the time base finds
// none, the source's frame rate decides (25 -> PAL, 29.97 -> NTSC).
TEST(Encoder, TargetWithoutNormFollowsTheSourceRate) {
    std::string dir = testsupport::FreshDir("encoder_target_norm");
    // 30000/1001 is 29.97 per second. Size, length and codecs match the 25 per second clip, so the
    // rate alone can lead to a different norm.
    std::string ntscSource =
        MakeMedia("enc_ntsc.mp4",
                  "-f lavfi -i testsrc=d=1:s=320x240:r=30000/1001 -f lavfi -i sine=d=1 "
                  "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -c:a aac");
    struct Case {
        std::string source;
        int height;
    } cases[] = {{Clip(1, 320, 240), 576}, {ntscSource, 480}};
    int n = 0;
    for (const auto& c : cases) {
        Harness h;
        std::string out = dir + "/dvd" + std::to_string(n++) + ".mpg";
        // No size, codec or norm is given; the target has to supply them all.
        Event end = h.RunOne(c.source, "", out, " -target dvd -t 1");
        ASSERT_TRUE(end.finished) << end.error;
        auto p = Probe(out);
        ASSERT_TRUE(p && p->First("video"));
        EXPECT_EQ(p->First("video")->width, 720);
        // Both norms are 720 wide on a DVD, so the height tells them apart: 576 lines for PAL, 480
        // for NTSC.
        EXPECT_EQ(p->First("video")->height, c.height);
    }
}

}  // namespace
