/*
 * Filters invitations by their stored status text and copies the accepted ones into display
 * events, which stay independent of the invitations afterwards.
 */
#include "Tandri/Views/Calendar/JointEventsFromInvitations.h"

#include "Tandri/Model/RawValueTable.h"

namespace tandri {

std::vector<JointScheduleEvent>
fromAcceptedInvitations(const std::vector<std::shared_ptr<EventInvitation>>& invitations) {
    const std::string_view accepted = rawValue(InvitationStatus::accepted);
    std::vector<JointScheduleEvent> events;
    for (const auto& invitation : invitations) {
        // The null test must come first, since the status is read through the pointer. Differently
        // cased text does not match.
        if (!invitation || invitation->statusRawValue != accepted)
            continue;
        events.push_back(JointScheduleEvent{invitation->id, invitation->title, "Kovalt",
                                            invitation->startDate, invitation->endDate, invitation->isAllDay,
                                            invitation->location, invitation->notes});
    }
    return events;
}

} // namespace tandri
