// Tiny DVDs made at test time with ffmpeg, spumux, dvdauthor and
// genisoimage, built once per build tree and shared by every test.
//
// Disc():
// Title 1: 4 s, chapters at 0, 1 and 2.5 s; AC-3 stereo "en" and AC-3 5.1
//          "fr"; one subtitle stream "es"; 4:3.
// Title 2: 3 s, chapters at 0 and 1.5 s; the same audio, no subtitles; 4:3.
// Title 3: 2 s in a second title set, one chapter; MPEG audio stereo "de"; 16:9.
#pragma once

#include <string>
#include <vector>

namespace dvdtest {

struct AuthoredAudio {
    int id;
    int channels;
    std::string language;  // as the plug-in names it
};

struct AuthoredTitle {
    std::string clip;  // the title's MPEG file, for ffprobe
    int chapters;
    int aspectCode;
    std::vector<AuthoredAudio> audio;
    std::vector<AuthoredAudio> subtitles;  // channels unused
    double seconds = 0;                    // as authored
    std::vector<double> chapterStarts;     // seconds, the first 0
};

struct TestDisc {
    std::string root;     // the folder holding VIDEO_TS
    std::string videoTs;  // root + "/VIDEO_TS"
    std::string iso;      // UDF image of the same disc
    std::string label;    // its volume label
    std::vector<AuthoredTitle> titles;
};

// Makes the disc on first use; throws when a tool fails.
const TestDisc& Disc();

// MovieDisc("PAL") or MovieDisc("NTSC"): 352x288 (352x240) pictures, a
// long / short / long layout like a film's disc (a film, a trailer, the
// film again with other sound), scaled to seconds:
// Title 1: 12 s, chapters at 0, 4 and 8 s; AC-3 stereo "en" (a 440 Hz
//          tone) and AC-3 5.1 "fr" (660 Hz); subtitle "es": a white box at
//          kSubtitleBox from 0.5 s to 3.5 s; 4:3.
// Title 2: 3 s, one chapter; the same two audio tracks; 4:3.
// Title 3: 12 s, chapters at 0 and 6 s; MPEG audio stereo "de"; 4:3.
// Pictures are testsrc (moving), so every picture differs from the last.
const TestDisc& MovieDisc(const std::string& norm);

// An NTSC disc of 352x240 pictures at 29.97 fps, AC-3 stereo "en" (440 Hz):
// Title 1: 4 s, chapters at 0 and 2 s: film (testsrc2 at 24000/1001, 96
//          frames) 3:2 pulled down and coded as interlaced MPEG-2, as a
//          film disc holds it; `filmMaster` is the film itself.
// Title 2: 3 s, one chapter: interlaced video (59.94 fields a second).
// Title 3: 4 s, one chapter: the same film coded as its 96 pictures, each
//          flagged to repeat a field or not in the 3:2 pattern (soft
//          pulldown: the stream says 29.97 fps).
struct FilmTestDisc : TestDisc {
    std::string filmMaster;  // lossless, 24000/1001
};
const FilmTestDisc& FilmDisc();

// Where the subtitle of MovieDisc's title 1 stands: x, y, width, height.
inline constexpr int kSubtitleBox[4] = {40, 200, 120, 30};

// The PAL MovieDisc's folder, damaged: the first 2 s of title 1 overwritten
// with zeros (its first chapter gives no picture), the title set's VOB
// cut off in the middle of title 3, and title 3's IFO and BUP garbled past
// their headers. Only `root`/`videoTs` are set.
const TestDisc& DamagedMovieDisc();

// Copies only the IFO and BUP files of the disc into `folder`/VIDEO_TS:
// what a test needs to damage them.
std::string CopyIfoFiles(const std::string& folder);

// What HandBrakeCLI's scan of a disc reports, the reference for titles,
// durations and chapters.
struct ScannedTitle {
    int number = 0;
    double seconds = -1;
    std::vector<double> chapterSeconds;  // each chapter's length
};

struct Scanned {
    int titleCount = -1;
    std::vector<ScannedTitle> titles;
};

Scanned HandBrakeScan(const std::string& source);

// The folder where the real plug-in library was built.
std::string PluginFolder();

}  // namespace dvdtest
