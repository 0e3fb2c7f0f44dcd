/*
 * Writes a byte string as a quoted JSON literal in one forward pass. At each position Utf8Length()
 * decides the route: a longer character is copied whole, a byte that starts none is escaped alone
 * and the scan resumes right after it, and ASCII goes through the switch.
 */
#include "cli/json.h"

#include <cstdio>

namespace qvconvert {

namespace {

// The length of the UTF-8 character at `at`, or 0 when the bytes there are
// none (a stray byte, an overlong form, a surrogate, past U+10FFFF).
size_t Utf8Length(const std::string& s, size_t at) {
    const auto byte = [&](size_t k) -> unsigned {
        // Past the end this reads 0, which no follow-up range accepts, so a character cut short
        // gives length 0.
        return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0;
    };
    const unsigned c = byte(0);
    const auto follows = [&](size_t k, unsigned low, unsigned high) {
        return byte(k) >= low && byte(k) <= high;
    };
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return follows(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // The second byte is narrowed for two leads: E0 9F would be an overlong form, ED A0 a
        // surrogate.
        const unsigned low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
        return follows(1, low, high) && follows(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // F0 90 starts at U+10000 and F4 8F ends at U+10FFFF.
        const unsigned low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return follows(1, low, high) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (size_t at = 0; at < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[at]);
        const size_t length = Utf8Length(s, at);
        if (length > 1) {
            out.append(s, at, length);
            at += length;
            continue;
        }
        ++at;
        if (length == 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", 0xDC00 + c);
            out += buf;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace qvconvert
