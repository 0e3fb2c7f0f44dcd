/*
 * Turns a path into a filled job-list item, or into a reason for leaving it out. ImportVideoFile
 * checks the path, loads it into the caller's decoder and either hands a sound-only file to
 * ImportSoundFile or goes on to decode a picture. Both then fill the item in a similar order: the
 * profile, the tracks, the facts of the chosen sound track, and last the size estimate, names and
 * trim range. Some facts, such as duration, file size and bit rate, are cut out of the decoder's
 * info text by the small text helpers. The decoder is shared state: its position moves during the
 * import, and the file is closed on every way out of ImportVideoFile.
 */
#include "sources/fileimport.h"

#include <QPainter>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "dvddec/sourcecheck.h"
#include "media/encryption.h"
#include "media/unreadable.h"
#include "sources/itemrules.h"
#include "sources/tracks.h"

namespace {

// Pictures the interlace detector watches when a stream doesn't say: about
// two seconds of video, enough for idet to see motion.
constexpr int kFieldOrderPictures = 50;

// Strips blanks only, not tabs or line ends; a text of nothing but blanks gives an empty one.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 can be.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The text after `tag`, up to the first of `stops`, looking at most `window`
// characters from the start of the tag.
std::string TextAfter(const std::string& info, const std::string& tag, const char* stops,
                      size_t window) {
    // The window includes the tag itself. For "Duration: 00:01:30.500" and a window of 18, the tag
    // takes 10 characters and "00:01:30" is left. Without a stop character the text runs to the
    // end of the window; without the tag it is empty.
    size_t at = info.find(tag);
    if (at == std::string::npos) return {};
    std::string region = info.substr(at, window);
    size_t start = tag.size();
    if (start > region.size()) return {};
    size_t end = region.find_first_of(stops, start);
    return region.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The 12 characters behind "Duration: ": "00:00:00.040" for a still picture.
std::string InfoDurationTwelve(const std::string& info) {
    size_t at = info.find("Duration: ");
    return at == std::string::npos ? std::string() : info.substr(at + 10, 12);
}

// The whole text must be a number: an empty text, "N/A", "12x" or a value too large for 64 bits
// all give 0. Leading blanks fail too, so callers trim first.
int64_t ReadInt(const std::string& text) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return (ec == std::errc() && end == text.data() + text.size()) ? value : 0;
}

// Closes the decoder's file when the scope ends, so no early return in ImportVideoFile can leave
// it open. It only refers to the decoder, which must outlive it.
struct DecoderCloser {
    media::TFFDecoder& decoder;
    ~DecoderCloser() { decoder.CloseFile(); }
};

// A sound's picture for the list: a few bars of a level meter, drawn.
QImage SoundPicture(int width, int height) {
    QImage box(width, height, QImage::Format_RGB888);
    box.fill(QColor(24, 36, 52));
    QPainter painter(&box);
    painter.setRenderHint(QPainter::Antialiasing);
    static const int kLevels[] = {30, 55, 80, 45, 95, 70, 40, 85, 60, 35, 65, 50};
    const int bars = int(std::size(kLevels));
    // One step more than there are bars leaves a margin at both sides: at width 50 a step is about
    // 3.85, the first bar starts near 2.3 and the last ends near 46.9.
    const double step = double(width) / (bars + 1);
    for (int i = 0; i < bars; ++i) {
        // The tallest bar, level 95, takes 0.8 x 0.95 = 76% of the height; each bar is centred
        // vertically.
        const double h = height * 0.8 * kLevels[i] / 100.0;
        painter.fillRect(QRectF(step * (i + 0.6), (height - h) / 2, step * 0.6, h),
                         QColor(90, 170, 230));
    }
    painter.end();
    return box;
}

}  // namespace

// Expects the file to be loaded already and leaves closing it to the caller. `thumbnails` may be
// null, and then no picture is made.
std::unique_ptr<TDVDItem> ImportSoundFile(media::TFFDecoder& decoder, const std::string& path,
                                          const TFormat& profile, int profileIndex, int position,
                                          TThumbnails* thumbnails) {
    const std::string info = decoder.FileInfoText();
    auto item = std::make_unique<TDVDItem>();
    item->SourceFile = path;
    item->Checked = true;
    item->AudioOnly = true;
    item->Duration = decoder.FileInfo().Duration;
    item->DurationText = InfoDurationText(info);
    item->SourceSizeText = InfoFileSizeText(info);
    ApplyProfile(*item, profile, profileIndex);
    item->Info.AspectCode = 999;
    item->Volume = -1;

    const media::TFFTracks tracks = decoder.Tracks();
    // Must come before AudioStreamInfo below, which is asked for the stream in item->AudioStream.
    FillFileTracks(*item, tracks);
    item->CoverStream = tracks.Cover;
    item->SourceTags = tracks.Tags;
    const media::TFFAudioStreamInfo audio = decoder.AudioStreamInfo(item->AudioStream);
    if (audio.Found) {
        item->SourceSampleRate = audio.SampleRate;
        item->SourceAudioBitrate = audio.BitRate > 0 ? audio.BitRate : 0;
        item->SourceChannels = audio.Channels;
        // When the file as a whole gives no length, the audio stream's is taken. This has to
        // happen before TrimEnd copies Duration.
        if (item->Duration <= 0) item->Duration = audio.Duration;
    }
    if (thumbnails) {
        media::TBGRBitmap cover;
        thumbnails->Set(*item,
                        decoder.CoverToBitmap(cover) ? MakeThumbnail(cover) : SoundPicture(50, 38));
    }
    item->OutputSizeText = OutputSizeText(*item);
    item->StatusText = "Ready";
    item->OutputName = item->OutputFileName = FileOutputName(path, position);
    std::string ext = std::filesystem::path(path).extension().string();
    // The dot is dropped, ".mp3" giving "MP3". An empty extension is passed as it is, since
    // substr(1) on it would throw.
    item->SourceFormat = Upper(ext.empty() ? ext : ext.substr(1));
    item->TrimStart = 0;
    item->TrimEnd = item->Duration;
    return item;
}

// Compares the texts exactly, so two spellings of the same file ("a.avi" and "./a.avi") count as
// different sources.
bool ListHasSource(const TJobList& list, const std::string& path) {
    return std::any_of(list.begin(), list.end(),
                       [&](const auto& item) { return item->SourceFile == path; });
}

std::string InfoDurationText(const std::string& info) {
    // Eight characters, but never past the comma that ends "N/A".
    return TextAfter(info, "Duration: ", ",\r\n", 10 + 8);
}

// The tag takes 11 of the 51 characters, which leaves at most 40 for the size.
std::string InfoFileSizeText(const std::string& info) {
    return Upper(TextAfter(info, "File Size: ", "\r", 51));
}

// Gives the bare number: "1205 kb/s" loses its last four characters and then the blank, leaving
// "1205". "N/A" is too short and becomes empty, which ReadInt later turns into 0.
std::string InfoBitrateText(const std::string& info) {
    std::string text = TextAfter(info, "bitrate: ", ",\r", 51);
    text = text.size() > 4 ? text.substr(0, text.size() - 4) : std::string();  // drop "kb/s"
    return Trim(text);
}

// In bit/s, cut to whole thousands. The stream's own rate wins when it lies between 1000 and
// 5000000, both excluded: 1205300 becomes "1205" and then 1205000. Otherwise the rate in the info
// text counts.
int64_t SourceVideoBitrate(const std::string& info, int64_t streamBitRate) {
    std::string kbps = InfoBitrateText(info);
    if (streamBitRate > 1000 && streamBitRate < 5000000)
        kbps = std::to_string(streamBitRate / 1000);
    // Neither the container nor the stream tells a rate: 0.
    return ReadInt(kbps) * 1000;
}

// Fits the frame into a black box without distorting it; a frame without a size gives the plain
// black box.
QImage MakeThumbnail(const media::TBGRBitmap& frame, int width, int height) {
    QImage box(width, height, QImage::Format_RGB888);
    box.fill(Qt::black);
    if (frame.Width <= 0 || frame.Height <= 0) return box;
    const QImage::Format format =
        frame.BitsPerPixel == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888;
    // This image only wraps the frame's pixels without copying them, so `frame` has to stay alive
    // and unchanged until the drawing is done. Anything but 32 bits is read as 24-bit BGR.
    QImage source(frame.Pixels.data(), frame.Width, frame.Height, frame.Stride, format);
    QImage scaled = source.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&box);
    // Centres the picture: 1920 x 1080 in a 50 x 38 box becomes 50 x 28 and is drawn 5 rows down.
    painter.drawImage((width - scaled.width()) / 2, (height - scaled.height()) / 2, scaled);
    painter.end();
    return box;
}

namespace {

// Finds `word` only where blanks or the ends of the text enclose it, so a longer word that
// contains it doesn't count. After such a partial hit the search goes on behind it.
bool HasWord(const std::string& text, const std::string& word) {
    size_t at = 0;
    while ((at = text.find(word, at)) != std::string::npos) {
        const size_t end = at + word.size();
        if ((at == 0 || text[at - 1] == ' ') && (end == text.size() || text[end] == ' '))
            return true;
        at = end;
    }
    return false;
}

}  // namespace

// Picks the largest frame by area, not by width: of "720*576" and "1280*720" the second wins with
// 921600 pixels against 414720. Entries without a star or without two positive numbers are passed
// over; if none is left, the limits keep their initial values.
TProfileLimits ProfileLimits(const TFormat& profile) {
    TProfileLimits limits;
    int64_t largest = 0;
    for (const std::string& entry : SplitValueList(profile.SizeList)) {
        int w = 0, h = 0;
        const size_t star = entry.find('*');
        if (star == std::string::npos) continue;
        auto [e1, ec1] = std::from_chars(entry.data(), entry.data() + star, w);
        auto [e2, ec2] = std::from_chars(entry.data() + star + 1, entry.data() + entry.size(), h);
        if (ec1 != std::errc() || ec2 != std::errc() || w <= 0 || h <= 0) continue;
        // Multiplied in 64 bits, as the product of two ints could overflow. Of entries with equal
        // area the first stays.
        if (static_cast<int64_t>(w) * h > largest) {
            largest = static_cast<int64_t>(w) * h;
            limits.Width = w;
            limits.Height = h;
        }
    }
    // Only the part before the first blank is read, so "29.97 fps" gives 29.97. Without a blank,
    // min() turns npos into the entry's length. Entries that don't start with a number are
    // skipped.
    for (const std::string& entry : SplitValueList(profile.FrameRateList)) {
        double fps = 0;
        const size_t blank = entry.find(' ');
        auto [end, ec] =
            std::from_chars(entry.data(), entry.data() + std::min(blank, entry.size()), fps);
        if (ec == std::errc() && fps > limits.FrameRate) limits.FrameRate = fps;
    }
    return limits;
}

// Averages each sampled pixel's brightest channel, not its mean, so a picture in one strong colour
// isn't taken for black. A frame without a size counts as black.
bool IsNearlyBlack(const media::TBGRBitmap& frame) {
    if (frame.Width <= 0 || frame.Height <= 0) return true;
    const int bytes = frame.BitsPerPixel / 8;
    int64_t sum = 0;
    int64_t count = 0;
    // Every fourth pixel of every fourth row is plenty for an average.
    for (int y = 0; y < frame.Height; y += 4) {
        const uint8_t* row = frame.Row(y);
        for (int x = 0; x < frame.Width; x += 4) {
            const uint8_t* p = row + x * bytes;
            // The first three bytes are the colour channels; a fourth, at 32 bits, isn't looked
            // at.
            sum += std::max({p[0], p[1], p[2]});
            ++count;
        }
    }
    // The average is below 20 of 255, written without a division: 640 x 360 gives 160 x 90 = 14400
    // samples, so a sum under 288000 is black.
    return count == 0 || sum < 20 * count;
}

// Takes the picture at the decoder's current position and, if it is nearly black, looks for a
// brighter one further on. False only when that first picture can't be had; if all the others are
// dark or fail, the first is given. The decoder may be left at another position.
bool DecodeTellingPicture(media::TFFDecoder& decoder, int64_t duration, media::TBGRBitmap& frame) {
    if (!decoder.Decode() || !decoder.CopyToBitmap(frame)) return false;
    if (!IsNearlyBlack(frame)) return true;
    media::TBGRBitmap first = frame;
    for (int64_t at :
         {int64_t(1000000), int64_t(3000000), duration / 10, duration / 4, duration / 2}) {
        // Leaves out places outside the file: at 2.5 seconds the 3-second try is dropped, and 1,
        // 0.25, 0.625 and 1.25 seconds remain. With an unknown duration (0 or -1) the fractions
        // come to 0, so only 1 and 3 seconds are tried.
        if (at <= 0 || (duration > 0 && at >= duration)) continue;
        media::TBGRBitmap candidate;
        // Decoded into a separate bitmap, so a failed or dark try leaves `frame` untouched and the
        // loop just goes on.
        if (decoder.Seek(at, 0) && decoder.Decode() && decoder.CopyToBitmap(candidate) &&
            !IsNearlyBlack(candidate)) {
            frame = std::move(candidate);
            return true;
        }
    }
    frame = std::move(first);
    return true;
}

// Overwrites the item's output parameters with the profile's and leaves trim, crop, effects and
// tracks alone. The texts derived from the parameters aren't renewed here; the importers do that
// afterwards.
void ApplyProfile(TDVDItem& item, const TFormat& profile, int profileIndex) {
    const TProfileLimits limits = ProfileLimits(profile);
    item.LargestWidth = limits.Width;
    item.LargestHeight = limits.Height;
    item.FastestRate = limits.FrameRate;
    // Today's profiles follow the source unless the user picks a size or rate.
    item.SizeAsSource = item.RateAsSource = HasWord(profile.ExtraText, "SameAsSource");
    item.ProfileIndex = profileIndex;
    item.ProfileName = profile.Name;
    item.ExtraText = profile.ExtraText;
    item.OutputExt = profile.Extension;
    item.OutputWidth = profile.Width;
    item.OutputHeight = profile.Height;
    item.VideoBitrate = profile.VideoBitrate;
    item.FrameRate = profile.FrameRate;
    item.SampleRate = profile.SampleRate;
    item.AudioBitrate = profile.AudioBitrate;
    item.Channels = profile.Channels;
    item.ExtraInt1 = profile.ExtraInt1;
    item.ExtraInt2 = profile.ExtraInt2;
    item.ExtraInt3 = profile.ExtraInt3;
    item.Formate = profile.Formate;
    item.ProfileCategory = profile.Category;
    item.Norm = profile.Norm;
    item.AudioEncoder = profile.AudioEncoder;
    // Not a value of the profile: cleared so that a choice made under another profile doesn't
    // carry over.
    item.AudioPassthrough = false;
    item.VideoEncoder = profile.VideoEncoder;
    item.SizeCap = profile.SizeCap;
}

// Short phrases made to follow "path: " in LeftOutMessage. They are string literals, so the
// pointer stays valid; None gives an empty text, never null.
const char* LeftOutReason(TLeftOut why) {
    switch (why) {
        case TLeftOut::AlreadyListed:
            return "already in the list";
        case TLeftOut::NoVideo:
            return "no video";
        case TLeftOut::StillPicture:
            return "a still picture";
        case TLeftOut::Unreadable:
            return "cannot be read";
        case TLeftOut::Missing:
            return "not found";
        case TLeftOut::Folder:
            return "a folder";
        case TLeftOut::BrokenLink:
            return "a broken link";
        case TLeftOut::NotAFile:
            return "not a regular file";
        case TLeftOut::Encrypted:
            return "encrypted (DRM) and cannot be converted";
        case TLeftOut::None:
            break;
    }
    return "";
}

// Only an unreadable file is looked at for a closer cause; when none is found, the general phrase
// serves.
std::string LeftOutCause(const std::string& path, TLeftOut why) {
    if (why == TLeftOut::Unreadable)
        if (std::string cause = media::UnreadableCause(path); !cause.empty()) return cause;
    return LeftOutReason(why);
}

// One heading, then a line for each file in the given order, such as "/a/b.txt: no video". A
// file's own Cause goes before the general phrase; an empty list gives an empty text.
std::string LeftOutMessage(const std::vector<TLeftOutFile>& files) {
    if (files.empty()) return {};
    std::string text = files.size() == 1 ? "This file was left out:" : "These files were left out:";
    for (const auto& f : files)
        text += "\n" + f.Path + ": " + (f.Cause.empty() ? LeftOutReason(f.Why) : f.Cause);
    return text;
}

// Gives null when the file is left out, with the reason in *why; on success *why is None. Both
// `why` and `thumbnails` may be null.
std::unique_ptr<TDVDItem> ImportVideoFile(media::TFFDecoder& decoder, const std::string& path,
                                          const TFormat& profile, int profileIndex, int position,
                                          TLeftOut* why, TThumbnails* thumbnails) {
    // Stands before the first return, so it covers all of them, the sound-only branch included.
    DecoderCloser closer{decoder};
    auto leftOut = [why](TLeftOut reason) {
        if (why) *why = reason;
        return nullptr;
    };
    if (why) *why = TLeftOut::None;
    // A locator ("opendvd:...") is the decoder's to judge.
    const size_t colon = path.find(':');
    // Lower-case letters only, and at least two, before the first colon: "opendvd:" fits, but "C:"
    // and "/a/b:c.avi" don't.
    const bool locator = colon != std::string::npos && colon > 1 &&
                         path.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == colon;
    // A locator isn't a file name, so it skips the path check. An inaccessible file goes on to
    // LoadFile, and a failure there is reported as Unreadable, for which LeftOutCause can find the
    // cause.
    switch (locator ? dvddec::PathKind::Readable : dvddec::KindOfPath(path)) {
        case dvddec::PathKind::Readable:
        case dvddec::PathKind::Inaccessible:  // the decoder says why
            break;
        case dvddec::PathKind::Missing:
            return leftOut(TLeftOut::Missing);
        case dvddec::PathKind::Folder:
            return leftOut(TLeftOut::Folder);
        case dvddec::PathKind::DanglingLink:
            return leftOut(TLeftOut::BrokenLink);
        default:
            return leftOut(TLeftOut::NotAFile);
    }
    // Asked before loading, so that such a file is reported as encrypted and not merely as
    // unreadable.
    if (!locator && media::IsEncryptedFile(path)) return leftOut(TLeftOut::Encrypted);
    if (!decoder.LoadFile(path)) return leftOut(TLeftOut::Unreadable);
    if (decoder.VideoStreamCount() == 0 && decoder.AudioStreamCount() > 0)
        return ImportSoundFile(decoder, path, profile, profileIndex, position, thumbnails);
    // A tenth of a second in. The result isn't checked, because the Decode that follows decides
    // whether there is a picture.
    decoder.Seek(100000, 0);
    if (!decoder.Decode())
        return leftOut(decoder.VideoStreamInfo().Found ? TLeftOut::Unreadable : TLeftOut::NoVideo);
    const std::string info = decoder.FileInfoText();
    // 40 ms is a single picture at 25 per second. The comparison needs the milliseconds, which
    // InfoDurationText cuts off.
    if (InfoDurationTwelve(info) == "00:00:00.040") return leftOut(TLeftOut::StillPicture);

    auto item = std::make_unique<TDVDItem>();
    item->SourceFile = path;
    item->Checked = true;
    item->Duration = decoder.FileInfo().Duration;
    item->DurationText = InfoDurationText(info);
    item->SourceSizeText = InfoFileSizeText(info);

    media::TBGRBitmap frame;
    // Set before any frame is copied; 32 bits is one of the two layouts MakeThumbnail can wrap.
    decoder.SetBitsPerPixel(32);
    // The picture is decoded even without `thumbnails`, as that test comes second. A failure here
    // costs only the thumbnail, not the import.
    if (DecodeTellingPicture(decoder, item->Duration, frame) && thumbnails)
        thumbnails->Set(*item, MakeThumbnail(frame));

    ApplyProfile(*item, profile, profileIndex);
    item->Info.Width = item->SourceWidth = decoder.PictureWidth();
    item->Info.Height = item->SourceHeight = decoder.PictureHeight();
    item->Info.AspectCode = 999;
    item->Volume = -1;

    const media::TFFVideoStreamInfo video = decoder.VideoStreamInfo();
    // Counts the video streams in front of the described one: with video, sound, video and the
    // third stream described, the place is 1, as in "-map 0:v:1".
    int videoStreams = 0, place = 0;
    for (int i = 0; i < decoder.FileInfo().StreamCount; ++i) {
        if (!decoder.VideoStreamInfo(i).Found) continue;
        ++videoStreams;
        if (i < video.StreamIndex) ++place;
    }
    item->SourceVideoPlace = videoStreams > 1 ? place : -1;
    item->SourceVideoBitrate = SourceVideoBitrate(info, video.BitRate);
    item->SourceVideoCodec = video.CodecName;
    for (char& c : item->SourceVideoCodec)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A zero denominator would mean dividing by zero, so it gives rate 0; 30000/1001 gives 29.97.
    item->SourceFrameRate =
        video.FrameRateDen != 0 ? static_cast<double>(video.FrameRateNum) / video.FrameRateDen : 0;
    item->SourceColour = video.Colour;
    // Streams that don't say how their lines are coded are watched for a
    // moment; this is the last read of the import.
    // NTSC-rate video up to HD's size is watched too: pulled-down film
    // (from discs and broadcasts) says nothing of it.
    const bool ntscRate = std::abs(item->SourceFrameRate - 30000.0 / 1001) < 0.01 &&
                          item->SourceHeight <= 1088 && item->SourceWidth <= 1920;
    item->SourceFieldOrder = video.FieldOrder;
    // What the stream says of its fields wins over the measurement. Telecined is believed only at
    // the NTSC rate, so a 25 fps file watched just for its field order is never marked as film.
    // Exactly 30 fps is about 0.03 off and doesn't count as NTSC here.
    if (video.FieldOrder == media::TFieldOrder::Unknown || ntscRate) {
        const media::TFFDecoder::TFieldWatch watch = decoder.WatchFields(kFieldOrderPictures);
        if (video.FieldOrder == media::TFieldOrder::Unknown) item->SourceFieldOrder = watch.Order;
        item->SourceTelecined = ntscRate && watch.Telecined;
    }

    // Fills the file's own tracks before the subtitle files beside it are added, and before the
    // sound is asked for by item->AudioStream.
    FillFileTracks(*item, decoder.Tracks());
    // Subtitle files of the same name beside it are its tracks too.
    for (const std::string& file : SideSubtitleFiles(item->SourceFile)) {
        // Neither the message nor the result is looked at: a subtitle file that can't be added
        // doesn't stop the import.
        std::string ignored;
        AddSubtitleFile(*item, file, "", ignored);
    }
    // The source sound is the chosen track's.
    const media::TFFAudioStreamInfo audio = decoder.AudioStreamInfo(item->AudioStream);
    // A video without sound is fine: the sound fields then keep their zeros.
    if (audio.Found) {
        item->SourceSampleRate = audio.SampleRate;
        item->SourceAudioBitrate = audio.BitRate > 0 ? audio.BitRate : 0;
        item->SourceChannels = audio.Channels;
    }
    // The stream's display aspect comes first, then width by height (720 x 576 gives 1.25), and
    // "0" when the height is unknown, which also avoids dividing by zero.
    if (video.DisplayAspect > 0)
        item->SourceAspectText = DecimalText(video.DisplayAspect);
    else if (item->SourceHeight > 0)
        item->SourceAspectText =
            DecimalText(static_cast<double>(item->SourceWidth) / item->SourceHeight);
    else
        item->SourceAspectText = "0";

    // Takes the whole item, so it stands after the profile, the duration and the tracks have been
    // filled in.
    item->OutputSizeText = OutputSizeText(*item);
    item->StatusText = "Ready";
    item->OutputName = item->OutputFileName = FileOutputName(path, position);
    std::string ext = std::filesystem::path(path).extension().string();
    item->SourceFormat = Upper(ext.empty() ? ext : ext.substr(1));
    // Starts with the whole file selected.
    item->TrimStart = 0;
    item->TrimEnd = item->Duration;
    return item;
}
