/*
 * Checks the typed settings kept in Se001.ini: their defaults, their stored forms and the folder
 * the file lives in. Values are set through one Settings object and read through a second one, so
 * they must have passed through the file. Where the program folder is read-only the file belongs
 * in the user's configuration folder; that case runs in a forked child without root's rights, and
 * the parent then inspects the files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "settings/settings.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

// dir ends with a slash because the tests append file names to it directly and compare it with the
// folders Settings returns.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            testsupport::FreshDir(std::string("settings_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "/";
    }
    std::string dir;
};

TEST_F(SettingsTest, NoFileGivesEveryDefault) {
    Settings s(dir);
    EXPECT_EQ(s.Snap(), "JPEG");
    // Neither subfolder exists in the fresh folder, so both directories fall back to the program
    // folder itself.
    EXPECT_EQ(s.SnapDir(), dir);
    EXPECT_EQ(s.OutputDir(), dir);
    EXPECT_EQ(s.MergeTip(), "0");
    EXPECT_FALSE(s.LoadDVDTip());
    EXPECT_TRUE(s.LoadDVDMode());
    EXPECT_EQ(s.SoundFile(), dir + "Complete.wav");
    EXPECT_TRUE(s.Sound());
    EXPECT_EQ(s.BatchCount(), "5");
    EXPECT_EQ(s.ThreadMode(), 3);
    EXPECT_TRUE(s.Updata());
    EXPECT_EQ(s.Autoupdata(), 1);
    EXPECT_EQ(s.DefaultProfile(), 0);
    // Slots count from 1 to kRecentSlots, and -1 stands for an empty one, since 0 is a possible
    // value.
    for (int slot = 1; slot <= Settings::kRecentSlots; ++slot) EXPECT_EQ(s.Recent(slot), -1);
    EXPECT_FALSE(fs::exists(dir + "Se001.ini"));
}

TEST_F(SettingsTest, FolderDefaultsUseTheSubfoldersWhenTheyExist) {
    // Made before Settings is constructed, so the test holds whether the folders are looked up
    // then or on each call.
    fs::create_directories(dir + "OutputVideo");
    fs::create_directories(dir + "OutputPicture");
    Settings s(dir);
    EXPECT_EQ(s.OutputDir(), dir + "OutputVideo/");
    EXPECT_EQ(s.SnapDir(), dir + "OutputPicture/");
}

TEST_F(SettingsTest, ValuesRoundTripWithTheirStoredForms) {
    Settings s(dir);
    // Each value set here differs from its default, so a lost write cannot pass unnoticed.
    // ThreadMode 0 also shows that a stored zero is not taken for a missing entry.
    s.SetSnap("BMP");
    s.SetLoadDVDTip(true);
    s.SetLoadDVDMode(false);
    s.SetSound(false);
    s.SetBatchCount("8");
    s.SetThreadMode(0);
    s.SetAutoupdata(2);
    s.SetDefaultProfile(17);
    s.SetRecent(1, 7);
    s.SetRecent(16, 3);
    s.SetLastClick("Apple", 17);
    s.SetMergeTip("1");

    Settings again(dir);
    EXPECT_EQ(again.Snap(), "BMP");
    EXPECT_TRUE(again.LoadDVDTip());
    EXPECT_FALSE(again.LoadDVDMode());
    EXPECT_FALSE(again.Sound());
    EXPECT_EQ(again.BatchCount(), "8");
    EXPECT_EQ(again.ThreadMode(), 0);
    EXPECT_EQ(again.Autoupdata(), 2);
    EXPECT_EQ(again.DefaultProfile(), 17);
    EXPECT_EQ(again.Recent(1), 7);
    EXPECT_EQ(again.Recent(16), 3);
    EXPECT_EQ(again.Recent(2), -1);
    EXPECT_EQ(again.MergeTip(), "1");
    // Reads the file without Settings to fix the stored form: booleans are "1" and "0", and the
    // last click is split into Root and Subitem.
    IniFile raw(dir + "Se001.ini");
    EXPECT_EQ(raw.ReadString("Setup", "LoadDVDTip", ""), "1");
    EXPECT_EQ(raw.ReadString("Setup", "Sound", ""), "0");
    EXPECT_EQ(raw.ReadString("LastClick", "Root", ""), "Apple");
    EXPECT_EQ(raw.ReadInteger("LastClick", "Subitem", -1), 17);
}

}  // namespace

namespace {

// Runs `body` as a user who cannot write a folder made read-only: the test's
// own user, or "nobody" when the tests run as root (who writes anywhere).
// Returns the child's exit status; the test judges the files afterwards.
int AsUserWithoutOverride(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        // The group goes first, because after setuid the process may no longer change it. Status
        // 90 tells a failed switch from the results of body.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        // _exit ends the child here, without running the parent's exit handlers or flushing its
        // copied buffers, and keeps it from returning into the test runner.
        _exit(body());
    }
    int status = 0;
    // The pid is checked first, since waitpid(-1) would wait for any child. A failed fork, a
    // failed wait and death by signal all give -1.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(SettingsTest, AReadOnlyProgramFolderKeepsTheSettingsInTheUsersConfigFolder) {
    struct Case {
        const char* what;
        bool readOnly;
        bool xdgSet;         // XDG_CONFIG_HOME given, else only HOME
        bool besideProgram;  // where the file must be
    } cases[] = {
        {"writable folder", false, true, true},
        {"read-only folder", true, true, false},
        {"read-only folder, no XDG_CONFIG_HOME", true, false, false},
    };
    // "nobody" may not reach the build tree; /tmp it always can.
    std::string base = dir;
    if (geteuid() == 0) {
        char name[] = "/tmp/qv-settings-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        base = std::string(name) + "/";
        // mkdtemp makes the folder 0700, which would keep "nobody" from passing through it.
        ASSERT_EQ(chmod(name, 0755), 0);
    }
    int n = 0;
    for (const auto& c : cases) {
        const std::string root = base + "case" + std::to_string(n++) + "/";
        const std::string program = root + "program/";
        const std::string home = root + "home";
        // Without XDG_CONFIG_HOME the configuration folder is .config under HOME.
        const std::string config = c.xdgSet ? root + "config" : home + "/.config";
        fs::create_directories(program);
        fs::create_directories(config);
        fs::create_directories(home);
        if (geteuid() == 0) {
            // The folders "nobody" works in.
            for (const std::string& d : {root, program, home, config})
                ASSERT_EQ(chown(d.c_str(), 65534, 65534), 0) << d;
        }
        // Done last, once the folders exist and have their owner. 0555 still allows reading and
        // entering, but no new file.
        if (c.readOnly) fs::permissions(program, fs::perms(0555));
        // The environment is changed inside the child, so the next case and the test itself keep
        // theirs. Status 0 means the values came back, 1 that they differed and 2 that an
        // exception was thrown.
        const int status = AsUserWithoutOverride([&] {
            if (c.xdgSet)
                setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            else
                unsetenv("XDG_CONFIG_HOME");
            setenv("HOME", home.c_str(), 1);
            try {
                Settings s(program);
                s.SetSnap("BMP");
                s.SetBatchCount("7");
                s.SetRecent(3, 42);
                Settings again(program);
                return again.Snap() == "BMP" && again.BatchCount() == "7" && again.Recent(3) == 42
                           ? 0
                           : 1;
            } catch (const std::exception&) {
                return 2;
            }
        });
        // Restored before the assertion, which may leave the test, so that the folder can be
        // removed later.
        fs::permissions(program, fs::perms(0755));
        ASSERT_EQ(status, 0) << c.what;
        const std::string beside = program + "Se001.ini";
        const std::string user = config + "/Qovinta/Se001.ini";
        // The file must be in exactly one of the two places; a copy in both fails as well.
        EXPECT_EQ(fs::exists(beside), c.besideProgram) << c.what;
        EXPECT_EQ(fs::exists(user), !c.besideProgram) << c.what;
        // The same keys in the same form wherever the file is.
        const std::string text = ReadText(c.besideProgram ? beside : user);
        EXPECT_NE(text.find("[Setup]"), std::string::npos) << c.what;
        EXPECT_NE(text.find("Snap=BMP"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find("BatchCount=7"), std::string::npos) << c.what;
        EXPECT_NE(text.find("[ProFiles]"), std::string::npos) << c.what;
        EXPECT_NE(text.find("Recent_3=42"), std::string::npos) << c.what;
    }
    // Only the folder made under /tmp is removed here; without root, base is the fixture's own
    // folder.
    if (base != dir) fs::remove_all(base);
}

TEST_F(SettingsTest, AMissingProgramFolderIsNotMistakenForAReadOnlyOne) {
    // Writes fail there as before, naming the file beside the program.
    EXPECT_EQ(SettingsFilePath(dir + "missing/"), dir + "missing/Se001.ini");
    // An existing writable folder gives the same kind of path, so the missing one above gets no
    // special place.
    EXPECT_EQ(SettingsFilePath(dir), dir + "Se001.ini");
}
