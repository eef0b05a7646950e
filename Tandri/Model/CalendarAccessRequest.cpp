/*
 * Translates between the texts a request stores and its status and source enums, with a fixed case
 * for texts that name none.
 */
#include "Tandri/Model/CalendarAccessRequest.h"

namespace tandri {

CalendarAccessRequestStatus CalendarAccessRequest::status() const {
    return fromRawValue<CalendarAccessRequestStatus>(statusRawValue)
        .value_or(CalendarAccessRequestStatus::pending);
}

// Changes the status text alone; updatedAt stays as it was.
void CalendarAccessRequest::setStatus(CalendarAccessRequestStatus status) {
    statusRawValue = std::string(rawValue(status));
}

CalendarAccessRequestSource CalendarAccessRequest::source() const {
    const auto parsed = fromRawValue<CalendarAccessRequestSource>(sourceRawValue.value_or(""));
    return parsed.value_or(CalendarAccessRequestSource::privateOwnerZone);
}

} // namespace tandri
