// Test media made with the ffmpeg tool and checked with ffprobe. Every
// file is made once per build tree and reused by later runs.
#pragma once

#include <sched.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Runs a shell command; returns its exit status and, when asked, its
// standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);

// Quotes a path or word for the shell.
std::string ShellQuote(const std::string& text);

// A media file made by `ffmpeg -y <args> <file>`, cached by name and arguments.
// `fileName` carries the extension that picks the container ("clip.mp4").
// Sources from lavfi should ask for "-pix_fmt yuv420p" as real files have.
std::string MakeMedia(const std::string& fileName, const std::string& ffmpegArgs);

// The first half of the file at `path` (one MakeMedia made, a disc image),
// as a copy cut short leaves it: its header still promises the whole.
// Made beside the media once per build tree.
std::string HalfCopy(const std::string& path);

// An MP4 clip of `width` x `height` pictures whose video track header holds
// a display matrix that ffprobe reads as a rotation of -`degrees` (0, 90,
// 180, 270; 90 is how phones store portrait video), its first column
// negated (a mirror) when `mirror` is set. Cached like MakeMedia.
std::string MakeTurnedClip(int width, int height, int degrees, bool mirror);

// A lavfi source of moving test pictures as a camera gives them: made at
// half the size and scaled up, so no line holds detail of its own (the
// one-line detail of testsrc2 itself looks combed to an interlace detector).
std::string CameraPictures(int width, int height, int rate, double seconds);

// The pictures phones and camcorders write today, made from plain test
// pictures and cached like MakeMedia:
// - SdrMaster: `width` x `height` 8-bit BT.709 (H.264, 1 s at 25 fps).
// - HdrClip: the same pictures as 10-bit HEVC with BT.2020 colours and the
//   HLG ("arib-std-b67") or PQ ("smpte2084") transfer, SDR white put at HDR
//   reference white (203 cd/m²) by zscale, tagged as phones tag them.
// - InterlacedClip: `seconds` of moving pictures, 2 x `frameRate` fields
//   woven into `frameRate` interlaced 16:9 frames, top field first, as
//   MPEG-2 flagged interlaced ("ts", "mpg") or as MPEG-4 in AVI, whose
//   stream says nothing of fields ("avi").
std::string MakeSdrMaster(int width, int height);
std::string MakeHdrClip(int width, int height, const std::string& transfer);
std::string MakeInterlacedClip(int width, int height, int frameRate, double seconds,
                               const std::string& container);

// A small text file beside the media (subtitles, chapter lists), written
// whole under a temporary name first; returns its path.
std::string MediaText(const std::string& fileName, const std::string& text);

// The tones of the audio tracks of TracksClip(), Hz: English, German, French.
inline constexpr double kTrackTones[3] = {300, 700, 1500};

// A 3 s 160x120 MKV with three audio tracks (English AAC stereo, German AC-3
// 5.1 flagged default, French AAC mono titled "Commentary"), each a tone of
// kTrackTones; two subtitle tracks (English SubRip with cues at 0.5-1.2 s
// and 1.5-2.4 s, German ASS flagged forced with a cue at 0.8-2.0 s); and
// three chapters "Opening", "Middle", "End" of one second each.
std::string TracksClip();

// A 3 s 160x120 MP4 (H.264) with one English WebVTT track as phones and
// streaming packagers write it ("wvtt" samples of "vttc"/"payl" cue boxes,
// "vtte" boxes where no cue shows): "Hello there" at 0.5-1.5 s and
// kWebVttSecondCue at 2.0-3.0 s. The tool cannot write that: a Timed
// Text track of the same timing is rewritten box by box, in place.
inline constexpr const char* kWebVttSecondCue = "Second line\nand more";
std::string WebVttClip();

// A 3 s 720x576 25 fps MKV (MPEG-2, MP2) with one English VobSub track
// (dvd_subtitle) made by spumux: a white box of kPaintedBox shown from 0.5
// to 1.5 s, nothing before or after.
struct PaintedBox {
    int x, y, w, h;
};
inline constexpr PaintedBox kPaintedBox{160, 440, 400, 60};
std::string PictureSubtitleClip();

// A copy of `source` whose bytes `patch` changed, cached under `fileName`
// (a name that says what the patch does) in the media folder.
std::string MakePatchedMedia(const std::string& fileName, const std::string& source,
                             const std::function<void(std::string&)>& patch);

// A 3 s AVI (160x120 MPEG-4 at 25 fps, MP3) damaged as files in the wild
// are: its index zeroed; or that and the lengths in its headers, so no
// duration can be read from it.
enum class AviDamage { Index, IndexAndLengths };
std::string MakeDamagedAvi(AviDamage damage);

// A file whose one packet carries a damaged time, `seconds` from the file's
// start, as damaged recordings are found:
// - FlvVideo, FlvAudio: a 0.9 s FLV (320x240 Sorenson Spark at 25 fps,
//   MP3), the time of its 12th picture or 12th sound packet replaced (an
//   FLV time is 32-bit milliseconds);
// - TsVideo: a 3 s TS (MPEG-2 without B-pictures, MP2), its 40th picture's
//   PTS moved `seconds` later (modulo the 33-bit clock).
enum class DamagedTime { FlvVideo, FlvAudio, TsVideo };
std::string MakeDamagedTime(DamagedTime which, double seconds);

// A 1 s MP4 (160x120 H.264, AAC) with both tracks under common encryption
// (cenc-aes-ctr, as the ffmpeg tool writes it: "encv"/"enca", "tenc",
// "senc"); the key is in no file.
std::string MakeEncryptedClip();

// Protected files the tool cannot write, made by patching plain ones:
// - a 1 s MP4 (160x120 H.264, AAC) whose header ends with a protection
//   system's box ("pssh"), its samples left plain;
// - a 1 s WebM (VP8) whose track is marked encrypted (ContentEncryption,
//   AES, with a key id).
std::string MakePsshClip();
std::string MakeEncryptedWebm();

// A 0.8 s TS (160x120 H.264, MP2) with an SCTE-35 cue stream (PMT stream
// type 0x86, "CUEI" registered) whose splice_null sections come on the
// clock reference, 0.7 s before the first picture, as broadcast cues do.
std::string MakeScte35Clip();

// A 2 s MP4 (320x240 H.264) whose sound is 32-bit float PCM in an "fpcm"
// sample entry, which libavcodec has no decoder for.
std::string MakeUndecodableSoundClip();

// A 2 s MP4 (320x240 H.264, AAC) whose sound's decoder configuration is
// zeroed (an audio object type of 0): the AAC decoder refuses to open.
std::string MakeRefusedSoundClip();

// A 12 s MP4 (160x120 H.264, MP3 or the sound `codec` names) whose every
// sound packet is zeroed, as a damaged file's are: a decoder opens, but none
// of the sound decodes. MP3 reaches the decoder as one packet (its parser
// finds no frame), AAC as each of its packets.
std::string MakeZeroedSoundClip(const std::string& codec = "libmp3lame");

// A fresh empty folder for one test's outputs, under the build tree.
std::string FreshDir(const std::string& name);

// The names in `dir`, sorted, so a test sees every file a run left behind.
std::vector<std::string> FileNames(const std::string& dir);

// The folder where cached media lives.
std::string MediaDir();

// True when setlocale can take "de_DE.UTF-8": the system's own, else one
// that localedef makes once per build tree from the C library's locale
// sources (the `locales` package), found through LOCPATH.
bool GermanLocale();

struct ProbeStream {
    std::string codecType;  // "video", "audio", "subtitle"
    std::string codecName;
    std::string codecTag;
    int width = 0;
    int height = 0;
    std::string displayAspect;  // "4:3", empty when absent
    std::string sampleAspect;
    std::string avgFrameRate;  // "25/1"
    std::string realFrameRate;
    int sampleRate = 0;
    int channels = 0;
    int64_t bitRate = 0;
    double duration = -1;
    int64_t frameCount = -1;
    std::string language;  // the stream's "language" tag, empty when absent
    std::string title;
    bool isDefault = false;  // dispositions
    bool forced = false;
};

struct ProbeChapter {
    double start = 0;  // seconds
    double end = 0;
    std::string title;
};

struct ProbeResult {
    std::string formatName;  // "mov,mp4,m4a,3gp,3g2,mj2"
    double duration = -1;
    int64_t bitRate = 0;
    std::vector<ProbeStream> streams;
    std::vector<ProbeChapter> chapters;

    const ProbeStream* First(const std::string& codecType) const;
    int Count(const std::string& codecType) const;
};

// ffprobe's view of a file; nothing when ffprobe cannot read it.
std::optional<ProbeResult> Probe(const std::string& path);

// The frequency of the tone of a file's first audio stream, Hz, from its
// zero crossings as the ffmpeg tool decodes it to mono, over `seconds`
// from `start` (0: to the end); 0 when silent.
double ToneFrequency(const std::string& path, double start = 0, double seconds = 0);

// The start times (seconds) of the packets of the stream `spec` ("s:0")
// as ffprobe reads them; empty ones (2 bytes or less, as MP4 text tracks
// fill the gaps between cues) are left out.
std::vector<double> PacketTimes(const std::string& path, const std::string& spec);

// Every picture of a file's first video stream as packed bgr24 of
// `width` x `height`, decoded by the ffmpeg tool.
std::vector<std::vector<uint8_t>> ToolPictures(const std::string& path, int width, int height);

// The mean absolute difference of two pictures' bytes; huge when their sizes
// differ or they are empty.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Lets Qt's events run until `done` holds; false after `guard`, which is
// there to end a hang, not to set a speed.
bool RunUntil(const std::function<bool()>& done,
              std::chrono::milliseconds guard = std::chrono::seconds(180));

// A frame rate text such as "30000/1001" as a number; 0 when it has none.
double RateValue(const std::string& rate);

// While it lives, the calling thread (and the threads and processes it
// starts) keeps to at most two of the CPUs it may use, as on a small
// machine: a long output's spans are then encoded one after the other, so
// that a stopped run has finished some of them.
class OnTwoCpus {
public:
    OnTwoCpus();
    ~OnTwoCpus();
    OnTwoCpus(const OnTwoCpus&) = delete;
    OnTwoCpus& operator=(const OnTwoCpus&) = delete;

private:
    cpu_set_t was_;
};

}  // namespace testsupport
