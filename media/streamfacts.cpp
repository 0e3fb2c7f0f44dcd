#include "media/streamfacts.h"

#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>

extern "C" {
#include <libavutil/intreadwrite.h>
}

namespace media {
namespace {

// The value stored in an enum field, read as its bytes so that a value
// outside the enumeration is never loaded as the enum type.
template <typename E>
int StoredValue(const E& field) {
    std::underlying_type_t<E> raw;
    static_assert(sizeof raw == sizeof field);
    std::memcpy(&raw, &field, sizeof raw);
    return static_cast<int>(raw);
}

// Leaves `field` alone when it holds one of [0, end), else sets `fallback`.
template <typename E>
void KeepKnown(E& field, int end, E fallback) {
    const int v = StoredValue(field);
    if (v < 0 || v >= end) std::memcpy(&field, &fallback, sizeof field);
}

constexpr uint32_t kWebVttTag = MKTAG('w', 'v', 't', 't');

// The box of `type` directly in [data, data + size), its payload in `payload`.
struct Box {
    uint32_t type = 0;
    const uint8_t* payload = nullptr;
    size_t size = 0;
};

// Walks the boxes of [data, data + size); false at one that does not fit.
template <typename Visit>
bool EachBox(const uint8_t* data, size_t size, Visit visit) {
    while (size > 0) {
        if (size < 8) return false;
        const uint32_t length = AV_RB32(data);
        if (length < 8 || length > size) return false;
        visit(Box{AV_RL32(data + 4), data + 8, length - 8});
        data += length;
        size -= length;
    }
    return true;
}

}  // namespace

void MendStreamFacts(AVFormatContext* input) {
    if (!input) return;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVCodecParameters* par = input->streams[i]->codecpar;
        KeepKnown(par->color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED);
        KeepKnown(par->color_primaries, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED);
        KeepKnown(par->color_trc, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED);
        KeepKnown(par->color_space, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
        KeepKnown(par->chroma_location, AVCHROMA_LOC_NB, AVCHROMA_LOC_UNSPECIFIED);
        KeepKnown(par->field_order, int(AV_FIELD_BT) + 1, AV_FIELD_UNKNOWN);
        if (par->codec_id == AV_CODEC_ID_NONE && par->codec_tag == kWebVttTag) {
            par->codec_type = AVMEDIA_TYPE_SUBTITLE;
            par->codec_id = AV_CODEC_ID_WEBVTT;
        }
    }
}

void MendFrameFacts(AVFrame* frame) {
    if (!frame) return;
    KeepKnown(frame->color_range, AVCOL_RANGE_NB, AVCOL_RANGE_UNSPECIFIED);
    KeepKnown(frame->color_primaries, AVCOL_PRI_NB, AVCOL_PRI_UNSPECIFIED);
    KeepKnown(frame->color_trc, AVCOL_TRC_NB, AVCOL_TRC_UNSPECIFIED);
    KeepKnown(frame->colorspace, AVCOL_SPC_NB, AVCOL_SPC_UNSPECIFIED);
    KeepKnown(frame->chroma_location, AVCHROMA_LOC_NB, AVCHROMA_LOC_UNSPECIFIED);
}

bool IsBoxedWebVtt(const AVStream* st) {
    return st && st->codecpar->codec_id == AV_CODEC_ID_WEBVTT &&
           st->codecpar->codec_tag == kWebVttTag;
}

bool UnboxWebVtt(AVPacket* pkt) {
    if (!pkt || !pkt->data || pkt->size <= 0) return false;
    std::string text;
    const bool whole = EachBox(pkt->data, size_t(pkt->size), [&](const Box& cue) {
        if (cue.type != MKTAG('v', 't', 't', 'c')) return;  // "vtte", "vtta": no cue
        EachBox(cue.payload, cue.size, [&](const Box& part) {
            if (part.type != MKTAG('p', 'a', 'y', 'l')) return;
            std::string line(reinterpret_cast<const char*>(part.payload), part.size);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            if (line.empty()) return;
            if (!text.empty()) text += '\n';
            text += line;
        });
    });
    if (!whole || text.empty()) return false;
    // The text is never longer than the boxes it came from.
    if (av_packet_make_writable(pkt) < 0) return false;
    std::memcpy(pkt->data, text.data(), text.size());
    av_shrink_packet(pkt, int(text.size()));
    return true;
}

bool IsFragmentedMovie(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint64_t at = 0;
    for (int boxes = 0; in && boxes < 64; ++boxes) {
        unsigned char head[16];
        in.seekg(std::streamoff(at));
        if (!in.read(reinterpret_cast<char*>(head), 8)) return false;
        uint64_t size = uint64_t(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
        if (std::memcmp(head + 4, "moof", 4) == 0) return true;
        if (size == 1) {
            if (!in.read(reinterpret_cast<char*>(head + 8), 8)) return false;
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | head[i];
        }
        if (size < 8) return false;  // to the end of the file, or damaged
        at += size;
    }
    return false;
}

}  // namespace media
