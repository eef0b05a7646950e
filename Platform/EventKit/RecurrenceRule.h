#pragma once

#include <optional>
#include <string>

namespace platform::eventkit {

enum class RecurrenceFrequency { daily, weekly, monthly, yearly };

// One recurrence rule as an iCalendar RECUR value ("FREQ=WEEKLY;BYDAY=MO"),
// so a rule read from a calendar file keeps every part it had.
struct RecurrenceRule {
    std::string value;

    // Every interval days (weeks, ...), ending after occurrenceCount
    // occurrences when one is given.
    static RecurrenceRule every(RecurrenceFrequency frequency, int interval,
                                std::optional<int> occurrenceCount = std::nullopt);

    bool operator==(const RecurrenceRule&) const = default;
};

} // namespace platform::eventkit
