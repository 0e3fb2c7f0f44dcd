// TFFDecoder: reads one media file at a time, frame by frame, for the
// probe of the import, the edit window's item and old-film clip readers.
//
// A decoder opens a file (LoadFile), tells what it holds (info text, file,
// video and audio stream information), decodes the next picture of its
// default video stream (Decode), seeks by time (Seek) and copies the last
// decoded picture into a BGR bitmap (CopyToBitmap). It can be closed and
// opened again on another file any number of times.
//
// Times are microseconds counted from the start of the file: the container's
// start time is position 0, as the ffmpeg tool's -ss counts, so a video that
// starts after the file's audio has its first picture above 0.
// The default video stream is the one av_find_best_stream picks; cover
// pictures of songs are never taken for video.
//
// Threads: an instance is owned by one thread and used only there; it has no
// lock. Separate instances may run on separate threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "media/sdrpicture.h"

namespace media {

// How a video's pictures hold their lines: whole (progressive) or as two
// fields, the top or the bottom one shown first; Unknown when the stream
// doesn't say.
enum class TFieldOrder { Unknown, Progressive, TopFirst, BottomFirst };

// A picture in plain memory: rows from top to bottom, `Stride` bytes apart,
// pixels blue, green, red (and alpha = 255 at 32 bits per pixel).
struct TBGRBitmap {
    int Width = 0;
    int Height = 0;
    int BitsPerPixel = 24;  // 24 or 32
    int Stride = 0;         // bytes per row, >= Width * BitsPerPixel / 8
    std::vector<uint8_t> Pixels;

    uint8_t* Row(int y) { return Pixels.data() + static_cast<size_t>(y) * Stride; }
    const uint8_t* Row(int y) const { return Pixels.data() + static_cast<size_t>(y) * Stride; }
};

// The container's facts.
struct TFFFileInfo {
    std::string FormatName;      // "mov,mp4,m4a,3gp,3g2,mj2"
    std::string FormatLongName;  // "QuickTime / MOV"
    int64_t Duration = -1;       // µs, -1 when the container gives none
    int64_t StartTime = 0;       // µs, the container's own clock at position 0
    int64_t BitRate = -1;        // bit/s, -1 when unknown
    int64_t FileSize = -1;       // bytes, -1 when unknown
    int StreamCount = 0;
};

struct TFFVideoStreamInfo {
    bool Found = false;  // false: no such video stream; the rest keeps its defaults
    int StreamIndex = -1;
    std::string CodecName;  // lower case, "h264"
    int64_t BitRate = -1;   // bit/s, -1 when unknown
    int FrameRateNum = 0;   // 0/0 when unknown
    int FrameRateDen = 0;
    // Display aspect ratio: width / height as shown, from the sample aspect
    // when the stream gives one, else from the picture size; -1 when unknown.
    double DisplayAspect = -1;
    // Picture size as shown: turned upright when the display matrix says so,
    // as is the display aspect.
    int Width = 0;
    int Height = 0;
    int64_t Duration = -1;  // µs, the stream's own, else the container's, else -1
    TFieldOrder FieldOrder = TFieldOrder::Unknown;
    // The stream's colour tags, else those of the last decoded picture.
    TSourceColour Colour;
};

struct TFFAudioStreamInfo {
    bool Found = false;
    int StreamIndex = -1;
    std::string CodecName;
    int64_t BitRate = -1;  // bit/s, -1 when unknown
    int Channels = 0;
    int SampleRate = 0;
    int64_t Duration = -1;  // µs
};

// One audio or subtitle track of the open file.
struct TFFTrack {
    int StreamIndex = -1;   // the container's stream number
    std::string Language;   // the stream's language tag as stored ("ger", "en"), "" when none
    std::string CodecName;  // "ac3", "subrip", "hdmv_pgs_subtitle"
    std::string Title;      // the stream's title tag
    int Channels = 0;       // audio
    bool Default = false;   // dispositions
    bool Forced = false;
    bool Picture = false;  // subtitles drawn as pictures (PGS, VobSub, DVB)
};

struct TFFTracks {
    std::vector<TFFTrack> Audio;
    std::vector<TFFTrack> Subtitles;
    int Chapters = 0;
    int Cover = -1;  // the stream of a song's cover picture, -1 none
    // The file's tags in stored order ("title", "artist", ...); a file that
    // keeps them on its sound stream (Ogg, Opus) gives that stream's.
    std::vector<std::pair<std::string, std::string>> Tags;
};

class TFFDecoder {
public:
    // Seek flags. 0: decoding goes on to the first frame at or after the
    // position (the last frame when the position lies beyond it).
    static constexpr int kSeekKeyFrame = 1;  // stop at the key frame before the position

    TFFDecoder();
    ~TFFDecoder();
    TFFDecoder(const TFFDecoder&) = delete;
    TFFDecoder& operator=(const TFFDecoder&) = delete;

    // The load operation of start-up (media::LoadLibraries); remembered for
    // the whole process, since every instance shares the libraries.
    bool LoadLibraries(const std::string& dataFolder);
    static bool LibrariesLoaded();

    // Opens a file: true when the container was opened and its stream
    // parameters were found (a file without video opens too; see
    // VideoStreamCount). Any file open before is closed first.
    // `forcedFormat` names a demuxer ("mpeg"); empty lets the library guess.
    bool LoadFile(const std::string& fileName, const std::string& forcedFormat = {});
    void CloseFile();
    bool IsOpen() const;
    const std::string& FileName() const { return fileName_; }

    int VideoStreamCount() const;  // video streams that move (cover pictures are not counted)
    int AudioStreamCount() const;

    // The multi-line summary of the open file, lines ending in "\r\n":
    // File Name, Format Name, Format Long Name, File Size, the Duration line,
    // then chapters, programs and streams. Empty when nothing is open.
    std::string FileInfoText() const;
    TFFFileInfo FileInfo() const;
    // streamIndex -1: the default video (audio) stream; otherwise the
    // container's stream of that number, Found only when it has that type.
    TFFVideoStreamInfo VideoStreamInfo(int streamIndex = -1) const;
    TFFAudioStreamInfo AudioStreamInfo(int streamIndex = -1) const;
    // Every audio and subtitle track in stream order, and the chapter count.
    TFFTracks Tracks() const;

    // Moves the read position of the open file to `position` µs.
    bool Seek(int64_t position, int flags = 0);
    // Decodes the next picture of the default video stream; false at the end
    // of the file, without video, or when nothing in the rest decodes.
    bool Decode();
    // The last decoded picture: its position (µs), its size as shown (a
    // stream whose display matrix turns it by a right angle swaps the sides
    // it is stored with; CopyToBitmap gives the upright picture).
    int64_t FramePosition() const { return framePosition_; }
    bool HasFrame() const { return hasFrame_; }
    int PictureWidth() const;
    int PictureHeight() const;
    // Width of one pixel of the upright picture over its height, as shown:
    // the picture's own sample aspect, else the stream's, else 1 (a 4:3 PAL
    // DVD gives 16/15). PictureWidth() * this / PictureHeight() is the shape
    // the picture is meant to have.
    double PixelAspect() const;
    // True once the file is read to its end and the decoder holds no more
    // pictures, and whenever no picture can come (nothing open, no video).
    bool Eof() const { return eof_; }

    // Watches up to `pictures` pictures from the read position with
    // libavfilter's interlace detector (idet) and says how their lines are
    // coded: TopFirst or BottomFirst when most pictures are clearly
    // interlaced, Progressive otherwise, Unknown when nothing decodes.
    // For streams whose field order is Unknown; the read position moves on.
    TFieldOrder DetectFieldOrder(int pictures);
    // The same watch, also telling film made into 29.97 fps video by 3:2
    // pulldown: of each five pictures the same two are combed (woven from
    // two film frames) and the other three are whole.
    struct TFieldWatch {
        TFieldOrder Order = TFieldOrder::Unknown;
        bool Telecined = false;
    };
    TFieldWatch WatchFields(int pictures);

    // Depth of the bitmaps CopyToBitmap makes: 24 (default) or 32.
    bool SetBitsPerPixel(int bits);
    int BitsPerPixel() const { return bitsPerPixel_; }
    // Copies the last decoded picture into `bitmap`, sized and laid out anew.
    bool CopyToBitmap(TBGRBitmap& bitmap);
    // The cover picture (Tracks().Cover), decoded into `bitmap` at 32 bits;
    // false when the file has none or it does not decode.
    bool CoverToBitmap(TBGRBitmap& bitmap);

    // The text of the last failure, "decoder: ...".
    const std::string& LastError() const { return lastError_; }

private:
    struct State;  // libav handles and the read state, in ffdecoder.cpp
    bool Fail(const std::string& text);
    bool FailAv(const std::string& what, int averror);
    // Opens the container and finds its stream parameters; the one place
    // that knows where the bytes come from.
    bool OpenContainer(const std::string& fileName, const std::string& forcedFormat);
    bool Reposition(int64_t from);
    int StoredWidth() const;  // the picture's size before it is turned
    int StoredHeight() const;
    bool RetrySeek();

    // Owned by the thread that uses the instance, like everything here.
    std::unique_ptr<State> s_;
    std::string fileName_;
    int bitsPerPixel_ = 24;
    std::string lastError_;
    bool hasFrame_ = false;
    int64_t framePosition_ = 0;
    bool eof_ = true;
};

}  // namespace media
