#pragma once

#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/CloudKit/Server/RecordReader.h"
#include "Platform/CloudKit/Server/ServerCall.h"

#include <optional>
#include <vector>

namespace platform::cloudkit {

// ZoneChanges with each changed record as the archive of its visible form,
// for answers that pass records on as bytes.
struct ArchivedZoneChanges {
    std::vector<Data> changedRecords;
    std::vector<DeletedRecord> deletedRecords;
    std::vector<ItemError> failedRecords;
    ServerChangeToken changeToken;
};

// Zone change fetches. Without a token: every record the caller sees. With
// one: what changed since, each record once in its latest version, costing
// in proportion to the changes, not to the zone. The token names its zone
// and the zone's incarnation; a token from before the zone was deleted
// answers changeTokenExpired (21), a token of another zone invalidArguments (12).
// For a participant, a record that stopped reaching the share's root since
// the token counts as deleted, and a subtree moved under the root arrives
// whole (see HierarchyMoves).
class ZoneChangeReader {
public:
    explicit ZoneChangeReader(const ServerCall& call) : call_(call) {}

    ZoneChanges fetch(const ZoneID& zoneID, const std::optional<ServerChangeToken>& since,
                      const DesiredKeys& desiredKeys, const Fault* fault);
    ArchivedZoneChanges fetchArchived(const ZoneID& zoneID, const std::optional<ServerChangeToken>& since,
                                      const DesiredKeys& desiredKeys, const Fault* fault);

private:
    template <class Changes, class Form>
    Changes collect(const ZoneID& zoneID, const std::optional<ServerChangeToken>& since, const Fault* fault,
                    const Form& visible);

    const ServerCall& call_;
};

} // namespace platform::cloudkit
