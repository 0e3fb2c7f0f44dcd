/*
 * Exercises the INI reader and writer against real files, comparing both the values read back and
 * the exact bytes left on disk. Each fixture test works on Se001.ini in a fresh folder, which it
 * fills itself or leaves empty to see the first write. Together the tests pin down that reads fall
 * back to the caller's default, that writes change only the entry concerned, and that a refused
 * write throws IniWriteError and leaves what was there. Integer decoding is tested by itself,
 * without a file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/inifile.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps carriage returns and byte order marks visible to the comparisons. A file that
// cannot be opened reads as empty text.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file with exactly these bytes, going around IniFile.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

class IniFileTest : public ::testing::Test {
protected:
    // Only the folder is made here; the file does not exist until a test or IniFile writes it. The
    // running test's name keeps the folders apart.
    void SetUp() override {
        dir = testsupport::FreshDir(
            std::string("ini_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        path = dir + "/Se001.ini";
    }
    std::string dir;
    std::string path;
};

// 99 is the fallback and no row's real value, so it marks rejected text. Hex is read as a 32-bit
// pattern, which makes $FFFFFFFF -1, while $1FFFFFFFF needs 33 bits and is refused. Decimal must
// fit a signed int: 2147483648 is one too many.
TEST(DecodeIniInteger, ReadsDecimalAndHexForms) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {" 12 ", 12},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$10", 16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", 99},
        {"abc", 99},
        {"", 99},
        {"12abc", 99},
        {"0x", 99},
        {"$", 99},
        {"1.5", 99},
        {"$1FFFFFFFF", 99},
        {"+5", 5},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeIniInteger(c.text, 99), c.expected) << c.text;
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("Setup", "Snap", "JPEG"), "JPEG");
    EXPECT_EQ(ini.ReadInteger("Setup", "ThreadMode", 3), 3);
    EXPECT_TRUE(ini.ReadBool("Setup", "Sound", true));
    // Reading alone must not create the file.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(IniFileTest, NamesCompareWithoutCaseAndValuesDecode) {
    WriteAll(path,
             "[setup]\r\nsnap = BMP\r\nTHREADMODE=0x2\r\nSound=0\r\nBatchCount=\r\nUpdata=yes\r\n"
             "Empty=\r\n[ProFiles]\r\nRecent_1=$A\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("Setup", "Snap", "JPEG"), "BMP");
    EXPECT_EQ(ini.ReadInteger("SETUP", "ThreadMode", 3), 2);
    EXPECT_FALSE(ini.ReadBool("Setup", "sound", true));
    EXPECT_EQ(ini.ReadString("Setup", "BatchCount", "5"), "")
        << "present but empty reads as empty text";
    EXPECT_EQ(ini.ReadInteger("Setup", "Empty", 7), 7) << "empty integer reads as the default";
    EXPECT_TRUE(ini.ReadBool("Setup", "Updata", true))
        << "text that is no number gives the default";
    // Asked with both defaults, because a true result alone could also mean that "yes" had been
    // understood.
    EXPECT_FALSE(ini.ReadBool("Setup", "Updata", false));
    EXPECT_EQ(ini.ReadInteger("profiles", "recent_1", -1), 10);
    EXPECT_EQ(ini.ReadInteger("ProFiles", "Recent_2", -1), -1);
}

TEST_F(IniFileTest, WritesKeepEveryOtherLine) {
    const std::string original =
        "; written by hand\n[Setup]\nSnap=BMP\nOther=keep me\n\n[Mine]\nx=1\n[ProFiles]\nDefault=4\n";
    WriteAll(path, original);
    IniFile ini(path);
    ini.WriteString("Setup", "snap", "JPEG");     // replaced in place
    ini.WriteInteger("Setup", "ThreadMode", 5);   // added at the end of its section
    ini.WriteBool("NewSection", "Sound", false);  // new section at the end
    // The replaced key takes the spelling of the call, so Snap becomes snap. ThreadMode goes
    // before the blank line that ends its section, not after it.
    EXPECT_EQ(ReadAll(path),
              "; written by hand\n[Setup]\nsnap=JPEG\nOther=keep me\nThreadMode=5\n\n[Mine]\nx=1\n"
              "[ProFiles]\nDefault=4\n[NewSection]\nSound=0\n");
    EXPECT_EQ(ini.ReadString("SETUP", "SNAP", ""), "JPEG");
    EXPECT_EQ(ini.ReadInteger("Setup", "ThreadMode", 3), 5);
    EXPECT_FALSE(ini.ReadBool("NewSection", "Sound", true));
}

TEST_F(IniFileTest, FirstWriteCreatesTheFileAndKeepsCrLf) {
    IniFile ini(path);
    ini.WriteBool("Setup", "Sound", true);
    EXPECT_EQ(ReadAll(path), "[Setup]\nSound=1\n");

    // The file changes behind the existing object. The next write must work from the present
    // content and take over its CRLF line ends.
    WriteAll(path, "[Setup]\r\nSound=1\r\n");
    ini.WriteString("Setup", "Snap", "BMP");
    EXPECT_EQ(ReadAll(path), "[Setup]\r\nSound=1\r\nSnap=BMP\r\n");
}

TEST_F(IniFileTest, ValuesCannotBreakIntoNewLines) {
    IniFile ini(path);
    // Kept as it is, this value would open a [ProFiles] section with Default=9. Each line break is
    // stored as a space instead, so the text stays one value.
    ini.WriteString("Setup", "OutputDIR", "/tmp/a\n[ProFiles]\nDefault=9");
    EXPECT_EQ(ini.ReadInteger("ProFiles", "Default", 0), 0);
    EXPECT_EQ(ini.ReadString("Setup", "OutputDIR", ""), "/tmp/a [ProFiles] Default=9");
}

TEST_F(IniFileTest, GarbledFileGivesDefaultsWithoutCrash) {
    std::string garbage;
    // 7919 leaves 239 modulo 256, an odd step, so the 4096 rounds produce each byte value 16
    // times, zero bytes, line breaks and brackets among them.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
    // Broken forms of real syntax: an unclosed section, lines without a key, an empty section name
    // and a key without "=".
    garbage += "\n[Setup\n=\n==\n[]\nThreadMode\n";
    WriteAll(path, garbage);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Setup", "ThreadMode", 3), 3);
    EXPECT_EQ(ini.ReadString("Setup", "Snap", "JPEG"), "JPEG");
    ini.WriteString("Setup", "Snap", "BMP");
    EXPECT_EQ(ini.ReadString("Setup", "Snap", "JPEG"), "BMP");
}

// Editors write one byte order mark, some a second before it: the marks
// stay as they were and the first line is still the section it names.
TEST_F(IniFileTest, ByteOrderMarksAreNoPartOfTheFirstLine) {
    const std::string bom = "\xEF\xBB\xBF";
    for (int marks : {1, 2, 3}) {
        SCOPED_TRACE(marks);
        std::string prefix;
        for (int i = 0; i < marks; ++i) prefix += bom;
        WriteAll(path, prefix + "[Setup]\nSnap=BMP\n");
        IniFile ini(path);
        EXPECT_EQ(ini.ReadString("Setup", "Snap", "JPEG"), "BMP");
        ini.WriteString("Setup", "Snap", "JPEG");
        EXPECT_EQ(ini.ReadString("Setup", "Snap", ""), "JPEG");
        // The prefix must come back with the same number of marks, neither trimmed to one nor
        // doubled.
        EXPECT_EQ(ReadAll(path), prefix + "[Setup]\nSnap=JPEG\n");
    }
}

TEST_F(IniFileTest, AFolderInTheFilesPlaceReadsAsDefaultsAndRefusesWrites) {
    fs::create_directory(path);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("ProFiles", "Default", 4), 4);
    EXPECT_THROW(ini.WriteInteger("ProFiles", "Default", 7), IniWriteError);
    EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(IniFileTest, RefusedWriteRaisesTheErrorAndKeepsTheFile) {
    if (geteuid() == 0) {
        // root ignores permission bits; a folder that does not exist refuses all the same
        IniFile ini(dir + "/no/such/folder/Se001.ini");
        try {
            ini.WriteString("Setup", "Snap", "BMP");
            FAIL() << "write to a missing folder succeeded";
        } catch (const IniWriteError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Unable to write to " + dir + "/no/such/folder/Se001.ini");
        }
        return;
    }
    WriteAll(path, "[Setup]\nSnap=BMP\n");
    // The folder stays writable, so renaming a new file over this one would succeed. The refusal
    // has to come from the file's own mode.
    chmod(path.c_str(), 0444);
    IniFile ini(path);
    EXPECT_THROW(ini.WriteString("Setup", "Snap", "JPEG"), IniWriteError);
    EXPECT_EQ(ReadAll(path), "[Setup]\nSnap=BMP\n");
}

TEST_F(IniFileTest, ReplacingKeepsTheFileMode) {
    WriteAll(path, "[Setup]\nSnap=BMP\n");
    // 0600 is narrower than the mode a new file usually gets, so a replacement that did not carry
    // the mode over would show.
    chmod(path.c_str(), 0600);
    IniFile ini(path);
    ini.WriteString("Setup", "Snap", "JPEG");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniFileTest, ReplacementLeavesNoTemporaryFiles) {
    IniFile ini(path);
    for (int i = 0; i < 5; ++i) ini.WriteInteger("ProFiles", "Recent_" + std::to_string(i + 1), i);
    int files = 0;
    // Counts whatever lies in the folder, so a leftover under any name fails the test.
    for (const auto& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(ini.ReadInteger("ProFiles", "Recent_5", -1), 4);
}

}  // namespace
