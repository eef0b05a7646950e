/*
 * Gives the calendar tests fixed ground, so that their results depend neither on the real time nor
 * on the zone of the machine. Instants are written as UTC dates, the store options pin the clock
 * and the device's zone, and two short helpers build an event and query a store.
 */
#pragma once

#include "Platform/EventKit/EventStore.h"
#include "Platform/EventKit/EventStoreOptions.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/TimeZone.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace eventkit_test {

using platform::Date;

// An instant given in UTC.
inline Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    using namespace std::chrono;
    // Dividing by seconds{1} turns the days since 1970 into a plain count of seconds: 2 January
    // 1970 gives 86400, to which the time of day is added.
    const auto days = sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return Date::fromUnixSeconds(static_cast<double>(days.time_since_epoch() / seconds{1}) + hour * 3600 +
                                 minute * 60 + second);
}

// Now is 2025-03-01 00:00 UTC, the device is in Berlin, queries read a year ahead.
inline platform::eventkit::EventStoreOptions pinnedOptions() {
    return {std::make_shared<platform::ManualClock>(utc(2025, 3, 1)),
            *platform::TimeZone::named("Europe/Berlin"), 365 * 86400.0};
}

inline std::filesystem::path fixturesFolder() {
    // Without the variable the path is relative to the working directory, which then has to be the
    // source root.
    const char* root = std::getenv("TANDRI_TEST_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "tests/Platform/EventKit/fixtures";
}

// A new timed event in the calendar, with everything else absent.
inline platform::eventkit::Event newEvent(const platform::eventkit::EventCalendar& calendar,
                                          std::string title, Date start, Date end) {
    platform::eventkit::Event event;
    event.title = std::move(title);
    event.startDate = start;
    event.endDate = end;
    event.calendar = calendar;
    return event;
}

inline std::vector<platform::eventkit::Event> eventsIn(const platform::eventkit::EventStore& store,
                                                       Date start, Date end) {
    // Asks for the calendars the store lists at this moment and drops the covered interval; a test
    // that checks the interval calls events itself.
    return store.events(start, end, store.calendars()).events;
}

} // namespace eventkit_test
