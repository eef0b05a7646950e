#pragma once

#include "Platform/Foundation/Clock.h"
#include "Tandri/Calendar/LocalCalendarEventDraft.h"
#include "Tandri/Model/EventInvitation.h"
#include "Tandri/Model/InvitationError.h"

#include <memory>
#include <optional>
#include <string>

namespace tandri {

// Moves an invitation through its answers. Changes the object only: the caller
// saves the context, uploads, and decides who may answer.
class InvitationService {
public:
    explicit InvitationService(std::shared_ptr<const platform::Clock> clock = platform::Clock::system());

    // The calendar event for the invitation, its fields copied as they are.
    static LocalCalendarEventDraft localEventDraft(const EventInvitation& invitation);

    // Throws InvitationError(notPending) and changes nothing unless the invitation
    // is pending (a status text that names no case counts as pending). An absent
    // identifier clears createdLocalEventID.
    LocalCalendarEventDraft accept(EventInvitation& invitation,
                                   const std::optional<std::string>& createdLocalEventID) const;
    // Both do nothing unless the invitation is pending.
    void decline(EventInvitation& invitation) const;
    // Marks the invitation for the creator's upload.
    void cancel(EventInvitation& invitation) const;

private:
    bool answer(EventInvitation& invitation, InvitationStatus status) const;

    std::shared_ptr<const platform::Clock> clock_;
};

} // namespace tandri
