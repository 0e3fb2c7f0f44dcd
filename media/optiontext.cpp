/*
 * Turns option text into a ParsedOptions, and holds small helpers for stream specifiers,
 * disposition flags, ratios and parameter lists. ParseOptionText splits the text into words, looks
 * each option up in a static table, and lets the entry's handler read the argument and write to
 * the result. A name the table lacks is looked up among the FFmpeg libraries' own options and kept
 * as text in the map for that library. The first bad word ends the parse with an error message,
 * and what was stored before it stays in the result.
 */
#include "media/optiontext.h"

#include <cstring>
#include <functional>
#include <regex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace media {

// Quotes switch grouping on and off anywhere in a word and are dropped themselves, so a"b c"d
// becomes the one word ab cd. A backslash has no special meaning, and a quote left open takes in
// the rest of the text.
std::vector<std::string> SplitOptionWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    // Kept apart from `quoted` and from the word's length, so that "" gives an empty word instead
    // of nothing: an option can then be passed an empty argument.
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to push it.
    if (inWord) words.push_back(word);
    return words;
}

// An empty spec matches streams of every type, a bare letter every stream of its type. The place
// is compared as text with `nth`.
bool SpecMatches(const std::string& spec, char type, int nth) {
    if (spec.empty() || (spec.size() == 1 && spec[0] == type)) return true;
    // "a:1": the second output stream of that type.
    return spec.size() > 2 && spec[0] == type && spec[1] == ':' &&
           spec.substr(2) == std::to_string(nth);
}

// The scan runs to the end without stopping at a hit, because a later entry overrides an earlier
// one even when it is less specific: after "-c:v:1 x -c y" every stream gets y.
std::optional<std::string> MatchSpec(const SpecList& list, char type, int nth) {
    std::optional<std::string> found;
    for (const auto& item : list)
        if (SpecMatches(item.spec, type, nth)) found = item.value;
    return found;
}

// The index counts among streams of the same type when the spec names a type, and among all the
// output's streams otherwise. With one video stream before two audio streams, "a:1" and "2" both
// pick the second audio stream.
bool OutputSpecMatches(const OutputStreamSpec& spec, char type, int nth, int position) {
    if (spec.type && spec.type != type) return false;
    return spec.index < 0 || spec.index == (spec.type ? nth : position);
}

// `result` is written only when every name was known, so a caller's value survives a failure.
bool ApplyDispositionFlags(const std::string& flags, int current, int& result) {
    if (flags.empty()) return false;
    // Only the first character decides whether the stream's present flags are kept. "+forced" on a
    // default stream gives default and forced; "forced" gives forced alone, as it starts from 0.
    bool relative = flags[0] == '+' || flags[0] == '-';
    int value = relative ? current : 0;
    size_t at = 0;
    while (at < flags.size()) {
        char sign = '+';
        // A name without a sign of its own, which can only be the first, counts as added.
        if (flags[at] == '+' || flags[at] == '-') sign = flags[at++];
        size_t end = flags.find_first_of("+-", at);
        std::string name =
            flags.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? flags.size() : end;
        int bit = 0;
        // "0" contributes no bit. It clears the flags only because a value with no leading sign
        // already starts from 0; "+0" leaves `current` as it was.
        if (name == "0") {
            bit = 0;
        } else {
            bit = av_disposition_from_string(name.c_str());
            if (bit < 0) return false;
        }
        value = sign == '+' ? (value | bit) : (value & ~bit);
    }
    result = value;
    return true;
}

namespace {

// kArg: the next word is the option's argument. kIn and kOut: where the option may stand.
// kRawSpec: the handler checks the text after the colon itself, since it has a form ValidSpec
// would refuse, such as "s:a:0".
enum Flags : unsigned { kArg = 1, kIn = 2, kOut = 4, kRawSpec = 8 };

// References to what the caller of ParseOptionText passed in, so handlers write straight into its
// result and its error text. Valid only during that call.
struct OptionContext {
    ParsedOptions& p;
    const TargetHints& hints;
    std::string& error;
};

using Handler =
    std::function<bool(OptionContext&, const std::string& spec, const std::string& arg)>;

// A handler that returns false must have set the context's error first; ParseOptionText adds no
// message of its own then.
struct OptionDef {
    const char* name;
    unsigned flags;
    Handler handle;
};

// The 1 makes av_parse_time read a length of time and not a date: "1.5" gives 1500000
// microseconds. `out` stays unset on bad text, which keeps "not given" distinct from zero.
bool ParseDuration(OptionContext& c, const char* name, const std::string& arg,
                   std::optional<int64_t>& out) {
    int64_t us = 0;
    if (av_parse_time(&us, arg.c_str(), 1) < 0) {
        c.error = std::string("invalid duration for -") + name + ": " + arg;
        return false;
    }
    out = us;
    return true;
}

// Makes a handler that appends the value with the specifier as written. Earlier values are kept,
// and MatchSpec settles which one counts.
Handler ToSpec(SpecList ParsedOptions::*member) {
    return [member](OptionContext& c, const std::string& spec, const std::string& arg) {
        (c.p.*member).push_back({spec, arg});
        return true;
    };
}

// For names that carry their stream type, such as -vf: the fixed `spec` is stored and one written
// after a colon is not used. Only the pointer is captured, so `spec` must outlive the table;
// string literals do.
Handler ToSpecOf(SpecList ParsedOptions::*member, const char* spec) {
    return [member, spec](OptionContext& c, const std::string&, const std::string& arg) {
        (c.p.*member).push_back({spec, arg});
        return true;
    };
}

// The limit of 8 characters leaves at most six digits after "a:", the same bound ReadIndex sets.
bool ValidSpec(const std::string& spec) {
    if (spec.empty() || spec == "v" || spec == "a" || spec == "s") return true;
    // "a:1", the stream's place among the output's streams of its type.
    return spec.size() > 2 && spec.size() <= 8 &&
           (spec[0] == 'v' || spec[0] == 'a' || spec[0] == 's') && spec[1] == ':' &&
           spec.find_first_not_of("0123456789", 2) == std::string::npos;
}

// Declared ahead because the option table refers to it, while its body comes after the table.
bool ApplyTarget(OptionContext& c, const std::string& arg);

// Digits only, so a sign or blank is refused, and at most six of them, so std::stoi can neither
// overflow nor throw. `value` is untouched on failure.
bool ReadIndex(const std::string& text, int& value) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return true;
}

// "a", "a:1", "1" or "" as an output stream specifier.
bool ReadOutputSpec(const std::string& text, OutputStreamSpec& spec) {
    // Starts from type 0 and index -1, which picks every stream; that is what empty text leaves in
    // place.
    spec = OutputStreamSpec{};
    if (text.empty()) return true;
    std::string rest = text;
    if (rest[0] == 'v' || rest[0] == 'a' || rest[0] == 's') {
        spec.type = rest[0];
        if (rest.size() == 1) return true;
        if (rest[1] != ':') return false;
        // For "a:" nothing is left here, and ReadIndex refuses empty text.
        rest = rest.substr(2);
    }
    return ReadIndex(rest, spec.index);
}

// "0:a:1?" gives input 0, type 'a', index 1, optional. Without a colon ("0") the substr takes the
// whole text and the map covers all of that input's streams. "0:" is refused: ReadOutputSpec
// accepts the empty rest, but a colon must be followed by a type or an index.
bool ReadMap(OptionContext& c, const std::string&, const std::string& given) {
    StreamMap m;
    std::string arg = given;
    if (!arg.empty() && arg.back() == '?') {
        m.optional = true;
        arg.pop_back();
    }
    auto colon = arg.find(':');
    OutputStreamSpec spec;
    if (!ReadIndex(arg.substr(0, colon), m.input) ||
        (colon != std::string::npos && !ReadOutputSpec(arg.substr(colon + 1), spec)) ||
        (colon != std::string::npos && !spec.type && spec.index < 0)) {
        c.error = "invalid -map value: " + given;
        return false;
    }
    m.type = spec.type;
    m.index = spec.index;
    c.p.maps.push_back(m);
    return true;
}

// The leading "s" of the specifier means "stream" here, not subtitles: "s:a:0" hands "a:0" to
// ReadOutputSpec, and a bare "s" picks every stream. No specifier or "g" leaves `stream` unset,
// which means the file itself.
bool ReadMetadata(OptionContext& c, const std::string& spec, const std::string& arg) {
    MetadataValue m;
    if (spec == "s" || spec.rfind("s:", 0) == 0) {
        OutputStreamSpec stream;
        if (!ReadOutputSpec(spec.size() > 2 ? spec.substr(2) : "", stream)) {
            c.error = "invalid stream specifier in option '-metadata:" + spec + "'";
            return false;
        }
        m.stream = stream;
    } else if (!spec.empty() && spec != "g") {
        c.error = "unsupported metadata specifier in option '-metadata:" + spec + "'";
        return false;
    }
    // Split at the first '=', so the value may hold more of them. A key is required; an empty
    // value is let through because it asks for the key's removal.
    auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
        c.error = "no key in -metadata value: " + arg;
        return false;
    }
    m.key = arg.substr(0, eq);
    m.value = arg.substr(eq + 1);
    c.p.metadata.push_back(m);
    return true;
}

// The flags are applied once to an empty set only to check the names. The text itself is stored,
// as "+forced" can be worked out only against the flags a stream already has.
bool ReadDisposition(OptionContext& c, const std::string& spec, const std::string& arg) {
    DispositionValue d;
    int unused = 0;
    if (!ReadOutputSpec(spec, d.stream)) {
        c.error = "invalid stream specifier in option '-disposition:" + spec + "'";
        return false;
    }
    if (!ApplyDispositionFlags(arg, 0, unused)) {
        c.error = "invalid -disposition value: " + arg;
        return false;
    }
    d.flags = arg;
    c.p.dispositions.push_back(d);
    return true;
}

// "[I:v][I:s:K]overlay[=options][,chain]", I and K numbers; the picture
// may also be named "[I:v:0]".
bool ReadOverlay(OptionContext& c, const std::string&, const std::string& arg) {
    // Compiled once, on first use. The overlay's own options stop at the first comma, and
    // everything after it becomes the chain: "[0:v][0:s:1]overlay=eof_action=pass,scale=640:360"
    // gives input 0, subtitle 1, "overlay=eof_action=pass" and "scale=640:360". Both pads must
    // name the same input.
    static const std::regex form(R"(^\[(\d+):v(?::0)?\]\[(\d+):s:(\d+)\])"
                                 R"((overlay(?:=[^,;\[\]]*)?)(?:,(.+))?$)");
    std::smatch m;
    SubtitleOverlay o;
    if (!std::regex_match(arg, m, form) || !ReadIndex(m[1].str(), o.input) ||
        !ReadIndex(m[3].str(), o.subtitle) || m[1].str() != m[2].str()) {
        c.error =
            "-filter_complex: only \"[N:v][N:s:K]overlay\" and a chain after it are "
            "supported: " +
            arg;
        return false;
    }
    o.overlay = m[4].str();
    o.chain = m[5].str();
    c.p.overlay = o;
    return true;
}

// Built on the first call and shared by later ones. Each name appears once, so the order of
// entries has no effect on the lookup. Handlers must keep no state between calls.
const std::vector<OptionDef>& Options() {
    static const std::vector<OptionDef> table = {
        {"vn", kIn | kOut, [](OptionContext& c, auto&, auto&) { return c.p.videoDisabled = true; }},
        {"an", kIn | kOut, [](OptionContext& c, auto&, auto&) { return c.p.audioDisabled = true; }},
        {"sn", kIn | kOut,
         [](OptionContext& c, auto&, auto&) { return c.p.subtitleDisabled = true; }},
        {"ss", kArg | kIn | kOut,
         [](OptionContext& c, auto&, const std::string& a) {
             return ParseDuration(c, "ss", a, c.p.startUs);
         }},
        {"t", kArg | kIn | kOut,
         [](OptionContext& c, auto&, const std::string& a) {
             return ParseDuration(c, "t", a, c.p.durationUs);
         }},
        {"f", kArg | kIn | kOut,
         [](OptionContext& c, auto&, const std::string& a) {
             c.p.formatName = a;
             return true;
         }},
        {"c", kArg | kIn | kOut, ToSpec(&ParsedOptions::codecNames)},
        {"codec", kArg | kIn | kOut, ToSpec(&ParsedOptions::codecNames)},
        {"vcodec", kArg | kIn | kOut, ToSpecOf(&ParsedOptions::codecNames, "v")},
        {"acodec", kArg | kIn | kOut, ToSpecOf(&ParsedOptions::codecNames, "a")},
        {"scodec", kArg | kIn | kOut, ToSpecOf(&ParsedOptions::codecNames, "s")},
        {"target", kArg | kOut,
         [](OptionContext& c, auto&, const std::string& a) { return ApplyTarget(c, a); }},
        {"r", kArg | kOut, ToSpec(&ParsedOptions::frameRates)},
        {"fps_mode", kArg | kOut, ToSpec(&ParsedOptions::fpsModes)},
        {"s", kArg | kOut, ToSpec(&ParsedOptions::frameSizes)},
        {"pix_fmt", kArg | kOut, ToSpec(&ParsedOptions::pixelFormats)},
        {"ar", kArg | kOut, ToSpec(&ParsedOptions::sampleRates)},
        {"ac", kArg | kOut, ToSpec(&ParsedOptions::channelCounts)},
        {"q", kArg | kOut, ToSpec(&ParsedOptions::qscales)},
        // The tool warns that -qscale is ambiguous and takes it for video.
        {"qscale", kArg | kOut, ToSpecOf(&ParsedOptions::qscales, "v")},
        {"aspect", kArg | kOut, ToSpec(&ParsedOptions::aspects)},
        {"tag", kArg | kIn | kOut, ToSpec(&ParsedOptions::tags)},
        {"vtag", kArg | kIn | kOut, ToSpecOf(&ParsedOptions::tags, "v")},
        {"atag", kArg | kIn | kOut, ToSpecOf(&ParsedOptions::tags, "a")},
        {"filter", kArg | kOut, ToSpec(&ParsedOptions::filters)},
        {"vf", kArg | kOut, ToSpecOf(&ParsedOptions::filters, "v")},
        {"af", kArg | kOut, ToSpecOf(&ParsedOptions::filters, "a")},
        {"map", kArg | kOut, ReadMap},
        {"filter_complex", kArg | kOut, ReadOverlay},
        {"metadata", kArg | kOut | kRawSpec, ReadMetadata},
        {"disposition", kArg | kOut | kRawSpec, ReadDisposition},
        {"map_chapters", kArg | kOut,
         [](OptionContext& c, auto&, const std::string& a) {
             int input = 0;
             if (a == "-1") {
                 input = -1;
             } else if (!ReadIndex(a, input)) {
                 c.error = "invalid -map_chapters value: " + a;
                 return false;
             }
             c.p.mapChapters = input;
             return true;
         }},
        {"pass", kArg | kOut, ToSpec(&ParsedOptions::passes)},
        {"passlogfile", kArg | kOut, ToSpec(&ParsedOptions::passLogFiles)},
        {"vol", kArg | kIn | kOut,
         [](OptionContext& c, auto&, const std::string& a) {
             // `end` shows whether the whole text was a number. The range is checked on the long
             // before the cast, which would otherwise cut a large value down to an unrelated int.
             char* end = nullptr;
             long v = std::strtol(a.c_str(), &end, 10);
             if (a.empty() || *end || v < INT32_MIN || v > INT32_MAX) {
                 c.error = "invalid value for -vol: " + a;
                 return false;
             }
             c.p.audioVolume = static_cast<int>(v);
             return true;
         }},
        // Bit rates go to the codec options as the tool does; "-b" alone means video.
        {"b", kArg | kOut,
         [](OptionContext& c, const std::string& spec, const std::string& a) {
             // Assignment, so the last bit rate given wins, and it also replaces one an earlier
             // -target put there.
             c.p.codecOptions[spec.empty() ? "b:v" : "b:" + spec] = a;
             return true;
         }},
        {"ab", kArg | kOut,
         [](OptionContext& c, auto&, const std::string& a) {
             c.p.codecOptions["b:a"] = a;
             return true;
         }},
    };
    return table;
}

// With AV_OPT_SEARCH_FAKE_OBJ libavutil reads only the class pointer at the start of the object,
// so the address of a local pointer stands in for a real context and none has to be allocated.
const AVOption* FindIn(const AVClass* cls, const std::string& name, int searchFlags) {
    const AVClass* holder = cls;
    return av_opt_find(&holder, name.c_str(), nullptr, 0, searchFlags | AV_OPT_SEARCH_FAKE_OBJ);
}

// The tool's fallback: a name known to libavcodec, libavformat, libswscale or
// libswresample (their own options or any codec's or muxer's private ones).
bool SetLibraryOption(ParsedOptions& p, const std::string& key, const std::string& arg) {
    // The codec lookup drops the stream specifier ("b:v" is found as "b"), but the map keeps the
    // full key, so the specifier is there when the options are used. The second lookup takes a
    // type letter off the front: "vstrict" is found as "strict". It needs a key that is not empty,
    // which ParseOptionText ensures.
    std::string stripped = key.substr(0, key.find(':'));
    bool consumed = false;
    if (FindIn(avcodec_get_class(), stripped, AV_OPT_SEARCH_CHILDREN) ||
        ((key[0] == 'v' || key[0] == 'a' || key[0] == 's') &&
         FindIn(avcodec_get_class(), key.substr(1), 0))) {
        p.codecOptions[key] = arg;
        consumed = true;
    }
    // Tried even when the codec lookup succeeded: a name both libraries know is stored for both.
    // The scaler and resampler are asked only when nobody has taken the name yet, the scaler
    // first.
    if (FindIn(avformat_get_class(), key, AV_OPT_SEARCH_CHILDREN)) {
        p.formatOptions[key] = arg;
        consumed = true;
    }
    if (!consumed && FindIn(sws_get_class(), key, 0)) {
        p.scaleOptions[key] = arg;
        consumed = true;
    }
    if (!consumed && FindIn(swr_get_class(), key, 0)) {
        p.resampleOptions[key] = arg;
        consumed = true;
    }
    return consumed;
}

// -target: the tool's preset values for each disc type and norm. Library
// options it sets do not overwrite ones the text gives itself.
bool ApplyTarget(OptionContext& c, const std::string& given) {
    // The order of the first three values must match frameRates, which is indexed by `norm`.
    // UNKNOWN has no entry there and must be turned away before the presets are filled in.
    enum { PAL, NTSC, FILM, UNKNOWN } norm = UNKNOWN;
    static const char* const frameRates[] = {"25", "30000/1001", "24000/1001"};
    std::string arg = given;
    if (arg.rfind("pal-", 0) == 0) {
        norm = PAL;
        arg = arg.substr(4);
    } else if (arg.rfind("ntsc-", 0) == 0) {
        norm = NTSC;
        arg = arg.substr(5);
    } else if (arg.rfind("film-", 0) == 0) {
        norm = FILM;
        arg = arg.substr(5);
    } else {
        // Without a prefix the time base hint comes before the frame rate hint. Neither can give
        // FILM, which is reached only through "film-".
        int peek = c.hints.normFromTimeBase ? c.hints.normFromTimeBase : c.hints.normFromFrameRate;
        if (peek == 1) norm = PAL;
        if (peek == 2) norm = NTSC;
    }
    if (norm == UNKNOWN) {
        c.error = "could not determine norm (PAL/NTSC/NTSC-Film) for target " + given;
        return false;
    }
    c.p.target = given;
    // Library options are gathered here and merged at the end, so that the merge can leave alone
    // what the text has set. The per-stream lists filled by `add` work differently: there the
    // later entry wins, so "-target dvd -s 640x480" keeps 640x480, and the reverse order gives the
    // preset's size.
    std::map<std::string, std::string> codec;
    std::map<std::string, std::string> format;
    auto add = [&](SpecList ParsedOptions::*m, const char* spec, const char* v) {
        (c.p.*m).push_back({spec, v});
    };
    // FILM shares the NTSC sizes and differs from it in frame rate: "film-vcd" gives 352x240 at
    // 24000/1001 with g 18, "pal-vcd" 352x288 at 25 with g 15.
    const bool pal = norm == PAL;
    if (arg == "vcd") {
        add(&ParsedOptions::codecNames, "v", "mpeg1video");
        add(&ParsedOptions::codecNames, "a", "mp2");
        c.p.formatName = "vcd";
        add(&ParsedOptions::frameSizes, "", pal ? "352x288" : "352x240");
        add(&ParsedOptions::frameRates, "", frameRates[norm]);
        codec["g"] = pal ? "15" : "18";
        codec["b:v"] = "1150000";
        codec["maxrate:v"] = "1150000";
        codec["minrate:v"] = "1150000";
        codec["bufsize:v"] = "327680";
        codec["b:a"] = "224000";
        add(&ParsedOptions::sampleRates, "", "44100");
        add(&ParsedOptions::channelCounts, "", "2");
        format["packetsize"] = "2324";
        // The preload set below is in seconds: 39600 ticks of the 90 kHz clock are 0.44.
        format["muxrate"] = "1411200";
        // The first packs hold only padding, so the data starts at SCR 36000 + 3 * 1200.
        c.p.muxPreload = (36000 + 3 * 1200) / 90000.0;
    } else if (arg == "svcd") {
        add(&ParsedOptions::codecNames, "v", "mpeg2video");
        add(&ParsedOptions::codecNames, "a", "mp2");
        c.p.formatName = "svcd";
        add(&ParsedOptions::frameSizes, "", pal ? "480x576" : "480x480");
        add(&ParsedOptions::frameRates, "", frameRates[norm]);
        add(&ParsedOptions::pixelFormats, "", "yuv420p");
        codec["g"] = pal ? "15" : "18";
        codec["b:v"] = "2040000";
        codec["maxrate:v"] = "2516000";
        codec["minrate:v"] = "0";
        codec["bufsize:v"] = "1835008";
        codec["scan_offset"] = "1";
        codec["b:a"] = "224000";
        add(&ParsedOptions::sampleRates, "", "44100");
        format["packetsize"] = "2324";
    } else if (arg == "dvd") {
        add(&ParsedOptions::codecNames, "v", "mpeg2video");
        add(&ParsedOptions::codecNames, "a", "ac3");
        c.p.formatName = "dvd";
        add(&ParsedOptions::frameSizes, "", pal ? "720x576" : "720x480");
        add(&ParsedOptions::frameRates, "", frameRates[norm]);
        add(&ParsedOptions::pixelFormats, "", "yuv420p");
        codec["g"] = pal ? "15" : "18";
        codec["b:v"] = "6000000";
        codec["maxrate:v"] = "9000000";
        codec["minrate:v"] = "0";
        codec["bufsize:v"] = "1835008";
        format["packetsize"] = "2048";
        format["muxrate"] = "10080000";
        codec["b:a"] = "448000";
        add(&ParsedOptions::sampleRates, "", "48000");
    } else if (arg.rfind("dv", 0) == 0) {
        // Reached by any name starting with "dv" other than "dvd", so the test for "dvd" has to
        // stay ahead of this one. The pixel format depends on the name and the norm: yuv422p for
        // "dv50", otherwise yuv420p for PAL and yuv411p for the rest.
        c.p.formatName = "dv";
        add(&ParsedOptions::frameSizes, "", pal ? "720x576" : "720x480");
        add(&ParsedOptions::pixelFormats, "",
            arg.rfind("dv50", 0) == 0 ? "yuv422p" : (pal ? "yuv420p" : "yuv411p"));
        add(&ParsedOptions::frameRates, "", frameRates[norm]);
        add(&ParsedOptions::sampleRates, "", "48000");
        add(&ParsedOptions::channelCounts, "", "2");
    } else {
        c.error = "unknown target: " + arg;
        return false;
    }
    // emplace leaves an existing key alone, so "-b:v 4000000 -target dvd" keeps 4000000. An option
    // after -target is assigned over the preset, so the text's own value holds in either order.
    for (auto& [k, v] : codec) c.p.codecOptions.emplace(k, v);
    for (auto& [k, v] : format) c.p.formatOptions.emplace(k, v);
    return true;
}

}  // namespace

// Results are added to `parsed` as it stands, without clearing it first. On false it may be partly
// filled and should not be used.
bool ParseOptionText(const std::string& text, bool output, const TargetHints& hints,
                     ParsedOptions& parsed, std::string& error) {
    OptionContext c{parsed, hints, error};
    std::vector<std::string> words = SplitOptionWords(text);
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.size() < 2 || word[0] != '-') {
            error = "unexpected word '" + word + "' in the options";
            return false;
        }
        std::string key = word.substr(1);
        // Split at the first colon only: "-metadata:s:a:0" gives the name "metadata" and the
        // specifier "s:a:0".
        auto colon = key.find(':');
        std::string name = key.substr(0, colon);
        std::string spec = colon == std::string::npos ? "" : key.substr(colon + 1);
        const OptionDef* def = nullptr;
        for (const auto& d : Options())
            if (name == d.name) def = &d;
        if (def) {
            if (!(def->flags & (output ? kOut : kIn))) {
                error = "option '" + word + "' cannot be applied to " +
                        (output ? "an output" : "an input");
                return false;
            }
            if (!(def->flags & kRawSpec) && !ValidSpec(spec)) {
                error = "invalid stream specifier in option '" + word + "'";
                return false;
            }
            std::string arg;
            if (def->flags & kArg) {
                if (i + 1 >= words.size()) {
                    error = "missing argument for option '" + word + "'";
                    return false;
                }
                // The next word is taken whatever it looks like, so "-map_chapters -1" works
                // although the argument starts with '-'.
                arg = words[++i];
            }
            if (!def->handle(c, spec, arg)) return false;
            continue;
        }
        // The argument is fetched before it is known to exist, so that an unknown option at the
        // end of the text is reported as unrecognized and not as lacking an argument. Library
        // options always take one.
        std::string arg = i + 1 < words.size() ? words[i + 1] : std::string();
        if (!ValidSpec(spec) || !SetLibraryOption(parsed, key, arg)) {
            error = "unrecognized option '" + word + "'";
            return false;
        }
        if (i + 1 >= words.size()) {
            error = "missing argument for option '" + word + "'";
            return false;
        }
        ++i;
    }
    return true;
}

// "16:9" gives 16/9, and so does "1.7778", the nearest ratio within the limit. Zero and negative
// ratios also end as 0/1, so callers need only test for that one value.
TRatio ToolAspect(const std::string& text) {
    AVRational q{0, 1};
    if (av_parse_ratio(&q, text.c_str(), 255, 0, nullptr) < 0 || q.num <= 0 || q.den <= 0)
        return {};
    return {q.num, q.den};
}

TRatio NearRatio(double value, int max) {
    // av_d2q returns a zero denominator for infinity and NaN; these and negative values become
    // 0/1.
    const AVRational q = av_d2q(value, max);
    return q.den > 0 && q.num >= 0 ? TRatio{q.num, q.den} : TRatio{};
}

// 1920/1080 gives 16/9. A term that is zero or negative gives 0/1 before av_reduce is asked.
TRatio ReducedRatio(int64_t num, int64_t den, int max) {
    TRatio r;
    if (num <= 0 || den <= 0) return r;
    av_reduce(&r.num, &r.den, num, den, max);
    return r;
}

// Copies every pair but those for `key`, then appends the new one, so the replaced key moves to
// the end: "pools=8:a=1" with pools set to 4 gives "a=1:pools=4". Empty pairs are dropped on the
// way. `value` goes in unescaped, so a ':' in it would start another pair.
std::string WithParam(const std::string& params, const std::string& key, const std::string& value) {
    std::string merged;
    size_t start = 0;
    while (start <= params.size()) {
        size_t end = params.find(':', start);
        if (end == std::string::npos) end = params.size();
        const std::string pair = params.substr(start, end - start);
        // The '=' is part of the comparison, so that a longer name that merely starts with `key`
        // is kept.
        if (!pair.empty() && pair.compare(0, key.size() + 1, key + "=") != 0)
            merged += (merged.empty() ? "" : ":") + pair;
        start = end + 1;
    }
    return merged + (merged.empty() ? "" : ":") + key + "=" + value;
}

}  // namespace media
