// The CPUs the media layer counts and keeps to: cgroup quotas read from a
// made-up cgroup tree, the affinity mask, and x265's pools kept inside it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/threads.h"
#include "tests/media/encoder_harness.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

struct CgroupFile {
    std::string path;  // under the fake root
    std::string text;
};

struct QuotaCase {
    const char* name;
    std::vector<CgroupFile> files;
    std::string selfCgroup;
    int expected;
};

std::string FakeRoot(const std::string& name, const std::vector<CgroupFile>& files) {
    const std::string root = testsupport::FreshDir("cgroup_" + name);
    for (const auto& f : files) {
        fs::create_directories(fs::path(root + "/" + f.path).parent_path());
        std::ofstream(root + "/" + f.path) << f.text;
    }
    return root;
}

TEST(UsableProcessors, CgroupQuotaIsRead) {
    const std::vector<QuotaCase> cases = {
        {"v2_no_quota", {{"app/cpu.max", "max 100000\n"}}, "0::/app\n", 0},
        {"v2_one_and_a_half_rounds_up", {{"app/cpu.max", "150000 100000\n"}}, "0::/app\n", 2},
        {"v2_whole", {{"app/cpu.max", "400000 100000\n"}}, "0::/app\n", 4},
        {"v2_tiny_quota_is_one", {{"app/cpu.max", "1000 100000\n"}}, "0::/app\n", 1},
        {"v2_parent_is_tighter",
         {{"a/cpu.max", "200000 100000\n"}, {"a/b/cpu.max", "max 100000\n"}},
         "0::/a/b\n",
         2},
        {"v2_child_is_tighter",
         {{"a/cpu.max", "800000 100000\n"}, {"a/b/cpu.max", "300000 100000\n"}},
         "0::/a/b\n",
         3},
        {"v2_container_root", {{"cpu.max", "250000 100000\n"}}, "0::/\n", 3},
        {"v2_no_file", {{"app/cgroup.procs", "1\n"}}, "0::/app\n", 0},
        {"v2_garbage", {{"app/cpu.max", "lots\n"}}, "0::/app\n", 0},
        {"v1_quota",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n"},
          {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         "4:memory:/job\n2:cpu,cpuacct:/job\n",
         3},
        {"v1_unlimited",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n"},
          {"cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         "2:cpu,cpuacct:/job\n",
         0},
        {"v1_cpu_alone",
         {{"cpu/job/cpu.cfs_quota_us", "50000\n"}, {"cpu/job/cpu.cfs_period_us", "100000\n"}},
         "3:cpuacct:/\n1:cpu:/job\n",
         1},
        {"v1_cpuset_is_not_cpu",
         {{"cpuset/job/cpu.cfs_quota_us", "50000\n"}, {"cpuset/job/cpu.cfs_period_us", "100000\n"}},
         "3:cpuset:/job\n",
         0},
        {"no_lines", {}, "", 0},
    };
    for (const auto& c : cases) {
        const std::string root = FakeRoot(c.name, c.files);
        EXPECT_EQ(media::CgroupCpuLimit(root, c.selfCgroup), c.expected) << c.name;
    }
}

// Runs `body` with the calling thread (and the threads it starts) kept to
// the first CPU it may use, then gives the thread its set back.
template <typename Body>
void OnOneCpu(Body body) {
    cpu_set_t was;
    ASSERT_EQ(sched_getaffinity(0, sizeof was, &was), 0);
    int first = 0;
    while (!CPU_ISSET(first, &was)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    body();
    sched_setaffinity(0, sizeof was, &was);
}

TEST(UsableProcessors, FollowTheAffinityMask) {
    const int all = media::UsableProcessors();
    EXPECT_GE(all, 1);
    OnOneCpu([] { EXPECT_EQ(media::UsableProcessors(), 1); });
    EXPECT_EQ(media::UsableProcessors(), all);
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// x265 pins its pool threads to their whole NUMA node as they start; the
// encoder gives them back the task's set, so one CPU given is one CPU used:
// the process's processor time cannot outgrow the wall time.
TEST(UsableProcessors, X265StaysInsideTheSet) {
    const std::string clip =
        testsupport::MakeMedia("threads_x265_src.mp4",
                               "-f lavfi -i testsrc2=size=640x360:rate=25:duration=8 "
                               "-pix_fmt yuv420p -c:v libx264 -preset ultrafast");
    const std::string out = testsupport::FreshDir("threads_x265") + "/out.mkv";
    OnOneCpu([&] {
        enctest::Harness h;
        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        enctest::Event end = h.RunOne(
            clip, "", out, "-c:v libx265 -preset faster -x265-params log-level=error:pools=4 -an");
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        ASSERT_TRUE(end.finished) << end.error;
        // The encode's first packet comes after x265's look-ahead, so some
        // work happens before the threads are brought back: a small margin.
        EXPECT_LE(cpu, wall * 1.15 + 0.2) << "processor " << cpu << " s in " << wall << " s";
    });
    std::string frames;
    testsupport::RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames -of csv=p=0 " +
            testsupport::ShellQuote(out),
        &frames);
    EXPECT_EQ(std::stoi(frames), 200);
}

}  // namespace
