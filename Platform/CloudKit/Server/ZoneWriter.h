#pragma once

#include "Platform/CloudKit/CallResults.h"
#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/CloudKit/Server/ServerCall.h"

#include <optional>
#include <vector>

namespace platform::cloudkit {

// Zones: saved and deleted in the private database; in the shared database
// deleting a zone leaves every share of it the caller joined, and the owner's
// zone stays. Saving an existing zone changes nothing; deleting one removes
// its records and shares, so a token from before never resumes.
class ZoneWriter {
public:
    explicit ZoneWriter(const ServerCall& call) : call_(call) {}

    ModifyZonesResult modify(const std::vector<RecordZone>& saving, const std::vector<ZoneID>& deleting,
                             const Fault* fault);
    // The private database: the default zone, then the zones in the order the
    // store holds them. The shared database: the zones of accepted shares, in
    // the order they were accepted. Zones accepted after the given acceptance are
    // left out (the listing-delay fault).
    std::vector<RecordZone> list(std::optional<std::int64_t> hideAcceptedAfter);

private:
    std::optional<CloudError> save(const ZoneID& zoneID);
    std::optional<CloudError> remove(const ZoneID& zoneID);

    const ServerCall& call_;
};

} // namespace platform::cloudkit
