/*
 * Turns one event into an invitation to the partner, in one step or two. The first step compares
 * the event with the partner's stored mirrors and either sends at once or fills the conflict
 * message and raises the alert flag. Sending stores a pending copy of the event, saves it, and
 * only then hands the upload to the workers. The outcome reaches the sheet through the shared
 * state cells.
 */
#include "Tandri/Views/Event/EventInvitationSender.h"

#include "Platform/Foundation/Uuid.h"
#include "Tandri/Calendar/EventTimeTexts.h"
#include "Tandri/Model/OverlappingMirrors.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/Event/InvitationUploadFlag.h"

namespace tandri {

using platform::persistence::FetchDescriptor;

namespace {

// With no share owner in the settings the id is the literal "partner", so the mirror search and
// the stored invitee use the same value.
std::string partnerID(const SettingsStore& settings) {
    return settings.partnerShareOwnerID().get().value_or("partner");
}

} // namespace

void EventInvitationSender::invitePartner() const {
    inviteError.set(std::nullopt);
    inviteSuccessMessage.set(std::nullopt);
    const std::string partner = partnerID(*screen.settings);
    const auto partnerMirrors =
        screen.modelContext->fetch(FetchDescriptor<EventMirror>()
                                       .whereEqual(&EventMirror::ownerMemberID, partner)
                                       .sortBy(&EventMirror::startDate));
    const auto conflicts = overlappingMirrors(*event, partner, partnerMirrors);
    if (conflicts.empty()) {
        sendInvitation();
        return;
    }
    const KovaltStrings strings{screen.settings->appLanguage().get()};
    const auto& first = *conflicts.front();
    // The notice names the first conflict and counts the others: three conflicts give the first
    // one's title and times, and 2.
    conflictMessage.set(strings.partnerConflictNotice(
        first.title,
        formatMirrorTimeRange(first, strings.isChinese(), localeIdentifier, calendar->timeZone()),
        static_cast<int>(conflicts.size()) - 1));
    isShowingInviteConflict.set(true);
}

void EventInvitationSender::sendInvitation() const {
    inviteError.set(std::nullopt);
    inviteSuccessMessage.set(std::nullopt);
    auto invitation = std::make_shared<EventInvitation>();
    invitation->id = platform::makeUuidString();
    invitation->creatorMemberID = screen.settings->currentMemberID().get();
    invitation->inviteeMemberID = partnerID(*screen.settings);
    invitation->title = event->title;
    invitation->startDate = event->startDate;
    invitation->endDate = event->endDate;
    invitation->isAllDay = event->isAllDay;
    invitation->location = event->location;
    invitation->notes = event->notes;
    invitation->statusRawValue = "pending";
    invitation->createdAt = screen.clock->now();
    invitation->updatedAt = screen.clock->now();
    // Set before the first save, so the stored invitation counts as unsent until
    // markInvitationUploaded clears the flag.
    invitation->needsCloudKitUpload = true;

    screen.modelContext->insert(invitation);
    try {
        screen.modelContext->save();
    } catch (const std::exception& error) {
        // Takes the invitation out again, so that a later save of the same context does not store
        // one the user saw fail.
        screen.modelContext->remove(invitation);
        inviteError.set(std::string(error.what()));
        return;
    }
    // Reports the local save; the upload has not started yet.
    inviteSuccessMessage.set(std::string(
        screen.settings->appLanguage().get() == AppLanguage::chinese ? "邀请已发送。" : "Invitation sent."));
    // What fails is logged by the workers and left for the sync's re-upload of unsent invitations.
    screen.workers->start(
        [cloud = screen.services->cloudKitService(), sent = *invitation,
         memberID = screen.settings->currentMemberID().get()](const platform::CancellationToken&) {
            cloud->saveInvitation(sent, memberID);
        },
        [invitation, context = screen.modelContext] { markInvitationUploaded(*invitation, *context); });
}

} // namespace tandri
