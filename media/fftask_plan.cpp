/*
 * Turns option texts and the facts read from the inputs into a plan for one output, so that a bad
 * option or an impossible conversion is reported before encoding begins. PlanInput opens an input
 * and records its length, start and streams. PlanOutput then works from those records alone and
 * fills the OutputPlan in steps: format, streams with their encoders, typed values, codec options,
 * output folder. Each step reads what earlier ones left in the plan, so their order matters, and
 * the first that fails ends the planning with its text in `error`.
 */
#include "media/fftask_plan.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "media/avlibs.h"
#include "media/avowners.h"
#include "media/encryption.h"
#include "media/fftask_source.h"
#include "media/streamfacts.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

namespace fs = std::filesystem;

namespace media {
namespace {

// Whether the stream's decoder exists but will not open with its
// parameters, as a damaged decoder configuration makes it.
bool DecoderRefuses(const AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    // A missing decoder is not a refusal: Decodable tests for that case itself.
    if (!codec) return false;
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return true;
    ctx->pkt_timebase = st->time_base;
    return avcodec_open2(ctx.get(), codec, nullptr) < 0;
}

// PlanInput tries to open decoders for sound only, so for other types this tells no more than that
// a decoder exists.
bool Decodable(const StreamSummary& s) {
    return avcodec_find_decoder(s.codecId) && !s.decoderRefuses;
}

int TypeFlag(AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            return AV_OPT_FLAG_VIDEO_PARAM;
        case AVMEDIA_TYPE_AUDIO:
            return AV_OPT_FLAG_AUDIO_PARAM;
        case AVMEDIA_TYPE_SUBTITLE:
            return AV_OPT_FLAG_SUBTITLE_PARAM;
        // av_opt_find wants all the given flags set on an option, so 0 adds no condition on the
        // type.
        default:
            return 0;
    }
}

const AVOption* Find(const AVClass* cls, const std::string& name, int flags) {
    // With AV_OPT_SEARCH_FAKE_OBJ the search needs no real object, just the address of a class
    // pointer, which this local supplies.
    const AVClass* holder = cls;
    return av_opt_find(&holder, name.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ);
}

// The norm the tool would assume for "-target dvd": from the time base of
// the first video stream that gives one; ours also looks at its frame rate.
TargetHints HintsFrom(const std::vector<InputPlan>& inputs) {
    TargetHints hints;
    for (const auto& in : inputs) {
        for (const auto& s : in.streams) {
            if (s.type != AVMEDIA_TYPE_VIDEO) continue;
            if (!hints.normFromTimeBase && s.timeBase.num > 0) {
                // Frames per 1000 seconds, cut to a whole number: a time base of 1001/30000 gives
                // 30000000 / 1001 = 29970. One of 1/90000 gives 90000000, matches nothing, and
                // leaves the hint to the next video stream.
                int64_t fr = s.timeBase.den * 1000LL / s.timeBase.num;
                if (fr == 25000) hints.normFromTimeBase = 1;
                if (fr == 29970 || fr == 23976) hints.normFromTimeBase = 2;
            }
            // Found independently of the hint above, so the two may come from different streams. 1
            // stands for the 25 and 50 rates, 2 for the 24, 30 and 60 family.
            if (!hints.normFromFrameRate && s.frameRate.num > 0 && s.frameRate.den > 0) {
                double r = av_q2d(s.frameRate);
                if (std::fabs(r - 25) < 0.01 || std::fabs(r - 50) < 0.01)
                    hints.normFromFrameRate = 1;
                if (std::fabs(r - 29.97) < 0.01 || std::fabs(r - 23.976) < 0.01 ||
                    std::fabs(r - 59.94) < 0.01 || std::fabs(r - 30) < 0.01 ||
                    std::fabs(r - 24) < 0.01)
                    hints.normFromFrameRate = 2;
            }
        }
    }
    return hints;
}

bool ParseInt(const std::string& text, int& value) {
    char* end = nullptr;
    // strtol reports overflow only through errno and does not clear it, so an older error would
    // make a good number fail.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number from 0 to INT32_MAX: "12k" stops at the k and is refused. On
    // failure `value` keeps what it had.
    if (text.empty() || *end || errno || v < 0 || v > INT32_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

uint32_t ParseTag(const std::string& text) {
    char* end = nullptr;
    // Base 0 also takes hexadecimal, so "0x31637661" is used as the number it is. "avc1" is not a
    // number and goes on to be packed below, first letter in the lowest byte, which gives the same
    // value.
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (!text.empty() && !*end) return static_cast<uint32_t>(v);
    // Texts under four letters are filled up with zero bytes, longer ones are cut.
    char t[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < text.size(); ++i) t[i] = text[i];
    return MKTAG(t[0], t[1], t[2], t[3]);
}

// The encoder of the output stream of `type`, as the tool's choose_encoder.
bool ChooseEncoder(const ParsedOptions& o, const std::string& path, const AVOutputFormat* format,
                   AVMediaType type, const AVCodec*& codec, bool& copy, std::string& error,
                   int nth = 0) {
    // Cleared first because callers read the pair: after a copy `codec` is null and `copy` true,
    // which is how PlanStreams tells copied tracks from encoded ones.
    codec = nullptr;
    copy = false;
    auto name = MatchSpec(o.codecNames, StreamTypeLetter(type), nth);
    if (!name) {
        // With no name given, the format and the path's extension decide the codec, and any
        // encoder the library has for it will do.
        AVCodecID id = av_guess_codec(format, nullptr, path.c_str(), nullptr, type);
        codec = avcodec_find_encoder(id);
        if (!codec) {
            error = std::string("encoder: no encoder for the default ") +
                    av_get_media_type_string(type) + " codec of format " + format->name;
            return false;
        }
        return true;
    }
    if (*name == "copy") {
        copy = true;
        return true;
    }
    codec = avcodec_find_encoder_by_name(name->c_str());
    if (!codec) {
        // The name may be a codec's instead of an encoder's: "h264" is found through its
        // descriptor, and the library's default encoder for it is taken.
        const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name->c_str());
        if (d) codec = avcodec_find_encoder(d->id);
    }
    if (!codec) {
        error = "encoder: unknown encoder '" + *name + "'";
        return false;
    }
    if (codec->type != type) {
        error = "encoder: invalid encoder type '" + *name + "'";
        return false;
    }
    return true;
}

// Tries the options on a scratch context of the codec, so a wrong value
// shows when the task is queued rather than when it runs.
bool CheckCodecOptions(const AVCodec* codec, const OptionMap& options, std::string& error) {
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    // Without a scratch context there is nothing to try the values on, so they pass here.
    if (!ctx) return true;
    for (const auto& [k, v] : options) {
        // The search has to include children, because options such as libx264's crf belong to the
        // codec's private part and not to the context itself.
        int ret = av_opt_set(ctx.get(), k.c_str(), v.c_str(), AV_OPT_SEARCH_CHILDREN);
        if (ret < 0) {
            error = "encoder: invalid value '" + v + "' for option '" + k + "' of " + codec->name +
                    " (" + AvErrorText(ret) + ")";
            return false;
        }
    }
    return true;
}

bool CheckFilter(const std::string& chain, AVMediaType type, std::string& error) {
    if (chain.empty()) return true;
    FilterGraphPtr graph(avfilter_graph_alloc());
    AVFilterInOut* inputs = nullptr;
    AVFilterInOut* outputs = nullptr;
    int ret = avfilter_graph_parse2(graph.get(), chain.c_str(), &inputs, &outputs);
    // Both lists get their owners before `ret` is looked at, so each return below frees them. The
    // raw pointers stay usable while the owners are in scope.
    FilterInOutPtr in(inputs), out(outputs);
    if (ret < 0) {
        error = ComponentError("filter", ret) + " in '" + chain + "'";
        return false;
    }
    auto count = [](AVFilterInOut* p) {
        int n = 0;
        for (; p; p = p->next) ++n;
        return n;
    };
    // Pads left unconnected are the chain's ends. "scale=640:360" leaves one on each side, while
    // "split" leaves two outputs and is refused.
    if (count(inputs) != 1 || count(outputs) != 1) {
        error = "filter: '" + chain + "' must have one input and one output";
        return false;
    }
    // Must follow the count, since `inputs` is null for a chain with no open input.
    if (avfilter_pad_get_type(inputs->filter_ctx->input_pads, inputs->pad_idx) != type) {
        error = "filter: '" + chain + "' does not take " + av_get_media_type_string(type);
        return false;
    }
    return true;
}

// -pass and -passlogfile as the tool reads them: the log of the picture
// (output stream 0) is "<prefix>-0.log"; libx264 keeps it itself, any other
// encoder gets it as stats_in and fills it from stats_out.
bool PlanPasses(const ParsedOptions& o, OutputPlan& plan, std::string& error) {
    // Needs videoCodec chosen and videoCodecOptions already filtered, since the flags and the
    // log's name are added to that map.
    auto pass = MatchSpec(o.passes, 'v');
    if (!pass) return true;
    // The number is read as two bits: 1 writes the log, 2 reads it, 3 does both.
    if (!ParseInt(*pass, plan.videoPass) || plan.videoPass < 1 || plan.videoPass > 3) {
        error = "encoder: invalid pass number: " + *pass;
        return false;
    }
    plan.passLogPath = MatchSpec(o.passLogFiles, 'v').value_or("ffmpeg2pass") + "-0.log";
    // Flags the user gave are kept and extended: "+cgop" becomes "+cgop+pass1". With none given
    // the map makes an empty entry to start from.
    std::string& flags = plan.videoCodecOptions["flags"];
    if (plan.videoPass & 1) flags += "+pass1";
    if (plan.videoPass & 2) flags += "+pass2";
    if (std::strcmp(plan.videoCodec->name, "libx264") == 0) {
        // emplace leaves a "stats" value from the user's own options in place.
        plan.videoCodecOptions.emplace("stats", plan.passLogPath);
        return true;
    }
    plan.passLogOwn = true;
    // Only a pass that reads the log needs it to exist; pass 1 alone has still to write it.
    if ((plan.videoPass & 2) && access(plan.passLogPath.c_str(), R_OK) != 0) {
        error = "encoder: cannot read the log file '" + plan.passLogPath + "' for pass-2 encoding";
        return false;
    }
    return true;
}

}  // namespace

int64_t InputSpan(const InputPlan& input) {
    // A span of 0 means the length is unknown, and callers test for it. A 60 s input with -ss 10
    // spans 50 s; -t 20 cuts that to 20 s and -t 90 leaves it. When the span is unknown, -t alone
    // gives it.
    int64_t span = input.durationUs > 0 ? input.durationUs - input.options.startUs.value_or(0) : 0;
    if (span < 0) span = 0;
    if (input.options.durationUs && (span == 0 || *input.options.durationUs < span))
        span = *input.options.durationUs;
    return span;
}

bool PlanInput(const std::string& locator, const std::string& optionText, InputPlan& plan,
               std::string& error) {
    InitLibraries();
    // A plan used before must not keep streams or options of its last input, as the streams below
    // are appended.
    plan = InputPlan{};
    plan.locator = locator;
    plan.optionText = optionText;
    if (!ParseOptionText(optionText, false, TargetHints{}, plan.options, error)) {
        error = "input: " + error;
        return false;
    }
    DictPtr formatOptions;
    for (const auto& [k, v] : plan.options.formatOptions)
        av_dict_set(DictSlot(formatOptions), k.c_str(), v.c_str(), 0);
    // No callback function is set, so nothing can interrupt the opening from here.
    AVIOInterruptCB none{nullptr, nullptr};
    auto source =
        OpenInputSource(locator, plan.options.formatName, DictSlot(formatOptions), none, error);
    if (!source) return false;
    AVFormatContext* fmt = source->Format();
    // Both calls come before the duration is read below, so a length they change reaches the plan.
    MendFragmentedMovieLength(fmt, locator);
    MendJumpingClockLength(fmt, locator);
    // An unknown duration is a negative value in the library; it becomes 0, which InputSpan takes
    // as unknown.
    plan.durationUs = fmt->duration > 0 ? fmt->duration : 0;
    plan.startTimeUs = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time : 0;
    // Every stream gets a summary, also those of no use for an output, so that position i in
    // plan.streams is stream i of the file. Later steps index the vector by stream number.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* st = fmt->streams[i];
        StreamSummary s;
        s.index = static_cast<int>(i);
        s.type = st->codecpar->codec_type;
        s.codecId = st->codecpar->codec_id;
        s.width = st->codecpar->width;
        s.height = st->codecpar->height;
        s.channels = st->codecpar->ch_layout.nb_channels;
        s.sampleRate = st->codecpar->sample_rate;
        s.disposition = st->disposition;
        s.timeBase = st->time_base;
        s.frameRate = av_guess_frame_rate(fmt, st, nullptr);
        if (const AVDictionaryEntry* l = av_dict_get(st->metadata, "language", nullptr, 0))
            s.language = l->value;
        // Opening a decoder costs time, and the answer is needed only for choosing among sound
        // tracks.
        if (s.type == AVMEDIA_TYPE_AUDIO) s.decoderRefuses = DecoderRefuses(st);
        plan.streams.push_back(s);
    }
    // Scrambled pictures and sound would decode to noise and end "done".
    if (HoldsEncryptedStreams(fmt)) {
        // The message names the file without its folders: "/films/a.vob" is shown as "a.vob".
        const size_t slash = locator.find_last_of('/');
        error = "input: " + (slash == std::string::npos ? locator : locator.substr(slash + 1)) +
                " " + kEncryptedText;
        return false;
    }
    return true;
}

char StreamTypeLetter(AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            return 'v';
        case AVMEDIA_TYPE_AUDIO:
            return 'a';
        case AVMEDIA_TYPE_SUBTITLE:
            return 's';
        default:
            // Data, attachments and unknown types all share this letter.
            return 'd';
    }
}

bool MapsName(const ParsedOptions& output, int inputNumber) {
    // Decided for each input by itself: one that no map names keeps its default streams, even when
    // maps name another input.
    for (const auto& m : output.maps)
        if (m.input == inputNumber) return true;
    return false;
}

namespace {

std::string MapText(const StreamMap& m) {
    // Rebuilds the map for messages: input 0, type s, index 1 gives "0:s:1". A type of 0 and a
    // negative index mean no restriction and are left out.
    std::string text = std::to_string(m.input);
    if (m.type) text += std::string(":") + m.type;
    if (m.index >= 0) text += ":" + std::to_string(m.index);
    return text;
}

// The streams the maps of input `inputNumber` name, in map order.
StreamChoice MappedStreams(const std::vector<StreamSummary>& streams, int inputNumber,
                           const ParsedOptions& input, const ParsedOptions& o) {
    StreamChoice choice;
    auto fail = [&choice](const std::string& text) {
        // Matching goes on after an error, so the first text is kept as the one reported.
        if (choice.error.empty()) choice.error = text;
    };
    for (const auto& m : o.maps) {
        if (m.input != inputNumber) continue;
        int nth = 0;
        bool matched = false;
        for (const auto& s : streams) {
            const char type = StreamTypeLetter(s.type);
            if (m.type && type != m.type) continue;
            // With a type the index counts streams of that type, without one it is the file's own
            // number: "0:a:1" is the second sound track, "0:1" is stream 1. nth moves on before
            // the index is compared, so it counts every stream of the type.
            const int at = m.type ? nth++ : s.index;
            if (m.index >= 0 && at != m.index) continue;
            // Set before the switched-off types are looked at, so that a map of a type dropped by
            // -vn is not reported as matching nothing.
            matched = true;
            // As the tool: a type switched off (-vn, -an, -sn) drops mapped streams too.
            if (type == 'v' && !o.videoDisabled && !input.videoDisabled) {
                // Naming one video stream twice is harmless; two different ones are an error,
                // which a bare "0:v" can cause when the file also has a cover picture.
                if (choice.video >= 0 && choice.video != s.index)
                    fail("encoder: -map: an output takes one video stream");
                choice.video = s.index;
            } else if (type == 'a' && !o.audioDisabled && !input.audioDisabled) {
                // A track named by two maps, say "0:a" and "0:a:0", is taken once, at the place of
                // its first mention.
                if (std::find(choice.audios.begin(), choice.audios.end(), s.index) ==
                    choice.audios.end())
                    choice.audios.push_back(s.index);
                // The single choice follows the list's head, for code that handles one track only.
                choice.audio = choice.audios.front();
            } else if (type == 's' && !o.subtitleDisabled && !input.subtitleDisabled) {
                if (std::find(choice.subtitles.begin(), choice.subtitles.end(), s.index) ==
                    choice.subtitles.end())
                    choice.subtitles.push_back(s.index);
            } else if (type == 'd' && m.index >= 0) {
                // Only a map with an index asks for a data stream by intent; one swept up by a
                // broad map such as "0" is passed over silently.
                fail("encoder: -map " + MapText(m) +
                     ": only video, audio and subtitle streams "
                     "can be mapped");
            }
        }
        if (!matched && !m.optional)
            fail("encoder: stream map '" + MapText(m) + "' matches no streams");
    }
    return choice;
}

StreamChoice DefaultStreams(const std::vector<StreamSummary>& streams, int inputNumber,
                            const ParsedOptions& input, const OutputPlan& output) {
    if (MapsName(output.options, inputNumber))
        return MappedStreams(streams, inputNumber, input, output.options);
    StreamChoice choice;
    if (output.video && !input.videoDisabled) {
        // Starting at 0 with a strict comparison, the first of equal streams wins and one without
        // a size or default mark is not taken.
        int64_t best = 0;
        for (const auto& s : streams) {
            if (s.type != AVMEDIA_TYPE_VIDEO) continue;
            // The default mark is worth 5000000 pixels: a marked 1280x720 scores 5921600 and beats
            // an unmarked 1920x1080 at 2073600, but not 3840x2160 at 8294400.
            int64_t area =
                int64_t(s.width) * s.height + 5000000 * !!(s.disposition & AV_DISPOSITION_DEFAULT);
            // A cover picture counts as one pixel, even when marked default, so it is taken only
            // when there is no real video.
            if (s.disposition & AV_DISPOSITION_ATTACHED_PIC) area = 1;
            if (area > best) best = area, choice.video = s.index;
        }
    }
    if (output.audio && !input.audioDisabled) {
        int64_t best = 0;
        for (const auto& s : streams) {
            if (s.type != AVMEDIA_TYPE_AUDIO) continue;
            // A track that can be decoded before one that cannot.
            int64_t score = s.channels + 5000000 * !!(s.disposition & AV_DISPOSITION_DEFAULT) +
                            100000000 * Decodable(s);
            // The terms rank decodable, then default, then channels: a decodable stereo track
            // scores 100000002, a default six-channel one without a decoder 5000006. If none can
            // be decoded the best is still chosen, and ChooseStreams then reports it as left out.
            if (score > best) best = score, choice.audio = s.index;
        }
        if (choice.audio >= 0) choice.audios.push_back(choice.audio);
    }
    if (output.subtitles > 0 && !input.subtitleDisabled) {
        for (const auto& s : streams) {
            if (s.type != AVMEDIA_TYPE_SUBTITLE) continue;
            const AVCodecDescriptor* d = avcodec_descriptor_get(s.codecId);
            int props = d ? d->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB) : 0;
            // As the tool: any stream when a codec was named, else one of the
            // muxer's kind (or one of no kind, such as teletext).
            if (!output.subtitleProps || (props & output.subtitleProps) || !props) {
                // One track is enough by default; further ones need maps.
                choice.subtitles.push_back(s.index);
                break;
            }
        }
    }
    return choice;
}

// The streams "[I:v][I:s:K]overlay" takes: the input's first picture,
// which becomes the output's, and its K-th subtitles, which must be
// pictures the library decodes.
void PaintedStreams(const std::vector<StreamSummary>& streams, const SubtitleOverlay& overlay,
                    StreamChoice& choice) {
    int video = -1, nth = 0;
    for (const auto& s : streams) {
        if (s.type == AVMEDIA_TYPE_VIDEO && video < 0) video = s.index;
        // nth counts subtitle streams only, from 0, so an overlay.subtitle of 1 means the second
        // one, wherever it lies in the file.
        if (s.type == AVMEDIA_TYPE_SUBTITLE && nth++ == overlay.subtitle) choice.painted = s.index;
    }
    const std::string input = std::to_string(overlay.input);
    if (video < 0) {
        choice.error = "encoder: -filter_complex: [" + input + ":v] matches no streams";
        return;
    }
    if (choice.painted < 0) {
        choice.error = "encoder: -filter_complex: [" + input +
                       ":s:" + std::to_string(overlay.subtitle) + "] matches no streams";
        return;
    }
    // Indexing by stream number works because PlanInput keeps a summary for every stream in file
    // order.
    const AVCodecID codec = streams[size_t(choice.painted)].codecId;
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec);
    if (!d || !(d->props & AV_CODEC_PROP_BITMAP_SUB) || !avcodec_find_decoder(codec)) {
        choice.error = std::string(
                           "encoder: -filter_complex: overlay paints picture subtitles, "
                           "not ") +
                       avcodec_get_name(codec);
        return;
    }
    // Set last, when both streams are known to fit. It replaces the stream chosen by maps or by
    // size, which need not be the file's first.
    choice.video = video;
}

}  // namespace

StreamChoice ChooseStreams(const std::vector<StreamSummary>& streams, int inputNumber,
                           const ParsedOptions& input, const OutputPlan& output) {
    StreamChoice choice = DefaultStreams(streams, inputNumber, input, output);
    // Sound no decoder reads (32-bit float PCM in MP4, a track without a
    // sample description) is left out; the pictures are still converted.
    for (const auto& s : streams) {
        // With no sound chosen the value is -1, which is no stream's index, so the loop does
        // nothing.
        if (s.index != choice.audio || Decodable(s)) continue;
        const AVCodecDescriptor* d = avcodec_descriptor_get(s.codecId);
        choice.leftOut = "the sound (stream " + std::to_string(s.index) + ", " +
                         (d && s.codecId != AV_CODEC_ID_NONE ? d->name : "of an unknown kind") +
                         ") was left out: it cannot be decoded";
        choice.audio = -1;
    }
    const auto& overlay = output.options.overlay;
    // Runs after the normal choice because it overrides the picture. An earlier error is kept, and
    // -vn on the input switches the painting off as well.
    if (choice.error.empty() && overlay && overlay->input == inputNumber && !input.videoDisabled)
        PaintedStreams(streams, *overlay, choice);
    return choice;
}

OptionMap FilterCodecOptions(const OptionMap& options, AVMediaType type, const AVCodec* codec,
                             bool encoding) {
    OptionMap result;
    // An option must carry both the direction and the type flag, so a decoding option does not
    // reach an encoder.
    int flags =
        (encoding ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM) | TypeFlag(type);
    char prefix = StreamTypeLetter(type);
    for (const auto& [key, value] : options) {
        // "b:v" splits into the name "b" and the specifier "v", and so is kept for video and
        // skipped for sound. A key without a colon is tried for each type.
        auto colon = key.find(':');
        std::string name = key.substr(0, colon);
        if (colon != std::string::npos && !SpecMatches(key.substr(colon + 1), prefix)) continue;
        // Kept when the generic context or this codec's own options know it, or unchecked when no
        // codec is known. Otherwise a leading type letter is tried as a prefix: for video "vb"
        // becomes "b". Anything else is dropped without an error, since it may be meant for
        // another codec.
        if (Find(avcodec_get_class(), name, flags) || !codec ||
            (codec->priv_class && Find(codec->priv_class, name, flags)))
            result[name] = value;
        else if (name[0] == prefix && Find(avcodec_get_class(), name.substr(1), flags))
            result[name.substr(1)] = value;
    }
    return result;
}

namespace {

bool PlanFormat(const std::string& path, OutputPlan& plan, std::string& error) {
    const ParsedOptions& o = plan.options;
    // A format named by the options wins over the path's extension, which is used only when none
    // is named.
    if (!o.formatName.empty()) {
        plan.format = av_guess_format(o.formatName.c_str(), nullptr, nullptr);
        if (!plan.format) {
            error = "muxer: requested output format '" + o.formatName + "' is not known";
            return false;
        }
    } else {
        plan.format = av_guess_format(nullptr, path.c_str(), nullptr);
        if (!plan.format) {
            error = "muxer: unable to find a suitable output format for '" + path + "'";
            return false;
        }
    }
    return true;
}

// Whether the output has sound: when a joined input that the output's -t
// still reaches has some. The parts before it get silence.
bool SoundReached(const std::vector<InputPlan>& inputs, const std::vector<StreamChoice>& choices,
                  const ParsedOptions& o) {
    int64_t offset = 0;  // output time where input i starts
    bool known = true;   // an unknown length may reach anywhere
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Three parts of 60 s with -t 90 start at 0, 60 and 120 s, so the third cannot give sound.
        // The first part is not tested, and once a length is unknown the limit no longer rules any
        // part out.
        if (i > 0 && known && o.durationUs && offset >= *o.durationUs) return false;
        if (choices[i].audio >= 0) return true;
        int64_t span = InputSpan(inputs[i]);
        // Stays false once it is, since every later offset rests on the missing length.
        known = known && span > 0;
        // The output's -ss takes its time from the first input alone.
        if (i == 0) span = std::max<int64_t>(span - o.startUs.value_or(0), 0);
        offset += span;
    }
    return false;
}

// Streams and their encoders.
namespace {

// Copied tracks of a joined task that cannot all be copied: one only a
// later part has (the header, written before that part opens, could not
// describe it), or a later part's of another codec than the track's (its
// packets would not fit the track). When every part's chosen tracks are
// text that can be decoded, the encoder of the first codec the tracks are
// described with, if the output takes it; else null.
const AVCodec* JoinedTextEncoder(const std::vector<InputPlan>& inputs,
                                 const std::vector<StreamChoice>& choices,
                                 const AVOutputFormat* format) {
    std::vector<AVCodecID> described;  // per output track: the first part's codec that has it
    bool needed = false;
    for (size_t i = 0; i < choices.size(); ++i) {
        for (size_t j = 0; j < choices[i].subtitles.size(); ++j) {
            const AVCodecID id = inputs[i].streams[size_t(choices[i].subtitles[j])].codecId;
            const AVCodecDescriptor* d = avcodec_descriptor_get(id);
            // One track that is not decodable text rules out converting them all, and the caller
            // then leaves the copying as it was.
            if (!d || !(d->props & AV_CODEC_PROP_TEXT_SUB) || !avcodec_find_decoder(id))
                return nullptr;
            // A track number not met before is described by the part that brings it. If that is
            // not the first part, as when part 0 has one track and part 1 two, the header cannot
            // describe it and conversion is needed.
            if (j >= described.size()) {
                described.push_back(id);
                needed = needed || i > 0;
            } else if (described[j] != id) {
                needed = true;
            }
        }
    }
    if (!needed || described.empty()) return nullptr;
    const AVCodec* encoder = avcodec_find_encoder(described[0]);
    // 1 is a definite yes; 0 and the negative answer for "not known" both count as no.
    if (!encoder || avformat_query_codec(format, described[0], FF_COMPLIANCE_NORMAL) != 1)
        return nullptr;
    return encoder;
}

}  // namespace

bool PlanStreams(const std::vector<InputPlan>& inputs, const std::vector<InputPlan>& side,
                 const std::string& path, OutputPlan& plan, std::string& error) {
    const ParsedOptions& o = plan.options;
    // Streams, as the tool maps them by default from the first input.
    const AVOutputFormat* f = plan.format;
    // For now these two mean that the output wants the type and its format has a codec for it.
    // ChooseStreams reads them so; further down they are replaced by whether such streams were
    // found.
    plan.video = !o.videoDisabled && av_guess_codec(f, nullptr, path.c_str(), nullptr,
                                                    AVMEDIA_TYPE_VIDEO) != AV_CODEC_ID_NONE;
    plan.audio = !o.audioDisabled && av_guess_codec(f, nullptr, path.c_str(), nullptr,
                                                    AVMEDIA_TYPE_AUDIO) != AV_CODEC_ID_NONE;
    auto subtitleName = MatchSpec(o.codecNames, 's');
    const AVCodec* defaultSubtitles = avcodec_find_encoder(f->subtitle_codec);
    // Used as a yes or no until the tracks are counted below. Naming a codec is enough, even if
    // the format has no default subtitle encoder.
    plan.subtitles = !o.subtitleDisabled && (subtitleName || defaultSubtitles) ? 1 : 0;
    if (plan.subtitles && !subtitleName) {
        const AVCodecDescriptor* d = avcodec_descriptor_get(defaultSubtitles->id);
        // Left at 0 when a codec is named, which DefaultStreams reads as any kind of subtitle.
        plan.subtitleProps = d ? d->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB) : 0;
    }
    const int inputCount = int(inputs.size() + side.size());
    // Maps may name side inputs as well as joined ones, while the overlay and chapter checks that
    // follow accept joined inputs only.
    for (const auto& m : o.maps) {
        if (m.input < 0 || m.input >= inputCount) {
            error = "encoder: -map: invalid input file index: " + std::to_string(m.input);
            return false;
        }
    }
    if (o.overlay && o.overlay->input >= int(inputs.size())) {
        error = "encoder: -filter_complex: invalid input file index: " +
                std::to_string(o.overlay->input);
        return false;
    }
    if (o.mapChapters && *o.mapChapters >= int(inputs.size())) {
        error =
            "encoder: -map_chapters: invalid input file index: " + std::to_string(*o.mapChapters);
        return false;
    }
    std::vector<StreamChoice> choices, sideChoices;
    // choices[i] belongs to inputs[i]; SoundReached and JoinedTextEncoder walk both vectors with
    // one index.
    for (const auto& in : inputs) {
        choices.push_back(ChooseStreams(in.streams, in.number, in.options, plan));
        if (!choices.back().error.empty()) {
            error = choices.back().error;
            return false;
        }
    }
    for (const auto& in : side) {
        sideChoices.push_back(ChooseStreams(in.streams, in.number, in.options, plan));
        if (!sideChoices.back().error.empty()) {
            error = sideChoices.back().error;
            return false;
        }
        // Beyond an error, only the subtitles of a side input's choice are used in this step.
        plan.sideSubtitles += int(sideChoices.back().subtitles.size());
    }
    // Exists because PlanOutput has already refused an empty list of inputs.
    const StreamChoice& first = choices[0];
    for (const auto& c : choices) {
        if (inputs.size() > 1 && c.audios.size() > 1) {
            error = "encoder: -map: a joined output takes one audio stream";
            return false;
        }
    }
    plan.leftOut.clear();
    for (const auto& c : choices)
        if (!c.leftOut.empty()) plan.leftOut.push_back(c.leftOut);
    // The first input alone decides whether there is a picture, unlike sound, which a later part
    // may bring.
    plan.video = first.video >= 0;
    plan.audio = SoundReached(inputs, choices, plan.options);
    plan.firstSoundRate = plan.firstSoundChannels = 0;
    // When the first part is silent, the rate and channel count come from the first later part
    // that has sound.
    for (size_t i = 1; plan.audio && first.audio < 0 && i < choices.size(); ++i) {
        if (choices[i].audio < 0) continue;
        const StreamSummary& sound = inputs[i].streams[size_t(choices[i].audio)];
        plan.firstSoundRate = sound.sampleRate;
        plan.firstSoundChannels = sound.channels;
        break;
    }
    // A joined task converts the text tracks of every part, also where the
    // first part has fewer; copied and picture ones are described by the
    // first part alone. Side inputs' come after them.
    size_t most = 0;
    for (const auto& c : choices) most = std::max(most, c.subtitles.size());
    // Parts with 1 and 3 tracks and a side input with 1 give 3 + 1 = 4. This holds for converted
    // text and is corrected below for other subtitles.
    plan.subtitles = int(most) + plan.sideSubtitles;
    if (!plan.video && !plan.audio && !plan.subtitles) {
        error = "encoder: output file does not contain any stream";
        return false;
    }

    bool copy = false;
    if (plan.video) {
        if (!ChooseEncoder(o, path, f, AVMEDIA_TYPE_VIDEO, plan.videoCodec, copy, error))
            return false;
        // A cover picture is one packet, kept as it is; moving pictures are encoded.
        const StreamSummary& picture = inputs[0].streams[size_t(first.video)];
        // Joining and overlaying both need decoded pictures, so they rule out the copy even for a
        // cover.
        if (copy && (!(picture.disposition & AV_DISPOSITION_ATTACHED_PIC) || inputs.size() > 1 ||
                     o.overlay)) {
            error = "encoder: stream copy of video is not supported";
            return false;
        }
        plan.videoCopy = copy;
    }
    if (plan.audio) {
        // At least one round, because the sound may come from a later part while the first has no
        // track; the output's track still needs its encoder.
        const size_t streams = std::max<size_t>(first.audios.size(), 1);
        for (size_t k = 0; k < streams; ++k) {
            const AVCodec* codec = nullptr;
            if (!ChooseEncoder(o, path, f, AVMEDIA_TYPE_AUDIO, codec, copy, error, int(k)))
                return false;
            if (copy && inputs.size() > 1) {
                error = "encoder: stream copy of audio is not supported when joining inputs";
                return false;
            }
            // Copied tracks leave `codec` null and pass, so a copy may stand beside an aac track,
            // but aac beside ac3 is refused.
            if (codec && plan.audioCodec && codec != plan.audioCodec) {
                error = "encoder: the encoded audio streams of an output take one encoder";
                return false;
            }
            if (codec) plan.audioCodec = codec;
            // One entry for each output track, in the order of the tracks; PlanStreamValues takes
            // the number of tracks from here.
            plan.audioCopy.push_back(copy);
        }
    }
    if (plan.subtitles) {
        if (!ChooseEncoder(o, path, f, AVMEDIA_TYPE_SUBTITLE, plan.subtitleCodec, plan.subtitleCopy,
                           error))
            return false;
        // Copied tracks a later part cannot add to (see JoinedTextEncoder):
        // text tracks are then converted, to the codec they are first
        // described with.
        if (plan.subtitleCopy && choices.size() > 1)
            if (const AVCodec* later = JoinedTextEncoder(inputs, choices, f)) {
                // With the copy switched off, these tracks and those of side inputs go through the
                // conversion check below like any others.
                plan.subtitleCopy = false;
                plan.subtitleCodec = later;
            }
        // Each track takes its language from the first part that gives one: if part 0 has none and
        // part 1 says "ger", it is "ger".
        plan.subtitleLanguages.assign(most, std::string());
        for (size_t j = 0; j < most; ++j)
            for (size_t i = 0; i < choices.size() && plan.subtitleLanguages[j].empty(); ++i)
                if (j < choices[i].subtitles.size())
                    plan.subtitleLanguages[j] =
                        inputs[i].streams[size_t(choices[i].subtitles[j])].language;
        // Null when copying or without an encoder. Unless the target is text, only the first
        // part's tracks count, so the 4 of the example above becomes 1 + 1 = 2.
        const AVCodecDescriptor* text = plan.subtitleCopy || !plan.subtitleCodec
                                            ? nullptr
                                            : avcodec_descriptor_get(plan.subtitleCodec->id);
        if (!text || !(text->props & AV_CODEC_PROP_TEXT_SUB))
            plan.subtitles = int(first.subtitles.size()) + plan.sideSubtitles;
        std::vector<std::pair<const InputPlan*, const StreamChoice*>> sources;
        for (size_t i = 0; i < choices.size(); ++i) sources.emplace_back(&inputs[i], &choices[i]);
        for (size_t i = 0; i < sideChoices.size(); ++i)
            sources.emplace_back(&side[i], &sideChoices[i]);
        // Joined and side inputs get the same check; copied tracks need none, as nothing is
        // decoded.
        for (size_t i = 0; i < sources.size() && !plan.subtitleCopy; ++i) {
            for (int index : sources[i].second->subtitles) {
                const StreamSummary& in = sources[i].first->streams[index];
                const AVCodecDescriptor* from = avcodec_descriptor_get(in.codecId);
                const AVCodecDescriptor* to = avcodec_descriptor_get(plan.subtitleCodec->id);
                const int kinds = AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB;
                // Source and target must share a kind: SubRip to mov_text have the text bit in
                // common, while PGS to mov_text leaves 0 and is refused. A source without a
                // decoder fails too.
                if (!from || !to || !(from->props & to->props & kinds) ||
                    !avcodec_find_decoder(in.codecId)) {
                    error = std::string(
                                "encoder: subtitles can only be converted from text to text or "
                                "bitmap to bitmap (") +
                            avcodec_get_name(in.codecId) + " to " + plan.subtitleCodec->name + ")";
                    return false;
                }
            }
        }
    }
    return true;
}

bool PlanStreamValues(const std::vector<InputPlan>& inputs, OutputPlan& plan, std::string& error) {
    const ParsedOptions& o = plan.options;
    // Typed values of the per-stream options.
    if (auto r = MatchSpec(o.frameRates, 'v')) {
        // The library also takes fractions and names such as "ntsc", so the result is kept as a
        // rational; a rate of zero is refused.
        if (av_parse_video_rate(&plan.frameRate, r->c_str()) < 0 || plan.frameRate.num <= 0) {
            error = "encoder: invalid frame rate value: " + *r;
            return false;
        }
    }
    if (auto s = MatchSpec(o.frameSizes, 'v')) {
        if (av_parse_video_size(&plan.width, &plan.height, s->c_str()) < 0) {
            error = "encoder: invalid frame size: " + *s;
            return false;
        }
    }
    if (auto p = MatchSpec(o.pixelFormats, 'v')) {
        plan.pixelFormat = av_get_pix_fmt(p->c_str());
        if (plan.pixelFormat == AV_PIX_FMT_NONE) {
            error = "encoder: unknown pixel format requested: " + *p;
            return false;
        }
    }
    // The mode is only checked here; no field of the plan receives it.
    if (auto mode = MatchSpec(o.fpsModes, 'v')) {
        if (*mode != "auto" && *mode != "cfr" && *mode != "vfr" && *mode != "passthrough") {
            error = "encoder: invalid -fps_mode value: " + *mode;
            return false;
        }
    }
    if (auto ar = MatchSpec(o.sampleRates, 'a')) {
        if (!ParseInt(*ar, plan.sampleRate)) {
            error = "encoder: invalid sample rate: " + *ar;
            return false;
        }
    }
    // Runs once even without sound tracks, so audioChannels has an entry and plan.channels is set.
    // 0 means that no count was asked for. PlanStreams must have filled audioCopy before.
    for (size_t k = 0; k < std::max<size_t>(plan.audioCopy.size(), 1); ++k) {
        int channels = 0;
        if (auto ac = MatchSpec(o.channelCounts, 'a', int(k))) {
            if (!ParseInt(*ac, channels)) {
                error = "encoder: invalid channel count: " + *ac;
                return false;
            }
        }
        if (k == 0) plan.channels = channels;
        plan.audioChannels.push_back(channels);
    }
    for (char t : {'v', 'a'}) {
        if (auto q = MatchSpec(o.qscales, t)) {
            char* end = nullptr;
            double v = std::strtod(q->c_str(), &end);
            // Fractions are allowed, but the whole text must be read: "3x" is refused.
            if (q->empty() || *end) {
                error = "encoder: invalid quality scale: " + *q;
                return false;
            }
            (t == 'v' ? plan.videoQuality : plan.audioQuality) = v;
        }
    }
    if (auto a = MatchSpec(o.aspects, 'v')) {
        AVRational q{0, 0};
        // Both terms are held to 255 at most, and a ratio with a zero term is refused.
        if (av_parse_ratio(&q, a->c_str(), 255, 0, nullptr) < 0 || q.num <= 0 || q.den <= 0) {
            error = "encoder: invalid aspect ratio: " + *a;
            return false;
        }
        plan.aspect = q;
    }
    if (auto t = MatchSpec(o.tags, 'v')) plan.videoTag = ParseTag(*t);
    if (auto t = MatchSpec(o.tags, 'a')) plan.audioTag = ParseTag(*t);
    plan.videoFilter = MatchSpec(o.filters, 'v').value_or("");
    if (o.overlay) {
        // An overlay brings its own chain for the picture, which takes the place of -vf, so only
        // one of them can be given.
        if (!plan.videoFilter.empty()) {
            error = "encoder: -vf and -filter_complex cannot be used together for the same stream";
            return false;
        }
        plan.videoFilter = o.overlay->chain;
    }
    plan.audioFilter = MatchSpec(o.filters, 'a').value_or("");
    // Chains are tested only for the types the output has: a sound filter on a silent output is
    // not looked at.
    if (plan.video && !CheckFilter(plan.videoFilter, AVMEDIA_TYPE_VIDEO, error)) return false;
    for (const auto& in : inputs)
        if (plan.video && !CheckFilter(in.videoFilter, AVMEDIA_TYPE_VIDEO, error)) return false;
    if (plan.audio && !CheckFilter(plan.audioFilter, AVMEDIA_TYPE_AUDIO, error)) return false;
    return true;
}

bool PlanCodecOptions(OutputPlan& plan, std::string& error) {
    const ParsedOptions& o = plan.options;
    // A copied cover has no encoder, so videoCodec is null and must not reach the calls below.
    if (plan.video && !plan.videoCopy) {
        plan.videoCodecOptions =
            FilterCodecOptions(o.codecOptions, AVMEDIA_TYPE_VIDEO, plan.videoCodec, true);
        // Between the two for a reason: the filtering above assigns the whole map and would wipe
        // the pass flags, and the check below should try them too.
        if (!PlanPasses(o, plan, error)) return false;
        if (!CheckCodecOptions(plan.videoCodec, plan.videoCodecOptions, error)) return false;
    }
    // audioCodec is null when every track is copied, and there is then nothing to set.
    if (plan.audio && plan.audioCodec) {
        plan.audioCodecOptions =
            FilterCodecOptions(o.codecOptions, AVMEDIA_TYPE_AUDIO, plan.audioCodec, true);
        if (!CheckCodecOptions(plan.audioCodec, plan.audioCodecOptions, error)) return false;
    }
    for (const auto& [k, v] : o.formatOptions) {
        // Both the muxers' common options and the format's own count, such as movflags for MP4. An
        // unknown one is an error, whereas FilterCodecOptions drops unknown codec options quietly.
        if (!Find(avformat_get_class(), k, 0) &&
            !(plan.format->priv_class && Find(plan.format->priv_class, k, 0))) {
            error = "muxer: option '" + k + "' not found for format " + plan.format->name;
            return false;
        }
    }
    return true;
}

bool CheckOutputFolder(const std::string& path, const OutputPlan& plan, std::string& error) {
    // The output must be creatable: its folder exists and takes new files.
    if (!(plan.format->flags & AVFMT_NOFILE)) {
        // The error code keeps the file system calls from throwing; a path that cannot be examined
        // then counts as not there.
        std::error_code ec;
        fs::path target(path);
        // An existing target that is no regular file, such as /dev/null, needs no writable folder.
        // A folder also falls under this, so it is refused separately below.
        bool special = fs::exists(target, ec) && !fs::is_regular_file(target, ec);
        // A bare "out.mp4" has an empty parent path, which stands for the current folder.
        fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        if (fs::is_directory(target, ec)) {
            error = "output: '" + path + "' is a folder";
            return false;
        }
        if (!special) {
            if (!fs::is_directory(folder, ec)) {
                error = "output: folder '" + folder.string() + "' does not exist";
                return false;
            }
            // The folder itself must be writable even if the target exists, because a new file is
            // made beside it.
            if (access(folder.c_str(), W_OK) != 0) {
                error = "output: cannot write into folder '" + folder.string() + "'";
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool PlanOutput(const std::vector<InputPlan>& inputs, const std::string& path,
                const std::string& optionText, OutputPlan& plan, std::string& error,
                const std::vector<InputPlan>& sideInputs) {
    InitLibraries();
    plan = OutputPlan{};
    plan.path = path;
    plan.optionText = optionText;
    if (inputs.empty()) {
        error = "encoder: the task has no input";
        return false;
    }
    // A reference into the plan, so the options parsed next are already in place for the steps
    // that read plan.options.
    ParsedOptions& o = plan.options;
    // The hints come from the inputs because "-target dvd" needs a norm, 25 or 29.97 frames a
    // second, which the text may leave open.
    if (!ParseOptionText(optionText, true, HintsFrom(inputs), o, error)) {
        error = "encoder: " + error;
        return false;
    }
    // PlanStreams needs the format, PlanStreamValues the number of sound tracks, PlanCodecOptions
    // the encoders. The chain stops at the first failure, and the plan is then only partly filled
    // and not fit for use.
    return PlanFormat(path, plan, error) && PlanStreams(inputs, sideInputs, path, plan, error) &&
           PlanStreamValues(inputs, plan, error) && PlanCodecOptions(plan, error) &&
           CheckOutputFolder(path, plan, error);
}

}  // namespace media
