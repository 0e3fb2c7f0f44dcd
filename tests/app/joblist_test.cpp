// The job list as the user meets it in the main window: adding files by the
// dialog and by dropping them, the list's operations, scrolling and
// selecting, the parameter panel and the profile menu.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "app/mainwindow.h"
#include "app/waitwindow.h"
#include "profiles/menupages.h"
#include "profiles/profilemenu.h"
#include "settings/inifile.h"
#include "sources/itemrules.h"
#include "sources/listview.h"
#include "tests/app/shellfixture.h"
#include "widgets/fitcombobox.h"
#include "widgets/kuvbutton.h"

namespace fs = std::filesystem;
using namespace shelltest;

// Reaches the window's DVD state, which only the DVD import sets.
struct TForm1TestAccess {
    // Fills the list directly and skips the import, so the items have neither a file nor a
    // thumbnail. The current index is set to 0 whatever the count, so count must be at least 1 for
    // it to point at an item.
    static void AddDvdTitles(TForm1& form, int count) {
        form.session_.JobList().clear();
        for (int t = 1; t <= count; ++t) {
            auto item = std::make_unique<TDVDItem>();
            item->Title = t;
            item->SourceFormat = "DVD";
            item->Checked = true;
            form.session_.JobList().push_back(std::move(item));
        }
        form.dvdMode_ = true;
        form.currentIndex_ = 0;
    }
};

namespace {

// The name has a second dot on purpose: OutputNameOf must turn both into underscores, not just the
// one before the extension. This is also the only clip made with a sound track.
std::string ClipA() {
    return testsupport::MakeMedia(
        "shell_my.clip.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i "
        "sine=duration=2 -pix_fmt yuv420p -c:v libx264 -c:a aac -shortest");
}
// Wider in shape than ClipA and without sound. Its size also differs from ClipA's, which lets the
// Smart Fit check tell a size taken per item from one shared by the whole list.
std::string ClipB() {
    return testsupport::MakeMedia(
        "shell_wide.mkv",
        "-f lavfi -i testsrc=size=320x180:rate=25:duration=3 -pix_fmt yuv420p -c:v mpeg4");
}
std::string ClipC() {
    return testsupport::MakeMedia(
        "shell_third.avi",
        "-f lavfi -i testsrc=size=176x144:rate=25:duration=1 -pix_fmt yuv420p -c:v mpeg4");
}
// Neither pictures nor sound: a subtitle file on its own. (Songs are
// imported; joblist_test's sound file tests show them.)
std::string NoPicturesNoSound() {
    return testsupport::MediaText("shell_text_only.srt", "1\n00:00:00,000 --> 00:00:01,000\nHi\n");
}
// A single frame, which the import tells from a video and refuses as a still picture.
std::string Still() {
    return testsupport::MakeMedia("shell_still.png", "-f lavfi -i testsrc=size=64x48 -frames:v 1");
}

// The output name of a file added at `position`: its name with every dot
// made an underscore, then "_Output_" and the position.
std::string OutputNameOf(const std::string& path, int position) {
    // For ClipA at position 1 this gives "shell_my_clip_mp4_Output_1": the extension stays in the
    // name, only its dot is replaced.
    std::string name = fs::path(path).filename().string();
    for (char& c : name)
        if (c == '.') c = '_';
    return name + "_Output_" + std::to_string(position);
}

QStringList Files(std::initializer_list<std::string> paths) {
    QStringList list;
    for (const auto& p : paths) list << QString::fromStdString(p);
    return list;
}

// A started main window on a fresh program folder with the wait window.
struct Window {
    // Builds the program folder first and the form second, because Startup has to find the ini
    // file and the catalogue already on disk. An empty ini writes no file; an empty catalogue
    // passes true as ProgramFolder's last argument instead of writing format.dat here.
    explicit Window(const std::string& name, const std::string& ini = {},
                    const std::string& catalogue = {}) {
        App();
        dir = ProgramFolder(name, true, true, catalogue.empty());
        // The unnamed stream closes at the end of the statement, so the text is flushed before the
        // form reads it. The folder name has to end in a separator, since file names are simply
        // appended to it.
        if (!catalogue.empty()) std::ofstream(dir + "format.dat") << catalogue;
        if (!ini.empty()) std::ofstream(dir + "Se001.ini") << ini;
        fs::copy_file(std::string(QV_BIN_DIR) + "/Load.gif", dir + "Load.gif");
        form = std::make_unique<TForm1>(dir, dialogs);
        // Kept in a member because gtest's ASSERT macros cannot be used in a constructor; each
        // test asserts it as its first step.
        started = form->Startup();
        wait = std::make_unique<TForm_wait>(dir, dialogs, form.get());
        form->SetWaitWindow(wait.get());
    }
    // Sets the answer the file dialog will give, then presses the button. The import is over when
    // this returns, so tests can look at the list on the next line. An empty list stands for a
    // cancelled dialog.
    void Add(const QStringList& files) {
        dialogs.filesAnswer = files;
        form->ADD_videoClick();
    }
    // Searches all descendants by object name and class. It yields null when nothing matches, and
    // most callers use the result at once, so a renamed control shows up as a crash rather than a
    // failed expectation.
    template <class T>
    T* Child(const char* name) const {
        return form->findChild<T*>(name);
    }
    // Qt also reports a widget as disabled when one of its parents is, so this tells whether the
    // user can really use the control.
    bool Enabled(const char* name) const { return Child<QWidget>(name)->isEnabled(); }
    // at() throws for a missing row, which is why tests assert Count() before they look at items.
    TDVDItem& Item(int i) { return *form->JobList().at(i); }
    int Count() { return static_cast<int>(form->JobList().size()); }
    QAction* Action(const char* name) const { return form->ListMenu()->findChild<QAction*>(name); }
    // The user picks an entry of a box.
    void Choose(const char* box, const QString& text) { ChooseEntry(Child<QComboBox>(box), text); }
    // Sends the event straight to the list view, without hit testing or the event queue, so its
    // effect is there on return. `at` is in the view's coordinates and not the list's: a scrolled
    // list adds the bar's value. Release and move events carry no held button, as Qt itself
    // reports them for a lone button.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* view = form->ListView();
        QMouseEvent event(
            type, at, view->mapToGlobal(at), button,
            type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button,
            Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    }
    void Click(QPoint at) {
        Mouse(QEvent::MouseButtonPress, at);
        Mouse(QEvent::MouseButtonRelease, at);
    }

    std::string dir;
    // Declared before the form and so destroyed after it. The form works with this very object,
    // which is why a test can change the answers between two steps.
    RecordingDialogs dialogs;
    std::unique_ptr<TForm1> form;
    // Must stay below the form: members are destroyed in reverse order, so the wait window goes
    // while the form it was built with still exists.
    std::unique_ptr<TForm_wait> wait;
    bool started = false;
};

// Object names of the boxes that go on and off with the list as a whole. The subtitle, sound
// track, deinterlace and join controls are not among them and are checked on their own.
constexpr const char* kPanelControls[] = {
    "Video_size1",   "video_quality1", "Video_FrameRate",  "Video_Encoder",
    "AspectRatio",   "audio_quality1", "Audio_SampleRate", "Channels",
    "Audio_Encoder", "Audio_Volume",   "VBR_CHECK",        "Vbr_value",
    "Norm"};
constexpr const char* kListActions[] = {"Clear1", "Edit2", "Delete1", "ClearAllSelect1",
                                        "SelectAll1"};

// Shared by the tests that start with nothing, and by those that end there after a delete or a
// clear. It uses EXPECT throughout so that one run names every control in the wrong state.
// isHidden looks at the widget's own flag and does not depend on the window being on screen.
void ExpectEmptyListState(Window& w) {
    EXPECT_FALSE(w.Child<QWidget>("LOGO_panel")->isHidden());
    for (const char* name : {"Clear_button", "Edit_button", "RUN_Button"})
        EXPECT_FALSE(w.Enabled(name)) << name;
    for (const char* name : kListActions) EXPECT_FALSE(w.Action(name)->isEnabled()) << name;
    for (const char* name : kPanelControls) EXPECT_FALSE(w.Enabled(name)) << name;
}

// Follows one import from the dialog to the filled panel. Of five chosen files two are usable; the
// others each fail for a different reason, so the message, the positions and the panel can be
// checked against a mixed choice.
TEST(AddVideo, TheDialogsChoiceBecomesItemsAndTheWindowGetsReady) {
    Window w("add");
    ASSERT_TRUE(w.started);
    bool lockedDuringImport = false, waitShown = false;
    QString progress;
    // Runs at the first moment messages are let through inside the import.
    w.dialogs.onFileDialog = [&] {
        // The import blocks the test, so its middle can only be seen from a timer that fires when
        // the import processes events. The locked buttons and the wait window are read on the
        // first turn, the progress text on the next one through a second timer.
        QTimer::singleShot(0, [&] {
            lockedDuringImport = !w.Enabled("ADD_video") && !w.Enabled("Option_button");
            waitShown = w.wait->isVisible();
            QTimer::singleShot(0, [&] { progress = w.wait->ProgressText(); });
        });
    };
    w.Add(Files({ClipA(), NoPicturesNoSound(), Still(), ClipB(), ClipA()}));

    EXPECT_EQ(w.dialogs.fileDialogs, 1);
    // Twelve filters, so index 11, the preselected one, is the last.
    ASSERT_EQ(w.dialogs.fileFilters.size(), 12);
    EXPECT_EQ(w.dialogs.selectedFilter, 11);
    EXPECT_TRUE(w.dialogs.fileFilters[11].startsWith("All Files *.* ("))
        << w.dialogs.fileFilters[11].toStdString();
    EXPECT_TRUE(w.dialogs.fileFilters[9].startsWith("Audio Files *.mp3;*.flac;"))
        << w.dialogs.fileFilters[9].toStdString();
    EXPECT_TRUE(w.dialogs.fileFilters[1].startsWith("MPEG *.mpg;*.mpeg;*.m1v;*.mp2;*.DAT ("));
    EXPECT_TRUE(w.dialogs.fileFilters[1].contains("*.dat")) << "patterns match either case";
    EXPECT_TRUE(w.dialogs.questions.empty()) << "no DVD titles, no question";

    EXPECT_TRUE(lockedDuringImport);
    EXPECT_TRUE(waitShown);
    // The total counts every chosen file, including those that are left out later.
    EXPECT_EQ(progress.toStdString(), "Loading 1 of 5");
    EXPECT_FALSE(w.wait->isVisible());
    EXPECT_TRUE(w.Enabled("ADD_video"));
    EXPECT_TRUE(w.Enabled("Option_button"));

    // The duplicate, the audio-only file and the still picture are left
    // out, and one message says which and why.
    ASSERT_EQ(w.Count(), 2);
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0].toStdString(),
              "These files were left out:\n" + NoPicturesNoSound() + ": no video\n" + Still() +
                  ": a still picture\n" + ClipA() + ": already in the list");
    EXPECT_EQ(w.Item(0).SourceFile, ClipA());
    EXPECT_EQ(w.Item(0).OutputName, OutputNameOf(ClipA(), 1));
    EXPECT_EQ(w.Item(1).SourceFile, ClipB());
    // ClipB was the fourth file chosen but the second one accepted. The number in the name is the
    // item's place in the list, not its place in the dialog's answer.
    EXPECT_EQ(w.Item(1).OutputName, OutputNameOf(ClipB(), 2));
    EXPECT_TRUE(w.Item(0).Checked);
    EXPECT_EQ(w.form->CurrentIndex(), 0);
    EXPECT_EQ(w.form->CurrentLocator(), ClipA());
    EXPECT_EQ(w.form->CurrentDuration(), w.Item(0).Duration);
    EXPECT_EQ(w.Child<QLabel>("Label7")->text().toStdString(), FormatDuration(w.Item(0).Duration));

    EXPECT_TRUE(w.Child<QWidget>("LOGO_panel")->isHidden());
    for (const char* name : {"Clear_button", "Edit_button", "RUN_Button", "Play_Button"})
        EXPECT_TRUE(w.Enabled(name)) << name;
    for (const char* name : kListActions) EXPECT_TRUE(w.Action(name)->isEnabled()) << name;
    for (const char* name : kPanelControls) EXPECT_TRUE(w.Enabled(name)) << name;
    // A clip without subtitles has none to choose but a file of one's own;
    // its one sound track shows.
    auto* subtitle = w.Child<QComboBox>("Subtitle_item");
    ASSERT_EQ(subtitle->count(), 1);
    EXPECT_EQ(subtitle->itemText(0), QString::fromUtf8("Add subtitle file\u2026"));
    EXPECT_EQ(subtitle->currentIndex(), -1);
    EXPECT_TRUE(subtitle->isEnabled());
    auto* audio = w.Child<QComboBox>("audiochannels_item");
    ASSERT_EQ(audio->count(), 1);
    EXPECT_EQ(audio->currentIndex(), 0);
    EXPECT_TRUE(audio->isEnabled());
    // Files choose too: Auto (as the import found the video), On, Off.
    auto* deinterlace = w.Child<QCheckBox>("Deinterlace_check");
    EXPECT_TRUE(deinterlace->isEnabled());
    EXPECT_TRUE(deinterlace->isTristate());
    EXPECT_EQ(deinterlace->checkState(), Qt::PartiallyChecked);
    // A tristate box steps from partly checked to checked, then unchecked, then back to partly
    // checked. Three clicks therefore walk through On, Off and Auto and end where they began.
    deinterlace->click();
    EXPECT_EQ(w.Item(0).DeinterlaceMode, TDeinterlace::On);
    deinterlace->click();
    EXPECT_EQ(w.Item(0).DeinterlaceMode, TDeinterlace::Off);
    deinterlace->click();
    EXPECT_EQ(w.Item(0).DeinterlaceMode, TDeinterlace::Auto);
    EXPECT_TRUE(w.Enabled("Join_check"));
    // The panel shows the current profile's lists with the item's values.
    // MP4 follows the source's size unless one is picked.
    EXPECT_EQ(w.Child<QComboBox>("Video_size1")->currentText(), "Same as source");
    EXPECT_EQ(w.Child<QComboBox>("Video_FrameRate")->currentText(), "Same as source");
    EXPECT_EQ(w.Child<QComboBox>("video_quality1")->currentText(), "1500 kbps");
    EXPECT_EQ(w.Child<QComboBox>("Video_Encoder")->currentText(), "H264");

    // A second load appends, names by position, and makes the first current again.
    w.Click(QPoint(100, 118 + 20));
    // Rows are 118 px high, so the click at y 138 lies 20 px inside row 1. Moving off row 0
    // matters: otherwise the later check that the first item becomes current would pass without
    // anything happening.
    ASSERT_EQ(w.form->CurrentIndex(), 1);
    // ClipB is in the list already and is dropped as a duplicate, so ClipC becomes the third item
    // and its name ends in 3.
    w.Add(Files({ClipB(), ClipC()}));
    ASSERT_EQ(w.Count(), 3);
    EXPECT_EQ(w.Item(2).OutputName, OutputNameOf(ClipC(), 3));
    EXPECT_EQ(w.form->CurrentIndex(), 0);
}

// "Add subtitle file…" makes the chosen file the item's subtitle, kept where
// the output keeps text; what is no subtitle file is said and changes nothing.
TEST(AddVideo, ASubtitleFileOfOnesOwnBecomesTheChosenTrack) {
    // The refused file comes first, while the item has no tracks, so anything it left behind would
    // show in the empty track list.
    Window w("add_subtitle_file");
    ASSERT_TRUE(w.started);
    w.Add(Files({ClipA()}));
    ASSERT_EQ(w.Count(), 1);
    const std::string dir = testsupport::FreshDir("add_subtitle_file_files");
    // The "fr" before the extension is what the box later shows as "French".
    std::ofstream(dir + "/words.fr.srt") << "1\n00:00:00,500 --> 00:00:01,000\nBonjour\n";
    std::ofstream(dir + "/notes.txt") << "x";
    const QString add = QString::fromUtf8("Add subtitle file\u2026");

    w.dialogs.fileAnswer = QString::fromStdString(dir + "/notes.txt");
    w.Choose("Subtitle_item", add);
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_TRUE(w.dialogs.messages[0].contains("no subtitle file"))
        << w.dialogs.messages[0].toStdString();
    EXPECT_TRUE(w.Item(0).SubtitleTracks.empty());

    w.dialogs.fileAnswer = QString::fromStdString(dir + "/words.fr.srt");
    w.Choose("Subtitle_item", add);
    ASSERT_EQ(w.Item(0).SubtitleTracks.size(), 1u);
    EXPECT_EQ(w.Item(0).SubtitleTracks[0].File, dir + "/words.fr.srt");
    // A track from a separate file has no stream number inside the clip; kSideStream in this field
    // marks it as the chosen one.
    EXPECT_EQ(w.Item(0).SubtitleStream, kSideStream);
    // The current profile's output can hold text, so the new track is kept beside the picture and
    // not drawn into it.
    EXPECT_FALSE(w.Item(0).SubtitleBurn);
    auto* subtitle = w.Child<QComboBox>("Subtitle_item");
    EXPECT_EQ(subtitle->currentText(),
              QString::fromUtf8("French \u2014 SubRip (words.fr.srt), kept as a track"));
    EXPECT_EQ(subtitle->itemText(subtitle->count() - 1), add) << "another file can follow";
    EXPECT_EQ(w.dialogs.filters.back(), "Subtitles (*.srt *.ass *.ssa *.vtt)");
}

// The 100 px subtitle box cuts the entry's end: its face tells kept from
// burned at the front, and the tool tips hold the whole texts.
TEST(AddVideo, TheChosenSubtitleTellsKeptFromBurnedInItsNarrowBox) {
    Window w("subtitle_faces");
    ASSERT_TRUE(w.started);
    w.Add(Files({ClipA()}));
    ASSERT_EQ(w.Count(), 1);
    const std::string dir = testsupport::FreshDir("subtitle_faces_files");
    std::ofstream(dir + "/words.en.srt") << "1\n00:00:00,500 --> 00:00:01,000\nHello\n";
    w.dialogs.fileAnswer = QString::fromStdString(dir + "/words.en.srt");
    w.Choose("Subtitle_item", QString::fromUtf8("Add subtitle file\u2026"));
    // The box is looked up as a plain QComboBox and then cast, so a box of another class fails the
    // assertion below instead of being used through a wrong pointer.
    auto* box = qobject_cast<TFitComboBox*>(w.Child<QComboBox>("Subtitle_item"));
    ASSERT_NE(box, nullptr);
    const QString kept = QString::fromUtf8("English \u2014 SubRip (words.en.srt), kept as a track");
    const QString burned =
        QString::fromUtf8("English \u2014 SubRip (words.en.srt), burned into the picture");
    ASSERT_EQ(box->currentText(), kept);
    for (const auto& [text, marker] : {std::pair{kept, "[kept]"}, {burned, "[burned]"}}) {
        SCOPED_TRACE(text.toStdString());
        // Picks the entry as a user would, so the item changes along with the face. The burned
        // entry comes second, and the SubtitleBurn check after the loop relies on that order.
        w.Choose("Subtitle_item", text);
        ASSERT_EQ(box->currentText(), text) << "the entry stays as it was";
        EXPECT_TRUE(box->ShownText().startsWith(marker)) << box->ShownText().toStdString();
        // The text is measured in the font the box really draws with, which need not be the
        // widget's own font.
        EXPECT_LE(QFontMetrics(box->ShownFont()).horizontalAdvance(box->ShownText()),
                  box->TextArea().width());
        EXPECT_EQ(box->toolTip(), text);
    }
    EXPECT_TRUE(w.Item(0).SubtitleBurn);
    // The list that drops down cuts long texts too, so every entry carries its own tool tip, not
    // just the chosen one.
    for (int k = 0; k < box->count(); ++k)
        EXPECT_EQ(box->itemData(k, Qt::ToolTipRole).toString(), box->itemText(k)) << k;
}

// Four files, four different reasons. The lines of the message follow the order in which the files
// were chosen.
TEST(AddVideo, NothingConvertibleLeavesTheEmptyList) {
    Window w("add_none");
    ASSERT_TRUE(w.started);
    const std::string junk = w.dir + "junk.avi";
    // The file exists and has a video's extension, so it is refused only once its content is read;
    // the missing one is refused as not found.
    std::ofstream(junk) << "no video in here";
    w.Add(Files({NoPicturesNoSound(), Still(), w.dir + "missing.avi", junk}));
    EXPECT_EQ(w.Count(), 0);
    ExpectEmptyListState(w);
    ASSERT_EQ(w.dialogs.messages.size(), 1u) << "one message for all the files left out";
    EXPECT_EQ(w.dialogs.messages[0].toStdString(),
              "These files were left out:\n" + NoPicturesNoSound() + ": no video\n" + Still() +
                  ": a still picture\n" + w.dir + "missing.avi: not found\n" + junk +
                  ": cannot be read: invalid data found when processing input");

    w.Add({});  // cancelled
    EXPECT_EQ(w.Count(), 0);
    ExpectEmptyListState(w);
}

// Three attempts on the same window: the question refused, the question accepted but the dialog
// cancelled, and both accepted. The titles must survive the first two, so they may only be removed
// once there are files to take their place.
TEST(AddVideo, DvdTitlesAreReplacedOnlyAfterBothQuestions) {
    Window w("add_dvd");
    ASSERT_TRUE(w.started);
    TForm1TestAccess::AddDvdTitles(*w.form, 2);

    w.dialogs.okAnswer = false;
    w.Add(Files({ClipA()}));
    ASSERT_EQ(w.dialogs.questions.size(), 1u);
    EXPECT_EQ(w.dialogs.questions[0].toStdString(),
              "Tip: Video: After loading video(s), current DVD items will be removed.");
    EXPECT_EQ(w.dialogs.fileDialogs, 0) << "Cancel ends it before the file dialog";
    EXPECT_EQ(w.Count(), 2);
    EXPECT_TRUE(w.form->DvdMode());

    w.dialogs.okAnswer = true;
    w.Add({});  // OK to the question, then the file dialog cancelled
    EXPECT_EQ(w.Count(), 2) << "the titles stay";
    EXPECT_TRUE(w.form->DvdMode());

    w.Add(Files({ClipA()}));
    ASSERT_EQ(w.Count(), 1);
    EXPECT_EQ(w.Item(0).SourceFile, ClipA());
    // The position starts again at 1. Had ClipA been added behind the two titles, its name would
    // end in 3.
    EXPECT_EQ(w.Item(0).OutputName, OutputNameOf(ClipA(), 1));
    EXPECT_FALSE(w.form->DvdMode());
}

TEST(AddVideo, FilesDroppedOnTheWindowTakeTheDialogsWay) {
    Window w("drop");
    ASSERT_TRUE(w.started);
    QMimeData data;
    // One usable clip, one file without video and one web URL that is no local file: only the clip
    // may become an item.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(ClipA())),
                  QUrl::fromLocalFile(QString::fromStdString(NoPicturesNoSound())),
                  QUrl("https://example.com/x.mp4")});
    QDragEnterEvent enter(QPoint(400, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Qt delivers a drop only to a widget that accepted the drag entering it. Sending the drop by
    // hand goes round that rule, so the acceptance is checked separately.
    QCoreApplication::sendEvent(w.form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(400, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.form.get(), &drop);
    // Lets the event loop run before the list is read, so an import that the drop handler puts off
    // is covered as well.
    QCoreApplication::processEvents();
    ASSERT_EQ(w.Count(), 1);
    EXPECT_EQ(w.Item(0).SourceFile, ClipA());
    EXPECT_TRUE(w.Enabled("RUN_Button"));
    EXPECT_EQ(w.dialogs.fileDialogs, 0);

    QMimeData text;
    text.setText("not a file");
    QDragEnterEvent refused(QPoint(400, 200), Qt::CopyAction, &text, Qt::LeftButton,
                            Qt::NoModifier);
    // Starts the event as refused, so that only the window itself could turn it into an accepted
    // one.
    refused.ignore();
    QCoreApplication::sendEvent(w.form.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// Deletes the last row, then the first, then the only one left, because the current index has to
// behave differently each time: step back, stay on the row that moved up, and become -1.
TEST(ListOperations, DeleteWorksOnTheCurrentItemAndEmptiesTheWindowAtTheEnd) {
    Window w("delete");
    ASSERT_TRUE(w.started);
    w.Add(Files({ClipA(), ClipB(), ClipC()}));
    ASSERT_EQ(w.Count(), 3);

    // y 256 hits row 2 whether the list stands at its top or is scrolled to its end by 79 px: 256
    // div 118 and 335 div 118 are both 2.
    w.Click(QPoint(100, 2 * 118 + 20));
    ASSERT_EQ(w.form->CurrentIndex(), 2);
    w.form->Delete1Click();
    ASSERT_EQ(w.Count(), 2);
    EXPECT_EQ(w.form->CurrentIndex(), 1) << "the new last item";

    w.Click(QPoint(100, 20));
    w.form->Delete1Click();
    ASSERT_EQ(w.Count(), 1);
    EXPECT_EQ(w.form->CurrentIndex(), 0) << "the item that moved up";
    EXPECT_EQ(w.Item(0).OutputName, OutputNameOf(ClipB(), 2)) << "names keep their import position";
    EXPECT_TRUE(w.Child<QWidget>("LOGO_panel")->isHidden());

    w.form->Delete1Click();
    EXPECT_EQ(w.Count(), 0);
    EXPECT_EQ(w.form->CurrentIndex(), -1);
    ExpectEmptyListState(w);
    w.form->Delete1Click();  // nothing left to delete
    EXPECT_EQ(w.form->CurrentIndex(), -1);
}

TEST(ListOperations, EachItemsThumbnailGoesWithIt) {
    Window w("thumbnails");
    ASSERT_TRUE(w.started);
    w.Add(Files({ClipA(), ClipB(), ClipC()}));
    ASSERT_EQ(w.Count(), 3);
    // A reference to the form's own store, so the counts below follow each delete and clear.
    const TThumbnails& thumbnails = w.form->Thumbnails();
    EXPECT_EQ(thumbnails.Count(), 3u);
    // The pictures have one fixed size whatever the source's shape; the three clips are 4:3, 16:9
    // and 11:9.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(thumbnails.Of(w.Item(i)).size(), QSize(50, 38)) << i;
    // The wide clip sits on black: its picture is its own.
    EXPECT_NE(thumbnails.Of(w.Item(0)), thumbnails.Of(w.Item(1)));
    // Held as a separate image, to compare with what row 0 shows once the item before it is gone.
    const QImage second = thumbnails.Of(w.Item(1));

    w.Click(QPoint(100, 20));
    w.form->Delete1Click();
    ASSERT_EQ(w.Count(), 2);
    EXPECT_EQ(thumbnails.Count(), 2u);
    EXPECT_EQ(thumbnails.Of(w.Item(0)), second) << "the picture moves up with its item";
    EXPECT_FALSE(thumbnails.Of(w.Item(1)).isNull());

    w.form->Clear_buttonClick();
    EXPECT_EQ(thumbnails.Count(), 0u);
}

TEST(ListOperations, SelectAllDeselectAllAndClear) {
    Window w("clear");
    ASSERT_TRUE(w.started);
    w.Add(Files({ClipA(), ClipB()}));
    ASSERT_EQ(w.Count(), 2);
    // Takes the tick off every item but leaves the items in the list; removing them is the Clear
    // button's job.
    w.form->ClearAllSelect1Click();
    EXPECT_FALSE(w.Item(0).Checked);
    EXPECT_FALSE(w.Item(1).Checked);
    w.form->SelectAll1Click();
    EXPECT_TRUE(w.Item(0).Checked);
    EXPECT_TRUE(w.Item(1).Checked);

    w.form->Clear_buttonClick();
    EXPECT_EQ(w.Count(), 0);
    ExpectEmptyListState(w);
    // Clear asks first.
    ASSERT_EQ(w.dialogs.questions.size(), 1u);
    EXPECT_TRUE(w.dialogs.questions[0].startsWith("Clear: Remove all 2 items from the list?"))
        << w.dialogs.questions[0].toStdString();
    // Empties the record, so that the check after the next load sees only questions asked by that
    // load.
    w.dialogs.questions.clear();
    // The lists stay in the boxes after a clear.
    EXPECT_GT(w.Child<QComboBox>("Video_size1")->count(), 0);
    // A cleared list is no DVD list: loading asks nothing.
    w.Add(Files({ClipA()}));
    EXPECT_TRUE(w.dialogs.questions.empty());
    EXPECT_EQ(w.Count(), 1);
}

// The numbers follow from 118 px rows: two rows take 236 px and fit, three take 354 px. The bar
// ends at 79, so the view shows 354 - 79 = 275 px at a time.
TEST(ListView, ScrollsSelectsAndTogglesThroughTheWindow) {
    Window w("listview");
    ASSERT_TRUE(w.started);
    w.Add(Files({ClipA(), ClipB()}));
    QScrollBar* bar = w.form->ListView()->ScrollBox1();
    EXPECT_TRUE(bar->isHidden()) << "two rows fit";
    w.Add(Files({ClipC()}));
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(listview::PanelHeight(w.Count()), 354);
    EXPECT_EQ(bar->value(), 79) << "the added item comes into view";
    // Back to the top, so that the wheel has somewhere to go.
    bar->setValue(0);

    // A wheel notch anywhere on the window moves the list by a row, here
    // as far as it goes.
    QWheelEvent wheel(QPointF(100, 450), w.form->mapToGlobal(QPointF(100, 450)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the form and not to the list. A full row would be 118 px, but only 79 are left, so
    // the bar stops at its end.
    QCoreApplication::sendEvent(w.form.get(), &wheel);
    EXPECT_EQ(bar->value(), 79);

    bar->setValue(50);
    ASSERT_EQ(bar->value(), 50);
    // The list stays scrolled by 50 from here on, which makes the click depend on the bar's value:
    // y 80 alone would be row 0.
    w.Click(QPoint(100, 80));
    EXPECT_EQ(w.form->CurrentIndex(), 1) << "(80 + 50) div 118";
    EXPECT_EQ(w.form->CurrentLocator(), ClipB());
    EXPECT_EQ(w.Child<QLabel>("Label7")->text().toStdString(), w.Item(1).DurationText);

    // Row 1's check box lies at 154..190 in the list, 104..140 on the surface.
    w.Child<TKuvButton>("RUN_Button")->SetEnabled(false);
    // Run was switched off by hand just before, so only the tick can switch it on again. The old
    // state is read first because the check is for a change, not for a certain value.
    const bool before = w.Item(1).Checked;
    w.Mouse(QEvent::MouseMove, QPoint(30, 120), Qt::NoButton);
    EXPECT_TRUE(w.form->ListView()->HandCursor());
    // 120 + 50 = 170 in the list, inside the check box's 154..190.
    w.Click(QPoint(30, 120));
    EXPECT_EQ(w.Item(1).Checked, !before);
    EXPECT_TRUE(w.Enabled("RUN_Button"));

    // While a conversion runs the mouse selects nothing.
    w.form->ListView()->SetRunning(true);
    // At the top, y 20 is row 0. Row 1 is current, so a click that got through would show as a
    // changed index.
    bar->setValue(0);
    w.Click(QPoint(100, 20));
    EXPECT_EQ(w.form->CurrentIndex(), 1);
    w.form->ListView()->SetRunning(false);
}

// The shipped catalogue with the first profile's defaults moved off its lists.
std::string CatalogueWithStrayDefaults() {
    // Read in binary so that the line ends stay as they are in the shipped file.
    std::ifstream in(std::string(QV_BIN_DIR) + "/format.dat", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    // The ASSERT leaves only this lambda, not the function around it: a missing pattern is
    // reported as a failure and the text comes back without that change. Only the first match is
    // replaced, which keeps the other profiles as shipped.
    auto replaceFirst = [&s](const std::string& from, const std::string& to) {
        const size_t at = s.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
    };
    replaceFirst("<VideoBitrate>1500000</VideoBitrate>", "<VideoBitrate>1700000</VideoBitrate>");
    replaceFirst("<AudioBitrateList>64 kbps,", "<AudioBitrateList>12.2 kbps, 64 kbps,");
    return s;
}

// The bit-rate boxes (81 and 75 px) show every entry whole, "16000 kbps" too.
TEST(Panel, EveryBitRateShowsWhole) {
    // Needs the altered catalogue for its fractional "12.2 kbps" and adds a long rate to the video
    // list, so the narrow boxes have to cope with wide texts of both kinds.
    std::string catalogue = CatalogueWithStrayDefaults();
    const std::string list = "<VideoBitrateList>";
    const size_t at = catalogue.find(list);
    ASSERT_NE(at, std::string::npos);
    // Goes in right behind the opening tag, which makes it the first entry of the first such list.
    // Default=0 in the ini below selects the profile that list belongs to.
    catalogue.insert(at + list.size(), "16000 kbps, ");
    Window w("panel_rates", "[ProFiles]\nDefault=0\n", catalogue);
    ASSERT_TRUE(w.started);
    w.Add(Files({ClipA()}));
    ASSERT_EQ(w.Count(), 1);
    // Counts the entries looked at, since a loop over empty boxes would pass without checking
    // anything.
    int shown = 0;
    for (const char* name : {"video_quality1", "audio_quality1"}) {
        auto* box = qobject_cast<TFitComboBox*>(w.Child<QComboBox>(name));
        ASSERT_NE(box, nullptr) << name;
        for (int k = 0; k < box->count(); ++k) {
            box->setCurrentIndex(k);
            SCOPED_TRACE(std::string(name) + " " + box->currentText().toStdString());
            EXPECT_EQ(box->ShownText(), box->currentText());
            EXPECT_LE(QFontMetrics(box->ShownFont()).horizontalAdvance(box->ShownText()),
                      box->TextArea().width());
            EXPECT_EQ(box->toolTip(), box->currentText());
            ++shown;
        }
    }
    EXPECT_TRUE(w.Child<QComboBox>("video_quality1")->findText("16000 kbps") >= 0);
    EXPECT_GT(shown, 4);
}

TEST(Panel, AChoiceWritesEveryBoxIntoEveryItem) {
    // The first profile is chosen because its default video rate of 1700000 is on no list, so the
    // box shows something other than what the items hold. That gap makes it visible when the boxes
    // are written into the items.
    Window w("panel", "[ProFiles]\nDefault=0\n", CatalogueWithStrayDefaults());
    ASSERT_TRUE(w.started);
    w.Add(Files({ClipA(), ClipB()}));
    ASSERT_EQ(w.Count(), 2);
    // Defaults that are on no list show the first entry; the items keep them.
    EXPECT_EQ(w.Child<QComboBox>("video_quality1")->currentText(), "768 kbps");
    EXPECT_EQ(w.Item(0).VideoBitrate, 1700000);

    // Switched off by hand, so that only the choice below can switch it on again.
    w.Child<TKuvButton>("RUN_Button")->SetEnabled(false);
    // Only the sound rate is picked, yet every box is stored. The items' video rate therefore
    // moves from 1700000 to the shown 768000, and 12.2 kbps becomes 12200 bits per second.
    w.Choose("audio_quality1", "12.2 kbps");
    EXPECT_TRUE(w.Enabled("RUN_Button"));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(w.Item(i).AudioBitrate, 12200) << i;
        EXPECT_EQ(w.Item(i).VideoBitrate, 768000) << "the shown first entry is stored now";
        EXPECT_EQ(w.Item(i).StatusText, "Ready");
        EXPECT_EQ(w.Item(i).OutputSizeText, OutputSizeText(w.Item(i)));
    }

    w.Choose("Video_size1", "Smart Fit");
    // The size is worked out per item, so one choice gives each clip its own source size.
    EXPECT_EQ(w.Item(0).OutputWidth, 160);
    EXPECT_EQ(w.Item(0).OutputHeight, 120);
    EXPECT_EQ(w.Item(1).OutputWidth, 320);
    EXPECT_EQ(w.Item(1).OutputHeight, 180);

    w.Choose("Audio_Volume", "200");
    w.Choose("Video_FrameRate", "25 fps");
    w.Choose("Channels", "1 Channel Mono");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(w.Item(i).Volume, 200);
        EXPECT_DOUBLE_EQ(w.Item(i).FrameRate, 25.0);
        EXPECT_EQ(w.Item(i).Channels, 1);
    }

    // VBR swaps the quality box in over the bit rate box.
    auto* vbr = w.Child<QCheckBox>("VBR_CHECK");
    // setChecked does not emit clicked(), so the click handler is called by hand, after the box
    // has its new state.
    vbr->setChecked(true);
    w.form->VBR_CHECKClick();
    EXPECT_FALSE(w.Child<QWidget>("Vbr_value")->isHidden());
    EXPECT_EQ(w.Child<QWidget>("Vbr_value")->geometry(), QRect(416, 538, 81, 20));
    // The items encode at the level, and their estimate says it is a guess.
    for (int i = 0; i < 2; ++i) {
        // Level 0 is set as soon as the box is ticked, before any quality is picked.
        EXPECT_EQ(w.Item(i).QualityLevel, 0) << i;
        // rfind with position 0 can match only at the very start, so this asks whether the text
        // begins with "~ ".
        EXPECT_EQ(w.Item(i).OutputSizeText.rfind("~ ", 0), 0u) << w.Item(i).OutputSizeText;
    }
    w.Choose("Vbr_value", "Lowest");
    EXPECT_EQ(w.Item(1).QualityLevel, 2);
    // A value of one's own in the encoder's scale.
    auto* quality = w.Child<QComboBox>("Vbr_value");
    // Setting the text by code does not end an edit, so the line edit's signal is emitted by hand,
    // as if the user had pressed Enter or left the box.
    quality->setEditText("30");
    emit quality->lineEdit()->editingFinished();
    EXPECT_EQ(w.Item(0).VideoQuality, 30);
    EXPECT_EQ(w.Item(1).VideoQuality, 30);
    vbr->setChecked(false);
    w.form->VBR_CHECKClick();
    EXPECT_TRUE(w.Child<QWidget>("Vbr_value")->isHidden());
    // -1 means that no quality is set. Both the level and the typed value have to go back to it,
    // otherwise the items would not return to the plain bit rate and its estimate without the "~
    // ".
    EXPECT_EQ(w.Item(0).QualityLevel, -1);
    EXPECT_EQ(w.Item(0).VideoQuality, -1);
    EXPECT_EQ(w.Item(0).OutputSizeText, OutputSizeText(w.Item(0)));
    EXPECT_NE(w.Item(0).OutputSizeText.rfind("~ ", 0), 0u);
}

// The profile numbers of a page in the order of its sprites, which on the Recent page is the order
// of the recent list.
std::vector<int> PageProfiles(TProfileMenu& menu, int page) {
    std::vector<int> values;
    for (const auto& sprite : menu.Pages()[page].Engine->Sprites) values.push_back(sprite->Value);
    return values;
}

// Presses at the middle of the sprite. The position comes from the sprite itself, so tests need
// not know the menu's layout; the page has to be the one on show.
void ClickSprite(TProfileMenu& menu, int page, int index) {
    const TSprite& s = *menu.Pages()[page].Engine->Sprites.at(index);
    menu.Menu_CanvasMouseDown(s.X + s.Width / 2, s.Y + s.Height / 2);
}

// Starts from the recent list 3, 7, 5 and picks 7 from it, then follows that choice into the
// items, the profile bar, the ini file and the menu.
TEST(ProfileMenu, ChoosingARecentProfileAppliesItAndReordersTheList) {
    Window w("recent", "[ProFiles]\nDefault=3\nRecent_1=3\nRecent_2=7\nRecent_3=5\n");
    ASSERT_TRUE(w.started);
    TProfileMenu& menu = *w.form->ProfileMenu();
    EXPECT_EQ(PageProfiles(menu, 0), (std::vector<int>{3, 7, 5}));

    // With an empty list the bar only tells the user to load something, and the menu stays closed.
    w.form->ProfileBarPressed();
    EXPECT_EQ(w.dialogs.messages.back().toStdString(),
              "Please click \"Load DVD or Load Video\" to start.");
    EXPECT_TRUE(menu.isHidden());

    w.Add(Files({ClipA(), ClipB()}));
    w.form->ProfileBarPressed();
    EXPECT_FALSE(menu.isHidden());
    EXPECT_TRUE(menu.Animating());
    // The menu opens on a page of its own choosing, so the test goes to Video and then back to
    // Recent before it clicks there. x 65 already counts as Video.
    menu.Menu_CanvasMouseDown(65, 15);  // the boundary between Recent and Video
    EXPECT_EQ(menu.CurrentPage(), 1);
    menu.Menu_CanvasMouseDown(30, 15);
    ASSERT_EQ(menu.CurrentPage(), 0);
    ClickSprite(menu, 0, 1);  // profile 7

    EXPECT_TRUE(menu.isHidden());
    EXPECT_FALSE(menu.Animating());
    EXPECT_EQ(w.form->CurrentProfile(), 7);
    const TFormat& seven = w.form->Catalogue()[7];
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(w.Item(i).ProfileIndex, 7);
        EXPECT_EQ(w.Item(i).OutputExt, seven.Extension);
    }
    EXPECT_EQ(w.form->ProfileBar()->CurrentProfileName(), seven.Name);
    EXPECT_EQ(w.form->ProfileBar()->CurrentCategory(), seven.Category);
    IniFile ini(w.dir + "Se001.ini");
    EXPECT_EQ(ini.ReadInteger("ProFiles", "Default", 0), 7);
    // -9 is the answer for a missing key, to tell it from a stored -1. Profile 7 moves to the
    // front and 3 shifts down; the old place of 7 is blanked with -1 instead of being closed up,
    // which gives 7, 3, -1, 5.
    std::vector<int> recent;
    for (int n = 1; n <= 4; ++n)
        recent.push_back(ini.ReadInteger("ProFiles", "Recent_" + std::to_string(n), -9));
    EXPECT_EQ(recent, (std::vector<int>{7, 3, -1, 5}));
    EXPECT_EQ(ini.ReadString("LastClick", "Root", ""), "Recent");
    // The page passes over the blanked place, so three sprites remain.
    EXPECT_EQ(PageProfiles(menu, 0), (std::vector<int>{7, 3, 5}));
    // The panel shows the chosen profile's lists.
    EXPECT_EQ(w.Child<QComboBox>("Video_Encoder")->count(),
              static_cast<int>(SplitValueList(seven.VideoEnclist).size()));

    // The current profile again: applied, but the recent list stays.
    w.form->ProfileBarPressed();
    // Sprite 0 is now profile 7, the current one. Moving it to the front again would shift 3 and
    // the -1, so those two places are read back.
    ClickSprite(menu, 0, 0);
    EXPECT_TRUE(menu.isHidden());
    EXPECT_EQ(ini.ReadInteger("ProFiles", "Recent_2", -9), 3);
    EXPECT_EQ(ini.ReadInteger("ProFiles", "Recent_3", -9), -1);
}

// The window's own texts and states: the Volume box shows its longest
// entry whole; an audio-only profile has no resolution and no video boxes.
TEST(Panel, BoxesFitTheirEntriesAndAudioOnlyProfilesHaveNoVideoBoxes) {
    Window w("panel_states");
    ASSERT_TRUE(w.started);
    auto* volume = w.Child<QComboBox>("Audio_Volume");
    // Without this the width check would say nothing about the entry it is meant for.
    ASSERT_GE(volume->findText("Keep original"), 0);
    EXPECT_GE(volume->width(), volume->sizeHint().width()) << "its longest entry fits";
    EXPECT_LE(volume->geometry().right(), TForm1::kWidth);

    w.Add(Files({ClipA()}));
    ASSERT_EQ(w.Count(), 1);
    for (const char* name : kPanelControls) EXPECT_TRUE(w.Enabled(name)) << name;
    // Found by extension, so the test does not depend on the order of the catalogue. The loop does
    // not stop at a hit, so with several the last one is used.
    int mp3 = -1;
    for (size_t i = 0; i < w.form->Catalogue().size(); ++i)
        if (w.form->Catalogue()[i].Extension == ".mp3") mp3 = static_cast<int>(i);
    ASSERT_GE(mp3, 0);
    // Called directly, without the menu; the second argument is the category the choice comes
    // from.
    w.form->ProfileChosen(mp3, "Audio");
    EXPECT_EQ(listview::OutputResolutionText(w.Item(0)), "");
    // These seven go off and the five sound boxes in the next loop stay on. "Norm", the last of
    // the panel's controls, is not checked for the sound profile.
    for (const char* name : {"Video_size1", "video_quality1", "Video_FrameRate", "Video_Encoder",
                             "AspectRatio", "VBR_CHECK", "Vbr_value"})
        EXPECT_FALSE(w.Enabled(name)) << name;
    for (const char* name :
         {"audio_quality1", "Audio_SampleRate", "Channels", "Audio_Encoder", "Audio_Volume"})
        EXPECT_TRUE(w.Enabled(name)) << name;

    // Back to a video profile: the boxes come back.
    w.form->ProfileChosen(0, "Video");
    for (const char* name : kPanelControls) EXPECT_TRUE(w.Enabled(name)) << name;
    EXPECT_NE(listview::OutputResolutionText(w.Item(0)), "");
}

TEST(ProfileMenu, AChoiceThatCannotBeSavedStillApplies) {
    Window w("recent_readonly");
    ASSERT_TRUE(w.started);
    w.Add(Files({ClipA()}));
    // Made only after startup and import, so that saving the choice is the first step to meet it.
    fs::create_directory(w.dir +
                         "Se001.ini");  // a folder where the file should be: no write succeeds
    w.form->ProfileBarPressed();
    TProfileMenu& menu = *w.form->ProfileMenu();
    // Page 1 is the Video page, and sprite 1 is its second entry.
    ClickSprite(menu, 1, 1);
    EXPECT_TRUE(menu.isHidden());
    const int chosen = menu.Pages()[1].Engine->Sprites.at(1)->Value;
    EXPECT_EQ(w.form->CurrentProfile(), chosen);
    EXPECT_EQ(w.Item(0).ProfileIndex, chosen);
    // Asserted because back() on an empty list is undefined.
    ASSERT_FALSE(w.dialogs.messages.empty());
    EXPECT_TRUE(w.dialogs.messages.back().startsWith("Unable to write to "))
        << w.dialogs.messages.back().toStdString();
}

}  // namespace
