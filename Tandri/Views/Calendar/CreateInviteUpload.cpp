#include "Tandri/Views/Calendar/CreateInviteUpload.h"

#include "Platform/Persistence/ModelContext.h"

namespace tandri {

void uploadCreatedRecords(const CreatedInviteRecords& records, const std::string& memberID,
                          platform::persistence::ModelContext& modelContext, CloudCallWorkers& workers) {
    // The worker reads its own copies: the context's objects are the main actor's.
    auto mirror = std::make_shared<const EventMirror>(*records.mirror);
    auto invitation =
        records.invitation ? std::make_shared<const EventInvitation>(*records.invitation) : nullptr;
    workers.start(
        [service = records.cloudService, memberID, mirror, invitation](const platform::CancellationToken&) {
            service->ensureShareRoot(memberID);
            service->saveMirrorsForSync({std::make_shared<EventMirror>(*mirror)});
            if (invitation)
                service->saveInvitation(*invitation, memberID);
        },
        [stored = records.invitation, &modelContext] {
            if (!stored)
                return;
            stored->needsCloudKitUpload = false;
            try {
                modelContext.save();
            } catch (const std::exception&) {
                // The flag stays set in the store; the next sync uploads the invitation again.
            }
        });
}

} // namespace tandri
