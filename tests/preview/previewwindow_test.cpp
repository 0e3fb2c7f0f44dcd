// The preview as the user meets it in the main window: play, pause, stop,
// the seek bar and its hold, volume and mute, the end of the media, the
// playing item changing or going away, and snapshots through the save
// dialog, checked with ffprobe.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/mainwindow.h"
#include "app/waitwindow.h"
#include "preview/previewdisplay.h"
#include "preview/previewmath.h"
#include "sources/listview.h"
#include "tests/app/shellfixture.h"
#include "tests/support/dvdfixture.h"
#include "widgets/kuvbutton.h"

namespace fs = std::filesystem;
using namespace shelltest;
using media::TPlayState;
using namespace std::chrono_literals;

// Puts the main window into states that would otherwise need a disc or an odd file, and reads the
// flags behind the seek bar that no widget shows.
struct TForm1TestAccess {
    // In microseconds. It replaces what adding the file found out, so one clip can stand for many
    // lengths.
    static void SetDuration(TForm1& form, int64_t duration) { form.currentDuration_ = duration; }
    // Leaves the list with one hand-made title whose folder doesn't exist, so opening it has to
    // fail. The ten seconds of duration get it past Play's check for short items and on to the
    // opening itself.
    static void MakeDvdTitle(TForm1& form, int chapters) {
        form.session_.JobList().clear();
        auto item = std::make_unique<TDVDItem>();
        item->Title = 1;
        item->SourceFormat = "DVD";
        item->Info.ChapterCount = chapters;
        item->Info.AspectCode = 1;
        form.session_.JobList().push_back(std::move(item));
        form.dvdMode_ = true;
        form.dvdSourcePath_ = "/nonexistent/VIDEO_TS/";
        form.currentIndex_ = 0;
        form.currentDuration_ = 10000000;
    }
    static void MakeDiscTitle(TForm1& form, const std::string& root, int title, int audioId,
                              int aspectCode) {
        // This comes first because it resets the list, the aspect and the path; the lines after it
        // put the real disc's values over those.
        MakeDvdTitle(form, 1);
        TDVDItem& item = *form.session_.JobList().front();
        item.Title = title;
        item.FromChapter = 1;
        item.ToChapter = 1;
        item.AudioID = audioId;
        item.AudioChannels = 2;
        item.Info.AspectCode = aspectCode;
        form.dvdSourcePath_ = root;
    }
    static bool Seeking(TForm1& form) { return form.seeking_; }
    static bool Hold(TForm1& form) { return form.holdPosition_; }
    static QTimer& SeekTimer(TForm1& form) { return form.seekTimer_; }
    static void SetAspect(TForm1& form, int code) {
        // The list must have an item, or at() throws.
        form.session_.JobList().at(0)->Info.AspectCode = code;
    }
};

namespace {

// CTest's environment list loses all but its first entry here; the sound
// goes to SDL's dummy driver whatever the machine has.
const bool kDummySound = setenv("SDL_AUDIODRIVER", "dummy", 0) == 0;

// At 25 frames a second, -g 25 without scene cuts puts a key frame on each whole second, and the
// seek tests count on that. The length is part of the name, so clips of different lengths don't
// collide, and asking again for the same length must give the same path: a test compares it with
// the player's locator.
std::string Clip(int seconds) {
    return testsupport::MakeMedia(
        "preview_" + std::to_string(seconds) + "s.mp4",
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=" + std::to_string(seconds) +
            " -f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) +
            " -pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 25 -sc_threshold 0 -c:a aac "
            "-shortest");
}

// No pixel format is asked for here, so the answer is just codec, width and height, such as
// mjpeg,160,120.
std::string ProbePicture(const std::string& path) {
    std::string out;
    testsupport::RunCommand(
        "ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
            testsupport::ShellQuote(path),
        &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Stands in for the user at the save dialog: it notes what was offered and returns the answer the
// test has set. An empty saveAnswer is a cancelled dialog.
class SnapDialogs : public RecordingDialogs {
public:
    QString PickSaveFile(QWidget*, const QString& folder, const QString& name,
                         const QStringList& filters, int& filter) override {
        ++saveDialogs;
        shownFolder = folder;
        shownName = name;
        shownFilters = filters;
        // Noted before the next line can change filter, so shownFilter stays what the window
        // preselected even when the test switches it.
        shownFilter = filter;
        // filter goes both ways: in with the preselected entry, out with the user's choice. An
        // answerFilter of 0 means the user left it alone.
        if (answerFilter > 0) filter = answerFilter;
        return saveAnswer;
    }
    int saveDialogs = 0;
    QString shownFolder, shownName, saveAnswer;
    QStringList shownFilters;
    int shownFilter = 0;
    int answerFilter = 0;
};

// A main window in a program folder of its own, with scripted dialogs. Tests act through the same
// handlers the buttons use and then let events run until the window has caught up.
struct Window {
    // The order counts: the application must exist before any widget, and the folder, the settings
    // and Load.gif must be in place before the windows that are given that folder are built.
    explicit Window(const std::string& name, const std::string& ini = {}) {
        App();
        dir = ProgramFolder(name, true, true, true);
        fs::create_directories(dir + "OutputPicture");
        if (!ini.empty()) std::ofstream(dir + "Se001.ini") << ini;
        fs::copy_file(std::string(QV_BIN_DIR) + "/Load.gif", dir + "Load.gif");
        form = std::make_unique<TForm1>(dir, dialogs);
        // Kept for the tests to assert on, because googletest's ASSERT macros can't be used in a
        // constructor.
        started = form->Startup();
        wait = std::make_unique<TForm_wait>(dir, dialogs, form.get());
        form->SetWaitWindow(wait.get());
    }
    // Goes the user's way: the file dialog's answer is set first, then the button's handler asks
    // for it.
    void Add(std::initializer_list<std::string> files) {
        QStringList list;
        for (const auto& f : files) list << QString::fromStdString(f);
        dialogs.filesAnswer = list;
        form->ADD_videoClick();
    }
    template <class T>
    T* Child(const char* name) const {
        // Finds the widget by its object name. An unknown name gives null, which Visible() and
        // Enabled() would go on to use, so the names must match the form's.
        return form->findChild<T*>(name);
    }
    // isHidden() asks about the widget itself. isVisible() would also be false as long as the main
    // window isn't shown, as in these tests.
    bool Visible(const char* name) const { return !Child<QWidget>(name)->isHidden(); }
    bool Enabled(const char* name) const { return Child<QWidget>(name)->isEnabled(); }
    QSlider* SeekBar() const { return Child<QSlider>("bsSkinTrackBar1"); }
    QString Position() const { return Child<QLabel>("Label8")->text(); }
    // Lets the window's events run until `ready` or the limit.
    bool Until(const std::function<bool()>& ready, std::chrono::milliseconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            // The labels, buttons and pictures change when events are handled, so plain sleeping
            // would wait for nothing.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (ready()) return true;
            std::this_thread::sleep_for(5ms);
        }
        // One more look after the limit: the condition may have come true during the last sleep.
        return ready();
    }
    // Waits for the player first and then for the buttons, which may follow later. Both states
    // count as playing: psPlay after opening, psResume after a pause.
    bool Playing() {
        return Until([&] {
                   return form->Player().State() == TPlayState::psPlay ||
                          form->Player().State() == TPlayState::psResume;
               }) &&
               Until([&] { return Visible("Pause_Button"); });
    }
    // The condition is never met, so the full time passes. Meant for checks that something does
    // not happen, where there is nothing to wait for.
    void Settle(std::chrono::milliseconds time) {
        Until([] { return false; }, time);
    }

    // The order of these members matters when they are destroyed, last to first: the wait window
    // goes before the form it points to, and the form before the dialogs it uses.
    std::string dir;
    SnapDialogs dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm_wait> wait;
    bool started = false;
};

}  // namespace

TEST(PreviewWindow, ControlsAtStart) {
    Window w("preview_start");
    ASSERT_TRUE(w.started);
    EXPECT_FALSE(w.Enabled("Play_Button"));
    EXPECT_FALSE(w.Visible("Pause_Button"));
    EXPECT_FALSE(w.Enabled("Stop_Button"));
    EXPECT_FALSE(w.Enabled("snap_button"));
    EXPECT_TRUE(w.Enabled("snot_button"));
    EXPECT_FALSE(w.SeekBar()->isEnabled());
    // Reached by Tab, not taken by a click.
    EXPECT_EQ(w.SeekBar()->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(w.Child<QFrame>("Gauge1")->width(), 0);
    // 45 pixels is the gauge for a volume of 80, the value the player is found to have once it
    // plays.
    EXPECT_EQ(w.Child<QFrame>("Gauge2")->width(), 45);
    EXPECT_TRUE(w.Visible("SOUND_button"));
    EXPECT_FALSE(w.Visible("Mute_button"));
    EXPECT_TRUE(w.form->PlayerStopped());
}

TEST(PreviewWindow, PlayPauseResumeStop) {
    Window w("preview_play");
    ASSERT_TRUE(w.started);
    w.Add({Clip(5)});
    ASSERT_TRUE(w.Enabled("Play_Button"));
    // Before Play the panel shows the item's first picture, fitted.
    EXPECT_EQ(w.form->PreviewPicture()->Picture().size(), QSize(221, 166));
    // The still doesn't count as presented, so a count above zero later on proves that the player
    // itself delivered pictures.
    EXPECT_EQ(w.form->PreviewPicture()->PresentCount(), 0);
    w.form->Play_ButtonClick();
    ASSERT_TRUE(w.Playing());
    EXPECT_FALSE(w.Visible("Play_Button"));
    EXPECT_TRUE(w.Enabled("Stop_Button"));
    EXPECT_TRUE(w.Enabled("snap_button"));
    EXPECT_TRUE(w.SeekBar()->isEnabled());
    EXPECT_FALSE(w.form->Busy());
    EXPECT_EQ(w.form->CurrentLocator(), Clip(5));
    EXPECT_EQ(w.form->Player().AudioVolume(), 80);
    EXPECT_FALSE(w.form->Player().Mute());
    // The position label counts and the bar follows.
    ASSERT_TRUE(w.Until([&] { return w.Position() == "00:00:01"; }));
    // One second of five is 279 / 5 = 55 on the bar; 40 leaves some slack.
    EXPECT_GT(w.SeekBar()->value(), 40);
    // 0.9535 is about 266 / 279, the full gauge over the full bar. nearbyint rounds halves to even
    // by default, as the gauge does.
    EXPECT_EQ(w.Child<QFrame>("Gauge1")->width(),
              static_cast<int>(std::nearbyint(w.SeekBar()->value() * 0.9535)));
    // A picture reached the panel, fitted into it.
    EXPECT_GT(w.form->PreviewPicture()->PresentCount(), 0);
    EXPECT_EQ(w.form->PreviewPicture()->Picture().size(), QSize(221, 166));
    // The window as drawn shows it inside Display (kept for a look, too).
    const QPoint middle(13 + 145, 102 + 83);
    w.Settle(100ms);
    const QImage playing = w.form->grab().toImage();
    playing.save(QString::fromStdString(testsupport::FreshDir("preview_shots") + "/playing.png"));
    EXPECT_NE(playing.pixelColor(middle), QColor(Qt::black));
    // The picture is 221 wide in a panel of 290, which leaves about 34 black columns on each side;
    // the tenth is among them.
    EXPECT_EQ(playing.pixelColor(QPoint(13 + 10, 102 + 83)), QColor(Qt::black));  // beside it

    w.form->Pause_ButtonClick();
    ASSERT_TRUE(w.Until([&] { return w.Visible("Play_Button"); }));
    EXPECT_FALSE(w.Visible("Pause_Button"));
    EXPECT_TRUE(w.Enabled("snap_button"));  // a paused picture can be saved
    const QString paused = w.Position();
    // Play while paused resumes the same input.
    const int presents = w.form->PreviewPicture()->PresentCount();
    w.form->Play_ButtonClick();
    // Read at once, without running events: resuming takes effect within the click.
    EXPECT_EQ(w.form->Player().State(), TPlayState::psResume);
    ASSERT_TRUE(w.Playing());
    ASSERT_TRUE(w.Until([&] { return w.form->PreviewPicture()->PresentCount() > presents + 5; }));
    // The label has a fixed width with leading zeros, so comparing the texts compares the times.
    EXPECT_GE(w.Position(), paused);

    w.form->Stop_ButtonClick();
    // Stopping isn't finished when the click returns; the player and the controls are looked at
    // after it has ended.
    ASSERT_TRUE(w.Until([&] { return w.form->PlayerStopped(); }));
    EXPECT_FALSE(w.form->Player().IsOpen());
    EXPECT_TRUE(w.Visible("Play_Button"));
    EXPECT_TRUE(w.Enabled("Play_Button"));
    EXPECT_FALSE(w.Enabled("Stop_Button"));
    EXPECT_FALSE(w.Enabled("snap_button"));
    EXPECT_FALSE(w.SeekBar()->isEnabled());
    EXPECT_EQ(w.SeekBar()->value(), 0);
    EXPECT_EQ(w.Position(), "00:00:00") << "stopped: back at the start";
    // The panel shows the item's first picture again.
    w.Settle(50ms);
    EXPECT_NE(w.form->grab().toImage().pixelColor(middle), QColor(Qt::black));
}

// A click on the seek bar's groove jumps there and plays on; another item
// starts at its own start.
TEST(PreviewWindow, AClickOnTheGrooveJumpsThere) {
    Window w("preview_groove");
    ASSERT_TRUE(w.started);
    w.Add({Clip(5), Clip(2)});
    w.form->Play_ButtonClick();
    ASSERT_TRUE(w.Playing());
    QSlider* bar = w.SeekBar();
    const QPoint at(bar->width() * 3 / 4, bar->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), bar->mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    // Three quarters of 279 is 209. The tolerance allows for the handle's width, which differs
    // from style to style.
    EXPECT_NEAR(bar->value(), bar->maximum() * 3 / 4, 15);
    ASSERT_TRUE(w.Playing());
    // The click aims at about 3.75 s, and the key frame before that is at 3 s. Without the jump
    // the bar's new value alone would prove little.
    ASSERT_TRUE(w.Until([&] { return w.Position() >= "00:00:03"; }));
    w.form->Stop_ButtonClick();
    ASSERT_TRUE(w.Until([&] { return w.form->PlayerStopped(); }));
    // Stopped, the bar is disabled: a click on it moves nothing.
    ASSERT_FALSE(bar->isEnabled());
    QApplication::sendEvent(bar, &press);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(w.Child<QFrame>("Gauge1")->width(), preview::SeekGaugeWidth(0));
    EXPECT_EQ(w.Position(), "00:00:00");
    // The second clip is chosen while nothing plays, so its position and first picture must come
    // from the selection alone.
    w.form->ListView()->RowSelected(1);
    EXPECT_EQ(w.Position(), "00:00:00");
    EXPECT_FALSE(w.form->PreviewPicture()->Picture().isNull());
}

TEST(PreviewWindow, ShortDurationsOnlyFlickerThePlayButton) {
    Window w("preview_short");
    ASSERT_TRUE(w.started);
    w.Add({Clip(5)});
    struct Case {
        int64_t duration;
        bool opens;
    };
    // These are the durations around the limit in PlayableDuration: 0.5 s is still refused, 0.6 s
    // counts as a second and opens.
    for (const Case& c : {Case{400000, false}, Case{500000, false}, Case{600000, true}}) {
        SCOPED_TRACE(c.duration);
        TForm1TestAccess::SetDuration(*w.form, c.duration);
        const auto start = std::chrono::steady_clock::now();
        w.form->Play_ButtonClick();
        // A refused Play holds the call for about a fifth of a second while the button flickers;
        // 190 ms leaves room for the clock.
        if (!c.opens) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms);
        }
        EXPECT_EQ(w.form->Player().IsOpen(), c.opens);
        EXPECT_TRUE(w.Visible("Play_Button") || c.opens);
        w.form->Stop_ButtonClick();
        // The next case must begin with a closed player, or IsOpen() would tell of this one.
        w.Until([&] { return w.form->PlayerStopped(); });
    }
    // Being too short is no error: the user gets no message.
    EXPECT_TRUE(w.dialogs.messages.empty());
}

TEST(PreviewWindow, DraggingTheSeekBarSeeksAndHoldsTheBar) {
    Window w("preview_seek");
    ASSERT_TRUE(w.started);
    w.Add({Clip(5)});
    w.form->Play_ButtonClick();
    ASSERT_TRUE(w.Playing());
    QSlider* bar = w.SeekBar();
    // A value set by the program moves only the gauge.
    bar->setValue(100);
    // 100 * 0.9535 = 95.35, so 95.
    EXPECT_EQ(w.Child<QFrame>("Gauge1")->width(), 95);
    EXPECT_FALSE(w.form->Player().PausedOrClosed());
    EXPECT_FALSE(TForm1TestAccess::Seeking(*w.form));

    // The user drags to the middle: paused, seeked there, waiting.
    bar->setSliderDown(true);
    bar->setValue(200);
    EXPECT_TRUE(w.form->Player().PausedOrClosed());
    // Two flags with different lives: seeking ends with the release, while the hold lasts until
    // the timer fires.
    EXPECT_TRUE(TForm1TestAccess::Seeking(*w.form));
    EXPECT_TRUE(TForm1TestAccess::Hold(*w.form));
    w.Settle(100ms);
    EXPECT_EQ(w.Position(), "00:00:03");  // 200 / 279 of 5 s = 3.58 s, key frame at 3 s
    bar->setSliderDown(false);            // the release
    EXPECT_FALSE(TForm1TestAccess::Seeking(*w.form));
    EXPECT_TRUE(TForm1TestAccess::SeekTimer(*w.form).isActive());
    ASSERT_TRUE(w.Playing());
    // While held the bar stays where the user left it, the label counts on.
    ASSERT_TRUE(w.Until([&] { return w.Position() == "00:00:04"; }));
    EXPECT_EQ(bar->value(), 200);
    // Called directly so that the test needn't wait for the timer. It ends the hold and stops the
    // timer, and the bar follows the player again.
    w.form->seek_timerTimer();  // five seconds later
    EXPECT_FALSE(TForm1TestAccess::Hold(*w.form));
    EXPECT_FALSE(TForm1TestAccess::SeekTimer(*w.form).isActive());
    // At four seconds the bar belongs at 279 * 4 / 5 = 223, past the 200 where it was held.
    ASSERT_TRUE(w.Until([&] { return bar->value() > 220; }));
}

TEST(PreviewWindow, TheBarsEndSeeksToTheWholeDuration) {
    Window w("preview_seekend");
    ASSERT_TRUE(w.started);
    w.Add({Clip(2)});
    w.form->Play_ButtonClick();
    ASSERT_TRUE(w.Playing());
    // Paused before the drag, unlike in the test above, so the release must not start the player.
    w.form->Pause_ButtonClick();
    QSlider* bar = w.SeekBar();
    bar->setSliderDown(true);
    bar->setValue(bar->maximum());
    // The clip has key frames at 0 and 1 s; a seek to its very end lands on the second of them.
    w.Settle(100ms);
    // The last key frame before the end; paused, as before the drag.
    EXPECT_EQ(w.Position(), "00:00:01");
    bar->setSliderDown(false);
    w.Settle(200ms);
    // The pause above gives a wrongly resumed player the time to show itself.
    EXPECT_TRUE(w.form->Player().PausedOrClosed());
}

TEST(PreviewWindow, TheEndPausesAtTheStartAndPlayResumesWithoutReopening) {
    Window w("preview_end");
    ASSERT_TRUE(w.started);
    w.Add({Clip(2)});
    w.form->Play_ButtonClick();
    ASSERT_TRUE(w.Playing());
    // The clip runs for two seconds; the longer limit is for slow machines.
    ASSERT_TRUE(w.Until([&] { return w.form->Player().State() == TPlayState::psPause; }, 15s));
    EXPECT_TRUE(w.Visible("Play_Button"));
    EXPECT_TRUE(w.Enabled("Play_Button"));
    EXPECT_FALSE(w.Visible("Pause_Button"));
    EXPECT_TRUE(w.form->Player().IsOpen());
    // The way back to the start arrives through events, and label and bar are awaited together
    // because one may change before the other.
    ASSERT_TRUE(w.Until([&] { return w.Position() == "00:00:00" && w.SeekBar()->value() == 0; }));
    w.form->Play_ButtonClick();
    // psResume, not psPlay: the input was kept open at the end, so Play goes on with it.
    EXPECT_EQ(w.form->Player().State(), TPlayState::psResume);
    ASSERT_TRUE(w.Until([&] { return w.Position() == "00:00:01"; }));
}

TEST(PreviewWindow, VolumeAndMute) {
    Window w("preview_volume");
    ASSERT_TRUE(w.started);
    w.Add({Clip(5)});
    auto* volume = w.Child<QSlider>("bsSkinTrackBar2");
    volume->setValue(128);
    EXPECT_EQ(w.Child<QFrame>("Gauge2")->width(), 71);
    // The volume reaches the player even though nothing has been opened yet.
    EXPECT_EQ(w.form->Player().AudioVolume(), 128);
    volume->setValue(100);
    // Muted before play: the player opens muted; the bar can still be moved.
    w.form->SOUND_buttonClick();
    EXPECT_FALSE(w.Visible("SOUND_button"));
    EXPECT_TRUE(w.Visible("Mute_button"));
    EXPECT_TRUE(volume->isEnabled());
    w.form->Play_ButtonClick();
    ASSERT_TRUE(w.Playing());
    EXPECT_TRUE(w.form->Player().Mute());
    // Muting leaves the volume value alone, so turning the sound on again has a level to return
    // to.
    EXPECT_EQ(w.form->Player().AudioVolume(), 100);
    w.form->Mute_buttonClick();
    EXPECT_FALSE(w.form->Player().Mute());
    EXPECT_TRUE(w.Visible("SOUND_button"));
    // Moving the bar while muted turns the sound back on at the new volume.
    w.form->SOUND_buttonClick();
    ASSERT_TRUE(w.form->Player().Mute());
    const QPoint at(volume->width() / 4, volume->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), volume->mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(volume, &press);
    // A quarter of the way along is well below the 100 set before, which proves the click moved
    // the bar.
    EXPECT_LT(volume->value(), 60);
    EXPECT_FALSE(w.form->Player().Mute());
    EXPECT_EQ(w.form->Player().AudioVolume(), volume->value());
    EXPECT_TRUE(w.Visible("SOUND_button"));
}

TEST(PreviewWindow, TheItemChangingOrGoingAwayStopsThePlayer) {
    Window w("preview_items");
    ASSERT_TRUE(w.started);
    w.Add({Clip(5), Clip(2)});
    ASSERT_EQ(w.form->JobList().size(), 2u);
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    // The steps build on each other: the first selects the second item, the next deletes the
    // selected one, the last clears what is left. Each starts playing first, so there is something
    // to stop.
    for (const Step& step : {Step{"another item", [&] { w.form->ListView()->RowSelected(1); }},
                             Step{"delete", [&] { w.form->Delete1Click(); }},
                             Step{"clear", [&] { w.form->Clear_buttonClick(); }}}) {
        SCOPED_TRACE(step.what);
        w.form->Play_ButtonClick();
        ASSERT_TRUE(w.Playing());
        step.act();
        ASSERT_TRUE(w.Until([&] { return w.form->PlayerStopped(); }));
        EXPECT_FALSE(w.form->Player().IsOpen());
        EXPECT_FALSE(w.Enabled("Stop_Button"));
        // With an empty list Play would open nothing, and the wait at the top of the loop would
        // fail.
        if (w.form->JobList().empty()) break;
    }
    // With the list cleared play opens nothing.
    ASSERT_TRUE(w.form->JobList().empty());
    w.form->Play_ButtonClick();
    w.Settle(100ms);
    EXPECT_FALSE(w.form->Player().IsOpen());
}

TEST(PreviewWindow, ADvdTitleWithoutChaptersIsNeverOpened) {
    Window w("preview_dvd");
    ASSERT_TRUE(w.started);
    // Without chapters there is nothing to try, so the locator stays empty: the failure comes
    // before one is made.
    TForm1TestAccess::MakeDvdTitle(*w.form, 0);
    w.form->Play_ButtonClick();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0], "Open DVD Error! Code=003");
    EXPECT_TRUE(w.form->CurrentLocator().empty());
    // Chapters that can't be read are each tried, then the same message.
    TForm1TestAccess::MakeDvdTitle(*w.form, 2);
    w.form->Play_ButtonClick();
    // Two chapters failed but just one message was added; it comes after the last attempt, not
    // after each.
    ASSERT_EQ(w.dialogs.messages.size(), 2u);
    EXPECT_EQ(w.dialogs.messages[1], "Open DVD Error! Code=003");
    // The locator left behind is that of the last attempt, which shows that the first failure
    // didn't end the search.
    EXPECT_NE(w.form->CurrentLocator().find("FromChapter=2"), std::string::npos);
    // A failed opening must give the window back to the user, not leave it busy.
    EXPECT_FALSE(w.form->Busy());
    EXPECT_EQ(w.form->Player().BitsPixel(), 32);
}

TEST(PreviewWindow, SnapshotsInBothFormats) {
    Window w("preview_snap");
    ASSERT_TRUE(w.started);
    w.Add({Clip(5)});
    w.form->Play_ButtonClick();
    ASSERT_TRUE(w.Playing());
    // Makes sure pictures have arrived before one is saved.
    ASSERT_TRUE(w.Until([&] { return w.form->PreviewPicture()->PresentCount() > 3; }));
    const std::string folder = w.dir + "OutputPicture/";

    // JPEG, the name unchanged; playing again afterwards.
    w.dialogs.saveAnswer = QString::fromStdString(folder) + "Title1(2024-05-01 10.20.30)";
    w.form->snap_buttonClick();
    EXPECT_EQ(w.dialogs.shownFolder.toStdString(), folder);
    // Offered as the video's name and the picture's place in it.
    const QString stem = QFileInfo(QString::fromStdString(Clip(5))).completeBaseName();
    // The last digit depends on when the shot was taken, so the name is checked up to there; the
    // length below covers the rest.
    EXPECT_TRUE(w.dialogs.shownName.startsWith(stem + " (00.00.0"))
        << w.dialogs.shownName.toStdString();
    EXPECT_EQ(w.dialogs.shownName.size(), stem.size() + QString(" (00.00.00)").size());
    EXPECT_EQ(w.dialogs.shownFilter, 1);
    // The size is the clip's own, not the 221 x 166 of the panel. The dots in the time aren't
    // taken for an extension, so .jpg is added.
    EXPECT_EQ(ProbePicture(folder + "Title1(2024-05-01 10.20.30).jpg"), "mjpeg,160,120");
    EXPECT_FALSE(w.form->Player().PausedOrClosed());
    EXPECT_EQ(w.form->Player().BitsPixel(), 32);

    // Paused: BMP chosen in the menu; the player stays paused.
    w.form->Pause_ButtonClick();
    // The menu's choice decides which filter the dialog starts with: 2 for BMP.
    w.form->Bmp1Click();
    w.dialogs.saveAnswer = QString::fromStdString(folder) + "paused";
    w.form->snap_buttonClick();
    EXPECT_EQ(w.dialogs.shownFilter, 2);
    EXPECT_EQ(ProbePicture(folder + "paused.bmp"), "bmp,160,120");
    EXPECT_TRUE(w.form->Player().PausedOrClosed());

    // Switching the dialog's filter to JPEG saves a JPEG.
    w.dialogs.answerFilter = 1;
    // The name still ends in .bmp, but the filter wins: the file becomes switched.jpg.
    w.dialogs.saveAnswer = QString::fromStdString(folder) + "switched.bmp";
    w.form->snap_buttonClick();
    EXPECT_EQ(ProbePicture(folder + "switched.jpg"), "mjpeg,160,120");
    EXPECT_FALSE(fs::exists(folder + "switched.bmp"));
    // Back to leaving the dialog's filter alone, so the next shots show what the menu preselects.
    w.dialogs.answerFilter = 0;

    // PNG chosen in the menu: a lossless picture.
    w.form->Png1Click();
    EXPECT_EQ(w.form->Ini().Snap(), "PNG");
    w.dialogs.saveAnswer = QString::fromStdString(folder) + "lossless.jpg";
    w.form->snap_buttonClick();
    EXPECT_EQ(w.dialogs.shownFilter, 3);
    EXPECT_EQ(ProbePicture(folder + "lossless.png"), "png,160,120");
    // The shot below expects a BMP, so the menu is set back.
    w.form->Bmp1Click();

    // A DVD title's 16:9 frame is stretched (here a file that says so).
    TForm1TestAccess::SetAspect(*w.form, 1);
    // Code 1 is 16:9: the height stays 120, and 120 * 16 / 9 = 213.3 is saved as the even 212.
    w.dialogs.saveAnswer = QString::fromStdString(folder) + "wide";
    w.form->snap_buttonClick();
    EXPECT_EQ(ProbePicture(folder + "wide.bmp"), "bmp,212,120");

    // Cancelled: nothing saved, nothing said.
    const int before = static_cast<int>(std::distance(fs::directory_iterator(folder), {}));
    w.dialogs.saveAnswer.clear();
    w.form->snap_buttonClick();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), before);
    EXPECT_TRUE(w.dialogs.messages.empty());

    // A folder that can't be written.
    { std::ofstream(w.dir + "blocker") << "x"; }
    w.dialogs.saveAnswer = QString::fromStdString(w.dir + "blocker/shot");
    w.form->snap_buttonClick();
    ASSERT_EQ(w.dialogs.messages.size(), 1u);
    EXPECT_EQ(w.dialogs.messages[0], "Error, picture has not been saved.");
    EXPECT_TRUE(fs::is_regular_file(w.dir + "blocker"));
    // A failed save must also leave the player as it was: paused, and back at 32 bits.
    EXPECT_TRUE(w.form->Player().PausedOrClosed());
    EXPECT_EQ(w.form->Player().BitsPixel(), 32);
}

TEST(PreviewWindow, SnapSettingAndFolders) {
    struct Case {
        const char* snap;
        bool jpeg;
    };
    // The setting is compared letter by letter: lower-case "jpeg" isn't JPEG, and BMP is checked.
    for (const Case& c : {Case{"JPEG", true}, Case{"BMP", false}, Case{"jpeg", false}}) {
        SCOPED_TRACE(c.snap);
        // The setting is part of the folder's name, so each case has a settings file of its own.
        Window w(std::string("preview_setting_") + c.snap,
                 std::string("[Setup]\nSnap=") + c.snap + "\n");
        ASSERT_TRUE(w.started);
        auto* jpeg = w.form->findChild<QAction*>("Jpeg1");
        auto* bmp = w.form->findChild<QAction*>("Bmp1");
        ASSERT_TRUE(jpeg && bmp);
        EXPECT_EQ(jpeg->isChecked(), c.jpeg);
        EXPECT_EQ(bmp->isChecked(), !c.jpeg);
    }
    Window w("preview_folders", "[Setup]\nSnapDIR=/tmp\n");
    ASSERT_TRUE(w.started);
    w.form->Jpeg1Click();
    EXPECT_EQ(w.form->Ini().Snap(), "JPEG");
    w.form->Bmp1Click();
    EXPECT_EQ(w.form->Ini().Snap(), "BMP");
    EXPECT_FALSE(w.form->findChild<QAction*>("Jpeg1")->isChecked());
    // Cancelled: the old folder is stored again; chosen: the new one.
    w.dialogs.folderAnswer.clear();
    w.form->Selectoutputfolder1Click();
    // /tmp comes back exactly as it stood in the file, without the slash that a newly chosen
    // folder gets below.
    EXPECT_EQ(w.form->Ini().SnapDir(), "/tmp");
    const std::string chosen = testsupport::FreshDir("preview_chosen");
    w.dialogs.folderAnswer = QString::fromStdString(chosen);
    w.form->Selectoutputfolder1Click();
    EXPECT_EQ(w.form->Ini().SnapDir(), chosen + "/");
}

TEST(PreviewWindow, ADvdTitlePlaysAndItsWideFrameIsSavedStretched) {
    Window w("preview_dvdsnap");
    ASSERT_TRUE(w.started);
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    const dvdtest::AuthoredTitle& title = disc.titles.at(2);  // 16:9, 720 x 576
    // Titles are counted from 1 on the disc and from 0 in the list: at(2) is title 3, as the
    // locator below shows.
    TForm1TestAccess::MakeDiscTitle(*w.form, disc.root, 3, title.audio.at(0).id, title.aspectCode);
    w.form->Play_ButtonClick();
    ASSERT_TRUE(w.Playing());
    EXPECT_TRUE(w.dialogs.messages.empty());
    EXPECT_NE(w.form->CurrentLocator().find("|Title=3,FromChapter=1,"), std::string::npos);
    ASSERT_TRUE(w.Until([&] { return w.form->PreviewPicture()->PresentCount() > 2; }));
    w.form->Pause_ButtonClick();
    w.dialogs.saveAnswer = QString::fromStdString(w.dir + "OutputPicture/dvd");
    w.form->snap_buttonClick();
    // 576 * 16 / 9 = 1024. No format was chosen here, so the .jpg is the one used by default.
    EXPECT_EQ(ProbePicture(w.dir + "OutputPicture/dvd.jpg"), "mjpeg,1024,576");
    EXPECT_TRUE(w.form->Player().PausedOrClosed());
}

TEST(PreviewDisplay, APanelThatGrewShowsThePictureFittedAgain) {
    App();
    TPreviewDisplay display(nullptr);
    display.resize(290, 166);
    QImage frame(160, 90, QImage::Format_RGB32);
    frame.fill(QColor(250, 20, 20));
    display.ShowStill(frame, 1.0);
    // As the player leaves it: fitted to the size the panel had.
    ASSERT_EQ(display.Picture().size(), QSize(290, 163));
    display.resize(580, 500);
    const QImage shown = display.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(580, 500));
    // 580 x 326 of picture, centred, black above and below.
    const int top = (500 - 326) / 2;
    // Three points near the top, the left edge and the lower right show that the picture fills its
    // whole rectangle; the two further down lie ten pixels outside it.
    EXPECT_EQ(QColor(shown.pixel(290, top + 10)).red(), 250);
    EXPECT_EQ(QColor(shown.pixel(5, top + 163)).red(), 250);
    EXPECT_EQ(QColor(shown.pixel(575, top + 300)).red(), 250);
    EXPECT_EQ(shown.pixel(290, top - 10), QColor(Qt::black).rgb());
    EXPECT_EQ(shown.pixel(290, top + 326 + 10), QColor(Qt::black).rgb());
    // The still is fitted again from its source, not the small fit enlarged.
    EXPECT_EQ(display.Picture().size(), QSize(580, 326));
}

// A still of fine detail stays sharp when the panel grows: every other column
// black and white, as the source has it.
TEST(PreviewDisplay, AGrownPanelShowsTheStillFromItsSource) {
    App();
    TPreviewDisplay display(nullptr);
    // A quarter of the still's size: four columns fall into one, so the stripes blend to grey in
    // this first fit.
    display.resize(160, 90);
    display.show();  // a hidden panel hears of its new size only when shown
    QImage frame(640, 360, QImage::Format_RGB32);
    for (int x = 0; x < frame.width(); ++x)
        for (int y = 0; y < frame.height(); ++y)
            frame.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    display.ShowStill(frame, 1.0);
    // Now the panel is as large as the still, so a fit from the source keeps each column as it
    // was.
    display.resize(640, 360);
    const QImage shown = display.Picture();
    ASSERT_EQ(shown.size(), QSize(640, 360));
    int sharp = 0;
    for (int x = 100; x < 200; ++x) {
        const int a = qGray(shown.pixel(x, 180)), b = qGray(shown.pixel(x + 1, 180));
        // Counts neighbours that differ by more than 200 of the 255 between black and white. A
        // hundred pairs are looked at, and a few may fail.
        sharp += std::abs(a - b) > 200;
    }
    EXPECT_GT(sharp, 90) << "the 4x enlarged small fit would be a grey blur";
    // Once the player presents, its pictures are its own: no refit.
    display.Clear();
    display.resize(320, 180);
    // Clear() must drop the source as well as the fitted picture, or the resize would bring the
    // old still back.
    EXPECT_TRUE(display.Picture().isNull());
}

TEST(PreviewWindow, TheFirstPictureShownIsPastABlackStart) {
    // Two seconds of black, then pictures: as many films and recordings begin.
    const std::string clip = testsupport::MakeMedia(
        "preview_black_start.mp4",
        "-f lavfi -i color=black:size=160x120:rate=25:duration=2 -f lavfi -i "
        "testsrc=size=160x120:rate=25:duration=3 -filter_complex \"[0:v][1:v]concat=n=2:v=1:a=0\" "
        "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 25");
    // The tool agrees the file starts black and then is not.
    std::string out;
    // The pipeline's status is that of grep, so 0 means the line was found. ffmpeg reports on its
    // error output, hence the 2>&1 in front of the pipe.
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -hide_banner -i " + testsupport::ShellQuote(clip) +
                                          " -vf blackdetect=d=0.5:pix_th=0.1 -an -f null - 2>&1 "
                                          "| grep -o 'black_start:0 black_end:2'",
                                      &out),
              0)
        << out;
    Window w("preview_black");
    ASSERT_TRUE(w.started);
    w.Add({clip});
    const QImage still = w.form->PreviewPicture()->Picture();
    ASSERT_FALSE(still.isNull());
    media::TBGRBitmap bitmap;
    // RGB32 is stored as blue, green, red and a filler byte on little-endian machines, the layout
    // a 32-bit TBGRBitmap needs. The stride is copied too, so rows stay aligned if they are
    // padded.
    const QImage rgb = still.convertToFormat(QImage::Format_RGB32);
    bitmap.Width = rgb.width();
    bitmap.Height = rgb.height();
    bitmap.BitsPerPixel = 32;
    bitmap.Stride = rgb.bytesPerLine();
    bitmap.Pixels.assign(rgb.constBits(), rgb.constBits() + rgb.sizeInBytes());
    EXPECT_FALSE(IsNearlyBlack(bitmap)) << "the preview's first picture";
    const QImage thumb = w.form->Thumbnails().Of(*w.form->JobList()[0]);
    ASSERT_FALSE(thumb.isNull());
    const QImage t = thumb.convertToFormat(QImage::Format_RGB32);
    // The fields in order: width, height, depth, stride and pixels, the last filled on the next
    // line.
    media::TBGRBitmap tb{t.width(), t.height(), 32, int(t.bytesPerLine()), {}};
    tb.Pixels.assign(t.constBits(), t.constBits() + t.sizeInBytes());
    EXPECT_FALSE(IsNearlyBlack(tb)) << "the thumbnail";
    // A clip that is black throughout still shows its (black) first picture.
    const std::string black = testsupport::MakeMedia(
        "preview_all_black.mp4",
        "-f lavfi -i color=black:size=160x120:rate=25:duration=2 -pix_fmt yuv420p -c:v libx264 "
        "-preset ultrafast");
    // The search for a brighter picture finds none here; it has to come to an end and let the clip
    // join the list.
    w.Add({black});
    EXPECT_EQ(w.form->JobList().size(), 2u);
}

TEST(PreviewWindow, TheSeekBarStepsFromTheKeyboard) {
    Window w("preview_keys");
    ASSERT_TRUE(w.started);
    w.Add({Clip(5)});
    w.form->Play_ButtonClick();
    ASSERT_TRUE(w.Playing());
    // Paused, so that nothing but the keys moves the bar.
    w.form->Pause_ButtonClick();
    ASSERT_TRUE(w.Until([&] { return w.form->Player().PausedOrClosed(); }));
    w.SeekBar()->setFocus(Qt::TabFocusReason);
    // Set by the program, which isn't taken as a seek; it gives the steps a known start.
    w.SeekBar()->setValue(0);
    // 25 steps of a fiftieth: 45 % of the five seconds.
    for (int i = 0; i < 25; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(w.SeekBar(), &press);
    }
    const int stepped = w.SeekBar()->value();
    // With a maximum of 279 a step is 279 / 50 = 5, so 25 steps reach 125. That is 2.24 s of the
    // five, and the key frame before it gives the 00:00:02 below.
    EXPECT_EQ(stepped, 25 * std::max(1, w.SeekBar()->maximum() / 50));
    EXPECT_TRUE(w.Until([&] { return w.Child<QLabel>("Label8")->text() == "00:00:02"; }))
        << w.Child<QLabel>("Label8")->text().toStdString();
    EXPECT_TRUE(w.form->Player().PausedOrClosed()) << "a step keeps the pause";
}
