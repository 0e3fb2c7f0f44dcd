// The recent profiles kept in Se001.ini: up to 16 catalogue indexes, newest
// first, -1 for an empty slot. Indexes outside the catalogue (a hand-edited
// or stale file) are treated as empty rather than trusted.
#pragma once

#include <string>
#include <vector>

#include "profiles/catalogue.h"

class Settings;

// The 16 slots as stored; a slot outside 0..catalogueSize-1 reads as -1.
std::vector<int> ReadRecentSlots(const Settings& settings, int catalogueSize);

// The profiles the Recent page shows: the filled slots in order.
std::vector<int> RecentPageProfiles(const Settings& settings, int catalogueSize);

// The profile to start with: ProFiles/Default, or 0 when it is outside the catalogue.
int StartProfile(const Settings& settings, int catalogueSize);

// The slots after choosing `profile`: it goes first, the others move down
// one slot and the 16th drops out; an older entry equal to it becomes -1.
std::vector<int> ShiftedRecent(const std::vector<int>& slots, int profile);

// Records a profile choice. Choosing the current profile changes nothing and
// returns false; otherwise writes Default and the recent slots and returns true.
bool RecordProfileChoice(Settings& settings, int catalogueSize, int currentProfile, int profile);
