// Rules every job item follows whichever importer made it: its duration text,
// its output name and its estimated output size.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "sources/dvditem.h"

// "hh:mm:ss" of whole hours, minutes and seconds; hours are not wrapped.
std::string FormatDuration(int64_t microseconds);

// "Holiday.2010.avi" as item 3 -> "Holiday_2010_avi_Output_3".
std::string FileOutputName(const std::string& sourcePath, int position);

// Volume label "MY:MOVIE", title 3 -> "MY_MOVIE_Title3".
std::string DvdOutputName(const std::string& volumeLabel, int title);

// Megabytes from bit rates (bit/s) and a duration: "507.6 MB", "5.1 GB".
std::string SizeText(int64_t audioBitrate, int64_t videoBitrate, int64_t durationMicroseconds);

// The estimate of an item's output size from its output (or, when automatic,
// its source) bit rates over the span it converts (its trim, else the whole
// duration); "≤ 25.0 MB" for an item with a size cap, "~ 80.2 MB" (a guess
// from the picture's size and rate) for quality-based video.
std::string OutputSizeText(const TDVDItem& item);
// What a conversion of the item writes: its trim's span, else its duration.
int64_t ConvertedSpan(const TDVDItem& item);

// "Same as source": the frame the source's (cropped) picture keeps, brought
// down into the item's largest frame with its shape kept, portrait frames
// turned to portrait; the source's own size when it fits.
std::pair<int, int> SameAsSourceSize(const TDVDItem& item);

// A DVD item's source size from its source bit rates.
std::string SourceSizeTextOfDvd(const TDVDItem& item);

// Clears what the last batch left in an item (progress, its text, the file
// written, a failure): before a new batch, or when the item's settings change.
void ForgetLastRun(TDVDItem& item);

// The item could not be converted: its row says so, with the reason.
void MarkFailed(TDVDItem& item, const std::string& reason);

// The item's file `written` ended far short of the item: its row says
// "Incomplete" with the reason, its bar how much was written.
void MarkIncomplete(TDVDItem& item, const std::string& written, const std::string& reason,
                    int percent);

// True when any picture effect of the item is set (to any value but 0).
bool HasEffects(const TDVDItem& item);

// True for items that stand for a DVD title (titles count from 1) rather than a file.
bool IsDvdItem(const TDVDItem& item);

// The current item's duration for the preview: a DVD title's length, rounded
// to whole microseconds; a file's probed duration.
int64_t PreviewDuration(const TDVDItem& item, bool dvdMode);

// "TV(4:3)" for aspect code 0, "HDTV(16:9)" for 1, "Unknown" for anything else.
std::string AspectName(int aspectCode);

// Up to 15 significant digits, no trailing zeros, a point as separator
// whatever the locale: 16/9 gives "1.77777777777778".
std::string DecimalText(double value);

// The opendvd: locator of a DVD item read from `sourcePath` (a drive, a
// folder or an ISO file), starting at chapter `fromChapter`.
std::string DvdLocator(const std::string& sourcePath, const TDVDItem& item, int fromChapter);
// True when the item's film frames are restored from 3:2 pulled-down video:
// its DetelecineMode is On, or Auto and the import found the pulldown.
bool FilmRestored(const TDVDItem& item);
// The locator a DVD item converts from: DvdLocator, and ",Detelecine=1"
// when its film is restored (the reader does it; previews show the video).
std::string DvdConversionLocator(const std::string& sourcePath, const TDVDItem& item,
                                 int fromChapter);

// A file of sound only whose profile writes pictures: it converts once an
// audio profile (no picture size) is chosen; the reason a run gives.
bool NeedsAudioProfile(const TDVDItem& item);
inline constexpr const char* kNeedsAudioProfile = "sound only, choose an audio profile";
