#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Model/EventMirror.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The calendar screen draws the user's own events as they are in the calendar
// now, in the shape of the partner's: as unsaved display mirrors, whose id
// begins with "display:", re-keyed to the stored mirror that stands for the
// same event so that selection and comments attach to the stored record.
namespace tandri {

using MirrorList = std::vector<std::shared_ptr<EventMirror>>;

inline constexpr std::string_view displayMirrorIDPrefix = "display:";

bool isDisplayMirror(const EventMirror& mirror);

// One display mirror per event, keyed by the key map's entry for its occurrence
// key (else the occurrence key), with the stable key of its occurrence key among
// all the events in the given calendar (the device's current one).
MirrorList makeDisplayMirrors(const CalendarSourceEvents& events, const std::string& memberID,
                              const OccurrenceKeyMap& keyMap, const platform::Calendar& calendar);
// Gives each display mirror whose key no live stored mirror has the key of the
// one stored mirror it can be matched to, by stable key or else by content
// signature; a stored key goes to one display mirror at most. Changes the
// display mirrors in place and returns them.
const MirrorList& mergeDisplayMirrors(const MirrorList& displayMirrors, const MirrorList& storedMirrors);
// Live stored mirrors that no display mirror stands for, of calendars not among
// the titles, overlapping the window (an end before the start counts from the start).
MirrorList findStoredMirrorsMissingFromDisplay(const MirrorList& displayMirrors,
                                               const MirrorList& storedMirrors,
                                               const std::set<std::string>& calendarTitles,
                                               const platform::DateInterval& window);
// A stored mirror stands for itself; a display mirror for the first stored one
// with its key, deleted or not. Null when there is none.
std::shared_ptr<EventMirror> resolvePersistedMirror(const std::shared_ptr<EventMirror>& mirror,
                                                    const MirrorList& storedMirrors);
// The first mirror in the list, not itself a display mirror, with the key.
std::shared_ptr<EventMirror> firstStoredMirrorWithKey(const std::string& mirrorKey,
                                                      const MirrorList& storedMirrors);
// Half-open windows.
bool isInSharingWindows(platform::Date date, const std::vector<platform::DateInterval>& windows);
MirrorList filterMirrorsByOwner(const MirrorList& mirrors, const std::string& memberID,
                                const std::optional<std::string>& secondMemberID);
// Title, start and end epochs and the all-day flag joined with "|".
std::string mirrorContentSignature(const EventMirror& mirror);
std::unordered_map<std::string, MirrorList> mirrorsByStableKey(const MirrorList& mirrors);
std::unordered_map<std::string, MirrorList> mirrorsByContentSignature(const MirrorList& mirrors);

} // namespace tandri
