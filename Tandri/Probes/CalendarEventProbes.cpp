/*
 * Seeds, moves, deletes and lists calendar events on request and reports each outcome as text
 * lines. The functions that do the work return values and, apart from readEveryEventCalendar, let
 * errors through; the ones ending in Probe call them, catch standard exceptions and write the
 * lines. Events are found again by title, so a title has to be distinctive enough to hit only the
 * intended events. Times are derived from the date passed in, which the probes call now.
 */
#include "Tandri/Probes/CalendarEventProbes.h"

#include "Platform/Foundation/InternetDateTime.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/Uuid.h"
#include "Tandri/Calendar/EventMirrorStableKeys.h"
#include "Tandri/Probes/LaunchArgumentProbes.h"
#include "Tandri/Probes/ProbeLines.h"

#include <algorithm>
#include <exception>
#include <functional>

namespace tandri {

namespace eventkit = platform::eventkit;

namespace {
// These offsets are in seconds. The default seeded event starts 15 minutes after now and ends 45
// minutes after now, so it lasts half an hour.
constexpr double seedStartAfterNow = 900;
constexpr double seedEndAfterNow = 2700;
constexpr double seedSearchMargin = 86400;
constexpr double moveOffset = 3600;
// The dump reads from 60 days before now to 365 days after it.
constexpr double dumpWindowBefore = 5184000;
constexpr double dumpWindowAfter = 31536000;
// Each occurrence of the daily series lasts one hour, 4500 - 900 = 3600 seconds.
constexpr double dailySeriesStartAfterNow = 900;
constexpr double dailySeriesEndAfterNow = 4500;
constexpr int dailySeriesLength = 5;

const char* boolText(bool value) {
    return value ? "true" : "false";
}

// Each part goes through probeValueText, the separator does not. An empty list gives an empty
// text.
std::string joinedWith(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i > 0 ? separator : "") + probeValueText(parts[i]);
    return text;
}

// "KovaltDiag <label> succeeded title=<title> count=<count>", or the label's failure line.
void writeCountLine(const char* label, const std::string& title, const std::function<int()>& operation) {
    try {
        const int count = operation();
        writeDiagLine(std::string(label) + " succeeded title=" + probeValueText(title) +
                      " count=" + std::to_string(count));
    } catch (const std::exception& error) {
        writeDiagLine(std::string(label) + " failed: " + probeErrorText(error));
    }
}

// The new UUID only fills the place of a missing identifier; it cannot be used to look the event
// up.
std::string identifierOrNewUuid(const std::string& identifier) {
    return identifier.empty() ? platform::makeUuidString() : identifier;
}
} // namespace

// A failed read gives an empty list, so the caller sees the same result as for a range without
// events.
std::vector<CalendarSourceEvent> readEveryEventCalendar(CalendarAccessService& calendar, platform::Date start,
                                                        platform::Date end) {
    try {
        return calendar.readSourceEvents(start, end, calendar.eventStore().calendars());
    } catch (const std::exception&) {
        return {};
    }
}

// Empty both when the flag has no value and when the value does not parse as a date.
std::optional<platform::Date> launchArgumentDate(const std::string& flag,
                                                 const std::vector<std::string>& arguments) {
    const auto value = launchArgumentValue(flag, arguments);
    return value ? platform::parseInternetDateTime(*value) : std::nullopt;
}

LocalCalendarEventDraft probeSeedEventDraft(const std::vector<std::string>& arguments, platform::Date now) {
    LocalCalendarEventDraft draft;
    draft.title =
        launchArgumentValue("-KovaltSeedCalendarEventTitle", arguments).value_or(defaultProbeEventTitle);
    draft.startDate = now.addingSeconds(seedStartAfterNow);
    draft.endDate = now.addingSeconds(seedEndAfterNow);
    draft.notes = probeEventNotes;
    // The given times replace the defaults only as a pair. A start without an end, an end without
    // a start, or an end not after the start leaves both defaults. With now at 1000, a start of
    // 5000 and an end of 4000, the draft keeps 1900 to 3700.
    if (const auto start = launchArgumentDate("-KovaltSeedCalendarEventStart", arguments)) {
        const auto end = launchArgumentDate("-KovaltSeedCalendarEventEnd", arguments);
        if (end && *end > *start) {
            draft.startDate = *start;
            draft.endDate = *end;
        }
    }
    return draft;
}

// Repeated runs reuse an event with the same title instead of adding another, as long as it lies
// within the search range.
std::string seedCalendarEvent(CalendarAccessService& calendar, const LocalCalendarEventDraft& draft) {
    const eventkit::EventCalendar appCalendar = calendar.ensureAppCalendar();
    eventkit::EventStore& store = calendar.eventStore();
    // The range reaches one day beyond the draft on both sides, so an event seeded by a recent run
    // at other times is still found. One further away is not, and a new event is saved.
    const auto nearby = store
                            .events(draft.startDate.addingSeconds(-seedSearchMargin),
                                    draft.endDate.addingSeconds(seedSearchMargin), {appCalendar})
                            .events;
    const auto found = std::find_if(nearby.begin(), nearby.end(), [&draft](const eventkit::Event& event) {
        return event.title == draft.title;
    });
    if (found != nearby.end()) {
        // An event already at the wanted times is left unsaved.
        if (found->startDate == draft.startDate && found->endDate == draft.endDate)
            return identifierOrNewUuid(found->eventIdentifier);
        // Only the dates change; the found event keeps its own notes and other fields.
        eventkit::Event moved = *found;
        moved.startDate = draft.startDate;
        moved.endDate = draft.endDate;
        return identifierOrNewUuid(store.saveEvent(moved, eventkit::Span::thisEvent).eventIdentifier);
    }
    return calendar.saveNewEvent(draft, appCalendar).eventIdentifier;
}

// The matches are read before the first removal, and the result is their number. If a removal
// throws, the earlier ones have already been carried out and no count is returned.
int deleteEventsTitled(CalendarAccessService& calendar, const std::string& title, platform::Date date) {
    const auto events = calendar.eventsTitled(title, date);
    for (const eventkit::Event& event : events)
        calendar.eventStore().removeEvent(event, eventkit::Span::thisEvent);
    return static_cast<int>(events.size());
}

int moveEventsTitled(CalendarAccessService& calendar, const std::string& title, platform::Date date) {
    const auto events = calendar.eventsTitled(title, date);
    // Each event is copied so that it can be changed. Both ends shift by one hour, which keeps the
    // duration: 10:00 to 10:30 becomes 11:00 to 11:30. Another run shifts it again.
    for (eventkit::Event event : events) {
        event.startDate = event.startDate.addingSeconds(moveOffset);
        event.endDate = event.endDate.addingSeconds(moveOffset);
        calendar.eventStore().saveEvent(event, eventkit::Span::thisEvent);
    }
    return static_cast<int>(events.size());
}

std::string seedDailySeries(CalendarAccessService& calendar, const std::string& title, platform::Date date) {
    // Clearing the earlier series first keeps repeated runs from stacking series with the same
    // title.
    calendar.deleteSeriesTitled(title, date);
    eventkit::Event event;
    event.title = title;
    event.startDate = date.addingSeconds(dailySeriesStartAfterNow);
    event.endDate = date.addingSeconds(dailySeriesEndAfterNow);
    event.notes = probeEventNotes;
    event.calendar = calendar.ensureAppCalendar();
    // One occurrence a day, five in all; the start and end set above give the first one.
    event.recurrenceRules = {
        eventkit::RecurrenceRule::every(eventkit::RecurrenceFrequency::daily, 1, dailySeriesLength)};
    return calendar.eventStore().saveEvent(event, eventkit::Span::futureEvents).eventIdentifier;
}

// The index is zero-based and counts in the order in which eventsTitled lists the events.
std::optional<SeriesOccurrenceMove> moveSeriesOccurrence(CalendarAccessService& calendar,
                                                         const std::string& title, std::int64_t index,
                                                         platform::Date date) {
    const auto events = calendar.eventsTitled(title, date);
    // The sign is tested before the cast, so a negative index is never converted to a huge
    // unsigned number. With five events, 0 to 4 pass and 5 gives no move; with no events, no index
    // passes.
    if (index < 0 || static_cast<std::uint64_t>(index) >= events.size())
        return std::nullopt;
    // The before texts must be taken ahead of the save below.
    SeriesOccurrenceMove move{describeEventOccurrences(events), {}};
    eventkit::Event occurrence = events[static_cast<std::size_t>(index)];
    occurrence.startDate = occurrence.startDate.addingSeconds(moveOffset);
    occurrence.endDate = occurrence.endDate.addingSeconds(moveOffset);
    // Unlike in moveEventsTitled, the span takes in the later occurrences too: moving index 2 of
    // five also shifts 3 and 4.
    calendar.eventStore().saveEvent(occurrence, eventkit::Span::futureEvents);
    // The events read earlier are copies from before the save, so the state afterwards needs a new
    // query.
    move.after = describeEventOccurrences(calendar.eventsTitled(title, date));
    return move;
}

std::vector<std::string> probeEventIdentifierLines(const std::vector<CalendarSourceEvent>& events,
                                                   const std::string& prefix,
                                                   const platform::Calendar& calendar) {
    CalendarSourceEvents kept;
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
                 [&prefix](const CalendarSourceEvent& event) { return event.title.starts_with(prefix); });
    // The keys are worked out for the kept events as one set, then looked up per event in
    // probeEventLine.
    const OccurrenceKeyMap keys = EventMirrorKeyPolicy::stableKeys(kept, calendar);
    std::vector<std::string> lines;
    lines.reserve(kept.size());
    for (const CalendarSourceEvent& event : kept)
        lines.push_back(probeEventLine(event, keys));
    // Sorting the finished lines makes the output independent of the order of the read. They
    // compare as text, by calendar title first.
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string probeEventLine(const CalendarSourceEvent& event, const OccurrenceKeyMap& stableKeys) {
    // The lookup must use the same occurrenceKey rule as the map. An event without an entry still
    // gets a line, with nothing after stableKey=.
    const auto key = stableKeys.find(EventMirrorKeyPolicy::occurrenceKey(event));
    return "calendar=" + probeValueText(event.calendarTitle) + " | title=" + probeValueText(event.title) +
           " | occurrence=" + platform::epochText(event.occurrenceStartDate) +
           " | start=" + platform::epochText(event.startDate) + " | allDay=" + boolText(event.isAllDay) +
           " | recurring=" + boolText(event.isRecurring) + " | detached=" + boolText(event.isDetached) +
           " | external=" + probeValueText(event.externalIdentifier.value_or("nil")) +
           " | eventID=" + probeValueText(event.eventIdentifier) +
           " | stableKey=" + (key == stableKeys.end() ? std::string() : probeValueText(key->second));
}

// The result goes to the console under its own wording, not through writeDiagLine as in the other
// probes. Building the draft is inside the try as well.
void seedCalendarEventProbe(CalendarAccessService& calendar, const std::vector<std::string>& arguments,
                            platform::Date now) {
    try {
        const std::string identifier = seedCalendarEvent(calendar, probeSeedEventDraft(arguments, now));
        platform::writeConsoleLine("Kovalt seeded calendar event: " + probeValueText(identifier));
    } catch (const std::exception& error) {
        platform::writeConsoleLine("Kovalt failed to seed calendar event: " + probeErrorText(error));
    }
}

void deleteCalendarEventProbe(CalendarAccessService& calendar, const std::string& title, platform::Date now) {
    // Capturing by reference works because writeCountLine runs the operation before it returns.
    writeCountLine("deleteCalendarEvent", title, [&] { return deleteEventsTitled(calendar, title, now); });
}

void moveCalendarEventProbe(CalendarAccessService& calendar, const std::string& title, platform::Date now) {
    writeCountLine("moveCalendarEvent", title, [&] { return moveEventsTitled(calendar, title, now); });
}

void dumpEventIdentifiersProbe(CalendarAccessService& calendar, const std::string& prefix, platform::Date now,
                               const platform::Calendar& deviceCalendar) {
    const auto events = readEveryEventCalendar(calendar, now.addingSeconds(-dumpWindowBefore),
                                               now.addingSeconds(dumpWindowAfter));
    const auto lines = probeEventIdentifierLines(events, prefix, deviceCalendar);
    // The count comes before the event lines, so a reader of the log can tell whether all of them
    // arrived.
    writeDiagLine("dumpEventIdentifiers prefix=" + probeValueText(prefix) +
                  " count=" + std::to_string(lines.size()));
    for (const std::string& line : lines)
        writeDiagLine("eventIdentifiers " + line);
}

void seedDailySeriesProbe(CalendarAccessService& calendar, const std::string& title, platform::Date now) {
    try {
        const std::string identifier = seedDailySeries(calendar, title, now);
        writeDiagLine("seedDailySeries succeeded title=" + probeValueText(title) +
                      " id=" + probeValueText(identifier));
    } catch (const std::exception& error) {
        writeDiagLine("seedDailySeries failed: " + probeErrorText(error));
    }
}

void moveSeriesProbe(CalendarAccessService& calendar, const std::string& title, std::int64_t index,
                     platform::Date now) {
    try {
        const auto move = moveSeriesOccurrence(calendar, title, index, now);
        // An index out of range is an ordinary empty result, not an exception, so it needs its own
        // failure line.
        if (!move) {
            writeDiagLine("moveSeries failed: no occurrence " + std::to_string(index) + " titled '" +
                          probeValueText(title) + "'");
            return;
        }
        writeDiagLine("moveSeries succeeded title=" + probeValueText(title) +
                      " from=" + std::to_string(index) + " before=[" + joinedWith(move->before, " ") +
                      "] after=[" + joinedWith(move->after, " ") + "]");
    } catch (const std::exception& error) {
        writeDiagLine("moveSeries failed: " + probeErrorText(error));
    }
}

void deleteSeriesProbe(CalendarAccessService& calendar, const std::string& title, platform::Date now) {
    writeCountLine("deleteSeries", title, [&] { return calendar.deleteSeriesTitled(title, now); });
}

} // namespace tandri
