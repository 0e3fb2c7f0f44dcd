/*
 * Works out a sentence telling why a video file could not be read. UnreadableCause opens the file
 * again, and each step it gets past narrows the answer: opening and probing, finding a video
 * track, finding a decoder, reading one packet of the track. When libavformat fails at the first
 * step, the box types collected by TopLevelBoxes tell a stream segment from a file without its
 * index. A disc title goes through the DVD reader instead, but joins the same steps afterwards.
 */
#include "media/unreadable.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "media/avlibs.h"
#include "media/avowners.h"
#include "media/dvdreader.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace media {
namespace {

constexpr const char* kSegment = "holds no pictures: it is one segment of a stream";
constexpr const char* kNoIndex = "is cut short or damaged: its index is missing";

// The types of an ISO media file's top-level boxes, as far as they can be
// walked from its start; empty when it does not start as one.
std::set<std::string> TopLevelBoxes(const std::string& path) {
    std::set<std::string> types;
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const int64_t size = in.tellg();
    int64_t at = 0;
    // A file that does not open leaves the stream failed, so the loop never starts and the result
    // is empty. The cap of 4096 boxes bounds the walk through a file made of tiny ones.
    for (int n = 0; in && at + 8 <= size && n < 4096; ++n) {
        uint8_t head[16];
        in.seekg(at);
        if (!in.read(reinterpret_cast<char*>(head), 8)) break;
        uint64_t length = AV_RB32(head);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        for (char c : type)
            if (!std::isprint(static_cast<unsigned char>(c)))
                return n ? types : std::set<std::string>{};
        // Length 1 means that the real length follows the type as 64 bits. Both forms count from
        // the start of the box, so the step to the next box is the same.
        if (length == 1) {
            if (!in.read(reinterpret_cast<char*>(head + 8), 8)) break;
            length = AV_RB64(head + 8);
        } else if (length == 0) {
            length = uint64_t(size - at);  // to the end
        }
        // A box holds at least its own 8-byte header; with less, the walk could stay in place. A
        // length past the end of the file is accepted: a cut "mdat" still counts as a type, and
        // the size test then ends the loop.
        if (length < 8) break;
        types.insert(type);
        at += int64_t(length);
    }
    static const std::set<std::string> kFirst{"ftyp", "styp", "moov", "moof",
                                              "sidx", "mdat", "free"};
    if (types.empty() || std::none_of(kFirst.begin(), kFirst.end(),
                                      [&](const std::string& t) { return types.count(t); }))
        return {};
    return types;
}

std::string Lowered(std::string text) {
    if (!text.empty()) text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// The words for a video codec we cannot decode.
std::string CodecWords(const AVCodecParameters* par) {
    const uint32_t tag = par->codec_tag;
    // The tag is checked besides the id, so a track without a known codec id is still named.
    if (par->codec_id == AV_CODEC_ID_VVC || tag == MKTAG('v', 'v', 'c', '1') ||
        tag == MKTAG('v', 'v', 'i', '1'))
        return "H.266/VVC";
    if (const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id); d && d->long_name)
        return d->long_name;
    char text[AV_FOURCC_MAX_STRING_SIZE] = {};
    av_fourcc_make_string(text, tag);
    return std::string("its (") + text + ")";
}

}  // namespace

std::string UnreadableCause(const std::string& path) {
    InitLibraries();
    InputFormatPtr input;
    int ret = 0;
    if (IsDvdLocator(path)) {
        // A disc title is opened by our reader, which knows what is wrong.
        std::string error;
        input = OpenDvdTitle(path, error);
        if (!input) {
            constexpr std::string_view kPrefix = "dvd: ";
            if (error.starts_with(kPrefix)) error.erase(0, kPrefix.size());
            return "cannot be read: " + error;
        }
    } else {
        AVFormatContext* raw = nullptr;
        // On failure this frees the context and leaves raw null, so input is empty and the
        // negative ret must keep it from the probing below.
        ret = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
        input.reset(raw);
    }
    if (ret >= 0) ret = avformat_find_stream_info(input.get(), nullptr);
    const std::set<std::string> boxes = TopLevelBoxes(path);
    if (ret < 0) {
        // For example, "ftyp" and "mdat" alone give kNoIndex, while "styp", "moof" and "mdat" give
        // kSegment. With a "moov" present, the index is not what is missing, and libavformat's own
        // text is used.
        if (!boxes.empty() && !boxes.count("moov"))
            return boxes.count("moof") || boxes.count("styp") || boxes.count("sidx") ? kSegment
                                                                                     : kNoIndex;
        return "cannot be read: " + Lowered(AvErrorText(ret));
    }
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int best = video;
    for (unsigned i = 0; best < 0 && i < input->nb_streams; ++i) {
        const AVCodecParameters* par = input->streams[i]->codecpar;
        // A video track libavformat does not know is still a track.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO ||
            (par->codec_id == AV_CODEC_ID_NONE && par->width > 0))
            best = int(i);
    }
    if (best < 0) return {};
    const AVCodecParameters* par = input->streams[best]->codecpar;
    if (!avcodec_find_decoder(par->codec_id)) return CodecWords(par) + " video cannot be decoded";
    // A stream's header alone (an init segment): no picture to read.
    PacketPtr pkt = MakePacket();
    bool any = false;
    // The caller owns each packet read, so it is released before the loop goes on or stops. One
    // packet of the chosen track is enough.
    for (int n = 0; n < 10000 && pkt && av_read_frame(input.get(), pkt.get()) >= 0; ++n) {
        any = any || pkt->stream_index == best;
        av_packet_unref(pkt.get());
        if (any) break;
    }
    if (!any) return kSegment;
    // No decoding is tried here: the answer rests on the caller having already failed with this
    // file.
    return "is damaged: its pictures cannot be decoded";
}

}  // namespace media
