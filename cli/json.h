// One JSON object on one line, as qvconvert prints them: keys in the order
// written, text escaped (bytes that are no UTF-8 kept as U+DC80..U+DCFF).
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "sources/itemrules.h"

namespace qvconvert {

// A file name may hold bytes that are no UTF-8; each is written as the code
// point U+DC80..U+DCFF, as Python's "surrogateescape" reads such names, so
// the line stays JSON and os.fsencode() gives the bytes back.
std::string JsonText(const std::string& s);

class JsonLine {
public:
    JsonLine& Text(const char* key, const std::string& v) { return Raw(key, JsonText(v)); }
    JsonLine& Int(const char* key, long long v) { return Raw(key, std::to_string(v)); }
    JsonLine& Real(const char* key, double v) {
        return Raw(key, std::isfinite(v) ? DecimalText(v) : "null");
    }
    JsonLine& Bool(const char* key, bool v) { return Raw(key, v ? "true" : "false"); }
    JsonLine& Array(const char* key, const std::vector<JsonLine>& items) {
        std::string list;
        for (const auto& item : items) list += (list.empty() ? "" : ", ") + item.str();
        return Raw(key, "[" + list + "]");
    }
    JsonLine& Texts(const char* key, const std::vector<std::string>& items) {
        std::string list;
        for (const auto& item : items) list += (list.empty() ? "" : ", ") + JsonText(item);
        return Raw(key, "[" + list + "]");
    }
    std::string str() const { return "{" + body_ + "}"; }

private:
    JsonLine& Raw(const char* key, const std::string& v) {
        if (!body_.empty()) body_ += ", ";
        body_ += JsonText(key) + ": " + v;
        return *this;
    }
    std::string body_;
};

}  // namespace qvconvert
