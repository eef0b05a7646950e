#pragma once

#include "Platform/Persistence/ModelContext.h"
#include "Tandri/Model/EventInvitation.h"

namespace tandri {

// After the invitation reached the cloud: clears its upload flag and saves.
// A failed save is dropped; the flag then stays set in the store and the
// sync sends the invitation once more.
void markInvitationUploaded(EventInvitation& invitation, platform::persistence::ModelContext& modelContext);

} // namespace tandri
