#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/CloudKit/Server/ServerCall.h"

#include <optional>

namespace platform::cloudkit {

// The cloud stores owner names as real user record names; the private
// database shows the signed-in user's own name as the placeholder
// (currentUserDefaultName), the shared database shows every name as it is.
namespace RecordForms {

// The stored zone a caller's zone ID names, or none when the caller's
// database cannot hold it (another owner in the private database; the
// caller's own name or the placeholder in the shared database).
std::optional<ZoneKey> storedZone(const ServerCall& call, const ZoneID& zoneID);
ZoneID visibleZoneID(const ServerCall& call, const ZoneKey& zone);
// Every record ID inside the record (its own, parent, share, reference
// fields, a share's root) turned into the stored or the visible form. The
// visible form of a share in the shared database holds no requesters.
Record storedForm(const ServerCall& call, Record record);
Record visibleForm(const ServerCall& call, Record record);
// The archive of a stored record's visible form holding only the kept keys
// (sorted; every field when absent), built from the stored bytes where they allow it.
Data visibleArchive(const ServerCall& call, const Data& stored,
                    const std::optional<std::vector<std::string>>& keptKeys);

} // namespace RecordForms

} // namespace platform::cloudkit
