#include "media/encryption.h"

#include "media/avowners.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

namespace media {

namespace {

// Stream facts the demuxers leave: a protection system's header (pssh), or
// Matroska's key id of an encrypted track.
bool StreamSaysEncrypted(const AVStream* st) {
    if (av_stream_get_side_data(st, AV_PKT_DATA_ENCRYPTION_INIT_INFO, nullptr)) return true;
    return av_dict_get(st->metadata, "enc_key_id", nullptr, 0) != nullptr;
}

}  // namespace

bool HoldsEncryptedStreams(AVFormatContext* input) {
    if (!input) return false;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (StreamSaysEncrypted(input->streams[i])) return true;
    // The MP4 demuxer hands each protected sample on with its encryption
    // facts (key id, counter) as side data, having no key to remove it.
    constexpr int kPackets = 48;
    PacketPtr pkt = MakePacket();
    if (!pkt) return false;
    for (int n = 0; n < kPackets && av_read_frame(input, pkt.get()) >= 0; ++n) {
        const bool encrypted =
            av_packet_get_side_data(pkt.get(), AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr;
        av_packet_unref(pkt.get());
        if (encrypted) return true;
    }
    return false;
}

bool IsEncryptedFile(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
    InputFormatPtr input(raw);
    // Without reading the stream facts: the sample entries and track
    // headers are read with the file's header.
    return HoldsEncryptedStreams(input.get());
}

}  // namespace media
