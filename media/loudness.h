// Loudness normalisation in two passes. The output's sound chain asks for
// it with the loudnorm filter as the ffmpeg tool takes it in one pass
// ("loudnorm=I=-16:TP=-1:LRA=20"); before such a task encodes, each input's
// sound is read once and measured (EBU R128: integrated loudness, range,
// true peak), and the filter gets the measured values, so that a steady
// gain brings the whole input to the target where its peaks allow it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/fftask_plan.h"
#include "media/fftask_stage.h"

namespace media {

struct LoudnessReading {
    double integratedLufs = 0;  // -70 and below: silence
    double rangeLu = 0;
    double truePeakDb = -99;
};

// True when `chain` holds a loudnorm filter that has not been measured.
bool WantsLoudnessReading(const std::string& chain);

// `chain` with its loudnorm filter given the measured values (linear mode);
// a silent input keeps its sound as it is: the filter is taken out.
std::string MeasuredLoudnessChain(const std::string& chain, const LoudnessReading& reading);

// Reads the sound stream `stream` of `input` as the task will take it
// (from the output's start, `limitUs` long, at the output's volume) and
// measures it. Throws TaskFailure where the input cannot be read; nullopt
// when the stream gives no sound.
std::optional<LoudnessReading> MeasureLoudness(const InputPlan& input, const OutputPlan& out,
                                               int64_t outputStartUs, int64_t limitUs, int stream,
                                               const AVIOInterruptCB& interrupt,
                                               const TaskCancel& cancel);

}  // namespace media
