// What a file's picture needs on its way into a target, as option-builder
// steps: deinterlacing, HDR to SDR, frame sizes the encoder takes, and a
// pixel shape the tool and players read exactly. Every piece is filter or
// option text with the ffmpeg tool's meaning, so the tool given the same
// text makes the same picture.
#pragma once

#include <string>

#include "sources/dvditem.h"

// The filters that bring an HLG or PQ source to 8-bit BT.709 SDR; empty for
// SDR sources, DVD titles and targets that keep HDR (KeepsHdr, the profile's
// "HDR" trait).
std::string SdrFilters(const TDVDItem& item);

// How an item's fields are treated.
struct TFieldPlan {
    std::string firstFilter;  // "bwdif=..." before any other filter, or empty
    std::string lastFilter;   // "setfield=tff" when the fields go out as they are
    std::string options;      // "-flags +ildct+ilme": the codec codes fields
};

// What the target does with the source's pictures:
// `codecCarriesFields` - the video codec can code interlaced pictures and is
// told to (MPEG-2); `untouched` - the picture reaches the encoder at its own
// size and rate (no crop, border or scale, same frame rate). Interlaced
// pictures are deinterlaced (Auto) unless both hold; On always deinterlaces,
// Off never. Fields that go out as they are are flagged so. DVD titles are
// deinterlaced by the DVD reader and get an empty plan. An item whose film
// is restored gets field matching and decimation instead (fieldmatch, the
// frames left combed deinterlaced, decimate).
TFieldPlan PlanFields(const TDVDItem& item, bool dvdMode, bool codecCarriesFields, bool untouched);

// True when the item's film frames are restored from 3:2 pulled-down video
// (On, or Auto and the import found the pulldown); such an item's automatic
// frame rate is the film's 24000/1001. A disc title's film is restored by
// the DVD reader (DvdConversionLocator), a file's by PlanFields' filters.
bool RestoresFilm(const TDVDItem& item, bool dvdMode);

// The filter that turns the picture clockwise by the item's Rotation
// ("transpose=clock", "hflip,vflip", "transpose=cclock"); empty for none.
std::string TurnFilter(const TDVDItem& item);
// True when the item's Rotation swaps the picture's width and height.
bool TurnSwapsSides(const TDVDItem& item);

// Denoise, deblock and grey, in that order, as one piece of chain; empty
// when none is chosen. They work on the (cropped) source's picture, before
// any border or scale.
std::string CleanupFilters(const TDVDItem& item);
// The hqdn3d filter of each strength; empty for Off.
std::string DenoiseFilter(TDenoise strength);

// True for the video codecs whose fields the builder can keep.
bool CodecCarriesFields(const std::string& videoCodec);

// Frame sides must be multiples of this for the codec (4:2:0 needs even ones).
int SizeStep(const std::string& videoCodec);
// `size` brought down to a multiple of `step` (never below `step`).
int RoundToStep(int size, int step);

// How the output's pixel shape is written: the option "-aspect " + text when
// the tool, reading that text, gives the width x height frame the pixel shape
// the text means; otherwise no option and a setsar filter with the nearest
// small ratio (-aspect keeps its ratio to terms of 255, which turns 854 x 480
// at 427:240 into a sample aspect of 32767:32766).
struct TAspectPlan {
    std::string option;  // "-aspect 16:9", or empty
    std::string filter;  // "setsar=sar=1/1:max=255", or empty
};
TAspectPlan PlanAspect(const std::string& aspectText, int width, int height);
