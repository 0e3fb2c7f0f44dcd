/* The title record that the DVD plug-in fills and the converter reads.
 * Its byte layout is the plug-in's C ABI: 3960 bytes, 32-bit little-endian
 * integers, NUL-padded single-byte language texts. */
#ifndef QOVINTA_DVDTITLEINFO_H
#define QOVINTA_DVDTITLEINFO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TDVDAudioInfo {
    int32_t Reserved0;
    int32_t ID; /* stream id as DVD players use it (0x80.. AC-3, 0x88.. DTS, 0xA0.. LPCM, 0xC0..
                   MPEG) */
    int32_t Reserved8;
    int32_t Channels;
    int32_t Reserved16;
    char Language[64]; /* "???" when unknown */
} TDVDAudioInfo;

typedef struct TDVDSubtitleInfo {
    int32_t Reserved0;
    int32_t ID; /* 0x20 + subpicture stream number */
    char Language[64];
    int32_t Reserved72;
} TDVDSubtitleInfo;

enum { DVD_MAX_AUDIO = 8, DVD_MAX_SUBTITLES = 32 };

typedef struct TDVDTitleInfo {
    double Length; /* seconds */
    uint8_t Reserved8[8];
    int32_t Width;
    int32_t Height;
    int32_t Reserved24;
    int32_t AspectCode; /* 0 = 4:3, 1 = 16:9, other = unknown */
    int32_t AudioCount;
    TDVDAudioInfo Audio[DVD_MAX_AUDIO];
    int32_t SubtitleCount;
    TDVDSubtitleInfo Subtitles[DVD_MAX_SUBTITLES];
    int32_t ChapterCount;
    uint8_t Reserved3148[812];
} TDVDTitleInfo;

#ifdef __cplusplus
}

static_assert(sizeof(TDVDAudioInfo) == 84);
static_assert(offsetof(TDVDAudioInfo, ID) == 4);
static_assert(offsetof(TDVDAudioInfo, Channels) == 12);
static_assert(offsetof(TDVDAudioInfo, Language) == 20);
static_assert(sizeof(TDVDSubtitleInfo) == 76);
static_assert(offsetof(TDVDSubtitleInfo, ID) == 4);
static_assert(offsetof(TDVDSubtitleInfo, Language) == 8);
static_assert(sizeof(TDVDTitleInfo) == 3960);
static_assert(offsetof(TDVDTitleInfo, Length) == 0);
static_assert(offsetof(TDVDTitleInfo, Width) == 16);
static_assert(offsetof(TDVDTitleInfo, Height) == 20);
static_assert(offsetof(TDVDTitleInfo, AspectCode) == 28);
static_assert(offsetof(TDVDTitleInfo, AudioCount) == 32);
static_assert(offsetof(TDVDTitleInfo, Audio) == 36);
static_assert(offsetof(TDVDTitleInfo, SubtitleCount) == 708);
static_assert(offsetof(TDVDTitleInfo, Subtitles) == 712);
static_assert(offsetof(TDVDTitleInfo, ChapterCount) == 3144);
#endif

#endif
