/*
 * Measures how loud a task's sound is and writes the result into the loudnorm filters of its
 * chain. One function tells whether a chain has a loudnorm without measurements; the measuring
 * pass then demuxes and decodes the chosen stream through an ebur128 graph, and the resulting
 * reading is spliced into the chain text. The pass applies the task's start, limit and volume, so
 * the numbers describe the sound that the chain will be given.
 */
#include "media/loudness.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "media/fftask_decode.h"
#include "media/fftask_demux.h"
#include "media/filtergraph.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

namespace media {
namespace {

// The chain's filters, split at the commas between them.
std::vector<std::string> SplitChain(const std::string& chain) {
    std::vector<std::string> filters;
    size_t begin = 0;
    for (;;) {
        size_t comma = chain.find(',', begin);
        // For the last filter comma is npos, and substr cuts the oversized count at the end of the
        // text. An empty chain gives one empty filter.
        filters.push_back(chain.substr(begin, comma - begin));
        if (comma == std::string::npos) return filters;
        begin = comma + 1;
    }
}

// The name must match whole or be followed by "=", so a filter whose name merely begins with
// loudnorm is not taken for it.
bool IsLoudnorm(const std::string& filter) {
    return filter == "loudnorm" || filter.rfind("loudnorm=", 0) == 0;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Callers pass the value they already have as `fallback`, so a frame without the key leaves the
// reading unchanged.
double MetaValue(const AVFrame* frame, const char* key, double fallback) {
    const AVDictionaryEntry* e = av_dict_get(frame->metadata, key, nullptr, 0);
    return e ? std::strtod(e->value, nullptr) : fallback;
}

}  // namespace

// A loudnorm that already carries measured_I keeps its values and asks for no measuring pass.
bool WantsLoudnessReading(const std::string& chain) {
    for (const auto& f : SplitChain(chain))
        if (IsLoudnorm(f) && f.find("measured_I=") == std::string::npos) return true;
    return false;
}

// A reading of -23 LUFS, 7 LU and -2 dB turns "loudnorm=I=-16" into
// "loudnorm=I=-16:measured_I=-23.00:measured_LRA=7.00:measured_TP=-2.00:measured_thresh=-33.00:linear=true".
// For silence the filter is left out, so a chain of loudnorm alone becomes an empty string.
std::string MeasuredLoudnessChain(const std::string& chain, const LoudnessReading& reading) {
    std::string result;
    for (const auto& f : SplitChain(chain)) {
        std::string filter = f;
        if (IsLoudnorm(f) && f.find("measured_I=") == std::string::npos) {
            // Silence has no loudness to bring anywhere.
            if (reading.integratedLufs <= -70) continue;
            // The first option follows "=", later ones ":", depending on whether the filter has
            // options already.
            filter += filter.find('=') == std::string::npos ? "=" : ":";
            // loudnorm keeps to one gain only where the range is above 0.
            filter += "measured_I=" + Number(reading.integratedLufs) +
                      ":measured_LRA=" + Number(std::max(reading.rangeLu, 0.1)) +
                      ":measured_TP=" + Number(std::clamp(reading.truePeakDb, -99.0, 99.0)) +
                      ":measured_thresh=" + Number(std::max(reading.integratedLufs - 10, -70.0)) +
                      ":linear=true";
        }
        result += (result.empty() ? "" : ",") + filter;
    }
    return result;
}

std::optional<LoudnessReading> MeasureLoudness(const InputPlan& input, const OutputPlan& out,
                                               int64_t outputStartUs, int64_t limitUs, int stream,
                                               const AVIOInterruptCB& interrupt,
                                               const TaskCancel& cancel) {
    DemuxStage demux(input, out, outputStartUs, limitUs, interrupt, cancel);
    AVFormatContext* fmt = demux.Format();
    if (stream < 0 || stream >= int(fmt->nb_streams) ||
        fmt->streams[stream]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return std::nullopt;
    AVStream* st = fmt->streams[stream];
    // Discarding the other streams lets the demuxer skip their packets.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (int(i) != stream) fmt->streams[i]->discard = AVDISCARD_ALL;
    DecoderStage decoder(st, fmt, input.options);
    bool pastLimit = false;

    std::optional<FilterGraph> graph;
    // These starting values stand for silence, and remain if the filter reports nothing better.
    LoudnessReading reading{-70, 0, -99};
    double peak = 0;
    bool measured = false;
    FramePtr frame = MakeFrame();
    FramePtr filtered = MakeFrame();
    auto pull = [&] {
        while (graph->Pull(filtered.get()) == 0) {
            reading.integratedLufs =
                MetaValue(filtered.get(), "lavfi.r128.I", reading.integratedLufs);
            reading.rangeLu = MetaValue(filtered.get(), "lavfi.r128.LRA", reading.rangeLu);
            peak = std::max(peak, MetaValue(filtered.get(), "lavfi.r128.true_peak", 0));
            measured = true;
            av_frame_unref(filtered.get());
        }
    };
    auto take = [&](AVFrame* f) {
        // The graph waits for the first decoded frame, whose rate, sample format and layout it is
        // built from.
        if (!graph) {
            const std::string args = AudioSourceArgs(f);
            std::string chain = "atrim=start=0";
            if (demux.LimitUs() != INT64_MAX)
                chain += ":end=" + std::to_string(demux.LimitUs()) + "us";
            // 256 is unchanged volume, so 128 gives "volume=0.5". It comes before ebur128 so that
            // the reading includes it.
            if (out.options.audioVolume != 256)
                chain += ",volume=" + std::to_string(out.options.audioVolume / 256.0);
            chain += ",ebur128=metadata=1:peak=true";
            graph.emplace(true, args, chain, "", "", "");
        }
        // Times as the sound stage gives them: the output's start is 0.
        const AVRational tb{1, f->sample_rate};
        int64_t pts =
            f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        // With a stream time base of 1/1000, 48 kHz and a start of 10 s, pts 12000 becomes 576000
        // - 480000 = 96000 samples, or 2 s. Sound before the start gets a negative time, which
        // atrim removes.
        if (pts != AV_NOPTS_VALUE)
            f->pts = av_rescale_q(pts, st->time_base, tb) -
                     av_rescale_q(demux.StartUs(), AV_TIME_BASE_Q, tb);
        // This only stops further reading; the frame is still pushed, and atrim cuts it at the
        // exact limit.
        if (demux.LimitUs() != INT64_MAX && f->pts != AV_NOPTS_VALUE &&
            av_rescale_q(f->pts, tb, AV_TIME_BASE_Q) >= demux.LimitUs())
            pastLimit = true;
        graph->Push(f, f->pts + f->nb_samples);
        av_frame_unref(f);
        pull();
    };

    PacketPtr pkt = MakePacket();
    while (!pastLimit && demux.Read(pkt.get())) {
        if (pkt->stream_index == stream) {
            decoder.Send(pkt.get());
            while (decoder.Receive(frame.get())) take(frame.get());
        }
        av_packet_unref(pkt.get());
    }
    // A null packet drains the decoder, which may still hold frames.
    decoder.Send(nullptr);
    while (decoder.Receive(frame.get())) take(frame.get());
    if (!graph) return std::nullopt;
    // Closing lets the filters release what they hold back, so one more pull is needed for the
    // final values.
    graph->Close();
    pull();
    if (!measured) return std::nullopt;
    // The peak is a linear amplitude: 0.5 gives about -6.02 dB. Zero has no logarithm and is
    // reported as -99.
    reading.truePeakDb = peak > 0 ? 20 * std::log10(peak) : -99;
    return reading;
}

}  // namespace media
