/*
 * Renders an item as a single JSON object, without a line end. The two probe lines share
 * ProbeFields() and AddTracks(), and the disc one puts its title fields between them; keys come
 * out in call order. OptionsLine() stands apart: it builds the input and output options for an
 * item and shows them as text, without handing them to an encoder.
 */
#include "cli/probereport.h"

#include "cli/json.h"
#include "sources/dvd/dvdimport.h"
#include "sources/languages.h"
#include "sources/tracks.h"

namespace qvconvert {

namespace {

// Any other value, including one added to the enum later, reads as "unknown" until it gets a case
// here.
const char* FieldOrderText(media::TFieldOrder order) {
    switch (order) {
        case media::TFieldOrder::Progressive:
            return "progressive";
        case media::TFieldOrder::TopFirst:
            return "tff";
        case media::TFieldOrder::BottomFirst:
            return "bff";
        default:
            return "unknown";
    }
}

JsonLine ProbeFields(const TDVDItem& i) {
    JsonLine j;
    // The keys are spelled out as strings, so renaming a member leaves the output alone, while
    // changing a string changes what readers of the line must look for. Width and Height come from
    // Info and stand beside the separate SourceWidth and OutputWidth pairs. A frame rate that is
    // not finite is printed as null, which keeps the line valid JSON.
    j.Text("SourceFile", i.SourceFile)
        .Int("Duration", i.Duration)
        .Text("DurationText", i.DurationText)
        .Text("SourceSizeText", i.SourceSizeText)
        .Text("SourceFormat", i.SourceFormat)
        .Int("Width", i.Info.Width)
        .Int("Height", i.Info.Height)
        .Int("AspectCode", i.Info.AspectCode)
        .Int("SourceWidth", i.SourceWidth)
        .Int("SourceHeight", i.SourceHeight)
        .Int("SourceVideoBitrate", i.SourceVideoBitrate)
        .Real("SourceFrameRate", i.SourceFrameRate)
        .Text("SourceVideoCodec", i.SourceVideoCodec)
        .Text("SourceAspectText", i.SourceAspectText)
        .Int("SourceSampleRate", i.SourceSampleRate)
        .Int("SourceAudioBitrate", i.SourceAudioBitrate)
        .Int("SourceChannels", i.SourceChannels)
        .Bool("Checked", i.Checked)
        .Int("ProfileIndex", i.ProfileIndex)
        .Text("ProfileName", i.ProfileName)
        .Text("OutputExt", i.OutputExt)
        .Text("OutputName", i.OutputName)
        .Text("OutputFileName", i.OutputFileName)
        .Text("OutputSizeText", i.OutputSizeText)
        .Text("StatusText", i.StatusText)
        .Int("OutputWidth", i.OutputWidth)
        .Int("OutputHeight", i.OutputHeight)
        .Text("AspectChoice", i.AspectChoice)
        .Int("VideoBitrate", i.VideoBitrate)
        .Real("FrameRate", i.FrameRate)
        .Int("SampleRate", i.SampleRate)
        .Int("AudioBitrate", i.AudioBitrate)
        .Int("Channels", i.Channels)
        .Text("VideoEncoder", i.VideoEncoder)
        .Text("AudioEncoder", i.AudioEncoder)
        .Int("Volume", i.Volume)
        .Int("Norm", i.Norm)
        .Int("SubtitleIndex", i.SubtitleIndex)
        .Int("TrimStart", i.TrimStart)
        .Int("TrimEnd", i.TrimEnd)
        .Bool("CropEnabled", i.CropEnabled)
        .Int("CropLeft", i.CropRect.Left)
        .Int("CropRight", i.CropRect.Right)
        .Int("CropTop", i.CropRect.Top)
        .Int("CropBottom", i.CropRect.Bottom)
        .Int("Brightness", i.Brightness)
        .Int("Mosaic", i.Mosaic)
        .Int("Contrast", i.Contrast)
        .Int("Saturation", i.Saturation)
        .Int("Blur", i.Blur)
        .Int("Sharpen", i.Sharpen)
        .Int("Emboss", i.Emboss)
        .Int("Noise", i.Noise)
        .Int("OldFilm", i.OldFilm)
        .Int("Red", i.Red)
        .Int("Green", i.Green)
        .Int("Blue", i.Blue)
        .Text("SourceTransfer", i.SourceColour.Transfer)
        .Text("SourceFieldOrder", FieldOrderText(i.SourceFieldOrder))
        .Bool("SourceTelecined", i.SourceTelecined);
    return j;
}

// The source's tracks and chapters, as --audio and --subtitle count them.
void AddTracks(JsonLine& j, const TDVDItem& i) {
    std::vector<JsonLine> audio, subtitles, tags;
    // Read below as kept[k] without a bounds check, so it must hold one entry for each audio
    // track, in the same order.
    const std::vector<bool> kept = KeptAudioChecks(i);
    for (size_t k = 0; k < i.AudioTracks.size(); ++k) {
        const TTrack& t = i.AudioTracks[k];
        JsonLine a;
        // AudioTracks[1] is printed as Number 2. Chosen and Kept are worked out separately: Chosen
        // compares the track's stream with the item's AudioStream, Kept comes from the checks
        // above, so neither can be derived from the other.
        a.Int("Number", static_cast<long long>(k + 1))
            .Text("Language", LanguageName(t.Language))
            .Text("Codec", t.Codec)
            .Int("Channels", t.Channels)
            .Bool("Default", t.Default)
            .Bool("Chosen", t.Stream == i.AudioStream)
            .Bool("Kept", kept[k])
            .Text("Text", TrackText(t));
        // Fate is an optional key: it is left out when there is nothing to say, so a reader must
        // not expect it on each track.
        if (const std::string fate = AudioTrackFate(i, t); !fate.empty()) a.Text("Fate", fate);
        audio.push_back(a);
    }
    for (size_t k = 0; k < i.SubtitleTracks.size(); ++k) {
        const TTrack& t = i.SubtitleTracks[k];
        JsonLine s;
        // Chosen asks SubtitleConverted() here, where the audio loop compares stream numbers.
        s.Int("Number", static_cast<long long>(k + 1))
            .Text("Language", LanguageName(t.Language))
            .Text("Kind", t.Picture ? "picture" : "text")
            .Text("Codec", t.Codec)
            .Bool("Forced", t.Forced)
            .Bool("Chosen", SubtitleConverted(i, t))
            .Text("Text", TrackText(t));
        subtitles.push_back(s);
    }
    // A tag becomes an object with Key and Value instead of a key of its own, so a name found in
    // the source cannot clash with the report's keys.
    for (const auto& [key, value] : i.SourceTags) {
        JsonLine tag;
        tag.Text("Key", key).Text("Value", value);
        tags.push_back(tag);
    }
    // Empty lists are still written, as [], so these keys are present for an item without tracks
    // or tags. Stream 0 counts as a cover; a negative CoverStream means there is none.
    j.Array("AudioTracks", audio)
        .Array("SubtitleTracks", subtitles)
        .Int("Chapters", i.SourceChapters)
        .Bool("AudioOnly", i.AudioOnly)
        .Bool("Cover", i.CoverStream >= 0)
        .Array("Tags", tags);
}

}  // namespace

std::string ProbeLine(const TDVDItem& i) {
    JsonLine j = ProbeFields(i);
    AddTracks(j, i);
    return j.str();
}

// dvdPath serves just the Locator, which is made for the item's first chapter, FromChapter.
std::string DvdProbeLine(const TDVDItem& i, const std::string& dvdPath) {
    JsonLine j = ProbeFields(i);
    // JsonLine does not look for repeated keys, so a name added here must differ from those of
    // ProbeFields() and AddTracks(): AudioChannels stands beside Channels and SourceChannels.
    j.Int("Title", i.Title)
        .Int("ChapterCount", i.Info.ChapterCount)
        .Int("FromChapter", i.FromChapter)
        .Int("ToChapter", i.ToChapter)
        .Int("AudioID", i.AudioID)
        .Int("AudioChannels", i.AudioChannels)
        .Int("SubtitleID", i.SubtitleID)
        .Bool("Deinterlace", i.Deinterlace)
        .Real("Length", i.Info.Length)
        .Text("Locator", DvdLocator(dvdPath, i, i.FromChapter));
    AddTracks(j, i);
    return j.str();
}

std::string OptionsLine(TDVDItem& item, const TBatchValues& batch) {
    // The batch values pass through ItemBatchValues() first, so the plan is built from those that
    // hold for this item.
    TBuiltOutput built = BuildOutputPlan(item, ItemBatchValues(batch, item));
    media::TOutputOptions out = built.Output;
    // The option text is rendered from the plan and replaces what the copied Output held in
    // Options; it has to be set before the line is put together.
    out.Options = RenderOutput(built.Plan);
    media::TInputOptions in = BuildInputOptions(item);
    JsonLine j;
    // These keys use lower case with underscores, unlike the probe lines. subtitle_files comes
    // last and is missing, not empty, when the plan has no side inputs.
    j.Text("input_file", in.FileName)
        .Text("input_options", in.Options)
        .Text("output_file", out.FileName)
        .Text("output_options", out.Options)
        .Bool("video_input_hook", out.VideoInputHook)
        .Bool("video_output_hook", out.VideoOutputHook)
        .Bool("join", out.Join);
    // Inputs 1, 2, ... of the option text, each with the first one's -ss.
    if (!built.SideInputs.empty()) j.Texts("subtitle_files", built.SideInputs);
    return j.str();
}

}  // namespace qvconvert
