// Opening a folder in the desktop's file manager, where none answers on the
// session bus: xdg-open's verdict is the answer, so a failure can be told.
#include "platform/filemanager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

QCoreApplication& App() {
    // No session bus: the file manager can only be reached through xdg-open.
    static const bool noBus = setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1) == 0;
    (void)noBus;
    static int argc = 1;
    static char name[] = "filemanager_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Puts an xdg-open of the test's own first on PATH (none when `exitCode`
// is negative); it writes what it was asked to open into `asked`.
std::string UseOpener(const std::string& dir, int exitCode) {
    const std::string bin = dir + "/bin";
    fs::create_directories(bin);
    const std::string asked = dir + "/asked";
    fs::remove(asked);
    fs::remove(bin + "/xdg-open");
    if (exitCode >= 0) {
        std::ofstream(bin + "/xdg-open")
            << "#!/bin/sh\nprintf '%s' \"$1\" > " << testsupport::ShellQuote(asked) << "\nexit "
            << exitCode << "\n";
        fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    }
    // Only the test's folder and the shell's: a real xdg-open stays out.
    setenv("PATH", (bin + ":/bin:/usr/bin").c_str(), 1);
    if (exitCode < 0) setenv("PATH", bin.c_str(), 1);
    return asked;
}

std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FileManager, AFolderCountsAsShownOnlyWhenTheOpenerTookIt) {
    App();
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string dir = testsupport::FreshDir("filemanager");
    const std::string folder = dir + "/Output Video";
    fs::create_directories(folder);
    const std::string url = "file://" + folder;
    struct Case {
        int exitCode;  // of xdg-open; negative: there is none
        bool shown;
    } cases[] = {{0, true}, {3, false}, {4, false}, {-1, false}};
    platform::DesktopFileManager files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        const std::string asked = UseOpener(dir, c.exitCode);
        EXPECT_EQ(files.OpenFolder(folder), c.shown);
        if (c.exitCode >= 0) {
            EXPECT_EQ(Read(asked), url);
        }
        // A file's folder is opened the same way when no file manager can
        // show the file itself.
        EXPECT_EQ(files.RevealFile(folder + "/clip.mp4"), c.shown);
    }
    setenv("PATH", path.c_str(), 1);
}

}  // namespace
