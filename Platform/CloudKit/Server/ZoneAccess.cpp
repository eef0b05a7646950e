/*
 * Works out what a caller may reach in a zone and which shared root a record hangs under. A zone
 * ID resolves to an access value or an error, and the answer is kept, so asking again about the
 * same ID costs no store call. A participant's access lists the roots of accepted shares; the
 * hierarchy climbs a record's parents to the top and looks that name up among them. Planned
 * parents have to be entered before the lookups that should see them.
 */
#include "Platform/CloudKit/Server/ZoneAccess.h"

#include "Platform/CloudKit/Server/RecordArchive.h"
#include "Platform/CloudKit/Server/RecordForms.h"

#include <set>

namespace platform::cloudkit {

namespace {
CloudError zoneNotFound() {
    return CloudError(CloudErrorCode::zoneNotFound);
}
} // namespace

const std::variant<ZoneAccess, CloudError>& ZoneAccessResolver::resolve(const ZoneID& zoneID) {
    const auto found = resolved_.find(zoneID);
    if (found != resolved_.end())
        return found->second;
    // Errors are kept as well. Map nodes stay put when others are added, so references handed out
    // earlier remain valid.
    return resolved_.emplace(zoneID, resolveUncached(zoneID)).first->second;
}

ZoneAccess ZoneAccessResolver::require(const ZoneID& zoneID) {
    const auto& access = resolve(zoneID);
    if (const auto* error = std::get_if<CloudError>(&access))
        throw *error;
    return std::get<ZoneAccess>(access);
}

std::variant<ZoneAccess, CloudError> ZoneAccessResolver::resolveUncached(const ZoneID& zoneID) {
    const auto zone = RecordForms::storedZone(call_, zoneID);
    if (!zone)
        return zoneNotFound();
    ZoneAccess access;
    access.zone = *zone;
    if (call_.scope == DatabaseScope::privateDatabase) {
        access.isOwner = true;
        // The owner's default zone counts as existing without a stored epoch, so its epoch stays
        // 0.
        if (zone->zoneName == defaultZoneName)
            return access;
        const auto epoch = call_.store.zoneEpoch(*zone);
        if (!epoch)
            return zoneNotFound();
        access.epoch = *epoch;
        return access;
    }
    const auto epoch = call_.store.zoneEpoch(*zone);
    if (!epoch)
        return zoneNotFound();
    access.epoch = *epoch;
    for (const auto& membership : call_.store.memberships(call_.user, call_.container)) {
        if (membership.zone != *zone)
            continue;
        const auto stored = call_.store.record(*zone, membership.shareRecordName);
        if (!stored || stored->deleted)
            continue;
        const Record share = unarchiveRecord(stored->archive);
        if (!share.isShare())
            continue;
        // A membership alone grants nothing: the share must still name this user as a participant
        // who accepted.
        for (const auto& participant : share.share().participants())
            if (participant.userIdentity.userRecordName == call_.user &&
                participant.acceptanceStatus == ShareParticipantAcceptanceStatus::accepted)
                access.sharedRoots[share.share().rootRecordID().recordName] = {share.recordID().recordName,
                                                                               participant.permission};
    }
    if (access.sharedRoots.empty())
        return zoneNotFound();
    return access;
}

void ShareHierarchy::plan(const std::string& recordName, std::string parentName) {
    // A cached top may run through this record, so a new parent makes the whole cache stale.
    planned_.insert_or_assign(recordName, std::move(parentName));
    // Clearing sweeps every bucket, even of an empty map: a feed plans thousands before its first look.
    if (!tops_.empty())
        tops_.clear();
}

// Climbs until a record has no parent, then stores the answer for every name passed. With c under
// b under a, asking for c caches a for all three, and a later d under c stops at c.
std::optional<std::string> ShareHierarchy::topOf(const std::string& recordName) {
    if (const auto found = tops_.find(recordName); found != tops_.end())
        return found->second;
    std::set<std::string> seen;
    std::string current = recordName;
    std::optional<std::string> top;
    while (true) {
        if (!seen.insert(current).second)
            break; // a loop reaches no root
        if (const auto cached = tops_.find(current); cached != tops_.end()) {
            top = cached->second;
            break;
        }
        std::optional<std::string> parent;
        // A planned parent wins even when empty: a record about to be detached becomes its own top
        // whatever the store says.
        if (const auto planned = planned_.find(current); planned != planned_.end())
            parent = planned->second;
        else
            parent = store_.parentName(zone_, current);
        if (!parent || parent->empty()) {
            top = current;
            break;
        }
        current = *parent;
    }
    for (const auto& name : seen)
        tops_[name] = top;
    return top;
}

// The result points into access.sharedRoots, so it must not outlive the access passed in.
const ZoneAccess::SharedRoot* ShareHierarchy::sharedRootOf(const ZoneAccess& access,
                                                           const std::string& recordName) {
    const auto top = topOf(recordName);
    if (!top)
        return nullptr;
    const auto found = access.sharedRoots.find(*top);
    return found == access.sharedRoots.end() ? nullptr : &found->second;
}

bool ShareHierarchy::reaches(const ZoneAccess& access, const std::string& recordName) {
    return access.isOwner || sharedRootOf(access, recordName);
}

} // namespace platform::cloudkit
