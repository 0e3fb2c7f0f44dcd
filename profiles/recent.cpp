/*
 * Resolves the profile indexes and names kept in the settings against the current catalogue, and
 * applies a chosen profile to the job list. Reads of stored entries go through StoredProfile, so
 * the rest of the code sees a valid catalogue index or -1. ChooseProfile joins the two halves: it
 * applies the profile to the items, then stores the choice and updates the caller's current
 * profile.
 */
#include "profiles/recent.h"

#include <algorithm>

#include "settings/settings.h"
#include "sources/itemrules.h"

namespace {
bool InCatalogue(int index, int catalogueSize) { return index >= 0 && index < catalogueSize; }

// The name written beside an index; empty for an empty slot.
std::string NameOf(const TCatalogue& catalogue, int index) {
    return InCatalogue(index, static_cast<int>(catalogue.size())) ? catalogue[index].Name
                                                                  : std::string();
}
}  // namespace

int StoredProfile(const TCatalogue& catalogue, int index, const std::string& name) {
    const int size = static_cast<int>(catalogue.size());
    if (name.empty()) return InCatalogue(index, size) ? index : -1;
    // The stored index is tried before the search, so of two profiles with the same name the
    // chosen one is kept: with that name at 3 and 7, a stored 7 stays 7, while the loop alone
    // would give 3.
    if (InCatalogue(index, size) && catalogue[index].Name == name) return index;
    for (int i = 0; i < size; ++i)
        if (catalogue[i].Name == name) return i;
    return -1;
}

std::vector<int> ReadRecentSlots(const Settings& settings, const TCatalogue& catalogue) {
    std::vector<int> entries;
    entries.reserve(Settings::kRecentSlots);
    for (int n = 1; n <= Settings::kRecentSlots; ++n)
        entries.push_back(StoredProfile(catalogue, settings.Recent(n), settings.RecentName(n)));
    return entries;
}

std::vector<int> RecentPageProfiles(const Settings& settings, const TCatalogue& catalogue) {
    std::vector<int> shown;
    for (int v : ReadRecentSlots(settings, catalogue))
        if (v != -1) shown.push_back(v);
    return shown;
}

int StartProfile(const Settings& settings, const TCatalogue& catalogue) {
    int p = StoredProfile(catalogue, settings.DefaultProfile(), settings.DefaultProfileName());
    // An empty catalogue also gives 0, which is no valid index there; ApplyProfileTo and
    // ChooseProfile check the range themselves.
    return p == -1 ? 0 : p;
}

// The older equal entry leaves a hole and the list does not close up: {4, 9, 2} with 9 chosen
// gives {9, 4, -1, 2, -1, ...}. RecentPageProfiles drops the holes for display.
std::vector<int> ShiftedRecent(const std::vector<int>& entries, int profile) {
    std::vector<int> out(Settings::kRecentSlots, -1);
    out[0] = profile;
    for (int n = 1; n < Settings::kRecentSlots; ++n) {
        int v = n - 1 < static_cast<int>(entries.size()) ? entries[n - 1] : -1;
        out[n] = v == profile ? -1 : v;
    }
    return out;
}

bool RecordProfileChoice(Settings& settings, const TCatalogue& catalogue, int currentProfile,
                         int profile) {
    if (profile == currentProfile) return false;
    settings.SetDefaultProfile(profile);
    // An empty slot survives the round trip: -1 is written with an empty name, and StoredProfile
    // turns that pair back into -1.
    settings.SetDefaultProfileName(NameOf(catalogue, profile));
    // Rewritten from the cleaned entries, so a stale index never moves down the list.
    std::vector<int> entries = ShiftedRecent(ReadRecentSlots(settings, catalogue), profile);
    for (int n = Settings::kRecentSlots; n >= 1; --n) {
        settings.SetRecent(n, entries[n - 1]);
        settings.SetRecentName(n, NameOf(catalogue, entries[n - 1]));
    }
    return true;
}

void ApplyProfileToAll(TJobList& list, const TCatalogue& catalogue, int profile) {
    ApplyProfileTo(list, catalogue, profile, {});
}

void ApplyProfileTo(TJobList& list, const TCatalogue& catalogue, int profile,
                    const std::set<TItemId>& only) {
    if (!InCatalogue(profile, static_cast<int>(catalogue.size()))) return;
    // Ids that match nothing in the list count as no choice, so a set of leftover ids applies the
    // profile to all items, as an empty set does.
    const bool picked = std::any_of(list.begin(), list.end(), [&](const auto& item) {
        return item && only.count(item->Id) > 0;
    });
    for (auto& item : list) {
        if (!item || (picked && only.count(item->Id) == 0)) continue;
        ApplyProfile(*item, catalogue[profile], profile);
        // Comes after ApplyProfile, since the estimate is made from the item's new output values.
        item->OutputSizeText = OutputSizeText(*item);
        item->StatusText = "Ready";
        ForgetLastRun(*item);
    }
}

TProfileChoice ChooseProfile(Settings& settings, TJobList& list, const TCatalogue& catalogue,
                             const std::string& pageCaption, int& currentProfile, int profile,
                             const std::set<TItemId>& only) {
    TProfileChoice done;
    const int size = static_cast<int>(catalogue.size());
    if (list.empty() || !InCatalogue(profile, size)) return done;
    ApplyProfileTo(list, catalogue, profile, only);
    done.applied = true;
    // Written even when the current profile is chosen again; only the recent list and Default
    // depend on a change.
    settings.SetLastClick(pageCaption, profile);
    if (RecordProfileChoice(settings, catalogue, currentProfile, profile)) {
        currentProfile = profile;
        done.recentChanged = true;
    }
    return done;
}
