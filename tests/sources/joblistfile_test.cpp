// The saved job list: every field comes back, the file is replaced whole,
// a broken or later file is kept aside with a message naming the cause, and
// items whose sources went are marked, not dropped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "sources/itemfields.h"
#include "sources/joblistfile.h"
#include "tests/support/testmedia.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary, so the bytes compare exactly with what was written. A missing file and an empty
// one both give an empty string, so a test that needs the file to be there has to check that by
// itself.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
    // The stream is a temporary: it closes at the end of this statement, so the text is in the
    // file before the next line opens it. Earlier content is dropped.
    std::ofstream(path, std::ios::binary) << text;
}

// Where each visited field lies in its struct.
struct Span {
    std::size_t offset, size, align;
    std::string name;
};

// Notes the memory a field takes up instead of its value. `base` must be the address of the very
// part being visited, since offsets are counted from it.
struct Spans {
    const void* base;
    std::vector<Span> spans;
    template <class T>
    void operator()(const char* name, T& field) {
        spans.push_back({static_cast<std::size_t>(reinterpret_cast<const char*>(&field) -
                                                  static_cast<const char*>(base)),
                         sizeof(T), alignof(T), name});
    }
};

// Rounds n up to a multiple of align: with align 4, 5 gives (5 + 3) / 4 * 4 = 8, and 8 stays 8
// because 11 / 4 is 2. The integer division does the rounding, so align must not be 0.
std::size_t AlignUp(std::size_t n, std::size_t align) { return (n + align - 1) / align * align; }

// Each field starts where the one before it ends, padded only to its own
// alignment, and the last ends the struct: a field left out of the list
// leaves a hole.
template <class Part>
void ExpectCovered(const Part& part, const std::vector<Span>& given) {
    std::vector<Span> spans = given;
    // The visit order need not be the order in memory, and the walk below needs the latter.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.offset < b.offset; });
    std::size_t end = 0;
    for (const Span& s : spans) {
        // A bool at 0 ends at 1, so an int32_t listed next must start at AlignUp(1, 4) = 4. With
        // another int32_t between them left out of the list, it would start at 8 and fail here.
        EXPECT_EQ(s.offset, AlignUp(end, s.align)) << "a field not listed lies before " << s.name;
        end = s.offset + s.size;
    }
    // A struct's end is padded to the struct's own alignment: a last field ending at 20 in a
    // struct aligned to 8 makes 24, not a hole.
    EXPECT_EQ(sizeof(Part), AlignUp(end, alignof(Part))) << "a field not listed lies at the end";
    (void)part;
}

TEST(ItemFields, EveryFieldOfEachPartIsListed) {
    TDVDItem item;
    Spans facts{&item.Facts(), {}}, choices{&item.Choices(), {}}, outcome{&item.Outcome(), {}};
    VisitFacts(item.Facts(), facts);
    VisitChoices(item.Choices(), choices);
    VisitOutcome(item.Outcome(), outcome);
    ExpectCovered(item.Facts(), facts.spans);
    ExpectCovered(item.Choices(), choices.spans);
    ExpectCovered(item.Outcome(), outcome.spans);
}

// Sets every field to a value no default has, different from field to field.
struct Filler {
    // Shared by the overloads and moved on with each number used, so two number fields of one type
    // get different values and a mix-up between them shows.
    int n = 7;
    // Flipping gives the one value that is not the default, but only on an item still at its
    // defaults: a second fill would flip it back.
    void operator()(const char*, bool& v) { v = !v; }
    void operator()(const char*, int32_t& v) { v = 1000 + n++; }
    // Above the 32-bit range (2^32 is 4294967296), so a number narrowed on its way through the
    // file would come back different.
    void operator()(const char*, int64_t& v) { v = 5'000'000'000LL + n++; }
    void operator()(const char*, double& v) { v = 0.25 + n++; }
    void operator()(const char* name, std::string& v) {
        v = std::string(name) + " é " + std::to_string(n++);
    }
    // The comma runs the assignment first: with n at 7 the rectangle gets 7, 8, 9 and 10, then n
    // becomes 11, past the values used.
    void operator()(const char*, TRectInts& v) { v = {n, n + 1, n + 2, n + 3}, n += 4; }
    void operator()(const char*, TDeinterlace& v) { v = TDeinterlace::Off; }
    void operator()(const char*, TDetelecine& v) { v = TDetelecine::Off; }
    void operator()(const char*, TDenoise& v) { v = TDenoise::Strong; }
    void operator()(const char*, std::vector<int32_t>& v) { v = {n, n + 3}, n += 4; }
    void operator()(const char* name, std::vector<std::pair<std::string, std::string>>& v) {
        v = {{"title", std::string(name) + " é"}, {"artist", std::to_string(n++)}};
    }
    void operator()(const char*, media::TFieldOrder& v) { v = media::TFieldOrder::BottomFirst; }
    void operator()(const char*, media::TSourceColour& v) {
        v = {"smpte2084", "bt2020", "bt2020nc"};
    }
    // AudioCount is 1 to match the single entry filled in. Language is a fixed char array, so
    // snprintf gets its size and ends the text within it.
    void operator()(const char*, TDVDTitleInfo& v) {
        v.Length = 5423.5;
        v.Width = 720;
        v.AudioCount = 1;
        v.Audio[0].ID = 0x81;
        std::snprintf(v.Audio[0].Language, sizeof v.Audio[0].Language, "German");
        v.ChapterCount = 14;
    }
    void operator()(const char*, std::vector<TTrack>& v) {
        v = {{2, "ger", "ac3", "Director", 6, true, false, false},
             {4, "eng", "dvd_subtitle", "", 0, false, true, true},
             {kSideStream, "fre", "subrip", "film.fr.srt", 0, false, false, false,
              "/films/film.fr.srt"}};
    }
};

// Every field as text, to compare two items whole.
struct Dump {
    std::ostringstream out;
    template <class T>
    void operator()(const char* name, const T& v) {
        out << name << '=';
        Put(v);
        out << '\n';
    }
    void Put(bool v) { out << v; }
    void Put(int32_t v) { out << v; }
    void Put(int64_t v) { out << v; }
    void Put(double v) { out << v; }
    void Put(const std::string& v) { out << v; }
    void Put(const TRectInts& r) {
        out << r.Left << ',' << r.Right << ',' << r.Top << ',' << r.Bottom;
    }
    void Put(TDeinterlace v) { out << static_cast<int>(v); }
    void Put(TDetelecine v) { out << static_cast<int>(v); }
    void Put(TDenoise v) { out << static_cast<int>(v); }
    void Put(const std::vector<int32_t>& v) {
        for (int32_t n : v) out << n << ',';
    }
    void Put(const std::vector<std::pair<std::string, std::string>>& tags) {
        for (const auto& [key, value] : tags) out << key << '=' << value << ';';
    }
    void Put(media::TFieldOrder v) { out << static_cast<int>(v); }
    void Put(const media::TSourceColour& c) { out << c.Transfer << c.Primaries << c.Matrix; }
    void Put(const TDVDTitleInfo& i) {
        out << std::string(reinterpret_cast<const char*>(&i), sizeof i).size() << i.Length
            << i.Width << i.Audio[0].ID << i.Audio[0].Language << i.ChapterCount;
    }
    void Put(const std::vector<TTrack>& tracks) {
        for (const TTrack& t : tracks)
            out << t.Stream << t.Language << t.Codec << t.Title << t.Channels << t.Default
                << t.Forced << t.Picture << t.File << ';';
    }
};

std::string DumpOf(TDVDItem& item) {
    Dump d;
    VisitFacts(item.Facts(), d);
    VisitChoices(item.Choices(), d);
    VisitOutcome(item.Outcome(), d);
    return d.out.str();
}

std::unique_ptr<TDVDItem> FilledItem() {
    auto item = std::make_unique<TDVDItem>();
    // One Filler serves all three parts, so the counter runs on and a number given in one part is
    // not given again in the next.
    Filler fill;
    VisitFacts(item->Facts(), fill);
    VisitChoices(item->Choices(), fill);
    VisitOutcome(item->Outcome(), fill);
    return item;
}

TEST(JobListText, EveryFieldComesBack) {
    TJobList list;
    list.push_back(FilledItem());
    list.push_back(std::make_unique<TDVDItem>());
    // JSON strings hold Unicode text, while a file name is a row of bytes. 0xff and 0xfe never
    // occur in UTF-8, so the name comes back only if the text form can carry raw bytes.
    list[1]->SourceFile = std::string("/v/bad\xff\xfe name.mkv");  // no UTF-8
    // Keys are given before the text is made, because they travel in it: the parsed ones are
    // compared with these below.
    joblist::GiveKeys(list);
    const joblist::TListState state{true, "/media/disc/", 1};

    const joblist::TParsed back = joblist::ParseJobList(joblist::JobListText(list, state));
    ASSERT_EQ(back.Items.size(), 2u);
    EXPECT_EQ(DumpOf(*back.Items[0]), DumpOf(*list[0]));
    EXPECT_EQ(DumpOf(*back.Items[1]), DumpOf(*list[1]));
    EXPECT_EQ(back.Items[1]->SourceFile, list[1]->SourceFile);
    EXPECT_EQ(back.Items[0]->ListKey, list[0]->ListKey);
    EXPECT_EQ(back.Items[0]->ListKey.size(), 32u);
    EXPECT_NE(back.Items[0]->ListKey, back.Items[1]->ListKey);
    // Spot checks against the values set, not only against each other.
    EXPECT_EQ(back.Items[0]->Info.Audio[0].ID, 0x81);
    EXPECT_EQ(back.Items[0]->AudioTracks.at(1).Codec, "dvd_subtitle");
    EXPECT_EQ(back.Items[0]->DeinterlaceMode, TDeinterlace::Off);
    EXPECT_GT(back.Items[0]->TrimEnd, 5'000'000'000LL);
    EXPECT_TRUE(back.State.DvdMode);
    EXPECT_EQ(back.State.DvdSource, "/media/disc/");
    EXPECT_EQ(back.State.Current, 1);
}

// Unknown names such as FieldOfLater are passed over, and a field without an entry keeps what a
// new item has, such as -1 for Volume. With no state in the text, Current is 0.
TEST(JobListText, FieldsAFileDoesNotHoldKeepTheirDefaults) {
    const auto parsed = joblist::ParseJobList(
        R"({"format": "qovinta-joblist", "version": 1, "items": [)"
        R"({"choices": {"TrimEnd": 4000000, "Brightness": 12, "FieldOfLater": 3}}]})");
    ASSERT_EQ(parsed.Items.size(), 1u);
    EXPECT_EQ(parsed.Items[0]->TrimEnd, 4'000'000);
    EXPECT_EQ(parsed.Items[0]->Brightness, 12);
    EXPECT_EQ(parsed.Items[0]->Volume, -1);
    EXPECT_EQ(parsed.Items[0]->OutputWidth, -1);
    EXPECT_EQ(parsed.State.Current, 0);
}

struct BrokenCase {
    const char* what;
    std::string text;
    // A part of the expected message, looked for with find, so the words around it are left open.
    const char* cause;
};

TEST(JobListFile, ABrokenOrLaterFileIsKeptAsideWithItsCause) {
    // Messages count items from 1: in the "wrong type" case items[0] is an empty object, which is
    // accepted, and TrimStart stands in items[1], hence "item 2".
    const std::vector<BrokenCase> cases = {
        {"cut short", R"({"format": "qovinta-joblist", "version": 1, "items": [{"ch)", "not JSON"},
        {"empty", "", "not JSON"},
        {"another file", R"({"name": "something else"})", "not a job list"},
        {"later format", R"({"format": "qovinta-joblist", "version": 2, "items": []})",
         "written by a newer version of the program (format 2)"},
        {"no version", R"({"format": "qovinta-joblist", "items": []})", "no format version"},
        {"wrong type",
         R"({"format": "qovinta-joblist", "version": 1, "items": [{}, )"
         R"({"choices": {"TrimStart": "soon"}}]})",
         "item 2: TrimStart is not a number"},
        {"bad enum",
         R"({"format": "qovinta-joblist", "version": 1, "items": [)"
         R"({"choices": {"DeinterlaceMode": 9}}]})",
         "item 1: DeinterlaceMode is not one of the choices"},
        {"a name out of the output folder",
         R"({"format": "qovinta-joblist", "version": 1, "items": [)"
         R"({"choices": {"OutputFileName": "../../home/x"}}]})",
         "item 1: OutputFileName is not a file name"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so the numbering of kept files starts again at .broken-1.
        const std::string dir = testsupport::FreshDir("joblist_broken");
        const std::string path = dir + "/Joblist.json";
        WriteText(path, c.text);
        joblist::TJobListFile file(path);
        const joblist::TLoaded loaded = file.Load();
        // One bad item refuses the whole file: even the acceptable first item of the "wrong type"
        // case is not handed out.
        EXPECT_TRUE(loaded.Items.empty());
        EXPECT_NE(loaded.Message.find(c.cause), std::string::npos) << loaded.Message;
        EXPECT_NE(loaded.Message.find(path + ".broken-1"), std::string::npos) << loaded.Message;
        // The file is moved, not copied, so a later save to this path cannot overwrite the user's
        // broken list.
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(ReadAll(path + ".broken-1"), c.text);
        // A second broken file does not take the first one's place.
        WriteText(path, c.text);
        EXPECT_NE(file.Load().Message.find(".broken-2"), std::string::npos);
        EXPECT_EQ(ReadAll(path + ".broken-1"), c.text);
    }
}

TEST(JobListFile, SavesWholeAndOnlyOnChange) {
    const std::string dir = testsupport::FreshDir("joblist_save");
    const std::string path = dir + "/Joblist.json";
    // A write cut short by a kill leaves a temporary; the next start clears it.
    WriteText(path + ".a1B2c3", "half");
    joblist::TJobListFile file(path);
    EXPECT_TRUE(file.Load().Items.empty());
    EXPECT_TRUE(file.Load().Message.empty());
    EXPECT_FALSE(fs::exists(path + ".a1B2c3"));

    TJobList list;
    list.push_back(std::make_unique<TDVDItem>());
    // The list file serves as its own source: it exists by the time the list is loaded again, so
    // the item does not land in Missing.
    list[0]->SourceFile = path;  // a file that exists
    list[0]->TrimStart = 1'500'000;
    ASSERT_TRUE(file.Save(list, {false, "", 0}));
    EXPECT_EQ(testsupport::FileNames(dir), std::vector<std::string>{"Joblist.json"});
    struct stat first {};
    ASSERT_EQ(::stat(path.c_str(), &first), 0);
    // Nothing changed: the file is not written again.
    ASSERT_TRUE(file.Save(list, {false, "", 0}));
    struct stat same {};
    ASSERT_EQ(::stat(path.c_str(), &same), 0);
    // A replacement by rename would bring another inode, so the same number shows that none took
    // place.
    EXPECT_EQ(same.st_ino, first.st_ino);
    // A change replaces it by a new file (renamed over, not rewritten in place).
    list[0]->Brightness = 20;
    ASSERT_TRUE(file.Save(list, {false, "", 0}));
    struct stat changed {};
    ASSERT_EQ(::stat(path.c_str(), &changed), 0);
    // The old file still holds its inode while its replacement is written beside it, so the two
    // numbers cannot be equal.
    EXPECT_NE(changed.st_ino, first.st_ino);
    EXPECT_EQ(testsupport::FileNames(dir), std::vector<std::string>{"Joblist.json"});

    // Read with Qt's JSON classes, not ParseJobList, so a mistake made alike in writing and
    // parsing cannot hide. A missing entry gives 0 from toInt and fails the check.
    const QJsonObject root =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(path))).object();
    EXPECT_EQ(root["version"].toInt(), 1);
    EXPECT_EQ(root["items"][0]["choices"]["Brightness"].toInt(), 20);

    joblist::TJobListFile again(path);
    const joblist::TLoaded loaded = again.Load();
    ASSERT_EQ(loaded.Items.size(), 1u);
    EXPECT_EQ(loaded.Items[0]->TrimStart, 1'500'000);
    EXPECT_EQ(loaded.Items[0]->Brightness, 20);
    EXPECT_TRUE(loaded.Missing.empty());
}

TEST(JobListFile, AWriteTheSystemRefusesLeavesTheOldFile) {
    // /proc accepts no new folders, not even from root, so the write fails whoever runs the test.
    joblist::TJobListFile file("/proc/no-such-folder/Joblist.json");
    TJobList list;
    list.push_back(std::make_unique<TDVDItem>());
    EXPECT_FALSE(file.Save(list, {}));
}

TEST(JobListFile, ItemsWhoseSourcesWentAreMarkedNotDropped) {
    const std::string dir = testsupport::FreshDir("joblist_missing");
    const std::string here = dir + "/here.mp4", gone = dir + "/gone.mp4";
    WriteText(here, "x");
    TJobList list;
    for (const std::string& source : {here, gone}) {
        list.push_back(std::make_unique<TDVDItem>());
        list.back()->SourceFile = source;
        list.back()->Checked = true;
    }
    // Current is 1, the row whose source is missing. The mark must not move it, as the last check
    // shows.
    ASSERT_TRUE(joblist::TJobListFile(dir + "/Joblist.json").Save(list, {false, "", 1}));
    joblist::TJobListFile file(dir + "/Joblist.json");
    const joblist::TLoaded loaded = file.Load();
    ASSERT_EQ(loaded.Items.size(), 2u);
    EXPECT_EQ(loaded.Missing, std::vector<std::string>{gone});
    EXPECT_TRUE(loaded.Items[0]->Checked);
    EXPECT_TRUE(loaded.Items[0]->ProgressText.empty());
    EXPECT_FALSE(loaded.Items[1]->Checked);
    EXPECT_EQ(loaded.Items[1]->ProgressText, joblist::kSourceMissingText);
    EXPECT_EQ(loaded.State.Current, 1);
}

TEST(JobListPath, BesideTheProgramElseInTheStateFolder) {
    const std::string dir = testsupport::FreshDir("joblist_path") + "/";
    EXPECT_EQ(joblist::JobListPath(dir), dir + "Joblist.json");
    const std::string state = testsupport::FreshDir("joblist_state");
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    EXPECT_EQ(joblist::JobListPath(dir + "no-such-folder/"), state + "/Qovinta/Joblist.json");
    setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored, as the standard says
    setenv("HOME", dir.c_str(), 1);
    // dir already ends in a slash and HOME is used as it stands, so the expected path has two
    // slashes in a row.
    EXPECT_EQ(joblist::JobListPath(dir + "no-such-folder/"),
              dir + "/.local/state/Qovinta/Joblist.json");
}

TEST(JobListFile, AnItemCutShortSaysWhereItStoppedAndEndedOnesKeepTheirState) {
    const std::string dir = testsupport::FreshDir("joblist_stopped");
    const std::string source = dir + "/source.mp4";
    WriteText(source, "x");
    struct Case {
        const char* what;
        int progress;
        bool failed;
        std::string written, text, expected;
    };
    // Only an item begun but neither failed nor written gets the "Stopped at" text, with its saved
    // progress. The waiting one loses its text, and the failed one keeps its reason.
    const std::vector<Case> cases = {
        {"converting", 62, false, "", "Elapsed time: 00:01:00   Remaining time: 00:00:40",
         "Stopped at 62 %"},
        {"waiting", 0, false, "", "Waiting...", ""},
        {"done", 100, false, dir + "/out.mp4", "", ""},
        {"failed", 30, true, "", "decoder: broken", "decoder: broken"},
    };
    TJobList list;
    for (const Case& c : cases) {
        list.push_back(std::make_unique<TDVDItem>());
        // All items share one existing source, so the mark for a missing source cannot replace the
        // texts under test.
        list.back()->SourceFile = source;
        list.back()->Progress = c.progress;
        list.back()->Failed = c.failed;
        list.back()->WrittenFile = c.written;
        list.back()->ProgressText = c.text;
    }
    ASSERT_TRUE(joblist::TJobListFile(dir + "/Joblist.json").Save(list, {}));
    joblist::TJobListFile file(dir + "/Joblist.json");
    const joblist::TLoaded loaded = file.Load();
    ASSERT_EQ(loaded.Items.size(), cases.size());
    for (size_t n = 0; n < cases.size(); ++n) {
        EXPECT_EQ(loaded.Items[n]->ProgressText, cases[n].expected) << cases[n].what;
        EXPECT_EQ(loaded.Items[n]->Progress, cases[n].progress) << cases[n].what;
    }
    // out.mp4 was never created, yet its name comes back: loading does not tie WrittenFile to a
    // file on disk.
    EXPECT_EQ(loaded.Items[2]->WrittenFile, dir + "/out.mp4");
}

TEST(JobListFile, AProgramThatNeverHadAListLeavesNoFile) {
    const std::string dir = testsupport::FreshDir("joblist_none");
    joblist::TJobListFile file(dir + "/Joblist.json");
    EXPECT_TRUE(file.Load().Items.empty());
    TJobList empty;
    // Having nothing to write counts as success: Save returns true and the folder stays empty.
    EXPECT_TRUE(file.Save(empty, {}));
    EXPECT_TRUE(testsupport::FileNames(dir).empty());
    // Once it had items, emptying it is saved too.
    empty.push_back(std::make_unique<TDVDItem>());
    ASSERT_TRUE(file.Save(empty, {}));
    empty.clear();
    ASSERT_TRUE(file.Save(empty, {}));
    joblist::TJobListFile again(dir + "/Joblist.json");
    EXPECT_TRUE(again.Load().Items.empty());
    EXPECT_EQ(testsupport::FileNames(dir), std::vector<std::string>{"Joblist.json"});
}

}  // namespace
