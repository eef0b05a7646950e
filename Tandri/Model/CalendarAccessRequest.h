#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Persistence/ModelState.h"
#include "Tandri/Model/CalendarAccessRequestSource.h"
#include "Tandri/Model/CalendarAccessRequestStatus.h"

#include <optional>
#include <string>

namespace tandri {

// A request by one partner to see the other's events in a range before the pairing day.
struct CalendarAccessRequest {
    std::string id{};
    std::string requesterMemberID{};
    std::string ownerMemberID{};
    platform::Date requestedStartDate{};
    platform::Date requestedEndDate{};
    std::string statusRawValue{}; // a CalendarAccessRequestStatus case name
    platform::Date createdAt{};
    platform::Date updatedAt{};
    std::optional<std::string> cloudKitRecordName{};
    std::optional<std::string> sourceRawValue{}; // a CalendarAccessRequestSource case name

    platform::persistence::ModelState modelState{};

    bool operator==(const CalendarAccessRequest& other) const { return this == &other; }

    // A status text that names no case reads as pending.
    CalendarAccessRequestStatus status() const;
    void setStatus(CalendarAccessRequestStatus status);
    // "localOutgoing" and "acceptedSharedZone" read as themselves; anything
    // else, absent included, reads as privateOwnerZone.
    CalendarAccessRequestSource source() const;
};

} // namespace tandri
