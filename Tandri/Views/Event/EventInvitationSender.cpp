#include "Tandri/Views/Event/EventInvitationSender.h"

#include "Platform/Foundation/Uuid.h"
#include "Tandri/Calendar/EventTimeTexts.h"
#include "Tandri/Model/OverlappingMirrors.h"
#include "Tandri/Settings/KovaltStrings.h"

namespace tandri {

using platform::persistence::FetchDescriptor;

namespace {

std::string partnerID(const SettingsStore& settings) {
    return settings.partnerShareOwnerID().get().value_or("partner");
}

// Sends the stored invitation; what fails is left for the sync's re-upload of
// unsent invitations.
void uploadInvitation(const std::shared_ptr<CloudKitCoupleSpaceService>& cloud,
                      const std::shared_ptr<EventInvitation>& invitation,
                      const std::shared_ptr<SettingsStore>& settings,
                      platform::persistence::ModelContext& modelContext) {
    try {
        cloud->saveInvitation(*invitation, settings->currentMemberID().get());
    } catch (const std::exception&) {
        return;
    }
    invitation->needsCloudKitUpload = false;
    try {
        modelContext.save();
    } catch (const std::exception&) {
        // The flag then stays set in the store and the sync sends it once more.
    }
}

} // namespace

void EventInvitationSender::invitePartner() const {
    inviteError.set(std::nullopt);
    inviteSuccessMessage.set(std::nullopt);
    const std::string partner = partnerID(*settings);
    const auto partnerMirrors = modelContext->fetch(FetchDescriptor<EventMirror>()
                                                        .whereEqual(&EventMirror::ownerMemberID, partner)
                                                        .sortBy(&EventMirror::startDate));
    const auto conflicts = overlappingMirrors(*event, partner, partnerMirrors);
    if (conflicts.empty()) {
        sendInvitation();
        return;
    }
    const KovaltStrings strings{settings->appLanguage().get()};
    const auto& first = *conflicts.front();
    conflictMessage.set(strings.partnerConflictNotice(
        first.title,
        formatMirrorTimeRange(first, strings.isChinese(), localeIdentifier, calendar->timeZone()),
        static_cast<int>(conflicts.size()) - 1));
    isShowingInviteConflict.set(true);
}

void EventInvitationSender::sendInvitation() const {
    inviteError.set(std::nullopt);
    inviteSuccessMessage.set(std::nullopt);
    const auto cloud = services->cloudKitService();

    auto invitation = std::make_shared<EventInvitation>();
    invitation->id = platform::makeUuidString();
    invitation->creatorMemberID = settings->currentMemberID().get();
    invitation->inviteeMemberID = partnerID(*settings);
    invitation->title = event->title;
    invitation->startDate = event->startDate;
    invitation->endDate = event->endDate;
    invitation->isAllDay = event->isAllDay;
    invitation->location = event->location;
    invitation->notes = event->notes;
    invitation->statusRawValue = "pending";
    invitation->createdAt = clock->now();
    invitation->updatedAt = clock->now();
    invitation->needsCloudKitUpload = true;

    modelContext->insert(invitation);
    try {
        modelContext->save();
    } catch (const std::exception& error) {
        modelContext->remove(invitation);
        inviteError.set(std::string(error.what()));
        return;
    }
    inviteSuccessMessage.set(std::string(
        settings->appLanguage().get() == AppLanguage::chinese ? "邀请已发送。" : "Invitation sent."));
    mainActor->post([cloud, invitation, settings = settings, modelContext = modelContext] {
        uploadInvitation(cloud, invitation, settings, *modelContext);
    });
}

} // namespace tandri
