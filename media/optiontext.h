// Option text as the ffmpeg command-line tool reads it: words split at
// blanks, double quotes group, and each option with the tool's meaning.
// Parsing only checks names and the form of values; the values themselves
// reach libav when a task is set up (fftask_plan) or run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace media {

// "-vf \"scale=1:2, pad\" -t 3" -> {"-vf", "scale=1:2, pad", "-t", "3"}.
std::vector<std::string> SplitOptionWords(const std::string& text);

// One value of a per-stream option ("-c:v x"): the stream specifier
// ("", "v", "a", "s", or one of those with a place: "a:1") and the value.
// The last matching one wins.
struct SpecValue {
    std::string spec;
    std::string value;
};
using SpecList = std::vector<SpecValue>;

// The value of `list` that applies to the `nth` output stream of `type`
// ('v', 'a', 's'; counted from 0 among the streams of that type).
std::optional<std::string> MatchSpec(const SpecList& list, char type, int nth = 0);

// Whether a stream specifier applies to the `nth` output stream of `type`.
bool SpecMatches(const std::string& spec, char type, int nth = 0);

// One "-map" of the output: input `input`'s streams of `type` ('v', 'a',
// 's'; 0 any), the `index`th of them (-1 all); "?" makes a missing one no
// error. "-map 0:2" is {0, 0, 2}, "-map 0:a:1" {0, 'a', 1}, "-map 0:s" {0, 's', -1}.
struct StreamMap {
    int input = 0;
    char type = 0;
    int index = -1;
    bool optional = false;
};

// An output stream specifier of "-metadata:s:a:0" or "-disposition:s:1":
// streams of `type` (0 any), the `index`th of them (-1 all).
struct OutputStreamSpec {
    char type = 0;
    int index = -1;
};

// "-metadata[:s:SPEC] key=value": on the file (`stream` unset) or on the
// output streams the specifier picks. An empty value removes the key.
struct MetadataValue {
    std::optional<OutputStreamSpec> stream;
    std::string key;
    std::string value;
};

struct DispositionValue {
    OutputStreamSpec stream;
    std::string flags;  // "default", "default+forced", "0", "+forced", "-default"
};

// "-filter_complex \"[0:v][0:s:1]overlay=eof_action=pass,CHAIN\"": input 0's
// picture with its second subtitle stream painted on as the tool paints
// picture subtitles (a canvas of the stream's size, or the picture's,
// overlaid at the top left), then CHAIN as "-vf" would give it. The one
// graph form the encoder reads; its output is the output's picture.
struct SubtitleOverlay {
    int input = 0;
    int subtitle = 0;     // among the input's subtitle streams
    std::string overlay;  // "overlay=eof_action=pass"
    std::string chain;    // what follows the overlay; may be empty
};

// What one input's or the output's option text asks for.
struct ParsedOptions {
    bool videoDisabled = false;                  // -vn
    bool audioDisabled = false;                  // -an
    bool subtitleDisabled = false;               // -sn
    std::optional<int64_t> startUs;              // -ss
    std::optional<int64_t> durationUs;           // -t
    std::string formatName;                      // -f
    std::string target;                          // -target as given, for messages
    int audioVolume = 256;                       // -vol, 256 = unchanged
    double muxPreload = 0;                       // set by -target vcd
    SpecList codecNames;                         // -c, -c:v, -c:a, -c:s, -vcodec ...
    SpecList frameRates;                         // -r
    SpecList fpsModes;                           // -fps_mode: "auto", "cfr", "vfr", "passthrough"
    SpecList frameSizes;                         // -s
    SpecList pixelFormats;                       // -pix_fmt
    SpecList sampleRates;                        // -ar
    SpecList channelCounts;                      // -ac
    SpecList qscales;                            // -q, -qscale (video)
    SpecList aspects;                            // -aspect
    SpecList tags;                               // -tag
    SpecList filters;                            // -filter, -vf
    std::vector<StreamMap> maps;                 // -map; empty: the tool's own choice
    std::vector<MetadataValue> metadata;         // -metadata
    std::vector<DispositionValue> dispositions;  // -disposition
    std::optional<int> mapChapters;              // -map_chapters: the input, -1 none
    std::optional<SubtitleOverlay> overlay;      // -filter_complex
    SpecList passes;                             // -pass: 1 first, 2 second, 3 both
    SpecList passLogFiles;                       // -passlogfile: prefix of the pass log
    // Library options by name, as the tool keeps them: keys may carry a
    // stream specifier ("b:v") or a type prefix ("vstrict").
    std::map<std::string, std::string> codecOptions;
    std::map<std::string, std::string> formatOptions;
    std::map<std::string, std::string> scaleOptions;
    std::map<std::string, std::string> resampleOptions;
};

// The norm a "-target" without prefix falls back to, found from the input
// the way the tool does; 0 none, 1 PAL, 2 NTSC.
struct TargetHints {
    int normFromTimeBase = 0;   // the tool's own peek at the time base
    int normFromFrameRate = 0;  // our fallback from the frame rate
};

// Ratios as the tool and libavutil reduce them.
struct TRatio {
    int num = 0;
    int den = 1;
    bool operator==(const TRatio&) const = default;
};
// What "-aspect `text`" sets in the tool (a number or "w:h", both kept to
// terms of at most 255); 0/1 when the text is no ratio.
TRatio ToolAspect(const std::string& text);
// The nearest ratio to `value` whose terms are at most `max`.
TRatio NearRatio(double value, int max);
// num/den in lowest terms, or the nearest ratio whose terms are at most `max`.
TRatio ReducedRatio(int64_t num, int64_t den, int max);
// Whether the `nth` output stream of `type` (counted from 0 among streams
// of that type; `position` among all) matches `spec`.
bool OutputSpecMatches(const OutputStreamSpec& spec, char type, int nth, int position);

// The flag set a "-disposition" value gives a stream that had `current`
// ("default+forced" sets, "+forced" adds, "-default" takes away, "0" clears);
// false when a name is not a disposition.
bool ApplyDispositionFlags(const std::string& flags, int current, int& result);

// Parses option text for an input (`output` false) or the output. Returns
// false with `error` set ("unrecognized option '-foo'") on a bad option.
bool ParseOptionText(const std::string& text, bool output, const TargetHints& hints,
                     ParsedOptions& parsed, std::string& error);

// A ':'-separated parameter list ("a=1:pools=8", as x265's or SVT-AV1's)
// with `key`=`value`, replacing a key of that name already there.
std::string WithParam(const std::string& params, const std::string& key, const std::string& value);

}  // namespace media
