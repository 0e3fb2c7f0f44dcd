/*
 * Turns an opened FFmpeg input into plain text from what the format context already holds, without
 * reading packets or decoding. BuildFileInfoText puts the parts in a fixed order: names, size, the
 * duration line, then chapters, programs and streams. Small formatting functions write the sizes,
 * times and rates, and unknown values reach them as negative numbers that come out as N/A.
 */
#include "media/ffinfo.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "media/avowners.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
}

namespace media {
namespace {

std::string Printf(const char* format, auto... args) {
    // Output beyond 511 characters is cut off, so texts of open length, such as names and titles,
    // are joined on as strings by the callers instead of passing through here.
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// A rate as the ffmpeg tool prints it: "25", "29.97", "0.0400".
std::string RateText(double value) {
    // The form is chosen on the value rounded to hundredths: 23.976 becomes 2398 and prints
    // "23.98", 25 becomes 2500 and prints "25", 90000 is a whole number of thousands and prints
    // "90k", while 12800 stays "12800". Rates that round to zero hundredths get four decimals:
    // 0.004 prints "0.0040".
    auto hundredths = static_cast<uint64_t>(std::llround(value * 100));
    if (!hundredths) return Printf("%1.4f", value);
    if (hundredths % 100) return Printf("%3.2f", value);
    if (hundredths % (100 * 1000)) return Printf("%1.0f", value);
    return Printf("%1.0fk", value / 1000);
}

std::string MetadataValue(const AVDictionary* metadata, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    return entry && entry->value ? entry->value : "";
}

std::string StreamLine(const AVFormatContext* input, unsigned index) {
    const AVStream* st = input->streams[index];
    std::string line = Printf("Stream #0:%u", index);
    std::string language = MetadataValue(st->metadata, "language");
    if (!language.empty()) line += "(" + language + ")";
    line += ": ";

    // avcodec_string describes codec parameters only through a codec context.
    CodecContextPtr context(avcodec_alloc_context3(nullptr));
    // Stays in the line when the context can't be made or filled, so the stream is still listed.
    char codecText[256] = "Unknown";
    if (context && avcodec_parameters_to_context(context.get(), st->codecpar) >= 0) {
        avcodec_string(codecText, sizeof codecText, context.get(), 0);
    }
    line += codecText;

    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
            line += ", " + RateText(av_q2d(st->avg_frame_rate)) + " fps";
        if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0)
            line += ", " + RateText(av_q2d(st->r_frame_rate)) + " tbr";
        // The time base is the length of a tick, so its inverse is printed: 1/90000 gives "90k
        // tbn". Testing both parts first rules out a division by zero.
        if (st->time_base.num > 0 && st->time_base.den > 0)
            line += ", " + RateText(1 / av_q2d(st->time_base)) + " tbn";
    }
    if (st->disposition & AV_DISPOSITION_DEFAULT) line += " (default)";
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) line += " (attached pic)";
    return line;
}

}  // namespace

std::string FileSizeText(int64_t bytes) {
    if (bytes < 0) return "N/A";
    const double kb = 1024.0;
    // The unit is picked from the exact byte count, before rounding: 1023 prints "1023 Byte" and
    // 1536 prints "1.50 KB".
    if (bytes < 1024) return Printf("%d Byte", static_cast<int>(bytes));
    if (bytes < 1024 * 1024) return Printf("%.2f KB", bytes / kb);
    if (bytes < 1024LL * 1024 * 1024) return Printf("%.2f MB", bytes / (kb * kb));
    return Printf("%.2f GB", bytes / (kb * kb * kb));
}

std::string InfoDurationText(int64_t microseconds) {
    if (microseconds < 0) return "N/A";
    // Rounding comes before the split into fields, so a carry reaches the higher ones: 59999600
    // becomes 60000 ms and prints "00:01:00.000", not a seconds field of 60.
    int64_t ms = (microseconds + 500) / 1000;
    int64_t seconds = ms / 1000;
    return Printf("%02" PRId64 ":%02d:%02d.%03d", seconds / 3600,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                  static_cast<int>(ms % 1000));
}

std::string InfoStartText(int64_t microseconds) {
    // The sign is written apart from the digits, because -500000 / 1000000 is 0 and would lose it;
    // this way the text is "-0.500000".
    int64_t magnitude = microseconds < 0 ? -microseconds : microseconds;
    return Printf("%s%" PRId64 ".%06d", microseconds < 0 ? "-" : "", magnitude / 1000000,
                  static_cast<int>(magnitude % 1000000));
}

std::string BuildFileInfoText(const AVFormatContext* input, const std::string& fileName,
                              int64_t fileSize) {
    const char* eol = "\r\n";
    std::string text;
    text += "File Name: " + fileName + eol;
    text += std::string("Format Name: ") + (input->iformat->name ? input->iformat->name : "") + eol;
    text += std::string("Format Long Name: ") +
            (input->iformat->long_name ? input->iformat->long_name : "") + eol;
    text += "File Size: " + FileSizeText(fileSize) + eol;

    // Both an unset and a negative duration are passed on as -1, which InfoDurationText writes as
    // N/A.
    bool hasDuration = input->duration != AV_NOPTS_VALUE && input->duration >= 0;
    text += "Duration: " + InfoDurationText(hasDuration ? input->duration : -1);
    if (input->start_time != AV_NOPTS_VALUE) text += ", start: " + InfoStartText(input->start_time);
    text += ", bitrate: ";
    // Whole kilobits of 1000, cut and not rounded: 1411200 gives "1411 kb/s".
    text += input->bit_rate > 0 ? Printf("%" PRId64 " kb/s", input->bit_rate / 1000) : "N/A";
    text += eol;

    for (unsigned i = 0; i < input->nb_chapters; ++i) {
        const AVChapter* ch = input->chapters[i];
        // Chapter times are counted in the chapter's own time base: a start of 90000 at 1/1000
        // prints as 90.000000 seconds.
        text += Printf("Chapter #0:%u: start %f, end %f", i, ch->start * av_q2d(ch->time_base),
                       ch->end * av_q2d(ch->time_base));
        std::string title = MetadataValue(ch->metadata, "title");
        if (!title.empty()) text += ", title: " + title;
        text += eol;
    }
    for (unsigned i = 0; i < input->nb_programs; ++i) {
        const AVProgram* program = input->programs[i];
        text += Printf("Program %d", program->id);
        std::string name = MetadataValue(program->metadata, "service_name");
        if (!name.empty()) text += " " + name;
        text += ":";
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
            text += Printf(" #0:%u", program->stream_index[k]);
        text += eol;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) text += StreamLine(input, i) + eol;
    return text;
}

}  // namespace media
