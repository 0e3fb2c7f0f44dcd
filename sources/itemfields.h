// Every field of an item's three parts, by name, in one place: what writes
// the item out and reads it back (sources/joblistfile.h) walks these lists,
// so a field added to TSourceFacts, TItemChoices or TBatchOutcome gets one
// line here and is saved with the rest. A test checks that each list covers
// its struct byte for byte, so a field left out fails it.
//
// `visit(name, field)` is called for each field; the field's type is one of
// bool, int32_t, int64_t, double, std::string, TRectInts, TDeinterlace,
// media::TFieldOrder, media::TSourceColour, TDVDTitleInfo and
// std::vector<TTrack>.
#pragma once

#include "sources/dvditem.h"

// The struct type is deduced, so the same list serves a const struct, whose fields a visitor can
// only read, and a mutable one, whose fields it can assign. `visit` is called with a string and
// the field itself as an lvalue, one call after another in the order written. It has to accept
// every field type in the list, through overloads or a generic lambda, or the instantiation fails
// to compile.
template <class Facts, class Visit>
void VisitFacts(Facts& f, Visit&& visit) {
    // A nested struct handed over whole: the visitor has to go into it by itself. Its Length, in
    // seconds, is what PreviewDuration reads in DVD mode.
    visit("Info", f.Info);
    // Above 0 this marks a DVD item (IsDvdItem), so losing the value would turn a DVD item into a
    // file item.
    visit("Title", f.Title);
    visit("SourceFile", f.SourceFile);
    visit("SourceFormat", f.SourceFormat);
    // In microseconds, with zero or less taken as unknown. The text beside it is a field of its
    // own, so setting one through a visitor leaves the other as it was.
    visit("Duration", f.Duration);
    visit("DurationText", f.DurationText);
    visit("SourceSizeText", f.SourceSizeText);
    visit("SourceWidth", f.SourceWidth);
    visit("SourceHeight", f.SourceHeight);
    visit("SourceVideoBitrate", f.SourceVideoBitrate);
    visit("SourceFrameRate", f.SourceFrameRate);
    visit("SourceSampleRate", f.SourceSampleRate);
    visit("SourceAudioBitrate", f.SourceAudioBitrate);
    visit("SourceChannels", f.SourceChannels);
    visit("SourceAspectText", f.SourceAspectText);
    visit("SourceVideoCodec", f.SourceVideoCodec);
    visit("SourceVideoPlace", f.SourceVideoPlace);
    visit("SourceFieldOrder", f.SourceFieldOrder);
    visit("SourceColour", f.SourceColour);
    // Counts only while DetelecineMode is Auto; see FilmRestored.
    visit("SourceTelecined", f.SourceTelecined);
    visit("AudioTracks", f.AudioTracks);
    visit("SubtitleTracks", f.SubtitleTracks);
    visit("SourceChapters", f.SourceChapters);
    visit("AudioOnly", f.AudioOnly);
    visit("CoverStream", f.CoverStream);
    visit("SourceTags", f.SourceTags);
}

// Works as VisitFacts does, over the choices. The string and the member are written separately, so
// renaming a member leaves the name passed to the visitor unchanged until the string is edited
// too.
template <class Choices, class Visit>
void VisitChoices(Choices& c, Visit&& visit) {
    visit("Checked", c.Checked);
    visit("FromChapter", c.FromChapter);
    visit("ToChapter", c.ToChapter);
    visit("AudioID", c.AudioID);
    visit("SubtitleID", c.SubtitleID);
    visit("AudioChannels", c.AudioChannels);
    visit("Deinterlace", c.Deinterlace);
    visit("AudioIndex", c.AudioIndex);
    visit("SubtitleIndex", c.SubtitleIndex);
    visit("AudioStream", c.AudioStream);
    // The order matters: DvdLocator takes the first entry as the chosen stream and lists just the
    // later ones as extras.
    visit("AudioStreams", c.AudioStreams);
    visit("AudioPassthrough", c.AudioPassthrough);
    visit("SubtitleStream", c.SubtitleStream);
    visit("SubtitleBurn", c.SubtitleBurn);
    visit("DeinterlaceMode", c.DeinterlaceMode);
    visit("ProfileName", c.ProfileName);
    visit("ProfileIndex", c.ProfileIndex);
    visit("ProfileCategory", c.ProfileCategory);
    visit("ExtraText", c.ExtraText);
    visit("OutputExt", c.OutputExt);
    visit("OutputWidth", c.OutputWidth);
    visit("OutputHeight", c.OutputHeight);
    visit("AspectChoice", c.AspectChoice);
    // -1 stands for a rate derived from the source, here and in AudioBitrate, so a visitor has to
    // carry negative numbers through.
    visit("VideoBitrate", c.VideoBitrate);
    visit("FrameRate", c.FrameRate);
    visit("SampleRate", c.SampleRate);
    visit("AudioBitrate", c.AudioBitrate);
    visit("Channels", c.Channels);
    visit("ExtraInt1", c.ExtraInt1);
    visit("ExtraInt2", c.ExtraInt2);
    visit("ExtraInt3", c.ExtraInt3);
    visit("AudioEncoder", c.AudioEncoder);
    visit("VideoEncoder", c.VideoEncoder);
    // Negative means unused, here and in VideoQuality; 0 is a real setting in both.
    visit("QualityLevel", c.QualityLevel);
    visit("VideoQuality", c.VideoQuality);
    visit("EncoderSpeed", c.EncoderSpeed);
    visit("SizeAsSource", c.SizeAsSource);
    visit("RateAsSource", c.RateAsSource);
    visit("LargestWidth", c.LargestWidth);
    visit("LargestHeight", c.LargestHeight);
    visit("FastestRate", c.FastestRate);
    visit("Norm", c.Norm);
    visit("Volume", c.Volume);
    visit("LoudnessTarget", c.LoudnessTarget);
    visit("Formate", c.Formate);
    // In bytes; 0 means no cap.
    visit("SizeCap", c.SizeCap);
    visit("OutputSizeText", c.OutputSizeText);
    visit("StatusText", c.StatusText);
    visit("OutputName", c.OutputName);
    visit("OutputFileName", c.OutputFileName);
    visit("NextOutputFile", c.NextOutputFile);
    visit("Brightness", c.Brightness);
    visit("Mosaic", c.Mosaic);
    visit("Contrast", c.Contrast);
    visit("Saturation", c.Saturation);
    visit("Blur", c.Blur);
    visit("Sharpen", c.Sharpen);
    visit("Emboss", c.Emboss);
    visit("Noise", c.Noise);
    visit("OldFilm", c.OldFilm);
    visit("Red", c.Red);
    visit("Green", c.Green);
    visit("Blue", c.Blue);
    // Microseconds, like Duration. ConvertedSpan ignores the pair unless the end lies after the
    // start.
    visit("TrimStart", c.TrimStart);
    visit("TrimEnd", c.TrimEnd);
    visit("CropEnabled", c.CropEnabled);
    visit("CropView", c.CropView);
    visit("CropBand", c.CropBand);
    visit("CropScaleX", c.CropScaleX);
    visit("CropScaleY", c.CropScaleY);
    // Holds edges, not a width and height, and SameAsSourceSize reads it only while CropEnabled is
    // set.
    visit("CropRect", c.CropRect);
    visit("Rotation", c.Rotation);
    visit("DetelecineMode", c.DetelecineMode);
    visit("Denoise", c.Denoise);
    visit("Deblock", c.Deblock);
    visit("Grayscale", c.Grayscale);
}

// The result of the last run, which ForgetLastRun resets as a whole.
template <class Outcome, class Visit>
void VisitOutcome(Outcome& o, Visit&& visit) {
    // MarkIncomplete keeps this within 0 to 99.
    visit("Progress", o.Progress);
    visit("ProgressPosition", o.ProgressPosition);
    visit("ProgressTotal", o.ProgressTotal);
    visit("ProgressText", o.ProgressText);
    visit("WrittenFile", o.WrittenFile);
    visit("Failed", o.Failed);
    visit("Incomplete", o.Incomplete);
    visit("Skipped", o.Skipped);
}
