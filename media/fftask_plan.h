// The checked set-up of one encoder task, made on the caller's thread when a
// task is queued: each input opened once and summarised, the output options
// read, the muxer, streams and encoders chosen the way the ffmpeg tool
// chooses them. A worker runs a plan (fftask.h); nothing here is shared
// between threads after the plan is handed over.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/optiontext.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace media {

struct StreamSummary {
    int index = 0;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    int channels = 0;
    int sampleRate = 0;
    int disposition = 0;
    AVRational timeBase{0, 1};
    AVRational frameRate{0, 1};
    std::string language;  // the stream's tag; empty when it has none
    // Sound whose decoder exists but refuses its parameters (a damaged
    // decoder configuration): it cannot be decoded either.
    bool decoderRefuses = false;
};

struct InputPlan {
    std::string locator;
    int number = 0;  // the input's place in its task, as "-map N:..." counts
    ParsedOptions options;
    std::vector<StreamSummary> streams;
    int64_t durationUs = 0;   // 0 when unknown
    int64_t startTimeUs = 0;  // the file's own start time
    std::string videoFilter;  // this input's own chain in a joined task; empty: the output's
    std::string optionText;   // as the task was given it
};

// The streams of one input that feed the output: those "-map" names, else
// the tool's default choice: the largest picture, the most channels, the
// first subtitles the muxer takes. In a joined task the maps of input N
// pick part N's streams; a part no map names takes the default choice.
struct StreamChoice {
    int video = -1;
    int audio = -1;              // the first of `audios`
    std::vector<int> audios;     // the sound streams, in output order
    std::vector<int> subtitles;  // in output order
    int painted = -1;            // the picture subtitles -filter_complex paints on the video
    std::string error;           // a map that cannot be served
    std::string leftOut;         // a track left out, and why ("the sound (...) was left out: ...")
};

using OptionMap = std::map<std::string, std::string>;

struct OutputPlan {
    // Tracks of the inputs that cannot be converted and were left out, each
    // saying which and why; the rest is converted.
    std::vector<std::string> leftOut;
    std::string path;
    std::string nameSuffix;  // a taken name gets "_(new_n)" before it; empty: the extension
    std::string optionText;  // as the task was given it
    ParsedOptions options;
    const AVOutputFormat* format = nullptr;
    bool video = false;
    bool videoCopy = false;  // the picture is a cover picture, copied as it is
    bool audio = false;
    // Per sound stream of the output, in order: whether its packets are
    // copied unchanged (-c:a:N copy) rather than encoded with audioCodec.
    std::vector<bool> audioCopy;
    int subtitles = 0;      // subtitle streams of the output
    int sideSubtitles = 0;  // of them, the last ones, from the side inputs
    bool subtitleCopy = false;
    int subtitleProps = 0;                   // text or bitmap kind a source stream must have; 0 any
    const AVCodec* subtitleCodec = nullptr;  // when not copied
    // Per subtitle stream of a joined task's parts: the language of the
    // first part that has it, for a track the first part lacks.
    std::vector<std::string> subtitleLanguages;
    const AVCodec* videoCodec = nullptr;
    const AVCodec* audioCodec = nullptr;  // of the encoded sound streams; null when all are copied
    AVRational frameRate{0, 0};           // -r; 0/0: the source's
    int width = 0;                        // -s
    int height = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int sampleRate = 0;              // -ar
    int channels = 0;                // -ac
    std::vector<int> audioChannels;  // per sound stream: -ac:a:N, else -ac
    // A joined task's first sound, which the silence of the parts before
    // it takes; 0 when the first part has sound or none has.
    int firstSoundRate = 0, firstSoundChannels = 0;
    double videoQuality = -1;  // -q:v
    double audioQuality = -1;
    AVRational aspect{0, 0};  // -aspect, display aspect
    uint32_t videoTag = 0;
    uint32_t audioTag = 0;
    std::string videoFilter;  // -vf
    std::string audioFilter;  // -filter:a
    // -pass of the picture (1 first, 2 second, 3 both; 0 one pass) and the
    // log the passes share: the encoder writes it itself (libx264, through
    // its "stats" option) or the task writes and reads it (passLogOwn).
    int videoPass = 0;
    std::string passLogPath;
    bool passLogOwn = false;
    OptionMap videoCodecOptions;  // encoder options for each stream, filtered as the tool does
    OptionMap audioCodecOptions;
};

struct TaskPlan {
    std::vector<InputPlan> inputs;  // the parts, joined one after the other
    // A task that does not join takes only what -map names from its later
    // inputs, as the tool does: subtitle files beside the first.
    std::vector<InputPlan> sideInputs;
    OutputPlan output;
    bool outputSet = false;
    bool videoInputHook = false;
    bool videoOutputHook = false;
    bool segmentsAllowed = true;  // its pictures may be encoded as spans side by side
    bool resume = false;          // a long output goes on from the spans an earlier run left
};

// Opens and summarises one input with its option text.
bool PlanInput(const std::string& locator, const std::string& optionText, InputPlan& plan,
               std::string& error);

// Reads the output option text against the task's inputs and checks that
// the output can be made (muxer, encoders, option values, folder).
bool PlanOutput(const std::vector<InputPlan>& inputs, const std::string& path,
                const std::string& optionText, OutputPlan& plan, std::string& error,
                const std::vector<InputPlan>& sideInputs = {});

StreamChoice ChooseStreams(const std::vector<StreamSummary>& streams, int inputNumber,
                           const ParsedOptions& input, const OutputPlan& output);

// 'v', 'a', 's' as stream specifiers name the types; 'd' for the others.
char StreamTypeLetter(AVMediaType type);

// Whether a joined task's maps name input `inputNumber`.
bool MapsName(const ParsedOptions& output, int inputNumber);

// The codec options of `options` that apply to a stream of `type` for
// `codec`, keys stripped of specifiers and type prefixes, as the tool's
// filter_codec_opts does. `encoding` picks encoder or decoder options.
OptionMap FilterCodecOptions(const OptionMap& options, AVMediaType type, const AVCodec* codec,
                             bool encoding);

// The part of a task's duration one input gives: its length after -ss, cut
// by its -t; microseconds, 0 when unknown.
int64_t InputSpan(const InputPlan& input);

}  // namespace media
