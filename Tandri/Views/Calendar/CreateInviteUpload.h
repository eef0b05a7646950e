#pragma once

#include "Tandri/App/CloudCallWorkers.h"
#include "Tandri/Views/Calendar/CreateInviteStorage.h"

#include <functional>
#include <string>

namespace tandri {

// The send's upload of what it stored: the own zone and its share root, the
// mirror, then the invitation, each in turn, on a worker; the first failure
// ends it, logged but not shown, the invitation keeping needsCloudKitUpload for the next
// sync. Once the invitation is up, the reply clears that flag and saves.
// The job holds the service, the records and copies of them for the cloud,
// and is never cancelled: it outlives the sheet. The context outlives it.
void uploadCreatedRecords(const CreatedInviteRecords& records, const std::string& memberID,
                          platform::persistence::ModelContext& modelContext, CloudCallWorkers& workers);

} // namespace tandri
