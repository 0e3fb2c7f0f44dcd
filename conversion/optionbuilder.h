// Turns one job item into the encoder's input and output records: the option
// plan (conversion/optionplan.h) with its video filter chain, the output path
// and the hook and join flags. Everything that makes an output type work is
// decided here. BuildOutputPlan is a list of named steps (optionbuilder.cpp)
// run in the order their options appear in the text: source values, bitrates,
// container rules, disc rules, rates and codecs, crop and borders, aspect and
// scale, file name, trim and subtitles, filters and threads, effect hooks.
// Merging and size caps edit the plan; its text is rendered where a task is
// handed to the encoder (BuildOutputOptions renders it for callers that want
// the records as text).
// Plain functions: beside their arguments they look only at the output folder
// and the linked encoders. Called on the thread that queues a batch (the
// window's, or qvconvert's main thread).
#pragma once

#include <string>
#include <utility>

#include "conversion/optionplan.h"
#include "media/ffencoder.h"
#include "sources/dvditem.h"

// The batch-wide values the main window (or the command line) holds; the same
// for every item of one batch.
struct TBatchValues {
    int NormIndex = 0;  // 0 "Auto", 1 "PAL", 2 "NTSC"
    bool VbrChecked = false;
    int VbrIndex = 0;                 // 0 "Highest", 1 "Medium", 2 "Lowest"
    int AudioEncoderIndex = 0;        // index in the audio encoder box
    std::string OutputFolder;         // the output folder text
    std::string DefaultOutputFolder;  // used when the output folder text is empty
    bool MergeEnabled = false;
    bool DvdMode = false;
    int Processors = 1;  // the CPUs each task's encoder may use (ProcessorsPerTask)
    // The profile whose boxes (norm, VBR) the values above were read from;
    // an item of another profile takes its own norm and no VBR. -1: every
    // item takes the values above.
    int PanelProfile = -1;
    // A long output goes on from the spans an earlier run of the same output
    // and options left (media::TOutputOptions::Resume).
    bool Resume = false;
};

// The batch's values as they hold for `item` (see PanelProfile).
TBatchValues ItemBatchValues(const TBatchValues& batch, const TDVDItem& item);

// A task's records as built, their option text not yet written: the plan
// holds the options until the task is handed to the encoder.
struct TBuiltInput {
    media::TInputOptions Input;  // Options empty
    TOptionList Options;
};
struct TBuiltOutput {
    media::TOutputOptions Output;  // Options empty
    TOptionPlan Plan;              // the output's options and filter chain
    // Subtitle files the plan maps: inputs 1, 2, ... of the item's own task.
    std::vector<std::string> SideInputs;
};

TBuiltInput BuildInputPlan(const TDVDItem& item);
// Writes back into the item: the resolved output size and the normalised
// encoder names.
TBuiltOutput BuildOutputPlan(TDVDItem& item, const TBatchValues& batch);

// The same with the option text rendered from the plan.
media::TInputOptions BuildInputOptions(const TDVDItem& item);
media::TOutputOptions BuildOutputOptions(TDVDItem& item, const TBatchValues& batch);

// "Same as source": the frame is SameAsSourceSize (sources/itemrules.h).
// The "-r" text for the source's rate within the item's fastest rate; empty
// where output type `key` stores frame times (the source's timing is kept).
std::string SameAsSourceRate(const TDVDItem& item, const std::string& key);
// A rate as "-r" takes it: NTSC rates as "30000/1001", others to 1/1000.
std::string RateText(double fps);
// A rate text as the encoder should read it: NTSC's rates written the
// short way ("29.97", "23.976", "59.94") become their exact ratio
// ("30000/1001"), which a 30000/1001 source keeps picture for picture;
// "-r 29.97" would drop one about every 33 s. Other texts stay as they are.
std::string ExactRateText(const std::string& rate);

// "-t" with the item's span; nothing when no span is known (a source whose
// length nobody could read converts to its end, as the tool does).
void AddSpanOption(TOptionList& options, const TDVDItem& item);

// The sound chain that brings the output to `targetLufs` (EBU R128).
std::string LoudnessFilter(int targetLufs, const std::string& sampleRate);

// Option pieces are each preceded by one blank.
void AppendOption(std::string& options, const std::string& text);
// Filters are joined by commas; an empty text adds nothing.
void AppendFilter(std::string& chain, const std::string& text);
std::string CropFilter(const TDVDItem& item);
std::string PadFilter(int width, int height, int left, int right, int top, int bottom);
// "libfaac" when the linked libavcodec has it, else "aac".
std::string AacEncoderName();
// The CPUs the program may use (affinity and cgroup quota).
int ProcessorCount();

// The names of the norm box's items.
const char* NormText(int normIndex);
