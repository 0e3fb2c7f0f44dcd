/*
 * Keeps the user's own profiles as a list in memory and as a JSON file. Each names a base profile
 * from the catalogue and holds the panel texts that differ from it. Load and Import read through
 * ParseProfiles, which throws on bad input, and turn that into a message; the methods that change
 * the list write it out in full with Store and undo their change when the write fails. Methods
 * returning a string give an empty one for success. VisitTexts ties the field names in the file to
 * the fields for writing, reading and applying.
 */
#include "profiles/myprofiles.h"

#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sources/fileimport.h"
#include "sources/itemrules.h"
#include "sources/joblistfile.h"

namespace myprofiles {

namespace {

constexpr const char* kFormat = "qovinta-myprofiles";
// ParseProfiles refuses files with a higher number than this, so raise it when a change to the
// layout would mislead older readers.
constexpr int kVersion = 1;

// The panel's texts by name, in one place for writing and reading.
template <class Texts, class Visit>
void VisitTexts(Texts& t, Visit&& visit) {
    // These names are the keys in saved files. Renaming one makes existing files lose that text
    // without an error, because ParseProfiles skips keys it does not find. The template takes
    // const and mutable texts alike, so writer and reader share the list.
    visit("Size", t.Size);
    visit("VideoEncoder", t.VideoEncoder);
    visit("VideoBitrate", t.VideoBitrate);
    visit("FrameRate", t.FrameRate);
    visit("AspectRatio", t.AspectRatio);
    visit("Channels", t.Channels);
    visit("AudioEncoder", t.AudioEncoder);
    visit("AudioBitrate", t.AudioBitrate);
    visit("SampleRate", t.SampleRate);
    visit("Volume", t.Volume);
    visit("FitInto", t.FitInto);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The exception type is what Load and Import catch; another type would escape them.
[[noreturn]] void Bad(const std::string& what) { throw std::runtime_error(what); }

bool ReadAll(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// The program's folder wins when it is writable. Otherwise XDG_CONFIG_HOME is used if it is an
// absolute path, then .config under HOME, then /tmp. No separator is put between programDir and
// the file name.
std::string MyProfilesPath(const std::string& programDir) {
    if (::access(programDir.c_str(), W_OK) == 0) return programDir + kFileName;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0])
        config = std::string(home) + "/.config";
    else
        config = "/tmp";
    return config + "/Qovinta/" + kFileName;
}

std::string ProfilesText(const std::vector<TMyProfile>& profiles) {
    QJsonArray list;
    for (const TMyProfile& p : profiles) {
        QJsonObject panel;
        VisitTexts(p.Texts, [&](const char* name, const std::string& v) { panel[name] = Q(v); });
        list.append(QJsonObject{
            {"name", Q(p.Name)}, {"base", Q(p.Base)}, {"vbr", Q(p.Vbr)}, {"panel", panel}});
    }
    const QJsonObject root{{"format", kFormat}, {"version", kVersion}, {"profiles", list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

// All or nothing: the first bad entry throws and no partial list comes back. Messages count
// profiles from 1.
std::vector<TMyProfile> ParseProfiles(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    if (error.error != QJsonParseError::NoError)
        Bad("not JSON: " + error.errorString().toStdString() + " at byte " +
            std::to_string(error.offset));
    // For a document that is not an object, Qt returns an empty one here, so reading the format in
    // the next test does no harm.
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root["format"].toString() != kFormat) Bad("not a file of profiles");
    if (!root["version"].isDouble()) Bad("no format version");
    const int version = root["version"].toInt();
    if (version > kVersion)
        Bad("written by a newer version of the program (format " + std::to_string(version) + ")");
    if (!root["profiles"].isArray()) Bad("no list of profiles");
    std::vector<TMyProfile> profiles;
    const QJsonArray list = root["profiles"].toArray();
    for (qsizetype n = 0; n < list.size(); ++n) {
        const std::string where = "profile " + std::to_string(n + 1) + ": ";
        // The conversion yields an empty object for any other kind of value; the check that
        // follows tells the two apart.
        const QJsonObject o = list[n].toObject();
        if (!list[n].isObject()) Bad(where + "not an object");
        TMyProfile p;
        p.Name = Trimmed(o["name"].toString().toStdString());
        p.Base = o["base"].toString().toStdString();
        p.Vbr = o["vbr"].toString().toStdString();
        if (p.Name.empty()) Bad(where + "no name");
        if (p.Base.empty()) Bad(where + "no base profile");
        if (!p.Vbr.empty() && p.Vbr != "highest" && p.Vbr != "medium" && p.Vbr != "lowest")
            Bad(where + "vbr is none of highest, medium, lowest");
        const QJsonObject panel = o["panel"].toObject();
        VisitTexts(p.Texts, [&](const char* name, std::string& v) {
            // A missing key is accepted and leaves the text at its default, so files written
            // before a field was added still load. A key holding a number or null is refused.
            if (!panel.contains(name)) return;
            if (!panel[name].isString()) Bad(where + name + " is not a text");
            v = panel[name].toString().toStdString();
        });
        profiles.push_back(std::move(p));
    }
    return profiles;
}

// The base is stored by name because indexes shift when the catalogue changes. The first exact
// match wins; -1 means the base is gone.
int BaseIndex(const TCatalogue& catalogue, const TMyProfile& p) {
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].Name == p.Base) return static_cast<int>(i);
    return -1;
}

// Leaves the item untouched and returns -1 when the base is not in the catalogue; otherwise
// returns the base's index.
int ApplyMyProfile(TDVDItem& item, TCatalogue& catalogue, const TMyProfile& p) {
    const int base = BaseIndex(catalogue, p);
    if (base < 0) return -1;
    // The base has to be applied before the panel is filled from the item, so that the texts below
    // start from the base's values.
    ApplyProfile(item, catalogue[base], base);
    // What the base shows first, then what was kept over it.
    TFilledPanel filled = FillPanel(catalogue[base], item);
    TPanelTexts texts = TextsOf(filled);
    // Pairs the two sets of texts by name. An empty kept text means "as in the base": if only
    // VideoBitrate was kept, the other ten fields stay as the base filled them.
    VisitTexts(texts, [&](const char* name, std::string& v) {
        VisitTexts(p.Texts, [&](const char* mine, const std::string& kept) {
            if (std::string(name) == mine && !kept.empty()) v = kept;
        });
    });
    ApplyPanelTexts(item, texts);
    // Worked out from the item, so it must come after the texts have been applied.
    item.OutputSizeText = OutputSizeText(item);
    item.StatusText = "Ready";
    ForgetLastRun(item);
    return base;
}

// Names are compared exactly, case included. The pointer goes into the vector and is valid only
// until the list next changes.
const TMyProfile* TMyProfiles::Find(const std::string& name) const {
    for (const TMyProfile& p : profiles_)
        if (p.Name == name) return &p;
    return nullptr;
}

std::string TMyProfiles::Load() {
    profiles_.clear();
    std::string text;
    // A file that cannot be opened counts as having no profiles yet, not as an error.
    if (!ReadAll(path_, text)) return {};
    try {
        profiles_ = ParseProfiles(text);
    } catch (const std::runtime_error& e) {
        return "Your profiles in " + path_ + " cannot be read (" + e.what() + ").";
    }
    return {};
}

std::string TMyProfiles::Store() {
    if (!joblist::WriteFileAtomically(path_, ProfilesText(profiles_)))
        return "Unable to write to " + path_;
    return {};
}

// Trims the name before checking it, so " TV " clashes with "TV". If the list cannot be stored,
// the new entry is taken off again and memory still matches the file.
std::string TMyProfiles::Add(TMyProfile p) {
    p.Name = Trimmed(p.Name);
    if (p.Name.empty()) return "A profile needs a name.";
    if (Find(p.Name)) return "You have a profile named \"" + p.Name + "\" already.";
    profiles_.push_back(std::move(p));
    if (std::string error = Store(); !error.empty()) {
        profiles_.pop_back();
        return error;
    }
    return {};
}

std::string TMyProfiles::Rename(const std::string& from, const std::string& toName) {
    const std::string to = Trimmed(toName);
    if (to.empty()) return "A profile needs a name.";
    // Renaming a profile to its own name is let through, where Find would otherwise report the
    // profile as its own duplicate.
    if (to != from && Find(to)) return "You have a profile named \"" + to + "\" already.";
    for (TMyProfile& p : profiles_) {
        if (p.Name != from) continue;
        p.Name = to;
        if (std::string error = Store(); !error.empty()) {
            p.Name = from;
            return error;
        }
        return {};
    }
    return "There is no profile named \"" + from + "\".";
}

std::string TMyProfiles::Remove(const std::string& name) {
    for (auto at = profiles_.begin(); at != profiles_.end(); ++at) {
        if (at->Name != name) continue;
        // The copy lets a failed write be undone. Store does not alter the vector, so the iterator
        // from erase stays valid and the profile returns to its old position.
        const TMyProfile kept = *at;
        const auto place = profiles_.erase(at);
        if (std::string error = Store(); !error.empty()) {
            profiles_.insert(place, kept);
            return error;
        }
        return {};
    }
    return "There is no profile named \"" + name + "\".";
}

// No names means every profile. The file follows the list's order, not that of `names`, and names
// that match nothing are passed over.
std::string TMyProfiles::Export(const std::string& path,
                                const std::vector<std::string>& names) const {
    std::vector<TMyProfile> chosen;
    for (const TMyProfile& p : profiles_)
        if (names.empty() || std::find(names.begin(), names.end(), p.Name) != names.end())
            chosen.push_back(p);
    if (!joblist::WriteFileAtomically(path, ProfilesText(chosen)))
        return "Unable to write to " + path;
    return {};
}

std::string TMyProfiles::Import(const std::string& path, int* added) {
    // Set first so that each failure below reports 0 added.
    if (added) *added = 0;
    std::string text;
    if (!ReadAll(path, text)) return "Cannot read " + path + ".";
    std::vector<TMyProfile> incoming;
    try {
        incoming = ParseProfiles(text);
    } catch (const std::runtime_error& e) {
        return path + " holds no profiles that can be read (" + e.what() + ").";
    }
    // Importing is undone as a whole: if the store fails, the list returns to this copy.
    const std::vector<TMyProfile> before = profiles_;
    for (TMyProfile& p : incoming) {
        const std::string name = p.Name;
        // Each profile is in the list before the next is checked, so clashes inside the file are
        // caught too. With "TV" already there, two incoming "TV" become "TV (2)" and "TV (3)".
        for (int n = 2; Find(p.Name); ++n) p.Name = name + " (" + std::to_string(n) + ")";
        profiles_.push_back(std::move(p));
    }
    if (std::string error = Store(); !error.empty()) {
        profiles_ = before;
        return error;
    }
    // Moving the profiles out emptied the elements but not the vector, so its size is still the
    // number added.
    if (added) *added = static_cast<int>(incoming.size());
    return {};
}

}  // namespace myprofiles
