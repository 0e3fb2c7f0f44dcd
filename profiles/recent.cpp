#include "profiles/recent.h"

#include "app/settings.h"

namespace {
bool InCatalogue(int index, int catalogueSize) { return index >= 0 && index < catalogueSize; }
}  // namespace

std::vector<int> ReadRecentSlots(const Settings& settings, int catalogueSize) {
    std::vector<int> slots;
    slots.reserve(Settings::kRecentSlots);
    for (int n = 1; n <= Settings::kRecentSlots; ++n) {
        int v = settings.Recent(n);
        slots.push_back(InCatalogue(v, catalogueSize) ? v : -1);
    }
    return slots;
}

std::vector<int> RecentPageProfiles(const Settings& settings, int catalogueSize) {
    std::vector<int> shown;
    for (int v : ReadRecentSlots(settings, catalogueSize))
        if (v != -1) shown.push_back(v);
    return shown;
}

int StartProfile(const Settings& settings, int catalogueSize) {
    int p = settings.DefaultProfile();
    return InCatalogue(p, catalogueSize) ? p : 0;
}

std::vector<int> ShiftedRecent(const std::vector<int>& slots, int profile) {
    std::vector<int> out(Settings::kRecentSlots, -1);
    out[0] = profile;
    for (int n = 1; n < Settings::kRecentSlots; ++n) {
        int v = n - 1 < static_cast<int>(slots.size()) ? slots[n - 1] : -1;
        out[n] = v == profile ? -1 : v;
    }
    return out;
}

bool RecordProfileChoice(Settings& settings, int catalogueSize, int currentProfile, int profile) {
    if (profile == currentProfile) return false;
    settings.SetDefaultProfile(profile);
    // Rewritten from the cleaned slots, so a stale index never moves down the list.
    std::vector<int> slots = ShiftedRecent(ReadRecentSlots(settings, catalogueSize), profile);
    for (int n = Settings::kRecentSlots; n >= 1; --n) settings.SetRecent(n, slots[n - 1]);
    return true;
}
