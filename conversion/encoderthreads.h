// How many threads an output's encoder gets, and how the encoders that do
// not take "-threads" alone are told: x265's pools and SVT-AV1's processor
// count ride in their parameter options. A batch's tasks share the usable
// CPUs (media::UsableProcessors) among the ones that run at once.
#pragma once

#include <string>

#include "conversion/optionplan.h"

// The CPUs each of `tasks` tasks gets when `atOnce` of them run together on
// `processors` CPUs: an equal share, rounded up, at least 1.
int ProcessorsPerTask(int processors, int atOnce, int tasks);

// Gives the encoder `ffmpegName` `threads` threads inside the options it
// already has: "-threads", and for libx265 "pools=" in "-x265-params", for
// libsvtav1 "lp=" in "-svtav1-params" (merged into a value already there).
void AddEncoderThreads(TOptionList& options, const std::string& ffmpegName, int threads);
