/*
 * Classifies invitations for display from their status, their creator and whether the event has
 * ended at the given moment. The open and expired tests share one end check, so for the same
 * moment and calendar a pending invitation is one or the other. Nothing here changes an
 * invitation: expiry is worked out on each call and never stored as a status. The list functions
 * build new vectors that share the input's objects.
 */
#include "Tandri/Model/InvitationListRules.h"

#include "Tandri/Model/EventEndBoundary.h"
#include "Tandri/Model/ModelListOrders.h"

#include <algorithm>

namespace tandri {

namespace {

bool isOpen(const EventInvitation& invitation, platform::Date now, const platform::Calendar& calendar) {
    return invitation.status() == InvitationStatus::pending &&
           !hasEventEnded(invitation.endDate, invitation.isAllDay, now, calendar);
}

} // namespace

bool isExpiredPendingInvitation(const EventInvitation& invitation, platform::Date now,
                                const platform::Calendar& calendar) {
    return invitation.status() == InvitationStatus::pending &&
           hasEventEnded(invitation.endDate, invitation.isAllDay, now, calendar);
}

// The creator ID is compared exactly, without trimming. For the same member and moment, an open
// invitation is either outgoing or incoming, never both.
bool isOpenOutgoingInvitation(const EventInvitation& invitation, const std::string& memberID,
                              platform::Date now, const platform::Calendar& calendar) {
    return invitation.creatorMemberID == memberID && isOpen(invitation, now, calendar);
}

bool isOpenIncomingInvitation(const EventInvitation& invitation, const std::string& memberID,
                              platform::Date now, const platform::Calendar& calendar) {
    return invitation.creatorMemberID != memberID && isOpen(invitation, now, calendar);
}

bool isAcceptedInvitation(const EventInvitation& invitation) {
    return invitation.status() == InvitationStatus::accepted;
}

InvitationDisplayState invitationDisplayState(const EventInvitation& invitation, platform::Date now,
                                              const platform::Calendar& calendar) {
    // An answer outranks the time check: an accepted invitation still shows as accepted after its
    // event has ended. There is no default label, so a compiler can warn when a new status is not
    // handled.
    switch (invitation.status()) {
    case InvitationStatus::accepted:
        return InvitationDisplayState::accepted;
    case InvitationStatus::declined:
        return InvitationDisplayState::declined;
    case InvitationStatus::canceled:
        return InvitationDisplayState::canceled;
    case InvitationStatus::pending:
        break;
    }
    return isExpiredPendingInvitation(invitation, now, calendar) ? InvitationDisplayState::expired
                                                                 : InvitationDisplayState::pending;
}

OpenAndClosedInvitations
splitOpenAndClosedInvitations(const std::vector<std::shared_ptr<EventInvitation>>& invitations,
                              platform::Date now, const platform::Calendar& calendar) {
    OpenAndClosedInvitations split;
    // The conditional yields a reference to one of the two lists, so push_back changes the list
    // inside split and not a copy. Answered and expired invitations both go to closed.
    for (const auto& invitation : invitations)
        (isOpen(*invitation, now, calendar) ? split.open : split.closed).push_back(invitation);
    sortInInvitationOrder(split.open);
    sortInInvitationOrder(split.closed);
    return split;
}

// Having an archive date is what counts; its value is not compared with the current time.
bool isUnarchivedInvitation(const EventInvitation& invitation) {
    return !invitation.archivedAt;
}

std::vector<std::shared_ptr<EventInvitation>>
unarchivedInvitations(const std::vector<std::shared_ptr<EventInvitation>>& invitations) {
    std::vector<std::shared_ptr<EventInvitation>> result;
    // Copies the pointers in input order and does not sort, unlike the split above.
    std::copy_if(invitations.begin(), invitations.end(), std::back_inserter(result),
                 [](const auto& invitation) { return isUnarchivedInvitation(*invitation); });
    return result;
}

} // namespace tandri
