// The completion actions reach the right desktop and power calls, and the
// output folder follows the stored setting and its defaults.
#include "conversion/completion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/conversion/fakes.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;
using namespace runtest;

namespace {

// One completion action with the calls it must cause. The vectors hold the fakes' notes in the
// order expected, and `closes` counts runs of the close callback. "reveal" is a shorthand, since
// the full path is known only once the test has its folder.
struct ActionCase {
    int action;
    std::vector<std::string> files;
    std::vector<std::string> power;
    int closes;
};

class Completion : public ::testing::TestWithParam<ActionCase> {};

TEST_P(Completion, ReachesItsInterfaces) {
    const ActionCase& c = GetParam();
    const std::string dir = testsupport::FreshDir("completion_" + std::to_string(c.action));
    const std::string last = dir + "/last.mp4";
    // Opening for writing creates an empty file. It has to exist, because a missing last file
    // makes the folder be opened instead of the file revealed.
    std::FILE* f = std::fopen(last.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);

    FakeFiles files;
    FakePower power;
    int closes = 0;
    TCompletionPorts ports{&files, &power, [&] { ++closes; }, {}};
    CarryOutCompletion(c.action, dir + "/", last, ports);

    std::vector<std::string> expectedFiles;
    for (const auto& call : c.files)
        expectedFiles.push_back(call == "reveal" ? "reveal " + last : call);
    EXPECT_EQ(files.calls, expectedFiles);
    EXPECT_EQ(power.calls, c.power);
    EXPECT_EQ(closes, c.closes);
}

// 6 and -1 go in as bare numbers and must cause no call at all, just like kNoAction.
INSTANTIATE_TEST_SUITE_P(
    Actions, Completion,
    ::testing::Values(ActionCase{kNoAction, {}, {}, 0}, ActionCase{kExit, {}, {}, 1},
                      ActionCase{kOpenDestinationFolder, {"reveal"}, {}, 0},
                      ActionCase{kExitAndOpenDestinationFolder, {"reveal"}, {}, 1},
                      ActionCase{kRestartComputer, {}, {"reboot"}, 0},
                      ActionCase{kShutDown, {}, {"poweroff"}, 0}, ActionCase{6, {}, {}, 0},
                      ActionCase{-1, {}, {}, 0}));

// Where no file manager takes the request, the user is told, with the path.
TEST(OpenOutputFolder, NoFileManagerIsReportedWithThePath) {
    const std::string dir = testsupport::FreshDir("completion_nofm") + "/";
    for (int action : {kOpenDestinationFolder, kExitAndOpenDestinationFolder, kNoAction}) {
        FakeFiles files;
        // Both folder calls now answer false, though the fake still notes them.
        files.present = false;
        std::vector<std::string> told;
        // None of these three actions touches the power port, so it can be null here.
        TCompletionPorts ports{
            &files, nullptr, [] {},
            [&](const std::string& folder) { told.push_back(FolderNotShownMessage(folder)); }};
        CarryOutCompletion(action, dir, "", ports);
        if (action == kNoAction) {
            EXPECT_TRUE(told.empty());
            continue;
        }
        ASSERT_EQ(told.size(), 1u) << action;
        // `dir` ends in a slash, so the message must quote the path with that slash inside the
        // quotation marks.
        EXPECT_NE(told[0].find("\"" + dir + "\""), std::string::npos) << told[0];
    }
}

TEST(OpenOutputFolder, SelectsTheLastFileOnlyWhileItExists) {
    const std::string dir = testsupport::FreshDir("completion_open");
    const std::string existing = dir + "/done.mp4";
    std::FILE* f = std::fopen(existing.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    struct Case {
        std::string last;
        std::string expected;
    } cases[] = {
        {"", "open " + dir + "/"},
        {existing, "reveal " + existing},
        {dir + "/gone.mp4", "open " + dir + "/"},
        {dir, "open " + dir + "/"},  // a folder is no written file
    };
    // Each case starts with fresh notes, and comparing the whole list also rules out a second
    // call, such as a reveal followed by an open.
    for (const auto& c : cases) {
        FakeFiles files;
        OpenOutputFolder(files, dir + "/", c.last);
        EXPECT_EQ(files.calls, std::vector<std::string>{c.expected}) << c.last;
    }
}

}  // namespace
