#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Persistence/ModelState.h"
#include "Tandri/Model/InvitationStatus.h"

#include <optional>
#include <string>

namespace tandri {

// An invitation from one partner to the other to a joint event.
struct EventInvitation {
    std::string id{};
    std::string creatorMemberID{};
    std::string inviteeMemberID{};
    std::string title{};
    platform::Date startDate{};
    platform::Date endDate{};
    bool isAllDay = false;
    std::optional<std::string> location{};
    std::optional<std::string> notes{};
    std::string statusRawValue{}; // an InvitationStatus case name
    platform::Date createdAt{};
    platform::Date updatedAt{};
    std::optional<std::string> createdLocalEventID{};
    std::optional<std::string> cloudKitRecordName{};
    std::optional<platform::Date> archivedAt{};
    bool needsCloudKitUpload = false;

    platform::persistence::ModelState modelState{};

    bool operator==(const EventInvitation& other) const { return this == &other; }

    // A status text that names no case reads as pending.
    InvitationStatus status() const;
    void setStatus(InvitationStatus status);
};

} // namespace tandri
