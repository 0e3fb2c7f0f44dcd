/*
 * Converts between an item's values and the texts of the parameter boxes, in both directions.
 * FillPanel formats the values with the entry functions and looks the texts up in the profile's
 * lists through ChooseEntry, so a format has to match the list's spelling exactly or the box falls
 * back to its first entry. TextsOf collects the selected texts, and ApplyPanelTexts parses such
 * texts back into an item. Texts that are no number, such as "Smart Fit" or "Same as source", are
 * recognised by name and become -1, a flag or a special count in the item.
 */
#include "profiles/panel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "sources/capsize.h"
#include "sources/itemrules.h"
#include "sources/tracks.h"

namespace {

// The whole text has to be one number: "12" is read, "12a" and "" are refused. from_chars takes no
// plus sign, so one is stepped over first. After a refusal `value` may still hold the digits read
// so far (12 for "12a"), so callers go by the result before they use it.
bool ReadLong(const std::string& text, long long& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last && first != last;
}

// from_chars expects a point whatever the locale, which matches what ShortestDecimal writes. It
// also accepts "inf" and "nan", and the isfinite test keeps those out of the item.
bool ReadReal(const std::string& text, double& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() &&
           std::isfinite(value);
}

// Without a blank, find gives npos and substr returns the whole text, so "1500 kbps" and "1500"
// both give "1500".
std::string BeforeBlank(const std::string& text) { return text.substr(0, text.find(' ')); }

// "29.97 fps" gives "29.97" and "44100 Hz" gives "44100". A text that starts with a letter gives
// "", which ReadLong and ReadReal refuse.
std::string LeadingNumber(const std::string& text) {
    size_t n = 0;
    // The cast matters for bytes above 127: isdigit is undefined for a negative char.
    while (n < text.size() && (std::isdigit(static_cast<unsigned char>(text[n])) || text[n] == '.'))
        ++n;
    return text.substr(0, n);
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

const std::vector<std::string>& AspectRatioEntries() {
    static const std::vector<std::string> entries = {"Auto", "4:3", "16:9", "37:20", "47:20"};
    return entries;
}
const std::vector<std::string>& VolumeEntries() {
    // Normalising is the other way to set the volume: the sound is measured
    // and brought to a loudness (-16 LUFS for phones and the web, -23 for
    // broadcast and discs).
    static const std::vector<std::string> entries = {"Keep original",
                                                     "Normalize -16 LUFS",
                                                     "Normalize -23 LUFS",
                                                     "255",
                                                     "225",
                                                     "200",
                                                     "180",
                                                     "150",
                                                     "100",
                                                     "50",
                                                     "0"};
    return entries;
}
// For "Normalize -16 LUFS" the text after the minus gives "16", and the sign is put back before
// reading, so the result is -16. A text without a minus, a fraction such as "-16.5" and a target
// outside -70 to -5 all give 0, which stands for no normalising.
int LoudnessTargetOf(const std::string& entry) {
    const size_t minus = entry.find('-');
    long long lufs = 0;
    if (minus == std::string::npos ||
        !ReadLong("-" + LeadingNumber(entry.substr(minus + 1)), lufs) || lufs < -70 || lufs > -5)
        return 0;
    return static_cast<int>(lufs);
}
const std::vector<std::string>& NormEntries() {
    static const std::vector<std::string> entries = {"Auto", "PAL", "NTSC"};
    return entries;
}
// ApplyPanelTexts stores an entry's position as QualityLevel (Highest 0, Medium 1, Lowest 2), so
// reordering this list changes what a stored level means.
const std::vector<std::string>& VbrEntries() {
    static const std::vector<std::string> entries = {"Highest", "Medium", "Lowest"};
    return entries;
}
const std::vector<std::string>& SpeedEntries() {
    static const std::vector<std::string> entries = {"Faster", "Balanced", "Better"};
    return entries;
}
std::vector<std::string> FitIntoEntries() {
    std::vector<std::string> entries = {"Off"};
    for (const auto& c : FitChoices()) entries.push_back(c.Text);
    return entries;
}

// to_chars writes the fewest digits that read back as the same double, so a rate can equal a list
// entry as text and ReadReal recovers the exact value.
std::string ShortestDecimal(double value) {
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("0");
}

std::string SizeEntry(int width, int height) {
    return std::to_string(width) + "*" + std::to_string(height);
}
// Whole kilobits: the division drops the rest, so 1500999 shows as "1500 kbps".
std::string VideoBitrateEntry(int64_t bps) { return std::to_string(bps / 1000) + " kbps"; }
std::string FrameRateEntry(double fps) { return ShortestDecimal(fps) + " fps"; }
// Keeps the fraction, unlike the video rate: 1411200 gives "1411.2 kbps".
std::string AudioBitrateEntry(int64_t bps) { return ShortestDecimal(bps / 1000.0) + " kbps"; }
std::string SampleRateEntry(int64_t hz) { return std::to_string(hz) + " Hz"; }
// The words have to equal the profiles' own channel entries, and ApplyPanelTexts relies on the
// count being the first character. A count without a case gives the bare number.
std::string ChannelsEntry(int channels) {
    switch (channels) {
        case 1:
            return "1 Channel Mono";
        case 2:
            return "2 Channels Stereo";
        case 6:
            return "6 Channels";
        case 8:
            return "8 Channels";
        case kSourceChannels:
            return kSameAsSource;
        default:
            return std::to_string(channels);
    }
}

// The first of several equal entries wins. An unknown text selects entry 0, while an empty list
// leaves Selected at -1 and its Text() empty, which ApplyPanelTexts takes for most boxes as "leave
// the item alone".
TBoxChoice ChooseEntry(const std::vector<std::string>& entries, const std::string& wanted) {
    TBoxChoice box;
    box.Entries = entries;
    if (box.Entries.empty()) return box;
    box.Selected = 0;
    for (size_t i = 0; i < box.Entries.size(); ++i) {
        if (box.Entries[i] == wanted) {
            box.Selected = static_cast<int>(i);
            break;
        }
    }
    return box;
}

TBoxChoice ChooseEntry(const std::string& list, const std::string& wanted) {
    return ChooseEntry(SplitValueList(list), wanted);
}

// Works from what the extension and encoder can hold. With at most 2 channels, entries starting
// with 5 or 6 are taken out; above that, the surround counts that fit and "Same as source" are
// added.
std::vector<std::string> OfferedChannels(const TFormat& profile) {
    std::vector<std::string> entries = SplitValueList(profile.ChannelsList);
    const int most = TargetMaxChannels(profile.Extension, profile.AudioEncoder);
    if (most <= 2) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const std::string& e) {
                                         return !e.empty() && (e[0] == '5' || e[0] == '6');
                                     }),
                      entries.end());
        return entries;
    }
    // Surround where the target holds it, and the source's own count.
    if (entries.empty()) return entries;  // a profile that fixes its sound
    // With a limit of 6 and a list of only "2 Channels Stereo", this adds "6 Channels" and passes
    // over 8. An entry the profile already lists isn't added twice.
    for (int channels : {6, 8})
        if (channels <= most &&
            std::find(entries.begin(), entries.end(), ChannelsEntry(channels)) == entries.end())
            entries.push_back(ChannelsEntry(channels));
    entries.push_back(kSameAsSource);
    return entries;
}

TFilledPanel FillPanel(TFormat& profile, TDVDItem& item) {
    TFilledPanel panel;
    panel.Size = ChooseEntry(
        profile.SizeList,
        item.SizeAsSource ? kSameAsSource : SizeEntry(item.OutputWidth, item.OutputHeight));
    panel.VideoBitrate =
        ChooseEntry(profile.VideoBitrateList, VideoBitrateEntry(item.VideoBitrate));
    panel.FrameRate = ChooseEntry(
        profile.FrameRateList, item.RateAsSource ? kSameAsSource : FrameRateEntry(item.FrameRate));
    // Both names are filled in before the choice, because ApplyPanelTexts later writes the encoder
    // box's text into the item without testing for an empty one.
    if (profile.VideoEnclist.empty()) profile.VideoEnclist = "Default";
    if (item.VideoEncoder.empty()) item.VideoEncoder = "Default";
    panel.VideoEncoder = ChooseEntry(profile.VideoEnclist, item.VideoEncoder);
    panel.AudioBitrate =
        ChooseEntry(profile.AudioBitrateList, AudioBitrateEntry(item.AudioBitrate));
    panel.SampleRate = ChooseEntry(profile.SampleRateList, SampleRateEntry(item.SampleRate));
    panel.Channels = ChooseEntry(OfferedChannels(profile), ChannelsEntry(item.Channels));
    if (profile.AudioEnclist.empty()) profile.AudioEnclist = "Default";
    if (item.AudioEncoder.empty()) item.AudioEncoder = "Default";
    std::vector<std::string> encoders = SplitValueList(profile.AudioEnclist);
    // Passthrough is offered by target. An item set to it under a target that lacks it finds no
    // such entry and shows the first encoder, unless the profile's list itself names it.
    if (TargetTakesPassthrough(profile.Extension)) encoders.push_back(kSameAsSource);
    panel.AudioEncoder =
        ChooseEntry(encoders, item.AudioPassthrough ? kSameAsSource : item.AudioEncoder);
    // The index counts in NormEntries, so a Norm outside 0 to 2 shows as "Auto".
    panel.NormIndex = profile.Norm >= 0 && profile.Norm <= 2 ? profile.Norm : 0;
    panel.FitInto = FitIntoText(item.SizeCap);
    return panel;
}

void ApplyPanelTexts(TDVDItem& item, const TPanelTexts& t) {
    // An empty box (a profile without pictures) leaves the choice as it was.
    if (!t.Size.empty()) item.SizeAsSource = t.Size == kSameAsSource;
    // Also reached with an empty size box when the item already followed its source. The size is
    // set to -1 first, and "Same as source" has no star to overwrite it below.
    if (item.SizeAsSource) item.OutputWidth = item.OutputHeight = -1;
    if (Contains(t.Size, "Smart Fit")) {
        item.OutputWidth = item.SourceWidth;
        item.OutputHeight = item.SourceHeight;
    }
    // "320*240" splits at the star into 320 and 240. The halves are read separately, and one that
    // is no whole number leaves its side as it was.
    if (size_t star = t.Size.find('*'); star != std::string::npos) {
        long long v = 0;
        if (ReadLong(t.Size.substr(0, star), v)) item.OutputWidth = static_cast<int32_t>(v);
        if (ReadLong(t.Size.substr(star + 1), v)) item.OutputHeight = static_cast<int32_t>(v);
    }
    if (!t.VideoBitrate.empty()) {
        long long kbps = 0;
        // "Smart Fit" gives "Smart" here, which is refused, and the line below then sets -1.
        // Another unreadable text keeps the current rate, cut to whole kilobits.
        if (!ReadLong(BeforeBlank(t.VideoBitrate), kbps)) kbps = item.VideoBitrate / 1000;
        item.VideoBitrate = kbps * 1000;
        if (t.VideoBitrate == "Smart Fit") item.VideoBitrate = -1;
    }
    if (!t.AudioBitrate.empty()) {
        double kbps = 0;
        if (!ReadReal(BeforeBlank(t.AudioBitrate), kbps)) kbps = item.AudioBitrate / 1000.0;
        // Rounded before the cast, since a decimal times 1000 can land just under the whole
        // number, and the cast alone would then lose one bit per second.
        item.AudioBitrate = static_cast<int64_t>(std::nearbyint(kbps * 1000));
        if (t.AudioBitrate == "Smart Fit") item.AudioBitrate = -1;
    }
    item.VideoEncoder = t.VideoEncoder;
    if (!t.FrameRate.empty()) item.RateAsSource = t.FrameRate == kSameAsSource;
    if (item.RateAsSource) item.FrameRate = -1.0;
    if (!t.FrameRate.empty() && !item.RateAsSource) {
        // The number is taken from the front, so "29.97 fps" gives 29.97. An unreadable text
        // leaves the old rate.
        double fps = 0;
        if (ReadReal(LeadingNumber(t.FrameRate), fps)) item.FrameRate = fps;
        if (t.FrameRate == "Smart Fit") item.FrameRate = -1.0;
    }
    item.AspectChoice = t.AspectRatio;
    // "Same as source" passes the sound through where it can and keeps the
    // encoder for the rest.
    item.AudioPassthrough = t.AudioEncoder == kSameAsSource;
    if (!item.AudioPassthrough) item.AudioEncoder = t.AudioEncoder;
    if (!t.SampleRate.empty()) {
        long long hz = 0;
        if (ReadLong(LeadingNumber(t.SampleRate), hz)) item.SampleRate = hz;
        if (t.SampleRate == "Smart Fit") item.SampleRate = -1;
    }
    if (!t.Channels.empty()) {
        long long channels = 0;
        // Only the first character counts: "2 Channels Stereo" gives 2, a leading 5 or 6 gives 6,
        // and 7 to 9 give 8. The named choices start with a letter, fail here and are set below.
        if (ReadLong(t.Channels.substr(0, 1), channels))
            item.Channels = channels >= 7 ? 8 : channels >= 5 ? 6 : static_cast<int32_t>(channels);
        if (t.Channels == "Smart Fit") item.Channels = -1;
        if (t.Channels == kSameAsSource) item.Channels = kSourceChannels;
    }
    long long volume = 0;
    // "200" gives 200 and "0" gives 0, while "Keep original" and the normalising entries are no
    // number and give -1.
    item.Volume = ReadLong(t.Volume, volume) ? static_cast<int32_t>(volume) : -1;
    // The loudness box wins when it names a target. At "Off" the volume box may name one:
    // "Normalize -16 LUFS" gives -16 here beside a Volume of -1.
    item.LoudnessTarget = LoudnessTargetOf(t.Loudness == "Off" ? t.Volume : t.Loudness);
    if (t.FitInto.empty() || t.FitInto == "Off")
        item.SizeCap = 0;
    else if (auto cap = FitIntoBytes(t.FitInto))
        item.SizeCap = *cap;
    const auto& levels = VbrEntries();
    const auto level = std::find(levels.begin(), levels.end(), t.Quality);
    item.QualityLevel = level == levels.end() ? -1 : static_cast<int32_t>(level - levels.begin());
    double quality = -1;
    // 0 is a valid quality, so -1 marks "not given", for an empty, unreadable or negative text.
    item.VideoQuality = ReadReal(t.QualityValue, quality) && quality >= 0 ? quality : -1;
    // Speeds are stored from 1 (Faster 1, Balanced 2, Better 3), which leaves 0 for the profile's
    // own speed.
    const auto& speeds = SpeedEntries();
    const auto speed = std::find(speeds.begin(), speeds.end(), t.Speed);
    item.EncoderSpeed =
        speed == speeds.end() ? 0 : static_cast<int32_t>(speed - speeds.begin()) + 1;
    // Computed from the item, so it has to come after the assignments above.
    item.OutputSizeText = OutputSizeText(item);
    item.StatusText = "Ready";
    // A done or failed row would speak of settings it no longer has.
    ForgetLastRun(item);
}

// Copies the eight choice boxes. The other texts keep TPanelTexts' defaults, so applying the
// result as it is also sets Volume to -1 and LoudnessTarget to 0.
TPanelTexts TextsOf(const TFilledPanel& filled) {
    TPanelTexts t;
    t.Size = filled.Size.Text();
    t.VideoEncoder = filled.VideoEncoder.Text();
    t.VideoBitrate = filled.VideoBitrate.Text();
    t.FrameRate = filled.FrameRate.Text();
    t.Channels = filled.Channels.Text();
    t.AudioEncoder = filled.AudioEncoder.Text();
    t.AudioBitrate = filled.AudioBitrate.Text();
    t.SampleRate = filled.SampleRate.Text();
    return t;
}
