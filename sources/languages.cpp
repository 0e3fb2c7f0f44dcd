/*
 * Turns a language code or English name into one row of a fixed table and answers from that row.
 * The three public functions share one lookup, which lower-cases the text and scans the table from
 * the top, so nothing is kept between calls. A lookup that finds nothing yields a null row, and
 * each public function decides for itself what that means.
 */
#include "sources/languages.h"

#include <array>
#include <string_view>

namespace {

struct Language {
    std::string_view code1;   // ISO 639-1
    std::string_view code2b;  // ISO 639-2, bibliographic
    std::string_view code2t;  // ISO 639-2, terminological
    std::string_view name;    // as the DVD plug-in names it
};

// Codes must be in lower case here, because the lookup folds the caller's text and the names but
// compares the codes as they stand. Rows are scanned in order, so a code used twice would resolve
// to the earlier row.
constexpr std::array kLanguages = {
    Language{"ar", "ara", "ara", "Arabic"},     Language{"bg", "bul", "bul", "Bulgarian"},
    Language{"bn", "ben", "ben", "Bengali"},    Language{"bo", "tib", "bod", "Tibetan"},
    Language{"ca", "cat", "cat", "Catalan"},    Language{"cs", "cze", "ces", "Czech"},
    Language{"cy", "wel", "cym", "Welsh"},      Language{"da", "dan", "dan", "Danish"},
    Language{"de", "ger", "deu", "German"},     Language{"el", "gre", "ell", "Greek"},
    Language{"en", "eng", "eng", "English"},    Language{"es", "spa", "spa", "Spanish"},
    Language{"et", "est", "est", "Estonian"},   Language{"eu", "baq", "eus", "Basque"},
    Language{"fa", "per", "fas", "Persian"},    Language{"fi", "fin", "fin", "Finnish"},
    Language{"fr", "fre", "fra", "French"},     Language{"ga", "gle", "gle", "Irish"},
    Language{"gl", "glg", "glg", "Galician"},   Language{"he", "heb", "heb", "Hebrew"},
    Language{"hi", "hin", "hin", "Hindi"},      Language{"hr", "hrv", "hrv", "Croatian"},
    Language{"hu", "hun", "hun", "Hungarian"},  Language{"hy", "arm", "hye", "Armenian"},
    Language{"id", "ind", "ind", "Indonesian"}, Language{"is", "ice", "isl", "Icelandic"},
    Language{"it", "ita", "ita", "Italian"},    Language{"ja", "jpn", "jpn", "Japanese"},
    Language{"ka", "geo", "kat", "Georgian"},   Language{"ko", "kor", "kor", "Korean"},
    Language{"la", "lat", "lat", "Latin"},      Language{"lt", "lit", "lit", "Lithuanian"},
    Language{"lv", "lav", "lav", "Latvian"},    Language{"mi", "mao", "mri", "Maori"},
    Language{"mk", "mac", "mkd", "Macedonian"}, Language{"ms", "may", "msa", "Malay"},
    Language{"my", "bur", "mya", "Burmese"},    Language{"nb", "nob", "nob", "Norwegian Bokmal"},
    Language{"nl", "dut", "nld", "Dutch"},      Language{"nn", "nno", "nno", "Norwegian Nynorsk"},
    Language{"no", "nor", "nor", "Norwegian"},  Language{"pl", "pol", "pol", "Polish"},
    Language{"pt", "por", "por", "Portuguese"}, Language{"ro", "rum", "ron", "Romanian"},
    Language{"ru", "rus", "rus", "Russian"},    Language{"sk", "slo", "slk", "Slovak"},
    Language{"sl", "slv", "slv", "Slovenian"},  Language{"sq", "alb", "sqi", "Albanian"},
    Language{"sr", "srp", "srp", "Serbian"},    Language{"sv", "swe", "swe", "Swedish"},
    Language{"ta", "tam", "tam", "Tamil"},      Language{"te", "tel", "tel", "Telugu"},
    Language{"th", "tha", "tha", "Thai"},       Language{"tr", "tur", "tur", "Turkish"},
    Language{"uk", "ukr", "ukr", "Ukrainian"},  Language{"ur", "urd", "urd", "Urdu"},
    Language{"vi", "vie", "vie", "Vietnamese"}, Language{"zh", "chi", "zho", "Chinese"},
};

// ASCII only: the process locale must not change what a file says.
std::string Lower(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return s;
}

// "DEU" becomes "deu" and matches the German row through code2t. The text must equal a whole
// field: "de-DE" finds nothing, and neither does an empty text. The pointer leads into the static
// table, so it stays valid and identifies the row.
const Language* Find(const std::string& text) {
    const std::string key = Lower(text);
    for (const auto& l : kLanguages)
        if (key == l.code1 || key == l.code2b || key == l.code2t || key == Lower(l.name)) return &l;
    return nullptr;
}

}  // namespace

std::string LanguageTag(const std::string& text) {
    const Language* l = Find(text);
    return l ? std::string(l->code2b) : std::string();
}

std::string LanguageName(const std::string& text) {
    if (text.empty() || text == "und" || text == "???") return "Unknown";
    const Language* l = Find(text);
    // An unknown text comes back in the caller's own spelling, not as the lowered key.
    return l ? std::string(l->name) : text;
}

bool SameLanguage(const std::string& a, const std::string& b) {
    // Two unknown texts both give a null row, so without the first test they would count as the
    // same language. Rows are compared, not language families: "no" and "nb" differ.
    const Language* l = Find(a);
    return l && l == Find(b);
}
