/*
 * Turns probe results and DVD title records into one track list per item, then turns user choices
 * into the item's stream, index and channel fields. The Fill functions come first, since the
 * choosing and listing functions look tracks up in the lists they build. Command-line choices
 * arrive as text and window choices as box rows, and both write the same item fields. What a track
 * becomes in the output is worked out on demand from the output extension and the item's settings,
 * so entries built earlier go stale when those change. Returned track pointers point into the
 * item's own vectors and last only until those are changed.
 */
#include "sources/tracks.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

#include "sources/languages.h"

namespace {

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// through. Extensions and encoder names go through this before they meet the lower-case tables
// below.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The table is matched on the whole name first, so plain "pcm" gives "LPCM" while "pcm_s16le"
// falls through to the prefix test and gives "PCM". A name that neither knows is shown in
// capitals: "wmav2" becomes "WMAV2".
std::string CodecText(const std::string& codec) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"ac3", "AC-3"},
        {"eac3", "E-AC-3"},
        {"aac", "AAC"},
        {"mp3", "MP3"},
        {"mp2", "MP2"},
        {"dts", "DTS"},
        {"flac", "FLAC"},
        {"opus", "Opus"},
        {"vorbis", "Vorbis"},
        {"truehd", "TrueHD"},
        {"pcm", "LPCM"},
        {"subrip", "SubRip"},
        {"ass", "ASS"},
        {"ssa", "SSA"},
        {"hdmv_pgs_subtitle", "PGS"},
        {"dvd_subtitle", "VobSub"},
        {"dvb_subtitle", "DVB"},
        {"mov_text", "Timed Text"},
        {"webvtt", "WebVTT"},
    };
    for (const auto& [name, text] : kNames)
        if (codec == name) return text;
    if (codec.rfind("pcm_", 0) == 0) return "PCM";
    std::string upper = codec;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// The leading space belongs to the result, so callers append it directly and an unknown count of 0
// leaves no stray blank. A count without a usual name is spelled out: 3 gives " 3 ch".
std::string ChannelsText(int channels) {
    switch (channels) {
        case 0:
            return "";
        case 1:
            return " mono";
        case 2:
            return " stereo";
        case 6:
            return " 5.1";
        case 8:
            return " 7.1";
        default:
            return " " + std::to_string(channels) + " ch";
    }
}

// The codec of a DVD audio stream by its ID range.
std::string DvdAudioCodec(int id) {
    // Each range spans eight consecutive IDs: 0x89 is the second DTS stream. An ID outside the
    // four ranges gives an empty name, which DvdAudioEntry shows as the language alone.
    if (id >= 0x80 && id <= 0x87) return "ac3";
    if (id >= 0x88 && id <= 0x8f) return "dts";
    if (id >= 0xa0 && id <= 0xa7) return "pcm";
    if (id >= 0xc0 && id <= 0xc7) return "mp2";
    return "";
}

// A record field may use all 64 bytes with no terminating zero, so the length is bounded by the
// array and not left to a plain C-string read.
std::string RecordText(const char (&text)[64]) {
    return std::string(text, strnlen(text, sizeof text));
}

// Looks a track up by its stream number, not its place. The pointer goes into the caller's vector,
// and callers subtract data() from it to get the place back.
const TTrack* FindStream(const std::vector<TTrack>& tracks, int stream) {
    for (const auto& t : tracks)
        if (t.Stream == stream) return &t;
    return nullptr;
}

// The track `which` names: a 1-based place or a language.
const TTrack* FindTrack(const std::vector<TTrack>& tracks, const std::string& which) {
    int place = 0;
    // Only text that is a number to its last character counts as a place. "2" is the second track,
    // and "9" among three tracks is an error without a try as a language. "2x", or a number too
    // large for an int, goes on to the language search, where the first match wins.
    auto [end, ec] = std::from_chars(which.data(), which.data() + which.size(), place);
    if (ec == std::errc() && end == which.data() + which.size())
        return place >= 1 && place <= int(tracks.size()) ? &tracks[place - 1] : nullptr;
    for (const auto& t : tracks)
        if (SameLanguage(t.Language, which)) return &t;
    return nullptr;
}

std::string NoTrackError(const char* kind, const std::string& which, size_t count) {
    return "no " + std::string(kind) + " track \"" + which + "\" (the source has " +
           std::to_string(count) + ")";
}

// A DVD stream's entry, named as a file's tracks are: "French — AC-3 5.1".
std::string DvdAudioEntry(const TDVDAudioInfo& audio) {
    const std::string codec = CodecText(DvdAudioCodec(audio.ID));
    const std::string language = LanguageName(RecordText(audio.Language));
    // Without a known codec the channel count is left out too, and the entry is only the language.
    if (codec.empty()) return language;
    // A negative count from the record is treated as 0, so it adds nothing instead of showing as a
    // negative number of channels.
    return language + " \u2014 " + codec + ChannelsText(std::max(audio.Channels, 0));
}

std::string DvdSubtitleEntry(const TDVDSubtitleInfo& subtitle) {
    return LanguageName(RecordText(subtitle.Language)) + " \u2014 DVD subtitles";
}

// The counts come from the disc's record, while the arrays they describe have a fixed size.
// Limiting the count keeps every loop over them inside the array.
int ClampedCount(int count, int max) { return std::clamp(count, 0, max); }

}  // namespace

// The extension decides first and the encoder name counts only for types that leave the choice
// open. An ".mp4" is therefore surround with any encoder, and a ".dvd" is stereo even with "ac3".
bool TargetHoldsSurround(const std::string& outputExt, const std::string& audioEncoder) {
    const std::string key = Lower(outputExt);
    const std::string codec = Lower(audioEncoder);
    if (key == ".mp4" || key == ".m4v") return true;   // always AAC
    if (key == ".webm" || key == ".ogg") return true;  // always Vorbis
    static const char* const kStereo[] = {".psp", ".ipod", ".3gp", ".3g2",  ".wmv", ".wma", ".flv",
                                          ".swf", ".dvd",  ".vcd", ".svcd", ".mpg", ".vob", ".dv"};
    for (const char* k : kStereo)
        if (key == k) return false;
    if (codec.empty() || codec == "default" || codec == "smart fit" || codec == "-1") {
        // The muxer's own choice.
        static const char* const kSurround[] = {".mkv", ".mov", ".ac3",  ".flac",
                                                ".aac", ".m4a", ".opus", ".mka"};
        return std::any_of(std::begin(kSurround), std::end(kSurround),
                           [&](const char* k) { return key == k; });
    }
    // A substring match, so library-style names count as well: "libopus" contains "opus" and
    // "eac3" contains "ac3". An encoder that matches none of the five is taken as stereo.
    for (const char* name : {"aac", "ac3", "flac", "opus", "vorbis"})
        if (codec.find(name) != std::string::npos) return true;
    return false;
}

// Asks TargetHoldsSurround first, so everything below deals only with targets that can hold more
// than two channels.
int TargetMaxChannels(const std::string& outputExt, const std::string& audioEncoder) {
    if (!TargetHoldsSurround(outputExt, audioEncoder)) return 2;
    const std::string key = Lower(outputExt);
    std::string codec = Lower(audioEncoder);
    if (codec.empty() || codec == "default" || codec == "smart fit" || codec == "-1") {
        // The muxer's own choice.
        if (key == ".ac3") return 6;
        return 8;
    }
    // Tested before the encoder name, because these types ignore it: ".mp4" with "ac3" still gives
    // 8, while ".mkv" with "ac3" or "eac3" gives 6.
    if (key == ".mp4" || key == ".m4v") return 8;  // AAC
    if (codec.find("ac3") != std::string::npos) return 6;
    return 8;
}

// Six codecs are enough to probe with, because each row of the table in ContainerTakesAudio lists
// at least one of them. A new row holding none of the six would need its codec added here.
bool TargetTakesPassthrough(const std::string& outputExt) {
    const std::string key = Lower(outputExt);
    for (const char* codec : {"aac", "mp3", "flac", "ac3", "opus", "alac"})
        if (ContainerTakesAudio(key, codec)) return true;
    return false;
}

std::string TrackText(const TTrack& track) {
    std::string text = LanguageName(track.Language) + " \u2014 " + CodecText(track.Codec) +
                       ChannelsText(track.Channels);
    if (track.Forced) text += ", forced";
    if (!track.Title.empty()) text += " (" + track.Title + ")";
    return text;
}

const TTrack* ChosenAudio(const TDVDItem& item) {
    return FindStream(item.AudioTracks, item.AudioStream);
}

const TTrack* ChosenSubtitle(const TDVDItem& item) {
    return FindStream(item.SubtitleTracks, item.SubtitleStream);
}

// Rebuilds both lists from the probe, so subtitle files added earlier are dropped and must be
// added again afterwards. The default audio is settled before the subtitle, whose choice depends
// on the audio's language.
void FillFileTracks(TDVDItem& item, const media::TFFTracks& tracks) {
    item.AudioTracks.clear();
    item.SubtitleTracks.clear();
    for (const auto& a : tracks.Audio)
        item.AudioTracks.push_back({a.StreamIndex, a.Language, a.CodecName, a.Title, a.Channels,
                                    a.Default, a.Forced, false});
    for (const auto& s : tracks.Subtitles)
        item.SubtitleTracks.push_back(
            {s.StreamIndex, s.Language, s.CodecName, s.Title, 0, s.Default, s.Forced, s.Picture});
    item.SourceChapters = tracks.Chapters;
    // The first track is the fallback, and -1 means the file has no sound. The loop below replaces
    // it with the first track flagged as default.
    item.AudioStream = item.AudioTracks.empty() ? -1 : item.AudioTracks.front().Stream;
    for (const auto& a : item.AudioTracks)
        if (a.Default) {
            item.AudioStream = a.Stream;
            break;
        }
    // Stream -1 with index 0 is the "Keep original" state, and it stays unless a forced track
    // matches below.
    item.SubtitleStream = -1;
    item.SubtitleIndex = 0;
    const TTrack* audio = ChosenAudio(item);
    for (size_t i = 0; i < item.SubtitleTracks.size(); ++i) {
        const TTrack& s = item.SubtitleTracks[i];
        // A forced track in another language is passed over, and without any audio there is no
        // language to match. With French audio and a forced French subtitle as the second track, i
        // is 1 and SubtitleIndex becomes 3.
        if (s.Forced && audio && SameLanguage(s.Language, audio->Language)) {
            item.SubtitleStream = s.Stream;
            item.SubtitleIndex = int32_t(i) + 2;
            break;
        }
    }
}

// Works from item.Info, AudioID and SubtitleID, which must be set beforehand. Each stream ID
// becomes the track's Stream, so later lookups work the same way as for files.
void FillDvdTracks(TDVDItem& item) {
    item.AudioTracks.clear();
    item.SubtitleTracks.clear();
    const int audioCount = std::clamp(item.Info.AudioCount, 0, int(DVD_MAX_AUDIO));
    for (int i = 0; i < audioCount; ++i) {
        const TDVDAudioInfo& a = item.Info.Audio[i];
        // The record's first stream is marked as the default one, and the codec is derived from
        // the ID range.
        item.AudioTracks.push_back({a.ID, RecordText(a.Language), DvdAudioCodec(a.ID), "",
                                    a.Channels, i == 0, false, false});
    }
    const int subtitleCount = std::clamp(item.Info.SubtitleCount, 0, int(DVD_MAX_SUBTITLES));
    for (int i = 0; i < subtitleCount; ++i) {
        const TDVDSubtitleInfo& s = item.Info.Subtitles[i];
        item.SubtitleTracks.push_back(
            {s.ID, RecordText(s.Language), "dvd_subtitle", "", 0, false, false, true});
    }
    item.SourceChapters = item.Info.ChapterCount;
    // An ID with no matching stream, such as the one that asks for no sound, leaves -1, so
    // ChosenAudio returns null. The subtitle below follows the same rule.
    item.AudioStream = FindStream(item.AudioTracks, item.AudioID) ? item.AudioID : -1;
    item.SubtitleStream = FindStream(item.SubtitleTracks, item.SubtitleID) ? item.SubtitleID : -1;
    // The disc's subpictures are kept where the target holds them as they
    // are (Matroska), else painted as the title is read.
    item.SubtitleBurn = false;
}

// Nothing in the item is written when the track is not found. On success any earlier set of
// several kept tracks is dropped, so a caller that wants several must set AudioStreams afterwards.
bool ChooseAudioTrack(TDVDItem& item, const std::string& which, std::string& error) {
    const TTrack* t = FindTrack(item.AudioTracks, which);
    if (!t) {
        error = NoTrackError("audio", which, item.AudioTracks.size());
        return false;
    }
    if (item.SourceFormat != "DVD") return ChooseFileAudio(item, int(t - item.AudioTracks.data()));
    item.AudioStream = t->Stream;
    item.AudioStreams.clear();
    item.AudioID = t->Stream;
    // Mono and stereo keep their count and anything larger asks for 2: a 5.1 track with 6 channels
    // gives 2.
    item.AudioChannels = t->Channels < 3 ? t->Channels : 2;
    // Row 0 of a title's audio box is "Disable", so the first track has index 1.
    item.AudioIndex = int32_t(t - item.AudioTracks.data()) + 1;
    return true;
}

namespace {

// The subtitle codec a file's extension names; "" for none we read.
std::string SubtitleFileCodec(const std::string& extension) {
    // Extensions are compared in lower case, so "FILM.SRT" counts as SubRip too.
    const std::string e = Lower(extension);
    if (e == ".srt") return "subrip";
    if (e == ".ass") return "ass";
    if (e == ".ssa") return "ssa";
    if (e == ".vtt") return "webvtt";
    return "";
}

}  // namespace

// The filesystem calls here report through an error code, so a folder that cannot be opened gives
// an empty list. Names are compared with their case as it is; only the extension ignores it.
std::vector<std::string> SideSubtitleFiles(const std::string& sourcePath) {
    namespace fs = std::filesystem;
    const fs::path source(sourcePath);
    const std::string stem = source.stem().string();
    std::vector<std::string> found;
    std::error_code ec;
    // A bare file name has no parent path, and the current folder is searched instead.
    fs::directory_iterator it(source.has_parent_path() ? source.parent_path() : fs::path("."), ec);
    // A successful increment clears the error code, so one entry whose type cannot be read is
    // skipped without ending the search. A failed increment ends it with what was found so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        if (SubtitleFileCodec(p.extension().string()).empty() || !it->is_regular_file(ec)) continue;
        // "film.srt", or "film.<something>.srt".
        const std::string name = p.stem().string();
        // The dot after the base name keeps other films out: for "film.mkv", "film.en.srt" matches
        // and "film2.en.srt" does not. The length test asks for at least one character after that
        // dot.
        if (name == stem || (name.size() > stem.size() + 1 &&
                             name.compare(0, stem.size(), stem) == 0 && name[stem.size()] == '.'))
            found.push_back(p.string());
    }
    // Directory order is unspecified, and sorting makes the order of the added tracks repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

// The extension and the file's existence are checked before the item is touched, so a refusal
// leaves the list as it was. The contents are not read here.
bool AddSubtitleFile(TDVDItem& item, const std::string& path, const std::string& language,
                     std::string& error) {
    namespace fs = std::filesystem;
    const fs::path file(path);
    const std::string codec = SubtitleFileCodec(file.extension().string());
    std::error_code ec;
    if (codec.empty()) {
        error = path + " is no subtitle file (.srt, .ass, .ssa or .vtt)";
        return false;
    }
    if (!fs::is_regular_file(file, ec)) {
        error = path + " cannot be read";
        return false;
    }
    TTrack track;
    // Counts the files already added to give this one its own stream number: the first gets
    // kSideStream, the second kSideStream + 1. Tracks are told apart by that number, so two must
    // not share one.
    int32_t side = 0;
    for (const auto& t : item.SubtitleTracks)
        if (!t.File.empty()) ++side;
    track.Stream = kSideStream + side;
    track.Codec = codec;
    track.File = path;
    track.Title = file.filename().string();
    track.Language = language;
    if (track.Language.empty()) {
        // "film.en.srt": the last dotted word before the extension.
        const std::string stem = file.stem().string();
        const size_t dot = stem.rfind('.');
        // The word is taken only when LanguageTag recognises it: "film.en" gives "en", while an
        // unrecognised last word leaves the language empty.
        if (dot != std::string::npos && !LanguageTag(stem.substr(dot + 1)).empty())
            track.Language = stem.substr(dot + 1);
    }
    // Growing the vector may move its elements, so track pointers obtained before this call must
    // not be used after it.
    item.SubtitleTracks.push_back(std::move(track));
    return true;
}

// Adds the file first, then picks its entry from the freshly built box list, so the choice is
// written just as a click would write it.
bool AddChosenSubtitleFile(TDVDItem& item, const std::string& path, const std::string& language,
                           std::string& error) {
    if (!AddSubtitleFile(item, path, language, error)) return false;
    // The new track is last, at place size - 1, and box indexes start tracks at 2, which makes
    // size + 1. As the third track it has index 4.
    const int32_t index = int32_t(item.SubtitleTracks.size()) + 1;
    // A track's kept entry is listed before its burned one, so stopping at the first match prefers
    // keeping. If the target can do neither, no entry matches and the earlier choice stays, though
    // the file has been added.
    for (const TSubtitleEntry& e : FileSubtitleEntries(item))
        if (e.Index == index) {
            ApplySubtitleEntry(item, e);
            break;
        }
    return true;
}

// All parts are resolved to streams before anything is written, so one bad part leaves the item
// unchanged.
bool ChooseAudioTracks(TDVDItem& item, const std::string& which, std::string& error) {
    std::vector<int32_t> streams;
    if (which == "all") {
        for (const auto& t : item.AudioTracks) streams.push_back(t.Stream);
        if (streams.empty()) {
            error = NoTrackError("audio", which, 0);
            return false;
        }
    } else {
        size_t at = 0;
        // The bound includes the end of the text, so an empty list or one ending in a comma still
        // yields an empty part that must name a track. For "1,3" the parts start at 0 and 2, and
        // the next start, 4, ends the loop. It also means at least one stream is present when the
        // loop finishes.
        while (at <= which.size()) {
            const size_t comma = std::min(which.find(',', at), which.size());
            const std::string part = which.substr(at, comma - at);
            const TTrack* t = FindTrack(item.AudioTracks, part);
            if (!t) {
                error = NoTrackError("audio", part, item.AudioTracks.size());
                return false;
            }
            // A place and a language can name the same track, as in "1,eng"; the repeat is dropped
            // and the first mention fixes the order.
            if (std::find(streams.begin(), streams.end(), t->Stream) == streams.end())
                streams.push_back(t->Stream);
            at = comma + 1;
        }
    }
    const TTrack* first = FindStream(item.AudioTracks, streams.front());
    // A title's first track is its AudioID; the others ride along in the locator.
    if (item.SourceFormat == "DVD")
        ChooseAudioTrack(item, std::to_string(first - item.AudioTracks.data() + 1), error);
    else
        ChooseFileAudio(item, int(first - item.AudioTracks.data()));
    // Must follow the calls above, since both clear AudioStreams. A single track is stored as an
    // empty list, because AudioStream already names it.
    item.AudioStreams = streams.size() > 1 ? streams : std::vector<int32_t>{};
    return true;
}

// Stream numbers that no longer match a track are skipped, and if none is left the chosen track
// stands in. The result is empty only when there is no chosen track either.
std::vector<const TTrack*> KeptAudioTracks(const TDVDItem& item) {
    std::vector<const TTrack*> kept;
    for (int32_t stream : item.AudioStreams)
        if (const TTrack* t = FindStream(item.AudioTracks, stream)) kept.push_back(t);
    if (kept.empty())
        if (const TTrack* t = ChosenAudio(item)) kept.push_back(t);
    return kept;
}

// The key is compared as given, so callers lower it first. An output type not in the table takes
// nothing.
bool ContainerTakesAudio(const std::string& key, const std::string& codec) {
    static const std::pair<const char*, const char*> kTaken[] = {
        {".mkv", "ac3 eac3 dts truehd flac opus vorbis aac mp3"},
        {".mka", "ac3 eac3 dts truehd flac opus vorbis aac mp3"},
        {".mp4", "aac ac3 eac3 alac mp3 opus"},
        {".m4v", "aac ac3 eac3 alac mp3 opus"},
        {".mov", "aac ac3 eac3 alac mp3 opus"},
        {".m4a", "aac alac"},
        {".webm", "opus vorbis"},
        {".mp3", "mp3"},
        {".aac", "aac"},
        {".ac3", "ac3"},
        {".flac", "flac"},
    };
    if (codec.empty()) return false;
    for (const auto& [k, codecs] : kTaken) {
        if (key != k) continue;
        // The blanks on both sides make the search match whole names: without them "ac3" would be
        // found inside "eac3".
        const std::string list = std::string(" ") + codecs + " ";
        return list.find(" " + codec + " ") != std::string::npos;
    }
    return false;
}

// A Volume of -1 means the sound is left as it is; any other value needs decoding, and so rules
// out an unchanged copy.
bool AudioPassedThrough(const TDVDItem& item, const TTrack& track) {
    return item.AudioPassthrough && item.SourceFormat != "DVD" && item.Volume == -1 &&
           ContainerTakesAudio(Lower(item.OutputExt), track.Codec);
}

// One kept track that is encoded is enough for the target to matter; only when all kept tracks
// pass through does it have no effect.
bool LoudnessApplies(const TDVDItem& item) {
    const std::vector<const TTrack*> kept = KeptAudioTracks(item);
    if (kept.empty()) return true;  // the encoder's own choice of sound is encoded
    return std::any_of(kept.begin(), kept.end(),
                       [&](const TTrack* t) { return !AudioPassedThrough(item, *t); });
}

// The reasons are tested in a fixed order, the source before the volume before the output type, so
// a track with several obstacles names just the first. An AC-3 track into ".webm" reads "converted
// (WebM takes no AC-3)".
std::string AudioTrackFate(const TDVDItem& item, const TTrack& track) {
    if (!item.AudioPassthrough) return "";
    if (AudioPassedThrough(item, track))
        return item.LoudnessTarget < 0 ? "passed through, its loudness as it is" : "passed through";
    const std::string key = Lower(item.OutputExt);
    static const std::pair<const char*, const char*> kNames[] = {
        {".webm", "WebM"}, {".mkv", "Matroska"}, {".mka", "Matroska"}, {".mov", "QuickTime"}};
    // Drops the dot for the message, so ".mp3" becomes "MP3" unless the table gives a nicer name.
    // The empty test is needed because substr(1) throws on an empty string.
    std::string type = key.empty() ? key : key.substr(1);
    for (char& c : type)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const auto& [k, name] : kNames)
        if (key == k) type = name;
    if (item.SourceFormat == "DVD") return "converted (a disc's sound is decoded as it is read)";
    if (item.Volume != -1) return "converted (the volume changes it)";
    return "converted (" + type + " takes no " + CodecText(track.Codec) + ")";
}

// Both output sizes at 0 mean an output without video, so the cover travels only with sound-only
// results.
bool CoverKept(const TDVDItem& item) {
    const std::string key = Lower(item.OutputExt);
    return item.AudioOnly && item.CoverStream >= 0 && item.OutputWidth == 0 &&
           item.OutputHeight == 0 && (key == ".mp3" || key == ".flac" || key == ".m4a");
}

bool ChooseSubtitleTrack(TDVDItem& item, const std::string& which, std::string& error) {
    const bool dvd = item.SourceFormat == "DVD";
    // For a title "all" has no special meaning and goes on to FindTrack like any other word.
    if (which == "none" || (which == "all" && !dvd)) {
        item.SubtitleStream = -1;
        if (dvd) item.SubtitleID = 0;
        // Files: "Disable" or "Keep original"; titles: "Disable".
        item.SubtitleIndex = dvd ? 0 : (which == "none" ? 1 : 0);
        return true;
    }
    const TTrack* t = FindTrack(item.SubtitleTracks, which);
    if (!t) {
        error = NoTrackError("subtitle", which, item.SubtitleTracks.size());
        return false;
    }
    item.SubtitleStream = t->Stream;
    const int32_t place = int32_t(t - item.SubtitleTracks.data());
    if (dvd) item.SubtitleID = t->Stream;
    // A title's box has one row before the tracks and a file's has two, so the second track is
    // index 2 for a title and 3 for a file.
    item.SubtitleIndex = dvd ? place + 1 : place + 2;
    return true;
}

// The order of the tests matters: Matroska and the DVD types can hold picture subtitles and are
// settled first. After them a picture track is refused, since the remaining types hold text only.
std::string KeptSubtitleCodec(const std::string& key, const TTrack& track) {
    if (key == ".mkv") {
        static const char* const kCopied[] = {
            "subrip", "ass", "ssa", "hdmv_pgs_subtitle", "dvd_subtitle", "dvb_subtitle", "webvtt"};
        for (const char* c : kCopied)
            if (track.Codec == c) return "copy";
        // An MP4's text is written as SubRip, which Matroska holds.
        if (track.Codec == "mov_text") return "srt";
        return "";
    }
    // A DVD's program stream holds its own kind of subpictures.
    if (key == ".dvd" || key == ".vob") return track.Codec == "dvd_subtitle" ? "copy" : "";
    if (track.Picture) return "";
    if (key == ".mp4" || key == ".m4v" || key == ".mov") return "mov_text";
    if (key == ".webm") return "webvtt";
    return "";
}

bool CanKeepSubtitle(const TDVDItem& item, const TTrack& track) {
    return !KeptSubtitleCodec(Lower(item.OutputExt), track).empty();
}

// Compares the output codec and not the track's own kind. Into ".mkv", SubRip and PGS both come
// out as "copy" and stay together, while a "mov_text" track after them needs "srt" and is left
// out. The order of the tracks therefore decides which kind wins.
std::vector<const TTrack*> KeptOriginalSubtitles(const TDVDItem& item, const std::string& key) {
    std::vector<const TTrack*> kept;
    std::string codec;
    for (const auto& t : item.SubtitleTracks) {
        const std::string c = KeptSubtitleCodec(key, t);
        if (c.empty() || (!codec.empty() && c != codec)) continue;
        codec = c;
        kept.push_back(&t);
    }
    return kept;
}

// For a file the track is compared by address, so it must be a reference into item.SubtitleTracks;
// a copy would never match. A title's track is compared by stream number.
bool SubtitleConverted(const TDVDItem& item, const TTrack& track) {
    if (item.SourceFormat == "DVD") return track.Stream == item.SubtitleStream;
    if (item.SubtitleIndex == 1) return false;  // "Disable"
    // A single chosen track excludes all others. With none chosen the item is in the "Keep
    // original" state, and the group rule below decides.
    if (const TTrack* chosen = ChosenSubtitle(item))
        return &track == chosen && (CanKeepSubtitle(item, track) || CanBurnSubtitle(item, track));
    const auto kept = KeptOriginalSubtitles(item, Lower(item.OutputExt));
    return std::find(kept.begin(), kept.end(), &track) != kept.end();
}

bool PaintableSubtitle(const TDVDItem& item, const TTrack& track) {
    // The painting filter reads the file itself, and libavformat reads an
    // MP4's WebVTT track as no subtitle at all (a .vtt file beside it is fine).
    static const char* const kIsoFiles[] = {"MP4", "M4V", "MOV", "3GP", "3G2", "ISMV"};
    return !(track.Codec == "webvtt" && track.File.empty() &&
             std::any_of(std::begin(kIsoFiles), std::end(kIsoFiles),
                         [&](const char* f) { return item.SourceFormat == f; }));
}

// An output size of 0 by 0 stands for no video, which leaves nothing to paint on.
bool CanBurnSubtitle(const TDVDItem& item, const TTrack& track) {
    // Text and pictures alike, where there is a picture to paint on.
    return !(item.OutputWidth == 0 && item.OutputHeight == 0) && PaintableSubtitle(item, track);
}

// Painting is also the fallback: a PGS track chosen for ".mp4" counts as burned even with
// SubtitleBurn unset, because that type keeps no pictures.
bool SubtitleBurned(const TDVDItem& item) {
    const TTrack* chosen = ChosenSubtitle(item);
    return chosen && (item.SubtitleBurn || !CanKeepSubtitle(item, *chosen));
}

bool DvdSubtitleKept(const TDVDItem& item) {
    return item.SourceFormat == "DVD" && Lower(item.OutputExt) == ".mkv" && !item.SubtitleBurn &&
           FindStream(item.SubtitleTracks, item.SubtitleID) != nullptr;
}

namespace {
// FileSubtitleEntries appends these endings and ShownTrackText recognises them again, so both must
// use the same strings.
const std::string kKeptEnd = ", kept as a track";
const std::string kBurnedEnd = ", burned into the picture";
}  // namespace

// One track can give two entries with the same Index, told apart by Burn. A lone SubRip track
// going to ".mkv" with video gives four rows: the two general ones, then index 2 kept and index 2
// burned.
std::vector<TSubtitleEntry> FileSubtitleEntries(const TDVDItem& item) {
    std::vector<TSubtitleEntry> entries;
    for (size_t k = 0; k < item.SubtitleTracks.size(); ++k) {
        const TTrack& t = item.SubtitleTracks[k];
        const int32_t index = int32_t(k) + 2;
        if (CanKeepSubtitle(item, t)) entries.push_back({TrackText(t) + kKeptEnd, index, false});
        if (CanBurnSubtitle(item, t)) entries.push_back({TrackText(t) + kBurnedEnd, index, true});
    }
    if (entries.empty()) return entries;
    // The general rows go in last, at the front, because they are wanted only when some track has
    // an entry.
    entries.insert(entries.begin(), {{"Keep original", 0, false}, {"Disable", 1, false}});
    return entries;
}

std::string ShownTrackText(const std::string& entry) {
    // An entry must be longer than the ending, so text that is nothing but the ending stays
    // unchanged.
    for (const auto& [end, marker] : {std::pair{&kKeptEnd, "[kept] "}, {&kBurnedEnd, "[burned] "}})
        if (entry.size() > end->size() &&
            entry.compare(entry.size() - end->size(), end->size(), *end) == 0)
            return marker + entry.substr(0, entry.size() - end->size());
    return entry;
}

// The first two rows match on Index alone, since burning means nothing for them. For a track the
// effective result of SubtitleBurned is compared instead of the stored flag, so a track that can
// only be painted still finds its row.
int SelectedSubtitleEntry(const std::vector<TSubtitleEntry>& entries, const TDVDItem& item) {
    const bool burned = SubtitleBurned(item);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].Index == item.SubtitleIndex &&
            (entries[i].Index < 2 || entries[i].Burn == burned))
            return int(i);
    return -1;
}

void ApplySubtitleEntry(TDVDItem& item, const TSubtitleEntry& entry) {
    item.SubtitleIndex = entry.Index;
    // For indexes 0 and 1 this wraps round to a huge number, so the test for Index >= 2 below must
    // come before place is used.
    const size_t place = size_t(entry.Index - 2);
    // "Keep original" keeps every track, "Disable" none: no single one is chosen.
    item.SubtitleStream = entry.Index >= 2 && place < item.SubtitleTracks.size()
                              ? item.SubtitleTracks[place].Stream
                              : -1;
    item.SubtitleBurn = entry.Burn;
}

// Keeps one entry for each track in list order, so a row number can be passed straight to
// ChooseFileAudio.
std::vector<std::string> FileAudioEntries(const TDVDItem& item) {
    std::vector<std::string> entries;
    for (const auto& t : item.AudioTracks) {
        const std::string fate = AudioTrackFate(item, t);
        entries.push_back(TrackText(t) + (fate.empty() ? "" : ", " + fate));
    }
    return entries;
}

int SelectedAudioEntry(const TDVDItem& item) {
    const TTrack* chosen = ChosenAudio(item);
    return chosen ? int(chosen - item.AudioTracks.data()) : -1;
}

// Also reduces the output to this one track by clearing AudioStreams; callers that keep several
// set the list again afterwards.
bool ChooseFileAudio(TDVDItem& item, int place) {
    if (place < 0 || place >= int(item.AudioTracks.size())) return false;
    const TTrack& t = item.AudioTracks[size_t(place)];
    item.AudioStream = t.Stream;
    item.AudioStreams.clear();
    // A count of 0 means unknown, and the item then keeps the number it had.
    if (t.Channels > 0) item.SourceChannels = t.Channels;
    return true;
}

std::vector<bool> KeptAudioChecks(const TDVDItem& item) {
    std::vector<bool> checks(item.AudioTracks.size(), false);
    for (const TTrack* t : KeptAudioTracks(item))
        checks[size_t(t - item.AudioTracks.data())] = true;
    return checks;
}

// The item is changed only when the checks differ from the present state and at least one is set.
// A list of the wrong length is refused, as its rows could not be matched to tracks.
bool ApplyAudioChecks(TDVDItem& item, const std::vector<bool>& checks) {
    if (checks.size() != item.AudioTracks.size()) return false;
    const std::vector<bool> before = KeptAudioChecks(item);
    if (checks == before || std::find(checks.begin(), checks.end(), true) == checks.end())
        return false;
    const TTrack* chosen = ChosenAudio(item);
    // Without a chosen track this is one past the end, which sends the test below to the first
    // checked row. The early return has made sure that such a row exists.
    size_t first = chosen ? size_t(chosen - item.AudioTracks.data()) : checks.size();
    if (first >= checks.size() || !checks[first])
        first = size_t(std::find(checks.begin(), checks.end(), true) - checks.begin());
    if (item.SourceFormat == "DVD") {
        std::string error;
        ChooseAudioTrack(item, std::to_string(first + 1), error);
    } else {
        ChooseFileAudio(item, int(first));
    }
    // The leading track goes first and the rest follow in source order: with all three checked and
    // the second chosen, the output order is second, first, third.
    std::vector<int32_t> streams{item.AudioTracks[first].Stream};
    for (size_t k = 0; k < checks.size(); ++k)
        if (checks[k] && k != first) streams.push_back(item.AudioTracks[k].Stream);
    // Written last because the choosing calls above clear the list.
    item.AudioStreams = streams.size() > 1 ? streams : std::vector<int32_t>{};
    return true;
}

// The row number equals the stream's place plus one, which ApplySubtitleChoice relies on when it
// reads entry k - 1 of the record.
std::vector<std::string> DvdSubtitleEntries(const TDVDItem& item) {
    const int n = ClampedCount(item.Info.SubtitleCount, DVD_MAX_SUBTITLES);
    if (n == 0) return {"N/A"};
    std::vector<std::string> entries{"Disable"};
    for (int i = 0; i < n; ++i) entries.push_back(DvdSubtitleEntry(item.Info.Subtitles[i]));
    return entries;
}

std::vector<std::string> DvdAudioEntries(const TDVDItem& item) {
    const int n = ClampedCount(item.Info.AudioCount, DVD_MAX_AUDIO);
    if (n == 0) return {"N/A"};
    std::vector<std::string> entries{"Disable"};
    for (int i = 0; i < n; ++i) entries.push_back(DvdAudioEntry(item.Info.Audio[i]));
    return entries;
}

// Only reads the item, so it can be called again after any change to refresh the boxes.
TrackBoxes TrackBoxesFor(const TDVDItem& item, bool dvdMode) {
    TrackBoxes boxes;
    boxes.subtitleIndex = item.SubtitleIndex;
    if (!dvdMode) {
        const std::vector<TSubtitleEntry> entries = FileSubtitleEntries(item);
        for (const auto& e : entries) boxes.subtitles.push_back(e.Text);
        // A file's stored index is not its row: an entry may be absent or doubled, so the row has
        // to be searched for among the entries just built.
        boxes.subtitleIndex = SelectedSubtitleEntry(entries, item);
        boxes.audio = FileAudioEntries(item);
        boxes.audioIndex = SelectedAudioEntry(item);
        if (item.AudioTracks.size() > 1) boxes.audioChecks = KeptAudioChecks(item);
        boxes.deinterlaceThreeStates = true;
        boxes.deinterlaceState = item.DeinterlaceMode == TDeinterlace::On    ? 2
                                 : item.DeinterlaceMode == TDeinterlace::Off ? 0
                                                                             : 1;
        boxes.deinterlace = item.DeinterlaceMode == TDeinterlace::On;
        return boxes;
    }
    boxes.subtitles = DvdSubtitleEntries(item);
    boxes.audio = DvdAudioEntries(item);
    boxes.audioIndex = item.AudioIndex;
    if (item.AudioTracks.size() > 1) {
        boxes.audioChecks = KeptAudioChecks(item);
        // Row 0 is "Disable", so check 0 belongs to row 1.
        boxes.audioChecksFrom = 1;
    }
    boxes.deinterlace = item.Deinterlace;
    boxes.deinterlaceState = item.Deinterlace ? 2 : 0;
    return boxes;
}

void ApplyDeinterlaceChoice(TDVDItem& item, bool dvdMode, int checkState) {
    if (dvdMode) {
        // A title has no automatic state, so any state but unchecked turns it on.
        item.Deinterlace = checkState != 0;
        return;
    }
    item.DeinterlaceMode = checkState == 2   ? TDeinterlace::On
                           : checkState == 0 ? TDeinterlace::Off
                                             : TDeinterlace::Auto;
}

// For a file, k is a row of the list rebuilt here, so the box must have been filled from the same
// item settings. For a title, k is the stream's place plus one, and 0 turns subtitles off.
bool ApplySubtitleChoice(TDVDItem& item, int k, bool dvdMode) {
    if (!dvdMode) {
        const std::vector<TSubtitleEntry> entries = FileSubtitleEntries(item);
        if (k < 0 || k >= int(entries.size())) return false;
        ApplySubtitleEntry(item, entries[size_t(k)]);
        return true;
    }
    const int n = ClampedCount(item.Info.SubtitleCount, DVD_MAX_SUBTITLES);
    if (k < 0 || k > n) return false;
    item.SubtitleIndex = k;
    item.SubtitleID = k >= 1 ? item.Info.Subtitles[k - 1].ID : 0;
    return true;
}

bool ApplyAudioChoice(TDVDItem& item, int k, bool dvdMode) {
    if (!dvdMode) {
        // With several kept, the chosen track leads them and the others stay
        // kept; with one, the choice replaces it.
        std::vector<bool> kept = KeptAudioChecks(item);
        const bool several = std::count(kept.begin(), kept.end(), true) > 1;
        if (!ChooseFileAudio(item, k)) return false;
        if (several) {
            kept[size_t(k)] = true;
            // After the choice only track k counts as kept, so these checks differ from that state
            // and ApplyAudioChecks restores the others behind it. With the first and third kept,
            // choosing the second leaves the order second, first, third.
            ApplyAudioChecks(item, kept);
        }
        return true;
    }
    const int n = ClampedCount(item.Info.AudioCount, DVD_MAX_AUDIO);
    // Position n is valid because of the "Disable" row. A title without streams accepts only 0,
    // which asks for no sound.
    if (k < 0 || k > n) return false;
    // Read before AudioStreams is cleared below, or the other kept tracks would be lost.
    std::vector<bool> kept = KeptAudioChecks(item);
    const bool several = std::count(kept.begin(), kept.end(), true) > 1;
    item.AudioIndex = k;
    item.AudioStreams.clear();
    if (k >= 1) {
        const TDVDAudioInfo& a = item.Info.Audio[k - 1];
        item.AudioID = a.ID;
        item.AudioChannels = a.Channels < 3 ? a.Channels : 2;
    } else {
        item.AudioID = kNoAudioID;
        item.AudioChannels = kNoAudioChannels;
    }
    // Needs the new AudioID. With sound disabled no stream matches and it becomes -1, so no track
    // counts as kept.
    item.AudioStream = FindStream(item.AudioTracks, item.AudioID) ? item.AudioID : -1;
    // As for files: with several kept, the chosen track leads them.
    if (several && k >= 1 && size_t(k - 1) < kept.size()) {
        kept[size_t(k - 1)] = true;
        ApplyAudioChecks(item, kept);
    }
    return true;
}
