#include "sources/dvd/dvdimport.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sources/itemrules.h"
#include "sources/tracks.h"

namespace dvd {
namespace {
// Pictures watched for the pattern of pulled-down film: ten of its cycles.
constexpr int kFilmPictures = 50;
}  // namespace

bool PluginTitleSource::GetTitle(int titleIndex, TDVDTitleInfo& info) {
    return plugin_.GetTitle(titleIndex, info);
}

TitleFacts DecoderTitleProbe::Probe(const std::string& locator) {
    struct Closer {
        media::TFFDecoder& decoder;
        ~Closer() { decoder.CloseFile(); }
    } closer{decoder_};
    TitleFacts facts;
    decoder_.LoadFile(locator);  // what a failed open leaves is reported as it is
    facts.Decoded = decoder_.Decode();
    facts.InfoText = decoder_.FileInfoText();
    facts.Video = decoder_.VideoStreamInfo();
    facts.Audio = decoder_.AudioStreamInfo();
    // Film on an NTSC disc is 29.97 fps video: hard pulldown weaves two of
    // every five pictures from two film frames, which the field watch sees.
    const bool ntscRate = facts.Video.FrameRateDen > 0 &&
                          facts.Video.FrameRateNum * 1001 == facts.Video.FrameRateDen * 30000;
    if (facts.Decoded && ntscRate) facts.Telecined = decoder_.WatchFields(kFilmPictures).Telecined;
    return facts;
}

std::string VolumeLabelOf(const platform::OpticalDriveSystem& drives,
                          const std::string& sourcePath) {
    const platform::VolumeFacts facts = drives.VolumeInfo(sourcePath);
    return facts.Serial != 0 ? facts.Label : std::string();
}

std::string ProgressLabel(bool allMovies, int index, int count) {
    if (!allMovies) return "Add: 1 / 1";
    return "Add: " + std::to_string(index) + " / " + std::to_string(count);
}

int64_t TitleVideoBitrate(const std::string& infoText, int64_t streamBitRate) {
    int64_t rate = SourceVideoBitrate(infoText, streamBitRate);
    // With no container rate the stream's counts whatever it is; an unknown
    // one (-1) gives 0.
    if (InfoBitrateText(infoText).empty()) rate = std::max<int64_t>(0, streamBitRate / 1000) * 1000;
    // A stream rate of 6000500 that stands in for a missing container rate has become 6000000 by
    // now; one of 9800000 is cut to 7500000.
    return std::min(rate, kMaxSourceVideoBitrate);
}

QImage TitleCard(int title, const std::string& durationText) {
    QImage card(64, 49, QImage::Format_RGB888);
    card.fill(Qt::black);
    QPainter p(&card);
    const QRect frame(5, 5, card.width() - 10,
                      card.height() - 10);  // (5,5)-(w-5,h-5), right and bottom open
    p.fillRect(frame, QColor(0, 100, 0));
    // Text needs the fonts of a GUI application; qvconvert has none and
    // shows no cards.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QString name = QString("Title %1").arg(title);
        const QString duration = QString::fromStdString(durationText);
        // Both lines end before the frame's right edge: on a wide font the
        // text gets smaller rather than losing its last digits.
        const int inside = frame.right() - 1;
        QFont font;
        // Tries 11 pixels down to 6 and takes 6 even if the text is still too wide. On this card
        // `inside` is 57, so the name, drawn from 15, must reach less than 42 pixels to the right,
        // and the duration, drawn from 11, less than 46.
        for (int size = 11;; --size) {
            font.setPixelSize(size);
            const QFontMetrics fm(font);
            if (size <= 6 || (15 + fm.boundingRect(name).right() < inside &&
                              11 + fm.boundingRect(duration).right() < inside))
                break;
        }
        p.setFont(font);
        p.setPen(Qt::white);
        p.setBrush(Qt::NoBrush);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
        p.drawText(QRect(15, 11, card.width(), 14), flags, name);
        p.drawText(QRect(11, 25, card.width(), 14), flags, duration);
    }
    p.setPen(QColor(200, 200, 200));
    // With a one-pixel pen drawRect reaches one pixel beyond the rectangle's width and height, so
    // the shrunk rectangle puts the outline on the last pixels of the filled frame.
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.end();
    return card;
}

namespace {
// Probes the item's title from chapter 1 on until a picture decodes;
// `locator` is the last one tried.
TitleFacts ProbeChapters(ITitleProbe& probe, const std::string& sourcePath, const TDVDItem& item,
                         IImportProgress& progress, std::string& locator) {
    TitleFacts facts;
    locator.clear();
    for (int k = 1; k <= item.Info.ChapterCount; ++k) {
        locator = DvdConversionLocator(sourcePath, item, k);
        progress.ProcessMessages();
        facts = probe.Probe(locator);
        if (facts.Decoded) break;
    }
    return facts;
}
}  // namespace

std::string ReadableLocator(ITitleProbe& probe, const std::string& sourcePath, const TDVDItem& item,
                            IImportProgress& progress) {
    std::string locator;
    ProbeChapters(probe, sourcePath, item, progress, locator);
    return locator;
}

double TDvdImport::LongestLength(int count) {
    double longest = 0;
    for (int i = 0; i < count; ++i) {
        TDVDTitleInfo info;
        std::memset(&info, 0, sizeof info);
        // A length that is not finite is passed over, since an infinite one would become the
        // longest and no ordinary title could equal it.
        if (titles_.GetTitle(i, info) && std::isfinite(info.Length))
            longest = std::max(longest, info.Length);
    }
    return longest;
}

std::vector<int> TDvdImport::DamagedTitles(int count) {
    std::vector<int> damaged;
    for (int i = 0; i < count; ++i) {
        TDVDTitleInfo info;
        std::memset(&info, 0, sizeof info);
        if (!titles_.GetTitle(i, info)) damaged.push_back(i + 1);
    }
    return damaged;
}

std::unique_ptr<TDVDItem> TDvdImport::MakeItem(const ImportRequest& request, int titleIndex,
                                               const TDVDTitleInfo& info, double longest,
                                               IImportProgress& progress) {
    auto item = std::make_unique<TDVDItem>();
    item->Info = info;
    const TDVDAudioInfo& firstAudio = info.Audio[0];  // zeros when the title has no audio
    item->Title = titleIndex + 1;
    item->FromChapter = 1;
    item->ToChapter = info.ChapterCount;
    item->AudioID = firstAudio.ID;
    item->SubtitleID = 0;
    item->AudioChannels = firstAudio.Channels < 3 ? firstAudio.Channels : 2;
    item->Deinterlace = false;
    item->AudioIndex = 1;
    item->SubtitleIndex = 0;
    item->Checked = info.Length == longest;
    item->Duration = static_cast<int64_t>(std::nearbyint(info.Length * 1000000.0));
    item->DurationText = FormatDuration(item->Duration);
    if (request.Thumbnails)
        request.Thumbnails->Set(*item, TitleCard(item->Title, item->DurationText));
    ApplyProfile(*item, *request.Profile, request.ProfileIndex);
    item->Volume = -1;
    item->Progress = 0;
    item->SourceWidth = info.Width;
    item->SourceHeight = info.Height;
    item->OutputName = item->OutputFileName = DvdOutputName(request.VolumeLabel, item->Title);
    item->SourceFormat = "DVD";
    item->TrimStart = 0;
    item->TrimEnd = item->Duration;
    FillDvdTracks(*item);

    // The probe reads the title with the first audio track in stereo, no
    // subtitle and no deinterlacing, from the first chapter that decodes.
    TDVDItem probeItem;
    probeItem.Info.ChapterCount = info.ChapterCount;
    probeItem.Title = item->Title;
    probeItem.ToChapter = info.ChapterCount;
    probeItem.AudioID = firstAudio.ID;
    probeItem.AudioChannels = 2;
    std::string locator;
    const TitleFacts facts =
        ProbeChapters(probe_, request.SourcePath, probeItem, progress, locator);

    item->SourceVideoBitrate = TitleVideoBitrate(facts.InfoText, facts.Video.BitRate);
    item->SourceFrameRate =
        facts.Video.FrameRateDen != 0
            ? static_cast<double>(facts.Video.FrameRateNum) / facts.Video.FrameRateDen
            : 0;
    // An IFO may state a picture size its stream does not have (half-height
    // pictures marked full height); the geometry must fit the real picture.
    if (facts.Decoded && facts.Video.Width > 0 && facts.Video.Height > 0) {
        item->SourceWidth = facts.Video.Width;
        item->SourceHeight = facts.Video.Height;
    }
    item->SourceSampleRate = facts.Audio.SampleRate;
    item->SourceChannels = facts.Audio.Channels;
    item->SourceAudioBitrate = facts.Audio.Channels < 3 ? 128000 : 384000;
    item->SourceTelecined = facts.Telecined;
    if (facts.Video.DisplayAspect > 0)
        item->SourceAspectText = DecimalText(facts.Video.DisplayAspect);
    else if (info.AspectCode == 0 || info.AspectCode == 1)
        item->SourceAspectText = DecimalText(info.AspectCode == 0 ? 4.0 / 3 : 16.0 / 9);
    else
        item->SourceAspectText =
            info.Height > 0 ? DecimalText(static_cast<double>(info.Width) / info.Height) : "0";
    item->SourceSizeText = SourceSizeTextOfDvd(*item);
    item->OutputSizeText = OutputSizeText(*item);
    item->StatusText = "Ready";
    return item;
}

int TDvdImport::AddTitles(const ImportRequest& request, int count, TJobList& list,
                          IImportProgress& progress) {
    const double longest = LongestLength(count);
    progress.Begin(request.AllMovies ? count : 1);
    int added = 0;
    for (int i = 0; i < count; ++i) {
        if (progress.Cancelled()) break;
        progress.Step(request.AllMovies ? i : 1, ProgressLabel(request.AllMovies, i, count));
        progress.ProcessMessages();
        // Checked again because the user's cancel may only arrive through the ProcessMessages just
        // above.
        if (progress.Cancelled()) break;

        TDVDTitleInfo info;
        std::memset(&info, 0, sizeof info);
        if (!titles_.GetTitle(i, info)) continue;
        // Lengths of 5400, 5400 and 300 keep the first two titles: equal longest ones all count as
        // the main movie.
        if (!request.AllMovies && info.Length != longest) continue;
        auto item = MakeItem(request, i, info, longest, progress);
        progress.ProcessMessages();
        // Cancelling while MakeItem runs doesn't drop this title: it is still appended, and the
        // loop ends at the next check.
        list.push_back(std::move(item));
        ++added;
    }
    return added;
}

}  // namespace dvd
