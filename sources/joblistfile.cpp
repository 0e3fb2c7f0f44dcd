/*
 * Turns a job list into JSON text and back, and keeps that text on disk. Two overload sets mirror
 * each other: ToJson writes a field by its C++ type, FromJson reads it and throws through Bad on a
 * wrong value, so a new field type needs both. Writer and Reader carry them over the named fields
 * of an item. ParseJobList takes a text whole or throws, and Load turns the throw into a message
 * after setting the file aside. Save compares its new text with last_, the text last read or
 * written, so Load belongs before the first Save.
 */
#include "sources/joblistfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "sources/itemfields.h"

namespace fs = std::filesystem;

namespace joblist {

namespace {

// ParseJobList compares this before the version, so JSON of another kind is refused as "not a job
// list" and not for a missing version.
constexpr const char* kFormat = "qovinta-joblist";

// Two lowercase digits a byte, the high half first: 0x2f gives "2f", from 0x2f >> 4 = 2 and 0x2f &
// 15 = 15.
std::string Hex(const void* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The reverse of Hex, taking capital digits too. An odd length or a foreign character gives false;
// bytes may then hold the part decoded so far, so use it only after true.
bool FromHex(const std::string& text, std::string& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        auto nibble = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// ---------------------------------------------------------------- writing

QJsonValue ToJson(bool v) { return v; }
QJsonValue ToJson(int32_t v) { return v; }
// The cast picks QJsonValue's qint64 constructor. int64_t may be another type of the same width
// (long against long long), which would make the call ambiguous.
QJsonValue ToJson(int64_t v) { return static_cast<qint64>(v); }
QJsonValue ToJson(double v) { return v; }
// A text stays a JSON string only if it comes back from UTF-16 byte for byte. fromUtf8 puts a
// replacement character where bytes are no UTF-8, so the lone byte 0xe9 fails the comparison and
// goes out as {"hex": "e9"}. Pass a std::string: a bare literal would pick the bool overload,
// since pointer to bool is a built-in conversion.
QJsonValue ToJson(const std::string& v) {
    const QString text = QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
    if (text.toUtf8() == QByteArray(v.data(), static_cast<qsizetype>(v.size()))) return text;
    return QJsonObject{{"hex", QString::fromStdString(Hex(v.data(), v.size()))}};
}
QJsonValue ToJson(const TRectInts& r) { return QJsonArray{r.Left, r.Right, r.Top, r.Bottom}; }
// Enums go out as their numbers, so the order of the enumerators is part of the file format: one
// inserted in the middle would change what saved lists mean.
QJsonValue ToJson(TDeinterlace v) { return static_cast<int>(v); }
QJsonValue ToJson(TDetelecine v) { return static_cast<int>(v); }
QJsonValue ToJson(TDenoise v) { return static_cast<int>(v); }
QJsonValue ToJson(const std::vector<int32_t>& numbers) {
    QJsonArray list;
    for (int32_t n : numbers) list.append(n);
    return list;
}
QJsonValue ToJson(const std::string& v);
// A list of pairs and not a JSON object: this keeps the order and repeated keys, and lets a key
// that is no UTF-8 go out as hex.
QJsonValue ToJson(const std::vector<std::pair<std::string, std::string>>& tags) {
    QJsonArray list;
    for (const auto& [key, value] : tags) list.append(QJsonArray{ToJson(key), ToJson(value)});
    return list;
}
QJsonValue ToJson(media::TFieldOrder v) { return static_cast<int>(v); }
QJsonValue ToJson(const media::TSourceColour& c) {
    return QJsonObject{{"Transfer", ToJson(c.Transfer)},
                       {"Primaries", ToJson(c.Primaries)},
                       {"Matrix", ToJson(c.Matrix)}};
}
// Up to its last byte that is not zero: a file item's record is mostly empty.
QJsonValue ToJson(const TDVDTitleInfo& info) {
    // The record goes out as raw memory, so its layout is part of the file format: a moved or
    // resized member would make old files read wrongly.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
    // A record of 10, 0, 5 and then only zeros gives used = 3 and "0a0005"; one of zeros alone
    // gives "".
    std::size_t used = sizeof info;
    while (used > 0 && bytes[used - 1] == 0) --used;
    return QString::fromStdString(Hex(&info, used));
}
// These names and those in the take calls of the matching FromJson are one set: a name changed on
// one side alone reads back as the default, without an error.
QJsonValue ToJson(const std::vector<TTrack>& tracks) {
    QJsonArray list;
    for (const TTrack& t : tracks)
        list.append(QJsonObject{{"Stream", t.Stream},
                                {"Language", ToJson(t.Language)},
                                {"Codec", ToJson(t.Codec)},
                                {"Title", ToJson(t.Title)},
                                {"Channels", t.Channels},
                                {"Default", t.Default},
                                {"Forced", t.Forced},
                                {"Picture", t.Picture},
                                {"File", ToJson(t.File)}});
    return list;
}

struct Writer {
    QJsonObject& object;
    template <class T>
    void operator()(const char* name, const T& field) {
        // insert replaces the value of a name that is already there, so names must differ within
        // one part.
        object.insert(name, ToJson(field));
    }
};

// ---------------------------------------------------------------- reading

[[noreturn]] void Bad(const std::string& what) { throw std::runtime_error(what); }

// toBool alone would turn any other type into false without a word, so the type is checked first;
// 1 and "true" are refused.
void FromJson(const QJsonValue& v, bool& out) {
    if (!v.isBool()) Bad("not true or false");
    out = v.toBool();
}
// Numbers are read as doubles, which hold whole numbers exactly up to 2^53. The cast drops a
// fraction: 2.5 becomes 2, which differs from 2.5 and is refused.
int64_t WholeNumber(const QJsonValue& v) {
    if (!v.isDouble()) Bad("not a number");
    const double d = v.toDouble();
    if (d != static_cast<double>(static_cast<int64_t>(d))) Bad("not a whole number");
    return static_cast<int64_t>(d);
}
void FromJson(const QJsonValue& v, int64_t& out) { out = WholeNumber(v); }
void FromJson(const QJsonValue& v, int32_t& out) {
    const int64_t n = WholeNumber(v);
    // Tested on the 64-bit value, because after the cast 2147483648 would look like an ordinary
    // negative number.
    if (n < INT32_MIN || n > INT32_MAX) Bad("out of range");
    out = static_cast<int32_t>(n);
}
void FromJson(const QJsonValue& v, double& out) {
    if (!v.isDouble()) Bad("not a number");
    out = v.toDouble();
}
void FromJson(const QJsonValue& v, std::string& out) {
    if (v.isString()) {
        out = v.toString().toStdString();
        return;
    }
    if (v.isObject() && v.toObject().value("hex").isString() &&
        FromHex(v.toObject().value("hex").toString().toStdString(), out))
        return;
    Bad("not a text");
}
void FromJson(const QJsonValue& v, TRectInts& out) {
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != 4) Bad("not four numbers");
    FromJson(a[0], out.Left);
    FromJson(a[1], out.Right);
    FromJson(a[2], out.Top);
    FromJson(a[3], out.Bottom);
}
// Needs choices numbered from 0 without gaps, `last` being the highest. Callers name that
// enumerator, so a choice added after it must take its place there, or files holding it are
// refused.
template <class Enum>
void EnumFromJson(const QJsonValue& v, Enum& out, int last) {
    int32_t n = 0;
    FromJson(v, n);
    if (n < 0 || n > last) Bad("not one of the choices");
    out = static_cast<Enum>(n);
}
void FromJson(const QJsonValue& v, TDeinterlace& out) {
    EnumFromJson(v, out, static_cast<int>(TDeinterlace::Off));
}
void FromJson(const QJsonValue& v, TDetelecine& out) {
    EnumFromJson(v, out, static_cast<int>(TDetelecine::Off));
}
void FromJson(const QJsonValue& v, TDenoise& out) {
    EnumFromJson(v, out, static_cast<int>(TDenoise::Strong));
}
void FromJson(const QJsonValue& v, std::vector<int32_t>& out) {
    if (!v.isArray()) Bad("not a list");
    out.clear();
    for (const QJsonValue& e : v.toArray()) {
        int32_t n = 0;
        FromJson(e, n);
        out.push_back(n);
    }
}
void FromJson(const QJsonValue& v, std::vector<std::pair<std::string, std::string>>& out) {
    if (!v.isArray()) Bad("not a list");
    out.clear();
    for (const QJsonValue& e : v.toArray()) {
        const QJsonArray pair = e.toArray();
        if (!e.isArray() || pair.size() != 2) Bad("a tag that is not a key and a value");
        std::pair<std::string, std::string> tag;
        FromJson(pair[0], tag.first);
        FromJson(pair[1], tag.second);
        out.push_back(std::move(tag));
    }
}
void FromJson(const QJsonValue& v, media::TFieldOrder& out) {
    EnumFromJson(v, out, static_cast<int>(media::TFieldOrder::BottomFirst));
}
void FromJson(const QJsonValue& v, media::TSourceColour& out) {
    if (!v.isObject()) Bad("not an object");
    const QJsonObject o = v.toObject();
    if (o.contains("Transfer")) FromJson(o["Transfer"], out.Transfer);
    if (o.contains("Primaries")) FromJson(o["Primaries"], out.Primaries);
    if (o.contains("Matrix")) FromJson(o["Matrix"], out.Matrix);
}
void FromJson(const QJsonValue& v, TDVDTitleInfo& out) {
    std::string bytes;
    if (!v.isString() || !FromHex(v.toString().toStdString(), bytes) || bytes.size() > sizeof out)
        Bad("not a DVD title record");
    // The size test above keeps the memcpy within out. A shorter record is normal, since the
    // writer cuts trailing zeros; clearing out first brings them back.
    out = TDVDTitleInfo{};
    std::memcpy(&out, bytes.data(), bytes.size());
}
void FromJson(const QJsonValue& v, std::vector<TTrack>& out) {
    if (!v.isArray()) Bad("not a list");
    out.clear();
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isObject()) Bad("a track that is not an object");
        const QJsonObject o = e.toObject();
        TTrack t;
        // A track without one of these keys keeps TTrack's default for it, as Reader does for
        // whole fields.
        auto take = [&](const char* key, auto& field) {
            if (o.contains(key)) FromJson(o[key], field);
        };
        take("Stream", t.Stream);
        take("Language", t.Language);
        take("Codec", t.Codec);
        take("Title", t.Title);
        take("Channels", t.Channels);
        take("Default", t.Default);
        take("Forced", t.Forced);
        take("Picture", t.Picture);
        take("File", t.File);
        out.push_back(std::move(t));
    }
}

struct Reader {
    // Refers to the temporary that Part returns, which lives to the end of the statement with the
    // Visit call; a Reader kept longer would dangle.
    const QJsonObject& object;
    template <class T>
    void operator()(const char* name, T& field) {
        const auto found = object.find(name);
        if (found == object.end()) return;  // written before the field existed
        try {
            FromJson(*found, field);
        } catch (const std::runtime_error& e) {
            // The texts given to Bad by FromJson are worded to follow "is", as in "<name> is out
            // of range"; ParseJobList then puts "item 2: " in front.
            Bad(std::string(name) + " is " + e.what());
        }
    }
};

// A missing part gives an empty object, so its fields keep their defaults. A part that is there
// but is null, a list or a number is an error.
QJsonObject Part(const QJsonObject& item, const char* name) {
    const QJsonValue v = item.value(name);
    if (v.isUndefined()) return {};
    if (!v.isObject()) Bad(std::string(name) + " is not an object");
    return v.toObject();
}

// Four random words of 4 bytes, two digits a byte: 4 * 4 * 2 = 32 digits.
std::string NewKey() {
    std::random_device device;
    std::string key;
    for (int i = 0; i < 4; ++i) {
        const uint32_t word = device();
        key += Hex(&word, sizeof word);
    }
    return key;
}

// write may take only part of the text, so the loop goes on from what is done. An interrupted call
// is repeated; a result of 0 counts as failure, since repeating it could go on without end.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// programDir and the name are joined as they are, hence the '/' it must end with. With
// HOME=/home/u and no XDG_STATE_HOME the result is "/home/u/.local/state/Qovinta/Joblist.json"; a
// relative XDG_STATE_HOME is passed over. WriteFileAtomically makes the folder later.
std::string JobListPath(const std::string& programDir) {
    if (::access(programDir.c_str(), W_OK) == 0) return programDir + kFileName;
    std::string state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/')
        state = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0])
        state = std::string(home) + "/.local/state";
    else
        state = "/tmp";
    return state + "/Qovinta/" + kFileName;
}

void GiveKeys(TJobList& list) {
    for (auto& item : list)
        if (item->ListKey.empty()) item->ListKey = NewKey();
}

std::string JobListText(const TJobList& list, const TListState& state) {
    QJsonArray items;
    for (const auto& item : list) {
        QJsonObject facts, choices, outcome;
        VisitFacts(item->Facts(), Writer{facts});
        VisitChoices(item->Choices(), Writer{choices});
        VisitOutcome(item->Outcome(), Writer{outcome});
        items.append(QJsonObject{{"key", QString::fromStdString(item->ListKey)},
                                 {"facts", facts},
                                 {"choices", choices},
                                 {"outcome", outcome}});
    }
    const QJsonObject root{{"format", kFormat},        {"version", kVersion},
                           {"dvdMode", state.DvdMode}, {"dvdSource", ToJson(state.DvdSource)},
                           {"current", state.Current}, {"items", items}};
    // QJsonObject keeps its names sorted, so equal lists give equal texts; Save relies on this to
    // see that nothing changed.
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

// Checks from the outside in: JSON, format, version, state, items. The first failure throws, so a
// half-read list is not returned.
TParsed ParseJobList(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
    if (error.error != QJsonParseError::NoError)
        Bad("not JSON: " + error.errorString().toStdString() + " at byte " +
            std::to_string(error.offset));
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value("format").toString() != kFormat) Bad("not a job list");
    int32_t version = 0;
    try {
        FromJson(root.value("version"), version);
    } catch (const std::runtime_error&) {
        Bad("no format version");
    }
    // Tested before the other fields are read, so a later format is refused by its number and not
    // by some field that changed its type.
    if (version > kVersion)
        Bad("written by a newer version of the program (format " + std::to_string(version) + ")");
    if (version < 1) Bad("format " + std::to_string(version) + " is unknown");

    TParsed parsed;
    try {
        if (root.contains("dvdMode")) FromJson(root["dvdMode"], parsed.State.DvdMode);
        if (root.contains("dvdSource")) FromJson(root["dvdSource"], parsed.State.DvdSource);
        if (root.contains("current")) FromJson(root["current"], parsed.State.Current);
    } catch (const std::runtime_error& e) {
        Bad(std::string("the list's state: ") + e.what());
    }
    if (!root.value("items").isArray()) Bad("no list of items");
    const QJsonArray items = root.value("items").toArray();
    for (qsizetype n = 0; n < items.size(); ++n) {
        // One unreadable item refuses the whole list. The number in the message counts from 1:
        // items[1] is "item 2".
        try {
            if (!items[n].isObject()) Bad("not an object");
            const QJsonObject object = items[n].toObject();
            auto item = std::make_unique<TDVDItem>();
            if (object.contains("key")) FromJson(object["key"], item->ListKey);
            VisitFacts(item->Facts(), Reader{Part(object, "facts")});
            VisitChoices(item->Choices(), Reader{Part(object, "choices")});
            VisitOutcome(item->Outcome(), Reader{Part(object, "outcome")});
            // The output's name goes after the output folder: a name that
            // climbs out of it or names a folder is no name of ours.
            for (const auto& [field, name] : {std::pair{"OutputName", &item->OutputName},
                                              std::pair{"OutputFileName", &item->OutputFileName}})
                if (name->find('/') != std::string::npos || *name == "." || *name == ".." ||
                    name->find('\0') != std::string::npos)
                    Bad(std::string(field) + " is not a file name");
            parsed.Items.push_back(std::move(item));
        } catch (const std::runtime_error& e) {
            Bad("item " + std::to_string(n + 1) + ": " + e.what());
        }
    }
    const int count = static_cast<int>(parsed.Items.size());
    // A position outside the list becomes the first row: 7 in a list of 3 gives 0, and so does the
    // -1 left by a missing "current". An empty list gives -1.
    if (parsed.State.Current >= count || parsed.State.Current < 0)
        parsed.State.Current = count > 0 ? 0 : -1;
    return parsed;
}

bool WriteFileAtomically(const std::string& path, const std::string& text) {
    const fs::path target(path);
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The temporary sits in the target's own folder because rename replaces a file in one step
    // only within one file system. RemoveStaleTemporaries looks for this six-character ending, so
    // the two must change together.
    std::string name = (dir / (target.filename().string() + ".XXXXXX")).string();
    // mkstemp writes the letters it chose into name, which the rename and the unlink then use.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    // mkstemp gives access to the owner alone, hence fchmod. fsync comes before the rename, so
    // that after a power cut the final name does not stand for data that never reached the disk.
    bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    // close stands left of the && so that it also runs after a failed write.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(name.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(name.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

TLoaded TJobListFile::Load() {
    TLoaded loaded;
    std::error_code ec;
    // Done before the test for the file, since a first write cut short leaves a temporary but no
    // list.
    RemoveStaleTemporaries();
    if (!fs::exists(path_, ec)) return loaded;
    std::string text;
    std::string failure;
    {
        FILE* file = std::fopen(path_.c_str(), "rb");
        if (!file) {
            loaded.Message =
                "The saved job list " + path_ + " cannot be read: " + std::strerror(errno) + ".";
            return loaded;
        }
        char buffer[65536];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
        std::fclose(file);
    }
    try {
        TParsed parsed = ParseJobList(text);
        loaded.Items = std::move(parsed.Items);
        loaded.State = parsed.State;
    } catch (const std::runtime_error& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        // Kept aside, never lost: a later version or a hand may mend it.
        std::string aside;
        // Takes the first free number: with ".broken-1" there already, the file becomes
        // ".broken-2".
        for (int n = 1; n < 1000; ++n) {
            aside = path_ + ".broken-" + std::to_string(n);
            if (!fs::exists(aside, ec)) break;
        }
        fs::rename(path_, aside, ec);
        loaded.Message = "The saved job list could not be read (" + failure + ").\n" +
                         (ec ? "It stays as " + path_ : "It was kept as " + aside) +
                         "; the list starts empty.";
        return loaded;
    }
    for (auto& item : loaded.Items) {
        // An item that failed, fell short or wrote its file keeps its own text. For the others a
        // progress of 1 to 99 means the program ended during the conversion.
        const bool ended = item->Failed || item->Incomplete || !item->WrittenFile.empty();
        if (!ended && item->Progress > 0 && item->Progress < 100)
            item->ProgressText = StoppedText(item->Progress);
        else if (!ended && item->Progress <= 0)
            item->ProgressText.clear();  // "Waiting..." of a batch that is gone
        // In DVD mode the items share the one source kept in the state; otherwise each has its own
        // file.
        const std::string& source =
            loaded.State.DvdMode ? loaded.State.DvdSource : item->SourceFile;
        if (!source.empty() && fs::exists(source, ec)) continue;
        item->Checked = false;
        item->ProgressText = kSourceMissingText;
        // Compares with the last entry only, so missing sources A, A, B, A are listed as A, B, A.
        if (loaded.Missing.empty() || loaded.Missing.back() != source)
            loaded.Missing.push_back(source);
    }
    // The text as it stood in the file, before the changes made to the items above, so the next
    // Save compares with what is on disk.
    last_ = text;
    return loaded;
}

std::string StoppedText(int progress) { return "Stopped at " + std::to_string(progress) + " %"; }

std::string ResumableText(int progress) { return StoppedText(progress) + " \u2014 Resume"; }

std::vector<int> MatchProfiles(TJobList& list, const TCatalogue& catalogue) {
    std::vector<int> lost;
    const int count = static_cast<int>(catalogue.size());
    for (int n = 0; n < static_cast<int>(list.size()); ++n) {
        TDVDItem& item = *list[n];
        // The saved position is tried first, which keeps the right one of two profiles with the
        // same name. If the profile moved from 5 to 7, the search below sets 7.
        if (item.ProfileIndex >= 0 && item.ProfileIndex < count &&
            catalogue[item.ProfileIndex].Name == item.ProfileName)
            continue;
        const auto found = std::find_if(catalogue.begin(), catalogue.end(), [&](const TFormat& f) {
            return f.Name == item.ProfileName;
        });
        // A lost item keeps its old ProfileIndex, which may lie beyond the catalogue, so act on
        // the returned positions before using it.
        if (found == catalogue.end())
            lost.push_back(n);
        else
            item.ProfileIndex = static_cast<int32_t>(found - catalogue.begin());
    }
    return lost;
}

void TJobListFile::RemoveStaleTemporaries() {
    // A write cut short (kill -9, power) leaves "<name>.XXXXXX"; only the
    // owner of the file runs, so any such file is a dead write's.
    const fs::path target(path_);
    const std::string prefix = target.filename().string() + ".";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(
             target.parent_path().empty() ? fs::path(".") : target.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        // For "Joblist.json" the prefix has 13 characters and a leftover 19. Files set aside end
        // in "broken-1" or longer, at least two characters more.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.find("broken") != std::string::npos || !entry.is_regular_file(ec))
            continue;
        fs::remove(entry.path(), ec);
    }
}

bool TJobListFile::Save(TJobList& list, const TListState& state) {
    // A program that never had a list leaves no file behind.
    std::error_code ec;
    if (list.empty() && last_.empty() && !fs::exists(path_, ec)) return true;
    // Keys come first because the text contains them; this is why the list is not const.
    GiveKeys(list);
    std::string text = JobListText(list, state);
    if (text == last_) return true;
    if (!WriteFileAtomically(path_, text)) return false;
    // Set only after a successful write, so after a refusal the next Save still sees a difference.
    last_ = std::move(text);
    return true;
}

}  // namespace joblist
