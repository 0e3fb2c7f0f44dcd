// Profiles of one's own: kept, renamed, removed, exported and imported, a
// broken file said and left alone, and applied to an item as the panel was.
#include "profiles/myprofiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/testmedia.h"

namespace {

using myprofiles::TMyProfile;
using myprofiles::TMyProfiles;

// Reads in binary so that a comparison sees the bytes exactly as they lie on disk. A file that
// can't be opened gives an empty string, not an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A profile with a few panel texts and a VBR choice set, so a round trip through the file has
// values to lose. "Some base" names no catalogue entry; a test that applies the profile has to set
// Base first.
TMyProfile Phone(const std::string& name = "Phone, small") {
    TMyProfile p;
    p.Name = name;
    p.Base = "Some base";
    p.Texts.Size = "320*240";
    p.Texts.VideoBitrate = "768 kbps";
    p.Texts.Volume = "200%";
    p.Vbr = "medium";
    return p;
}

TEST(MyProfiles, KeptRenamedRemovedAndReadBack) {
    const std::string path = testsupport::FreshDir("myprofiles_keep") + "/MyProfiles.json";
    TMyProfiles mine(path);
    // A missing file is a normal first start: an empty message means success, here and for the
    // other calls that return one.
    EXPECT_TRUE(mine.Load().empty()) << "no file yet: none";
    EXPECT_TRUE(mine.Add(Phone()).empty());
    EXPECT_EQ(mine.Add(Phone()), "You have a profile named \"Phone, small\" already.");
    // A name of blanks only counts as no name.
    EXPECT_EQ(mine.Add(Phone("   ")), "A profile needs a name.");
    EXPECT_TRUE(mine.Add(Phone("Second")).empty());
    EXPECT_EQ(mine.Rename("Second", "Phone, small"),
              "You have a profile named \"Phone, small\" already.");
    // The blanks around the new name are trimmed; the reloaded list below holds "Tablet".
    EXPECT_TRUE(mine.Rename("Second", "  Tablet ").empty());
    EXPECT_EQ(mine.Remove("None"), "There is no profile named \"None\".");

    // A second object on the same path sees only what the first one wrote. No save call comes
    // between, so Add and Rename must each write the file themselves.
    TMyProfiles again(path);
    ASSERT_TRUE(again.Load().empty());
    ASSERT_EQ(again.All().size(), 2u);
    EXPECT_EQ(again.All()[1].Name, "Tablet");
    const TMyProfile* phone = again.Find("Phone, small");
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->Texts.Size, "320*240");
    EXPECT_EQ(phone->Texts.VideoBitrate, "768 kbps");
    EXPECT_EQ(phone->Texts.Volume, "200%");
    EXPECT_EQ(phone->Vbr, "medium");
    EXPECT_TRUE(again.Remove("Tablet").empty());
    // Removal has to reach the disk at once too, which a third reader shows.
    TMyProfiles third(path);
    third.Load();
    EXPECT_EQ(third.All().size(), 1u);
}

TEST(MyProfiles, ExportAndImportKeepEveryNameApart) {
    const std::string dir = testsupport::FreshDir("myprofiles_export");
    TMyProfiles mine(dir + "/MyProfiles.json");
    ASSERT_TRUE(mine.Add(Phone()).empty());
    ASSERT_TRUE(mine.Add(Phone("Other")).empty());
    ASSERT_TRUE(mine.Export(dir + "/one.json", {"Phone, small"}).empty());
    const auto exported = myprofiles::ParseProfiles(ReadAll(dir + "/one.json"));
    ASSERT_EQ(exported.size(), 1u);
    EXPECT_EQ(exported[0].Name, "Phone, small");

    int added = 0;
    // The imported name is taken already, so the newcomer goes to the end of the list with " (2)"
    // added, and the existing profile stays as it was.
    ASSERT_TRUE(mine.Import(dir + "/one.json", &added).empty());
    EXPECT_EQ(added, 1);
    ASSERT_EQ(mine.All().size(), 3u);
    EXPECT_EQ(mine.All()[2].Name, "Phone, small (2)");
    EXPECT_EQ(mine.All()[2].Texts.Size, "320*240");

    // The unnamed stream closes at the end of this statement, so the text is on disk before Import
    // reads it.
    std::ofstream(dir + "/bad.json")
        << R"({"format": "qovinta-myprofiles", "version": 1, "profiles": [{"base": "x"}]})";
    // The counter still holds 1 from the good import; a failed one must set it back to 0.
    const std::string error = mine.Import(dir + "/bad.json", &added);
    EXPECT_NE(error.find("profile 1: no name"), std::string::npos) << error;
    EXPECT_EQ(added, 0);
    EXPECT_EQ(mine.All().size(), 3u) << "nothing of a bad file comes in";
}

TEST(MyProfiles, ABrokenOrLaterFileIsSaidAndLeftAsItIs) {
    struct Case {
        std::string text, cause;
    };
    // Each cause is only a part of the expected message, which must also name the file. Profiles
    // are counted from 1 in these messages.
    for (const Case& c :
         std::vector<Case>{{"{\"format\": \"qovinta-myprofiles\"", "not JSON"},
                           {R"({"format": "qovinta-myprofiles", "version": 3, "profiles": []})",
                            "written by a newer version of the program (format 3)"},
                           {R"({"format": "qovinta-myprofiles", "version": 1, "profiles": [)"
                            R"({"name": "a", "base": "b", "vbr": "fast"}]})",
                            "profile 1: vbr is none of highest, medium, lowest"},
                           {R"({"format": "qovinta-myprofiles", "version": 1, "profiles": [)"
                            R"({"name": "a", "base": "b", "panel": {"Size": 5}}]})",
                            "profile 1: Size is not a text"}}) {
        SCOPED_TRACE(c.cause);
        const std::string path = testsupport::FreshDir("myprofiles_broken") + "/MyProfiles.json";
        std::ofstream(path) << c.text;
        TMyProfiles mine(path);
        const std::string message = mine.Load();
        EXPECT_NE(message.find(c.cause), std::string::npos) << message;
        EXPECT_NE(message.find(path), std::string::npos);
        EXPECT_TRUE(mine.All().empty());
        // A failed Load must not rewrite the file, or the user would lose what could still be
        // mended by hand.
        EXPECT_EQ(ReadAll(path), c.text);
    }
}

TEST(MyProfiles, AnItemTakesTheBaseAndThenThePanelsTexts) {
    // The two bases differ in name and extension, so ".avi" below proves that the profile was
    // found by its name and not taken from the front.
    TCatalogue catalogue(2);
    for (int i = 0; i < 2; ++i) {
        catalogue[i].Name = "Base " + std::to_string(i);
        catalogue[i].Extension = i == 0 ? ".mp4" : ".avi";
        catalogue[i].Width = 640;
        catalogue[i].Height = 480;
        catalogue[i].VideoBitrate = 1000000;
        catalogue[i].SizeList = "320*240;640*480";
        catalogue[i].VideoBitrateList = "768 kbps;1000 kbps";
    }
    TMyProfile p = Phone();
    p.Base = "Base 1";
    TDVDItem item;
    item.SourceWidth = 640;
    item.SourceHeight = 480;
    // Returns the catalogue index of the base. The base's values go in first and the panel's texts
    // over them: 640 by 480 at 1000000 bit/s ends as 320 by 240 at 768000.
    EXPECT_EQ(myprofiles::ApplyMyProfile(item, catalogue, p), 1);
    EXPECT_EQ(item.ProfileIndex, 1);
    EXPECT_EQ(item.OutputExt, ".avi");
    EXPECT_EQ(item.OutputWidth, 320);
    EXPECT_EQ(item.OutputHeight, 240);
    EXPECT_EQ(item.VideoBitrate, 768000);
    // With its base gone from the catalogue, the profile gives -1 and the item keeps its initial
    // width of -1.
    p.Base = "Gone";
    TDVDItem untouched;
    EXPECT_EQ(myprofiles::ApplyMyProfile(untouched, catalogue, p), -1);
    EXPECT_EQ(untouched.OutputWidth, -1);
}

}  // namespace
