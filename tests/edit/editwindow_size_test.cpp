// The edit window at sizes past its designed 750 x 608, offscreen: the two
// pictures grow, nothing is laid over another control, the timeline keeps
// its arithmetic, a crop chosen on the larger view is the crop chosen on the
// designed one, and the window opens where and as large as it was left.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/mainwindow.h"
#include "edit/cropgeometry.h"
#include "edit/editviews.h"
#include "edit/editwindow.h"
#include "settings/settings.h"
#include "tests/app/shellfixture.h"
#include "tests/support/testmedia.h"
#include "widgets/skin.h"

namespace fs = std::filesystem;
using namespace shelltest;

namespace {

std::string PalClip() {
    return testsupport::MakeMedia("editsize_pal.mp4",
                                  "-f lavfi -i testsrc=size=720x576:rate=25:duration=2"
                                  " -pix_fmt yuv420p -c:v libx264 -g 10");
}

struct SizeFixture {
    explicit SizeFixture(const std::string& name) {
        App();
        dir = ProgramFolder("editsize_" + name, true, true, true);
        fs::create_directories(dir + "data");
        fs::copy_file(std::string(QV_BIN_DIR) + "/data/oldfilm.dat", dir + "data/oldfilm.dat");
        fs::create_directories(dir + "out");
        std::ofstream(dir + "Se001.ini") << "[Setup]\nOutputDIR=" << dir << "out/\n";
        form = std::make_unique<TForm1>(dir, dialogs);
        started = form->Startup();
        edit = std::make_unique<TForm_EDIT>(form->EditHost(), dialogs, form->EffectState(), dir);
        created = edit->FormCreate();
        form->SetEditWindow(edit.get());
    }
    ~SizeFixture() {
        edit.reset();
        form.reset();
    }
    void Load() {
        dialogs.filesAnswer.clear();
        dialogs.filesAnswer << QString::fromStdString(PalClip());
        form->ADD_videoClick();
        edit->show();
        edit->FormActivate();
        edit->FlushPreview();
    }
    void Resize(QSize size) {
        edit->resize(size);
        QCoreApplication::processEvents();
        edit->FlushPreview();
    }
    QWidget* Child(const char* name) { return edit->findChild<QWidget*>(name); }
    TDVDItem& Item() { return *form->JobList().at(0); }

    std::string dir;
    RecordingDialogs dialogs;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm_EDIT> edit;
    bool started = false, created = false;
};

// The visible controls that may not overlap: all but the background.
std::vector<QWidget*> Controls(QWidget& window) {
    std::vector<QWidget*> out;
    for (QObject* o : window.children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || w->isHidden() || w->objectName() == "MAIN_BACK") continue;
        // An empty bar (the played part before playing) covers nothing.
        if (w->width() < 1 || w->height() < 1) continue;
        out.push_back(w);
    }
    return out;
}

std::set<std::pair<QString, QString>> Overlaps(QWidget& window) {
    std::set<std::pair<QString, QString>> pairs;
    const auto controls = Controls(window);
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (controls[i]->geometry().intersects(controls[j]->geometry()))
                pairs.insert({controls[i]->objectName(), controls[j]->objectName()});
    return pairs;
}

std::string Names(const std::set<std::pair<QString, QString>>& pairs) {
    std::string s;
    for (const auto& [a, b] : pairs) s += a.toStdString() + " x " + b.toStdString() + "; ";
    return s;
}

// The source crop of a band set at the same fractions of the picture.
TRectInts CropAtFractions(SizeFixture& w, double left, double top, double right, double bottom) {
    const edit::TPictureFit& fit = w.edit->Fit();
    const double fw = fit.Right - fit.Left, fh = fit.Bottom - fit.Top;
    w.edit->CropBandDragged(
        {fit.Left + left * fw, fit.Top + top * fh, fit.Left + right * fw, fit.Top + bottom * fh},
        false, false, false);
    w.edit->FlushPreview();
    return w.Item().CropView;
}

}  // namespace

TEST(EditWindowSize, LargerWindowGrowsThePicturesAndKeepsTheLayout) {
    SizeFixture w("layout");
    ASSERT_TRUE(w.started && w.created);
    w.Load();
    ASSERT_EQ(w.edit->size(), QSize(TForm_EDIT::kWidth, TForm_EDIT::kHeight));
    EXPECT_EQ(w.edit->minimumSize(), QSize(TForm_EDIT::kWidth, TForm_EDIT::kHeight));
    QWidget* left = w.Child("Image32");
    QWidget* right = w.Child("Image");
    QWidget* clip = w.Child("Image_clip");
    QWidget* start = w.Child("KuvButton_start");
    QWidget* end = w.Child("KuvButoon_end");
    QWidget* close = w.Child("sys_max");
    ASSERT_TRUE(left && right && clip && start && end && close);
    const QSize designLeft = left->size(), designRight = right->size();
    const auto designOverlaps = Overlaps(*w.edit);
    std::cout << "designed overlaps: " << Names(designOverlaps) << "\n";
    for (QWidget* c : Controls(*w.edit))
        EXPECT_TRUE(w.edit->rect().contains(c->geometry())) << c->objectName().toStdString();
    const int startLeft = w.edit->StartMarkerLeft(), endLeft = w.edit->EndMarkerLeft();
    const QPoint markerUnderBar = start->pos() - clip->pos();
    const QPoint closeFromTopRight = close->geometry().topRight() - w.edit->rect().topRight();
    const QSize designPreview = w.edit->PreviewPicture().size();
    const QPoint okFromBottomRight =
        w.Child("KuvButton1")->geometry().bottomRight() - w.edit->rect().bottomRight();

    for (QSize size : {QSize(1024, 700), QSize(1280, 800), QSize(1920, 1080)}) {
        const std::string what = std::to_string(size.width()) + "x" + std::to_string(size.height());
        w.Resize(size);
        ASSERT_EQ(w.edit->size(), size) << what;
        w.edit->grab().save(
            QString::fromStdString(testsupport::FreshDir("editwindow_" + what) + "/window.png"));
        // The pictures share the extra width and take the extra height.
        EXPECT_GT(left->width(), designLeft.width()) << what;
        EXPECT_GT(right->width(), designRight.width()) << what;
        EXPECT_EQ(left->height(), designLeft.height() + size.height() - TForm_EDIT::kHeight)
            << what;
        EXPECT_EQ(right->height(), left->height()) << what;
        EXPECT_EQ(left->width() + right->width(),
                  designLeft.width() + designRight.width() + size.width() - TForm_EDIT::kWidth)
            << what;
        EXPECT_LT(left->geometry().right(), right->geometry().left()) << what;
        // The preview is rendered for the larger view.
        const QSize preview = w.edit->PreviewPicture().size();
        EXPECT_GT(preview.width(), designPreview.width()) << what;
        EXPECT_TRUE(preview.width() == right->width() || preview.height() == right->height())
            << what << ": " << preview.width() << "x" << preview.height();
        // Everything inside the window, nothing newly laid over another.
        for (QWidget* c : Controls(*w.edit))
            EXPECT_TRUE(w.edit->rect().contains(c->geometry()))
                << what << ": " << c->objectName().toStdString();
        std::set<std::pair<QString, QString>> added;
        for (const auto& p : Overlaps(*w.edit))
            if (!designOverlaps.count(p)) added.insert(p);
        EXPECT_TRUE(added.empty()) << what << ": " << Names(added);
        // The timeline moved down and grew with the width: the whole item
        // still spans it, marker to marker.
        const int extra = size.width() - TForm_EDIT::kWidth;
        EXPECT_EQ(w.edit->StartMarkerLeft(), startLeft) << what;
        EXPECT_EQ(w.edit->EndMarkerLeft(), endLeft + extra) << what;
        EXPECT_EQ(start->pos() - clip->pos(), markerUnderBar) << what;
        EXPECT_EQ(clip->width(), edit::kTimelineWidth + extra) << what;
        EXPECT_EQ(w.Child("bsSkinScrollBox2")->width(), 733 + extra) << what;
        // Reset All and OK keep the bottom right corner.
        EXPECT_EQ(w.Child("KuvButton1")->geometry().bottomRight() - w.edit->rect().bottomRight(),
                  okFromBottomRight)
            << what;
        EXPECT_GT(clip->y(), left->geometry().bottom()) << what;
        EXPECT_EQ(close->geometry().topRight() - w.edit->rect().topRight(), closeFromTopRight)
            << what;
        auto* back = w.edit->findChild<QLabel*>("MAIN_BACK");
        EXPECT_EQ(back->geometry(), w.edit->rect()) << what;
        EXPECT_EQ(back->pixmap().deviceIndependentSize().toSize(), size) << what;
    }

    // On the longer line a marker's pixel stands for less time: 1920 wide,
    // the item spans 703 + 1170 pixels.
    const int64_t duration = w.edit->EditDuration();
    const int screenX = start->mapToGlobal(QPoint(0, 0)).x();
    w.edit->KuvButton_startMouseDown(screenX);
    w.edit->KuvButton_startMouseMove(screenX + 100);
    EXPECT_EQ(w.edit->StartMarkerLeft(), startLeft + 100);
    EXPECT_NEAR(double(w.Item().TrimStart), (startLeft + 100 - 11) * (duration / 1873.0), 1.0);
    EXPECT_EQ(w.Child("Image_play")->y(), clip->y() + 12);
    // The marker keeps its time when the window goes back to its designed
    // size, within a pixel of the shorter line.
    const int64_t trimmed = w.Item().TrimStart;
    w.edit->KuvButton_startMouseUp();
    w.Resize(QSize(TForm_EDIT::kWidth, TForm_EDIT::kHeight));
    EXPECT_NEAR(double(edit::TTimeline(duration).StartTime(w.edit->StartMarkerLeft())),
                double(trimmed), duration / 703.0);
    EXPECT_EQ(w.Item().TrimStart, trimmed) << "a resize changes no time";
    EXPECT_EQ(w.edit->EndMarkerLeft(), endLeft);

    // Drawn at the screen's pixels at any size.
    const QImage sharp = Skin::EditBackground(QSize(1000, 700), 2);
    EXPECT_EQ(sharp.size(), QSize(2000, 1400));
    EXPECT_EQ(sharp.devicePixelRatio(), 2);

    w.Resize(QSize(TForm_EDIT::kWidth, TForm_EDIT::kHeight));
    EXPECT_EQ(left->size(), designLeft);
    EXPECT_EQ(right->size(), designRight);
    EXPECT_EQ(Overlaps(*w.edit), designOverlaps);
}

TEST(EditWindowSize, ACropChosenOnTheLargerViewIsTheSameSourceCrop) {
    SizeFixture w("crop");
    ASSERT_TRUE(w.started && w.created);
    w.Load();
    w.edit->Crop_buttonMouseDown();
    const edit::TPictureFit design = w.edit->Fit();
    ASSERT_TRUE(design.Valid());
    struct Case {
        double left, top, right, bottom;
    } cases[] = {{0.1, 0.2, 0.7, 0.9}, {0, 0, 0.5, 0.5}, {0.25, 0.05, 1, 1}};
    for (const auto& c : cases) {
        w.Resize(QSize(TForm_EDIT::kWidth, TForm_EDIT::kHeight));
        const TRectInts small = CropAtFractions(w, c.left, c.top, c.right, c.bottom);
        w.Resize(QSize(1600, 1000));
        const edit::TPictureFit large = w.edit->Fit();
        ASSERT_GT(large.Right - large.Left, design.Right - design.Left);
        // Growing the window alone changes no crop, and the rectangle covers
        // the same part of the larger picture.
        EXPECT_EQ(w.Item().CropView.Left, small.Left);
        EXPECT_EQ(w.Item().CropView.Right, small.Right);
        EXPECT_EQ(w.Item().CropView.Top, small.Top);
        EXPECT_EQ(w.Item().CropView.Bottom, small.Bottom);
        const edit::TRealRect band = w.edit->CropBand();
        EXPECT_NEAR((band.Left - large.Left) * large.ScaleX, small.Left, 1.5);
        EXPECT_NEAR((band.Right - large.Left) * large.ScaleX, small.Right, 1.5);
        // Chosen afresh on the larger view: the same crop, to a designed view
        // pixel (the designed view is the coarser one).
        const TRectInts big = CropAtFractions(w, c.left, c.top, c.right, c.bottom);
        const double tolX = design.ScaleX + 0.5, tolY = design.ScaleY + 0.5;
        EXPECT_NEAR(big.Left, small.Left, tolX);
        EXPECT_NEAR(big.Right, small.Right, tolX);
        EXPECT_NEAR(big.Top, small.Top, tolY);
        EXPECT_NEAR(big.Bottom, small.Bottom, tolY);
    }
    // Back at the designed size, the last crop stays exactly what it was.
    const TRectInts last = w.Item().CropView;
    w.Resize(QSize(TForm_EDIT::kWidth, TForm_EDIT::kHeight));
    EXPECT_EQ(w.Item().CropView.Left, last.Left);
    EXPECT_EQ(w.Item().CropView.Right, last.Right);
    EXPECT_EQ(w.Item().CropView.Top, last.Top);
    EXPECT_EQ(w.Item().CropView.Bottom, last.Bottom);
}

// A crop stored at one view size and placed on a view of another size.
TEST(EditWindowSize, AStoredBandIsPlacedFromItsSourceCropOnAnotherView) {
    TDVDItem item;
    const edit::TPictureFit small = edit::FitPicture(720, 576, 362, 227);
    const edit::TCrop crop{100, 600, 40, 500};
    const edit::TRealRect band = edit::RectFromFields(crop, small);
    edit::StoreCrop(item, crop, edit::FieldsOf(crop, 720, 576), band, small, 720, 576);
    const edit::TRealRect same = edit::RectFor(item, small);
    EXPECT_EQ(same.Left, item.CropBand.Left);
    EXPECT_EQ(same.Bottom, item.CropBand.Bottom);
    const edit::TPictureFit large = edit::FitPicture(720, 576, 1000, 700);
    const edit::TCrop again = edit::ComputeCrop(edit::RectFor(item, large), large);
    EXPECT_NEAR(again.Left, 100, 1);
    EXPECT_NEAR(again.Right, 600, 1);
    EXPECT_NEAR(again.Top, 40, 1);
    EXPECT_NEAR(again.Bottom, 500, 1);
}

TEST(EditWindowSize, TheWindowOpensWhereAndAsLargeAsItWasLeft) {
    SizeFixture w("place");
    ASSERT_TRUE(w.started && w.created);
    w.edit->PlaceOnScreen();
    w.edit->show();
    QCoreApplication::processEvents();
    w.edit->hide();
    EXPECT_FALSE(Settings(w.dir).EditWindowPlace().known)
        << "a window left as it opened stores nothing";
    w.edit->show();
    w.edit->resize(1000, 700);
    w.edit->move(30, 20);
    QCoreApplication::processEvents();
    w.edit->hide();
    const Settings::WindowPlace stored = Settings(w.dir).EditWindowPlace();
    ASSERT_TRUE(stored.known);
    EXPECT_EQ(QRect(stored.left, stored.top, stored.width, stored.height),
              QRect(30, 20, 1000, 700));
    EXPECT_FALSE(stored.maximized);
    // The main window's place is its own.
    EXPECT_FALSE(Settings(w.dir).MainWindowPlace().known);

    TForm_EDIT again(w.form->EditHost(), w.dialogs, w.form->EffectState(), w.dir);
    again.PlaceOnScreen();
    EXPECT_EQ(again.size(), QSize(1000, 700));
    EXPECT_EQ(again.pos(), QPoint(30, 20));
    // Never smaller than designed, whatever the file says.
    Settings(w.dir).SetEditWindowPlace({true, 10, 10, 300, 200, false});
    TForm_EDIT small(w.form->EditHost(), w.dialogs, w.form->EffectState(), w.dir);
    small.PlaceOnScreen();
    EXPECT_EQ(small.size(), QSize(TForm_EDIT::kWidth, TForm_EDIT::kHeight));
}

TEST(EditWindowSize, TheTitleBarMaximisesAndRestores) {
    SizeFixture w("maximise");
    ASSERT_TRUE(w.started && w.created);
    w.edit->show();
    QCoreApplication::processEvents();
    // A double click on the title bar maximises and restores; below it, nothing.
    const auto doubleClick = [&w](int y) {
        const QPointF at(400, y);
        QMouseEvent event(QEvent::MouseButtonDblClick, at, w.edit->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.edit.get(), &event);
        QCoreApplication::processEvents();
    };
    doubleClick(12);
    EXPECT_TRUE(w.edit->windowState() & Qt::WindowMaximized);
    doubleClick(12);
    EXPECT_FALSE(w.edit->windowState() & Qt::WindowMaximized);
    doubleClick(60);
    EXPECT_FALSE(w.edit->windowState() & Qt::WindowMaximized);
}

// The window's corner drags it larger, as a window manager's border would;
// a tap there leaves it as it was.
TEST(EditWindowSize, TheBorderResizesTheWindow) {
    SizeFixture w("border");
    ASSERT_TRUE(w.started && w.created);
    w.edit->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.edit.get()));
    const QPoint corner(TForm_EDIT::kWidth - 2, TForm_EDIT::kHeight - 2);
    QWidget* under = w.edit->childAt(corner);
    ASSERT_NE(under, nullptr);
    const QPoint at = under->mapFrom(w.edit.get(), corner);
    QTest::mousePress(under, Qt::LeftButton, Qt::NoModifier, at, 0);
    QTest::mouseRelease(under, Qt::LeftButton, Qt::NoModifier, at, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.edit->size(), QSize(TForm_EDIT::kWidth, TForm_EDIT::kHeight));
    QTest::mousePress(under, Qt::LeftButton, Qt::NoModifier, at, 0);
    const QPoint to = at + QPoint(150, 100);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(under->mapToGlobal(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &move);
    QTest::mouseRelease(under, Qt::LeftButton, Qt::NoModifier, to, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.edit->size(), QSize(TForm_EDIT::kWidth + 150, TForm_EDIT::kHeight + 100));
    EXPECT_GT(w.Child("Image")->width(), 365);
}
