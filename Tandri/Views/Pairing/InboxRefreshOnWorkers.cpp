/*
 * Reads the share access requests on a worker and hands the reading to the inbox afterwards.
 */
#include "Tandri/Views/Pairing/InboxRefreshOnWorkers.h"

#include "Tandri/Settings/SettingsStore.h"

namespace tandri {

void refreshInboxOnWorkers(ShareAccessRequestInbox& inbox,
                           std::shared_ptr<CloudKitCoupleSpaceService> service, const SettingsStore& settings,
                           CloudCallWorkers& workers) {
    // The settings are read here, before the worker starts, so the worker holds values and not the
    // store. The inbox is held by reference and must outlive the answer.
    workers.start(
        [service = std::move(service), outgoing = settings.outgoingShareParticipantIDs().get(),
         partner = settings.partnerShareOwnerID().get()](const platform::CancellationToken&) {
            return ShareAccessRequestInbox::read(*service, outgoing, partner);
        },
        [&inbox](ShareAccessRequestInbox::Reading reading) { inbox.apply(std::move(reading)); });
}

} // namespace tandri
