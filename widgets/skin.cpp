/*
 * Turns picture names into drawn images: a fixed table pairs a name with a logical size and a
 * function that draws it, and requests go through one locked cache. A request looks up the table
 * entry, builds a cache key from the kind of picture, the pixel ratio and the name, and runs the
 * entry's function inside a ScaleScope if the key is new. Strips at a free width and backgrounds
 * at a free size bypass the cache and are drawn on each call. Prewarm fills the same cache from a
 * pool task, so it and the windows can ask for the same picture at once. The lower part supplies
 * the colours, palette and style that go with the pictures.
 */
#include "widgets/skin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <vector>

#include "widgets/skin_buttons.h"
#include "widgets/skin_cards.h"
#include "widgets/skin_windows.h"

namespace {

using skin::ButtonDesign;
using skin::ButtonStyle;
using skin::Glyph;

// One drawable picture. The size is logical, before any pixel ratio, and for a button it covers
// the whole strip of four looks.
struct Entry {
    QString name;
    QSize size;
    // Draws at the scale of the ScaleScope in force, so a caller sets that scope first.
    std::function<QImage()> make;
    // Buttons only: the strip drawn for another width of one look.
    std::function<QImage(int)> makeAtWidth = {};
};

// Makes the entry of a button from the design of one look: a design of 127 x 62 is listed as 508 x
// 62. Both functions hold their own copy of the design, because the argument is gone by the time
// they run.
Entry Button(const char* name, ButtonDesign design) {
    return {QString::fromLatin1(name), QSize(design.w * 4, design.h),
            [design] { return skin::ButtonStrip(design); },
            [design](int width) {
                // Changes a copy, so the designed width stays as it is for later calls.
                ButtonDesign wider = design;
                wider.w = width;
                return skin::ButtonStrip(wider);
            }};
}

// Makes the entry of a picture with one designed size. Its makeAtWidth stays empty, which is how
// ButtonPicture knows that it cannot be drawn at another width.
Entry Fixed(const char* name, QSize size, std::function<QImage()> make) {
    return {QString::fromLatin1(name), size, std::move(make)};
}

// Puts the category glyphs side by side in page order, glyph i at x = 16 * i, so page 3 starts at
// 48.
QImage CategoryStrip() {
    QImage strip = skin::NewImage(16 * skin::kCategoryCount, 16);
    QPainter p(&strip);
    for (int i = 0; i < skin::kCategoryCount; ++i) p.drawImage(16 * i, 0, skin::CategoryGlyph(i));
    return strip;
}

// Lists the pictures in the order that PictureNames reports and Prewarm follows within its passes.
// QT_TRANSLATE_NOOP leaves the English caption in the table and marks it for translation;
// ButtonStrip looks the translation up when it draws. MAIN_DUAN is made from MAIN_BACK, so its
// function calls back into Skin::Picture; such references must not form a circle, or a drawing
// would wait for itself.
std::vector<Entry> BuildTable() {
    const QString ok = QStringLiteral("OK");
    std::vector<Entry> t = {
        // Main window.
        Fixed("MAIN_DUAN", {877, 516},
              [] { return skin::MainCollapsedFrom(Skin::Picture(QStringLiteral("MAIN_BACK"))); }),
        Fixed("MAIN_BACK", {877, 680}, [] { return skin::MainBackground(680); }),
        Fixed("LOGO_panel", {860, 286}, skin::WelcomePicture),
        Button("DVD_Button", {127, 62, ButtonStyle::ToolSplitLeft, Glyph::Disc,
                              QT_TRANSLATE_NOOP("Skin", "Load DVD")}),
        Button("select_Button", {37, 62, ButtonStyle::ToolSplitRight, Glyph::Caret, {}}),
        Button("ADD_video", {158, 62, ButtonStyle::Tool, Glyph::FilmAdd,
                             QT_TRANSLATE_NOOP("Skin", "Add Video")}),
        Button("Clear_button",
               {143, 62, ButtonStyle::Tool, Glyph::Trash, QT_TRANSLATE_NOOP("Skin", "Clear")}),
        Button("Edit_button",
               {109, 62, ButtonStyle::Tool, Glyph::Scissors, QT_TRANSLATE_NOOP("Skin", "Edit")}),
        Button("Option_button",
               {141, 62, ButtonStyle::Tool, Glyph::Gear, QT_TRANSLATE_NOOP("Skin", "Options")}),
        Button("KuvButton4", {38, 62, ButtonStyle::Tool, Glyph::Help, {}, true}),
        Button("KuvButton6", {32, 20, ButtonStyle::Window, Glyph::Minimise, {}}),
        Button("KuvButton_max", {32, 20, ButtonStyle::Window, Glyph::Maximise, {}}),
        Button("Close_button", {49, 20, ButtonStyle::WindowClose, Glyph::Close, {}}),
        Button("Play_Button", {37, 36, ButtonStyle::RoundAccent, Glyph::Play, {}}),
        Button("Pause_Button", {37, 36, ButtonStyle::RoundAccent, Glyph::Pause, {}}),
        Button("Stop_Button", {37, 36, ButtonStyle::Round, Glyph::Stop, {}}),
        Button("SOUND_button", {26, 24, ButtonStyle::Ghost, Glyph::Speaker, {}}),
        Button("Mute_button", {26, 24, ButtonStyle::Ghost, Glyph::SpeakerMute, {}}),
        Button("snap_button", {30, 36, ButtonStyle::Ghost, Glyph::Camera, {}}),
        Button("snot_button", {13, 36, ButtonStyle::Ghost, Glyph::Caret, {}}),
        Button("RUN_Button",
               {104, 104, ButtonStyle::Big, Glyph::Convert, QT_TRANSLATE_NOOP("Skin", "Convert")}),
        Button("cancel_Button", {104, 104, ButtonStyle::BigDanger, Glyph::Stop,
                                 QT_TRANSLATE_NOOP("Skin", "Cancel")}),
        Button("KuvButton1", {29, 25, ButtonStyle::Pill, Glyph::Dots, {}}),
        Button("KuvButton2",
               {73, 25, ButtonStyle::Pill, Glyph::FolderOpen, QT_TRANSLATE_NOOP("Skin", "Open")}),
        Button("KuvButton3",
               {73, 25, ButtonStyle::Pill, Glyph::None, QT_TRANSLATE_NOOP("Skin", "Finish"), true}),
        Button("KuvButton5", {860, 15, ButtonStyle::Strip, Glyph::ChevronDown,
                              QT_TRANSLATE_NOOP("Skin", "More settings")}),
        Button("KuvButton5_collapse", {860, 15, ButtonStyle::Strip, Glyph::ChevronUp,
                                       QT_TRANSLATE_NOOP("Skin", "Fewer settings")}),
        Fixed("profile_bak", {2488, 21}, skin::ProfileBarStrip),
        Fixed("ROOTPRO", {16 * skin::kCategoryCount, 16}, CategoryStrip),
        Fixed("list_1", {528, 118}, [] { return skin::ListRow(false); }),
        Fixed("list_2", {528, 118}, [] { return skin::ListRow(true); }),
        Fixed("check_false", {36, 36}, [] { return skin::CheckBox(false, false); }),
        Fixed("check_true", {36, 36}, [] { return skin::CheckBox(true, false); }),
        Fixed("check_yes_false", {36, 36}, [] { return skin::CheckBox(false, true); }),
        Fixed("check_yes_true", {36, 36}, [] { return skin::CheckBox(true, true); }),
        Fixed("Progress_image", {1, 15}, [] { return skin::ProgressFill(false); }),
        Fixed("Progress_ok_image", {1, 15}, [] { return skin::ProgressFill(true); }),
        Fixed("ImageList2", {96, 29}, skin::ListMarks),
        Fixed("Gauge_fill", {1, 6},
              [] {
                  return skin::SolidBar(1, 6, skin::colour::kAccentLight,
                                        skin::colour::kAccentDark);
              }),
        // Edit window.
        Fixed("TForm_EDIT.MAIN_BACK", {750, 608}, [] { return skin::EditBackground(); }),
        Button("TForm_EDIT.Play_Button", {37, 36, ButtonStyle::RoundAccent, Glyph::Play, {}}),
        Button("TForm_EDIT.pause_button", {37, 36, ButtonStyle::RoundAccent, Glyph::Pause, {}}),
        Button("TForm_EDIT.stop_button", {37, 36, ButtonStyle::Round, Glyph::Stop, {}}),
        Button("TForm_EDIT.start_button", {37, 36, ButtonStyle::Round, Glyph::MarkIn, {}}),
        Button("TForm_EDIT.end_button", {37, 36, ButtonStyle::Round, Glyph::MarkOut, {}}),
        Button("TForm_EDIT.KuvButton_start", {12, 17, ButtonStyle::Marker, Glyph::None, {}}),
        Button("TForm_EDIT.KuvButoon_end", {12, 17, ButtonStyle::Marker, Glyph::None, {}}),
        Fixed("TForm_EDIT.Image_clip", {703, 5},
              [] {
                  return skin::SolidBar(703, 5, skin::colour::kAccentLight, skin::colour::kAccent);
              }),
        Fixed("TForm_EDIT.Image_play", {1, 1},
              [] {
                  return skin::SolidBar(1, 1, QColor(0xd6, 0xe6, 0xff), QColor(0xd6, 0xe6, 0xff));
              }),
        Fixed("TForm_EDIT.Image1", {297, 46},
              [] {
                  // Translated inside the function, so the caption is in the language loaded when
                  // the picture is drawn, not when the table is built.
                  return skin::PageTabStrip(Glyph::Crop,
                                            QCoreApplication::translate("Skin", "Crop"));
              }),
        Fixed("TForm_EDIT.Image2", {297, 46},
              [] {
                  return skin::PageTabStrip(Glyph::Sparkle,
                                            QCoreApplication::translate("Skin", "Effect"));
              }),
        Button("TForm_EDIT.KuvButton3",
               {115, 25, ButtonStyle::Pill, Glyph::Reset, QT_TRANSLATE_NOOP("Skin", "Reset All")}),
        Button("TForm_EDIT.KuvButton1", {75, 25, ButtonStyle::PillPrimary, Glyph::None, ok}),
        Button("TForm_EDIT.sys_max", {49, 20, ButtonStyle::WindowClose, Glyph::Close, {}}),
        Button("TForm_EDIT.SpeedButton1", {25, 26, ButtonStyle::Toggle, Glyph::FlipV, {}}),
        Button("TForm_EDIT.SpeedButton2", {25, 26, ButtonStyle::Toggle, Glyph::FlipH, {}}),
        // DVD dialogs.
        Fixed("TForm_loaddvd.MAIN_BACK", {353, 152},
              [] {
                  return skin::DialogBackground(353, 152, Glyph::Disc,
                                                QCoreApplication::translate("Skin", "Load DVD"));
              }),
        Button("TForm_loaddvd.sys_max", {49, 20, ButtonStyle::WindowClose, Glyph::Close, {}}),
        Button("TForm_loaddvd.Ok_button", {73, 25, ButtonStyle::PillPrimary, Glyph::None, ok}),
        Fixed("TForm_loaddvdprogress.MAIN_BACK", {353, 152},
              [] {
                  return skin::DialogBackground(353, 152, Glyph::Disc,
                                                QCoreApplication::translate("Skin", "Loading DVD"));
              }),
        Button("TForm_loaddvdprogress.sys_max",
               {49, 20, ButtonStyle::WindowClose, Glyph::Close, {}}),
        Button("TForm_loaddvdprogress.Ok_button",
               {73, 25, ButtonStyle::Pill, Glyph::None, QStringLiteral("Cancel")}),
        // Wait window, about box, options, splash.
        Fixed("TForm_wait.MAIN_BACK", {353, 93}, skin::WaitBackground),
        Fixed("TForm_about.MAIN_BACK", {431, 280}, skin::AboutBackground),
        Button("TForm_about.sys_max", {49, 20, ButtonStyle::WindowClose, Glyph::Close, {}}),
        Fixed("TForm_option.MAIN_BACK", {434, 353},
              [] {
                  return skin::DialogBackground(434, 353, Glyph::Gear,
                                                QCoreApplication::translate("Skin", "Options"));
              }),
        Button("TForm_option.openfolderbutton", {29, 25, ButtonStyle::Pill, Glyph::Folder, {}}),
        Fixed("TLOGO_FLASH.MAIN_BACK", {450, 220}, skin::Splash),
    };
    return t;
}

// Built on the first call and not changed afterwards. FindEntry hands out pointers into this
// vector and drawing functions capture them, so it must not grow or be reordered later.
const std::vector<Entry>& Table() {
    static const std::vector<Entry> table = BuildTable();
    return table;
}

// Brings a requested name to the form used by the index: " TForm1.Play_Button" becomes
// "play_button". Names of other windows keep their prefix, so "TForm_EDIT.Play_Button" becomes
// "tform_edit.play_button" and stays a different picture.
QString Key(const QString& name) {
    QString key = name.trimmed().toLower();
    // The prefix is 7 characters long, and the test is made after lowering the case.
    if (key.startsWith(QLatin1String("tform1."))) key = key.mid(7);
    return key;
}

// Looks a name up without regard to case and gives null for an unknown one. The index is built
// once from the table; if two names differed only in case, the later entry would replace the
// earlier.
const Entry* FindEntry(const QString& name) {
    static const QHash<QString, const Entry*> index = [] {
        QHash<QString, const Entry*> h;
        for (const Entry& e : Table()) h.insert(e.name.toLower(), &e);
        return h;
    }();
    return index.value(Key(name), nullptr);
}

// The cache: finished pictures, and the keys some thread is drawing now, so a
// second request waits for that drawing instead of repeating it.
struct CacheState {
    // Guards both containers below. It is not held while a picture is drawn.
    QMutex lock;
    // Signalled when a drawing has been stored, whichever key it was for.
    QWaitCondition drawn;
    // Keys start with the kind and ratio: "p:" for pictures, "i:" for profile icons and "c:" for
    // category icons at ratio 1, and for example "p1.5:" at ratio 1.5. The prefix keeps equal
    // names of different kinds or scales apart.
    QHash<QString, QImage> done;
    // A key is here from the moment a thread claims it until its image is in done.
    QSet<QString> drawing;
};

CacheState& State() {
    static CacheState state;
    return state;
}

// Set at quit or by StopPrewarm and not cleared again, so drawing ahead does not resume in this
// process.
std::atomic<bool> g_prewarmStop{false};
// Lets the first successful Prewarm call through and turns later ones away.
std::atomic<bool> g_prewarmStarted{false};

// Returns the stored image for the key or runs make to draw it. Because make runs without the
// lock, it may ask for other keys in turn, as a badged icon asks for its plain one. It must not
// ask for its own key, which would wait for a drawing that cannot finish, and it must return
// normally, since the key is released after it.
QImage Cached(const QString& key, const std::function<QImage()>& make) {
    CacheState& s = State();
    {
        QMutexLocker hold(&s.lock);
        // Looks again after each wake-up, because the signal may have been for another key. If
        // ClearCache emptied the store in the meantime, the key is neither done nor being drawn,
        // and this thread draws it itself.
        for (;;) {
            auto it = s.done.constFind(key);
            if (it != s.done.constEnd()) return *it;
            if (!s.drawing.contains(key)) break;
            s.drawn.wait(&s.lock);
        }
        // Claimed under the same lock as the check above, so two threads cannot both decide to
        // draw this key.
        s.drawing.insert(key);
    }
    // The lock is free here, so a slow drawing does not hold up requests for other pictures.
    QImage img = make();
    QMutexLocker hold(&s.lock);
    // Storing the image and releasing the key happen under one lock. A waiter therefore cannot
    // catch the moment in between and start a second drawing.
    s.done.insert(key, img);
    s.drawing.remove(key);
    s.drawn.wakeAll();
    return img;
}

}  // namespace

QImage Skin::Picture(const QString& name) {
    const Entry* e = FindEntry(name);
    if (!e) {
        // A misspelt name in a window's code; say so rather than show a hole.
        qWarning("Skin: no picture named \"%s\"", qPrintable(name));
        // Nothing is cached for an unknown name, so each request for it logs the warning again.
        return {};
    }
    // The key uses the table's spelling, not the caller's, so "play_button" and
    // "TForm1.Play_Button" share one image.
    return Cached(QStringLiteral("p:") + e->name, [e] {
        // Sets scale 1 explicitly, because the request may come from inside the drawing of another
        // picture at a higher scale.
        skin::ScaleScope scale(1.0);
        return e->make();
    });
}

QImage Skin::Picture(const QString& name, double devicePixelRatio) {
    // Ratio 1 shares the plain picture's cache entry, and a ratio of 0 or less is treated as 1.
    if (devicePixelRatio <= 0 || devicePixelRatio == 1.0) return Picture(name);
    const Entry* e = FindEntry(name);
    // Goes through the plain version for its warning and empty image.
    if (!e) return Picture(name);
    return Cached(QStringLiteral("p%1:").arg(devicePixelRatio) + e->name, [e, devicePixelRatio] {
        skin::ScaleScope scale(devicePixelRatio);
        // A picture made of another (the short background of the tall one)
        // asks for that one at scale 1 and then draws itself afresh.
        return e->make();
    });
}

QImage Skin::ButtonPicture(const QString& name, int width, double devicePixelRatio) {
    const Entry* e = FindEntry(name);
    // The designed width is compared through the strip: 860 * 4 = 3440 is the listed width of
    // KuvButton5, so asking for 860 takes the cached picture. Unknown names, pictures that are not
    // buttons and widths of 0 or less also end here.
    if (!e || !e->makeAtWidth || width <= 0 || width * 4 == e->size.width())
        return devicePixelRatio > 0 ? Picture(name, devicePixelRatio) : Picture(name);
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Not kept: a window dragged wider would leave a strip for every width.
    skin::ScaleScope scale(ratio);
    return e->makeAtWidth(width);
}

// Drawn afresh on the calling thread at each call. The size is logical and the ratio sets the
// pixels through the scope.
QImage Skin::MainBackground(QSize size, bool tall, double devicePixelRatio) {
    skin::ScaleScope scale(devicePixelRatio);
    return skin::MainBackground(size.width(), size.height(), tall);
}

QImage Skin::EditBackground(QSize size, double devicePixelRatio) {
    skin::ScaleScope scale(devicePixelRatio);
    return skin::EditBackground(size.width(), size.height());
}

// Gives the logical size whatever the screen's ratio. For a button that is the whole strip:
// ADD_video gives 632 x 62, so one look is a quarter of the width.
QSize Skin::PictureSize(const QString& name) {
    const Entry* e = FindEntry(name);
    return e ? e->size : QSize();
}

QStringList Skin::PictureNames() {
    QStringList names;
    for (const Entry& e : Table()) names << e.name;
    return names;
}

QImage Skin::ProfileIcon(const QString& iconName) {
    // Checked before the cache, so unknown icon names leave no empty images behind in it.
    if (!skin::HasProfileCard(iconName)) return {};
    // Trimming and upper case let spellings that differ in those ways share one card. Capturing by
    // reference is sound because Cached runs the function before it returns.
    return Cached(QStringLiteral("i:") + iconName.trimmed().toUpper(), [&] {
        skin::ScaleScope scale(1.0);
        return skin::ProfileCard(iconName);
    });
}

QImage Skin::ProfileIcon(const QString& iconName, const QString& badge) {
    if (badge.isEmpty() || !skin::HasProfileCard(iconName)) return ProfileIcon(iconName);
    // The badge text goes into the key as it is, so badges that differ in case are kept as
    // separate images. The '|' part also keeps this key different from the plain icon's, which the
    // function below requests.
    return Cached(QStringLiteral("i:") + iconName.trimmed().toUpper() + QLatin1Char('|') + badge,
                  [&] {
                      QImage card = ProfileIcon(iconName);
                      // The card shares its pixels with the cached plain icon until it is painted
                      // on; QImage then detaches, and the cached one stays without a badge.
                      skin::StampCodecBadge(card, iconName, badge);
                      return card;
                  });
}

QImage Skin::ProfileIcon(const QString& iconName, const QString& badge, double devicePixelRatio) {
    if (devicePixelRatio <= 0 || devicePixelRatio == 1.0) return ProfileIcon(iconName, badge);
    if (!skin::HasProfileCard(iconName)) return {};
    return Cached(QStringLiteral("i%1:").arg(devicePixelRatio) + iconName.trimmed().toUpper() +
                      QLatin1Char('|') + badge,
                  [&] {
                      skin::ScaleScope scale(devicePixelRatio);
                      // Draws the card anew at this ratio instead of enlarging the cached one, so
                      // its lines and text have the full resolution.
                      QImage card = skin::ProfileCard(iconName);
                      skin::StampCodecBadge(card, iconName, badge);
                      return card;
                  });
}

QStringList Skin::ProfileIconNames() { return skin::ProfileCardNames(); }

QImage Skin::CategoryIcon(int page) {
    // Valid pages run from 0 to kCategoryCount - 1; others give an empty image and do not reach
    // the cache.
    if (page < 0 || page >= skin::kCategoryCount) return {};
    return Cached(QStringLiteral("c:%1").arg(page), [page] { return skin::CategoryGlyph(page); });
}

QImage Skin::CategoryIcon(int page, double devicePixelRatio) {
    if (devicePixelRatio <= 0 || devicePixelRatio == 1.0) return CategoryIcon(page);
    if (page < 0 || page >= skin::kCategoryCount) return {};
    // Page 3 at ratio 1.5 is stored as "c1.5:3".
    return Cached(QStringLiteral("c%1:%2").arg(devicePixelRatio).arg(page),
                  [page, devicePixelRatio] {
                      skin::ScaleScope scale(devicePixelRatio);
                      return skin::CategoryGlyph(page);
                  });
}

const Skin::Colours& Skin::Palette() {
    // The values are matched to the fields of Colours by position, so a field added or moved there
    // needs the same change here.
    static const Colours c = {
        skin::colour::kWindowTop, skin::colour::kPanel,   QColor(0x14, 0x17, 0x1d),
        QColor(0x3a, 0x41, 0x50), skin::colour::kText,    skin::colour::kTextDim,
        skin::colour::kAccent,    skin::colour::kSurface, QColor(0x1f, 0x25, 0x30),
    };
    return c;
}

QFont Skin::Font(int pixelSize, bool bold) { return skin::UiFont(pixelSize, bold); }

// Tests for the colon first, so captions without it come back unchanged and without a font lookup.
QString Skin::Drawable(const QString& caption, const QFont& font) {
    constexpr char32_t kWideColon = 0xFF1A;
    if (!caption.contains(QChar(kWideColon)) || QFontMetrics(font).inFontUcs4(kWideColon))
        return caption;
    QString drawn = caption;
    // The replacement ends in a space because the wide glyph brings its own spacing: a caption of
    // "A：B" becomes "A: B".
    return drawn.replace(QChar(kWideColon), QStringLiteral(": "));
}

// Builds the palette in two steps: setColor without a group sets the role for active, inactive and
// disabled alike, and the lines at the end then override the disabled group. Moving those lines up
// would let the general ones overwrite them.
QPalette Skin::WidgetPalette() {
    using skin::colour::kAccent;
    QPalette pal;
    const QColor window = skin::colour::kPanel;
    // The same colour as the field entry of Palette(), so standard edits match the fields the
    // windows draw.
    const QColor base(0x14, 0x17, 0x1d);
    const QColor text = skin::colour::kText;
    const QColor off = skin::colour::kTextOff;
    pal.setColor(QPalette::Window, window);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, base);
    pal.setColor(QPalette::AlternateBase, window);
    pal.setColor(QPalette::ToolTipBase, skin::colour::kRaised);
    pal.setColor(QPalette::ToolTipText, text);
    pal.setColor(QPalette::PlaceholderText, skin::colour::kTextDim);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Button, skin::colour::kRaised);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::BrightText, Qt::white);
    pal.setColor(QPalette::Light, skin::colour::kRaisedHover);
    pal.setColor(QPalette::Midlight, skin::colour::kRaised);
    pal.setColor(QPalette::Mid, skin::colour::kPanelBorder);
    pal.setColor(QPalette::Dark, QColor(0x12, 0x14, 0x19));
    pal.setColor(QPalette::Shadow, QColor(0x08, 0x09, 0x0c));
    pal.setColor(QPalette::Highlight, kAccent);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Link, skin::colour::kAccentLight);
    pal.setColor(QPalette::LinkVisited, skin::colour::kAccentLight);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, off);
    // Disabled fields and buttons take the window's colour, so they sink into the panel, and a
    // disabled selection loses the accent.
    pal.setColor(QPalette::Disabled, QPalette::Base, window);
    pal.setColor(QPalette::Disabled, QPalette::Button, window);
    pal.setColor(QPalette::Disabled, QPalette::Highlight, skin::colour::kRaisedHover);
    return pal;
}

void Skin::ApplyTo(QApplication& app) {
    // The factory gives null where the style is not available; the current style then stays and
    // still gets the palette. The application takes ownership of the style. The palette is set
    // second because a change of style can reset it.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(WidgetPalette());
}

// Leaves the set of drawings in progress alone, as waiting threads rely on it. A picture being
// drawn during the call is still stored when it finishes.
void Skin::ClearCache() {
    QMutexLocker hold(&State().lock);
    State().done.clear();
}

void Skin::Prewarm() {
    // Drawing text needs the application's font set-up.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // The order of the tests matters: a call made before the application exists returns without
    // using up the one start.
    if (!app || g_prewarmStarted.exchange(true)) return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { g_prewarmStop = true; });
    // One task draws everything in turn and drops the results, since the calls themselves fill the
    // cache. It covers ratio 1 and icons without badges; other versions are drawn when asked for.
    QThreadPool::globalInstance()->start([] {
        // In the order start-up needs them: the main window, the profile
        // menu, then the other windows.
        const QStringList names = PictureNames();
        // A name without a dot belongs to the main window, so "Play_Button" is drawn in this pass
        // and "TForm_EDIT.Play_Button" in the last one. The stop flag is read before each picture,
        // so at most the one in hand is finished after a stop.
        for (const QString& name : names)
            if (!name.contains(QLatin1Char('.')) && !g_prewarmStop) Picture(name);
        for (int page = 0; page < skin::kCategoryCount && !g_prewarmStop; ++page)
            CategoryIcon(page);
        for (const QString& icon : ProfileIconNames())
            if (!g_prewarmStop) ProfileIcon(icon);
        for (const QString& name : names)
            if (name.contains(QLatin1Char('.')) && !g_prewarmStop) Picture(name);
    });
}

// Waits for the whole global pool, including tasks that have nothing to do with pictures. It must
// not be called from a task of that pool, which would wait for itself.
void Skin::WaitForPrewarm() { QThreadPool::globalInstance()->waitForDone(); }

void Skin::StopPrewarm() {
    // Set before the wait, so the task skips its remaining pictures and the wait lasts about one
    // drawing.
    g_prewarmStop = true;
    QThreadPool::globalInstance()->waitForDone();
}
