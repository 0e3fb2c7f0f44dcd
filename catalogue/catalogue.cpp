/*
 * Turns the text of a profile catalogue into TFormat records sorted by category, and answers small
 * questions about the values they hold. LoadCatalogue reads the whole file for ParseCatalogue,
 * which splits it into lines and walks them with a RecordReader, one record at a time, until the
 * end line. Fields are read by position, so the order of the reads in ReadRecord is the file
 * layout. Sorting comes before Renumber, which relies on equal categories lying next to each
 * other. The first failure stops the parse, and its message goes back in the result.
 */
#include "catalogue/catalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>

namespace {

// Splits at CR, LF or CR LF.
std::vector<std::string> SplitLines(const std::string& text) {
    // Empty lines inside the text are kept, because reading goes by position; a line break at the
    // very end adds no extra line.
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            // Steps over the LF of a CR LF pair, which would otherwise add an empty line and shift
            // all fields after it.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

bool Contains(const std::string& line, const char* tag) {
    return line.find(tag) != std::string::npos;
}

// The text after the first '>' up to the next '<'.
std::string ElementValue(const std::string& line) {
    // The text a>1920<b gives 1920. Without a '>' the value starts at the first character, and
    // without a later '<' it runs to the end of the line.
    size_t open = line.find('>');
    size_t start = open == std::string::npos ? 0 : open + 1;
    size_t close = line.find('<', start);
    return line.substr(start, close == std::string::npos ? std::string::npos : close - start);
}

// Takes the whole text or nothing. Blanks at both ends and a leading '+' are removed first,
// because from_chars accepts neither. " 7 " and "+7" give 7, while "7x", "1.5", an empty text and
// 3000000000, which exceeds int32_t, fail.
bool ParseInt32(std::string text, int32_t& value) {
    auto notBlank = [](char c) { return c != ' ' && c != '\t'; };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notBlank));
    text.erase(std::find_if(text.rbegin(), text.rend(), notBlank).base(), text.end());
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last;
}

// A cursor over the lines. Its reading methods return false after recording an error, so a chain
// of them joined with && stops at the first failure. It keeps a reference to the vector, which
// must outlive it.
class RecordReader {
public:
    explicit RecordReader(const std::vector<std::string>& lines) : lines_(lines) {}

    bool AtEnd() const { return pos_ >= lines_.size(); }
    size_t Position() const { return pos_; }
    const std::string& Current() const { return lines_[pos_]; }
    const std::string& error() const { return error_; }

    bool Take(std::string& line) {
        if (AtEnd()) return Fail("the file ends inside a profile");
        line = lines_[pos_++];
        return true;
    }
    bool Skip() {
        std::string ignored;
        return Take(ignored);
    }
    // The tag's name is not compared: whichever line comes next supplies the value. A record must
    // therefore hold its required lines in exactly the order ReadRecord asks for them.
    bool Element(std::string& value) {
        std::string line;
        if (!Take(line)) return false;
        value = ElementValue(line);
        return true;
    }
    bool IntElement(int32_t& value) {
        std::string line;
        if (!Take(line)) return false;
        if (!ParseInt32(ElementValue(line), value))
            return Fail("not a whole number: \"" + line + "\"");
        return true;
    }
    // Reads through an int32_t even for the 64-bit fields, so their values are limited to that
    // range; value is left alone on failure.
    template <typename T>
    bool IntElementAs(T& value) {
        int32_t v = 0;
        if (!IntElement(v)) return false;
        value = v;
        return true;
    }
    // An optional line holding `tag`: consumed (and read when `value` is given)
    // only when it is there; a missing one leaves the line for the next check.
    bool Optional(const char* tag, std::string* value) {
        // At the end of the lines an optional line counts as missing; the next required read then
        // reports the record as cut off.
        if (AtEnd() || !Contains(Current(), tag)) return true;
        return value ? Element(*value) : Skip();
    }
    template <typename Int>
    bool OptionalInt(const char* tag, Int& value) {
        if (AtEnd() || !Contains(Current(), tag)) return true;
        return IntElementAs(value);
    }
    bool Fail(const std::string& message) {
        if (error_.empty()) error_ = "format.dat line " + std::to_string(pos_ + 1) + ": " + message;
        return false;
    }

private:
    const std::vector<std::string>& lines_;
    size_t pos_ = 1;  // line 0 is never read
    std::string error_;
};

// Takes the first five double-quoted values by position and ignores the text around them: id,
// extension, extra text, icon name, category.
bool ReadHeader(RecordReader& in, TFormat& f) {
    std::string line;
    if (!in.Take(line)) return false;
    std::vector<std::string> quoted;
    size_t at = 0;
    while (quoted.size() < 5) {
        size_t open = line.find('"', at);
        // Without an opening quote, open is npos and is passed on as close, so the one test below
        // covers either quote missing.
        size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close == std::string::npos) return in.Fail("a profile header needs ten double quotes");
        quoted.push_back(line.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    if (!ParseInt32(quoted[0], f.Id) || !ParseInt32(quoted[4], f.Category))
        return in.Fail("the profile header's id and category must be whole numbers");
    f.Extension = quoted[1];
    f.ExtraText = quoted[2];
    f.IconName = quoted[3];
    return true;
}

// The && chain runs strictly left to right and each required step consumes one line, so moving a
// step would put a line's text into the wrong field. Skip() passes over a line whose content is
// not kept.
bool ReadRecord(RecordReader& in, TFormat& f) {
    // The file holds thousandths of a frame per second: 23976 becomes 23.976 at the end of the
    // chain. The comma expression there yields true, so a rate of 0 does not count as a failed
    // read.
    int32_t frameRateThousandths = 0;
    // An encoder list may come as an element with text or as an empty element. Neither tag
    // contains the other, so each form is tested by itself; the empty form is skipped and the
    // field stays empty.
    return ReadHeader(in, f) && in.Element(f.Name) && in.Skip() && in.Element(f.Remark) &&
           in.Element(f.SizeList) && in.Element(f.FrameRateList) &&
           in.Element(f.VideoBitrateList) && in.Element(f.AudioBitrateList) &&
           in.Element(f.SampleRateList) && in.Element(f.ChannelsList) &&
           in.Optional("<AudioEnclist>", &f.AudioEnclist) &&
           in.Optional("<AudioEnclist/>", nullptr) &&
           in.Optional("<VideoEnclist>", &f.VideoEnclist) &&
           in.Optional("<VideoEnclist/>", nullptr) && in.Skip() && in.IntElement(f.Width) &&
           in.Skip() && in.IntElement(f.Height) && in.IntElementAs(f.VideoBitrate) &&
           in.IntElement(frameRateThousandths) && in.IntElementAs(f.SampleRate) &&
           in.IntElementAs(f.AudioBitrate) && in.IntElement(f.Channels) &&
           in.IntElement(f.ExtraInt1) && in.IntElement(f.ExtraInt2) && in.IntElement(f.ExtraInt3) &&
           in.Optional("<AudioEncoder>", &f.AudioEncoder) &&
           in.Optional("<AudioEncoder/>", nullptr) &&
           in.Optional("<VideoEncoder>", &f.VideoEncoder) &&
           in.Optional("<VideoEncoder/>", nullptr) && in.OptionalInt("<Norm>", f.Norm) &&
           in.OptionalInt("<Formate>", f.Formate) && in.OptionalInt("<SizeCap>", f.SizeCap) &&
           in.Skip() && in.Skip() && (f.FrameRate = frameRateThousandths / 1000.0, true);
}

// Makes the pages consecutive: the k-th distinct category becomes page k.
void Renumber(TCatalogue& formats) {
    // Needs the records sorted by category, as it only compares neighbours. Categories 2, 2, 5, 9
    // become pages 1, 1, 2, 3.
    int32_t page = 0;
    int32_t previousOriginal = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        int32_t original = formats[i].Category;
        // The i == 0 test starts page 1 whatever the first category is, even 0, the initial value
        // of previousOriginal.
        if (i == 0 || original != previousOriginal) ++page;
        previousOriginal = original;
        formats[i].Category = page;
    }
}

}  // namespace

// On failure ok stays false, and formats may hold the records read before the bad one, neither
// sorted nor renumbered.
CatalogueResult ParseCatalogue(const std::string& text) {
    CatalogueResult result;
    std::vector<std::string> lines = SplitLines(text);
    RecordReader in(lines);
    while (true) {
        if (in.AtEnd()) {
            in.Fail("the end line \"</Product>\" is missing");
            result.error = in.error();
            return result;
        }
        if (Contains(in.Current(), "</Product>")) break;
        TFormat format;
        if (!ReadRecord(in, format)) {
            result.error = in.error();
            return result;
        }
        result.formats.push_back(std::move(format));
    }
    // A stable sort keeps the file's order within a category, so the stored indexes mean the same
    // profiles each time the same file is loaded.
    std::stable_sort(result.formats.begin(), result.formats.end(),
                     [](const TFormat& a, const TFormat& b) { return a.Category < b.Category; });
    Renumber(result.formats);
    result.ok = true;
    return result;
}

CatalogueResult LoadCatalogue(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        CatalogueResult result;
        result.error = "cannot open " + path;
        return result;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        CatalogueResult result;
        result.error = "cannot read " + path;
        return result;
    }
    return ParseCatalogue(text);
}

// The list a, "b,c", "d""e", gives four entries: a, then b,c, then d"e, then an empty one. A
// quoted entry that is never closed runs to the end of the list, and blanks after an unquoted
// entry stay part of it.
std::vector<std::string> SplitValueList(const std::string& list) {
    std::vector<std::string> entries;
    size_t i = 0;
    const size_t n = list.size();
    auto skipBlanks = [&] {
        while (i < n && (list[i] == ' ' || list[i] == '\t')) ++i;
    };
    skipBlanks();
    // A blank list has no entries, while a lone comma gives two empty ones.
    if (i == n) return entries;
    while (true) {
        std::string entry;
        if (i < n && list[i] == '"') {
            ++i;
            while (i < n) {
                if (list[i] == '"') {
                    if (i + 1 < n && list[i + 1] == '"') {
                        entry += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += list[i++];
            }
            // Text between the closing quote and the next comma is dropped.
            while (i < n && list[i] != ',') ++i;
        } else {
            while (i < n && list[i] != ',') entry += list[i++];
        }
        entries.push_back(std::move(entry));
        if (i >= n) break;
        ++i;  // the comma
        skipBlanks();
    }
    return entries;
}

const std::vector<std::string>& CategoryNames() {
    // Index 0 is an empty filler, so a page number can be used as the index directly. The list is
    // built on the first call and reused by later ones.
    static const std::vector<std::string> names = {
        "",        "Video", "Audio",      "HD",    "DVD/VCD", "Web",      "Apple",
        "Samsung", "HTC",   "Blackberry", "Nokia", "Sony",    "Microsoft"};
    return names;
}

const std::vector<std::string>& ProfileIconNames() {
    // Entries must be in upper case, since IsKnownIconName raises only the wanted name; their
    // order does not matter to its linear search.
    static const std::vector<std::string> names = {
        "3GP",         "3GP2",       "AAC",       "AC3",        "AIFF",       "ANDROIDTV",
        "APPLETV",     "APPLETV2",   "APPLETV4K", "ASF",        "AU",         "AV1MKV",
        "AV1MP4",      "AV1WEBM",    "AVI",       "BOLD",       "CAPTIVATE",  "CURVE",
        "DESIRE",      "DISCORD",    "DROID",     "DV",         "DVDNTSC",    "DVDPAL",
        "E63",         "E7",         "E72",       "EMAIL",      "EPIC4G",     "EVO4G",
        "FACEBOOK",    "FASCINSTE",  "FLAC",      "FLV",        "FLYER",      "GALAXYNOTE",
        "GALAXYS",     "GALAXYS2",   "GALAXYS24", "GALAXYS3",   "GALAXYTAB",  "GALAXYTABS9",
        "HDAVI",       "HDMKV",      "HDMOV",     "HDMP4",      "HDMPG",      "HDRHEVC",
        "HDTS",        "HDWMV",      "HEVCMKV",   "HEVCMP4",    "HTCARIA",    "HTCONE",
        "I7500",       "INOKIA5530", "INTERCEPT", "IPAD",       "IPAD2",      "IPADMINI",
        "IPADPRO",     "IPHONE15",   "IPHONE3GS", "IPHONE4",    "IPHONE4S",   "IPHONE5",
        "IPODCLASSIC", "IPODNANO",   "ITOUCH3",   "ITOUCH4",    "ITOUCH5",    "LUMIA900",
        "M4A",         "M4V",        "MESMERIZE", "MKA",        "MKV",        "MOMENT",
        "MOV",         "MP3",        "MP4",       "MPG",        "MYSPACE",    "N8",
        "N9",          "N900",       "N97",       "N98",        "NEWAPPLETV", "NEWIPAD",
        "NEXUS",       "OGG",        "PIXEL",     "PLAYBOOK",   "PS3",        "PS5",
        "PSP",         "PSVITA",     "SENSATION", "SNOKIA5230", "SPICA",      "STORM",
        "SURFACEARM",  "SURFACEX86", "SWF",       "TORCH",      "TOUR",       "UHDHEVC",
        "UHDMP4",      "VCDNTSC",    "VCDPAL",    "VIVAZ",      "VIVID",      "VP9WEBM",
        "WALKMAN",     "WAV",        "WEBVP9",    "WHATSAPP",   "WILDFIRE",   "WMA",
        "WMV",         "X3",         "X6",        "XBOX",       "XBOXSERIES", "XMNOKIA5800",
        "XPERIA1",     "XPERIAX10",  "XPERIAX8",  "YAHOO",      "YOUTUBE",    "YOUTUBE4K",
        "ZUNE"};
    return names;
}

bool IsKnownIconName(const std::string& name) {
    auto upper = [](std::string s) {
        // toupper is undefined for negative values, which a plain char may hold for bytes from 128
        // up, hence the cast.
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string wanted = upper(name);
    const auto& names = ProfileIconNames();
    return std::find(names.begin(), names.end(), wanted) != names.end();
}
