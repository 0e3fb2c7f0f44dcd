/*
 * Converts between byte counts or bit rates and the text people type or read. Both parsers go
 * through ParseScaled, which works in double and returns -1 for unreadable text; each then applies
 * its own limits before converting to an integer. The "Fit into" functions try the fixed choices
 * first and fall back to the general size text, so a choice's label maps to its exact cap in both
 * directions.
 */
#include "sources/capsize.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for negative char values other than EOF, which bytes
    // above 127 can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A number with an optional unit: k/m/g (1000s), with "i" 1024s, a "b" may
// follow; for sizes `bytes` allows a lone "b". -1 when unreadable.
double ParseScaled(const std::string& given, bool bytes) {
    const std::string text = Lower(Trim(given));
    // strtod alone would also accept signs, "inf" and "nan"; requiring a digit or a point first
    // rules these out. A lone "." passes here but is then left over as an unknown unit and gives
    // -1.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return -1;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old value would look like a
    // failure.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno || !std::isfinite(value) || value < 0) return -1;
    // Whatever follows the number must be exactly one known unit. "1.5 KiB" leaves "kib" and gives
    // 1.5 * 1024 = 1536, while "5 mb x" is refused.
    std::string unit = Trim(end);
    double scale = 1;
    static const struct {
        const char* suffix;
        double scale;
    } kUnits[] = {{"kib", 1024.0},
                  {"mib", 1048576.0},
                  {"gib", 1073741824.0},
                  {"tib", 1099511627776.0},
                  {"kb", 1e3},
                  {"mb", 1e6},
                  {"gb", 1e9},
                  {"tb", 1e12},
                  {"ki", 1024.0},
                  {"mi", 1048576.0},
                  {"gi", 1073741824.0},
                  {"k", 1e3},
                  {"m", 1e6},
                  {"g", 1e9},
                  {"t", 1e12}};
    bool found = unit.empty() || (bytes && unit == "b");
    for (const auto& u : kUnits) {
        if (!found && unit == u.suffix) {
            scale = u.scale;
            found = true;
        }
    }
    return found ? value * scale : -1;
}

}  // namespace

std::optional<int64_t> ParseSizeText(const std::string& text) {
    const double bytes = ParseScaled(text, true);
    // The lower limit catches the -1 of unreadable text as well as zero and fractions of a byte.
    // Both limits are tested before the cast, which drops any remaining fraction.
    if (bytes < 1 || bytes > 1e15) return std::nullopt;
    return static_cast<int64_t>(bytes);
}

std::string CapSizeText(int64_t bytes) {
    static const struct {
        double scale;
        const char* unit;
    } kSteps[] = {{1e9, "GB"}, {1e6, "MB"}, {1e3, "KB"}};
    // Runs from the largest unit down, so the first that fits wins. 4,750,000,000 gives 4.75, cut
    // to "4.7 GB" rather than rounded up; 150,400,000 is past 100 and becomes "150 MB". Below 1000
    // the plain byte count is used.
    for (const auto& s : kSteps) {
        if (bytes < s.scale) continue;
        const double value = bytes / s.scale;
        char text[64];
        // Whole numbers stay whole ("25 MB"); others keep one decimal ("4.7 GB").
        if (std::fabs(value - std::round(value)) < 1e-9 || value >= 100)
            std::snprintf(text, sizeof text, "%.0f %s", std::round(value), s.unit);
        else
            std::snprintf(text, sizeof text, "%.1f %s", std::floor(value * 10) / 10, s.unit);
        return text;
    }
    return std::to_string(bytes) + " B";
}

const std::vector<TFitChoice>& FitChoices() {
    static const std::vector<TFitChoice> choices = {
        {"10 MB", 10000000},          {"16 MB", 16000000},   {"25 MB", 25000000},
        {"50 MB", 50000000},          {"100 MB", 100000000}, {"700 MB CD", 700000000},
        {"4.7 GB DVD-R", 4700000000},
    };
    return choices;
}

std::string FitIntoText(int64_t bytes) {
    if (bytes <= 0) return "Off";
    for (const auto& c : FitChoices())
        if (c.Bytes == bytes) return c.Text;
    return CapSizeText(bytes);
}

std::optional<int64_t> FitIntoBytes(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty() || Lower(t) == "off") return std::nullopt;
    // Labels must be matched before parsing, since ParseSizeText would refuse "700 MB CD" for its
    // trailing word. The match is case-sensitive, unlike "off".
    for (const auto& c : FitChoices())
        if (t == c.Text) return c.Bytes;
    return ParseSizeText(t);
}

int64_t ParseRate(const std::string& text) {
    const double rate = ParseScaled(text, false);
    // Unlike a size, a rate may be 0, and fractions are rounded instead of cut. The range test
    // comes first so that llround gets a value that fits.
    return rate < 0 || rate > 1e12 ? -1 : static_cast<int64_t>(std::llround(rate));
}
