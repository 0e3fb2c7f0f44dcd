// Renders contact sheets of every skin picture so the look can be judged:
//   skin_preview OUTPUT_DIR
// writes skin_sheet.png (every picture), skin_main.png (the main window
// assembled as the program lays it out) and skin_icons.png (profile icons).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QThread>
#include <cstdio>
#include <ctime>

#include "widgets/skin.h"
#include "widgets/skin_windows.h"

namespace {

// One button in the mock of the main window. The position is the top left corner in window pixels,
// and the look counts from 0 to 3 from the left of the button's strip.
struct Place {
    const char* name;
    int x, y;
    int look;  // which of the four looks to show
};

// Cuts one look out of a strip that holds four of equal width side by side. With a strip 2488
// wide, w is 622 and look 1 covers x 622 to 1243. The division drops a remainder, so a strip whose
// width is not a multiple of four would give looks cut slightly off their borders.
QImage Look(const QString& name, int look) {
    const QImage strip = Skin::Picture(name);
    const int w = strip.width() / 4;
    return strip.copy(look * w, 0, w, strip.height());
}

// The y given here is the text's baseline, not its top, so the letters stand above it. The sheets
// below therefore pass a y a few pixels above the picture being named. The painter keeps this pen
// and font afterwards.
void Label(QPainter& p, int x, int y, const QString& text,
           const QColor& c = QColor(0x9a, 0xa3, 0xb5)) {
    p.setPen(c);
    p.setFont(Skin::Font(11));
    p.drawText(x, y, text);
}

// Paints the main window by hand instead of opening it: background first, then buttons, texts,
// bars, the profile bar and the parameter boxes over it. withList chooses between two filled job
// rows and the start panel, and it also changes the looks of the buttons that depend on having a
// job.
QImage MainMock(bool withList) {
    QImage img = Skin::Picture(QStringLiteral("MAIN_BACK"))
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Positions are copied by hand, so moving a button in the window means moving it here too.
    // Entries that test withList fall back to look 3 when there are no jobs; with jobs, the edit
    // button gets look 2 and the run button look 1, so that several looks appear on one sheet.
    const Place places[] = {
        {"DVD_Button", 9, 31, 0},
        {"select_Button", 136, 31, 0},
        {"ADD_video", 173, 31, 1},
        {"Clear_button", 331, 31, withList ? 0 : 3},
        {"Edit_button", 474, 31, withList ? 2 : 3},
        {"Option_button", 583, 31, 0},
        {"KuvButton4", 829, 31, 0},
        {"KuvButton6", 780, 1, 0},
        {"Close_button", 816, 1, 1},
        {"Play_Button", 71, 334, withList ? 0 : 3},
        {"Stop_Button", 132, 334, withList ? 0 : 3},
        {"SOUND_button", 161, 299, 0},
        {"snap_button", 196, 334, 3},
        {"snot_button", 226, 334, 0},
        {"RUN_Button", 739, 384, withList ? 1 : 3},
        {"KuvButton1", 540, 439, 0},
        {"KuvButton2", 573, 439, 0},
        {"KuvButton3", 649, 439, 1},
        {"KuvButton5", 8, 492, 0},
    };
    for (const Place& pl : places)
        p.drawImage(pl.x, pl.y, Look(QString::fromLatin1(pl.name), pl.look));
    const Skin::Colours& c = Skin::Palette();
    // Labels and fields as the window shows them.
    p.setFont(Skin::Font(12));
    p.setPen(c.text);
    p.drawText(QRect(23, 404, 80, 21), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Format:"));
    p.drawText(QRect(26, 441, 80, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Folder:"));
    p.setPen(c.textDim);
    // This box is 430 wide from x 100, so it ends at 530, inside the recess that MainBackground
    // draws from 94 to 537.
    p.drawText(QRect(100, 441, 430, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("/home/user/.local/opt/qovinta/OutputVideo/"));
    p.setPen(c.text);
    p.setFont(Skin::Font(12));
    p.drawText(21, 316, QStringLiteral("00:00:00 / 00:01:30"));
    // Seek and volume bars.
    p.setPen(Qt::NoPen);
    p.setBrush(c.field);
    // The two empty grooves go down first and the fill picture is then stretched over their left
    // part. The seek bar shows 90 of 279 pixels, about a third, and the volume bar 45 of 83, a
    // little over half.
    p.drawRoundedRect(QRectF(19, 281, 279, 6), 3, 3);
    p.drawRoundedRect(QRectF(195, 311, 83, 6), 3, 3);
    p.drawImage(QRect(19, 281, 90, 6), Skin::Picture(QStringLiteral("Gauge_fill")));
    p.drawImage(QRect(195, 311, 45, 6), Skin::Picture(QStringLiteral("Gauge_fill")));
    // Profile bar: look 2 with a name and the category icon.
    const QImage bar = Skin::Picture(QStringLiteral("profile_bak")).copy(622, 0, 622, 21);
    p.drawImage(97, 404, bar);
    p.drawImage(97 + 5, 404 + 2, Skin::CategoryIcon(6));
    p.setPen(Qt::black);
    p.setFont(Skin::Font(12));
    // The text starts 25 pixels in, clear of the icon, and is 577 wide, so it ends at 602 within
    // the bar. ProfileBarStrip draws its caret from 604 on, which leaves the arrow free of text.
    p.drawText(QRect(97 + 25, 404 + 3, 622 - 45, 18), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("iPhone 4 - H.264 640x480 (MP4)"));
    // Parameter labels and boxes in the expanded part.
    const char* labels[] = {"Resolution:", "Video Encoder:", "Video Bitrate:", "Frame Rate:"};
    // A grid of three rows and four columns, where the label depends on the column alone and so
    // repeats in each row. Rows start at 538, 588 and 638, which puts the dividers of
    // MainBackground at 578.5 and 628.5 between them. These positions need the tall background.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            const int x = 24 + col * 212, y = 538 + row * 50;
            p.setPen(c.textDim);
            p.setFont(Skin::Font(11));
            p.drawText(QRect(x, y, 90, 22), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromLatin1(labels[col]));
            p.setPen(c.fieldLine);
            p.setBrush(c.field);
            // The half pixel puts the one pixel outline onto whole pixels. The last column starts
            // at 660, so its box ends at 852.5, inside the settings card that reaches 869.
            p.drawRoundedRect(QRectF(x + 92.5, y + 0.5, 100, 21), 4, 4);
            p.setPen(c.text);
            p.drawText(QRect(x + 100, y, 80, 22), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Smart Fit"));
        }
    if (withList) {
        // Two rows of the job list, drawn the way the list view draws them.
        for (int i = 0; i < 2; ++i) {
            // The step of 118 equals the height of a ListRow picture, so the second row begins at
            // 218, directly under the first. Every offset below is relative to a row's corner at
            // 315,y.
            const int y = 100 + i * 118;
            const bool cur = i == 0;
            p.drawImage(315, y, Skin::Picture(QString::fromLatin1(cur ? "list_2" : "list_1")));
            p.drawImage(315 + 16, y + 38,
                        Skin::Picture(QString::fromLatin1(cur ? "check_yes_true" : "check_false")));
            // The row texts use a font built here and not Skin::Font. The painter takes a copy of
            // a font, so each change to f has to be followed by another setFont before it shows.
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(13);
            p.setFont(f);
            p.setPen(QColor(20, 95, 153));
            p.drawText(315 + 15, y + 19 + 13, QStringLiteral("Item %1").arg(i + 1));
            p.drawText(QRect(315 + 79, y + 10, 370, 20), Qt::AlignLeft,
                       QStringLiteral("Output File Name:holiday_clip_%1.mp4").arg(i + 1));
            f.setPixelSize(11);
            f.setBold(true);
            p.setFont(f);
            p.setPen(cur ? Qt::black : QColor(80, 80, 80));
            // Source texts start 86 pixels into the row and destination texts at 328. Within both
            // columns the second field stands 74 pixels further right, at 160 and 402, so the two
            // halves line up.
            p.drawText(315 + 86, y + 48, QStringLiteral("Source File"));
            p.drawText(315 + 328, y + 48, QStringLiteral("Destination File"));
            f.setBold(false);
            p.setFont(f);
            p.drawText(315 + 86, y + 70, QStringLiteral("Size:41.2 MB"));
            p.drawText(315 + 160, y + 70, QStringLiteral("Duration:00:01:30"));
            p.drawText(315 + 86, y + 87, QStringLiteral("Format:mov"));
            p.drawText(315 + 160, y + 87, QStringLiteral("Resolution:1280x720"));
            p.drawText(315 + 328, y + 70, QStringLiteral("Size:17.0 MB"));
            p.drawText(315 + 402, y + 70, QStringLiteral("Duration:00:01:30"));
            p.drawText(315 + 328, y + 87, QStringLiteral("Format:MP4"));
            p.drawText(315 + 402, y + 87, QStringLiteral("Resolution:640x480"));
            // ListMarks lays out cells 24 wide: sparkle for the current row, sparkle for others,
            // crop for the current row, crop for others. The current row takes cells 0 and 2, at x
            // 0 and 48. The second row shows just the crop mark, cell 3 at x 72, and puts it in
            // the first slot.
            const QImage marks = Skin::Picture(QStringLiteral("ImageList2"));
            if (cur) p.drawImage(315 + 461, y + 2, marks.copy(0, 0, 24, 29));
            if (cur)
                p.drawImage(315 + 490, y + 2, marks.copy(48, 0, 24, 29));
            else
                p.drawImage(315 + 461, y + 2, marks.copy(72, 0, 24, 29));
            // The factor 5.22 turns a percentage into pixels of the 522 wide groove in ListRow. 64
            // percent gives 334 pixels after truncation and 100 percent fills all 522. Above 99
            // the finished picture replaces the running one.
            const int progress = cur ? 64 : 100;
            p.drawImage(QRect(315 + 2, y + 98, int(progress * 5.22), 14),
                        Skin::Picture(QString::fromLatin1(progress > 99 ? "Progress_ok_image"
                                                                        : "Progress_image")));
            f.setPixelSize(13);
            p.setFont(f);
            p.setPen(Qt::white);
            // Written after the bar so that the white text lies over both the filled and the empty
            // part of the groove.
            p.drawText(315 + 220, y + 97 + 13,
                       cur ? QStringLiteral("00:00:41 / 00:00:23") : QStringLiteral("Done"));
        }
    } else {
        // With no jobs, the start panel is painted over the area of the preview and the job list.
        // The buttons and bars drawn earlier at 281 to 334 lie under it where they overlap.
        p.drawImage(8, 95, Skin::Picture(QStringLiteral("LOGO_panel")));
    }
    return img;
}

// Lays the remaining windows out on one sheet: the edit window at 10,10, the options window below
// it, and the dialogs in a column at x 775. Controls are painted over their window's background,
// so a background must come before its buttons.
QImage Windows() {
    QImage img(1180, 1000, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x3a, 0x3f, 0x4a));
    QPainter p(&img);
    // ox and oy are where the window sits on the sheet, x and y where the control sits in the
    // window. A control at 690,3 of a window at 10,10 lands on 700,13, so a whole window can be
    // moved by changing its origin.
    const auto put = [&](const char* name, int ox, int oy, int x, int y, int look) {
        p.drawImage(ox + x, oy + y, Look(QString::fromLatin1(name), look));
    };
    // Edit window with its controls where the form puts them.
    p.drawImage(10, 10, Skin::Picture(QStringLiteral("TForm_EDIT.MAIN_BACK")));
    put("TForm_EDIT.sys_max", 10, 10, 690, 3, 0);
    p.drawImage(10 + 21, 10 + 380,
                Skin::Picture(QStringLiteral("TForm_EDIT.Image_clip")).copy(0, 0, 520, 5));
    put("TForm_EDIT.KuvButton_start", 10, 10, 11, 386, 0);
    put("TForm_EDIT.KuvButoon_end", 10, 10, 530, 386, 1);
    put("TForm_EDIT.Play_Button", 10, 10, 25, 426, 0);
    put("TForm_EDIT.stop_button", 10, 10, 64, 426, 0);
    put("TForm_EDIT.start_button", 10, 10, 106, 426, 1);
    put("TForm_EDIT.end_button", 10, 10, 145, 426, 3);
    put("TForm_EDIT.SpeedButton1", 10, 10, 543, 425, 2);
    put("TForm_EDIT.SpeedButton2", 10, 10, 579, 425, 0);
    // The tab pictures are strips of cells 99 wide. The first shows its cell at index 2, the
    // second, drawn 45 pixels lower, its cell at index 1, so a tab in two different looks can be
    // compared.
    p.drawImage(10 + 8, 10 + 467,
                Skin::Picture(QStringLiteral("TForm_EDIT.Image1")).copy(198, 0, 99, 46));
    p.drawImage(10 + 8, 10 + 512,
                Skin::Picture(QStringLiteral("TForm_EDIT.Image2")).copy(99, 0, 99, 46));
    put("TForm_EDIT.KuvButton3", 10, 10, 506, 565, 0);
    put("TForm_EDIT.KuvButton1", 10, 10, 628, 565, 0);
    // Dialogs.
    int y = 10;
    // y walks down the column: the two dialogs start at 10 and 172, the wait window at 334, the
    // splash at 437 and the about window at 667. A changed picture height needs the matching step
    // changed as well. The two forms share the same control positions, so one loop serves both.
    for (const char* form : {"TForm_loaddvd", "TForm_loaddvdprogress"}) {
        const QString f = QString::fromLatin1(form);
        p.drawImage(775, y, Skin::Picture(f + QStringLiteral(".MAIN_BACK")));
        p.drawImage(775 + 300, y + 3, Look(f + QStringLiteral(".sys_max"), 0));
        p.drawImage(775 + 268, y + 116, Look(f + QStringLiteral(".Ok_button"), 0));
        y += 162;
    }
    p.drawImage(775, y, Skin::Picture(QStringLiteral("TForm_wait.MAIN_BACK")));
    // QImage reads just the first frame of an animated file. It is placed at 11,54 of the window,
    // where WaitBackground leaves the groove for it.
    p.drawImage(775 + 11, y + 54, QImage(QStringLiteral(QV_BIN_DIR "/Load.gif")));
    y += 103;
    p.drawImage(775, y, Skin::Picture(QStringLiteral("TLOGO_FLASH.MAIN_BACK")));
    y += 230;
    p.drawImage(775, y, Skin::Picture(QStringLiteral("TForm_about.MAIN_BACK")));
    p.drawImage(775 + 378, y + 3, Look(QStringLiteral("TForm_about.sys_max"), 0));
    p.drawImage(10, 630, Skin::Picture(QStringLiteral("TForm_option.MAIN_BACK")));
    p.drawImage(10 + 390, 630 + 200, Look(QStringLiteral("TForm_option.openfolderbutton"), 0));
    return img;
}

// Shows real Qt widgets under the application's style, so Skin::ApplyTo must have run first. The
// widgets are made without a parent; adding them to the grid hands them to the panel, which
// deletes them when it goes out of scope.
QImage Controls() {
    QWidget panel;
    panel.resize(620, 260);
    panel.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&panel);
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("640x480"), QStringLiteral("Smart Fit")});
    grid->addWidget(new QLabel(QStringLiteral("Resolution:")), 0, 0);
    grid->addWidget(combo, 0, 1);
    auto* off = new QComboBox;
    off->addItem(QStringLiteral("Disabled box"));
    off->setEnabled(false);
    grid->addWidget(off, 0, 2);
    auto* edit = new QLineEdit(QStringLiteral("/home/user/Videos/"));
    edit->setReadOnly(true);
    grid->addWidget(new QLabel(QStringLiteral("Output Folder:")), 1, 0);
    // The last two numbers are the span: one row and two columns, so the folder field is as wide
    // as the two columns below it.
    grid->addWidget(edit, 1, 1, 1, 2);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 128);
    slider->setValue(80);
    grid->addWidget(slider, 2, 1);
    auto* spin = new QSpinBox;
    spin->setRange(-255, 255);
    spin->setValue(40);
    grid->addWidget(spin, 2, 2);
    auto* check = new QCheckBox(QStringLiteral("Merge into one file"));
    check->setChecked(true);
    grid->addWidget(check, 3, 1);
    grid->addWidget(new QCheckBox(QStringLiteral("Deinterlace")), 3, 2);
    // Radio buttons with the same parent exclude one another, so the second one stays unchecked
    // and both states can be seen.
    auto* radio = new QRadioButton(QStringLiteral("Main Movie"));
    radio->setChecked(true);
    grid->addWidget(radio, 4, 1);
    grid->addWidget(new QRadioButton(QStringLiteral("All Movies")), 4, 2);
    auto* bar = new QProgressBar;
    bar->setValue(64);
    grid->addWidget(bar, 5, 1, 1, 2);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    grid->addWidget(ok, 6, 1);
    grid->addWidget(new QPushButton(QStringLiteral("Cancel")), 6, 2);
    // Showing the panel and letting pending events run gives the layout and style their final
    // sizes before the picture is taken.
    panel.show();
    QCoreApplication::processEvents();
    return panel.grab().toImage();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The skin goes onto the application before any picture or widget is made, so everything below
    // is drawn with it.
    Skin::ApplyTo(app);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(dir);

    // The switch is looked for in second place, so a directory has to come before it. This branch
    // prints timings and returns before any sheet is written.
    if (argc > 2 && QString::fromLatin1(argv[2]) == QLatin1String("--times")) {
        QElapsedTimer t;
        t.start();
        // Loading a font and drawing its first letter cost time once. Doing both here keeps that
        // cost out of the first picture's figure below.
        Skin::Font(12).family();
        QImage warm(10, 10, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&warm);
            p.setFont(Skin::Font(12));
            p.drawText(0, 10, QStringLiteral("x"));
        }
        std::printf("font warm-up: %lld ms\n", (long long)t.restart());
        // Milliseconds of processor time used by this thread alone: 2 s and 500000000 ns give
        // 2500. Time spent waiting is left out, so a wall time well above it means the thread was
        // held up rather than busy.
        const auto cpu = [] {
            timespec ts;
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
        };
        // MainBackground is called directly and draws a new image each time, so the four rounds
        // compare a first drawing with repeated ones.
        for (int i = 0; i < 4; ++i) {
            const double c0 = cpu();
            skin::MainBackground(680);
            std::printf("tall background, drawing %d: %.2f ms wall, %.2f ms cpu\n", i + 1,
                        t.nsecsElapsed() / 1e6, cpu() - c0);
            t.restart();
        }
        for (const QString& name : Skin::PictureNames()) {
            Skin::Picture(name);
            std::printf("%6.2f ms  %s\n", t.nsecsElapsed() / 1e6, qPrintable(name));
            t.restart();
        }
        for (const QString& icon : Skin::ProfileIconNames()) Skin::ProfileIcon(icon);
        std::printf("icons: %lld ms\n", (long long)t.restart());
        return 0;
    }
    // Cold drawing cost of what the main window needs at start-up.
    QElapsedTimer timer;
    timer.start();
    int count = 0;
    for (const QString& name : Skin::PictureNames())
        if (!name.contains(QLatin1Char('.'))) {
            Skin::Picture(name);
            ++count;
        }
    for (int i = 0; i < 13; ++i) Skin::CategoryIcon(i);
    const qint64 mainMs = timer.elapsed();
    timer.restart();
    for (const QString& icon : Skin::ProfileIconNames()) Skin::ProfileIcon(icon);
    const qint64 iconMs = timer.elapsed();
    timer.restart();
    // This asks for all names again. The main window's pictures were fetched above, so the figure
    // stands for the other windows as long as Picture keeps what it has drawn.
    for (const QString& name : Skin::PictureNames()) Skin::Picture(name);
    const qint64 restMs = timer.elapsed();
    // std::clock adds up processor time over all threads of the process, unlike the wall clock
    // figures around it.
    std::printf("process cpu so far: %.0f ms\n", std::clock() * 1000.0 / CLOCKS_PER_SEC);
    // The same with the drawing started on a pool thread while start-up does
    // 150 ms of other work: how long the main thread still waits for pictures.
    Skin::ClearCache();
    // The cache has to be emptied first, otherwise the earlier rounds would have left nothing to
    // draw in advance.
    Skin::Prewarm();
    QThread::msleep(150);
    timer.restart();
    for (const QString& name : Skin::PictureNames()) Skin::Picture(name);
    for (const QString& icon : Skin::ProfileIconNames()) Skin::ProfileIcon(icon);
    std::printf("after Prewarm and 150 ms of other work, every picture took %lld ms more\n",
                (long long)timer.elapsed());
    std::printf(
        "main window pictures (%d): %lld ms; %d profile icons: %lld ms; other windows: %lld ms\n",
        count, (long long)mainMs, static_cast<int>(Skin::ProfileIconNames().size()),
        (long long)iconMs, (long long)restMs);

    Windows().save(dir + QStringLiteral("/skin_windows.png"));
    Controls().save(dir + QStringLiteral("/skin_controls.png"));
    {
        // Every button strip under its name, enlarged 2x, on the window colour.
        QStringList strips;
        for (const QString& name : Skin::PictureNames()) {
            const QImage img = Skin::Picture(name);
            // Keeps pictures the size of a button strip. The limit of 700 also makes sure that a
            // doubled strip, at most 1400 wide and starting at x 10, fits the 1420 wide sheet.
            if (img.height() <= 110 && img.width() <= 700 && img.width() >= 40 &&
                img.height() >= 15 && !name.startsWith(QLatin1String("check")) &&
                name != QLatin1String("ROOTPRO") && name != QLatin1String("ImageList2"))
                strips << name;
        }
        int h = 10;
        // Sized for the worst case of one strip in each row, with 24 pixels for the name and the
        // gap. Rows usually hold more, and the rest is cut off when saving.
        for (const QString& n : strips) h += Skin::Picture(n).height() * 2 + 24;
        QImage z(1420, h, QImage::Format_ARGB32_Premultiplied);
        z.fill(Skin::Palette().window);
        QPainter p(&z);
        int y = 10;
        int x = 10;
        int rowH = 0;
        for (const QString& n : strips) {
            const QImage img = Skin::Picture(n);
            // The row is wrapped before drawing, and y moves by the tallest strip of the row just
            // finished. That is why rowH is reset here and updated after each picture.
            if (x + img.width() * 2 > z.width()) {
                x = 10;
                y += rowH + 24;
                rowH = 0;
            }
            Label(p, x, y + 12, n);
            p.drawImage(QRect(x, y + 18, img.width() * 2, img.height() * 2), img);
            x += img.width() * 2 + 20;
            rowH = std::max(rowH, img.height() * 2);
        }
        // Painting is ended before the image is copied and saved.
        p.end();
        z.copy(0, 0, z.width(), y + rowH + 30).save(dir + QStringLiteral("/zoom_strips.png"));
    }
    {
        // Every frame of the wait window's animation, one under another.
        QMovie movie(QStringLiteral(QV_BIN_DIR "/Load.gif"));
        // Each frame is shown at twice its 331 x 10 size in a row 26 high, with one spare row for
        // the margins. A movie that reports no frames still gives a valid image 26 high.
        QImage frames(331 * 2 + 20, (movie.frameCount() + 1) * 26,
                      QImage::Format_ARGB32_Premultiplied);
        frames.fill(QColor(0x1b, 0x1f, 0x28));
        QPainter p(&frames);
        // The first jump moves to frame 0. The frame count bounds the loop because a repeating
        // movie could go on jumping, and a failed jump ends it early.
        for (int i = 0; i < movie.frameCount() && movie.jumpToNextFrame(); ++i)
            p.drawImage(QRect(10, 10 + i * 26, 662, 20), movie.currentImage());
        p.end();
        frames.save(dir + QStringLiteral("/loadgif_frames.png"));
    }
    const QImage mock = MainMock(true);
    mock.save(dir + QStringLiteral("/skin_main.png"));
    // Close-ups, enlarged without smoothing, to judge edges and glyphs.
    const auto zoom = [&](const QImage& img, QRect r, int f, const char* file) {
        img.copy(r)
            .scaled(r.width() * f, r.height() * f, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(dir + QLatin1Char('/') + QString::fromLatin1(file));
    };
    zoom(mock, QRect(0, 0, 877, 100), 2, "zoom_toolbar.png");
    zoom(mock, QRect(0, 270, 330, 115), 3, "zoom_player.png");
    zoom(mock, QRect(300, 95, 577, 250), 2, "zoom_list.png");
    zoom(mock, QRect(0, 380, 877, 140), 2, "zoom_output.png");
    {
        QImage cats(13 * 20 + 4, 20, QImage::Format_ARGB32_Premultiplied);
        cats.fill(QColor(0xf1, 0xf4, 0xf9));
        QPainter p(&cats);
        for (int i = 0; i < 13; ++i) p.drawImage(4 + i * 20, 2, Skin::CategoryIcon(i));
        p.end();
        zoom(cats, cats.rect(), 5, "zoom_categories.png");
    }
    MainMock(false).save(dir + QStringLiteral("/skin_main_empty.png"));

    // Profile icons on the menu's own colour, as the menu shows them.
    const QStringList icons = Skin::ProfileIconNames();
    const int perRow = 12;
    // The row count is rounded up: 25 icons give (25 + 11) / 12 = 3 rows and a height of 380. With
    // no icons the sheet is still 20 high.
    QImage sheet((perRow * 95) + 20, ((icons.size() + perRow - 1) / perRow) * 120 + 20,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(237, 238, 242));
    {
        QPainter p(&sheet);
        // The remainder gives the column and the quotient the row, so icon 13 lands in column 1 of
        // row 1, at 111,130.
        for (int i = 0; i < icons.size(); ++i)
            p.drawImage(16 + (i % perRow) * 95, 10 + (i / perRow) * 120,
                        Skin::ProfileIcon(icons[i]));
    }
    sheet.save(dir + QStringLiteral("/skin_icons.png"));
    zoom(sheet, QRect(10, 5, 6 * 95, 115), 2, "zoom_icons.png");

    // Everything else: each picture with its name and size.
    QImage all(1900, 3400, QImage::Format_ARGB32_Premultiplied);
    // The height of 3400 is the room available for all rows; the copy at the end trims the sheet
    // to what was used. Raise it when the pictures need more.
    all.fill(QColor(0x0b, 0x0d, 0x11));
    int x = 10, y = 24, rowH = 0;
    {
        QPainter p(&all);
        for (const QString& name : Skin::PictureNames()) {
            const QImage img = Skin::Picture(name);
            QImage shown = img;
            // Tiny pictures such as the 1 x 15 progress fill could hardly be seen, so they are
            // stretched to at least 40 x 15. The label still gives the true size, taken from img.
            if (img.width() < 8 || img.height() < 8)
                shown = img.scaled(std::max(img.width(), 40), std::max(img.height(), 15));
            if (x + shown.width() + 10 > all.width()) {
                x = 10;
                y += rowH + 30;
                rowH = 0;
            }
            Label(p, x, y - 6,
                  QStringLiteral("%1 %2x%3").arg(name).arg(img.width()).arg(img.height()));
            p.drawImage(x, y, shown);
            // Advancing by at least 200 leaves room for the name above a narrow picture, which is
            // often wider than the picture itself.
            x += std::max(shown.width(), 200) + 14;
            rowH = std::max(rowH, shown.height());
        }
        y += rowH + 30;
        Label(p, 10, y - 6, QStringLiteral("ROOTPRO category icons, scaled 3x"));
        for (int i = 0; i < 13; ++i)
            p.drawImage(QRect(10 + i * 56, y, 48, 48), Skin::CategoryIcon(i));
        y += 60;
    }
    // The painter's block has closed by now, so the copy is taken from a finished image.
    all.copy(0, 0, all.width(), y + 10).save(dir + QStringLiteral("/skin_sheet.png"));
    std::printf("wrote %s/skin_main.png, skin_main_empty.png, skin_icons.png, skin_sheet.png\n",
                qPrintable(dir));
    return 0;
}
