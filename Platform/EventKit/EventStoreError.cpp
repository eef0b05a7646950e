/*
 * Builds the texts and codes of event store failures. Both constructors end in the one that takes
 * a code: it stores the code for comparison and hands the base class the fixed sentence plus any
 * detail as what(). localizedDescription looks the sentence up again from the stored code, so a
 * detail never shows there.
 */
#include "Platform/EventKit/EventStoreError.h"

namespace platform::eventkit {

namespace {
// The switch has no default, so a compiler can warn of a code added without a sentence; the last
// return serves values outside the enumeration.
const char* descriptionOf(EventStoreErrorCode code) {
    switch (code) {
    case EventStoreErrorCode::notAuthorized:
        return "Access to the event store is not authorized.";
    case EventStoreErrorCode::noCalendar:
        return "The event has no calendar, or its calendar no longer exists.";
    case EventStoreErrorCode::calendarReadOnly:
        return "The calendar is read only.";
    case EventStoreErrorCode::invalidSource:
        return "The calendar's account does not allow adding calendars.";
    case EventStoreErrorCode::datesInverted:
        return "The end date must not be before the start date.";
    case EventStoreErrorCode::eventNotFound:
        return "The event does not exist in the store.";
    case EventStoreErrorCode::invalidRecurrenceRule:
        return "The recurrence rule is not valid.";
    case EventStoreErrorCode::writeFailed:
        return "The calendar data could not be written.";
    }
    return "The event store failed.";
}

// An empty detail adds no brackets. For writeFailed, the detail "disk full" gives "The calendar
// data could not be written. (disk full)".
std::string messageOf(EventStoreErrorCode code, const std::string& detail) {
    std::string message = descriptionOf(code);
    if (!detail.empty())
        message += " (" + detail + ")";
    return message;
}
} // namespace

EventStoreError::EventStoreError(EventStoreErrorCode code, const std::string& detail)
    : std::runtime_error(messageOf(code, detail)), code_(code) {}

EventStoreError::EventStoreError(const platform::AtomicFileError& error)
    : EventStoreError(error.code() == platform::AtomicFileErrorCode::notFound
                          ? EventStoreErrorCode::eventNotFound
                          : EventStoreErrorCode::writeFailed,
                      error.what()) {}

std::string EventStoreError::localizedDescription() const {
    return descriptionOf(code_);
}

} // namespace platform::eventkit
