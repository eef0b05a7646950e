/*
 * Clears the flag in memory before saving; a save that throws does not set it back.
 */
#include "Tandri/Views/Event/InvitationUploadFlag.h"

#include <exception>

namespace tandri {

void markInvitationUploaded(EventInvitation& invitation, platform::persistence::ModelContext& modelContext) {
    invitation.needsCloudKitUpload = false;
    try {
        modelContext.save();
    } catch (const std::exception&) {
    }
}

} // namespace tandri
