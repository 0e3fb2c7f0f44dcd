// TSession: what one run of the program works on, with no window: the
// profile catalogue, the job list, the conversion engine (the encoder, and
// the decoder that probes the files and titles being added), the DVD
// plug-in and the picture effects' shared state. Brenlowe's TForm1 holds one
// and shows it; qvconvert makes one from its command line. The preview
// player is not here: it draws into the window's preview panel.
//
// Threads: the thread that made the session (the UI thread, or qvconvert's
// main thread) owns every member and is the only one to change them. While
// a batch runs, the tasks' filter threads read the items' effect values and the
// effect state through the frame hooks (conversion/batchdriver.h), and the
// encoder's events reach the owning thread through its dispatcher. The
// encoder is declared last, so it goes first and waits for its workers while
// everything they read is whole.
#pragma once

#include <string>

#include "catalogue/catalogue.h"
#include "edit/effects/renderer.h"
#include "media/ffdecoder.h"
#include "media/ffencoder.h"
#include "sources/dvd/dvdplugin.h"
#include "sources/fileimport.h"

class TSession {
public:
    TSession() = default;
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // The profiles, always referred to by their index in it.
    TCatalogue& Catalogue() { return catalogue_; }
    const TCatalogue& Catalogue() const { return catalogue_; }
    TJobList& JobList() { return jobList_; }
    const TJobList& JobList() const { return jobList_; }
    dvd::DvdPlugin& DvdPlugin() { return dvdPlugin_; }
    effects::TRendererState& EffectState() { return effectState_; }
    media::TFFDecoder& Decoder() { return decoder_; }
    media::TFFEncoder& Encoder() { return encoder_; }

    // The old-film clip beside the program (`programDir` ends with '/');
    // false when it cannot be read, and old film then draws scratches and
    // dust only.
    bool OpenFilmClip(const std::string& programDir);

private:
    TCatalogue catalogue_;
    TJobList jobList_;
    dvd::DvdPlugin dvdPlugin_;
    // The picture effects' shared state (lines, flips, old-film clip); the
    // conversion hooks render with it under the encoder's hook lock.
    effects::TRendererState effectState_;
    media::TFFDecoder decoder_;
    media::TFFEncoder encoder_;
};
