// The edit window driven as a user would, offscreen, on clips made with the
// ffmpeg tool: loading, the markers and typed times, playback, the strip,
// cropping, the effect rows, closing, and a conversion of what was set,
// checked with ffprobe.
#include "edit/editwindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/mainwindow.h"
#include "edit/editviews.h"
#include "tests/app/shellfixture.h"
#include "tests/conversion/fakes.h"
#include "tests/support/dvdfixture.h"
#include "tests/support/screenratio.h"
#include "widgets/kuvbutton.h"

namespace fs = std::filesystem;
using namespace shelltest;
using Clock = std::chrono::steady_clock;

namespace {

std::string Clip(const std::string& name, double seconds, const std::string& size) {
    return testsupport::MakeMedia("edit_" + name + ".mp4",
                                  "-f lavfi -i testsrc=size=" + size +
                                      ":rate=25:duration=" + std::to_string(seconds) +
                                      " -f lavfi -i sine=duration=" + std::to_string(seconds) +
                                      " -pix_fmt yuv420p -c:v libx264 -g 10 -c:a aac -shortest");
}

using testsupport::RunUntil;

const char kQuietDvd[] = "LoadDVDTip=1\nLoadDVDMode=1\n";

// Keys as the keyboard sends them to `widget` (and on to its parents when
// it leaves them).
void PressKey(QWidget* widget, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// Selects what the field holds, types `digits` over it and presses Enter.
void TypeOver(QLineEdit* field, const QString& digits) {
    field->selectAll();
    for (QChar c : digits) PressKey(field, Qt::Key_0 + (c.unicode() - '0'), QString(c));
    PressKey(field, Qt::Key_Return);
}

// How far apart two pictures are: the mean difference of their grey levels,
// the first fitted to the second's size.
double PictureDistance(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull()) return 1e9;
    const QImage x = edit::FittedForView(a, b.size()).convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8);
    if (x.size() != y.size()) return 1e9;
    double sum = 0;
    for (int r = 0; r < y.height(); ++r)
        for (int c = 0; c < y.width(); ++c)
            sum += std::abs(int(x.constScanLine(r)[c]) - int(y.constScanLine(r)[c]));
    return sum / (y.width() * y.height());
}

// The mean of ffmpeg's per-frame average luma over a file's video.
double MeanLuma(const std::string& file, const std::string& filters = {}) {
    std::string out;
    const std::string graph =
        "movie=" + file + (filters.empty() ? "" : "," + filters) + ",signalstats";
    testsupport::RunCommand("ffprobe -v error -f lavfi -i " + testsupport::ShellQuote(graph) +
                                " -show_entries frame_tags=lavfi.signalstats.YAVG -of csv=p=0",
                            &out);
    std::istringstream in(out);
    double sum = 0, v = 0;
    int n = 0;
    while (in >> v) {
        sum += v;
        ++n;
    }
    return n ? sum / n : -1;
}

// The same picture, raw: ffmpeg's frame at `seconds`, as 24-bit BGR rows.
std::vector<uint8_t> FrameAt(const std::string& file, double seconds) {
    std::string out;
    testsupport::RunCommand("ffmpeg -v error -ss " + std::to_string(seconds) + " -i " +
                                testsupport::ShellQuote(file) +
                                " -frames:v 1 -f rawvideo -pix_fmt bgr24 -",
                            &out);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// A clip whose track header turns it a quarter clockwise, as a phone records
// upright video; the tool of this FFmpeg version has no option for that, so
// the matrix is written into the made file.
std::string TurnedClip() {
    const std::string plain = Clip("unturned", 2, "160x120");
    const std::string path = testsupport::MediaDir() + "/edit_turned.mp4";
    std::ifstream in(plain, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t tkhd = bytes.find("tkhd");
    if (tkhd == std::string::npos) return {};
    // After 'tkhd': version+flags 4, times 8, id 4, reserved 4, duration 4,
    // reserved 8, layer 2, group 2, volume 2, reserved 2, then the matrix.
    const size_t matrix = tkhd + 4 + 4 + 8 + 4 + 4 + 4 + 8 + 8;
    const uint32_t turned[9] = {0, 0x10000, 0, 0xFFFF0000u, 0, 0, 0, 0, 0x40000000};
    for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 4; ++b) bytes[matrix + i * 4 + b] = char(turned[i] >> (24 - 8 * b));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

double MeanDifference(const effects::TFastBMP& bmp, const std::vector<uint8_t>& raw) {
    if (raw.size() != 3u * bmp.Width * bmp.Height) return 1e9;
    double sum = 0;
    for (int y = 0; y < bmp.Height; ++y)
        for (int x = 0; x < 3 * bmp.Width; ++x)
            sum += std::abs(int(bmp.Rows[y][x]) - int(raw[3u * bmp.Width * y + x]));
    return sum / raw.size();
}

double MeanGrey(const QImage& image) {
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) sum += g.constScanLine(y)[x];
    return g.isNull() ? -1 : sum / (g.width() * g.height());
}

struct EditFixture {
    // `setup` adds lines to the settings file's [Setup] section.
    explicit EditFixture(const std::string& name, const std::string& setup = {}) {
        App();
        dir = ProgramFolder("edit_" + name, true, true, true);
        fs::create_directories(dir + "data");
        fs::copy_file(std::string(QV_BIN_DIR) + "/data/oldfilm.dat", dir + "data/oldfilm.dat");
        out = dir + "out/";
        fs::create_directories(out);
        std::ofstream(dir + "Se001.ini") << "[Setup]\nOutputDIR=" << out << "\n" << setup;
        form = std::make_unique<TForm1>(dir, dialogs);
        started = form->Startup();
        form->SetRunServices({&sound, &inhibitor, &files, &power});
        edit = std::make_unique<TForm_EDIT>(form->EditHost(), dialogs, form->EffectState(), dir);
        created = edit->FormCreate();
        form->SetEditWindow(edit.get());
    }
    ~EditFixture() {
        edit.reset();
        form.reset();
    }
    void Add(const std::vector<std::string>& paths) {
        dialogs.filesAnswer.clear();
        for (const auto& p : paths) dialogs.filesAnswer << QString::fromStdString(p);
        form->ADD_videoClick();
    }
    // What Edit_buttonClick does around the modal loop.
    void Show() {
        edit->show();
        edit->FormActivate();
        edit->FlushPreview();
    }
    TDVDItem& Item(int i) { return *form->JobList().at(i); }
    // The titles of a DVD folder into the list, no questions asked (the
    // fixture needs `setup` = kQuietDvd).
    void LoadDvd(const std::string& folder) {
        dialogs.folderAnswer = QString::fromStdString(folder);
        form->SelectDvdFolder();
        form->DVD_ButtonClick();
    }
    template <typename T>
    T* Find(const char* name) {
        return edit->findChild<T*>(name);
    }
    QLineEdit* Edit1() { return Find<QLineEdit>("Edit1"); }
    QLineEdit* Edit2() { return Find<QLineEdit>("Edit2"); }
    static bool Red(QLineEdit* e) { return e->property("invalid").toBool(); }
    edit::TNumberField* Field(const char* name) { return Find<edit::TNumberField>(name); }
    QSlider* Slider(const char* name) { return Find<QSlider>(name); }

    std::string dir, out;
    RecordingDialogs dialogs;
    runtest::FakeSound sound;
    runtest::FakeInhibitor inhibitor;
    runtest::FakeFiles files;
    runtest::FakePower power;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm_EDIT> edit;
    bool started = false;
    bool created = false;
};

}  // namespace

TEST(EditWindow, WithoutTheFilmClipCreationFails) {
    App();
    const std::string dir = ProgramFolder("edit_noclip", true, true, true);
    RecordingDialogs dialogs;
    TForm1 form(dir, dialogs);
    ASSERT_TRUE(form.Startup());
    effects::TRendererState state;  // no clip yet
    TForm_EDIT edit(form.EditHost(), dialogs, state, dir);
    EXPECT_FALSE(edit.FormCreate());
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().toStdString(),
              "Initialization failed, please reinstall! Code=005");
}

TEST(EditWindow, AFreshItemOpensAtTheStartShowingTheFrameAtATenthOfFive) {
    EditFixture w("fresh");
    ASSERT_TRUE(w.started && w.created);
    const std::string clip = Clip("5s", 5, "320x240");
    w.Add({clip});
    ASSERT_EQ(w.form->JobList().size(), 1u);
    w.Show();
    EXPECT_TRUE(w.dialogs.messages.empty());
    EXPECT_EQ(w.edit->StartMarkerLeft(), 11);
    EXPECT_EQ(w.edit->EndMarkerLeft(), 722);
    EXPECT_EQ(w.Edit1()->text(), "00:00:00.0");
    EXPECT_EQ(w.Edit2()->text(), "00:00:05.0");
    EXPECT_EQ(w.edit->WorkStart(), 200'000);
    EXPECT_EQ(w.Item(0).TrimStart, 0) << "the 0.2 s rule leaves the item alone";
    EXPECT_EQ(w.edit->DecoderPosition(), 200'000);
    // The picture is ffmpeg's frame at 0.2 s, not the one at 0.
    const effects::TFastBMP& frame = w.edit->WorkingFrame();
    ASSERT_EQ(frame.Width, 320);
    const double at02 = MeanDifference(frame, FrameAt(clip, 0.2));
    EXPECT_LT(at02, 4.0);
    EXPECT_LT(at02, MeanDifference(frame, FrameAt(clip, 0.0)));
    // The right view got the render of that frame (no effects: the same picture).
    EXPECT_EQ(w.edit->PreviewSerial(), w.edit->LastRequestSerial());
    EXPECT_EQ(w.edit->PreviewSize(), QSize(320, 240));
    EXPECT_TRUE(w.edit->EffectPageActive());
}

TEST(EditWindow, TurnedSourcesShowUpright) {
    EditFixture w("turned");
    ASSERT_TRUE(w.started && w.created);
    const std::string clip = TurnedClip();
    ASSERT_FALSE(clip.empty());
    w.Add({clip});
    ASSERT_EQ(w.form->JobList().size(), 1u);
    w.Show();
    const effects::TFastBMP& frame = w.edit->WorkingFrame();
    EXPECT_EQ(frame.Width, 120);
    EXPECT_EQ(frame.Height, 160);
    // The ffmpeg tool turns it too: the same picture.
    EXPECT_LT(MeanDifference(frame, FrameAt(clip, 0.2)), 4.0);
    EXPECT_EQ(w.edit->PreviewSize(), QSize(120, 160));
}

TEST(EditWindow, MarkersKeepTheirLimitsAndTrimTheItem) {
    EditFixture w("markers");
    ASSERT_TRUE(w.started && w.created);
    w.Add({Clip("5s", 5, "320x240")});
    w.Show();
    w.edit->KuvButton_startMouseDown(1000);
    w.edit->KuvButton_startMouseMove(1000 + 5000);
    EXPECT_EQ(w.edit->StartMarkerLeft(), 722 - 11) << "stops 11 pixels left of the end marker";
    w.edit->KuvButton_startMouseMove(1000 + 5000 - 2 * 5000);
    EXPECT_EQ(w.edit->StartMarkerLeft(), 11);
    w.edit->KuvButton_startMouseMove(1000 - 5000 + 200);
    EXPECT_EQ(w.edit->StartMarkerLeft(), 211);
    w.edit->KuvButton_startMouseUp();
    const int64_t start = w.Item(0).TrimStart;
    EXPECT_NEAR(start, 200 * 5'000'000.0 / 703, 1);
    EXPECT_EQ(w.Edit1()->text(), "00:00:01.4") << "tenths, as the marker set it";
    EXPECT_NEAR(w.edit->DecoderPosition(), start, 40'000) << "seeks to the new start";

    w.edit->KuvButoon_endMouseDown(500);
    w.edit->KuvButoon_endMouseMove(500 + 100);
    EXPECT_EQ(w.edit->EndMarkerLeft(), 722) << "never past 722";
    w.edit->KuvButoon_endMouseMove(500 - 5000);
    EXPECT_EQ(w.edit->EndMarkerLeft(), 211 + 11) << "stops 11 pixels right of the start marker";
    w.edit->KuvButoon_endMouseMove(500 - 5000 + 300);
    EXPECT_EQ(w.edit->EndMarkerLeft(), 522);
    w.edit->KuvButoon_endMouseUp();
    EXPECT_NEAR(w.Item(0).TrimEnd, (522 - 19) * 5'000'000.0 / 703, 1);
    EXPECT_EQ(w.edit->CutLength(), w.edit->WorkEnd() - w.edit->WorkStart());
}

TEST(EditWindow, TypedTimes) {
    EditFixture w("typed");
    ASSERT_TRUE(w.started && w.created);
    w.Add({Clip("5s", 5, "320x240")});
    w.Show();
    struct Case {
        bool end;
        const char* text;
        bool red;
    } cases[] = {
        {true, "00:00:10", true},   // past the item
        {true, "1:00:00", true},    // too short to be a time
        {true, "01:00:00", true},   // one hour: past the item too
        {false, "00:00:05", true},  // start equal to the end
        {false, "00:0x:01", true},    {true, "00:00:03", false},
        {false, "00:00:01.5", false}, {false, "00:00:03", true},  // start equal to the new end
    };
    for (const Case& c : cases) {
        QLineEdit* field = c.end ? w.Edit2() : w.Edit1();
        field->setText(c.text);
        EXPECT_EQ(EditFixture::Red(field), c.red) << c.text;
    }
    EXPECT_EQ(w.Item(0).TrimEnd, 3'000'000);
    EXPECT_EQ(w.Item(0).TrimStart, 1'500'000);
    EXPECT_EQ(w.edit->EndMarkerLeft(), edit::TTimeline(5'000'000).EndLeft(3'000'000));
    EXPECT_EQ(w.edit->StartMarkerLeft(), edit::TTimeline(5'000'000).StartLeft(1'500'000));
    EXPECT_NEAR(w.edit->DecoderPosition(), 1'500'000, 40'000);
}

TEST(EditWindow, PlaybackStopsAfterTheEnd) {
    EditFixture w("play");
    ASSERT_TRUE(w.started && w.created);
    w.Add({Clip("5s", 5, "320x240")});
    w.Show();
    w.Edit2()->setText("00:00:01");
    ASSERT_EQ(w.edit->WorkEnd(), 1'000'000);
    w.edit->stop_buttonClick();
    w.edit->Play_ButtonClick();
    ASSERT_TRUE(w.edit->Playing());
    int64_t lastShown = 0;
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (w.edit->Playing() && Clock::now() < end) {
        w.edit->FlushPreview();
        w.edit->Timer1Timer();
        if (w.edit->Playing()) lastShown = w.edit->DecoderPosition();
        QThread::msleep(5);
    }
    EXPECT_FALSE(w.edit->Playing());
    EXPECT_GT(lastShown, 200'000) << "it played";
    // The frame that shows the end is read, never shown.
    EXPECT_LT(lastShown, 1'000'000);
    EXPECT_NEAR(w.edit->DecoderPosition(), 200'000, 40'000) << "stop goes back to the start";
}

// Play keeps to the clock: the video shown in a stretch of wall time is as
// long as that stretch (not two frames a tick), and the two pictures change
// together.
TEST(EditWindow, PlaybackKeepsToTheClock) {
    EditFixture w("clock");
    ASSERT_TRUE(w.started && w.created);
    w.Add({Clip("12s", 12, "160x120")});
    w.Show();
    w.edit->stop_buttonClick();
    w.edit->FlushPreview();
    w.edit->Play_ButtonClick();
    ASSERT_TRUE(w.edit->Playing());
    // Past the first ticks, then measure three seconds of wall time.
    RunUntil([&] { return w.edit->DecoderPosition() > 600'000; });
    const int64_t from = w.edit->DecoderPosition();
    const auto start = Clock::now();
    int samples = 0, apart = 0;
    while (Clock::now() - start < std::chrono::seconds(3) && w.edit->Playing()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const QImage& left = w.edit->OriginalPicture();
        const QImage& right = w.edit->PreviewPicture();
        ++samples;
        if (PictureDistance(left, right) > 1.0) ++apart;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double shown = (w.edit->DecoderPosition() - from) / 1e6;
    ASSERT_TRUE(w.edit->Playing());
    w.edit->pause_buttonClick();
    const double rate = shown / wall;
    EXPECT_LE(rate, 1.10) << shown << " s of video in " << wall << " s";
    // A loaded machine may fall behind, never this far for so small a picture.
    EXPECT_GE(rate, 0.5) << shown << " s of video in " << wall << " s";
    EXPECT_GT(samples, 10);
    EXPECT_EQ(apart, 0) << "of " << samples << " looks, the pictures differed in " << apart;
}

TEST(EditWindow, TheStripSwitchesItemsAndKeepsEachOnesValues) {
    EditFixture w("strip");
    ASSERT_TRUE(w.started && w.created);
    w.Add({Clip("5s", 5, "320x240"), Clip("3s", 3, "160x120")});
    ASSERT_EQ(w.form->JobList().size(), 2u);
    w.Show();
    w.Slider("bsSkinSlider1")->setValue(100);
    w.edit->file_samll_bmpMouseDown(Qt::LeftButton, 10);  // the item shown: nothing
    EXPECT_EQ(w.form->CurrentIndex(), 0);
    EXPECT_EQ(w.Item(0).Brightness, 0) << "stored only when leaving";
    w.edit->file_samll_bmpMouseDown(Qt::RightButton, 80);
    EXPECT_EQ(w.form->CurrentIndex(), 0);
    w.edit->file_samll_bmpMouseDown(Qt::LeftButton, 5000);  // right of the last cell
    EXPECT_EQ(w.form->CurrentIndex(), 1);
    EXPECT_EQ(w.Item(0).Brightness, 100);
    EXPECT_EQ(w.edit->EditDuration(), w.Item(1).Duration);
    EXPECT_EQ(w.Slider("bsSkinSlider1")->value(), 0) << "the new item's own value";
    EXPECT_EQ(w.edit->WorkingFrame().Width, 160);
    EXPECT_EQ(w.Edit2()->text(), "00:00:03.0");
    w.edit->file_samll_bmpMouseDown(Qt::LeftButton, 20);
    EXPECT_EQ(w.Slider("bsSkinSlider1")->value(), 100);
    EXPECT_TRUE(w.dialogs.messages.empty());
}

TEST(EditWindow, TheStripShowsEachItemsThumbnail) {
    EditFixture w("strip_pictures");
    ASSERT_TRUE(w.started && w.created);
    w.Add({Clip("5s", 5, "320x240"), Clip("3s", 3, "160x120")});
    ASSERT_EQ(w.form->JobList().size(), 2u);
    w.Show();
    auto* strip = w.edit->findChild<QWidget*>("file_samll_bmp");
    ASSERT_TRUE(strip);
    const QImage shown = strip->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QImage thumbnail =
            w.form->Thumbnails().Of(w.Item(i)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(thumbnail.size(), QSize(50, 38));
        // A file's picture sits 19 pixels into its 74-pixel cell and 7 down.
        EXPECT_EQ(shown.copy(74 * i + 19, 7, 50, 38), thumbnail);
    }
}

TEST(EditWindow, Cropping) {
    EditFixture w("crop");
    ASSERT_TRUE(w.started && w.created);
    w.Add({Clip("pal", 2, "720x576")});
    w.Show();
    // A fresh item: the whole picture, no crop.
    EXPECT_FALSE(w.Item(0).CropEnabled);
    w.edit->Crop_buttonMouseDown();
    EXPECT_TRUE(w.edit->CropPageActive());
    const edit::TPictureFit fit = w.edit->Fit();
    EXPECT_EQ(fit.Left, 39);
    EXPECT_EQ(fit.Right, 323);
    EXPECT_EQ(fit.Bottom - fit.Top, 227);
    EXPECT_EQ(w.Field("NEdit2")->Value(), 720);
    EXPECT_EQ(w.Field("nedit_y")->Value(), 576);
    EXPECT_FALSE(w.Item(0).CropEnabled);

    // Left typed 4 short of Right goes 20 short of it (the render then
    // shows the crop as the rectangle gives it back, to a view pixel).
    w.Field("NEdit2")->Type("704");
    const int right = w.Field("NEdit2")->Value();
    EXPECT_NEAR(right, 704, 3);
    w.Field("NEdit1")->Type(QString::number(right - 4));
    EXPECT_NEAR(w.Field("NEdit1")->Value(), right - 20, 3);
    w.Field("NEdit1")->Type("0");
    w.Field("NEdit2")->Type("5");
    EXPECT_EQ(w.Field("NEdit2")->text(), "20");
    w.edit->FlushPreview();
    EXPECT_TRUE(w.Item(0).CropEnabled);
    EXPECT_NEAR(w.Item(0).CropRect.Right, 20, 3);
    EXPECT_EQ(w.edit->PreviewSize().width(), w.Item(0).CropView.Right - w.Item(0).CropView.Left);

    // Dragging moves the stored crop with the rectangle; it stays in the picture.
    w.Field("NEdit2")->Type("360");
    w.Field("NEdit4")->Type("288");
    const TRectInts before = w.Item(0).CropRect;
    const edit::TRealRect band = w.edit->CropBand();
    w.edit->CropBandDragged({band.Left + 40, band.Top + 30, band.Right + 40, band.Bottom + 30},
                            false, false, false);
    EXPECT_NE(w.Item(0).CropRect.Left, before.Left);
    EXPECT_NE(w.Item(0).CropBand.Top, before.Top);
    w.edit->CropBandDragged({900, 900, 900 + band.Width(), 900 + band.Height()}, false, false,
                            false);
    EXPECT_LE(w.Item(0).CropRect.Right, 720);
    EXPECT_LE(w.Item(0).CropRect.Bottom, 576);
    EXPECT_GT(w.Item(0).CropRect.Right - w.Item(0).CropRect.Left, 300);

    w.Find<QPushButton>("bsSkinButton6")->click();  // Restore
    EXPECT_FALSE(w.Item(0).CropEnabled);
    EXPECT_EQ(w.Item(0).CropRect.Right, 720);
    w.edit->FlushPreview();
    EXPECT_EQ(w.edit->PreviewSize(), QSize(720, 576));
}

// The crop fields as the keyboard drives them: a value counts when Enter is
// pressed, exactly as typed; Width and Height move the far edge; Up and
// Down step; Enter never presses Restore.
TEST(EditWindow, CropFieldsTakeTheKeyboard) {
    EditFixture w("cropkeys");
    ASSERT_TRUE(w.started && w.created);
    w.Add({Clip("pal", 2, "720x576"), Clip("3s", 3, "160x120")});
    w.Show();
    w.edit->Crop_buttonMouseDown();
    struct Case {
        const char* field;
        const char* typed;
        int TRectInts::*stored;
        int expected;
    } cases[] = {
        {"NEdit2", "600", &TRectInts::Right, 600},   // typed over 720
        {"NEdit3", "40", &TRectInts::Top, 40},       // even stays even
        {"NEdit4", "500", &TRectInts::Bottom, 500},  // typed over 576
        {"NEdit1", "100", &TRectInts::Left, 100},
        {"nedit_x", "300", &TRectInts::Right, 400},   // Right = Left + Width
        {"nedit_y", "200", &TRectInts::Bottom, 240},  // Bottom = Top + Height
    };
    for (const Case& c : cases) {
        TypeOver(w.Field(c.field), c.typed);
        w.edit->FlushPreview();
        EXPECT_EQ(w.Item(0).CropRect.*c.stored, c.expected) << c.field << " " << c.typed;
        EXPECT_TRUE(w.Item(0).CropEnabled) << "Enter in " << c.field << " pressed Restore";
    }
    EXPECT_EQ(w.Field("nedit_x")->Value(), 300);
    EXPECT_EQ(w.Field("nedit_y")->Value(), 200);
    PressKey(w.Field("NEdit2"), Qt::Key_Up);
    PressKey(w.Field("NEdit3"), Qt::Key_Down);
    w.edit->FlushPreview();
    EXPECT_EQ(w.Item(0).CropRect.Right, 401);
    EXPECT_EQ(w.Item(0).CropRect.Top, 39);
    EXPECT_EQ(w.edit->PreviewSize(), QSize(301, 201));
    // The values come back exactly when the item is opened again.
    const TRectInts kept = w.Item(0).CropRect;
    w.edit->file_samll_bmpMouseDown(Qt::LeftButton, 5000);
    ASSERT_EQ(w.form->CurrentIndex(), 1);
    w.edit->file_samll_bmpMouseDown(Qt::LeftButton, 10);
    ASSERT_EQ(w.form->CurrentIndex(), 0);
    w.edit->Crop_buttonMouseDown();
    w.edit->FlushPreview();
    EXPECT_EQ(w.Item(0).CropRect.Left, kept.Left);
    EXPECT_EQ(w.Item(0).CropRect.Right, kept.Right);
    EXPECT_EQ(w.Item(0).CropRect.Top, kept.Top);
    EXPECT_EQ(w.Item(0).CropRect.Bottom, kept.Bottom);
}

// DVD pictures are drawn at the shape they are shown with (4:3 and 16:9
// from 720 x 576 pixels), on both sides, and the crop still counts in the
// title's own pixels.
TEST(EditWindow, DvdTitlesKeepTheirShape) {
    const dvdtest::TestDisc& disc = dvdtest::Disc();
    EditFixture w("dvdshape", kQuietDvd);
    ASSERT_TRUE(w.started && w.created);
    w.LoadDvd(disc.root);
    ASSERT_EQ(w.form->JobList().size(), 3u);
    w.Show();
    ASSERT_TRUE(w.dialogs.messages.empty()) << w.dialogs.messages.front().toStdString();
    struct Shape {
        double aspect;
        int index;
    };
    for (const Shape& s : {Shape{4.0 / 3, 0}, Shape{16.0 / 9, 2}}) {
        if (s.index) w.edit->file_samll_bmpMouseDown(Qt::LeftButton, 5000);  // the last title
        ASSERT_EQ(w.form->CurrentIndex(), s.index);
        w.edit->FlushPreview();
        ASSERT_EQ(w.edit->WorkingFrame().Width, 720);
        ASSERT_EQ(w.edit->WorkingFrame().Height, 576);
        w.edit->Crop_buttonMouseDown();
        const edit::TPictureFit fit = w.edit->Fit();
        EXPECT_NEAR(double(fit.Right - fit.Left) / (fit.Bottom - fit.Top), s.aspect, 0.02);
        const QImage right = w.edit->PreviewPicture();
        EXPECT_NEAR(double(right.width()) / right.height(), s.aspect, 0.02);
        EXPECT_EQ(w.Field("NEdit2")->Value(), 720);
        EXPECT_EQ(w.Field("NEdit4")->Value(), 576);
        w.edit->Effect_buttonMouseDown();
    }
}

TEST(EditWindow, EffectRows) {
    EditFixture w("effects");
    ASSERT_TRUE(w.started && w.created);
    w.Add({Clip("5s", 5, "320x240")});
    w.Show();
    const double plain = MeanGrey(w.edit->PreviewPicture());

    w.Field("bsSkinNumericEdit1")->Type("300");
    EXPECT_EQ(w.Field("bsSkinNumericEdit1")->text(), "255");
    EXPECT_EQ(w.Slider("bsSkinSlider1")->value(), 255);
    w.edit->FlushPreview();
    EXPECT_EQ(w.edit->PreviewSerial(), w.edit->LastRequestSerial());
    EXPECT_GT(MeanGrey(w.edit->PreviewPicture()), plain + 40) << "the right view follows";

    w.Field("bsSkinNumericEdit2")->Type("-10");  // Mosaic
    EXPECT_EQ(w.Slider("bsSkinSlider2")->value(), 0);
    EXPECT_EQ(w.Field("bsSkinNumericEdit2")->text(), "-10");

    w.Field("edit9")->Type("30");  // Old Film drives its slider too
    EXPECT_EQ(w.Slider("bsSkinSlider9")->value(), 30);
    w.edit->FlushPreview();
    EXPECT_EQ(w.edit->RendererState().Lines.size(), 7u);

    const uint64_t serial = w.edit->LastRequestSerial();
    w.Find<QPushButton>("bsSkinButton5")->click();  // Blur is at 0
    EXPECT_EQ(w.edit->LastRequestSerial(), serial) << "Restore at 0 renders nothing";

    auto* flip = w.Find<QToolButton>("SpeedButton1");
    auto* mirror = w.Find<QToolButton>("SpeedButton2");
    flip->click();
    EXPECT_TRUE(flip->isChecked());
    mirror->click();
    EXPECT_TRUE(mirror->isChecked());
    EXPECT_TRUE(flip->isChecked()) << "flip and mirror together";
    mirror->click();
    EXPECT_FALSE(mirror->isChecked());
    EXPECT_TRUE(flip->isChecked());
    flip->click();
    EXPECT_FALSE(flip->isChecked()) << "all up is allowed";
    flip->click();

    w.edit->KuvButton1Click();
    EXPECT_TRUE(w.edit->EditClosed());
    EXPECT_FALSE(w.edit->EditLoaded());
    EXPECT_EQ(w.Item(0).Brightness, 255);
    EXPECT_EQ(w.Item(0).Mosaic, 0);
    EXPECT_EQ(w.Item(0).OldFilm, 30);
    EXPECT_TRUE(w.form->EffectState().FlipVertical) << "the flips reach the conversion";
}

TEST(EditWindow, TurnsAndFilmChoicesGoOnTheItem) {
    EditFixture w("turns");
    ASSERT_TRUE(w.started && w.created);
    w.Add({Clip("5s", 5, "320x240")});
    w.Show();
    ASSERT_EQ(w.edit->PreviewSize(), QSize(320, 240));
    auto* turn = w.Find<QToolButton>("RotateButton");
    ASSERT_TRUE(turn);
    for (int expected : {90, 180, 270, 0}) {
        SCOPED_TRACE(expected);
        turn->click();
        EXPECT_EQ(w.Item(0).Rotation, expected);
        w.edit->FlushPreview();
        const bool swapped = expected == 90 || expected == 270;
        EXPECT_EQ(w.edit->PreviewSize(), swapped ? QSize(240, 320) : QSize(320, 240));
    }

    w.Item(0).Rotation = 45;  // no turn the window knows
    turn->click();
    EXPECT_EQ(w.Item(0).Rotation, 90);
    w.Item(0).Rotation = 0;

    auto* denoise = w.Find<QComboBox>("DenoiseBox");
    auto* detelecine = w.Find<QComboBox>("DetelecineBox");
    auto* grey = w.Find<QCheckBox>("GrayscaleCheck");
    auto* deblock = w.Find<QCheckBox>("DeblockCheck");
    ASSERT_TRUE(denoise && detelecine && grey && deblock);
    denoise->setCurrentIndex(2);
    detelecine->setCurrentIndex(2);
    deblock->setChecked(true);
    grey->setChecked(true);
    EXPECT_EQ(w.Item(0).Denoise, TDenoise::Medium);
    EXPECT_EQ(w.Item(0).DetelecineMode, TDetelecine::Off);
    EXPECT_TRUE(w.Item(0).Deblock);
    EXPECT_TRUE(w.Item(0).Grayscale);
    w.edit->FlushPreview();
    // testsrc's colour bars, grey in the preview.
    const QImage picture = w.edit->PreviewPicture();
    int coloured = 0;
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7) {
            const QColor c = picture.pixelColor(x, y);
            coloured += std::max({std::abs(c.red() - c.green()), std::abs(c.green() - c.blue()),
                                  std::abs(c.red() - c.blue())}) > 12;
        }
    EXPECT_EQ(coloured, 0);

    // The reset gives the item its plain picture back; the boxes follow.
    turn->click();
    w.edit->KuvButton3Click();
    EXPECT_EQ(w.Item(0).Rotation, 0);
    EXPECT_EQ(w.Item(0).Denoise, TDenoise::Off);
    EXPECT_FALSE(w.Item(0).Grayscale);
    EXPECT_EQ(denoise->currentIndex(), 0);
    EXPECT_FALSE(grey->isChecked());
}

TEST(EditWindow, AutoCropFindsTheBars) {
    EditFixture w("autocrop");
    ASSERT_TRUE(w.started && w.created);
    const std::string film = testsupport::MakeMedia(
        "edit_letterbox.mp4", "-f lavfi -i " + testsupport::CameraPictures(640, 268, 25, 3) +
                                  ",pad=640:360:0:46:black -pix_fmt yuv420p -c:v libx264 -crf 20");
    w.Add({film});
    w.Show();
    w.edit->Crop_buttonMouseDown();
    w.Find<QPushButton>("AutoCropButton")->click();
    w.edit->FlushPreview();
    EXPECT_TRUE(w.Item(0).CropEnabled);
    EXPECT_EQ(w.Item(0).CropRect.Left, 0);
    EXPECT_EQ(w.Item(0).CropRect.Right, 640);
    EXPECT_EQ(w.Item(0).CropRect.Top, 46);
    EXPECT_EQ(w.Item(0).CropRect.Bottom, 314);
    EXPECT_EQ(w.Field("NEdit3")->Value(), 46);
    EXPECT_EQ(w.edit->PreviewSize(), QSize(640, 268));
}

TEST(EditWindow, ClosingWithTheTitleButtonKeepsEverything) {
    EditFixture w("sysmax");
    ASSERT_TRUE(w.started && w.created);
    w.Add({Clip("5s", 5, "320x240")});
    w.Show();
    w.Slider("bsSkinSlider10")->setValue(-40);
    w.Edit2()->setText("00:00:04");
    w.edit->sys_maxClick();
    EXPECT_EQ(w.Item(0).Red, -40);
    EXPECT_EQ(w.Item(0).TrimEnd, 4'000'000);
}

TEST(EditWindow, TheMainWindowOpensItAndConvertsWhatWasSet) {
    EditFixture w("convert");
    ASSERT_TRUE(w.started && w.created);
    const std::string clip = Clip("5s", 5, "320x240");
    w.Add({clip});
    TDVDItem& item = w.Item(0);
    // Smart Fit: the output has the source's size; the crop is scaled to it.
    item.OutputWidth = item.OutputHeight = -1;

    // The window, opened from the main window's button; the user works in it
    // and closes it.
    QTimer driver;
    bool worked = false;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (worked || !w.edit->EditLoaded() || w.edit->PreviewSerial() == 0) return;
        worked = true;
        w.edit->FlushPreview();
        w.Edit2()->setText("00:00:03");
        w.Edit1()->setText("00:00:01");
        w.edit->Crop_buttonMouseDown();
        w.Field("NEdit1")->Type("40");
        w.Field("NEdit2")->Type("280");
        w.Field("NEdit3")->Type("30");
        w.Field("NEdit4")->Type("210");
        w.edit->Effect_buttonMouseDown();
        // Red and blue up, green left alone to compare the picture by.
        w.Slider("bsSkinSlider10")->setValue(255);
        w.Slider("bsSkinSlider12")->setValue(255);
        w.edit->FlushPreview();
        w.edit->KuvButton1Click();
    });
    driver.start(20);
    w.form->Edit_buttonClick();
    driver.stop();
    ASSERT_TRUE(worked);
    EXPECT_TRUE(w.form->isVisible() || !w.form->isHidden());
    EXPECT_TRUE(w.form->findChild<TKuvButton*>("RUN_Button")->isEnabled());
    EXPECT_EQ(item.TrimStart, 1'000'000);
    EXPECT_EQ(item.TrimEnd, 3'000'000);
    EXPECT_TRUE(item.CropEnabled);
    EXPECT_EQ(item.Red, 255);
    EXPECT_EQ(item.Blue, 255);
    const int cropW = item.CropRect.Right - item.CropRect.Left;
    const int cropH = item.CropRect.Bottom - item.CropRect.Top;
    EXPECT_NEAR(cropW, 240, 3);
    EXPECT_NEAR(cropH, 180, 3);

    w.form->RUN_ButtonClick();
    ASSERT_TRUE(RunUntil([&] { return !w.form->Batch().Running(); }));
    std::vector<std::string> outputs;
    for (const auto& e : fs::directory_iterator(w.out)) outputs.push_back(e.path().string());
    ASSERT_EQ(outputs.size(), 1u) << (w.dialogs.messages.empty()
                                          ? std::string()
                                          : w.dialogs.messages.back().toStdString());
    const auto probe = testsupport::Probe(outputs[0]);
    ASSERT_TRUE(probe);
    const testsupport::ProbeStream* video = probe->First("video");
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(probe->duration, 2.0, 0.15);
    // MP4 keeps the cropped picture's own frame (even sides for 4:2:0).
    const int outW = cropW & ~1, outH = cropH & ~1;
    EXPECT_EQ(video->width, outW);
    EXPECT_EQ(video->height, outH);
    const std::string outSize = std::to_string(outW) + ":" + std::to_string(outH);
    // The picture is the cropped part: its green channel (which the effects
    // leave alone) matches ffmpeg's crop of the source far better than the
    // whole source.
    const std::string crop = "crop=" + std::to_string(cropW) + ":" + std::to_string(cropH) + ":" +
                             std::to_string(item.CropRect.Left) + ":" +
                             std::to_string(item.CropRect.Top);
    auto frame = [](const std::string& file, double at, const std::string& filters) {
        std::string raw;
        testsupport::RunCommand("ffmpeg -v error -ss " + std::to_string(at) + " -i " +
                                    testsupport::ShellQuote(file) +
                                    (filters.empty() ? "" : " -vf " + filters) +
                                    " -frames:v 1 -f rawvideo -pix_fmt rgb24 -",
                                &raw);
        return raw;
    };
    auto greenDifference = [](const std::string& a, const std::string& b) {
        if (a.size() != b.size() || a.empty()) return 1e9;
        double sum = 0;
        for (size_t i = 1; i < a.size(); i += 3)
            sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
        return sum / (a.size() / 3);
    };
    const std::string shown = frame(outputs[0], 0.5, {});
    const double toCrop = greenDifference(shown, frame(clip, 1.5, crop + ",scale=" + outSize));
    const double toWhole = greenDifference(shown, frame(clip, 1.5, "scale=" + outSize));
    EXPECT_LT(toCrop, 6) << toCrop;
    EXPECT_LT(toCrop * 3, toWhole) << toCrop << " vs " << toWhole;
    // The look: red and blue raise the luma of the same span and crop.
    const double source = MeanLuma(clip, "trim=1:3," + crop);
    const double result = MeanLuma(outputs[0]);
    ASSERT_GT(source, 0);
    EXPECT_GT(result, source + 20) << source << " -> " << result;
}

TEST(EditWindow, AnItemEditedAnewLosesItsLastRunsOutcome) {
    EditFixture f("reedit");
    ASSERT_TRUE(f.started && f.created);
    f.Add({Clip("reedit_a", 3, "160x120"), Clip("reedit_b", 3, "160x120")});
    ASSERT_EQ(f.form->JobList().size(), 2u);
    struct Case {
        const char* what;
        std::function<void()> edit;  // while the window is open
        bool reset;
    } cases[] = {
        {"trimmed", [&] { f.Item(0).TrimStart = 1'000'000; }, true},
        {"only looked at", [] {}, false},
    };
    for (const auto& c : cases) {
        // Both converted before.
        for (int i = 0; i < 2; ++i) {
            f.Item(i).Progress = 100;
            f.Item(i).ProgressText = "00:00:02/00:00:00";
            f.Item(i).WrittenFile = f.out + "done" + std::to_string(i) + ".mp4";
        }
        QTimer::singleShot(0, f.edit.get(), [&] {
            c.edit();
            f.edit->reject();
        });
        f.form->Edit_buttonClick();
        EXPECT_EQ(f.Item(0).Progress == 0, c.reset) << c.what;
        EXPECT_EQ(f.Item(0).ProgressText.empty(), c.reset) << c.what;
        EXPECT_EQ(f.Item(1).Progress, 100) << c.what << ": the other item keeps it";
    }
}

// Run once more at QT_SCALE_FACTOR=2 (CMakeLists).
TEST(EditWindowScale, DrawnAtTheScreensPixels) {
    EditFixture w("scale" + testsupport::ScaleTag());
    ASSERT_TRUE(w.started && w.created);
    const double ratio = testsupport::ScreenRatio(*w.edit);
    testsupport::ExpectPicturesAt(*w.edit, ratio);
    auto* back = w.Find<QLabel>("MAIN_BACK");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixmap().width(), testsupport::Pixels(w.edit->width(), ratio));
    // The page buttons' looks are cut from their strips in the strips' pixels.
    for (const char* name : {"Crop_button", "Effect_button"}) {
        auto* page = w.Find<QLabel>(name);
        ASSERT_NE(page, nullptr) << name;
        EXPECT_EQ(page->pixmap().width(), testsupport::Pixels(99, ratio)) << name;
        EXPECT_EQ(page->pixmap().height(), testsupport::Pixels(46, ratio)) << name;
    }
    w.edit->Crop_buttonMouseDown();
    EXPECT_DOUBLE_EQ(w.Find<QLabel>("Crop_button")->pixmap().devicePixelRatio(), ratio);
    // The flip buttons carry their faces at plain pixels and at the screen's.
    for (const char* name : {"SpeedButton1", "SpeedButton2"}) {
        auto* b = w.Find<QToolButton>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->icon().pixmap(QSize(25, 26), ratio).width(), testsupport::Pixels(25, ratio))
            << name;
    }
}
