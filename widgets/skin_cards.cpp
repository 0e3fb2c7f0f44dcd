/*
 * Paints the small picture cards for formats, discs, web services and devices, and the 16 x 16
 * category tiles of the menu. One table, kCards, drives it: an icon name is looked up, the row's
 * category gives the hue, and its Kind picks a document badge, a disc, a browser window or a
 * device drawing. ProfileCard then adds the outline and two lines of text, and StampCodecBadge can
 * put a tag on a finished card afterwards. The drawing helpers share one QPainter and leave their
 * pen and brush set on it, so each step sets its own before it draws.
 */
#include "widgets/skin_cards.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainterPath>
#include <array>
#include <string_view>

namespace skin {
namespace {

// Decides which painter ProfileCard calls: Video, Audio and HD go to Badge, Disc to DiscArt, Web
// to WebArt, and everything else falls to Device. A new device kind therefore needs its own case
// in Device, or its card shows an empty stage.
enum class Kind {
    Video,
    Audio,
    HD,
    Disc,
    Web,
    Phone,
    PhoneHome,
    PhoneBig,
    PhoneEdge,  // edge to edge glass with a camera cut-out, as phones are made today
    Qwerty,
    Slider,
    Candybar,
    Tablet,
    TabletHome,
    TabletMini,
    TabletWide,
    Surface,
    Classic,
    Nano,
    Walkman,
    Zune,
    TvBox,
    Console,
    ConsoleLight,  // a white pad, as today's PlayStation
    Handheld,
};

// One row of kCards. Rows beyond the declared array size do not compile, while a size larger than
// the list leaves blank rows with null pointers at the end, so change the two together.
struct CardInfo {
    // The lookup key. Find upper-cases the name it is given but not this text, so a key with
    // lower-case letters would not be found.
    const char* icon;
    Kind kind;
    // Independent of kind: the FLV row is a Video badge but has category 5, so it is painted in
    // the web hue.
    int category;     // the menu page it sits on, which sets its hue
    // Use "" for no text, not a null pointer, because Device and WebArt read the first character
    // to see whether there is any. TvBox rows may carry a text too, which is drawn beside the box.
    const char* big;  // the large text on a badge, or empty for devices
    // Drawn untranslated. On Disc rows it also decides the norm, since DiscArt searches it for
    // "PAL".
    const char* title;
    // Run through translate in the "Skin" context when the card is painted. A text with no
    // translation, such as a maker's name, comes back unchanged; one that should be translated has
    // to be listed in kKindTexts so that the translation tools can pick it up.
    const char* sub;
};

// The kinds under a card's name that say what it is, not whose, in the user's language.
[[maybe_unused]] constexpr const char* kKindTexts[] = {
    QT_TRANSLATE_NOOP("Skin", "Video"),         QT_TRANSLATE_NOOP("Skin", "Audio"),
    QT_TRANSLATE_NOOP("Skin", "Web video"),     QT_TRANSLATE_NOOP("Skin", "Mobile video"),
    QT_TRANSLATE_NOOP("Skin", "Digital video"), QT_TRANSLATE_NOOP("Skin", "Video disc"),
    QT_TRANSLATE_NOOP("Skin", "Video CD"),      QT_TRANSLATE_NOOP("Skin", "Lossless audio"),
    QT_TRANSLATE_NOOP("Skin", "Windows video"), QT_TRANSLATE_NOOP("Skin", "Media video"),
    QT_TRANSLATE_NOOP("Skin", "Media audio"),   QT_TRANSLATE_NOOP("Skin", "H.264 video"),
    QT_TRANSLATE_NOOP("Skin", "H.265 video"),   QT_TRANSLATE_NOOP("Skin", "Fits 10 MB"),
    QT_TRANSLATE_NOOP("Skin", "Fits 16 MB"),    QT_TRANSLATE_NOOP("Skin", "Fits 25 MB"),
};

// Every icon name the program carries, with what its card shows.
constexpr std::array<CardInfo, 133> kCards = {{
    {"3GP", Kind::Video, 10, "3GP", "3GPP", "Mobile video"},
    {"3GP2", Kind::Video, 10, "3G2", "3GPP2", "Mobile video"},
    {"AAC", Kind::Audio, 2, "AAC", "AAC", "Audio"},
    {"AC3", Kind::Audio, 2, "AC3", "Dolby Digital", "Audio"},
    {"AIFF", Kind::Audio, 2, "AIFF", "AIFF", "Audio"},
    {"ANDROIDTV", Kind::TvBox, 3, "4K", "Android TV", "Chromecast"},
    {"APPLETV", Kind::TvBox, 6, "", "Apple TV", "Apple"},
    {"APPLETV2", Kind::TvBox, 6, "2", "Apple TV 2", "Apple"},
    {"APPLETV4K", Kind::TvBox, 6, "4K", "Apple TV 4K", "Apple"},
    {"ASF", Kind::Video, 12, "ASF", "ASF", "Windows video"},
    {"AU", Kind::Audio, 2, "AU", "Sun AU", "Audio"},
    {"AV1MKV", Kind::Video, 1, "AV1", "AV1 MKV", "Matroska"},
    {"AV1MP4", Kind::Video, 1, "AV1", "AV1 MP4", "MPEG-4"},
    {"AV1WEBM", Kind::Video, 1, "AV1", "WebM AV1", "Web video"},
    {"AVI", Kind::Video, 1, "AVI", "AVI", "Video"},
    {"BOLD", Kind::Qwerty, 9, "", "Bold", "BlackBerry"},
    {"CAPTIVATE", Kind::Phone, 7, "", "Captivate", "Samsung"},
    {"CURVE", Kind::Qwerty, 9, "", "Curve", "BlackBerry"},
    {"DESIRE", Kind::Phone, 8, "", "Desire", "HTC"},
    {"DISCORD", Kind::Web, 5, "25", "Discord", "Fits 25 MB"},
    {"DROID", Kind::Phone, 8, "", "Incredible", "HTC Droid"},
    {"DV", Kind::Video, 1, "DV", "DV", "Digital video"},
    {"DVDNTSC", Kind::Disc, 4, "DVD", "DVD NTSC", "Video disc"},
    {"DVDPAL", Kind::Disc, 4, "DVD", "DVD PAL", "Video disc"},
    {"E63", Kind::Qwerty, 10, "", "E63", "Nokia"},
    {"E7", Kind::Slider, 10, "", "E7", "Nokia"},
    {"E72", Kind::Qwerty, 10, "", "E72", "Nokia"},
    {"EMAIL", Kind::Web, 5, "@", "E-mail", "Fits 10 MB"},
    {"EPIC4G", Kind::Slider, 7, "", "Epic 4G", "Samsung"},
    {"EVO4G", Kind::PhoneBig, 8, "", "EVO 4G", "HTC"},
    {"FACEBOOK", Kind::Web, 5, "f", "Facebook", "Web video"},
    {"FASCINSTE", Kind::Phone, 7, "", "Fascinate", "Samsung"},
    {"FLAC", Kind::Audio, 2, "FLAC", "FLAC", "Lossless audio"},
    {"FLV", Kind::Video, 5, "FLV", "Flash video", "Video"},
    {"FLYER", Kind::Tablet, 8, "", "Flyer", "HTC"},
    {"GALAXYNOTE", Kind::PhoneBig, 7, "", "Galaxy Note", "Samsung"},
    {"GALAXYS", Kind::Phone, 7, "", "Galaxy S", "Samsung"},
    {"GALAXYS2", Kind::Phone, 7, "", "Galaxy S II", "Samsung"},
    {"GALAXYS24", Kind::PhoneEdge, 7, "", "Galaxy S24", "Samsung"},
    {"GALAXYS3", Kind::PhoneBig, 7, "", "Galaxy S III", "Samsung"},
    {"GALAXYTAB", Kind::Tablet, 7, "", "Galaxy Tab", "Samsung"},
    {"GALAXYTABS9", Kind::Tablet, 7, "", "Galaxy Tab S9", "Samsung"},
    {"HDAVI", Kind::HD, 3, "AVI", "HD AVI", "XviD HD"},
    {"HDMKV", Kind::HD, 3, "MKV", "HD MKV", "H.264 HD"},
    {"HDMOV", Kind::HD, 3, "MOV", "HD MOV", "QuickTime HD"},
    {"HDMP4", Kind::HD, 3, "MP4", "HD MP4", "H.264 HD"},
    {"HDMPG", Kind::HD, 3, "MPG", "HD MPG", "MPEG-2 HD"},
    {"HDRHEVC", Kind::HD, 3, "HDR", "HDR HEVC", "10-bit HDR"},
    {"HDTS", Kind::HD, 3, "TS", "HD TS", "MPEG-TS H.264"},
    {"HDWMV", Kind::HD, 3, "WMV", "HD WMV", "Windows Media"},
    {"HEVCMKV", Kind::Video, 1, "HEVC", "HEVC MKV", "Matroska"},
    {"HEVCMP4", Kind::Video, 1, "HEVC", "HEVC MP4", "H.265 video"},
    {"HTCARIA", Kind::Phone, 8, "", "Aria", "HTC"},
    {"HTCONE", Kind::PhoneBig, 8, "", "One", "HTC"},
    {"I7500", Kind::Phone, 7, "", "Galaxy i7500", "Samsung"},
    {"INOKIA5530", Kind::Phone, 10, "", "5530", "Nokia"},
    {"INTERCEPT", Kind::Slider, 7, "", "Intercept", "Samsung"},
    {"IPAD", Kind::TabletHome, 6, "", "iPad", "Apple"},
    {"IPAD2", Kind::TabletHome, 6, "", "iPad 2", "Apple"},
    {"IPADMINI", Kind::TabletMini, 6, "", "iPad mini", "Apple"},
    {"IPADPRO", Kind::Tablet, 6, "", "iPad Pro", "Apple"},
    {"IPHONE15", Kind::PhoneEdge, 6, "", "iPhone 15", "Apple"},
    {"IPHONE3GS", Kind::PhoneHome, 6, "", "iPhone 3GS", "Apple"},
    {"IPHONE4", Kind::PhoneHome, 6, "", "iPhone 4", "Apple"},
    {"IPHONE4S", Kind::PhoneHome, 6, "", "iPhone 4S", "Apple"},
    {"IPHONE5", Kind::PhoneHome, 6, "", "iPhone 5", "Apple"},
    {"IPODCLASSIC", Kind::Classic, 6, "", "iPod classic", "Apple"},
    {"IPODNANO", Kind::Nano, 6, "", "iPod nano", "Apple"},
    {"ITOUCH3", Kind::PhoneHome, 6, "", "iPod touch 3", "Apple"},
    {"ITOUCH4", Kind::PhoneHome, 6, "", "iPod touch 4", "Apple"},
    {"ITOUCH5", Kind::PhoneHome, 6, "", "iPod touch 5", "Apple"},
    {"LUMIA900", Kind::PhoneBig, 10, "", "Lumia 900", "Nokia"},
    {"M4A", Kind::Audio, 2, "M4A", "M4A", "Audio"},
    {"M4V", Kind::Video, 1, "M4V", "MPEG-4", "Video"},
    {"MESMERIZE", Kind::Phone, 7, "", "Mesmerize", "Samsung"},
    {"MKA", Kind::Audio, 2, "MKA", "Matroska", "Audio"},
    {"MKV", Kind::Video, 1, "MKV", "Matroska", "Video"},
    {"MOMENT", Kind::Slider, 7, "", "Moment", "Samsung"},
    {"MOV", Kind::Video, 1, "MOV", "QuickTime", "Video"},
    {"MP3", Kind::Audio, 2, "MP3", "MP3", "Audio"},
    {"MP4", Kind::Video, 1, "MP4", "MPEG-4", "H.264 video"},
    {"MPG", Kind::Video, 1, "MPG", "MPEG", "Video"},
    {"MYSPACE", Kind::Web, 5, "my", "MySpace", "Web video"},
    {"N8", Kind::Phone, 10, "", "N8", "Nokia"},
    {"N9", Kind::Phone, 10, "", "N9", "Nokia"},
    {"N900", Kind::Slider, 10, "", "N900", "Nokia"},
    {"N97", Kind::Slider, 10, "", "N97", "Nokia"},
    {"N98", Kind::Slider, 10, "", "N98", "Nokia"},
    {"NEWAPPLETV", Kind::TvBox, 6, "3", "Apple TV 3", "Apple"},
    {"NEWIPAD", Kind::TabletHome, 6, "", "The new iPad", "Apple"},
    {"NEXUS", Kind::Phone, 8, "", "Nexus One", "HTC"},
    {"OGG", Kind::Video, 1, "OGG", "Ogg Theora", "Video"},
    {"PIXEL", Kind::PhoneEdge, 8, "", "Pixel 8", "Google"},
    {"PLAYBOOK", Kind::TabletWide, 9, "", "PlayBook", "BlackBerry"},
    {"PS3", Kind::Console, 11, "", "PS3", "PlayStation"},
    {"PS5", Kind::ConsoleLight, 11, "", "PS5", "PlayStation"},
    {"PSP", Kind::Handheld, 11, "", "PSP", "Sony"},
    {"PSVITA", Kind::Handheld, 11, "", "PS Vita", "Sony"},
    {"SENSATION", Kind::PhoneBig, 8, "", "Sensation", "HTC"},
    {"SNOKIA5230", Kind::Phone, 10, "", "5230", "Nokia"},
    {"SPICA", Kind::Phone, 7, "", "Galaxy Spica", "Samsung"},
    {"STORM", Kind::Phone, 9, "", "Storm", "BlackBerry"},
    {"SURFACEARM", Kind::Surface, 12, "", "Surface RT", "Microsoft"},
    {"SURFACEX86", Kind::Surface, 12, "", "Surface Pro", "Microsoft"},
    {"SWF", Kind::Video, 5, "SWF", "Shockwave", "Flash"},
    {"TORCH", Kind::Slider, 9, "", "Torch", "BlackBerry"},
    {"TOUR", Kind::Qwerty, 9, "", "Tour", "BlackBerry"},
    {"UHDHEVC", Kind::HD, 3, "4K", "4K HEVC", "H.265 2160p"},
    {"UHDMP4", Kind::HD, 3, "4K", "4K MP4", "H.264 2160p"},
    {"VCDNTSC", Kind::Disc, 4, "VCD", "VCD NTSC", "Video CD"},
    {"VCDPAL", Kind::Disc, 4, "VCD", "VCD PAL", "Video CD"},
    {"VIVAZ", Kind::Phone, 11, "", "Vivaz", "Sony Ericsson"},
    {"VIVID", Kind::PhoneBig, 8, "", "Vivid", "HTC"},
    {"VP9WEBM", Kind::Video, 1, "VP9", "WebM VP9", "Web video"},
    {"WALKMAN", Kind::Walkman, 11, "", "Walkman", "Sony"},
    {"WAV", Kind::Audio, 2, "WAV", "Wave", "Audio"},
    {"WEBVP9", Kind::Web, 5, "VP9", "Fast start", "Web VP9"},
    {"WHATSAPP", Kind::Web, 5, "16", "WhatsApp", "Fits 16 MB"},
    {"WILDFIRE", Kind::Phone, 8, "", "Wildfire", "HTC"},
    {"WMA", Kind::Audio, 2, "WMA", "Windows", "Media audio"},
    {"WMV", Kind::Video, 12, "WMV", "Windows", "Media video"},
    {"X3", Kind::Candybar, 10, "", "X3", "Nokia"},
    {"X6", Kind::Phone, 10, "", "X6", "Nokia"},
    {"XBOX", Kind::Console, 12, "", "Xbox 360", "Microsoft"},
    {"XBOXSERIES", Kind::Console, 12, "", "Xbox Series", "Microsoft"},
    {"XMNOKIA5800", Kind::Phone, 10, "", "5800", "Nokia"},
    {"XPERIA1", Kind::PhoneEdge, 11, "", "Xperia 1", "Sony"},
    {"XPERIAX10", Kind::Phone, 11, "", "Xperia X10", "Sony Ericsson"},
    {"XPERIAX8", Kind::Phone, 11, "", "Xperia X8", "Sony Ericsson"},
    {"YAHOO", Kind::Web, 5, "Y!", "Yahoo!", "Web video"},
    {"YOUTUBE", Kind::Web, 5, "", "YouTube", "Web video"},
    {"YOUTUBE4K", Kind::Web, 5, "4K", "YouTube 4K", "Web video"},
    {"ZUNE", Kind::Zune, 12, "", "Zune", "Microsoft"},
}};

// Looks the colour up by position, so the order of the list has to follow the category numbers
// used in kCards and in CategoryGlyph.
QColor Hue(int category) {
    static const QColor hues[kCategoryCount] = {
        QColor(0x64, 0x74, 0x8b),  // recent
        QColor(0x3b, 0x8c, 0xff),  // video
        QColor(0xf5, 0x7c, 0x2b),  // audio
        QColor(0x8b, 0x5c, 0xf6),  // HD
        QColor(0x0f, 0xa8, 0x97),  // DVD/VCD
        QColor(0xe1, 0x3f, 0x6a),  // web
        QColor(0x5f, 0x6b, 0x7d),  // Apple
        QColor(0x1f, 0x5f, 0xd0),  // Samsung
        QColor(0x43, 0xa0, 0x47),  // HTC
        QColor(0x33, 0x3a, 0x46),  // BlackBerry
        QColor(0x17, 0x7d, 0xdc),  // Nokia
        QColor(0x2f, 0x3b, 0x52),  // Sony
        QColor(0xe8, 0x6a, 0x1c),  // Microsoft
    };
    // Clamping keeps the index inside the array: -1 gives the first colour, and a number past the
    // end gives the last slot.
    return hues[std::clamp(category, 0, kCategoryCount - 1)];
}

// Walks the table from the top and returns the first row whose key matches, or null when there is
// none, so callers must test the result. The pointer leads into the constant table and stays valid
// for the whole run.
const CardInfo* Find(const QString& iconName) {
    // Makes the search ignore case and outer spaces: " mp4 " becomes "MP4" and matches. The
    // comparison below is between a QByteArray and a C string, so it compares the characters, not
    // the addresses.
    const QByteArray key = iconName.trimmed().toUpper().toLatin1();
    for (const CardInfo& c : kCards)
        if (key == c.icon) return &c;
    return nullptr;
}

const QColor kInk(0x2a, 0x30, 0x3b);  // device bodies

// Turns a centre and a size into a rectangle: Centered(50, 38, 44, 54) starts at 28, 11 and ends
// at 72, 65. The device and badge drawings are laid out from such centres, so they move as a whole
// with cx and cy.
QRectF Centered(double cx, double cy, double w, double h) {
    return QRectF(cx - w / 2, cy - h / 2, w, h);
}

// Paints lit glass: a diagonal gradient from a lighter to a darker shade of the hue, then the
// glare. It leaves no pen and the faint white glare brush on the painter, so callers set their own
// colours afterwards.
void Screen(QPainter& p, const QRectF& r, const QColor& hue, double radius = 1.5) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, hue.lighter(150));
    g.setColorAt(0.55, hue);
    g.setColorAt(1, hue.darker(150));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
    // A soft glare across the glass.
    QPainterPath glare;
    // The glare is a triangle in the upper left corner, reaching 62% along the top edge and 55%
    // down the left one. It scales with the glass, so small and large screens get the same slant.
    glare.moveTo(r.left(), r.top());
    glare.lineTo(r.left() + r.width() * 0.62, r.top());
    glare.lineTo(r.left(), r.top() + r.height() * 0.55);
    glare.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 38));
    p.drawPath(glare);
}

// Paints a casing with a vertical gradient, lighter at the top, and a darker outline. It has to
// come before the screen and keys of the same device, since it fills the whole rectangle and would
// cover them.
void Body(QPainter& p, const QRectF& r, double radius, const QColor& fill = kInk) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, fill.lighter(135));
    g.setColorAt(1, fill);
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
}

// Fills the rectangle with a grid of keys. The size of a key is what remains after the gaps, so
// cols and rows must be at least 1 and the rectangle must be larger than its gaps.
void Keys(QPainter& p, const QRectF& r, int cols, int rows, const QColor& key) {
    const double gx = 1.2, gy = 1.2;
    // For the Qwerty phone the area is 26 x 14 with 5 columns and 3 rows: (26 - 4.8) / 5 = 4.24
    // wide and (14 - 2.4) / 3, about 3.87, high.
    const double kw = (r.width() - gx * (cols - 1)) / cols;
    const double kh = (r.height() - gy * (rows - 1)) / rows;
    p.setPen(Qt::NoPen);
    p.setBrush(key);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            p.drawRoundedRect(QRectF(r.left() + x * (kw + gx), r.top() + y * (kh + gy), kw, kh),
                              0.8, 0.8);
}

// Draws the device around the centre cx, cy, from back to front, so the order of the calls in a
// case decides what covers what. Sizes are fixed units, chosen per kind, and do not follow the
// size of the card.
void Device(QPainter& p, const CardInfo& c, const QColor& hue, double cx, double cy) {
    switch (c.kind) {
        case Kind::Phone:
        case Kind::PhoneHome:
        case Kind::PhoneBig: {
            const double w = c.kind == Kind::PhoneBig ? 31 : 27,
                         h = c.kind == Kind::PhoneBig ? 54 : 50;
            const QRectF b = Centered(cx, cy, w, h);
            Body(p, b, 5.5);
            // The bands above and below the glass. PhoneHome needs deeper ones to hold its round
            // button: the glass is 50 - 8 - 9 = 33 high there, against 50 - 5 - 6 = 39 on a plain
            // Phone.
            const double top = c.kind == Kind::PhoneHome ? 8 : 5,
                         bottom = c.kind == Kind::PhoneHome ? 9 : 6;
            Screen(p, b.adjusted(2.5, top, -2.5, -bottom), hue);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 70));
            // The earpiece slit sits in the middle of the upper band, so it follows the depth
            // chosen above.
            p.drawRoundedRect(Centered(cx, b.top() + top / 2, 8, 1.4), 0.7, 0.7);
            if (c.kind == Kind::PhoneHome) {
                p.setPen(QPen(QColor(255, 255, 255, 90), 1));
                p.setBrush(Qt::NoBrush);
                // An outlined ring 5.2 across, centred in the lower band of 9. The brush is
                // switched off first, or the ring would be filled with the colour of the slit.
                p.drawEllipse(QPointF(cx, b.bottom() - bottom / 2), 2.6, 2.6);
            } else {
                p.setBrush(QColor(255, 255, 255, 80));
                // Three dots at cx - 6, cx and cx + 6. They have no outline because the pen was
                // switched off before the slit was drawn.
                for (int i = -1; i <= 1; ++i)
                    p.drawEllipse(QPointF(cx + i * 6, b.bottom() - 3), 0.9, 0.9);
            }
            break;
        }
        case Kind::PhoneEdge: {
            const QRectF b = Centered(cx, cy, 29, 57);
            Body(p, b, 7);
            // The body has a corner radius of 7 and the glass is inset by 2, so a radius of 5
            // keeps the rim equally wide around the corners.
            Screen(p, b.adjusted(2, 2, -2, -2), hue, 5);
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            // The cut-out is painted over the glass in the body colour. It covers 4.1 to 6.9 below
            // the top of the phone, and the glass begins at 2, so it floats inside the picture.
            p.drawRoundedRect(Centered(cx, b.top() + 5.5, 9, 2.8), 1.4, 1.4);
            break;
        }
        case Kind::Qwerty: {
            const QRectF b = Centered(cx, cy, 34, 50);
            Body(p, b, 6);
            // Measured from the top of the 50 high body, the glass takes 4 to 24, the centre key
            // 26.4 to 29.6 and the keyboard 32.5 to 46.5. Making one part taller means moving
            // those below it.
            Screen(p, QRectF(b.left() + 3.5, b.top() + 4, b.width() - 7, 20), hue);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 60));
            p.drawRoundedRect(Centered(cx, b.top() + 28, 9, 3.2), 1.6, 1.6);
            Keys(p, QRectF(b.left() + 4, b.top() + 32.5, b.width() - 8, 14), 5, 3,
                 QColor(255, 255, 255, 95));
            break;
        }
        case Kind::Slider: {
            // Landscape screen slid up over a keyboard.
            const QRectF kb = Centered(cx, cy + 9, 50, 20);
            Body(p, kb, 4, kInk.lighter(118));
            Keys(p, kb.adjusted(4, 8, -4, -3), 8, 2, QColor(255, 255, 255, 100));
            // Painted after the keyboard because it overlaps it: this half ends at cy + 8, while
            // the keyboard body begins at cy - 1. The keys start at cy + 7, so only a sliver of
            // their upper row is hidden.
            const QRectF top = Centered(cx, cy - 6, 54, 28);
            Body(p, top, 5);
            Screen(p, top.adjusted(4, 3, -4, -3), hue);
            break;
        }
        case Kind::Candybar: {
            const QRectF b = Centered(cx, cy, 25, 52);
            Body(p, b, 5);
            Screen(p, QRectF(b.left() + 3, b.top() + 5, b.width() - 6, 18), hue);
            // The keypad area is 18 x 21, which gives keys of (18 - 2.4) / 3 = 5.2 by (21 - 3.6) /
            // 4 = 4.35. It starts 4 units below the glass.
            Keys(p, QRectF(b.left() + 3.5, b.top() + 27, b.width() - 7, 21), 3, 4,
                 QColor(255, 255, 255, 95));
            break;
        }
        case Kind::Tablet:
        case Kind::TabletHome:
        case Kind::TabletMini: {
            const double w = c.kind == Kind::TabletMini ? 36 : 44,
                         h = c.kind == Kind::TabletMini ? 50 : 58;
            const QRectF b = Centered(cx, cy, w, h);
            Body(p, b, 5);
            const double side = c.kind == Kind::TabletMini ? 3 : 4;
            // Only the plain Tablet has a narrow rim at both ends. The other two get 7 units, room
            // for the ring drawn below, and the same band at the top keeps the glass centred.
            const double ends = c.kind == Kind::Tablet ? 4 : 7;
            Screen(p, b.adjusted(side, ends, -side, -ends), hue);
            if (c.kind != Kind::Tablet) {
                p.setPen(QPen(QColor(255, 255, 255, 90), 1));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QPointF(cx, b.bottom() - ends / 2), 2.2, 2.2);
            }
            break;
        }
        case Kind::TabletWide:
        case Kind::Surface: {
            // Surface is moved up by 4 to make room for its keyboard: the body then runs from cy -
            // 24 to cy + 16 and the cover ends at cy + 25, so the pair stays roughly centred.
            // TabletWide has no cover and stays on cy.
            const QRectF b = Centered(cx, cy - (c.kind == Kind::Surface ? 4 : 0), 62, 40);
            Body(p, b, 4);
            Screen(p, b.adjusted(4, 4, -4, -4), hue);
            if (c.kind == Kind::Surface) {
                // The cover keyboard folded out in front.
                QPainterPath cover;
                // The cover is 60 wide at the tablet and 68 at its front edge, which makes it look
                // as if it lies flat and comes towards the viewer. The keys on it are a plain
                // straight grid.
                cover.moveTo(b.left() + 1, b.bottom() + 1);
                cover.lineTo(b.right() - 1, b.bottom() + 1);
                cover.lineTo(b.right() + 3, b.bottom() + 9);
                cover.lineTo(b.left() - 3, b.bottom() + 9);
                cover.closeSubpath();
                p.setPen(Qt::NoPen);
                p.setBrush(hue.darker(115));
                p.drawPath(cover);
                Keys(p, QRectF(b.left() + 4, b.bottom() + 2.5, b.width() - 8, 5), 10, 2,
                     QColor(255, 255, 255, 110));
            }
            break;
        }
        case Kind::Classic:
        case Kind::Nano: {
            const bool nano = c.kind == Kind::Nano;
            const QRectF b = Centered(cx, cy, nano ? 24 : 32, nano ? 44 : 52);
            // The two players swap their colours: Nano has a body in the hue and a grey screen,
            // Classic a light grey body and a screen in the hue. Either way the category colour
            // shows.
            Body(p, b, 5, nano ? hue : QColor(0xd5, 0xd9, 0xe0));
            Screen(p, QRectF(b.left() + 3.5, b.top() + 4, b.width() - 7, nano ? 14 : 19),
                   nano ? QColor(0x44, 0x4c, 0x5a) : hue);
            const double r = nano ? 8 : 10.5;
            // Places the wheel by its lower edge, which stays 3.5 or 4.5 above the bottom of the
            // body. For Nano the centre is 8 + 3.5 = 11.5 up, so the wheel covers 24.5 to 40.5 of
            // the 44 units, clear of the screen that ends at 18.
            const QPointF wheel(cx, b.bottom() - r - (nano ? 3.5 : 4.5));
            p.setPen(QPen(QColor(0, 0, 0, 40), 1));
            p.setBrush(nano ? QColor(255, 255, 255, 215) : QColor(0xf6, 0xf7, 0xf9));
            p.drawEllipse(wheel, r, r);
            // The hub takes a colour close to or equal to that of the body, so it reads as a hole
            // in the wheel. Its radius follows the wheel: 10.5 * 0.38 is about 4.
            p.setBrush(nano ? hue.lighter(120) : QColor(0xd5, 0xd9, 0xe0));
            p.drawEllipse(wheel, r * 0.38, r * 0.38);
            break;
        }
        case Kind::Walkman:
        case Kind::Zune: {
            const bool zune = c.kind == Kind::Zune;
            const QRectF b = Centered(cx, cy, zune ? 30 : 24, 52);
            Body(p, b, zune ? 6 : 8);
            Screen(p, QRectF(b.left() + 3, b.top() + 4, b.width() - 6, zune ? 24 : 20), hue);
            // Centre of the control pad, 12 above the bottom. Its outline reaches at most 7.5 up
            // from there, that is to 32.5 below the top, and the taller of the two screens ends at
            // 28.
            const QPointF pad(cx, b.bottom() - 12);
            p.setPen(QPen(QColor(255, 255, 255, 90), 1.2));
            p.setBrush(Qt::NoBrush);
            if (zune)
                p.drawRoundedRect(Centered(pad.x(), pad.y(), 15, 15), 4, 4);
            else
                p.drawEllipse(pad, 7, 7);
            p.setBrush(QColor(255, 255, 255, 90));
            p.drawEllipse(pad, 2.2, 2.2);
            break;
        }
        case Kind::TvBox: {
            // The set sits 7 above the centre to leave room for what is below it: it ends at cy +
            // 12, its stand at about cy + 19, and the box at cy + 29.
            const QRectF tv = Centered(cx, cy - 7, 62, 38);
            Body(p, tv, 3);
            Screen(p, tv.adjusted(3, 3, -3, -3), hue, 1);
            DrawGlyph(p, Glyph::Play, Centered(tv.center().x(), tv.center().y(), 14, 14),
                      QColor(255, 255, 255, 210));
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            // Neck and foot of the stand. They overlap by a little under one unit, so no gap shows
            // between them.
            p.drawRect(Centered(cx, tv.bottom() + 3, 8, 5));
            p.drawRoundedRect(Centered(cx, tv.bottom() + 6, 24, 2.5), 1, 1);
            const QRectF box = Centered(cx + 16, tv.bottom() + 13, 26, 8);
            Body(p, box, 2.5);
            // Tests the first character, so "" means no text. The text goes left of the box, from
            // cx - 22 to cx - 8, while the box itself begins at cx + 3.
            if (*c.big)
                DrawText(p, Centered(cx - 15, tv.bottom() + 13, 14, 12), QString::fromLatin1(c.big),
                         UiFont(10, true), hue.darker(110));
            break;
        }
        case Kind::Console:
        case Kind::ConsoleLight: {
            // A game pad.
            const QColor pale(0xe9, 0xec, 0xf1);
            const QColor body = c.kind == Kind::ConsoleLight ? pale : kInk;
            QPainterPath pad;
            // The outline runs clockwise and is a mirror image about cx: each offset to the right
            // comes back with the opposite sign on the left, so change points in pairs. The last
            // curve ends on the starting point, which closes the shape.
            pad.moveTo(cx - 22, cy - 9);
            pad.cubicTo(cx - 10, cy - 14, cx + 10, cy - 14, cx + 22, cy - 9);
            pad.cubicTo(cx + 30, cy - 6, cx + 34, cy + 14, cx + 26, cy + 17);
            pad.cubicTo(cx + 20, cy + 19, cx + 15, cy + 9, cx + 9, cy + 7);
            pad.lineTo(cx - 9, cy + 7);
            pad.cubicTo(cx - 15, cy + 9, cx - 20, cy + 19, cx - 26, cy + 17);
            pad.cubicTo(cx - 34, cy + 14, cx - 30, cy - 6, cx - 22, cy - 9);
            QLinearGradient g(cx, cy - 14, cx, cy + 18);
            g.setColorAt(0, body.lighter(140));
            g.setColorAt(1, body);
            p.setPen(QPen(body.darker(140), 1));
            p.setBrush(g);
            p.drawPath(pad);
            p.setPen(Qt::NoPen);
            // The direction cross needs contrast with the body, so the pale pad gets a dark grey
            // and the dark pad a translucent white.
            p.setBrush(c.kind == Kind::ConsoleLight ? QColor(0x5a, 0x63, 0x72)
                                                    : QColor(255, 255, 255, 150));
            // Two bars, 10 x 3 and 3 x 10, share one centre and form the cross. It lies as far
            // left of the middle as the four buttons lie right of it.
            p.drawRect(Centered(cx - 16, cy - 1, 10, 3));
            p.drawRect(Centered(cx - 16, cy - 1, 3, 10));
            const QColor buttons[4] = {hue.lighter(170), QColor(0x4c, 0xd6, 0x8a),
                                       QColor(0xf5, 0x7c, 0x2b), QColor(0xe1, 0x3f, 0x6a)};
            // A diamond around cx + 16, cy - 1 with points 4.5 away. The positions pair with the
            // colours above by index, so both lists need the same length as the loop.
            const QPointF at[4] = {
                {cx + 16, cy - 5.5}, {cx + 20.5, cy - 1}, {cx + 11.5, cy - 1}, {cx + 16, cy + 3.5}};
            for (int i = 0; i < 4; ++i) {
                p.setBrush(buttons[i]);
                p.drawEllipse(at[i], 2.2, 2.2);
            }
            p.setBrush(hue.lighter(140));
            p.drawEllipse(QPointF(cx, cy - 5), 3, 3);
            break;
        }
        case Kind::Handheld: {
            const QRectF b = Centered(cx, cy, 68, 32);
            Body(p, b, 14);
            // The body is 68 wide and the glass 34, which leaves 17 on each side for the controls.
            // The cross takes 4.5 to 13.5 from the left edge, the buttons 3.4 to 14.6 from the
            // right one.
            Screen(p, Centered(cx, cy, 34, 22), hue, 1.5);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 140));
            p.drawRect(Centered(b.left() + 9, cy, 9, 2.6));
            p.drawRect(Centered(b.left() + 9, cy, 2.6, 9));
            for (const QPointF& pt : {QPointF(b.right() - 9, cy - 4), QPointF(b.right() - 13, cy),
                                      QPointF(b.right() - 5, cy), QPointF(b.right() - 9, cy + 4)})
                p.drawEllipse(pt, 1.6, 1.6);
            break;
        }
        // Reached only by a kind that has no drawing here; nothing is painted and nothing is
        // reported. ProfileCard sends the badge, disc and web kinds elsewhere.
        default:
            break;
    }
}

// A document with a folded corner carrying the format in large letters.
void Badge(QPainter& p, const CardInfo& c, const QColor& hue, double cx, double cy) {
    const QRectF d = Centered(cx, cy, 44, 54);
    const double fold = 12;
    QPainterPath doc;
    // Runs clockwise from just after the upper left corner. Three corners are rounded by curves
    // that use the sharp corner as control point; the upper right one is cut off along a diagonal
    // 12 units wide and high.
    doc.moveTo(d.left() + 4, d.top());
    doc.lineTo(d.right() - fold, d.top());
    doc.lineTo(d.right(), d.top() + fold);
    doc.lineTo(d.right(), d.bottom() - 4);
    doc.quadTo(d.right(), d.bottom(), d.right() - 4, d.bottom());
    doc.lineTo(d.left() + 4, d.bottom());
    doc.quadTo(d.left(), d.bottom(), d.left(), d.bottom() - 4);
    doc.lineTo(d.left(), d.top() + 4);
    doc.quadTo(d.left(), d.top(), d.left() + 4, d.top());
    QLinearGradient g(d.topLeft(), d.bottomRight());
    g.setColorAt(0, hue.lighter(125));
    g.setColorAt(1, hue.darker(118));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(doc);
    QPainterPath corner;
    // The folded flap. Its closing line is the same diagonal as the cut in the page, so fold has
    // to be the one measure for both shapes, or a gap or an overlap would appear.
    corner.moveTo(d.right() - fold, d.top());
    corner.lineTo(d.right() - fold, d.top() + fold - 2);
    corner.quadTo(d.right() - fold, d.top() + fold, d.right() - fold + 2, d.top() + fold);
    corner.lineTo(d.right(), d.top() + fold);
    corner.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawPath(corner);

    Glyph g2 = Glyph::Film;
    // Video and HD keep the film sign; only Audio changes it.
    if (c.kind == Kind::Audio) g2 = Glyph::Note;
    DrawGlyph(p, g2, QRectF(d.left() + 5, d.top() + 5, 13, 13), QColor(255, 255, 255, 200));
    const QString big = QString::fromLatin1(c.big);
    double size = 17;
    QFont f = UiFont(size, true);
    // Shrinks the text one step at a time until it fits 44 - 6 = 38 units. The font is rebuilt in
    // each round, so the measured font is the one drawn. At size 9 it stops whether or not the
    // text fits, so keep these texts to a few letters.
    while (size > 9 && QFontMetricsF(f).horizontalAdvance(big) > d.width() - 6) {
        size -= 1;
        f = UiFont(size, true);
    }
    DrawText(p, QRectF(d.left(), d.top() + 20, d.width(), 20), big, f, Qt::white);
    if (c.kind == Kind::HD) {
        // HD badges carry a white tag, 28 x 11, in the place where the others show two lines.
        const QRectF tag(d.left() + 8, d.bottom() - 15, d.width() - 16, 11);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawRoundedRect(tag, 3, 3);
        // Beyond 1080p the tag says so.
        const bool ultra = c.big == std::string_view("4K") || c.big == std::string_view("HDR");
        // The choice looks at the large text: "4K" and "HDR" give UHD, "MKV" gives HD. The
        // string_view comparisons matter, since comparing two plain char pointers would compare
        // addresses, not letters.
        DrawText(p, tag, ultra ? QStringLiteral("UHD") : QStringLiteral("HD"), UiFont(9, true),
                 hue.darker(120));
    } else {
        // Two strokes that stand for text on the page. The first is 44 - 18 = 26 long, the second
        // starts 5 lower and is 8 shorter.
        p.setPen(QPen(QColor(255, 255, 255, 120), 1.2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 2; ++i)
            p.drawLine(QPointF(d.left() + 9, d.bottom() - 12 + i * 5),
                       QPointF(d.right() - 9 - i * 8, d.bottom() - 12 + i * 5));
    }
}

// Builds the disc from stacked circles, largest first: the shaded surface, a coloured sheen, the
// dark hub and the white hole. The label band comes last and lies over the lower part.
void DiscArt(QPainter& p, const CardInfo& c, const QColor& hue, double cx, double cy) {
    const double r = 27;
    // The gradient starts 8 units up and left of the middle, so the light seems to come from
    // there. Its radius, 27 * 1.6 = 43.2, reaches past the far edge, so the darkest shade is not
    // quite met on the disc.
    QRadialGradient disc(QPointF(cx - 8, cy - 8), r * 1.6);
    disc.setColorAt(0, QColor(0xfb, 0xfc, 0xfe));
    disc.setColorAt(0.5, QColor(0xd9, 0xe2, 0xee));
    disc.setColorAt(1, QColor(0xb4, 0xc3, 0xd6));
    p.setPen(QPen(QColor(0x8e, 0x9c, 0xb0), 1));
    p.setBrush(disc);
    p.drawEllipse(QPointF(cx, cy), r, r);
    QConicalGradient sheen(QPointF(cx, cy), 30);
    // The stops run around the circle from 0 to 1. Both ends have zero opacity, so no seam shows
    // where the sweep meets its own start; the coloured streaks peak at 0.12 and 0.72.
    sheen.setColorAt(0, Alpha(hue, 0.0));
    sheen.setColorAt(0.12, Alpha(hue, 0.35));
    sheen.setColorAt(0.25, Alpha(hue, 0.0));
    sheen.setColorAt(0.6, Alpha(hue, 0.0));
    sheen.setColorAt(0.72, Alpha(QColor(0xe1, 0x3f, 0x6a), 0.25));
    sheen.setColorAt(0.85, Alpha(hue, 0.0));
    sheen.setColorAt(1, Alpha(hue, 0.0));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    // One unit smaller than the disc, to leave its outline untinted.
    p.drawEllipse(QPointF(cx, cy), r - 1, r - 1);
    p.setBrush(kInk.lighter(170));
    p.drawEllipse(QPointF(cx, cy), 8, 8);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(cx, cy), 3.2, 3.2);
    // Label band with the disc type and the norm.
    const QRectF band = Centered(cx, cy + 16, 60, 14);
    p.setBrush(hue);
    p.drawRoundedRect(band, 4, 4);
    // Any title without "PAL" is labelled NTSC, so a Disc row of some other sort would get that
    // label too. "DVD PAL" with the large text "DVD" gives the band "DVD PAL".
    const QString norm = QString::fromLatin1(c.title).contains(QLatin1String("PAL"))
                             ? QStringLiteral("PAL")
                             : QStringLiteral("NTSC");
    DrawText(p, band, QString::fromLatin1(c.big) + QLatin1Char(' ') + norm, UiFont(9, true),
             Qt::white);
}

// Draws a browser window with a tinted page and a button in the hue, from the window inwards. The
// button carries the row's large text or, without one, a play sign.
void WebArt(QPainter& p, const CardInfo& c, const QColor& hue, double cx, double cy) {
    const QRectF w = Centered(cx, cy, 62, 44);
    Body(p, w, 5, QColor(0xf4, 0xf6, 0xfa));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xdd, 0xe2, 0xea));
    // The title bar takes two shapes: a rounded one that follows the window's upper corners, and a
    // plain one over its lower half that squares off the bottom edge. The inset of 0.5 leaves the
    // window outline visible.
    p.drawRoundedRect(QRectF(w.left() + 0.5, w.top() + 0.5, w.width() - 1, 9), 4.5, 4.5);
    p.drawRect(QRectF(w.left() + 0.5, w.top() + 5, w.width() - 1, 4.5));
    const QColor dots[3] = {QColor(0xff, 0x5f, 0x57), QColor(0xfe, 0xbc, 0x2e),
                            QColor(0x28, 0xc8, 0x40)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(QPointF(w.left() + 5 + i * 5, w.top() + 5), 1.6, 1.6);
    }
    // The page area starts 12 below the window top, clear of the title bar that ends at 9.5, and
    // keeps 4 units free at the sides and bottom: 54 x 28 in all.
    const QRectF stage = QRectF(w.left() + 4, w.top() + 12, w.width() - 8, w.height() - 16);
    p.setBrush(Alpha(hue, 0.14));
    p.drawRoundedRect(stage, 2, 2);
    const QRectF play = Centered(stage.center().x(), stage.center().y(), 24, 17);
    p.setBrush(hue);
    p.drawRoundedRect(play, 5, 5);
    // The font size is fixed here, unlike in Badge, so the large text of a Web row has to be short
    // enough for a button 24 wide. The YOUTUBE row has an empty text and gets the play sign.
    if (*c.big)
        DrawText(p, play, QString::fromLatin1(c.big), UiFont(11, true), Qt::white);
    else
        DrawGlyph(p, Glyph::Play, Centered(play.center().x() + 0.5, play.center().y(), 12, 12),
                  Qt::white);
}

}  // namespace

// Uses the same lookup as ProfileCard, so case and outer spaces do not matter here either.
bool HasProfileCard(const QString& iconName) { return Find(iconName) != nullptr; }

// Returns the keys in table order, as spelled there. Each can be passed straight back to
// ProfileCard.
QStringList ProfileCardNames() {
    QStringList names;
    for (const CardInfo& c : kCards) names << QString::fromLatin1(c.icon);
    return names;
}

// Paints the card from back to front: shadow, white card, tinted stage, picture, outline, then the
// two texts. An unknown name gives a null image, so callers should test with isNull or ask
// HasProfileCard first.
QImage ProfileCard(const QString& iconName) {
    const CardInfo* c = Find(iconName);
    if (!c) return {};
    const int w = kProfileIconWidth, h = kProfileIconHeight;
    QImage img = NewImage(w, h, colour::kMenu);
    QPainter p(&img);
    Prepare(p);
    const QColor hue = Hue(c->category);
    // The inset of 1.5 puts the one unit wide outline on whole pixels, from 1 to 2, and leaves
    // room at the bottom for the shadow, which is shifted down by 1 and ends half a unit inside
    // the image.
    const QRectF card(1.5, 1.5, w - 3, h - 3);
    QPainterPath shape;
    shape.addRoundedRect(card, 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 18));
    p.drawRoundedRect(card.translated(0, 1), 8, 8);
    p.setBrush(Qt::white);
    p.drawPath(shape);
    // Tinted stage for the picture.
    p.save();
    // The stage is a plain rectangle, so without the clip its tint would fill the rounded upper
    // corners. The restore that follows lifts the clip again before the picture is drawn.
    p.setClipPath(shape);
    const QRectF stage(card.left(), card.top(), card.width(), 71);
    QLinearGradient tint(stage.topLeft(), stage.bottomLeft());
    tint.setColorAt(0, Mix(Qt::white, hue, 0.20));
    tint.setColorAt(1, Mix(Qt::white, hue, 0.07));
    p.fillRect(stage, tint);
    p.restore();
    // The stage runs from 1.5 to 72.5, so its middle is 37 and the picture is centred on 38. The
    // tallest drawings, such as the 58 high tablets, then span 9 to 67 and stay on the stage.
    const double cx = card.center().x(), cy = stage.center().y() + 1;
    switch (c->kind) {
        case Kind::Video:
        case Kind::Audio:
        case Kind::HD:
            Badge(p, *c, hue, cx, cy);
            break;
        case Kind::Disc:
            DiscArt(p, *c, hue, cx, cy);
            break;
        case Kind::Web:
            WebArt(p, *c, hue, cx, cy);
            break;
        default:
            Device(p, *c, hue, cx, cy);
            break;
    }
    // The outline comes after the tint and the picture, because the stage reaches the edge of the
    // card and would cover the inner half of the line.
    p.setPen(QPen(QColor(0xd2, 0xd7, 0xe1), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    // Name and kind.
    const QString title = QString::fromLatin1(c->title);
    double size = 11;
    QFont f = UiFont(size, true);
    // Goes down from 11 in steps of 0.5 and stops at 8.5 at the latest. The limit here is 2 units
    // tighter than the one used for shortening below, so only a title still too wide at 8.5 can be
    // cut with an ellipsis.
    while (size > 8.5 && QFontMetricsF(f).horizontalAdvance(title) > card.width() - 8) {
        size -= 0.5;
        f = UiFont(size, true);
    }
    // Created after the loop so that it measures the size finally chosen.
    const QFontMetricsF fm(f);
    DrawText(p, QRectF(card.left() + 3, 75, card.width() - 6, 15),
             fm.elidedText(title, Qt::ElideRight, card.width() - 6), f, QColor(0x1f, 0x25, 0x30));
    // The second line keeps one size and is only shortened. It is translated first and measured
    // afterwards, because the length differs between languages.
    const QFont small = UiFont(9);
    DrawText(p, QRectF(card.left() + 3, 89, card.width() - 6, 13),
             QFontMetricsF(small).elidedText(QCoreApplication::translate("Skin", c->sub),
                                             Qt::ElideRight, card.width() - 6),
             small, QColor(0x6b, 0x74, 0x86));
    return img;
}

// Paints a pill-shaped tag into the upper right corner of an existing card, changing the image in
// place. The name is needed only for the hue; an unknown name, an empty text or a null image
// leaves everything as it was.
void StampCodecBadge(QImage& card, const QString& iconName, const QString& badge) {
    const CardInfo* c = Find(iconName);
    if (!c || badge.isEmpty() || card.isNull()) return;
    QPainter p(&card);
    Prepare(p);
    const QColor hue = Hue(c->category).darker(135);
    double size = 10;
    QFont f = UiFont(size, true);
    // Measured from kProfileIconWidth, not from the image passed in, so the card must have the
    // size that ProfileCard produces.
    const double room = kProfileIconWidth - 10;
    // Shrinks from 10 to no less than 7.5; what is still too wide is then cut with an ellipsis.
    // The 8 taken off is the padding, 4 at each end, that the tag's width adds back.
    while (size > 7.5 && QFontMetricsF(f).horizontalAdvance(badge) > room - 8) {
        size -= 0.5;
        f = UiFont(size, true);
    }
    const QFontMetricsF fm(f);
    const QString text = fm.elidedText(badge, Qt::ElideRight, room - 8);
    const double w = fm.horizontalAdvance(text) + 8, h = 13;
    // The right edge is fixed 4.5 from the image edge and the tag grows to the left. As the text
    // is at most kProfileIconWidth - 18 wide, the tag is at most kProfileIconWidth - 10, and its
    // left edge stays at 5.5 or more.
    const QRectF tag(kProfileIconWidth - 4.5 - w, 4.5, w, h);
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(hue);
    p.drawRoundedRect(tag, h / 2, h / 2);
    DrawText(p, tag, text, f, Qt::white);
}

// Draws a rounded tile in the page's hue with a white sign or letters on it.
QImage CategoryGlyph(int page) {
    // Pages out of range give a null image here, whereas Hue would clamp them. The check also
    // guards the letters array, which is indexed by page without any other test.
    if (page < 0 || page >= kCategoryCount) return {};
    QImage img = NewImage(16, 16);
    QPainter p(&img);
    Prepare(p);
    const QColor hue = Hue(page);
    const QRectF tile(0.5, 0.5, 15, 15);
    p.setPen(Qt::NoPen);
    p.setBrush(hue);
    p.drawRoundedRect(tile, 4, 4);
    // Indexed by page in the same order as the colours in Hue. The blank entries belong to pages
    // that get a drawn sign in the switch; a page with neither would end as a bare coloured tile.
    // Two pages share the letter S and differ only by hue.
    static const char* letters[kCategoryCount] = {"",  "",  "",  "HD", "",  "", "A",
                                                  "S", "H", "B", "N",  "S", "M"};
    Glyph g = Glyph::None;
    switch (page) {
        case 0:
            g = Glyph::Clock;
            break;
        case 1:
            g = Glyph::Film;
            break;
        case 2:
            g = Glyph::Note;
            break;
        case 4:
            g = Glyph::Disc;
            break;
        case 5:
            g = Glyph::Globe;
            break;
        default:
            break;
    }
    if (g != Glyph::None) {
        DrawGlyph(p, g, QRectF(2, 2, 12, 12), Qt::white);
    } else {
        const QString text = QString::fromLatin1(letters[page]);
        // Two letters need the smaller size to fit the 15 wide tile: "HD" is drawn at 7.5, a
        // single letter at 10.
        DrawText(p, tile.adjusted(0, 0, 0, 0.5), text, UiFont(text.size() > 1 ? 7.5 : 10, true),
                 Qt::white);
    }
    return img;
}

}  // namespace skin
