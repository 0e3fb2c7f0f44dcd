// The recent profiles kept in Se001.ini: up to 16 catalogue indexes, newest
// first, -1 for an empty slot. Indexes outside the catalogue (a hand-edited
// or stale file) are treated as empty rather than trusted.
//
// Each index is written with the profile's name beside it, so a catalogue that
// gained or lost profiles since (which shifts every index after the change)
// still finds what the user chose: where the name at the stored index differs,
// the profile of that name is taken; a name the catalogue no longer has gives
// an empty slot (profile 0 for Default). A file without names (written before
// the names were kept) is read by index alone.
#pragma once

#include <set>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "sources/fileimport.h"

class Settings;

// The catalogue index a stored index and name stand for, or -1 (see above).
int StoredProfile(const TCatalogue& catalogue, int index, const std::string& name);

// The 16 slots as stored, each found as StoredProfile does.
std::vector<int> ReadRecentSlots(const Settings& settings, const TCatalogue& catalogue);

// The profiles the Recent page shows: the filled entries in order.
std::vector<int> RecentPageProfiles(const Settings& settings, const TCatalogue& catalogue);

// The profile to start with: ProFiles/Default as StoredProfile finds it, or 0.
int StartProfile(const Settings& settings, const TCatalogue& catalogue);

// The entries after choosing `profile`: it goes first, the others move down
// one slot and the 16th drops out; an older entry equal to it becomes -1.
std::vector<int> ShiftedRecent(const std::vector<int>& entries, int profile);

// Records a profile choice. Choosing the current profile changes nothing and
// returns false; otherwise writes Default and the recent entries, each with
// its profile's name, and returns true.
bool RecordProfileChoice(Settings& settings, const TCatalogue& catalogue, int currentProfile,
                         int profile);

// Applies catalogue profile `profile` to every item of `list` in order: its
// output values, a fresh output size estimate and the status "Ready". Trim,
// crop, effects, volume and aspect choice stay. Nothing for an index outside
// the catalogue.
void ApplyProfileToAll(TJobList& list, const TCatalogue& catalogue, int profile);
// The same for the items of `only` (by id); all of them when none of the
// list's items is in it.
void ApplyProfileTo(TJobList& list, const TCatalogue& catalogue, int profile,
                    const std::set<TItemId>& only);

// What choosing profile `profile` on page `pageCaption` did.
struct TProfileChoice {
    bool applied = false;        // the items took the profile (list not empty, index valid)
    bool recentChanged = false;  // Default and the recent entries were rewritten: rebuild page 0
};

// A profile picked in the menu: applies it to the items of `only` (all of
// them when none is picked, see ApplyProfileTo), writes
// LastClick/Root and /Subitem, and when it differs from `currentProfile`
// makes it current and records it in the recent list. An empty list or an
// index outside the catalogue changes nothing.
TProfileChoice ChooseProfile(Settings& settings, TJobList& list, const TCatalogue& catalogue,
                             const std::string& pageCaption, int& currentProfile, int profile,
                             const std::set<TItemId>& only = {});
