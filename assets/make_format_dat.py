#!/usr/bin/env python3
"""Writes format.dat, the shipped profile catalogue, from the table below.

The catalogue reader takes every record line by line, so the layout written
here is fixed: header, Name, one free line, Remark, six value lists, the two
encoder lists, one free line, Width, one free line, Height, eight numbers, the
two default encoders, Norm, Formate and two closing lines. The file ends with
a "</Product>" line.

Usage: make_format_dat.py [output path]   (default: format.dat beside this script)
"""

import os
import sys

PAGES = {"Video": 1, "Audio": 2, "HD": 3, "DVD/VCD": 4, "Web": 5, "Apple": 6,
         "Samsung": 7, "HTC": 8, "Blackberry": 9, "Nokia": 10, "Sony": 11,
         "Microsoft": 12}

SMART = "Smart Fit"
# Follows each item's source: its size (within the list's largest frame) and
# its frame rate. The profiles whose trait "SameAsSource" makes it the default
# list it in both boxes.
SAME = "Same as source"
SOURCE = "SameAsSource"
# The traits "Faster" and "Better" set the encoder's pace where "Balanced"
# does not suit: 4K H.264 would run far below real time, a capped file gains
# most from the slower, better presets.
FASTER, BETTER = "Faster", "Better"

# Common value sets. Audio bit rates stay inside 64..192 kbps: the option
# builder passes only that window through and writes 128k for anything else.
FPS_FILM_TV = [23.976, 25, 29.97, 30]
FPS_MPEG = [23.976, 24, 25, 29.97, 30]
AAC_RATES = [64, 96, 128, 160, 192]
MP3_RATES = [64, 96, 128, 160, 192]
SR_AAC = [22050, 32000, 44100, 48000]
SR_DEVICE = [44100, 48000]
SR_PCM = [22050, 32000, 44100, 48000, 96000]
SR_AC3 = [32000, 44100, 48000]  # what Dolby Digital takes
CH_BOTH = [1, 2]
PCM_RATES = [1411.2, 1536]  # 16-bit stereo at 44.1 kHz and 48 kHz

# Video bit rate steps (kbit/s) by picture class.
VB_QVGA = [256, 384, 512, 768]
VB_HVGA = [512, 768, 1000, 1200, 1500]
VB_VGA = [768, 1000, 1200, 1500, 2000]
VB_WVGA = [1000, 1500, 2000, 2500, 3000]
VB_XGA = [1500, 2000, 2500, 3000, 4000]
VB_720 = [2000, 2500, 3000, 4000, 5000]
VB_1080 = [4000, 5000, 6000, 8000, 10000]
VB_2160 = [15000, 20000, 25000, 35000, 45000]
# HEVC, AV1 and VP9 need about half of H.264's rate for the same picture.
VB_MODERN = [500, 750, 1000, 1500, 2000, 3000, 4000]
VB_HEVC_DEVICE = [2000, 3000, 4000, 6000, 8000, 12000, 16000]
VB_HEVC_2160 = [8000, 12000, 16000, 20000, 25000]
FPS_MODERN = FPS_FILM_TV + [50, 59.94, 60]
SR_OPUS = [48000]  # the only rate Opus keeps at full band
# Sizes up to 1080p for the generic file types, up to 2160p on the HD page.
SIZES_GENERIC = [(320, 240), (640, 360), (640, 480), (720, 480), (854, 480), (1280, 720),
                 (1920, 1080)]
SIZES_HD = [(1280, 720), (1920, 1080), (2560, 1440), (3840, 2160)]
FPS_SOURCE = FPS_MODERN + [SAME]


def num(value):
    """Shortest decimal text of a number, as the parameter panel writes it."""
    text = repr(float(value))
    if text.endswith(".0"):
        text = text[:-2]
    return text


def size_entry(entry):
    return entry if isinstance(entry, str) else "%d*%d" % entry


def join(entries):
    return ", ".join(entries)


class Profile:
    def __init__(self, icon, page, ext, name, remark, *, sizes=(), size=(0, 0),
                 fps_list=(), fps=0, vb_list=(), vb=0, ab_list=(), ab=0,
                 sr_list=(), sr=0, ch_list=(), ch=0, aenc_list=(), aenc="",
                 venc_list=(), venc="", norm=0, traits="", size_cap=0):
        self.icon, self.page, self.ext = icon, PAGES[page], ext
        self.size_cap = size_cap  # bytes the output must fit into, 0 none
        self.name, self.remark = name, remark
        self.sizes, self.size = list(sizes), size
        self.fps_list, self.fps = list(fps_list), fps
        self.vb_list, self.vb = list(vb_list), vb
        self.ab_list, self.ab = list(ab_list), ab
        self.sr_list, self.sr = list(sr_list), sr
        self.ch_list, self.ch = list(ch_list), ch
        self.aenc_list, self.aenc = list(aenc_list), aenc
        self.venc_list, self.venc = list(venc_list), venc
        self.norm = norm
        self.traits = traits

    def lines(self, ident):
        ch_text = {1: "1 Channel Mono", 2: "2 Channels Stereo", 6: "6 Channels"}
        w, h = self.size
        return [
            '<Format Id="%d" Extension="%s" Text="%s" Icon="%s" Category="%d">'
            % (ident, self.ext, self.traits, self.icon, self.page),
            "  <Name>%s</Name>" % self.name,
            "  <Page>%s</Page>" % [k for k, v in PAGES.items() if v == self.page][0],
            "  <Remark>%s</Remark>" % self.remark,
            "  <SizeList>%s</SizeList>" % join(size_entry(s) for s in self.sizes),
            "  <FrameRateList>%s</FrameRateList>"
            % join(f if isinstance(f, str) else num(f) + " fps" for f in self.fps_list),
            "  <VideoBitrateList>%s</VideoBitrateList>"
            % join(v if isinstance(v, str) else "%d kbps" % v for v in self.vb_list),
            "  <AudioBitrateList>%s</AudioBitrateList>"
            % join(a if isinstance(a, str) else num(a) + " kbps" for a in self.ab_list),
            "  <SampleRateList>%s</SampleRateList>"
            % join(s if isinstance(s, str) else "%d Hz" % s for s in self.sr_list),
            "  <ChannelsList>%s</ChannelsList>"
            % join(c if isinstance(c, str) else ch_text[c] for c in self.ch_list),
            "  <AudioEnclist>%s</AudioEnclist>" % join(self.aenc_list),
            "  <VideoEnclist>%s</VideoEnclist>" % join(self.venc_list),
            "  <Defaults>",
            "    <Width>%d</Width>" % w,
            "    <Picture>%dx%d</Picture>" % (w, h),
            "    <Height>%d</Height>" % h,
            "    <VideoBitrate>%d</VideoBitrate>" % (self.vb * 1000),
            "    <FrameRate>%d</FrameRate>" % round(self.fps * 1000),
            "    <SampleRate>%d</SampleRate>" % self.sr,
            "    <AudioBitrate>%d</AudioBitrate>" % round(self.ab * 1000),
            "    <Channels>%d</Channels>" % self.ch,
            "    <ExtraInt1>0</ExtraInt1>",
            "    <ExtraInt2>0</ExtraInt2>",
            "    <ExtraInt3>0</ExtraInt3>",
            "    <AudioEncoder>%s</AudioEncoder>" % self.aenc,
            "    <VideoEncoder>%s</VideoEncoder>" % self.venc,
            "    <Norm>%d</Norm>" % self.norm,
            "    <Formate>0</Formate>",
        ] + (["    <SizeCap>%d</SizeCap>" % self.size_cap] if self.size_cap else []) + [
            "  </Defaults>",
            "</Format>",
        ]


def video(icon, page, ext, name, remark, *, sizes, size, vb_list, vb,
          venc_list, venc, fps_list=FPS_FILM_TV, fps=29.97, ab_list=AAC_RATES,
          ab=128, sr_list=SR_DEVICE, sr=44100, ch_list=CH_BOTH, ch=2,
          aenc_list=("AAC",), aenc="AAC", norm=0, traits="", size_cap=0):
    return Profile(icon, page, ext, name, remark, sizes=sizes, size=size,
                   fps_list=fps_list, fps=fps, vb_list=vb_list, vb=vb,
                   ab_list=ab_list, ab=ab, sr_list=sr_list, sr=sr,
                   ch_list=ch_list, ch=ch, aenc_list=aenc_list, aenc=aenc,
                   venc_list=venc_list, venc=venc, norm=norm, traits=traits, size_cap=size_cap)


def device(icon, page, name, remark, sizes, size, vb_list, vb,
           venc_list=("H264", "MPEG4"), venc="H264", **kw):
    """An H.264 + AAC MP4 for a phone, tablet, player or console."""
    return video(icon, page, ".mp4", name, remark, sizes=sizes, size=size,
                 vb_list=vb_list, vb=vb, venc_list=venc_list, venc=venc, **kw)


def current_device(icon, page, name, remark, sizes, size, vb, **kw):
    """An HEVC (hvc1) + AAC MP4 for a device of today, H.264 as the fallback."""
    return device(icon, page, name, remark, list(sizes) + [SAME], size,
                  kw.pop("vb_list", VB_HEVC_DEVICE), vb, venc_list=("LIBX265", "H264"),
                  venc="LIBX265", fps_list=FPS_SOURCE, sr=48000, ab=160, traits=SOURCE, **kw)


def audio(icon, ext, name, remark, *, ab_list, ab, sr_list, sr, aenc_list,
          aenc, ch_list=CH_BOTH, ch=2):
    return Profile(icon, "Audio", ext, name, remark, ab_list=ab_list, ab=ab,
                   sr_list=sr_list, sr=sr, ch_list=ch_list, ch=ch,
                   aenc_list=aenc_list, aenc=aenc)


SD_SIZES = [(320, 240), (640, 360), (640, 480), (720, 480), (854, 480)]
SD_VB = [768, 1000, 1200, 1500, 2000, 3000, SMART]

PROFILES = [
    # ---- Video: file types -------------------------------------------------
    video("MP4", "Video", ".mp4", "MP4 - MPEG-4 Video (H.264)",
          "H.264 video with AAC audio in an MP4 file, plays almost everywhere",
          sizes=SIZES_GENERIC + [SAME, SMART], size=(1920, 1080), vb_list=SD_VB, vb=1500,
          venc_list=["H264", "MPEG4"], venc="H264", traits=SOURCE, fps_list=FPS_SOURCE + [SMART],
          sr_list=SR_AAC),
    video("AVI", "Video", ".avi", "AVI - XviD Video",
          "MPEG-4 ASP video by XviD with MP3 audio in an AVI file",
          sizes=SD_SIZES + [SMART], size=(640, 480), vb_list=SD_VB, vb=1200,
          venc_list=["XVID", "DIVX", "MPEG4", "H264"], venc="XVID",
          fps_list=FPS_FILM_TV + [SMART], ab_list=MP3_RATES,
          sr_list=SR_AC3, aenc_list=["MP3", "AC3", "MP2"], aenc="MP3"),
    video("AVI", "Video", ".avi", "AVI - DivX Video",
          "MPEG-4 ASP video tagged DivX with MP3 audio in an AVI file",
          sizes=SD_SIZES + [SMART], size=(640, 480), vb_list=SD_VB, vb=1200,
          venc_list=["DIVX", "XVID", "MPEG4"], venc="DIVX",
          fps_list=FPS_FILM_TV + [SMART], ab_list=MP3_RATES,
          sr_list=SR_AC3, aenc_list=["MP3", "AC3"], aenc="MP3"),
    video("MKV", "Video", ".mkv", "MKV - Matroska Video",
          "H.264 video in a Matroska file with AAC, AC3 or MP3 audio",
          sizes=SIZES_GENERIC + [SAME, SMART], size=(1920, 1080), vb_list=SD_VB, vb=1500,
          venc_list=["H264"], venc="H264", traits=SOURCE, fps_list=FPS_SOURCE + [SMART],
          sr_list=SR_AC3, aenc_list=["AAC", "AC3", "MP3"], aenc="AAC"),
    video("MOV", "Video", ".mov", "MOV - QuickTime Video",
          "H.264 video with AAC audio in a QuickTime movie",
          sizes=SIZES_GENERIC + [SAME, SMART], size=(1920, 1080), vb_list=SD_VB, vb=1500,
          venc_list=["H264", "MPEG4"], venc="H264", traits=SOURCE, fps_list=FPS_SOURCE + [SMART],
          sr_list=SR_AAC, aenc_list=["AAC", "MP3"], aenc="AAC"),
    video("M4V", "Video", ".m4v", "M4V - MPEG-4 Video",
          "H.264 video with AAC audio in an M4V file for iTunes",
          sizes=[(480, 320), (640, 360), (640, 480), (854, 480), (1280, 720), (1920, 1080),
                 SAME],
          size=(1920, 1080), vb_list=[768, 1000, 1200, 1500, 2000, 3000], vb=1500,
          venc_list=["H264", "MPEG4"], venc="H264", fps_list=FPS_SOURCE, traits=SOURCE),
    video("MPG", "Video", ".mpg", "MPG - MPEG-1 Video",
          "MPEG-1 video with MPEG-1 Layer 2 audio, for old players",
          sizes=[(320, 240), (352, 240), (352, 288), (640, 480)], size=(352, 240),
          vb_list=[1000, 1150, 1500, 2000], vb=1150, venc_list=["MPEG1VIDEO"],
          venc="MPEG1VIDEO", fps_list=FPS_MPEG, ab_list=[128, 160, 192], ab=192,
          sr_list=[32000, 44100, 48000], aenc_list=["MP2", "MP3"], aenc="MP2"),
    video("MPG", "Video", ".mpg", "MPG - MPEG-2 Video",
          "MPEG-2 video with MPEG-1 Layer 2 or AC3 audio in an MPEG program stream",
          sizes=[(352, 480), (352, 576), (640, 480), (720, 480), (720, 576)],
          size=(720, 480), vb_list=[2000, 3000, 4000, 5000, 6000, 8000], vb=4000,
          venc_list=["MPEG2VIDEO"], venc="MPEG2VIDEO", fps_list=FPS_MPEG,
          ab_list=[128, 160, 192], ab=192, sr=48000,
          aenc_list=["MP2", "AC3"], aenc="MP2"),
    video("OGG", "Video", ".ogg", "OGG - Theora Video",
          "Theora video with Vorbis audio in an Ogg file",
          sizes=SD_SIZES + [SMART], size=(640, 480), vb_list=SD_VB, vb=1500,
          venc_list=["LIBTHEORA"], venc="LIBTHEORA", fps_list=FPS_FILM_TV + [SMART],
          sr_list=SR_AAC, aenc_list=["LIBVORBIS"], aenc="LIBVORBIS"),
    video("DV", "Video", ".dv", "DV - Digital Video (PAL)",
          "DV25 video with 16-bit PCM audio at 48 kHz for camcorders and editors",
          sizes=[(720, 576)], size=(720, 576), vb_list=[25000], vb=25000,
          venc_list=["DVVIDEO"], venc="DVVIDEO", fps_list=[25], fps=25,
          ab_list=[1536], ab=1536, sr_list=[48000], sr=48000, ch_list=[2],
          aenc_list=["PCM_S16LE"], aenc="PCM_S16LE"),

    # Today's codecs: HEVC, VP9 and AV1 at half of H.264's rate.
    video("HEVCMP4", "Video", ".mp4", "MP4 - HEVC Video (H.265)",
          "HEVC video tagged hvc1 with AAC audio in an MP4 file, for Apple and Android devices",
          sizes=SIZES_GENERIC + [SAME, SMART], size=(1280, 720),
          vb_list=VB_MODERN + [SMART], vb=1500, venc_list=["LIBX265"], venc="LIBX265",
          fps_list=FPS_SOURCE + [SMART], traits=SOURCE, sr_list=SR_AAC),
    video("HEVCMKV", "Video", ".mkv", "MKV - HEVC Video (H.265)",
          "HEVC video with AAC or AC3 audio in a Matroska file",
          sizes=SIZES_GENERIC + [SAME, SMART], size=(1280, 720),
          vb_list=VB_MODERN + [SMART], vb=1500, venc_list=["LIBX265"], venc="LIBX265",
          fps_list=FPS_SOURCE + [SMART], traits=SOURCE, sr_list=SR_AC3, aenc_list=["AAC", "AC3"], aenc="AAC"),
    video("VP9WEBM", "Video", ".webm", "WebM - VP9 Video",
          "VP9 video with Opus audio in WebM, plays in every browser",
          sizes=SIZES_GENERIC + [SAME, SMART], size=(1280, 720),
          vb_list=VB_MODERN + [SMART], vb=1500, venc_list=["LIBVPX-VP9"], venc="LIBVPX-VP9",
          fps_list=FPS_SOURCE + [SMART], traits=SOURCE, sr_list=SR_OPUS, sr=48000,
          aenc_list=["LIBOPUS"], aenc="LIBOPUS"),
    video("AV1WEBM", "Video", ".webm", "WebM - AV1 Video",
          "AV1 video by SVT-AV1 with Opus audio in WebM, the smallest files for browsers",
          sizes=SIZES_GENERIC + [SAME, SMART], size=(1280, 720),
          vb_list=VB_MODERN + [SMART], vb=1000, venc_list=["LIBSVTAV1"], venc="LIBSVTAV1",
          fps_list=FPS_SOURCE + [SMART], traits=SOURCE, sr_list=SR_OPUS, sr=48000,
          aenc_list=["LIBOPUS"], aenc="LIBOPUS"),
    video("AV1MP4", "Video", ".mp4", "MP4 - AV1 Video",
          "AV1 video by SVT-AV1 with AAC audio in an MP4 file",
          sizes=SIZES_GENERIC + [SAME, SMART], size=(1280, 720),
          vb_list=VB_MODERN + [SMART], vb=1000, venc_list=["LIBSVTAV1"], venc="LIBSVTAV1",
          fps_list=FPS_SOURCE + [SMART], traits=SOURCE, sr_list=SR_AAC),
    video("AV1MKV", "Video", ".mkv", "MKV - AV1 Video",
          "AV1 video by SVT-AV1 with Opus or AAC audio in a Matroska file",
          sizes=SIZES_GENERIC + [SAME, SMART], size=(1280, 720),
          vb_list=VB_MODERN + [SMART], vb=1000, venc_list=["LIBSVTAV1"], venc="LIBSVTAV1",
          fps_list=FPS_SOURCE + [SMART], traits=SOURCE, sr_list=SR_OPUS, sr=48000,
          aenc_list=["LIBOPUS", "AAC"], aenc="LIBOPUS"),

    # ---- Audio: sound only --------------------------------------------------
    audio("MP3", ".mp3", "MP3 - MPEG Layer-3 Audio",
          "MP3 audio by LAME, plays on every player",
          ab_list=MP3_RATES, ab=192, sr_list=[22050, 32000, 44100, 48000], sr=44100,
          aenc_list=["MP3"], aenc="MP3"),
    audio("AAC", ".aac", "AAC - Advanced Audio Coding",
          "AAC audio in an ADTS stream",
          ab_list=AAC_RATES, ab=128, sr_list=SR_AAC, sr=44100,
          aenc_list=["AAC"], aenc="AAC"),
    audio("M4A", ".m4a", "M4A - MPEG-4 Audio (AAC)",
          "AAC audio in an MPEG-4 file for iTunes, iPod and iPhone",
          ab_list=AAC_RATES, ab=128, sr_list=SR_AAC, sr=44100,
          aenc_list=["AAC"], aenc="AAC"),
    audio("M4A", ".m4a", "M4A - Apple Lossless Audio",
          "Apple Lossless audio in an MPEG-4 file; the bit rate shown is the uncompressed rate",
          ab_list=PCM_RATES, ab=1411.2, sr_list=SR_PCM, sr=44100,
          aenc_list=["ALAC"], aenc="ALAC"),
    audio("WMA", ".wma", "WMA - Windows Media Audio",
          "Windows Media Audio 2",
          ab_list=[64, 96, 128, 160, 192], ab=128, sr_list=SR_AAC, sr=44100,
          aenc_list=["WMAV2"], aenc="WMAV2"),
    audio("WAV", ".wav", "WAV - Waveform Audio",
          "Uncompressed 16-bit PCM audio",
          ab_list=PCM_RATES, ab=1411.2, sr_list=SR_PCM, sr=44100,
          aenc_list=["PCM_S16LE"], aenc="PCM_S16LE"),
    audio("FLAC", ".flac", "FLAC - Free Lossless Audio",
          "Lossless compressed audio; the bit rate shown is the uncompressed rate",
          ab_list=PCM_RATES, ab=1411.2, sr_list=SR_PCM, sr=44100,
          aenc_list=["FLAC"], aenc="FLAC"),
    audio("AC3", ".ac3", "AC3 - Dolby Digital Audio",
          "Dolby Digital audio as used on DVDs",
          ab_list=[96, 128, 160, 192], ab=192, sr_list=[32000, 44100, 48000], sr=48000,
          aenc_list=["AC3"], aenc="AC3"),
    audio("AIFF", ".aiff", "AIFF - Audio Interchange File",
          "Uncompressed 16-bit PCM audio for Mac OS",
          ab_list=PCM_RATES, ab=1411.2, sr_list=SR_PCM, sr=44100,
          aenc_list=["PCM_S16BE"], aenc="PCM_S16BE"),
    audio("AU", ".au", "AU - Sun Audio",
          "Uncompressed 16-bit PCM audio for Unix and Java",
          ab_list=PCM_RATES, ab=1411.2, sr_list=[8000, 22050, 44100, 48000], sr=44100,
          aenc_list=["PCM_S16BE"], aenc="PCM_S16BE"),
    audio("MKA", ".mka", "MKA - Matroska Audio",
          "AAC, MP3, AC3 or Vorbis audio in a Matroska file",
          ab_list=AAC_RATES, ab=128, sr_list=SR_AC3, sr=44100,
          aenc_list=["AAC", "MP3", "AC3", "LIBVORBIS"], aenc="AAC"),

    # ---- HD ---------------------------------------------------------------
    video("HDMP4", "HD", ".mp4", "HD MP4 - 720p (H.264)",
          "1280x720 H.264 video with AAC audio in an MP4 file",
          sizes=SIZES_HD + [SAME], size=(1280, 720), vb_list=VB_720, vb=4000,
          venc_list=["H264", "MPEG4"], venc="H264", sr=48000, fps_list=FPS_SOURCE),
    video("HDMP4", "HD", ".mp4", "HD MP4 - 1080p (H.264)",
          "1920x1080 H.264 video with AAC audio in an MP4 file",
          sizes=SIZES_HD + [SAME], size=(1920, 1080), vb_list=VB_1080, vb=8000,
          venc_list=["H264", "MPEG4"], venc="H264", sr=48000, fps_list=FPS_SOURCE),
    video("HDMKV", "HD", ".mkv", "HD MKV - 720p (H.264)",
          "1280x720 H.264 video with AAC or AC3 audio in a Matroska file",
          sizes=SIZES_HD + [SAME], size=(1280, 720), vb_list=VB_720, vb=4000,
          venc_list=["H264"], venc="H264", sr=48000, fps_list=FPS_SOURCE,
          aenc_list=["AAC", "AC3", "MP3"], aenc="AAC"),
    video("HDMKV", "HD", ".mkv", "HD MKV - 1080p (H.264)",
          "1920x1080 H.264 video with AAC or AC3 audio in a Matroska file",
          sizes=SIZES_HD + [SAME], size=(1920, 1080), vb_list=VB_1080, vb=8000,
          venc_list=["H264"], venc="H264", sr=48000, fps_list=FPS_SOURCE,
          aenc_list=["AAC", "AC3", "MP3"], aenc="AAC"),
    video("HDMOV", "HD", ".mov", "HD MOV - QuickTime HD (H.264)",
          "HD H.264 video with AAC audio in a QuickTime movie",
          sizes=SIZES_HD + [SAME], size=(1280, 720), vb_list=VB_720 + [6000, 8000],
          vb=4000, venc_list=["H264", "MPEG4"], venc="H264", sr=48000, fps_list=FPS_SOURCE, traits=SOURCE,
          aenc_list=["AAC", "MP3"], aenc="AAC"),
    video("HDAVI", "HD", ".avi", "HD AVI - XviD HD",
          "HD MPEG-4 ASP video by XviD with MP3 or AC3 audio in an AVI file",
          sizes=[(1280, 720), (1920, 1080)], size=(1280, 720), vb_list=VB_720 + [6000, 8000],
          vb=5000, venc_list=["XVID", "DIVX", "MPEG4", "H264"], venc="XVID",
          ab_list=MP3_RATES, ab=192, sr=48000, aenc_list=["MP3", "AC3"], aenc="MP3"),
    video("HDWMV", "HD", ".wmv", "HD WMV - Windows Media HD",
          "HD Windows Media Video 8 with Windows Media Audio 2",
          sizes=[(1280, 720), (1920, 1080)], size=(1280, 720), vb_list=VB_720 + [6000, 8000],
          vb=5000, venc_list=["WMV2"], venc="WMV2", ab=192,
          aenc_list=["WMAV2"], aenc="WMAV2"),
    video("HDTS", "HD", ".ts", "HD TS - MPEG Transport Stream (H.264)",
          "HD H.264 video with AC3 or AAC audio in an MPEG transport stream, AVCHD style",
          sizes=[(1280, 720), (1440, 1080), (1920, 1080)], size=(1920, 1080),
          vb_list=VB_1080 + [12000], vb=8000, venc_list=["H264", "MPEG2VIDEO"],
          venc="H264", ab=192, sr_list=[48000], sr=48000,
          aenc_list=["AC3", "AAC", "MP2"], aenc="AC3"),
    video("HDMPG", "HD", ".mpg", "HD MPG - MPEG-2 HD",
          "HD MPEG-2 video with MPEG-1 Layer 2 or AC3 audio, as HDV and HD TV",
          sizes=[(1280, 720), (1440, 1080), (1920, 1080)], size=(1920, 1080),
          vb_list=[8000, 10000, 12000, 15000, 20000], vb=15000,
          venc_list=["MPEG2VIDEO"], venc="MPEG2VIDEO", fps_list=FPS_MPEG,
          ab_list=[128, 160, 192], ab=192, sr_list=[48000], sr=48000,
          aenc_list=["MP2", "AC3"], aenc="MP2"),

    video("UHDMP4", "HD", ".mp4", "HD MP4 - 4K 2160p (H.264)",
          "3840x2160 H.264 video with AAC audio in an MP4 file, for 4K TVs and monitors",
          sizes=[(1920, 1080), (2560, 1440), (3840, 2160), SAME], size=(3840, 2160), vb_list=VB_2160,
          vb=25000, venc_list=["H264"], venc="H264", fps_list=FPS_SOURCE, traits=SOURCE + " " + FASTER, sr=48000, ab=160),
    video("UHDHEVC", "HD", ".mp4", "HD MP4 - 4K 2160p (HEVC)",
          "3840x2160 HEVC video tagged hvc1 with AAC audio in an MP4 file",
          sizes=[(1920, 1080), (2560, 1440), (3840, 2160), SAME], size=(3840, 2160),
          vb_list=VB_HEVC_2160, vb=16000, venc_list=["LIBX265", "H264"], venc="LIBX265",
          fps_list=FPS_SOURCE, traits=SOURCE, sr=48000, ab=160),
    video("HDRHEVC", "HD", ".mp4", "HD MP4 - HDR (HEVC 10-bit)",
          "10-bit HEVC that keeps an HDR10 or HLG source as it is, with its colour tags",
          sizes=[(1920, 1080), (3840, 2160), SAME], size=(3840, 2160), vb_list=VB_HEVC_2160,
          vb=16000, venc_list=["LIBX265"], venc="LIBX265", fps_list=FPS_SOURCE, sr=48000,
          ab=160, traits="HDR " + SOURCE),
    video("ANDROIDTV", "HD", ".mp4", "Android TV / Chromecast 4K",
          "HEVC 4K for Android and Google TV sets and Chromecast with Google TV",
          sizes=[(1280, 720), (1920, 1080), (3840, 2160), SAME], size=(3840, 2160),
          vb_list=VB_HEVC_2160, vb=16000, venc_list=["LIBX265", "H264"], venc="LIBX265",
          fps_list=FPS_SOURCE, traits=SOURCE, sr=48000, ab=160),

    # ---- DVD/VCD: disc standards -------------------------------------------
    video("DVDPAL", "DVD/VCD", ".dvd", "DVD Video - PAL",
          "MPEG-2 for DVD discs, 720x576 at 25 fps with Dolby Digital audio",
          sizes=[(720, 576)], size=(720, 576), vb_list=[4000, 5000, 6000, 8000], vb=6000,
          venc_list=["MPEG2VIDEO"], venc="MPEG2VIDEO", fps_list=[25], fps=25,
          ab_list=[128, 160, 192], ab=192, sr_list=[48000], sr=48000,
          aenc_list=["AC3"], aenc="AC3", norm=1),
    video("DVDNTSC", "DVD/VCD", ".dvd", "DVD Video - NTSC",
          "MPEG-2 for DVD discs, 720x480 at 29.97 fps with Dolby Digital audio",
          sizes=[(720, 480)], size=(720, 480), vb_list=[4000, 5000, 6000, 8000], vb=6000,
          venc_list=["MPEG2VIDEO"], venc="MPEG2VIDEO", fps_list=[29.97], fps=29.97,
          ab_list=[128, 160, 192], ab=192, sr_list=[48000], sr=48000,
          aenc_list=["AC3"], aenc="AC3", norm=2),
    video("VCDPAL", "DVD/VCD", ".vcd", "Video CD - PAL",
          "MPEG-1 for Video CDs, 352x288 at 25 fps with MPEG-1 Layer 2 audio",
          sizes=[(352, 288)], size=(352, 288), vb_list=[1150], vb=1150,
          venc_list=["MPEG1VIDEO"], venc="MPEG1VIDEO", fps_list=[25], fps=25,
          ab_list=[224], ab=224, sr_list=[44100], sr=44100, ch_list=[2],
          aenc_list=["MP2"], aenc="MP2", norm=1),
    video("VCDNTSC", "DVD/VCD", ".vcd", "Video CD - NTSC",
          "MPEG-1 for Video CDs, 352x240 at 29.97 fps with MPEG-1 Layer 2 audio",
          sizes=[(352, 240)], size=(352, 240), vb_list=[1150], vb=1150,
          venc_list=["MPEG1VIDEO"], venc="MPEG1VIDEO", fps_list=[29.97], fps=29.97,
          ab_list=[224], ab=224, sr_list=[44100], sr=44100, ch_list=[2],
          aenc_list=["MP2"], aenc="MP2", norm=2),

    # ---- Web: video sites -------------------------------------------------
    video("YOUTUBE", "Web", ".mp4", "YouTube - HD 720p",
          "1280x720 H.264 with AAC in MP4, the upload format YouTube recommends",
          sizes=[(640, 360), (854, 480), (1280, 720), SAME], size=(1280, 720),
          vb_list=[1000, 2500, 4000, 5000], vb=5000, venc_list=["H264"], venc="H264",
          fps_list=[24, 25, 29.97, 30, 50, 59.94, 60, SAME], ab_list=[128, 160, 192], ab=192),
    video("YOUTUBE", "Web", ".mp4", "YouTube - Full HD 1080p",
          "1920x1080 H.264 with AAC in MP4 for YouTube",
          sizes=[(1280, 720), (1920, 1080), SAME], size=(1920, 1080),
          vb_list=[5000, 6000, 8000, 10000], vb=8000, venc_list=["H264"], venc="H264",
          fps_list=[24, 25, 29.97, 30, 50, 59.94, 60, SAME], ab_list=[128, 160, 192], ab=192),
    video("YOUTUBE", "Web", ".webm", "YouTube - WebM (VP8)",
          "VP8 video with Vorbis audio in WebM for YouTube and HTML5 pages",
          sizes=[(640, 360), (854, 480), (1280, 720), SAME], size=(854, 480),
          vb_list=[1000, 1500, 2000, 2500], vb=1500, venc_list=["LIBVPX"],
          venc="LIBVPX", fps_list=FPS_SOURCE, traits=SOURCE, ab_list=[96, 128, 160], aenc_list=["LIBVORBIS"],
          aenc="LIBVORBIS"),
    video("FACEBOOK", "Web", ".mp4", "Facebook Video",
          "H.264 with AAC in MP4 for Facebook uploads",
          sizes=[(640, 360), (854, 480), (1280, 720)], size=(1280, 720),
          vb_list=[1000, 1500, 2000, 2500, 3000], vb=2500, venc_list=["H264"],
          venc="H264", ab_list=[96, 128, 160]),
    video("MYSPACE", "Web", ".flv", "MySpace Video",
          "H.264 or Sorenson Spark video in a Flash Video file for MySpace",
          sizes=[(320, 240), (480, 360), (640, 360), (640, 480)], size=(640, 360),
          vb_list=[512, 768, 1000, 1500], vb=1000, venc_list=["H264", "FLV"],
          venc="H264", ab_list=[64, 96, 128], sr_list=[22050, 44100],
          aenc_list=["AAC", "MP3"], aenc="AAC"),
    video("YAHOO", "Web", ".mp4", "Yahoo! Video",
          "H.264 with AAC in MP4 for Yahoo! Screen and Flickr",
          sizes=[(640, 360), (854, 480), (1280, 720)], size=(640, 360),
          vb_list=[768, 1000, 1500, 2000], vb=1500, venc_list=["H264"], venc="H264",
          ab_list=[96, 128, 160]),

    video("YOUTUBE4K", "Web", ".mp4", "YouTube - 4K",
          "3840x2160 H.264 with AAC in MP4 at the rate YouTube recommends for 2160p",
          sizes=[(1920, 1080), (2560, 1440), (3840, 2160), SAME], size=(3840, 2160),
          vb_list=[20000, 35000, 45000], vb=35000, venc_list=["H264"], venc="H264",
          fps_list=[24, 25, 29.97, 30, 50, 59.94, 60, SAME], ab_list=[128, 160, 192], ab=192,
          sr=48000, traits="FastStart " + FASTER + " " + SOURCE),
    video("WEBVP9", "Web", ".webm", "Web - fast start VP9",
          "VP9 with Opus in WebM, index first so a page's video starts while it loads",
          sizes=[(640, 360), (854, 480), (1280, 720), (1920, 1080), SAME], size=(1280, 720),
          vb_list=[500, 750, 1000, 1500, 2000, 3000], vb=1500, venc_list=["LIBVPX-VP9"],
          venc="LIBVPX-VP9", fps_list=FPS_SOURCE, sr_list=SR_OPUS, sr=48000,
          ab_list=[64, 96, 128, 160], ab=128, aenc_list=["LIBOPUS"], aenc="LIBOPUS",
          traits="FastStart " + SOURCE),
    video("FLV", "Web", ".flv", "FLV - Flash Video",
          "H.264 or Sorenson Spark video with AAC or MP3 audio in a Flash Video file",
          sizes=[(320, 240), (480, 360), (640, 360), (640, 480), (854, 480)],
          size=(640, 480), vb_list=[400, 512, 768, 1000, 1500], vb=768,
          venc_list=["H264", "FLV"], venc="H264", sr_list=[22050, 44100],
          aenc_list=["AAC", "MP3"], aenc="AAC"),
    video("SWF", "Web", ".swf", "SWF - Shockwave Flash",
          "Sorenson Spark video with MP3 audio in a Flash movie",
          sizes=[(320, 240), (480, 360), (640, 480)], size=(480, 360),
          vb_list=[384, 512, 768, 1000], vb=768, venc_list=["FLV"], venc="FLV",
          fps_list=[15, 24, 25, 29.97, 30], ab_list=[64, 96, 128], ab=96,
          sr_list=[22050, 44100], aenc_list=["MP3"], aenc="MP3"),

    # ---- Web: files that must fit where they are sent ---------------------
    # The video rate is worked out from the cap; the rate lists stay for the
    # panel's sake and are not used while the cap is on.
    video("DISCORD", "Web", ".mp4", "Discord (25 MB)",
          "H.264 with AAC in MP4, always under the 25 MB upload limit",
          sizes=[(640, 360), (854, 480), (1280, 720)], size=(1280, 720),
          vb_list=[1000, 1500, 2000, 2500], vb=2000, venc_list=["H264"], venc="H264",
          fps_list=[24, 25, 29.97, 30], ab_list=[64, 96, 128, 160], ab=128,
          traits=BETTER, size_cap=25000000),
    video("WHATSAPP", "Web", ".mp4", "WhatsApp (16 MB)",
          "H.264 with AAC in MP4 for phones, always under the 16 MB limit",
          sizes=[(640, 360), (854, 480), (1280, 720)], size=(854, 480),
          vb_list=[768, 1000, 1500, 2000], vb=1500, venc_list=["H264"], venc="H264",
          fps_list=[24, 25, 29.97, 30], ab_list=[64, 96, 128], ab=96,
          traits=BETTER, size_cap=16000000),
    video("EMAIL", "Web", ".mp4", "E-mail (10 MB)",
          "H.264 with AAC in MP4, small enough to attach to a mail (10 MB)",
          sizes=[(320, 240), (640, 360), (854, 480)], size=(640, 360),
          vb_list=[512, 768, 1000, 1500], vb=1000, venc_list=["H264"], venc="H264",
          fps_list=[24, 25, 29.97, 30], ab_list=[64, 96, 128], ab=96,
          traits=BETTER, size_cap=10000000),

    # ---- Apple --------------------------------------------------------------
    current_device("IPHONE15", "Apple", "iPhone 15",
                   "HEVC 1080p for the 6.1-inch Super Retina display; 4K also plays",
                   [(1280, 720), (1920, 1080), (3840, 2160)], (1920, 1080), 4000),
    current_device("IPADPRO", "Apple", "iPad Pro",
                   "HEVC for the Liquid Retina display; 4K also plays",
                   [(1280, 720), (1920, 1080), (2388, 1668), (3840, 2160)], (1920, 1080), 6000),
    current_device("APPLETV4K", "Apple", "Apple TV 4K", "HEVC 2160p for a 4K TV",
                   [(1920, 1080), (3840, 2160)], (3840, 2160), 16000, vb_list=VB_HEVC_2160),
    device("IPHONE5", "Apple", "iPhone 5", "Fills the 4-inch Retina display, as on the iPod touch 5G; 720p and 1080p also play",
           [(640, 360), (1136, 640), (1280, 720), (1920, 1080)], (1136, 640), VB_720, 2500),
    device("IPHONE4S", "Apple", "iPhone 4S", "Fills the 3.5-inch Retina display; 720p and 1080p also play",
           [(640, 480), (960, 640), (1280, 720), (1920, 1080)], (960, 640), VB_WVGA, 2000),
    device("IPHONE4", "Apple", "iPhone 4", "Fills the 3.5-inch Retina display, as on the iPod touch 4G; 720p also plays",
           [(640, 480), (960, 640), (1280, 720)], (960, 640), VB_WVGA, 2000),
    device("IPHONE3GS", "Apple", "iPhone 3GS", "H.264 up to 640x480 for the 480x320 display, as on the iPod touch 3G",
           [(480, 320), (640, 480)], (480, 320), VB_HVGA, 1000),
    device("IPAD", "Apple", "iPad", "H.264 720p for the 1024x768 display",
           [(640, 480), (1024, 768), (1280, 720)], (1280, 720), VB_720, 3000),
    device("IPAD2", "Apple", "iPad 2", "H.264 720p for the 1024x768 display",
           [(640, 480), (1024, 768), (1280, 720)], (1280, 720), VB_720, 3000),
    device("NEWIPAD", "Apple", "The new iPad", "H.264 1080p for the Retina display",
           [(1024, 768), (1280, 720), (1920, 1080)], (1920, 1080), VB_1080, 6000),
    device("IPADMINI", "Apple", "iPad mini", "H.264 720p for the 1024x768 display; 1080p also plays",
           [(1024, 768), (1280, 720), (1920, 1080)], (1280, 720), VB_720, 3000),
    device("IPODCLASSIC", "Apple", "iPod classic", "Up to 640x480 for TV out; 320x240 fills the display",
           [(320, 240), (640, 480)], (320, 240), VB_QVGA + [1000, 1500], 768,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    video("IPODNANO", "Apple", ".ipod", "iPod nano",
          "MPEG-4 video at 320x240 with AAC audio for the iPod nano",
          sizes=[(320, 240)], size=(320, 240), vb_list=VB_QVGA, vb=768,
          venc_list=["MPEG4"], venc="MPEG4"),
    device("APPLETV", "Apple", "Apple TV", "H.264 up to 1280x720 at 24 fps",
           [(960, 540), (1280, 720)], (1280, 720), VB_720, 4000,
           fps_list=(23.976, 24), fps=24, sr=48000, ab=160),
    device("APPLETV2", "Apple", "Apple TV 2", "H.264 720p for the second Apple TV",
           [(960, 540), (1280, 720)], (1280, 720), VB_720, 4000, sr=48000, ab=160),
    device("NEWAPPLETV", "Apple", "Apple TV 3 (1080p)", "H.264 1080p for the third Apple TV",
           [(1280, 720), (1920, 1080)], (1920, 1080), VB_1080, 8000, sr=48000, ab=160),

    # ---- Samsung ------------------------------------------------------------
    current_device("GALAXYS24", "Samsung", "Galaxy S24",
                   "HEVC 1080p for the 6.2-inch display; 4K also plays",
                   [(1280, 720), (1920, 1080), (2340, 1080), (3840, 2160)], (1920, 1080), 4000),
    current_device("GALAXYTABS9", "Samsung", "Galaxy Tab S9",
                   "HEVC for the 2560x1600 display; 4K also plays",
                   [(1280, 720), (1920, 1080), (2560, 1600), (3840, 2160)], (1920, 1080), 6000),
    device("GALAXYS3", "Samsung", "Galaxy S III", "H.264 720p for the 4.8-inch HD display",
           [(800, 480), (1280, 720), (1920, 1080)], (1280, 720), VB_720, 3000),
    device("GALAXYS2", "Samsung", "Galaxy S II", "H.264 for the 800x480 display; 720p also plays",
           [(640, 360), (800, 480), (1280, 720)], (800, 480), VB_WVGA, 2000),
    device("GALAXYS", "Samsung", "Galaxy S", "H.264 for the 800x480 display",
           [(640, 360), (800, 480)], (800, 480), VB_WVGA, 1500),
    device("GALAXYNOTE", "Samsung", "Galaxy Note", "H.264 for the 1280x800 display",
           [(800, 480), (1280, 720), (1280, 800)], (1280, 800), VB_720, 3000),
    device("GALAXYTAB", "Samsung", "Galaxy Tab", "H.264 for the 1024x600 display",
           [(800, 480), (1024, 600), (1280, 720)], (1024, 600), VB_XGA, 2000),
    device("CAPTIVATE", "Samsung", "Captivate", "H.264 for the 800x480 display",
           [(640, 360), (800, 480)], (800, 480), VB_WVGA, 1500),
    device("EPIC4G", "Samsung", "Epic 4G", "H.264 for the 800x480 display",
           [(640, 360), (800, 480)], (800, 480), VB_WVGA, 1500),
    device("FASCINSTE", "Samsung", "Fascinate", "H.264 for the 800x480 display",
           [(640, 360), (800, 480)], (800, 480), VB_WVGA, 1500),
    device("MESMERIZE", "Samsung", "Mesmerize", "H.264 for the 800x480 display",
           [(640, 360), (800, 480)], (800, 480), VB_WVGA, 1500),
    device("I7500", "Samsung", "Galaxy i7500", "MPEG-4 or H.264 for the 480x320 display",
           [(320, 240), (480, 320)], (480, 320), VB_HVGA, 768,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("SPICA", "Samsung", "Galaxy Spica", "MPEG-4 or H.264 for the 480x320 display",
           [(320, 240), (480, 320)], (480, 320), VB_HVGA, 768,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("MOMENT", "Samsung", "Moment", "MPEG-4 or H.264 for the 480x320 display",
           [(320, 240), (480, 320)], (480, 320), VB_HVGA, 768,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("INTERCEPT", "Samsung", "Intercept", "MPEG-4 or H.264 for the 400x240 display",
           [(320, 240), (400, 240)], (400, 240), VB_QVGA, 512,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),

    # ---- HTC ----------------------------------------------------------------
    current_device("PIXEL", "HTC", "Pixel 8",
                   "HEVC 1080p for Google's phone, heir of the Nexus One; 4K also plays",
                   [(1280, 720), (1920, 1080), (2400, 1080), (3840, 2160)], (1920, 1080), 4000),
    device("HTCONE", "HTC", "HTC One", "H.264 1080p for the Full HD display",
           [(1280, 720), (1920, 1080)], (1920, 1080), VB_1080, 6000),
    device("EVO4G", "HTC", "EVO 4G", "H.264 for the 800x480 display; 720p also plays",
           [(800, 480), (1280, 720)], (800, 480), VB_WVGA, 2000),
    device("SENSATION", "HTC", "Sensation", "H.264 for the 960x540 display",
           [(800, 480), (960, 540), (1280, 720)], (960, 540), VB_WVGA, 2000),
    device("VIVID", "HTC", "Vivid", "H.264 for the 960x540 display",
           [(800, 480), (960, 540), (1280, 720)], (960, 540), VB_WVGA, 2000),
    device("DESIRE", "HTC", "Desire", "H.264 for the 800x480 display",
           [(640, 360), (800, 480)], (800, 480), VB_WVGA, 1500),
    device("DROID", "HTC", "Droid Incredible", "H.264 for the 800x480 display",
           [(640, 360), (800, 480)], (800, 480), VB_WVGA, 1500),
    device("NEXUS", "HTC", "Nexus One", "H.264 for the 800x480 display",
           [(640, 360), (800, 480)], (800, 480), VB_WVGA, 1500),
    device("FLYER", "HTC", "Flyer", "H.264 for the 1024x600 tablet display",
           [(800, 480), (1024, 600), (1280, 720)], (1024, 600), VB_XGA, 2000),
    device("HTCARIA", "HTC", "Aria", "MPEG-4 or H.264 for the 480x320 display",
           [(320, 240), (480, 320)], (480, 320), VB_HVGA, 768,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("WILDFIRE", "HTC", "Wildfire", "MPEG-4 or H.264 for the 320x240 display",
           [(320, 240)], (320, 240), VB_QVGA, 512,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),

    # ---- Blackberry -----------------------------------------------------------
    device("PLAYBOOK", "Blackberry", "BlackBerry PlayBook", "H.264 for the 1024x600 tablet display; 720p also plays",
           [(1024, 600), (1280, 720)], (1024, 600), VB_XGA, 2000),
    device("TORCH", "Blackberry", "BlackBerry Torch", "H.264 for the 480x360 display",
           [(480, 360), (640, 480)], (480, 360), VB_HVGA, 1000),
    device("BOLD", "Blackberry", "BlackBerry Bold", "H.264 for the 480x360 display; the Bold 9900 fills 640x480",
           [(480, 360), (640, 480)], (480, 360), VB_HVGA, 1000),
    device("STORM", "Blackberry", "BlackBerry Storm", "H.264 for the 480x360 display",
           [(480, 360)], (480, 360), VB_HVGA, 1000),
    device("TOUR", "Blackberry", "BlackBerry Tour", "MPEG-4 or H.264 for the 480x360 display",
           [(320, 240), (480, 360)], (480, 360), VB_HVGA, 768,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("CURVE", "Blackberry", "BlackBerry Curve", "MPEG-4 or H.264 for the 320x240 or 480x360 display",
           [(320, 240), (480, 360)], (320, 240), VB_QVGA, 512,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),

    # ---- Nokia --------------------------------------------------------------
    device("LUMIA900", "Nokia", "Lumia 900", "H.264 for the 800x480 display; 720p also plays",
           [(800, 480), (1280, 720)], (800, 480), VB_WVGA, 2000),
    device("N9", "Nokia", "N9", "H.264 for the 854x480 display; 720p also plays",
           [(854, 480), (1280, 720)], (854, 480), VB_WVGA, 2000),
    device("N900", "Nokia", "N900", "MPEG-4 or H.264 for the 800x480 display",
           [(640, 360), (800, 480)], (800, 480), VB_WVGA, 1500,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("N8", "Nokia", "N8", "H.264 for the 640x360 display; 720p plays on TV out",
           [(640, 360), (1280, 720)], (640, 360), VB_VGA, 1500),
    device("E7", "Nokia", "E7", "H.264 for the 640x360 display; 720p plays on TV out",
           [(640, 360), (1280, 720)], (640, 360), VB_VGA, 1500),
    device("N97", "Nokia", "N97", "MPEG-4 or H.264 for the 640x360 display",
           [(320, 240), (640, 360)], (640, 360), VB_VGA, 1000,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("N98", "Nokia", "N98", "MPEG-4 or H.264 for the 640x360 display",
           [(320, 240), (640, 360)], (640, 360), VB_VGA, 1000,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("X6", "Nokia", "X6", "MPEG-4 or H.264 for the 640x360 display",
           [(320, 240), (640, 360)], (640, 360), VB_VGA, 1000,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("XMNOKIA5800", "Nokia", "5800 XpressMusic", "MPEG-4 or H.264 for the 640x360 display",
           [(320, 240), (640, 360)], (640, 360), VB_VGA, 1000,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("INOKIA5530", "Nokia", "5530 XpressMusic", "MPEG-4 or H.264 for the 640x360 display",
           [(320, 240), (640, 360)], (640, 360), VB_VGA, 1000,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("SNOKIA5230", "Nokia", "5230", "MPEG-4 or H.264 for the 640x360 display",
           [(320, 240), (640, 360)], (640, 360), VB_VGA, 768,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("E72", "Nokia", "E72", "MPEG-4 for the 320x240 display",
           [(320, 240)], (320, 240), VB_QVGA, 512,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("E63", "Nokia", "E63", "MPEG-4 for the 320x240 display",
           [(320, 240)], (320, 240), VB_QVGA, 512,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("X3", "Nokia", "X3", "MPEG-4 for the 320x240 display",
           [(176, 144), (320, 240)], (320, 240), VB_QVGA, 384,
           venc_list=("MPEG4", "H264"), venc="MPEG4", fps_list=(15, 25, 29.97), fps=15),
    video("3GP", "Nokia", ".3gp", "3GP - 3GPP Mobile Video",
          "MPEG-4 or H.264 video for 3G mobile phones, mono AAC audio at 8 kHz",
          sizes=[(176, 144), (320, 240), (352, 288)], size=(320, 240),
          vb_list=[128, 192, 256, 384, 512], vb=384,
          venc_list=["MPEG4", "H264"], venc="MPEG4", fps_list=[10, 12, 15, 20, 25],
          fps=15, ab_list=[12.2], ab=12.2, sr_list=[8000], sr=8000,
          ch_list=[1], ch=1),
    video("3GP2", "Nokia", ".3g2", "3G2 - 3GPP2 Mobile Video",
          "MPEG-4 or H.264 video for CDMA mobile phones, mono AAC audio at 8 kHz",
          sizes=[(176, 144), (320, 240), (352, 288)], size=(320, 240),
          vb_list=[128, 192, 256, 384, 512], vb=384,
          venc_list=["MPEG4", "H264"], venc="MPEG4", fps_list=[10, 12, 15, 20, 25],
          fps=15, ab_list=[12.2], ab=12.2, sr_list=[8000], sr=8000,
          ch_list=[1], ch=1),

    # ---- Sony ---------------------------------------------------------------
    current_device("PS5", "Sony", "PlayStation 5", "HEVC 2160p for the PS5 media player on a 4K TV",
                   [(1920, 1080), (3840, 2160)], (3840, 2160), 16000, vb_list=VB_HEVC_2160),
    current_device("XPERIA1", "Sony", "Xperia 1", "HEVC 1080p for the 21:9 display; 4K also plays",
                   [(1280, 720), (1920, 1080), (2520, 1080), (3840, 2160)], (1920, 1080), 4000),
    device("PS3", "Sony", "PlayStation 3", "H.264 HD video with AAC audio in MP4",
           [(1280, 720), (1920, 1080)], (1280, 720), VB_720 + [6000, 8000], 5000, sr=48000, ab=160),
    video("PS3", "Sony", ".avi", "PlayStation 3 - DivX",
          "DivX video with MP3 audio in AVI for the PlayStation 3",
          sizes=[(720, 480), (1280, 720)], size=(1280, 720), vb_list=VB_720, vb=4000,
          venc_list=["DIVX", "XVID"], venc="DIVX", ab_list=MP3_RATES, ab=192,
          sr=48000, aenc_list=["MP3", "AC3"], aenc="MP3"),
    device("PSP", "Sony", "PSP - H.264", "H.264 480x272 for PSP system software 6 and later",
           [(320, 240), (480, 272)], (480, 272), VB_HVGA, 768),
    video("PSP", "Sony", ".psp", "PSP - MPEG-4",
          "MPEG-4 video at 320x240 with AAC audio for any PSP",
          sizes=[(320, 240)], size=(320, 240), vb_list=[384, 512, 768], vb=768,
          venc_list=["MPEG4"], venc="MPEG4", fps_list=[14.985], fps=14.985,
          ab_list=[64, 96, 128], ab=96, sr_list=[24000], sr=24000),
    device("PSVITA", "Sony", "PS Vita", "H.264 960x544 for the PS Vita display",
           [(480, 272), (720, 480), (960, 544)], (960, 544), VB_WVGA, 2000),
    device("XPERIAX10", "Sony", "Xperia X10", "H.264 for the 854x480 display",
           [(640, 360), (800, 480), (854, 480)], (854, 480), VB_WVGA, 1500),
    device("XPERIAX8", "Sony", "Xperia X8", "MPEG-4 or H.264 for the 480x320 display",
           [(320, 240), (480, 320)], (480, 320), VB_HVGA, 768,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("VIVAZ", "Sony", "Vivaz", "MPEG-4 or H.264 for the 640x360 display",
           [(320, 240), (640, 360)], (640, 360), VB_VGA, 1000,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("WALKMAN", "Sony", "Walkman", "H.264 320x240 for video Walkman players",
           [(320, 240), (480, 272)], (320, 240), VB_QVGA, 512),

    # ---- Microsoft ------------------------------------------------------------
    current_device("XBOXSERIES", "Microsoft", "Xbox Series X|S", "HEVC 2160p for the Xbox media player on a 4K TV",
                   [(1920, 1080), (3840, 2160)], (3840, 2160), 16000, vb_list=VB_HEVC_2160),
    device("XBOX", "Microsoft", "Xbox 360 - H.264", "H.264 HD video with AAC audio in MP4",
           [(1280, 720), (1920, 1080)], (1280, 720), VB_720 + [6000, 8000], 5000, sr=48000, ab=160),
    video("XBOX", "Microsoft", ".wmv", "Xbox 360 - WMV",
          "Windows Media Video HD for the Xbox 360",
          sizes=[(1280, 720), (1920, 1080)], size=(1280, 720), vb_list=VB_720 + [6000, 8000],
          vb=5000, venc_list=["WMV2"], venc="WMV2", ab=160, sr=48000,
          aenc_list=["WMAV2"], aenc="WMAV2"),
    device("SURFACEARM", "Microsoft", "Surface RT", "H.264 720p for the 1366x768 display",
           [(1280, 720), (1366, 768)], (1280, 720), VB_720, 3000),
    device("SURFACEX86", "Microsoft", "Surface Pro", "H.264 1080p for the Full HD display",
           [(1280, 720), (1920, 1080)], (1920, 1080), VB_1080, 6000),
    device("ZUNE", "Microsoft", "Zune", "MPEG-4 or H.264 at 320x240 for the Zune display",
           [(320, 240)], (320, 240), VB_QVGA, 768,
           venc_list=("MPEG4", "H264"), venc="MPEG4"),
    device("ZUNE", "Microsoft", "Zune HD", "H.264 480x272 for the Zune HD display",
           [(480, 272), (720, 480)], (480, 272), VB_HVGA, 1000),
    video("WMV", "Microsoft", ".wmv", "WMV - Windows Media Video",
          "Windows Media Video 8 with Windows Media Audio 2",
          sizes=SD_SIZES + [SMART], size=(640, 480), vb_list=SD_VB, vb=1500,
          venc_list=["WMV2"], venc="WMV2", fps_list=FPS_FILM_TV + [SMART],
          ab_list=[64, 96, 128, 160, 192], sr_list=SR_AAC,
          aenc_list=["WMAV2"], aenc="WMAV2"),
    video("ASF", "Microsoft", ".asf", "ASF - Advanced Systems Format",
          "Windows Media Video 8 or 7 with WMA audio in an ASF file",
          sizes=[(320, 240), (640, 360), (640, 480), (720, 480)], size=(640, 480),
          vb_list=[512, 768, 1000, 1200, 1500, 2000], vb=1000,
          venc_list=["WMV2", "WMV1"], venc="WMV2", sr_list=SR_AAC,
          aenc_list=["WMAV2", "MP3"], aenc="WMAV2"),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "format.dat")
    lines = ['<Product Name="Qovinta output profiles" Version="1">']
    for ident, profile in enumerate(PROFILES, start=1):
        lines += profile.lines(ident)
    lines.append("</Product>")
    text = "\n".join(lines) + "\n"
    text.encode("ascii")  # the catalogue is plain ASCII
    with open(out + ".tmp", "w", newline="\n") as f:
        f.write(text)
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
