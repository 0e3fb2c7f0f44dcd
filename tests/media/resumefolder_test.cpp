// The folder of a long output's finished spans: kept for a run that goes on
// with the same output and options, cleared away when no run can.
#include "media/resumefolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "media/partfile.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

// Builds evenly laid spans whose numbers agree with each other: 250 pictures at a step of 40000 µs
// last 10000000 µs, so span 1 is {250, 250, 10000000, 10000000}. The LL keeps the start times out
// of int arithmetic, which would overflow from i = 215.
media::ResumeManifest Manifest(const std::string& output, const std::string& key, int spans = 3) {
    media::ResumeManifest m{output, key, 40000, {}};
    for (int i = 0; i < spans; ++i) m.spans.push_back({i * 250, 250, i * 10'000'000LL, 10'000'000});
    return m;
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// caller's next step. A file already there is replaced.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sets the access and modification times back alike. The ASSERT leaves only this helper, so a
// caller runs on after a failed call, though the test is marked failed.
void Age(const std::string& path, int days) {
    const struct timespec when[2] = {{std::time(nullptr) - days * 86400L, 0},
                                     {std::time(nullptr) - days * 86400L, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW), 0) << path;
}

const std::string kKey = "0123456789abcdef";
const std::string kOther = "fedcba9876543210";

}  // namespace

TEST(ResumeFolder, ManifestReadsBackAndRefusesDamage) {
    // The newline and the percent sign in the path must come through the text form unchanged.
    const media::ResumeManifest m = Manifest("/videos/a\nb%c.mp4", kKey);
    const std::string text = media::ManifestText(m);
    const auto back = media::ReadManifest(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->output, m.output);
    EXPECT_EQ(back->key, m.key);
    EXPECT_EQ(back->stepUs, m.stepUs);
    EXPECT_EQ(back->spans, m.spans);
    // Cut short anywhere, or with a word changed, it is no manifest.
    for (size_t cut : {size_t{0}, size_t{10}, text.size() / 2, text.size() - 4})
        EXPECT_FALSE(media::ReadManifest(text.substr(0, cut))) << cut;
    std::string changed = text;
    // Announces one span more than the three listed, at the same text length. Should the wording
    // "spans 3" ever change, find gives npos and replace throws out_of_range.
    changed.replace(changed.find("spans 3"), 7, "spans 4");
    EXPECT_FALSE(media::ReadManifest(changed));
}

TEST(ResumeFolder, NameIsStableAndFitsTheFileSystem) {
    EXPECT_EQ(media::ResumeFolderPath("/v/film.mp4", kKey), "/v/film.mp4.qvresume-" + kKey);
    EXPECT_EQ(media::ResumeFolderKey("film.mp4.qvresume-" + kKey), kKey);
    EXPECT_FALSE(media::ResumeFolderKey("film.mp4.qvresume-0123"));
    EXPECT_FALSE(media::ResumeFolderKey("film.mp4.qvresume-0123456789ABCDEF"));
    // Uncut, the name would be 304 characters plus 10 for ".qvresume-" and 16 for the key: 330,
    // over the usual limit of 255 bytes. The shortening must spare the key at the end, as it is
    // read back from the name.
    const std::string longName(300, 'x');
    const std::string path = media::ResumeFolderPath("/v/" + longName + ".mp4", kKey);
    EXPECT_LE(fs::path(path).filename().string().size(), 255u);
    EXPECT_EQ(media::ResumeFolderKey(fs::path(path).filename().string()), kKey);
    EXPECT_NE(media::HashHex("a"), media::HashHex("b"));
    EXPECT_EQ(media::HashHex("a"), media::HashHex("a"));
}

TEST(ResumeFolder, GoesOnOnlyWithTheSameManifest) {
    const std::string dir = testsupport::FreshDir("resume_folder_goon");
    const std::string out = dir + "/film.mp4";
    std::string path, half;
    {
        // The block ends this object's hold on the folder; path and half are declared outside it
        // because the checks below outlive it.
        media::ResumeFolder first(Manifest(out, kKey), false);
        path = first.Path();
        Write(first.SpanPath(0), "finished");
        half = media::PartFilePath(first.SpanPath(1), {{12345, 1}, 3, 0});
        Write(half, "half");
        Write(path + "/passlog1-0.log", "a pass log");
    }
    ASSERT_TRUE(fs::is_directory(path)) << "a run that did not complete leaves it";
    {
        media::ResumeFolder again(Manifest(out, kKey), true);
        // Plain text passes here, so it is the file at SpanPath that counts, not whether it holds
        // playable media.
        EXPECT_TRUE(again.Finished(0));
        EXPECT_FALSE(again.Finished(1));
        EXPECT_FALSE(fs::exists(half)) << "what a killed run left of its span goes";
        EXPECT_TRUE(fs::exists(path + "/passlog1-0.log")) << "what it finished stays";
        // While held, no other run takes it.
        EXPECT_THROW(media::ResumeFolder(Manifest(out, kKey), true), std::runtime_error);
        EXPECT_TRUE(media::RemoveStaleResumeFolders(dir).empty());
    }
    {
        // Other spans (another source): afresh.
        media::ResumeFolder other(Manifest(out, kKey, 4), true);
        // Same output and key, so the same folder, but four spans instead of three: even span 0,
        // whose own entry is unchanged, is dropped.
        EXPECT_FALSE(other.Finished(0));
        Write(other.SpanPath(0), "finished");
    }
    {
        // Without going on: afresh, too.
        media::ResumeFolder fresh(Manifest(out, kKey, 4), false);
        // The manifest equals the one of the block before, so only the false argument accounts for
        // the fresh start.
        EXPECT_FALSE(fresh.Finished(0));
        EXPECT_FALSE(fs::exists(fresh.SpanPath(0)));
    }
    {
        // Other options: the old folder goes, the new one is made.
        media::ResumeFolder changed(Manifest(out, kOther), true);
        // Another key means another folder name, so the constructor has to clear the output's
        // earlier folder besides making its own.
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(fs::is_directory(changed.Path()));
        changed.Complete();
        EXPECT_FALSE(fs::exists(changed.Path())) << "a normal end removes it";
    }
    EXPECT_TRUE(testsupport::FileNames(dir).empty());
}

// One state of a folder before the clean-up and the expected outcome. A held lock outweighs the
// rest: "held_by_a_run" mismatches and is past its days, yet stays.
struct CleanCase {
    const char* name;
    bool manifest;     // a manifest that reads
    // Without a manifest this has no effect.
    bool matching;     // ... and matches the folder's name
    int ageDays;       // of the folder and its manifest
    bool outputNewer;  // the output exists, newer than the manifest
    bool held;         // a run holds the lock
    bool removed;
};

class ResumeClean : public ::testing::TestWithParam<CleanCase> {};

TEST_P(ResumeClean, RemovesOnlyWhatNoRunCanGoOnWith) {
    const CleanCase& c = GetParam();
    const std::string dir = testsupport::FreshDir(std::string("resume_clean_") + c.name);
    const std::string out = dir + "/film.mp4";
    const std::string folder = media::ResumeFolderPath(out, kKey);
    fs::create_directory(folder);
    Write(folder + "/span0.mp4", "finished");
    // The mismatching manifest is sound in itself, but names other.mp4, whose folder would be
    // called something else.
    if (c.manifest)
        Write(folder + "/manifest",
              media::ManifestText(Manifest(c.matching ? out : dir + "/other.mp4", kKey)));
    int lock = -1;
    if (c.held) {
        lock = open((folder + "/lock").c_str(), O_RDWR | O_CREAT, 0644);
        // An flock belongs to the open file description, so it also shuts out a second open of the
        // file within this same process. It lasts until the close at the end.
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
    }
    if (c.outputNewer) Write(out, "the finished film");
    // Ageing comes after the writes, since creating a file in the folder renews the folder's own
    // time. The output keeps the present time, which makes it newer than a manifest set back a
    // day.
    if (c.ageDays > 0) {
        if (c.manifest) Age(folder + "/manifest", c.ageDays);
        Age(folder, c.ageDays);
    }
    // Not ours: left alone whatever it holds.
    fs::create_directory(dir + "/film.mp4.qvresume-notahash");
    const std::vector<std::string> removed = media::RemoveStaleResumeFolders(dir);
    EXPECT_EQ(!fs::exists(folder), c.removed);
    // The returned list must agree with the disk; the "notahash" folder would raise the count if
    // it were taken.
    EXPECT_EQ(removed.size(), c.removed ? 1u : 0u);
    EXPECT_TRUE(fs::is_directory(dir + "/film.mp4.qvresume-notahash"));
    if (lock >= 0) close(lock);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeClean,
    ::testing::Values(
        CleanCase{"matching", true, true, 0, false, false, false},
        CleanCase{"matching_old", true, true, media::kResumeKeepDays + 1, false, false, true},
        CleanCase{"matching_almost_old", true, true, media::kResumeKeepDays - 1, false, false,
                  false},
        CleanCase{"mismatching", true, false, 0, false, false, true},
        CleanCase{"no_manifest_being_made", false, false, 0, false, false, false},
        CleanCase{"no_manifest_left", false, false, 1, false, false, true},
        CleanCase{"output_finished", true, true, 1, true, false, true},
        CleanCase{"held_by_a_run", true, false, media::kResumeKeepDays + 1, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });
