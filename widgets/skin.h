#pragma once

// Skin: draws every picture of the program's windows on first request and
// keeps it. One dark chrome with light content sheets and one blue accent.
//
// Picture names are the control names of the windows. A bare name belongs to
// the main window (a "TForm1." prefix is accepted too); pictures of the other
// windows carry their form's class name: "TForm_EDIT.Play_Button". Button
// pictures are strips of four looks side by side (normal, hover, pressed,
// disabled), so TKuvButton takes them as they are. Names match without regard
// to case; an unknown name gives an empty image.
//
// Main window: MAIN_DUAN 877x516, MAIN_BACK 877x680, LOGO_panel 860x286,
//   strips (height 62): DVD_Button 127, select_Button 37, ADD_video 158,
//   Clear_button 143, Edit_button 109, Option_button 141, KuvButton4 38;
//   KuvButton6, KuvButton_max 32x20, Close_button 49x20; Play_Button, Pause_Button,
//   Stop_Button 37x36; SOUND_button, Mute_button 26x24; snap_button 30x36,
//   snot_button 13x36; RUN_Button, cancel_Button 104x104; KuvButton1 29x25,
//   KuvButton2, KuvButton3 73x25; KuvButton5 860x15 (and KuvButton5_collapse);
//   profile_bak 2488x21 (looks 1..4); ROOTPRO 208x16 (13 icons of 16x16);
//   list_1, list_2 528x118; check_false, check_true, check_yes_false,
//   check_yes_true 36x36; Progress_image, Progress_ok_image 1x15;
//   ImageList2 96x29 (four 24x29 marks); Gauge_fill 1x6.
// TForm_EDIT: MAIN_BACK 750x608; Play_Button, pause_button, stop_button,
//   start_button, end_button 37x36; KuvButton_start, KuvButoon_end 12x17;
//   Image_clip 703x5, Image_play 1x1; Image1, Image2 three looks of 99x46
//   (normal, pointed, selected); KuvButton3 115x25; KuvButton1 75x25;
//   sys_max 49x20; SpeedButton1, SpeedButton2 25x26.
// TForm_loaddvd, TForm_loaddvdprogress: MAIN_BACK 353x152, sys_max 49x20,
//   Ok_button 73x25. TForm_wait: MAIN_BACK 353x93 (the animation groove is at
//   11,54). TForm_about: MAIN_BACK 431x280, sys_max. TForm_option: MAIN_BACK
//   434x353, openfolderbutton 29x25. TLOGO_FLASH: MAIN_BACK 450x220 (splash).
//
// The profile bar (profile_bak) and the job list rows are light: text on them
// is dark (Colours::sheetText or black), as on the profile menu's panel.
//
// Any thread may ask once a QGuiApplication exists: the cache is locked, and a
// picture is drawn only once.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QSize>
#include <QString>
#include <QStringList>

class QApplication;

class Skin {
public:
    static QImage Picture(const QString& name);
    // The size a picture has, without drawing it; invalid for unknown names.
    static QSize PictureSize(const QString& name);
    static QStringList PictureNames();
    // The main window's background at a size past the designed one (not
    // kept); at the designed size it is MAIN_DUAN or MAIN_BACK.
    static QImage MainBackground(QSize size, bool tall, double devicePixelRatio = 1.0);
    // The edit window's background at a size past its designed 750 x 608.
    static QImage EditBackground(QSize size, double devicePixelRatio = 1.0);
    // The picture drawn for a screen of this device pixel ratio (1, 1.25, 1.5,
    // 2, ...): the same logical size, ratio times the pixels, the image's
    // devicePixelRatio set; ratio 1 is Picture(name).
    static QImage Picture(const QString& name, double devicePixelRatio);
    // A button's strip with each look `width` wide instead of its designed
    // width (a strip that follows a wider window); other pictures, and the
    // designed width, give Picture(name, ratio).
    static QImage ButtonPicture(const QString& name, int width, double devicePixelRatio);

    // Profile icons: 82 x 107, for every icon name the program carries.
    static QImage ProfileIcon(const QString& iconName);
    // The icon with a codec badge, for profiles that share their icon with
    // others; an empty badge gives the plain icon.
    static QImage ProfileIcon(const QString& iconName, const QString& badge);
    // The same at a screen's pixel ratio (its devicePixelRatio set).
    static QImage ProfileIcon(const QString& iconName, const QString& badge,
                              double devicePixelRatio);
    static QStringList ProfileIconNames();
    static QSize ProfileIconSize() { return {82, 107}; }

    // Category icons of the profile bar (ROOTPRO): 16 x 16, pages 0..12.
    static QImage CategoryIcon(int page);
    static QImage CategoryIcon(int page, double devicePixelRatio);

    // Colours and font for the controls the windows put on these pictures.
    struct Colours {
        QColor window;     // main window body
        QColor panel;      // cards the controls sit on
        QColor field;      // read-only edits and drop-down faces
        QColor fieldLine;  // their outline
        QColor text;       // labels on the dark chrome
        QColor textDim;    // secondary labels
        QColor accent;     // the one accent
        QColor sheet;      // light content sheets (job list, profile menu)
        QColor sheetText;
    };
    static const Colours& Palette();
    static QFont Font(int pixelSize, bool bold = false);
    // A caption as it can be drawn in `font`: the full-width colon of some
    // captions ("Brightness：") becomes ": " where no font on the machine
    // has that glyph, instead of an empty box.
    static QString Drawable(const QString& caption, const QFont& font);

    // The standard controls (drop-down boxes, track bars, check boxes, menus,
    // edits, progress bars, scroll bars) in the same dark look: the Fusion
    // style with this palette. ApplyTo sets both on the application.
    static QPalette WidgetPalette();
    static void ApplyTo(QApplication& app);

    // Starts drawing every picture and profile icon on a pool thread, the main
    // window's first, and returns at once. Later requests take what is drawn or
    // wait for a picture being drawn, never drawing it twice. Call once, soon
    // after the QApplication exists, so the drawing overlaps the rest of start-up.
    static void Prewarm();
    static void WaitForPrewarm();
    // Stops the drawing ahead after the picture in hand and waits for it; the
    // application must outlive that picture, so call this before it goes.
    static void StopPrewarm();

    // Drops every cached picture (tests; a changed screen).
    static void ClearCache();
};
