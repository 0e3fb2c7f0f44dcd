// Optical drives and volume facts on tables and images made by the test.
#include "platform/opticaldrives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/dvdfixture.h"
#include "tests/support/testmedia.h"

namespace {

namespace fs = std::filesystem;
using platform::LinuxOpticalDrives;

// Binary mode writes the text byte for byte, and the stream closes on return, so the code under
// test can read the file at once. The parent directory must already exist: a failed open is not
// reported here.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The names stand in tab-separated columns with sr1 before sr0, so a parser that merely kept the
// table's order would not pass the tests below.
const char kCdromInfo[] =
    "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n"
    "\n"
    "drive name:\t\tsr1\tsr0\n"
    "drive speed:\t\t24\t24\n"
    "Can read DVD:\t\t1\t1\n";

// Names come back ordered by drive number, not by text: sr10 follows sr2, where a plain string
// sort would put it first. A name line without entries, a missing name line and empty input all
// give an empty list.
TEST(OpticalDrives, DriveNamesFromTheKernelTable) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {kCdromInfo, {"sr0", "sr1"}},
        {"drive name:\t\tsr10\tsr2\tsr0\n", {"sr0", "sr2", "sr10"}},
        {"drive name:\n", {}},
        {"CD-ROM information, Id: cdrom.c 3.20\n\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ParseCdromInfo(c.text), c.names) << c.text;
}

TEST(OpticalDrives, OnlyDrivesWithADeviceNodeCount) {
    fs::path dir = testsupport::FreshDir("drives-dev");
    fs::create_directories(dir / "dev");
    // An empty regular file is enough to stand for the device node. The table also names sr1,
    // which gets no file here and so must drop out of the result.
    WriteText(dir / "dev" / "sr0", "");
    WriteText(dir / "info", kCdromInfo);
    LinuxOpticalDrives drives((dir / "info").string(), "/nonexistent", (dir / "dev").string());
    // The old entry shows that the call replaces the caller's list instead of appending to it.
    std::vector<std::string> roots{"stale"};
    EXPECT_EQ(platform::OpticalDrives(drives, roots), 1);
    EXPECT_EQ(roots, std::vector<std::string>{(dir / "dev" / "sr0").string()});

    LinuxOpticalDrives none((dir / "missing-info").string(), "/nonexistent",
                            (dir / "dev").string());
    // The list still holds sr0 from the call above, so this also checks that finding no drives
    // empties it.
    EXPECT_EQ(platform::OpticalDrives(none, roots), 0);
    EXPECT_TRUE(roots.empty());
}

// A mount point must match as a whole: neither a parent such as /media nor a folder below the
// mount finds it. The table writes a space as \040 while the lookup takes the plain path. One
// trailing slash is ignored, yet "/" itself must still be found.
TEST(OpticalDrives, MountTableLookup) {
    const std::string table =
        "/dev/sda1 / ext4 rw 0 0\n"
        "/dev/sr0 /media/my\\040disc iso9660 ro 0 0\n"
        "/dev/sr1 /mnt/dvd udf ro 0 0\n"
        "/dev/loop3 /mnt/dvd iso9660 ro 0 0\n"
        "garbage\n";
    struct Case {
        std::string point;
        std::string source;  // empty: not found
        std::string type;
    } cases[] = {
        {"/media/my disc", "/dev/sr0", "iso9660"},
        {"/media/my disc/", "/dev/sr0", "iso9660"},
        {"/mnt/dvd", "/dev/loop3", "iso9660"},  // the later mount hides the earlier
        {"/", "/dev/sda1", "ext4"},
        {"/media", "", ""},
        {"/media/my disc/VIDEO_TS", "", ""},
    };
    for (const Case& c : cases) {
        auto found = platform::FindMount(table, c.point);
        if (c.source.empty()) {
            EXPECT_FALSE(found.has_value()) << c.point;
        } else {
            ASSERT_TRUE(found.has_value()) << c.point;
            EXPECT_EQ(found->Source, c.source);
            EXPECT_EQ(found->Type, c.type);
        }
    }
}

TEST(OpticalDrives, SerialSumsTheFourByteLanes) {
    // An all-zero sector sums to 0, which is reported as 1. That leaves 0 free to mean no volume,
    // as VolumeInfo uses it.
    std::vector<uint8_t> sector(2048, 0);
    EXPECT_EQ(platform::VolumeSerial(sector.data()), 1u) << "a volume never has serial 0";
    sector[0] = 0x01, sector[1] = 0x02, sector[2] = 0x03, sector[3] = 0x04;
    EXPECT_EQ(platform::VolumeSerial(sector.data()), 0x01020304u);
    // Byte 4 falls in the same lane as byte 0: 0x01 + 0xff = 0x100, which keeps 0x00 and carries
    // nothing into its neighbour. Byte 2047 falls in lane 3 (2047 % 4): 0x04 + 0x10 = 0x14.
    sector[4] = 0xff, sector[2047] = 0x10;  // lanes wrap at 8 bits
    EXPECT_EQ(platform::VolumeSerial(sector.data()), 0x00020314u);
}

// The label and serial of the test disc's image, against isoinfo's reading.
TEST(OpticalDrives, VolumeDescriptorOfTheTestDisc) {
    const auto& disc = dvdtest::Disc();
    std::string report;
    ASSERT_EQ(
        testsupport::RunCommand("isoinfo -d -i " + testsupport::ShellQuote(disc.iso), &report), 0);
    // The newline in the searched text pins the end of the label, so a longer label that merely
    // starts the same does not match.
    ASSERT_NE(report.find("Volume id: " + disc.label + "\n"), std::string::npos) << report;

    auto facts = platform::ReadVolumeDescriptor(disc.iso);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->Label, disc.label);
    EXPECT_NE(facts->Serial, 0u);

    // A file that is no disc image, a directory and a missing path all give an empty result.
    EXPECT_FALSE(platform::ReadVolumeDescriptor(disc.titles[0].clip).has_value());
    EXPECT_FALSE(platform::ReadVolumeDescriptor(disc.root).has_value());
    EXPECT_FALSE(platform::ReadVolumeDescriptor("/nonexistent").has_value());
}

// A label that could not be part of a file name is cleaned.
TEST(OpticalDrives, HostileLabelsAreCleaned) {
    fs::path image = fs::path(testsupport::FreshDir("drives-label")) / "label.iso";
    // The smallest image needed here: sixteen blank sectors, the volume descriptor in sector 16
    // and the terminator, type 255, in sector 17.
    std::vector<char> bytes(18 * 2048, 0);
    char* pvd = bytes.data() + 16 * 2048;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    // The label field is 32 bytes at offset 40, padded with spaces. The literal is split before
    // the C because C is a hex digit and would otherwise be read as part of the \xe9 escape.
    std::memcpy(pvd + 40,
                "../A/B\x01\xe9"
                "C                          ",
                32);
    char* end = pvd + 2048;
    end[0] = static_cast<char>(255);
    std::memcpy(end + 1, "CD001", 5);
    std::ofstream(image, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    auto facts = platform::ReadVolumeDescriptor(image.string());
    ASSERT_TRUE(facts.has_value());
    // Both slashes, the control byte and the non-ASCII byte each become an underscore, the dots
    // stay, and the padding is dropped.
    EXPECT_EQ(facts->Label, ".._A_B__C");
}

TEST(OpticalDrives, VolumeInfoOnlyForDiscRoots) {
    const auto& disc = dvdtest::Disc();
    fs::path dir = testsupport::FreshDir("drives-mounts");
    fs::path mountPoint = dir / "cd rom";
    fs::path plainPoint = dir / "disk";
    fs::create_directories(mountPoint);
    fs::create_directories(plainPoint);
    // Spaces must be written as \040, since a bare one would split the path into two fields of the
    // mount table.
    auto escaped = [](std::string path) {
        std::string out;
        for (char c : path) out += c == ' ' ? std::string("\\040") : std::string(1, c);
        return out;
    };
    // Both entries name the same image as their source, so only the file system type can make
    // their results differ. The image file takes the place of a device, so nothing has to be
    // really mounted.
    WriteText(dir / "mounts", escaped(disc.iso) + " " + escaped(mountPoint.string()) +
                                  " iso9660 ro 0 0\n" + escaped(disc.iso) + " " +
                                  escaped(plainPoint.string()) + " ext4 ro 0 0\n");
    LinuxOpticalDrives drives("/nonexistent", (dir / "mounts").string(), "/dev");
    auto expected = platform::ReadVolumeDescriptor(disc.iso);
    ASSERT_TRUE(expected.has_value());

    struct Case {
        std::string path;
        bool volume;
    } cases[] = {
        {mountPoint.string(), true},
        {mountPoint.string() + "/", true},
        {plainPoint.string(), false},  // not a disc file system
        {disc.root, false},            // a VIDEO_TS parent that is no mount point
        {disc.videoTs, false},
        {disc.iso, false},  // an image file is no volume root
        {(dir / "missing").string(), false},
        {"", false},
    };
    for (const Case& c : cases) {
        auto facts = drives.VolumeInfo(c.path);
        if (c.volume) {
            EXPECT_EQ(facts.Label, expected->Label) << c.path;
            EXPECT_EQ(facts.Serial, expected->Serial) << c.path;
        } else {
            // A path that is no disc root yields an empty label and serial 0 rather than an error.
            EXPECT_EQ(facts.Label, "") << c.path;
            EXPECT_EQ(facts.Serial, 0u) << c.path;
        }
    }
}

}  // namespace
