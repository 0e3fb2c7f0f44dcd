// The recent profiles kept in Se001.ini: up to 16 catalogue indexes, newest
// first, -1 for an empty slot. Indexes outside the catalogue (a hand-edited
// or stale file) are treated as empty rather than trusted.
#pragma once

#include <string>
#include <vector>

#include "profiles/catalogue.h"
#include "sources/fileimport.h"

class Settings;

// The 16 slots as stored; an index outside 0..catalogueSize-1 reads as -1.
std::vector<int> ReadRecentSlots(const Settings& settings, int catalogueSize);

// The profiles the Recent page shows: the filled entries in order.
std::vector<int> RecentPageProfiles(const Settings& settings, int catalogueSize);

// The profile to start with: ProFiles/Default, or 0 when it is outside the catalogue.
int StartProfile(const Settings& settings, int catalogueSize);

// The entries after choosing `profile`: it goes first, the others move down
// one slot and the 16th drops out; an older entry equal to it becomes -1.
std::vector<int> ShiftedRecent(const std::vector<int>& entries, int profile);

// Records a profile choice. Choosing the current profile changes nothing and
// returns false; otherwise writes Default and the recent entries and returns true.
bool RecordProfileChoice(Settings& settings, int catalogueSize, int currentProfile, int profile);

// Applies catalogue profile `profile` to every item of `list` in order: its
// output values, a fresh output size estimate and the status "Ready". Trim,
// crop, effects, volume and aspect choice stay. Nothing for an index outside
// the catalogue.
void ApplyProfileToAll(TJobList& list, const TCatalogue& catalogue, int profile);

// What choosing profile `profile` on page `pageCaption` did.
struct TProfileChoice {
    bool applied = false;        // the items took the profile (list not empty, index valid)
    bool recentChanged = false;  // Default and the recent entries were rewritten: rebuild page 0
};

// A profile picked in the menu: applies it to every item, writes
// LastClick/Root and /Subitem, and when it differs from `currentProfile`
// makes it current and records it in the recent list. An empty list or an
// index outside the catalogue changes nothing.
TProfileChoice ChooseProfile(Settings& settings, TJobList& list, const TCatalogue& catalogue,
                             const std::string& pageCaption, int& currentProfile, int profile);
