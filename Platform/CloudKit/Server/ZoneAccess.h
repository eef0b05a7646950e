#pragma once

#include "Platform/CloudKit/CloudError.h"
#include "Platform/CloudKit/Server/ServerCall.h"
#include "Platform/CloudKit/ShareParticipant.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace platform::cloudkit {

// What the caller may do in one zone. The owner reaches everything; a
// participant reaches the hierarchies of the shares it accepted: each
// share's root, the records whose parent chain reaches that root, and the
// share itself (stored as the root's child).
struct ZoneAccess {
    ZoneKey zone;
    std::int64_t epoch = 0;
    bool isOwner = false;
    // Participant only: shared root record name → the share's record name and the caller's permission.
    struct SharedRoot {
        std::string shareRecordName;
        ShareParticipantPermission permission = ShareParticipantPermission::none;
    };
    std::map<std::string, SharedRoot> sharedRoots;
};

// Resolves zone IDs as the caller names them; a zone the caller may not see
// answers exactly like a missing one: zoneNotFound (26).
class ZoneAccessResolver {
public:
    explicit ZoneAccessResolver(const ServerCall& call) : call_(call) {}

    // Valid as long as the resolver.
    const std::variant<ZoneAccess, CloudError>& resolve(const ZoneID& zoneID);
    // The same, throwing the error: for calls about one zone.
    ZoneAccess require(const ZoneID& zoneID);

private:
    std::variant<ZoneAccess, CloudError> resolveUncached(const ZoneID& zoneID);

    const ServerCall& call_;
    std::map<ZoneID, std::variant<ZoneAccess, CloudError>> resolved_;
};

// Parent chains inside one zone, with the parents a modification is about to
// write taking precedence over the stored ones.
class ShareHierarchy {
public:
    ShareHierarchy(CloudStoreTransaction& store, ZoneKey zone) : store_(store), zone_(std::move(zone)) {}

    // parentName empty: the record has no parent.
    void plan(const std::string& recordName, std::string parentName);
    // The top of the record's parent chain: the record itself without a
    // parent, the first missing record, or none for a loop.
    std::optional<std::string> topOf(const std::string& recordName);
    // The shared root the record lives under, for a participant.
    const ZoneAccess::SharedRoot* sharedRootOf(const ZoneAccess& access, const std::string& recordName);
    bool reaches(const ZoneAccess& access, const std::string& recordName);

private:
    CloudStoreTransaction& store_;
    ZoneKey zone_;
    // By hash: a participant's change feed looks up every changed record's chain, thousands of names.
    std::unordered_map<std::string, std::string> planned_;
    std::unordered_map<std::string, std::optional<std::string>> tops_;
};

} // namespace platform::cloudkit
