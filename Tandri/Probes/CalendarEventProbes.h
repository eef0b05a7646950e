#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/EventMirrorKeyPolicy.h"
#include "Tandri/Calendar/LocalCalendarEventDraft.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandri {

inline constexpr const char* defaultProbeEventTitle = "Kovalt E2E Smoke Test";
inline constexpr const char* probeEventNotes = "Created by Kovalt simulator validation.";

// The flag's value as an internet date-time ("2026-03-01T09:00:00Z",
// "...+05:30"); none when absent or of any other form.
std::optional<platform::Date> launchArgumentDate(const std::string& flag,
                                                 const std::vector<std::string>& arguments);
// The seed switches' title and times; both times given, the end after the
// start, or else 15 to 45 minutes from now.
LocalCalendarEventDraft probeSeedEventDraft(const std::vector<std::string>& arguments, platform::Date now);

// The probes' own operations on the app calendar; each throws the store's errors.
// The event of that title within a day of the draft, moved to its times, or a new one.
std::string seedCalendarEvent(CalendarAccessService& calendar, const LocalCalendarEventDraft& draft);
// Every occurrence of the title within 30 days, removed or an hour later; how many.
int deleteEventsTitled(CalendarAccessService& calendar, const std::string& title, platform::Date date);
int moveEventsTitled(CalendarAccessService& calendar, const std::string& title, platform::Date date);
// A new five-day daily series in place of any of that title; its identifier.
std::string seedDailySeries(CalendarAccessService& calendar, const std::string& title, platform::Date date);
struct SeriesOccurrenceMove {
    std::vector<std::string> before;
    std::vector<std::string> after;
};
// The occurrence at the index and the later ones an hour later; none when
// the index names no occurrence.
std::optional<SeriesOccurrenceMove> moveSeriesOccurrence(CalendarAccessService& calendar,
                                                         const std::string& title, std::int64_t index,
                                                         platform::Date date);

// The occurrences of every event calendar, in the store's order; none when
// the store cannot be read (without calendar access it finds none anyway).
std::vector<CalendarSourceEvent> readEveryEventCalendar(CalendarAccessService& calendar, platform::Date start,
                                                        platform::Date end);

// The events whose title begins with the prefix, one sorted line each, the
// stable keys judged within them alone.
std::vector<std::string> probeEventIdentifierLines(const std::vector<CalendarSourceEvent>& events,
                                                   const std::string& prefix,
                                                   const platform::Calendar& calendar);
std::string probeEventLine(const CalendarSourceEvent& event, const OccurrenceKeyMap& stableKeys);

// The steps, each writing its own lines and catching its own errors.
void seedCalendarEventProbe(CalendarAccessService& calendar, const std::vector<std::string>& arguments,
                            platform::Date now);
void deleteCalendarEventProbe(CalendarAccessService& calendar, const std::string& title, platform::Date now);
void moveCalendarEventProbe(CalendarAccessService& calendar, const std::string& title, platform::Date now);
void dumpEventIdentifiersProbe(CalendarAccessService& calendar, const std::string& prefix, platform::Date now,
                               const platform::Calendar& deviceCalendar);
void seedDailySeriesProbe(CalendarAccessService& calendar, const std::string& title, platform::Date now);
void moveSeriesProbe(CalendarAccessService& calendar, const std::string& title, std::int64_t index,
                     platform::Date now);
void deleteSeriesProbe(CalendarAccessService& calendar, const std::string& title, platform::Date now);

} // namespace tandri
