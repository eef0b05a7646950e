/*
 * Saves, deletes and lists zones for one caller. A modification rejects repeated zone IDs, then
 * runs the saves and after them the deletes, noting one outcome per zone so that a returned error
 * does not stop the rest. In the shared database a delete becomes the deletion of the caller's
 * share records through the record writer; in the private one it drops the zone from the store.
 * Creations and private deletions are announced by push once the store has changed.
 */
#include "Platform/CloudKit/Server/ZoneWriter.h"

#include "Platform/CloudKit/Server/PushDispatcher.h"
#include "Platform/CloudKit/Server/RecordForms.h"
#include "Platform/CloudKit/Server/RecordWriter.h"
#include "Platform/CloudKit/Server/ZoneAccess.h"

#include <algorithm>
#include <set>

namespace platform::cloudkit {

ModifyZonesResult ZoneWriter::modify(const std::vector<RecordZone>& saving,
                                     const std::vector<ZoneID>& deleting, const Fault* fault) {
    // One set covers both lists, so saving and deleting the same zone in one call is refused as
    // well, before anything is written.
    std::set<ZoneID> seen;
    for (const auto& zone : saving)
        if (!seen.insert(zone.zoneID).second)
            throw CloudError(CloudErrorCode::invalidArguments,
                             "A zone appears more than once in one modification.");
    for (const auto& zoneID : deleting)
        if (!seen.insert(zoneID).second)
            throw CloudError(CloudErrorCode::invalidArguments,
                             "A zone appears more than once in one modification.");

    const bool failFirst = fault && fault->kind == FaultKind::failFirstItem;
    const CloudError injected =
        fault && fault->error ? *fault->error : CloudError(CloudErrorCode::internalError);
    bool first = true;
    // The flag is cleared by the first item of either list, and an injected failure replaces that
    // item's work. Saving A and deleting B fails A without creating it and still removes B; with
    // nothing to save, B is the one that fails.
    const auto outcome = [&](auto&& work) -> std::optional<CloudError> {
        if (std::exchange(first, false) && failFirst)
            return injected;
        return work();
    };

    ModifyZonesResult result;
    for (const auto& zone : saving) {
        if (auto error = outcome([&] { return save(zone.zoneID); }))
            result.saveResults.items.emplace_back(zone.zoneID, *error);
        else
            result.saveResults.items.emplace_back(zone.zoneID, zone);
    }
    for (const auto& zoneID : deleting) {
        if (auto error = outcome([&] { return remove(zoneID); }))
            result.deleteResults.items.emplace_back(zoneID, *error);
        else
            result.deleteResults.items.emplace_back(zoneID, Done{});
    }
    // Derived before an item is dropped, so the overall error still reflects the outcome of the
    // item that then disappears from the results.
    result.overallError = partialFailureOf(result.saveResults, result.deleteResults);
    if (fault && fault->kind == FaultKind::dropFirstItem)
        dropFirstItem(result.saveResults, result.deleteResults);
    return result;
}

std::optional<CloudError> ZoneWriter::save(const ZoneID& zoneID) {
    if (call_.scope == DatabaseScope::sharedDatabase)
        return CloudError(CloudErrorCode::permissionFailure, "Zones are created in the private database.");
    const auto zone = RecordForms::storedZone(call_, zoneID);
    if (!zone)
        return CloudError(CloudErrorCode::permissionFailure, "A zone can only be created by its owner.");
    if (zone->zoneName.empty())
        return CloudError(CloudErrorCode::invalidArguments, "A zone needs a name.");
    // Saving the default zone or an existing one succeeds without a push and leaves the epoch
    // alone, so change tokens already handed out keep working.
    if (zone->zoneName == defaultZoneName || call_.store.zoneEpoch(*zone))
        return std::nullopt;
    call_.store.createZone(*zone, call_.store.nextZoneSequence(*zone));
    PushDispatcher(call_).zoneChanged({*zone, {}, {}});
    return std::nullopt;
}

std::optional<CloudError> ZoneWriter::remove(const ZoneID& zoneID) {
    ZoneAccessResolver resolver(call_);
    // The resolver owns the value behind this reference and has to stay alive until the method
    // ends.
    const auto& resolved = resolver.resolve(zoneID);
    if (const auto* error = std::get_if<CloudError>(&resolved))
        return *error;
    const auto& access = std::get<ZoneAccess>(resolved);
    if (call_.scope == DatabaseScope::sharedDatabase) {
        // The list has at least one share here, because a zone without accepted shares was already
        // answered as not found. Two shares joined in one zone become two record IDs in a single
        // modification.
        std::vector<RecordID> shares;
        for (const auto& [root, shared] : access.sharedRoots)
            shares.push_back(RecordID{shared.shareRecordName, zoneID});
        const auto left = RecordWriter(call_).modify({}, shares, SavePolicy::changedKeys, false, nullptr);
        if (left.overallError)
            return left.overallError;
        return std::nullopt;
    }
    if (access.zone.zoneName == defaultZoneName)
        return CloudError(CloudErrorCode::invalidArguments, "The default zone cannot be deleted.");
    // Collected before the deletion, which takes the zone's shares with it; the push afterwards
    // still needs to know whom to tell.
    std::vector<std::string> members;
    for (const auto& member : call_.store.zoneMembers(access.zone))
        members.push_back(member.userRecordName);
    call_.store.deleteZone(access.zone);
    PushDispatcher(call_).zoneChanged({access.zone, {}, members});
    return std::nullopt;
}

std::vector<RecordZone> ZoneWriter::list(std::optional<std::int64_t> hideAcceptedAfter) {
    std::vector<RecordZone> zones;
    if (call_.scope == DatabaseScope::privateDatabase) {
        // The default zone is listed whether or not the store holds it, and the loop skips its
        // name so it does not appear twice.
        zones.push_back(RecordZone{ZoneID{}});
        for (const auto& name : call_.store.zoneNames(call_.container, call_.user))
            if (name != defaultZoneName)
                zones.push_back(RecordZone{ZoneID{name, currentUserDefaultName}});
        return zones;
    }
    std::set<ZoneKey> listed;
    for (const auto& membership : call_.store.memberships(call_.user, call_.container)) {
        // The limit itself is still shown: with a limit of 5, acceptance 5 is listed and 6 is
        // hidden.
        if (hideAcceptedAfter && membership.acceptance > *hideAcceptedAfter)
            continue;
        // Several shares in one zone give one entry, at the place of the first membership that is
        // not hidden.
        if (listed.insert(membership.zone).second)
            zones.push_back(RecordZone{RecordForms::visibleZoneID(call_, membership.zone)});
    }
    return zones;
}

} // namespace platform::cloudkit
