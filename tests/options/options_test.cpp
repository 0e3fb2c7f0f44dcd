// The options dialog: loading from Se001.ini, each change written at once,
// the 1..10 arrows, Cancel and Default, and refused writes.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "options/optionsdialog.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "tests/support/screenratio.h"
#include "tests/support/testmedia.h"
#include "widgets/kuvbutton.h"

namespace {

// Drives the options dialog through its named child controls and compares what it reports, what it
// shows and what stands in the ini file. A test writes the file first, then builds Settings and
// then the dialog, which loads its values as it is created. The stored values are read through a
// fresh IniFile at each check, so they are what reached the disk. Recording fakes take the place
// of message boxes and the file picker, so nothing waits for a user. The fixture makes the one
// QApplication before any widget and gives each test its own folder.
QApplication& App() {
    // QApplication keeps using argc and argv for as long as it lives, so they are static like the
    // pointer to it.
    static int argc = 1;
    static char name[] = "options_test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own globals go first at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Keeps the text of each message in order, so a test can check both the wording and how many were
// shown. Questions are answered with OK.
class RecordingDialogs : public Dialogs {
public:
    void ShowMessage(QWidget*, const QString& text, const QString&, Icon) override {
        messages.push_back(text.toStdString());
    }
    bool AskOkCancel(QWidget*, const QString&, const QString&) override { return true; }
    std::vector<std::string> messages;
};

// Gives back a prepared answer and notes the filter and starting point of each call. An answer
// left unset is an empty string, which the dialog takes as a cancelled pick.
class FakePicker : public ISoundFilePicker {
public:
    QString PickFile(QWidget*, const QString& filter, const QString& start) override {
        filters.push_back(filter.toStdString());
        starts.push_back(start.toStdString());
        return answer;
    }
    QString answer;
    std::vector<std::string> filters;
    std::vector<std::string> starts;
};

// Reads the file byte for byte, so that two readings can be compared for any change at all. A file
// that cannot be opened reads as empty.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("options_") + info->name();
        // A slash in a test's name would turn into a folder level.
        for (char& c : name)
            if (c == '/') c = '_';
        // The closing slash is needed because file names are appended to the folder as they are.
        dir = testsupport::FreshDir(name) + "/";
        ini = dir + Settings::kFileName;
    }

    // Replaces the whole file. The stream is a temporary, closed at the end of the statement, so
    // the text is written before a test goes on to create Settings.
    void WriteIni(const std::string& text) { std::ofstream(ini, std::ios::binary) << text; }
    // The stored text of a [Setup] key, "<missing>" when absent.
    std::string Stored(const char* key) const {
        return IniFile(ini).ReadString("Setup", key, "<missing>");
    }

    // The priority buttons are named by their index, grpPriority_0 to grpPriority_5. Like the
    // lookups below, this gives null when no child has that name and type.
    static QRadioButton* Priority(TForm_option& f, int i) {
        return f.findChild<QRadioButton*>(QStringLiteral("grpPriority_%1").arg(i));
    }
    static QLineEdit* Edit(TForm_option& f, const char* name) {
        return f.findChild<QLineEdit*>(name);
    }
    static QCheckBox* Check(TForm_option& f, const char* name) {
        return f.findChild<QCheckBox*>(name);
    }
    static QComboBox* Combo(TForm_option& f, const char* name) {
        return f.findChild<QComboBox*>(name);
    }
    static QPushButton* Button(TForm_option& f, const char* name) {
        return f.findChild<QPushButton*>(name);
    }
    static QToolButton* Arrow(TForm_option& f, bool up) {
        return f.findChild<QToolButton*>(up ? "UpDown1Up" : "UpDown1Down");
    }
    // A choice in a drop-down list as the user makes it.
    static void Choose(QComboBox* box, int index) {
        // Setting the index from code does not emit activated(), which Qt keeps for a user's
        // choice, so it is emitted by hand. The index goes first, so a slot that reads the box
        // finds the new choice.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    std::string dir;
    std::string ini;
    RecordingDialogs dialogs;
};

TEST_F(OptionsTest, ControlsCarryTheirNamesAndTexts) {
    Settings settings(dir);
    TForm_option f(settings, dialogs);
    EXPECT_EQ(f.size(), QSize(434, 353));
    EXPECT_EQ(f.windowTitle(), "Option");
    ASSERT_NE(f.findChild<QGroupBox*>("grpPriority"), nullptr);
    EXPECT_EQ(f.findChild<QGroupBox*>("grpPriority")->title(), "CPU Priority");
    const char* priorities[] = {"Idle", "Lowest", "Lower", "Normal", "Higher", "Highest"};
    // The position in this list is the number stored as ThreadMode: "Normal" is 3.
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(Priority(f, i), nullptr) << i;
        EXPECT_EQ(Priority(f, i)->text(), priorities[i]);
    }
    // These boxes are looked for by title among all the groups, so their order does not matter.
    QStringList groups;
    for (QGroupBox* g : f.findChildren<QGroupBox*>()) groups << g->title();
    for (const char* g : {"Batch Conversion", "Sound", "Update"})
        EXPECT_TRUE(groups.contains(g)) << g;
    ASSERT_NE(f.findChild<QWidget*>("UpDown1"), nullptr);
    EXPECT_FALSE(Edit(f, "Edit1")->isReadOnly()) << "the count can be typed";
    EXPECT_TRUE(Edit(f, "Edit3")->isReadOnly());
    EXPECT_EQ(Check(f, "Sound_complete")->text(),
              "Play sound when the converting process finished.");
    EXPECT_EQ(Check(f, "update_check")->text(), "Check for updates automatically:");
    ASSERT_NE(f.findChild<TKuvButton*>("openfolderbutton"), nullptr);
    EXPECT_EQ(f.findChild<TKuvButton*>("openfolderbutton")->size(), QSize(29, 25));
    const QStringList frequencies = {"Every Day", "Every Week", "Every Month"};
    const QStringList actions = {"No Action",
                                 "Exit",
                                 "Open Destination Folder",
                                 "Exit and Open Destinaltion Folder",
                                 "Restart Computer",
                                 "Shut Down"};
    for (const auto& [name, items] :
         {std::pair{"ComboBox3", frequencies}, std::pair{"ComboBox1", actions}}) {
        QComboBox* box = Combo(f, name);
        ASSERT_NE(box, nullptr) << name;
        // The counts have to agree before the loop, which takes both texts by the same index.
        ASSERT_EQ(box->count(), items.size()) << name;
        for (int i = 0; i < box->count(); ++i) EXPECT_EQ(box->itemText(i), items[i]) << name;
    }
    EXPECT_TRUE(Combo(f, "ComboBox1")->isHidden());
    EXPECT_TRUE(Button(f, "Button_now")->isHidden());
    EXPECT_EQ(Button(f, "Button_now")->text(), "Check Now");
    EXPECT_EQ(Button(f, "RESETALL_BUTTON")->text(), "Default");
    EXPECT_EQ(Button(f, "OK_BUTTON")->text(), "OK");
    EXPECT_EQ(Button(f, "CANCEL_BUTTON")->text(), "Cancel");
}

TEST_F(OptionsTest, NoSetupSectionGivesTheDefaultsAndWritesThemBack) {
    // The file has a section of its own but no [Setup], so every value below is a default, and the
    // foreign key must come through the write-back.
    WriteIni("[ProFiles]\nDefault=4\n");
    Settings settings(dir);
    TForm_option f(settings, dialogs);
    EXPECT_EQ(f.PriorityIndex(), 3);
    EXPECT_EQ(f.BatchCountText(), "5");
    EXPECT_EQ(f.SoundFile().toStdString(), dir + "Complete.wav");
    EXPECT_TRUE(f.SoundOn());
    EXPECT_TRUE(Check(f, "update_check")->isChecked());
    EXPECT_EQ(Combo(f, "ComboBox3")->currentIndex(), 1);
    // The completion action has no key in the file; 2 is where each new dialog starts.
    EXPECT_EQ(f.CompletionAction(), 2);
    EXPECT_TRUE(dialogs.messages.empty());
    // Loading writes each value back in its stored form; other keys stay.
    EXPECT_EQ(Stored("ThreadMode"), "3");
    EXPECT_EQ(Stored("BatchCount"), "5");
    EXPECT_EQ(Stored("SoundFile"), dir + "Complete.wav");
    EXPECT_EQ(Stored("Sound"), "1");
    // Two keys with similar names: Updata holds the switch and Autoupdata the index in the
    // frequency list.
    EXPECT_EQ(Stored("Updata"), "1");
    EXPECT_EQ(Stored("Autoupdata"), "1");
    EXPECT_EQ(IniFile(ini).ReadString("ProFiles", "Default", ""), "4");
}

// Each row loads one [setup] text into a new dialog. Numbers may be hexadecimal, as $5 or 0x0, and
// any number but 0 turns a switch on. Text that is no number gives the default, and so does an
// index outside its list: ThreadMode=9 becomes 3 and Autoupdata=-2 becomes 1.
TEST_F(OptionsTest, CreationLoadsTheSettingsFile) {
    struct Case {
        const char* what;
        const char* setup;
        int priority;
        // The count's text is kept as it stands, while the number read from it may differ: "lots"
        // stays on screen but counts as 5. A 0 is a number and stays 0.
        const char* batch;
        int batchCount;  // as the run controller reads it
        // Null where the row names no file and the default sound in the settings folder is
        // expected.
        const char* sound;
        bool soundOn;
        bool update;
        int frequency;
        const char* storedThreadMode;
    } cases[] = {
        {"every key set",
         "ThreadMode=0\nBatchCount=8\nSoundFile=/snd/ding.wav\nSound=0\nUpdata=0\nAutoupdata=2\n",
         0, "8", 8, "/snd/ding.wav", false, false, 2, "0"},
        {"hexadecimal and other true values", "ThreadMode=$5\nSound=7\nUpdata=-1\nAutoupdata=0x0\n",
         5, "5", 5, nullptr, true, true, 0, "5"},
        {"garbled values",
         "ThreadMode=fast\nBatchCount=lots\nSound=yes\nUpdata=\nAutoupdata=weekly\n", 3, "lots", 5,
         nullptr, true, true, 1, "3"},
        {"out of range indexes", "ThreadMode=9\nAutoupdata=-2\nBatchCount=0\n", 3, "0", 0, nullptr,
         true, true, 1, "3"},
        {"negative priority", "ThreadMode=-1\n", 3, "5", 5, nullptr, true, true, 1, "3"},
    };
    for (const Case& c : cases) {
        // The section is in lower case here and "Setup" elsewhere: section names match whatever
        // their case.
        WriteIni(std::string("[setup]\n") + c.setup);
        Settings settings(dir);
        // A recorder for each row, so a message is reported under the row that caused it.
        RecordingDialogs quiet;
        TForm_option f(settings, quiet);
        EXPECT_EQ(f.PriorityIndex(), c.priority) << c.what;
        EXPECT_EQ(f.BatchCountText().toStdString(), c.batch) << c.what;
        EXPECT_EQ(f.BatchCount(), c.batchCount) << c.what;
        const std::string sound = c.sound ? c.sound : dir + "Complete.wav";
        EXPECT_EQ(f.SoundFile().toStdString(), sound) << c.what;
        EXPECT_EQ(f.SoundOn(), c.soundOn) << c.what;
        // The sound switch decides whether its file box and button work.
        EXPECT_EQ(Edit(f, "Edit3")->isEnabled(), c.soundOn) << c.what;
        EXPECT_EQ(f.findChild<TKuvButton*>("openfolderbutton")->Enabled(), c.soundOn) << c.what;
        EXPECT_EQ(Check(f, "update_check")->isChecked(), c.update) << c.what;
        EXPECT_EQ(Combo(f, "ComboBox3")->isEnabled(), c.update) << c.what;
        EXPECT_EQ(Combo(f, "ComboBox3")->currentIndex(), c.frequency) << c.what;
        // The write-back stores the number that was understood, in plain decimal: $5 comes back as
        // 5 and "fast" as 3.
        EXPECT_EQ(Stored("ThreadMode"), c.storedThreadMode) << c.what;
        // The count is the exception: its text goes back unchanged, even "lots" or 0, until it is
        // stepped or typed.
        EXPECT_EQ(Stored("BatchCount"), c.batch) << c.what;
        EXPECT_EQ(Stored("Sound"), c.soundOn ? "1" : "0") << c.what;
        EXPECT_EQ(Stored("Updata"), c.update ? "1" : "0") << c.what;
        EXPECT_EQ(Stored("Autoupdata"), std::to_string(c.frequency)) << c.what;
        EXPECT_TRUE(quiet.messages.empty()) << c.what;
    }
}

// The steps run in order on one dialog, and some build on the ones before: the count goes from the
// default 5 to 6, then down twice to 4. The value is read from disk right after each step, with no
// OK pressed.
TEST_F(OptionsTest, EachChangeIsWrittenAtOnce) {
    Settings settings(dir);
    TForm_option f(settings, dialogs);
    FakePicker picker;
    // The accented letter checks that a name outside ASCII survives the way into the file and
    // back.
    picker.answer = QString::fromStdString(dir + "bell é.wav");
    f.SetSoundFilePicker(picker);
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* key;
        std::string stored;
    } steps[] = {
        {"priority Idle", [&] { Priority(f, 0)->click(); }, "ThreadMode", "0"},
        {"priority Highest", [&] { Priority(f, 5)->click(); }, "ThreadMode", "5"},
        {"up arrow", [&] { Arrow(f, true)->click(); }, "BatchCount", "6"},
        {"down arrow twice", [&] { Arrow(f, false)->click(), Arrow(f, false)->click(); },
         "BatchCount", "4"},
        {"sound off", [&] { Check(f, "Sound_complete")->click(); }, "Sound", "0"},
        {"sound on", [&] { Check(f, "Sound_complete")->click(); }, "Sound", "1"},
        {"sound file picked", [&] { emit f.findChild<TKuvButton*>("openfolderbutton")->Click(); },
         "SoundFile", dir + "bell é.wav"},
        {"update off", [&] { Check(f, "update_check")->click(); }, "Updata", "0"},
        {"every month", [&] { Choose(Combo(f, "ComboBox3"), 2); }, "Autoupdata", "2"},
        {"every day", [&] { Choose(Combo(f, "ComboBox3"), 0); }, "Autoupdata", "0"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(Stored(s.key), s.stored) << s.what;
    }
    // The update switch went off before the two frequency steps. They were stored all the same,
    // because Choose() emits the signal itself and does not need an enabled box.
    EXPECT_FALSE(Combo(f, "ComboBox3")->isEnabled());
    EXPECT_EQ(f.SoundFile().toStdString(), dir + "bell é.wav");
    // One call in all: no other step may open the picker.
    ASSERT_EQ(picker.filters.size(), 1u);
    EXPECT_EQ(picker.filters[0], "Wave File *.wav (*.wav)");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(OptionsTest, ACancelledPickKeepsTheSoundFile) {
    WriteIni("[Setup]\nSoundFile=/snd/old.wav\n");
    Settings settings(dir);
    TForm_option f(settings, dialogs);
    FakePicker picker;  // answers nothing
    f.SetSoundFilePicker(picker);
    // Taken after the dialog is built, since loading adds the missing keys to the file.
    const std::string before = ReadAll(ini);
    f.openfolderbuttonClick();
    // Shows that the picker was really asked; without that, an unchanged file would prove nothing.
    ASSERT_EQ(picker.starts.size(), 1u);
    EXPECT_EQ(f.SoundFile(), "/snd/old.wav");
    EXPECT_EQ(ReadAll(ini), before);
}

// The step is taken from the number the text stands for, and the result is brought into 1..10: 99
// down gives 10 and -3 down gives 1. Text that is no number, or none at all, counts as 5, so
// "lots" goes up to 6. The two rows at the ends of int need a step that does not overflow.
TEST_F(OptionsTest, ArrowsHoldTheCountWithinOneToTen) {
    struct Case {
        const char* stored;
        bool up;
        const char* shown;
    } cases[] = {
        {"10", true, "10"},         {"1", false, "1"},           {"5", true, "6"},
        {"5", false, "4"},          {"9", true, "10"},           {"2", false, "1"},
        {"0", true, "1"},           {"-3", false, "1"},          {"99", false, "10"},
        {"2147483647", true, "10"}, {"-2147483648", false, "1"}, {"lots", true, "6"},
        {"lots", false, "4"},       {"$3", true, "4"},           {"", true, "6"},
    };
    for (const Case& c : cases) {
        // Each row gets a new file and a new dialog, so no count carries over from the row before.
        WriteIni(std::string("[Setup]\nBatchCount=") + c.stored + "\n");
        Settings settings(dir);
        TForm_option f(settings, dialogs);
        Arrow(f, c.up)->click();
        EXPECT_EQ(f.BatchCountText().toStdString(), c.shown)
            << c.stored << (c.up ? " up" : " down");
        EXPECT_EQ(Stored("BatchCount"), c.shown) << c.stored << (c.up ? " up" : " down");
    }
}

// The count typed and stepped from the keyboard: digits within 1..10 are
// stored as typed, others refused; Up and Down step as the arrows do; a box
// left empty shows the stored count again.
TEST_F(OptionsTest, TheBatchCountTakesTheKeyboard) {
    WriteIni("[Setup]\nBatchCount=5\n");
    Settings settings(dir);
    TForm_option f(settings, dialogs);
    QLineEdit* edit = Edit(f, "Edit1");
    // Sends the key press straight to the box, so the test does not depend on the window system's
    // focus. A line edit inserts the event's text and not its key code, so digits need both; the
    // arrows and Backspace go without text.
    auto key = [edit](int code, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QApplication::sendEvent(edit, &press);
    };
    struct Step {
        int key;
        const char* text;
        const char* shown;
        // Differs from the shown text once: Backspace empties the box, but the 9 stays in the
        // file, because an empty box is no count.
        const char* stored;
    } steps[] = {
        {Qt::Key_8, "8", "8", "8"},  // over the selected 5
        {Qt::Key_0, "0", "8", "8"},  // 80 is refused
        {Qt::Key_Up, "", "9", "9"},       {Qt::Key_Up, "", "10", "10"},
        {Qt::Key_Up, "", "10", "10"},     {Qt::Key_Down, "", "9", "9"},
        {Qt::Key_Backspace, "", "", "9"}, {Qt::Key_3, "3", "3", "3"},
    };
    edit->setFocus();
    // With the 5 selected, the first digit replaces it. Without the selection the box would become
    // 58 or 85, which is out of range and refused.
    edit->selectAll();
    for (const Step& s : steps) {
        key(s.key, QString::fromLatin1(s.text));
        EXPECT_EQ(edit->text().toStdString(), s.shown) << s.key;
        EXPECT_EQ(Stored("BatchCount"), s.stored) << s.key;
    }
    // Empties the box, which held the 3 from the last step.
    key(Qt::Key_Backspace);
    // The stored count comes back when the box loses the focus, so that event is sent by hand.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    EXPECT_EQ(edit->text().toStdString(), "3") << "an empty box shows the stored count";
}

TEST_F(OptionsTest, CancelPutsBackWhatHeldWhenShown) {
    WriteIni(
        "[Setup]\nThreadMode=1\nBatchCount=7\nSoundFile=/snd/"
        "a.wav\nSound=1\nUpdata=1\nAutoupdata=0\n");
    Settings settings(dir);
    TForm_option f(settings, dialogs);
    std::vector<int> menu;
    QObject::connect(&f, &TForm_option::CompletionActionChanged, [&](int a) { menu.push_back(a); });
    // Set before the dialog is shown, so 4 belongs to the state that Cancel has to bring back.
    f.SetCompletionAction(4);
    // Showing is the moment the dialog remembers its values; what is changed from here on can be
    // undone.
    f.show();
    const std::string shown = ReadAll(ini);
    std::map<const char*, std::string> storedWhenShown;
    for (const char* key :
         {"ThreadMode", "BatchCount", "SoundFile", "Sound", "Updata", "Autoupdata"})
        storedWhenShown[key] = Stored(key);
    EXPECT_EQ(storedWhenShown["ThreadMode"], "1");

    FakePicker picker;
    picker.answer = "/snd/b.wav";
    f.SetSoundFilePicker(picker);
    // From here every control is changed, by click, by picker and by list, so that Cancel has each
    // value to put back.
    Priority(f, 5)->click();
    Arrow(f, true)->click();
    f.openfolderbuttonClick();
    Check(f, "update_check")->click();
    Choose(Combo(f, "ComboBox3"), 2);
    Button(f, "RESETALL_BUTTON")->click();  // also sets the action to "No Action"
    // Comes after the reset on purpose: the reset turns the sound on, so a click before it would
    // leave the switch as it was when shown, and Cancel would have nothing to undo.
    Check(f, "Sound_complete")->click();
    // If the file were still the same here, the checks after Cancel would pass without Cancel
    // doing anything.
    ASSERT_NE(ReadAll(ini), shown);

    // Drops the signals sent so far, so the check below sees those of Cancel alone: a single one,
    // with the old action 4.
    menu.clear();
    Button(f, "CANCEL_BUTTON")->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.CompletionAction(), 4);
    EXPECT_EQ(menu, std::vector<int>{4});
    EXPECT_EQ(f.PriorityIndex(), 1);
    EXPECT_EQ(f.BatchCountText(), "7");
    EXPECT_EQ(f.SoundFile(), "/snd/a.wav");
    EXPECT_TRUE(f.SoundOn());
    // Not only the switches come back but also the controls they enable.
    EXPECT_TRUE(Edit(f, "Edit3")->isEnabled());
    EXPECT_TRUE(Check(f, "update_check")->isChecked());
    EXPECT_TRUE(Combo(f, "ComboBox3")->isEnabled());
    EXPECT_EQ(Combo(f, "ComboBox3")->currentIndex(), 0);
    // Compares the six stored values and not the file's bytes, so the layout of the file is left
    // open.
    for (const auto& [key, value] : storedWhenShown) EXPECT_EQ(Stored(key), value) << key;
    EXPECT_TRUE(dialogs.messages.empty());
}

// The first showing starts from the default priority 3 and ends with OK at 0. The second must go
// back to that 0; a dialog that remembered only its first showing would return to 3.
TEST_F(OptionsTest, CancelRemembersAtEachShowing) {
    Settings settings(dir);
    TForm_option f(settings, dialogs);
    f.show();
    Priority(f, 0)->click();
    f.OK_BUTTONClick();  // OK keeps what was written
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(Stored("ThreadMode"), "0");
    f.show();
    Priority(f, 4)->click();
    f.reject();  // Escape or closing the window undoes like Cancel
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.PriorityIndex(), 0);
    EXPECT_EQ(Stored("ThreadMode"), "0");
}

// Every stored value here differs from its default, so each check after the reset shows a real
// change, in the controls as well as in the file.
TEST_F(OptionsTest, DefaultResetsEverythingAndStaysOpen) {
    WriteIni(
        "[Setup]\nThreadMode=0\nBatchCount=9\nSoundFile=/snd/"
        "a.wav\nSound=0\nUpdata=0\nAutoupdata=2\nLoadDVDTip=1\n");
    Settings settings(dir);
    TForm_option f(settings, dialogs);
    std::vector<int> menu;
    QObject::connect(&f, &TForm_option::CompletionActionChanged, [&](int a) { menu.push_back(a); });
    f.show();
    EXPECT_EQ(f.CompletionAction(), 2);  // a fresh start: "Open Destination Folder"
    Button(f, "RESETALL_BUTTON")->click();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.CompletionAction(), 0);
    // The reset announces the new action once, so a menu that follows the signal stays in step.
    EXPECT_EQ(menu, std::vector<int>{0});
    EXPECT_EQ(f.PriorityIndex(), 3);
    EXPECT_EQ(f.BatchCountText(), "5");
    EXPECT_EQ(f.SoundFile().toStdString(), dir + "Complete.wav");
    EXPECT_TRUE(f.SoundOn());
    EXPECT_TRUE(Edit(f, "Edit3")->isEnabled());
    EXPECT_TRUE(f.findChild<TKuvButton*>("openfolderbutton")->Enabled());
    EXPECT_TRUE(Check(f, "update_check")->isChecked());
    EXPECT_TRUE(Combo(f, "ComboBox3")->isEnabled());
    EXPECT_EQ(Combo(f, "ComboBox3")->currentIndex(), 1);
    EXPECT_EQ(Stored("ThreadMode"), "3");
    EXPECT_EQ(Stored("BatchCount"), "5");
    EXPECT_EQ(Stored("SoundFile"), dir + "Complete.wav");
    EXPECT_EQ(Stored("Sound"), "1");
    EXPECT_EQ(Stored("Updata"), "1");
    EXPECT_EQ(Stored("Autoupdata"), "1");
    // LoadDVDTip is not among the six keys the dialog loads, yet the reset writes it too.
    EXPECT_EQ(Stored("LoadDVDTip"), "0") << "the DVD load dialog shows again";
    f.hide();
}

// The action lives in the dialog alone: setting it sends a signal but writes nothing.
TEST_F(OptionsTest, CompletionActionIsNotStored) {
    Settings settings(dir);
    TForm_option f(settings, dialogs);
    std::vector<int> menu;
    QObject::connect(&f, &TForm_option::CompletionActionChanged, [&](int a) { menu.push_back(a); });
    // Taken after loading, which does write the file, so only the calls below could change it.
    const std::string before = ReadAll(ini);
    for (int a : {0, 5, 7, -1, 3}) f.SetCompletionAction(a);
    EXPECT_EQ(f.CompletionAction(), 3);
    EXPECT_EQ(menu, (std::vector<int>{0, 5, 3}));  // outside 0..5 changes nothing
    EXPECT_EQ(ReadAll(ini), before);
}

// How often `file` in `folder` was put in place (written and renamed, as
// settings are) while `act` ran, as the kernel saw it.
int Replacements(const std::string& folder, const std::string& file,
                 const std::function<void()>& act) {
    // Non-blocking, so the read loop below ends when no events are left and does not wait for
    // more.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The folder is watched and not the file, because a rename puts a new file under the name and
    // a watch on the old one would miss it. A rename into place and a direct write both count. The
    // -1 for a failed watch matches none of the expected counts.
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
        return -1;
    // Runs after the watch is set; the kernel queues the events until they are read.
    act();
    int count = 0;
    // The events are read in place from this buffer, so it needs their alignment.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // The kernel reports each file in the folder, including one written under another name
            // before the rename, so only events with the wanted name count.
            if (event->len > 0 && file == event->name) ++count;
            // Events differ in length: the name follows the fixed part and takes len bytes,
            // padding included.
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    return count;
}

// A large settings file (people keep notes in it) with none of the dialog's
// keys: loading stores all six, in one write of the file.
TEST_F(OptionsTest, LoadingWritesTheFileOnce) {
    // Grows to just over 4 MiB, about 40,700 comment lines of 103 bytes each.
    std::string notes = "; notes\n";
    while (notes.size() < (4u << 20)) notes += "; " + std::string(100, 'x') + "\n";
    WriteIni(notes + "[Other]\nKey=1\n");
    Settings settings(dir);
    // Building the dialog is the loading, and it is gone again when the lambda ends. Settings is
    // made outside, so its creation is not counted.
    const auto load = [&] { TForm_option f(settings, dialogs); };
    // Six keys are missing, but the file is replaced once, so a large file is not rewritten for
    // each key.
    EXPECT_EQ(Replacements(dir, Settings::kFileName, load), 1);
    EXPECT_TRUE(dialogs.messages.empty());
    for (const char* key :
         {"SoundFile", "BatchCount", "ThreadMode", "Sound", "Updata", "Autoupdata"})
        EXPECT_NE(Stored(key), "<missing>") << key;
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the file still begins with the notes, byte for byte.
    EXPECT_EQ(ReadAll(ini).rfind(notes, 0), 0u) << "the notes stay";
    // A second loading finds every value stored: nothing to write.
    EXPECT_EQ(Replacements(dir, Settings::kFileName, load), 0);
}

TEST_F(OptionsTest, RefusedWritesAreShownAndTheDialogCarriesOn) {
    // A folder that does not exist refuses writes, even for root.
    const std::string missing = dir + "gone/";
    const std::string error = "Unable to write to " + missing + "Se001.ini";
    Settings settings(missing);
    TForm_option f(settings, dialogs);
    // Loading tried six writes; one message, and every control still loaded.
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{error});
    EXPECT_EQ(f.PriorityIndex(), 3);
    // The default sound is named after the settings folder even though that folder is not there.
    EXPECT_EQ(f.SoundFile().toStdString(), missing + "Complete.wav");

    f.show();
    dialogs.messages.clear();
    Priority(f, 5)->click();
    Arrow(f, true)->click();
    // Two separate changes give two messages; only writes that belong to one action share a
    // message.
    EXPECT_EQ(dialogs.messages, (std::vector<std::string>{error, error}));
    EXPECT_EQ(f.PriorityIndex(), 5);  // the choice stays on screen
    EXPECT_EQ(f.BatchCountText(), "6");

    dialogs.messages.clear();
    Button(f, "RESETALL_BUTTON")->click();
    // The reset writes several values but reports the failure once.
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{error});
    EXPECT_EQ(f.PriorityIndex(), 3);  // reset went on past the refused write
    EXPECT_EQ(f.BatchCountText(), "5");
    EXPECT_TRUE(f.isVisible());

    dialogs.messages.clear();
    Button(f, "CANCEL_BUTTON")->click();
    // Cancel tries to store the old values, reports the refusal once and still closes.
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{error});
    EXPECT_FALSE(f.isVisible());
    // None of the attempts may have created the folder to get its write through.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// Run once more at QT_SCALE_FACTOR=2 (CMakeLists).
class OptionsScale : public OptionsTest {};

TEST_F(OptionsScale, DrawnAtTheScreensPixels) {
    // The scale is part of the folder's name, so runs at different scales do not share a settings
    // file.
    Settings settings(testsupport::FreshDir("options_scale" + testsupport::ScaleTag()) + "/");
    TForm_option f(settings, dialogs);
    const double ratio = testsupport::ScreenRatio(f);
    testsupport::ExpectPicturesAt(f, ratio);
    auto* back = f.findChild<QLabel*>("MAIN_BACK");
    ASSERT_NE(back, nullptr);
    // A pixmap's height is in device pixels and the dialog's is not: at a ratio of 2, a dialog 353
    // high needs a picture of 706.
    EXPECT_EQ(back->pixmap().height(), testsupport::Pixels(f.height(), ratio));
    ASSERT_NE(f.findChild<TKuvButton*>("openfolderbutton"), nullptr);
}

}  // namespace

TEST_F(OptionsTest, ATapOnTheBackgroundDoesNotMoveTheDialog) {
    Settings settings(dir);
    TForm_option f(settings, dialogs);
    f.show();
    // The position is read below, so the window must be on the screen first and not still waiting
    // to be placed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QWidget* background = nullptr;
    QPoint at;
    // Tries a point every 6 pixels until the topmost child there is the background itself. Points
    // covered by a control or a label are passed over, so the tap lands on bare background
    // wherever the controls stand.
    for (int y = 4; y < f.height() && !background; y += 6)
        for (int x = 4; x < f.width() && !background; x += 6)
            if (QWidget* w = f.childAt(x, y); w && w->objectName() == "MAIN_BACK") {
                background = w;
                at = QPoint(x, y);
            }
    ASSERT_NE(background, nullptr);
    const QPoint before = f.pos();
    QTest::mousePress(background, Qt::LeftButton, Qt::NoModifier, at, 0);
    QTest::mouseRelease(background, Qt::LeftButton, Qt::NoModifier, at, 0);
    // Moves the pointer away in four steps, up to 100 right and 60 down, with no button held. A
    // dialog that still thought it was being dragged after the release would follow.
    for (int step = 1; step <= 4; ++step) {
        const QPoint to = at + QPoint(25 * step, 15 * step);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(background->mapToGlobal(to)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(background, &move);
    }
    // Handles whatever the moves have posted, so a late move of the window would show in the check
    // below.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.pos(), before);
    f.hide();
}
