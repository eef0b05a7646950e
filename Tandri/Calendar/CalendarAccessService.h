#pragma once

#include "Platform/EventKit/EventStore.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DeviceEnvironment.h"
#include "Tandri/Calendar/CalendarAuthorizationState.h"
#include "Tandri/Calendar/CalendarDescriptor.h"
#include "Tandri/Calendar/CalendarEventsRead.h"
#include "Tandri/Calendar/CalendarSourceEvents.h"
#include "Tandri/Calendar/CreatedCalendarEvent.h"
#include "Tandri/Calendar/LocalCalendarEventDraft.h"
#include "Tandri/Model/EventInvitation.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tandri {

// The title of the app's own calendar, where accepted joint events live.
inline constexpr const char* appCalendarTitle = "Kovalt";

// The only way into the user's calendars. Every call asks the store afresh,
// on the caller's thread; it keeps only the occurrences of its last read of
// the selected calendars, which the next hands on where the store found them
// unchanged. Store failures come through as platform::eventkit::EventStoreError.
class CalendarAccessService {
public:
    // The device's locale orders calendar titles; its zone is that of floating events.
    CalendarAccessService(std::shared_ptr<platform::eventkit::EventStore> eventStore,
                          platform::DeviceEnvironment device);

    platform::eventkit::EventStore& eventStore() const { return *eventStore_; }

    CalendarAuthorizationState authorizationState() const;
    // Blocks until the store answers; whether the user granted full access.
    bool requestFullAccess();

    // Every event calendar, by title (case-insensitive, in the device's locale; stable).
    std::vector<CalendarDescriptor> eventCalendars() const;
    // The occurrences of the selected calendars, with what the read could see.
    CalendarEventsRead sourceEventsForCalendarIDs(platform::Date start, platform::Date end,
                                                  const std::set<std::string>& calendarIDs) const;
    // In the store's order, neither sorted nor deduplicated.
    std::vector<CalendarSourceEvent>
    readSourceEvents(platform::Date start, platform::Date end,
                     const std::vector<platform::eventkit::EventCalendar>& calendars) const;

    // Whether the event that accepting the invitation created still exists, or
    // one with its title, all-day flag and times (within a minute) anywhere.
    bool hasLocalEvent(const EventInvitation& invitation) const;
    static bool invitationMatchesEvent(const platform::eventkit::Event& event,
                                       const EventInvitation& invitation);

    // In the chosen calendar when it exists and is writable, else in the app calendar.
    CreatedCalendarEvent createEvent(const LocalCalendarEventDraft& draft,
                                     const std::optional<std::string>& calendarID);
    // The first writable calendar titled "Kovalt" (ignoring case and accents), or a
    // new one. Throws CalendarAccessError when no source can hold it.
    platform::eventkit::EventCalendar ensureAppCalendar();
    CreatedCalendarEvent saveNewEvent(const LocalCalendarEventDraft& draft,
                                      const platform::eventkit::EventCalendar& calendar);
    std::optional<platform::eventkit::CalendarSource> appCalendarSource() const;

    // For the probes: the app calendar's events with exactly this title within
    // 30 days of the date, by start.
    std::vector<platform::eventkit::Event> eventsTitled(const std::string& title, platform::Date date);
    // Removes such events with their later occurrences, at most 20 times.
    int deleteSeriesTitled(const std::string& title, platform::Date date);

private:
    // The last read's occurrence at the origin: mostly the next after the
    // one handed on before, as a later read finds what stayed in the same order.
    const CalendarSourceEvents::Shared&
    keptEvent(platform::eventkit::EventOrigin origin, std::size_t& next,
              std::map<std::pair<std::uint64_t, std::size_t>, std::size_t>& placeOfOrigin) const;
    // Takes the read's occurrences as the last read's with the store's change
    // applied: its added occurrences, made, in their places. Gives those it
    // removed, in order.
    std::vector<CalendarSourceEvents::Shared> patchKept(const platform::eventkit::EventQueryResult& result,
                                                        std::vector<CalendarSourceEvents::Shared> made) const;
    // Takes the occurrences of a read in full, making those not held.
    void replaceKept(platform::eventkit::EventQueryResult& result) const;

    std::shared_ptr<platform::eventkit::EventStore> eventStore_;
    platform::DeviceEnvironment device_;
    mutable std::mutex keptMutex_;
    // The last read's occurrences, in its order, where the store found each,
    // the store's number for that read and its own. The read hands on the
    // list itself, which the next changes in place when no read handed on
    // still holds it, and else copies.
    mutable CalendarSourceEvents keptEvents_;
    mutable std::vector<platform::eventkit::EventOrigin> keptOrigins_;
    mutable std::uint64_t keptResult_ = 0;
    mutable std::uint64_t keptRead_ = 0;
};

// The writable calendars among the chosen IDs, in the given order.
std::vector<CalendarDescriptor>
filterWritableSelectedCalendars(const std::vector<CalendarDescriptor>& calendars,
                                const std::set<std::string>& ids);

// "position:identifier@epoch of the occurrence date" for the probes' log.
std::string describeEventOccurrence(int position, const platform::eventkit::Event& event);
std::vector<std::string> describeEventOccurrences(const std::vector<platform::eventkit::Event>& events);

} // namespace tandri
