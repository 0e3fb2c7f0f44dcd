// A tiny PAL DVD made at test time with ffmpeg, spumux, dvdauthor and
// genisoimage, built once per build tree and shared by every test.
//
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

// Copies only the IFO and BUP files of the disc into `folder`/VIDEO_TS:
// what a test needs to damage them.
std::string CopyIfoFiles(const std::string& folder);

// The folder where the real plug-in library was built.
std::string PluginFolder();

}  // namespace dvdtest
