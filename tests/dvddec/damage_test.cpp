// Damaged and hostile IFO files: the plug-in must answer with no titles or
// refuse the damaged title, never crash, hang or hand out a record whose
// counts run past its tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sources/dvd/dvdplugin.h"
#include "tests/support/dvdfixture.h"
#include "tests/support/testmedia.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

uint32_t Be32(const Bytes& b, size_t at) {
    return (uint32_t{b.at(at)} << 24) | (uint32_t{b.at(at + 1)} << 16) |
           (uint32_t{b.at(at + 2)} << 8) | b.at(at + 3);
}

void PutBe16(Bytes& b, size_t at, uint16_t value) {
    b.at(at) = static_cast<uint8_t>(value >> 8);
    b.at(at + 1) = static_cast<uint8_t>(value);
}

// IFO layout: sector pointers of the tables, and the places we change.
constexpr size_t kSector = 2048;
constexpr size_t kVmgTitleTable = 0xC4;    // VIDEO_TS.IFO: TT_SRPT sector
constexpr size_t kVtsChapterTable = 0xC8;  // VTS_xx_0.IFO: VTS_PTT_SRPT sector
constexpr size_t kVtsPgcTable = 0xCC;      // VTS_xx_0.IFO: VTS_PGCIT sector
constexpr size_t kVtsAudioCount = 0x203;
constexpr size_t kVtsAudioAttributes = 0x204;  // 8 bytes each

// Offset of title `title` (1-based) in the disc's title table.
size_t TitleEntry(const Bytes& vmg, int title) {
    return Be32(vmg, kVmgTitleTable) * kSector + 8 + (title - 1) * 12;
}

// Offset of chapter `chapter` of the set's title `ttn` (both 1-based).
size_t ChapterEntry(const Bytes& vts, int ttn, int chapter) {
    size_t table = Be32(vts, kVtsChapterTable) * kSector;
    return table + Be32(vts, table + 8 + (ttn - 1) * 4) + (chapter - 1) * 4;
}

class DamagedDisc : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plugin.Bind(dvdtest::PluginFolder())) << plugin.LastError();
    }

    // A copy of the disc's IFO files, `change` applied to `file` and to its
    // backup, so the reader cannot fall back on a good copy.
    std::string Damaged(const std::string& name, const std::string& file,
                        const std::function<void(Bytes&)>& change, bool backupToo = true) {
        std::string root = dvdtest::CopyIfoFiles(testsupport::FreshDir("dvd-damage-" + name));
        fs::path ifo = fs::path(root) / "VIDEO_TS" / (file + ".IFO");
        Bytes bytes = ReadBytes(ifo);
        change(bytes);
        WriteBytes(ifo, bytes);
        if (backupToo) WriteBytes(fs::path(root) / "VIDEO_TS" / (file + ".BUP"), bytes);
        return root;
    }

    // Which titles the plug-in describes; empty when it reports none.
    std::vector<bool> Readable(const std::string& source) {
        std::vector<bool> readable;
        int count = plugin.EnumTitle(source);
        for (int i = 0; i < count; ++i) {
            TDVDTitleInfo info;
            readable.push_back(plugin.GetTitle(i, info));
            if (readable.back()) CheckSane(info);
        }
        return readable;
    }

    static void CheckSane(const TDVDTitleInfo& info) {
        EXPECT_TRUE(std::isfinite(info.Length));
        EXPECT_GE(info.Length, 0);
        EXPECT_GE(info.ChapterCount, 1);
        EXPECT_GE(info.AudioCount, 0);
        EXPECT_LE(info.AudioCount, DVD_MAX_AUDIO);
        EXPECT_GE(info.SubtitleCount, 0);
        EXPECT_LE(info.SubtitleCount, DVD_MAX_SUBTITLES);
        for (int a = 0; a < std::clamp(info.AudioCount, 0, int{DVD_MAX_AUDIO}); ++a)
            EXPECT_EQ(info.Audio[a].Language[63], '\0');
        for (int s = 0; s < std::clamp(info.SubtitleCount, 0, int{DVD_MAX_SUBTITLES}); ++s)
            EXPECT_EQ(info.Subtitles[s].Language[63], '\0');
    }

    dvd::DvdPlugin plugin;
};

TEST_F(DamagedDisc, TruncatedIfoFiles) {
    struct Case {
        std::string name;
        std::string file;
        size_t size;
        bool backupToo;
        std::vector<bool> readable;
    } cases[] = {
        {"vmg-empty", "VIDEO_TS", 0, true, {}},
        {"vmg-half-sector", "VIDEO_TS", 1000, true, {}},
        {"vmg-no-title-table", "VIDEO_TS", kSector, true, {}},
        {"vts1-header-only", "VTS_01_0", kSector + 100, true, {false, false, true}},
        {"vts2-half-sector", "VTS_02_0", 1000, true, {true, true, false}},
        {"vts1-backup-good", "VTS_01_0", 100, false, {true, true, true}},
    };
    for (const Case& c : cases) {
        std::string root = Damaged(
            c.name, c.file, [&](Bytes& b) { b.resize(std::min(b.size(), c.size)); }, c.backupToo);
        EXPECT_EQ(Readable(root), c.readable) << c.name;
    }
}

TEST_F(DamagedDisc, HostileFieldValues) {
    struct Case {
        std::string name;
        std::string file;
        std::function<void(Bytes&)> change;
        std::vector<bool> readable;
        std::function<void(const TDVDTitleInfo&)> checkTitle1;
    } cases[] = {
        {"title-set-missing",
         "VIDEO_TS",
         [](Bytes& b) { b.at(TitleEntry(b, 1) + 6) = 9; },
         {false, true, true},
         nullptr},
        {"title-number-missing",
         "VIDEO_TS",
         [](Bytes& b) { b.at(TitleEntry(b, 2) + 7) = 5; },
         {true, false, true},
         nullptr},
        {"title-table-outside-file",
         "VIDEO_TS",
         [](Bytes& b) { b.at(kVmgTitleTable + 2) = 0x7f; },
         {},
         nullptr},
        {"chapter-pgc-missing",
         "VTS_01_0",
         [](Bytes& b) { PutBe16(b, ChapterEntry(b, 1, 2), 50); },
         {false, true, true},
         nullptr},
        {"chapter-program-missing",
         "VTS_01_0",
         [](Bytes& b) { PutBe16(b, ChapterEntry(b, 2, 1) + 2, 9); },
         {true, false, true},
         nullptr},
        {"pgc-table-gone",
         "VTS_02_0",
         [](Bytes& b) { PutBe16(b, kVtsPgcTable + 2, 0); },
         {true, true, false},
         nullptr},
        {"audio-count-too-big",
         "VTS_01_0",
         [](Bytes& b) { b.at(kVtsAudioCount) = 200; },
         {true, true, true},
         [](const TDVDTitleInfo& t) { EXPECT_EQ(t.AudioCount, 2); }},
        {"audio-language-garbage",
         "VTS_01_0",
         [](Bytes& b) {
             b.at(kVtsAudioAttributes + 2) = 0x01;
             b.at(kVtsAudioAttributes + 3) = 0xfe;
         },
         {true, true, true},
         [](const TDVDTitleInfo& t) { EXPECT_STREQ(t.Audio[0].Language, "???"); }},
        {"audio-language-not-given",
         "VTS_01_0",
         [](Bytes& b) { b.at(kVtsAudioAttributes) &= ~0x0c; },  // language type 0
         {true, true, true},
         [](const TDVDTitleInfo& t) {
             EXPECT_STREQ(t.Audio[0].Language, "???");
             EXPECT_STREQ(t.Audio[1].Language, "French");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string root = Damaged(c.name, c.file, c.change);
        EXPECT_EQ(Readable(root), c.readable);
        if (c.checkTitle1) {
            ASSERT_GE(plugin.EnumTitle(root), 1);
            TDVDTitleInfo info;
            ASSERT_TRUE(plugin.GetTitle(0, info));
            c.checkTitle1(info);
        }
    }
}

// Damage in the IFO copy alone: the BUP copy describes the title.
TEST_F(DamagedDisc, TheBackupCopyStandsInForADamagedIfo) {
    struct Case {
        std::string name;
        std::string file;
        std::function<void(Bytes&)> change;
    } cases[] = {
        {"ifo-only-title-set", "VIDEO_TS", [](Bytes& b) { b.at(TitleEntry(b, 1) + 6) = 9; }},
        {"ifo-only-chapter", "VTS_01_0", [](Bytes& b) { PutBe16(b, ChapterEntry(b, 2, 1), 50); }},
        {"ifo-only-identifier", "VTS_02_0", [](Bytes& b) { b.at(0) = 'X'; }},
    };
    for (const Case& c : cases) {
        std::string root = Damaged(c.name, c.file, c.change, /*backupToo=*/false);
        EXPECT_EQ(Readable(root), (std::vector<bool>{true, true, true})) << c.name;
    }
}

// Bytes flipped at random over every IFO file (and its backup): whatever
// survives must still be a sane record.
TEST_F(DamagedDisc, FlippedBytesNeverCrash) {
    std::string root = dvdtest::CopyIfoFiles(testsupport::FreshDir("dvd-damage-flips"));
    fs::path folder = fs::path(root) / "VIDEO_TS";
    const std::string files[] = {"VIDEO_TS", "VTS_01_0", "VTS_02_0"};
    std::vector<Bytes> pristine;
    for (const auto& f : files) pristine.push_back(ReadBytes(folder / (f + ".IFO")));

    std::mt19937 random(20261215);  // fixed: every run damages the same bytes
    const int rounds = 120;
    int survivors = 0;
    for (int round = 0; round < rounds; ++round) {
        for (size_t f = 0; f < pristine.size(); ++f) {
            Bytes bytes = pristine[f];
            // Odd rounds flip single bits, even rounds write random bytes;
            // most land in the first two sectors, where the tables live.
            int changes = round % 2 ? 12 : 40;
            for (int n = 0; n < changes; ++n) {
                size_t span =
                    (random() % 4 == 0) ? bytes.size() : std::min(bytes.size(), 2 * kSector);
                size_t at = random() % span;
                if (round % 2)
                    bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                else
                    bytes[at] = static_cast<uint8_t>(random());
            }
            WriteBytes(folder / (files[f] + ".IFO"), bytes);
            WriteBytes(folder / (files[f] + ".BUP"), bytes);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        for (bool ok : Readable(root)) survivors += ok;
    }
    // Both answers must have been exercised: titles kept and titles refused.
    EXPECT_GT(survivors, 0);
    EXPECT_LT(survivors, rounds * 3);
    RecordProperty("survivingTitles", survivors);
}

}  // namespace
