#pragma once

#include "Platform/Foundation/AtomicFileError.h"

#include <stdexcept>
#include <string>

namespace platform::eventkit {

enum class EventStoreErrorCode {
    notAuthorized,
    noCalendar,
    calendarReadOnly,
    invalidSource,
    datesInverted,
    eventNotFound,
    invalidRecurrenceRule,
    writeFailed,
};

// Every failure of an event store. what() adds the detail (a path, the
// system's reason) to the localized description.
class EventStoreError : public std::runtime_error {
public:
    explicit EventStoreError(EventStoreErrorCode code, const std::string& detail = {});
    // A file the store could not change: a missing one is eventNotFound, else writeFailed.
    explicit EventStoreError(const platform::AtomicFileError& error);

    EventStoreErrorCode code() const { return code_; }
    std::string localizedDescription() const;

    bool operator==(const EventStoreError& other) const { return code_ == other.code_; }

private:
    EventStoreErrorCode code_;
};

} // namespace platform::eventkit
