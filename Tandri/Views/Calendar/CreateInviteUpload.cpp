#include "Tandri/Views/Calendar/CreateInviteUpload.h"

#include "Platform/Foundation/MainActor.h"
#include "Platform/Persistence/ModelContext.h"

namespace tandri {

void uploadCreatedRecords(const CreatedInviteRecords& records, const std::string& memberID,
                          platform::persistence::ModelContext& modelContext, platform::MainActor& actor,
                          const CloudCallRunner& runner) {
    // The worker reads its own copies: the context's objects are the main actor's.
    auto mirror = std::make_shared<const EventMirror>(*records.mirror);
    auto invitation =
        records.invitation ? std::make_shared<const EventInvitation>(*records.invitation) : nullptr;
    runner([service = records.cloudService, memberID, mirror, invitation, stored = records.invitation,
            &modelContext, &actor] {
        try {
            service->ensureShareRoot(memberID);
            service->saveMirrorsForSync({std::make_shared<EventMirror>(*mirror)});
            if (!invitation)
                return;
            service->saveInvitation(*invitation, memberID);
        } catch (const std::exception&) {
            return;
        }
        actor.post([stored, &modelContext] {
            stored->needsCloudKitUpload = false;
            try {
                modelContext.save();
            } catch (const std::exception&) {
                // The flag stays set in the store; the next sync uploads the invitation again.
            }
        });
    });
}

} // namespace tandri
