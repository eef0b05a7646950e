#pragma once

#include <string>

namespace platform::eventkit {

// The kind of account that holds calendars, by the platform's raw values.
enum class SourceType : int {
    local = 0,
    exchange = 1,
    calDAV = 2,
    mobileMe = 3,
    subscribed = 4,
    birthdays = 5,
};

constexpr int rawValue(SourceType type) {
    return static_cast<int>(type);
}

// Whether calendars can be added to a source of this type.
constexpr bool sourceAllowsNewCalendars(SourceType type) {
    return type != SourceType::subscribed && type != SourceType::birthdays;
}

// One account of the store.
struct CalendarSource {
    std::string sourceIdentifier;
    SourceType sourceType = SourceType::local;
    std::string title;

    bool operator==(const CalendarSource&) const = default;
};

} // namespace platform::eventkit
