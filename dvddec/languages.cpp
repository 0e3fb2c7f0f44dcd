#include "dvddec/languages.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace dvddec {
namespace {

// One table row. Both members view string literals, which live as long as the program, so the
// whole table can be a compile-time constant and a search copies no strings.
struct Language {
    // Two lowercase letters in each row. A row with a capital could never match, because
    // LanguageText lowercases the disc's letters before it searches.
    std::string_view code;
    // Names are not unique: "he" and "iw" both give Hebrew, "yi" and "ji" both Yiddish. A name
    // therefore cannot be turned back into one code.
    std::string_view name;
};

// Sorted by code for the binary search below.
constexpr std::array kLanguages = {
    Language{"aa", "Afar"},          Language{"ab", "Abkhazian"},      Language{"af", "Afrikaans"},
    Language{"ak", "Akan"},          Language{"am", "Amharic"},        Language{"an", "Aragonese"},
    Language{"ar", "Arabic"},        Language{"as", "Assamese"},       Language{"av", "Avaric"},
    Language{"ay", "Aymara"},        Language{"az", "Azerbaijani"},    Language{"ba", "Bashkir"},
    Language{"be", "Belarusian"},    Language{"bg", "Bulgarian"},      Language{"bh", "Bihari"},
    Language{"bi", "Bislama"},       Language{"bm", "Bambara"},        Language{"bn", "Bengali"},
    Language{"bo", "Tibetan"},       Language{"br", "Breton"},         Language{"bs", "Bosnian"},
    Language{"ca", "Catalan"},       Language{"ce", "Chechen"},        Language{"ch", "Chamorro"},
    Language{"co", "Corsican"},      Language{"cr", "Cree"},           Language{"cs", "Czech"},
    Language{"cu", "Church Slavic"}, Language{"cv", "Chuvash"},        Language{"cy", "Welsh"},
    Language{"da", "Danish"},        Language{"de", "German"},         Language{"dv", "Divehi"},
    Language{"dz", "Dzongkha"},      Language{"ee", "Ewe"},            Language{"el", "Greek"},
    Language{"en", "English"},       Language{"eo", "Esperanto"},      Language{"es", "Spanish"},
    Language{"et", "Estonian"},      Language{"eu", "Basque"},         Language{"fa", "Persian"},
    Language{"ff", "Fulah"},         Language{"fi", "Finnish"},        Language{"fj", "Fijian"},
    Language{"fo", "Faroese"},       Language{"fr", "French"},         Language{"fy", "Western Frisian"},
    Language{"ga", "Irish"},         Language{"gd", "Gaelic"},         Language{"gl", "Galician"},
    Language{"gn", "Guarani"},       Language{"gu", "Gujarati"},       Language{"gv", "Manx"},
    Language{"ha", "Hausa"},         Language{"he", "Hebrew"},         Language{"hi", "Hindi"},
    Language{"ho", "Hiri Motu"},     Language{"hr", "Croatian"},       Language{"ht", "Haitian"},
    Language{"hu", "Hungarian"},     Language{"hy", "Armenian"},       Language{"hz", "Herero"},
    Language{"ia", "Interlingua"},   Language{"id", "Indonesian"},     Language{"ie", "Interlingue"},
    Language{"ig", "Igbo"},          Language{"ii", "Sichuan Yi"},     Language{"ik", "Inupiaq"},
    Language{"io", "Ido"},           Language{"is", "Icelandic"},      Language{"it", "Italian"},
    Language{"iu", "Inuktitut"},     Language{"iw", "Hebrew"},         Language{"ja", "Japanese"},
    Language{"ji", "Yiddish"},       Language{"jv", "Javanese"},       Language{"ka", "Georgian"},
    Language{"kg", "Kongo"},         Language{"ki", "Kikuyu"},         Language{"kj", "Kuanyama"},
    Language{"kk", "Kazakh"},        Language{"kl", "Kalaallisut"},    Language{"km", "Khmer"},
    Language{"kn", "Kannada"},       Language{"ko", "Korean"},         Language{"kr", "Kanuri"},
    Language{"ks", "Kashmiri"},      Language{"ku", "Kurdish"},        Language{"kv", "Komi"},
    Language{"kw", "Cornish"},       Language{"ky", "Kirghiz"},        Language{"la", "Latin"},
    Language{"lb", "Luxembourgish"}, Language{"lg", "Ganda"},          Language{"li", "Limburgan"},
    Language{"ln", "Lingala"},       Language{"lo", "Lao"},            Language{"lt", "Lithuanian"},
    Language{"lu", "Luba-Katanga"},  Language{"lv", "Latvian"},        Language{"mg", "Malagasy"},
    Language{"mh", "Marshallese"},   Language{"mi", "Maori"},          Language{"mk", "Macedonian"},
    Language{"ml", "Malayalam"},     Language{"mn", "Mongolian"},      Language{"mr", "Marathi"},
    Language{"ms", "Malay"},         Language{"mt", "Maltese"},        Language{"my", "Burmese"},
    Language{"na", "Nauru"},         Language{"nb", "Norwegian Bokmal"}, Language{"nd", "North Ndebele"},
    Language{"ne", "Nepali"},        Language{"ng", "Ndonga"},         Language{"nl", "Dutch"},
    Language{"nn", "Norwegian Nynorsk"}, Language{"no", "Norwegian"},  Language{"nr", "South Ndebele"},
    Language{"nv", "Navajo"},        Language{"ny", "Chichewa"},       Language{"oc", "Occitan"},
    Language{"oj", "Ojibwa"},        Language{"om", "Oromo"},          Language{"or", "Oriya"},
    Language{"os", "Ossetian"},      Language{"pa", "Punjabi"},        Language{"pi", "Pali"},
    Language{"pl", "Polish"},        Language{"ps", "Pashto"},         Language{"pt", "Portuguese"},
    Language{"qu", "Quechua"},       Language{"rm", "Romansh"},        Language{"rn", "Rundi"},
    Language{"ro", "Romanian"},      Language{"ru", "Russian"},        Language{"rw", "Kinyarwanda"},
    Language{"sa", "Sanskrit"},      Language{"sc", "Sardinian"},      Language{"sd", "Sindhi"},
    Language{"se", "Northern Sami"}, Language{"sg", "Sango"},          Language{"sh", "Serbo-Croatian"},
    Language{"si", "Sinhala"},       Language{"sk", "Slovak"},         Language{"sl", "Slovenian"},
    Language{"sm", "Samoan"},        Language{"sn", "Shona"},          Language{"so", "Somali"},
    Language{"sq", "Albanian"},      Language{"sr", "Serbian"},        Language{"ss", "Swati"},
    Language{"st", "Southern Sotho"}, Language{"su", "Sundanese"},     Language{"sv", "Swedish"},
    Language{"sw", "Swahili"},       Language{"ta", "Tamil"},          Language{"te", "Telugu"},
    Language{"tg", "Tajik"},         Language{"th", "Thai"},           Language{"ti", "Tigrinya"},
    Language{"tk", "Turkmen"},       Language{"tl", "Tagalog"},        Language{"tn", "Tswana"},
    Language{"to", "Tonga"},         Language{"tr", "Turkish"},        Language{"ts", "Tsonga"},
    Language{"tt", "Tatar"},         Language{"tw", "Twi"},            Language{"ty", "Tahitian"},
    Language{"ug", "Uighur"},        Language{"uk", "Ukrainian"},      Language{"ur", "Urdu"},
    Language{"uz", "Uzbek"},         Language{"ve", "Venda"},          Language{"vi", "Vietnamese"},
    Language{"vo", "Volapuk"},       Language{"wa", "Walloon"},        Language{"wo", "Wolof"},
    Language{"xh", "Xhosa"},         Language{"yi", "Yiddish"},        Language{"yo", "Yoruba"},
    Language{"za", "Zhuang"},        Language{"zh", "Chinese"},        Language{"zu", "Zulu"},
};
// A row added in the wrong place, say "jv" after "ka", stops the build here instead of making the
// binary search miss entries at run time. Two equal codes in a row would pass, since neither is
// less than the other; lower_bound would then find the first.
static_assert(std::is_sorted(kLanguages.begin(), kLanguages.end(),
                             [](const Language& a, const Language& b) { return a.code < b.code; }));

// ASCII only: the process locale must not change what a disc says.
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Only A to Z change: 'N' (0x4E) plus 32 gives 'n' (0x6E). The sum is an int, hence the cast back
// to char.
char Lower(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

}  // namespace

std::string LanguageText(uint16_t code) {
    // The high byte is the first letter: 0x656E splits into 0x65 'e' and 0x6E 'n'. Unsigned bytes
    // keep values above 0x7F positive, so they fail the letter ranges whatever the sign of char
    // is.
    auto first = static_cast<unsigned char>(code >> 8);
    auto second = static_cast<unsigned char>(code & 0xff);
    if (!IsLetter(first) || !IsLetter(second)) return "???";
    // Lowercasing makes 0x454E ("EN") find the same row as 0x656E ("en"). The array has no
    // terminating zero, so the view below needs its explicit length of 2.
    const char letters[2] = {Lower(first), Lower(second)};
    std::string_view key(letters, 2);
    // Finds the first row whose code is not less than the key. The comparison takes a row and a
    // bare key, so no Language has to be built for the search.
    auto it = std::lower_bound(kLanguages.begin(), kLanguages.end(), key,
                               [](const Language& l, std::string_view k) { return l.code < k; });
    // lower_bound gives a position, not a match: "xx" lands on the "yi" row and "zz" on the end.
    // The end test must come first, because the end iterator may not be dereferenced.
    if (it != kLanguages.end() && it->code == key) return std::string(it->name);
    // The key views a local array, so the letters are copied into the returned string before that
    // array goes away.
    return std::string(key);
}

}  // namespace dvddec
