/*
 * Reads and edits an INI file as a list of text lines, so comments, blank lines and unknown keys
 * keep their place when one value changes. Without a hold, each read parses the file anew, and
 * each write reads it, changes or adds one line and replaces the whole file. HoldWrites loads the
 * text into memory, where reads and writes then work until the matching outermost ReleaseWrites
 * saves it, if anything changed. Integers and booleans are stored as strings and decoded on
 * reading.
 */
#include "settings/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    // Blank text must leave here, as substr would throw on a start of npos.
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Compares without regard to case. The casts matter because tolower is undefined for negative char
// values, which bytes above 127 can be.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct IniText {
    std::string bom;  // the byte order marks the file starts with, written back as they were
    std::vector<std::string> lines;
    std::string newline = "\n";
};

IniText ReadLines(const std::string& path) {
    IniText text;
    std::ifstream file(path, std::ios::binary);
    if (!file) return text;
    std::string raw;
    try {
        raw.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return text;  // a folder or an unreadable device: no settings
    }
    // An editor that adds its mark to a file that had one leaves two: none
    // of them is part of the first line.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // Counts bytes, not marks: two marks give 6. It grows only after a full match, so it never
    // passes the end of raw, where compare would throw.
    size_t marks = 0;
    while (raw.compare(marks, kBom.size(), kBom) == 0) marks += kBom.size();
    text.bom = raw.substr(0, marks);
    raw.erase(0, marks);
    // The first line break decides the ending for the whole file; Content later writes every line
    // with it, also where the file mixed several kinds.
    size_t firstBreak = raw.find_first_of("\r\n");
    if (firstBreak != std::string::npos && raw.compare(firstBreak, 2, "\r\n") == 0)
        text.newline = "\r\n";
    std::string current;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\r' || c == '\n') {
            text.lines.push_back(std::move(current));
            current.clear();
            // Takes CR LF as one break; otherwise each pair would add an empty line.
            if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty()) text.lines.push_back(std::move(current));
    return text;
}

// Text after the closing bracket is ignored: "[ Main ] ; note" gives "Main". A line with '[' but
// no ']' is no header, and SplitKey refuses it too, so the section before it goes on.
std::optional<std::string> SectionName(const std::string& line) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// Splits "key = value" lines; comments and lines without '=' are not keys.
bool SplitKey(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
    // Only the first '=' separates: "a = b=c" gives the key "a" and the value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return !key.empty();
}

std::optional<std::string> FindValue(const IniText& text, const std::string& section,
                                     const std::string& key) {
    // Keys above the first header belong to no section and are never found. A section that appears
    // twice is searched in both places, and the first match wins.
    bool inSection = false;
    for (const auto& line : text.lines) {
        if (auto name = SectionName(line)) {
            inSection = SameName(*name, section);
            continue;
        }
        std::string k, v;
        if (inSection && SplitKey(line, k, v) && SameName(k, key)) {
            // Removes one pair of equal quotes around the value; the size test keeps a lone quote
            // character from matching itself.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return std::nullopt;
}

// Writes the whole file under a temporary name beside it, then renames it over
// the old one, so a crash or a full disk never leaves half a settings file.
bool ReplaceFile(const std::string& path, const std::string& content) {
    fs::path target = fs::path(path);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Write through a link to the file it names, keeping the link.
        std::error_code ec;
        target = fs::canonical(target, ec);
        // A link to a file that does not exist ends here as a failed write.
        if (ec) return false;
    }
    bool existed = ::stat(target.c_str(), &st) == 0;
    // rename needs write permission on the folder only, so without this test a read-only settings
    // file would be replaced.
    if (existed && ::access(target.c_str(), W_OK) != 0) return false;

    // The temporary file must be in the target's own folder, because rename cannot cross file
    // systems.
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string tmpl = (dir / (target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    // mkstemp creates the file readable by its owner alone, so the old file's mode is copied; a
    // new file gets 0644.
    bool ok = ::fchmod(fd, existed ? (st.st_mode & 07777) : 0644) == 0;
    size_t done = 0;
    while (ok && done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A short write just goes round again with the rest. Zero bytes counts as failure, or the
        // loop might never end.
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close stands first so that it runs even after an earlier failure and the descriptor is not
    // leaked.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(name.data(), target.c_str()) == 0;
    if (!ok) ::unlink(name.data());
    return ok;
}

// Every line gets a break, so a file whose last line had none gains one.
std::string Content(const IniText& text) {
    std::string content = text.bom;
    for (const auto& l : text.lines) content += l + text.newline;
    return content;
}

// A line break inside a value would make the rest of it read back as a separate key or section.
std::string OneLine(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value;
}

}  // namespace

IniWriteError::IniWriteError(const std::string& path)
    : std::runtime_error("Unable to write to " + path) {}

struct IniFile::Held {
    IniText text;
    int depth = 0;
    bool changed = false;
};

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

void IniFile::HoldWrites() {
    // Only the outermost hold reads the file; nested ones just raise the depth. Changes others
    // make to the file meanwhile are not seen, and are overwritten if the held text changed.
    if (!held_) held_ = std::make_shared<Held>(Held{ReadLines(path_), 0, false});
    ++held_->depth;
}

void IniFile::ReleaseWrites() {
    if (!held_ || --held_->depth > 0) return;
    // The hold is taken off before writing, so when the write throws, later calls work on the file
    // again and the held changes are dropped.
    const std::shared_ptr<Held> held = std::move(held_);
    if (held->changed && !ReplaceFile(path_, Content(held->text))) throw IniWriteError(path_);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
    // The fallback stands for a missing key only; "key=" gives an empty string.
    return FindValue(held_ ? held_->text : ReadLines(path_), section, key).value_or(fallback);
}

// Accepts an optional sign, then decimal digits, or hexadecimal after 0x or $: "$FF" is 255 and
// "-0x10" is -16. Anything left over, as in "12px", gives the fallback.
int DecodeIniInteger(const std::string& raw, int fallback) {
    std::string text = Trim(raw);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    } else if (text.compare(i, 1, "$") == 0) {
        base = 16;
        i += 1;
    }
    if (i >= text.size()) return fallback;
    uint64_t magnitude = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(first, last, magnitude, base);
    if (ec != std::errc() || end != last) return fallback;
    if (base == 16) {
        // Hexadecimal text names the 32 bits themselves: $FFFFFFFF is -1.
        if (magnitude > 0xFFFFFFFFull) return fallback;
        auto bits = static_cast<uint32_t>(magnitude);
        if (negative) bits = 0u - bits;
        return static_cast<int32_t>(bits);
    }
    int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    // The magnitude is tested too because the cast to int64_t can wrap: 18446744073709551615 would
    // become -1 and pass the range test. 2147483648 is accepted only with a minus sign.
    if (magnitude > 0x80000000ull || value < INT32_MIN || value > INT32_MAX) return fallback;
    return static_cast<int>(value);
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const {
    auto value = FindValue(held_ ? held_->text : ReadLines(path_), section, key);
    return value ? DecodeIniInteger(*value, fallback) : fallback;
}

// Any number but 0 is true; words such as "true" are not numbers and give the fallback.
bool IniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    IniText text = held_ ? held_->text : ReadLines(path_);
    const std::string line = key + "=" + OneLine(value);
    bool inSection = false;
    std::optional<size_t> sectionEnd;  // the line after the section's last non-blank line
    bool written = false;
    for (size_t i = 0; i < text.lines.size() && !written; ++i) {
        if (auto name = SectionName(text.lines[i])) {
            // The search stops at the end of the first matching section. A key found only in a
            // later section of the same name is added here instead, and FindValue then meets this
            // line first.
            if (inSection) break;
            inSection = SameName(*name, section);
            if (inSection) sectionEnd = i + 1;
            continue;
        }
        if (!inSection) continue;
        std::string k, v;
        if (SplitKey(text.lines[i], k, v) && SameName(k, key)) {
            // Compares the whole line, so "key = 5" is still rewritten as "key=5".
            if (text.lines[i] == line) return;  // already so: the file stays as it is
            text.lines[i] = line;
            written = true;
        } else if (!Trim(text.lines[i]).empty()) {
            // Keeps the blank lines before the next header below the new key: for "[A]", "x=1",
            // "", "[B]" the end is 2, so the key goes right after "x=1".
            sectionEnd = i + 1;
        }
    }
    if (!written) {
        if (sectionEnd) {
            text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(*sectionEnd), line);
        } else {
            text.lines.push_back("[" + section + "]");
            text.lines.push_back(line);
        }
    }
    if (held_) {
        held_->text = std::move(text);
        held_->changed = true;
        return;
    }
    if (!ReplaceFile(path_, Content(text))) throw IniWriteError(path_);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}
