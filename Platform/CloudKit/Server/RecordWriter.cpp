/*
 * Carries out one modification of saves and deletions in two stages, planning and writing.
 * Planning resolves zones, reads the stored records, merges, checks rights and shape and prepares
 * shares; a plan that fails holds its error and is passed over by later steps. After failures have
 * spread through their zones, the surviving plans are written: saves, then deletions, then
 * hierarchy moves. Hierarchies, moves and notices are kept per zone for the whole call, so steps
 * see each other's effects. Push notices go out once the writes are done, and results are reported
 * under the IDs the caller sent.
 */
#include "Platform/CloudKit/Server/RecordWriter.h"

#include "Platform/CloudKit/Server/HierarchyMoves.h"
#include "Platform/CloudKit/Server/RecordForms.h"
#include "Platform/CloudKit/Server/RecordRows.h"
#include "Platform/CloudKit/Server/ShareURL.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <tuple>

namespace platform::cloudkit {

namespace {
CloudError invalid(const std::string& text) {
    return CloudError(CloudErrorCode::invalidArguments, text);
}
CloudError refused(const std::string& text) {
    return CloudError(CloudErrorCode::permissionFailure, text);
}

// As the service counts: the name and the type take room like the fields.
std::size_t recordBytes(const Record& record) {
    // A record named "note1" of type "Note" with the text "Hello" under "title" counts 5 + 4 + 5 +
    // 5 = 19 bytes. Parent, share reference and system fields are not counted.
    std::size_t total = record.recordID().recordName.size() + record.recordType().size();
    for (const auto& [key, value] : record.fields()) {
        total += key.size();
        total += std::visit(
            [](const auto& typed) -> std::size_t {
                using T = std::decay_t<decltype(typed)>;
                if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Data>)
                    return typed.size();
                else if constexpr (std::is_same_v<T, Reference>)
                    return typed.recordID.recordName.size() + typed.recordID.zoneID.zoneName.size() +
                           typed.recordID.zoneID.ownerName.size();
                else
                    return sizeof(double);
            },
            value);
    }
    return total;
}

// Records named alike in the private database, whether by the placeholder or the real owner name.
// Views into the call's identifiers, which outlive the comparison.
using ComparableID = std::tuple<std::string_view, std::string_view, std::string_view>;
// For caller u1 in the private database, an ID with the placeholder and the same ID with owner u1
// give equal tuples, as both lead to one stored row.
ComparableID comparableID(const ServerCall& call, const RecordID& recordID) {
    const bool placeholder =
        call.scope == DatabaseScope::privateDatabase && recordID.zoneID.ownerName == currentUserDefaultName;
    return {recordID.recordName, recordID.zoneID.zoneName,
            placeholder ? call.user : recordID.zoneID.ownerName};
}
} // namespace

RecordWriter::RecordWriter(const ServerCall& call) : call_(call), resolver_(call), shares_(call) {}

ModifyRecordsResult RecordWriter::modify(std::vector<Record> saving, const std::vector<RecordID>& deleting,
                                         SavePolicy policy, bool atomically, const Fault* fault) {
    // Throws for the whole call, unlike the later checks, which fail single items.
    rejectDuplicates(saving, deleting);

    std::vector<SavePlan> saves;
    saves.reserve(saving.size());
    for (auto& record : saving) {
        // Copied before the record is moved away, because the results are reported under the
        // caller's own form of the ID.
        RecordID requestedID = record.recordID();
        const auto& access = resolver_.resolve(requestedID.zoneID);
        SavePlan plan(std::move(requestedID), RecordForms::storedForm(call_, std::move(record)));
        if (const auto* error = std::get_if<CloudError>(&access))
            plan.error = *error;
        else
            plan.access = &std::get<ZoneAccess>(access);
        saves.push_back(std::move(plan));
    }
    readExisting(saves);
    // Skips plans that already failed, so the first error found is the one reported, and the
    // checks may rely on access, and after the merge on result, being set.
    const auto each = [&](auto check) {
        for (auto& plan : saves)
            if (!plan.error)
                check(plan);
    };
    // Before the policy looks at a stored record, so a record outside the
    // share answers alike whatever the policy and type.
    each([&](SavePlan& plan) { checkParticipantTarget(plan); });
    // The shape is checked after the merge, since it is the merged record that gets stored: a
    // small change of keys can push a large stored record over the size limit.
    each([&](SavePlan& plan) { merge(plan, policy); });
    each([&](SavePlan& plan) { checkShape(plan); });
    // Only participants' writes and deletions look at parent chains.
    const bool chainsMatter =
        !deleting.empty() || std::any_of(saves.begin(), saves.end(), [](const SavePlan& plan) {
            return plan.access && !plan.access->isOwner;
        });
    // The new parents of all saves are entered before any reach is checked, so a record may hang
    // under one saved later in the same call.
    if (chainsMatter)
        each([&](SavePlan& plan) {
            hierarchy(plan.access->zone)
                .plan(plan.result->recordID().recordName, RecordRows::parentNameOf(*plan.result));
        });
    each([&](SavePlan& plan) { checkParticipantReach(plan); });
    // Comes after the other save checks, so a new share can see whether its root has already
    // failed.
    each([&](SavePlan& plan) {
        if (plan.result->isShare())
            planShare(plan, saves);
    });

    std::vector<DeletePlan> deletes;
    deletes.reserve(deleting.size());
    // Deletions are planned against the same hierarchies, which by now hold the parents the saves
    // will set.
    for (const auto& recordID : deleting) {
        DeletePlan plan(recordID);
        planDelete(plan);
        deletes.push_back(std::move(plan));
    }

    // Placed before failTogether, so that an injected failure takes the rest of its zone along
    // just as a real one does.
    if (fault && fault->kind == FaultKind::failFirstItem) {
        const CloudError error = fault->error.value_or(CloudError(CloudErrorCode::internalError));
        if (!saves.empty())
            saves.front().error = error;
        else if (!deletes.empty())
            deletes.front().error = error;
    }
    failTogether(saves, deletes, atomically);

    // The merge gave each root the share reference found in the store, so a new share has to be
    // linked here, before the root is written. One write of the root then carries both.
    for (auto& plan : saves)
        if (!plan.error && plan.createsShare)
            for (auto& root : saves)
                if (root.result && root.result->recordID() == plan.result->share().rootRecordID())
                    root.result->setShareReference(Reference{plan.result->recordID()});
    // The same the other way round: a root saved together with its share's deletion loses the
    // reference before it is written, and removeShare can then leave that root alone.
    for (const auto& plan : deletes)
        if (!plan.error && plan.kind == DeleteKind::ownShare)
            for (auto& root : saves)
                if (!root.error && root.result->recordID() == plan.existing->share().rootRecordID())
                    root.result->setShareReference(std::nullopt);

    // Announced while the store still holds the old rows, and carried out by apply after the last
    // write. The record writes belong between the two.
    for (const auto& plan : saves)
        if (!plan.error && plan.existing &&
            RecordRows::parentNameOf(*plan.existing) != RecordRows::parentNameOf(*plan.result))
            moves(plan.access->zone).reparenting(plan.storedID.recordName);
    for (const auto& plan : deletes)
        if (!plan.error && plan.kind == DeleteKind::record)
            moves(plan.access->zone).deleting(plan.requestedID.recordName);

    for (auto& plan : saves)
        if (!plan.error)
            applySave(plan);
    for (auto& plan : deletes)
        if (!plan.error)
            applyDelete(plan, saves, deletes);
    for (auto& [zone, zoneMoves] : moves_)
        zoneMoves.apply();

    // The notices point at records inside saves, so they must be sent before the loop below moves
    // those records into the results.
    PushDispatcher pushes(call_);
    for (const auto& [zone, notice] : notices_)
        pushes.zoneChanged(notice);

    ModifyRecordsResult result;
    result.saveResults.items.reserve(saves.size());
    result.deleteResults.items.reserve(deletes.size());
    for (auto& plan : saves) {
        if (plan.error)
            result.saveResults.items.emplace_back(std::move(plan.requestedID), *plan.error);
        else
            result.saveResults.items.emplace_back(std::move(plan.requestedID),
                                                  RecordForms::visibleForm(call_, std::move(*plan.result)));
    }
    for (const auto& plan : deletes) {
        if (plan.error)
            result.deleteResults.items.emplace_back(plan.requestedID, *plan.error);
        else
            result.deleteResults.items.emplace_back(plan.requestedID, Done{});
    }
    // Worked out before an item is dropped, so a dropped failure still shows in the overall error.
    result.overallError = partialFailureOf(result.saveResults, result.deleteResults);
    if (fault && fault->kind == FaultKind::dropFirstItem)
        dropFirstItem(result.saveResults, result.deleteResults);

    return result;
}

void RecordWriter::rejectDuplicates(const std::vector<Record>& saving,
                                    const std::vector<RecordID>& deleting) const {
    // Saves and deletions share one set, so saving and deleting the same record in one call is
    // refused as well. The plans depend on this, as each is made against the stored record without
    // regard to a second change to it.
    std::set<ComparableID> seen;
    for (const auto& record : saving)
        if (!seen.insert(comparableID(call_, record.recordID())).second)
            throw invalid("A record appears more than once in one modification: " +
                          record.recordID().recordName);
    for (const auto& recordID : deleting)
        if (!seen.insert(comparableID(call_, recordID)).second)
            throw invalid("A record appears more than once in one modification: " + recordID.recordName);
}

// Kept for the whole call, so that parents entered for the saves are seen by the later checks of
// saves and deletions.
ShareHierarchy& RecordWriter::hierarchy(const ZoneKey& zone) {
    return hierarchies_.try_emplace(zone, call_.store, zone).first->second;
}

void RecordWriter::readExisting(std::vector<SavePlan>& saves) {
    std::vector<std::pair<ZoneKey, std::string>> wanted;
    // Runs in step with wanted, leaving out plans without a zone, so that found[i] belongs to
    // reading[i].
    std::vector<SavePlan*> reading;
    for (auto& plan : saves)
        if (plan.access) {
            wanted.emplace_back(plan.access->zone, plan.storedID.recordName);
            reading.push_back(&plan);
        }
    const auto found = RecordRows::rows(call_.store, wanted);
    for (std::size_t i = 0; i < reading.size(); ++i)
        reading[i]->existing = RecordRows::live(found[i]);
}

std::optional<Record> RecordWriter::storedRecord(const ZoneKey& zone, const std::string& name) {
    return RecordRows::read(call_, zone, name);
}

// Makes the record to be stored out of the incoming and the stored one. It either sets an error or
// fills result; the later steps count on one of the two.
void RecordWriter::merge(SavePlan& plan, SavePolicy policy) {
    const Record& incoming = plan.incoming;
    const auto& existing = plan.existing;
    // Holds for every policy: a save can neither change a record's type nor turn a record into a
    // share or back.
    if (existing &&
        (existing->recordType() != incoming.recordType() || existing->isShare() != incoming.isShare())) {
        plan.error = invalid("The record's type does not match the stored record's type.");
        return;
    }
    // A tag "7" against a stored "9" fails, and so does a missing tag against a stored record,
    // which keeps a new record from overwriting one that already has its name. Under the other
    // policies no tag is compared.
    if (policy == SavePolicy::ifServerRecordUnchanged) {
        const auto& tag = incoming.systemFields().recordChangeTag;
        if (existing && tag != existing->systemFields().recordChangeTag) {
            plan.error =
                CloudError(CloudErrorCode::serverRecordChanged, "The record was changed on the server.");
            return;
        }
        // A tag shows that the caller got the record from the server once, so its absence now
        // means it was deleted.
        if (!existing && tag) {
            plan.error = CloudError(CloudErrorCode::unknownItem, "The record was deleted on the server.");
            return;
        }
    }
    const bool editsShare = existing && existing->isShare();
    const bool mergesIntoExisting = policy == SavePolicy::changedKeys && existing;
    if (mergesIntoExisting) {
        Record result = *existing;
        // With a and b stored, and an incoming record that removed b and set c, the result holds a
        // and c. Keys that are not marked as changed keep their stored values, even where the
        // incoming record differs.
        for (const auto& key : incoming.changedKeys()) {
            if (const auto* value = incoming.value(key))
                result.setStoredField(key, *value);
            else
                result.remove(key);
        }
        if (incoming.parentChanged())
            result.setStoredParent(incoming.parent());
        plan.result = std::move(result);
    } else {
        // A share edit still needs the incoming pending changes; anything else is taken whole.
        // Not a conditional expression: that makes a copy of either side.
        if (editsShare)
            plan.result = incoming;
        else
            plan.result = std::move(plan.incoming);
    }
    Record& result = *plan.result;
    // These parts belong to the server: whatever share reference or system fields the caller sent
    // are replaced by the stored ones. A new record gets empty system fields, which makes
    // RecordRows::write stamp its creator and creation date.
    result.setRecordID(plan.storedID);
    result.setShareReference(existing ? existing->shareReference() : std::nullopt);
    result.setSystemFields(existing ? existing->systemFields() : RecordSystemFields{});
    // Starts from the stored participants; planShare then applies the pending changes of the
    // incoming share to them.
    if (editsShare)
        result.setShareInfo(existing->share());
}

void RecordWriter::checkShape(SavePlan& plan) {
    // Incoming and stored IDs are both in stored form here, so a parent named by the placeholder
    // and a record named by the real owner still compare as one zone. The first broken rule is the
    // one reported.
    const Record& record = *plan.result;
    if (record.recordID().recordName.empty())
        plan.error = invalid("A record needs a name.");
    else if (HierarchyMoves::isDepartureRow(record.recordID().recordName))
        plan.error = invalid("Record names beginning with U+001F are reserved.");
    else if (record.recordType().empty())
        plan.error = invalid("A record needs a type.");
    else if ((record.recordType() == shareRecordType) != record.isShare())
        plan.error = invalid("Only a share has the share record type.");
    else if (record.parent() && record.parent()->recordID.zoneID != record.recordID().zoneID)
        plan.error = invalid("A record's parent must be in the record's zone.");
    else if (recordBytes(record) > call_.configuration.maximumRecordSize)
        plan.error = invalid("The record is larger than " +
                             std::to_string(call_.configuration.maximumRecordSize) + " bytes.");
}

// Asks about the chain as it is stored, before the new parents are entered. Otherwise a
// participant could take over a record outside the share by saving it with a parent inside: the
// chain would then reach the root, and checkParticipantReach would let it pass.
void RecordWriter::checkParticipantTarget(SavePlan& plan) {
    const ZoneAccess& access = *plan.access;
    if (access.isOwner)
        return;
    if (plan.incoming.isShare() || (plan.existing && plan.existing->isShare()))
        plan.error = refused("Only the owner of a share can change it.");
    else if (plan.existing && !hierarchy(access.zone).sharedRootOf(access, plan.storedID.recordName))
        plan.error = refused("The record is outside the share.");
}

// Asks about the chain as it will be after the saves, so a participant cannot move a record out of
// the share or create one beside it. Write permission is judged by the root that this new chain
// reaches.
void RecordWriter::checkParticipantReach(SavePlan& plan) {
    const ZoneAccess& access = *plan.access;
    if (access.isOwner)
        return;
    const auto* root = hierarchy(access.zone).sharedRootOf(access, plan.result->recordID().recordName);
    if (!root)
        plan.error = refused("The record's parent chain does not reach the share's root.");
    else if (root->permission != ShareParticipantPermission::readWrite)
        plan.error = refused("The share is read-only for this participant.");
}

void RecordWriter::planShare(SavePlan& plan, std::vector<SavePlan>& plans) {
    Record& share = *plan.result;
    // An edit works on the stored share that the merge put into result, while the changes come
    // from incoming, which the merge left whole for this. Who joined or left is gathered in
    // membership for applySave.
    if (plan.existing) {
        plan.error =
            shares_.applyEdits(plan.incoming.share().pendingChanges(), share.share(), plan.membership);
        return;
    }
    const RecordID& rootID = share.share().rootRecordID();
    if (rootID.zoneID != share.recordID().zoneID) {
        plan.error = invalid("A share must be in its root record's zone.");
        return;
    }
    // The root has to be among the saves even when nothing else in it changes, because its row
    // must take up the reference to the new share.
    const auto root = std::find_if(plans.begin(), plans.end(),
                                   [&](const SavePlan& other) { return other.storedID == rootID; });
    if (root == plans.end()) {
        plan.error = invalid("A new share must be saved together with its root record.");
        return;
    }
    if (root->error) {
        plan.error = CloudError(CloudErrorCode::batchRequestFailed);
        return;
    }
    // A reference counts only while the share it names is live; one left over from a deleted share
    // does not stop a new share.
    const bool rootShared =
        root->existing && root->existing->shareReference() &&
        storedRecord(plan.access->zone, root->existing->shareReference()->recordID.recordName);
    // Plans are visited in order and createsShare is set at the end of each, so of two new shares
    // for one root the first goes through and the second gets alreadyShared.
    const bool sharedInThisCall = std::any_of(plans.begin(), plans.end(), [&](const SavePlan& other) {
        return other.createsShare && other.result->share().rootRecordID() == rootID;
    });
    if (rootShared || sharedInThisCall) {
        plan.error = CloudError(CloudErrorCode::alreadyShared, "The record is already shared.");
        return;
    }
    plan.error = shares_.createShare(share, plan.membership, plan.mintedToken);
    // Later steps go by this flag to link the root and to store the minted token.
    plan.createsShare = !plan.error;
}

// Finds out what a deletion means for this caller. For an owner it removes a record or a share;
// for a participant, deleting the share record means leaving the share.
void RecordWriter::planDelete(DeletePlan& plan) {
    const auto& resolved = resolver_.resolve(plan.requestedID.zoneID);
    if (const auto* error = std::get_if<CloudError>(&resolved)) {
        plan.error = *error;
        return;
    }
    plan.access = &std::get<ZoneAccess>(resolved);
    const ZoneAccess& access = *plan.access;
    const std::string& name = plan.requestedID.recordName;
    plan.existing = storedRecord(access.zone, name);
    const CloudError unknown(CloudErrorCode::unknownItem, "The record does not exist.");
    if (!plan.existing) {
        plan.error = unknown;
        return;
    }
    auto& chain = hierarchy(access.zone);
    // Taken now, while the chain is still whole, and used as the parent name of the tombstone. A
    // record without a top stands for itself.
    plan.top = chain.topOf(name).value_or(name);
    if (access.isOwner) {
        plan.kind = plan.existing->isShare() ? DeleteKind::ownShare : DeleteKind::record;
        return;
    }
    if (plan.existing->isShare()) {
        // Participants can leave only a share through which they have access: the root must be one
        // of theirs and name this very share. Any other share looks to them like a missing record.
        const auto root = access.sharedRoots.find(plan.existing->share().rootRecordID().recordName);
        if (root == access.sharedRoots.end() || root->second.shareRecordName != name)
            plan.error = unknown;
        plan.kind = DeleteKind::leaveShare;
        return;
    }
    // Reach is tested first, so that a participant who names a record outside the share learns no
    // more than for a missing one. The more telling refusals are kept for records the participant
    // can see.
    const auto* root = chain.sharedRootOf(access, name);
    if (!root)
        plan.error = unknown;
    else if (access.sharedRoots.contains(name))
        plan.error = refused("Only the owner can delete a share's root record.");
    else if (root->permission != ShareParticipantPermission::readWrite)
        plan.error = refused("The share is read-only for this participant.");
}

void RecordWriter::failTogether(std::vector<SavePlan>& saves, std::vector<DeletePlan>& deletes,
                                bool atomically) {
    // Plans whose zone did not resolve share the empty key. They all have an error already, so
    // this key fails no plan that has a zone.
    const auto zoneOf = [](const auto& plan) { return plan.access ? plan.access->zone : ZoneKey{}; };
    // Failure spreads by zone, not through the whole call. With one failed save in zone A, the
    // other changes in A get batchRequestFailed while those in zone B go ahead. Plans that failed
    // by themselves keep their own error.
    if (atomically) {
        std::set<ZoneKey> failedZones;
        for (const auto& plan : saves)
            if (plan.error)
                failedZones.insert(zoneOf(plan));
        for (const auto& plan : deletes)
            if (plan.error)
                failedZones.insert(zoneOf(plan));
        const CloudError batchFailed(CloudErrorCode::batchRequestFailed);
        for (auto& plan : saves)
            if (!plan.error && failedZones.contains(zoneOf(plan)))
                plan.error = batchFailed;
        for (auto& plan : deletes)
            if (!plan.error && failedZones.contains(zoneOf(plan)))
                plan.error = batchFailed;
    }
    // A new share never outlives a refused root.
    for (auto& plan : saves)
        if (!plan.error && plan.createsShare)
            for (const auto& root : saves)
                if (root.error && root.storedID == plan.result->share().rootRecordID())
                    plan.error = CloudError(CloudErrorCode::batchRequestFailed);
}

// Runs for plans without an error, after share references have been settled, since the record is
// written here as it stands.
void RecordWriter::applySave(SavePlan& plan) {
    const ZoneKey& zone = plan.access->zone;
    const bool created = !plan.existing;
    // Takes back the record as written, with its new change tag and dates, because this is what
    // the caller receives.
    plan.result = writeRecord(zone, std::move(*plan.result));
    const std::string& name = plan.result->recordID().recordName;
    if (plan.createsShare)
        call_.store.putShareToken(plan.mintedToken, ShareLocation{zone, name});
    for (const auto& user : plan.membership.joined)
        call_.store.addMembership(user, zone, name);
    for (const auto& user : plan.membership.left)
        call_.store.removeMembership(user, zone, name);
    // The notice keeps a pointer to the result inside the plan, so the saves must not be moved or
    // resized until the pushes are sent.
    auto& changed = notice(zone);
    if (created)
        changed.createdRecords.push_back(&*plan.result);
    changed.joinedOrLeftUsers.insert(changed.joinedOrLeftUsers.end(), plan.membership.joined.begin(),
                                     plan.membership.joined.end());
    changed.joinedOrLeftUsers.insert(changed.joinedOrLeftUsers.end(), plan.membership.left.begin(),
                                     plan.membership.left.end());
}

void RecordWriter::applyDelete(DeletePlan& plan, const std::vector<SavePlan>& saves,
                               const std::vector<DeletePlan>& deletes) {
    const ZoneKey& zone = plan.access->zone;
    const Record& existing = *plan.existing;
    switch (plan.kind) {
    case DeleteKind::record: {
        // The tombstone hangs directly under the former top of the chain. For a chain R, A, B a
        // deleted B is stored under R, so its place does not depend on A, which may be deleted in
        // the same call.
        call_.store.putRecord(zone, StoredRecord{existing.recordID().recordName,
                                                 existing.recordType(),
                                                 call_.store.nextZoneSequence(zone),
                                                 true,
                                                 plan.top,
                                                 {}});
        // Called for its effect alone: an entry for the zone is enough for a push to go out.
        notice(zone);
        const auto& shareReference = existing.shareReference();
        // A share that has its own deletion in this call is removed by that plan; removing it here
        // too would write its tombstone twice.
        const bool shareDeletedToo =
            shareReference && std::any_of(deletes.begin(), deletes.end(), [&](const DeletePlan& other) {
                return !other.error && other.kind == DeleteKind::ownShare &&
                       other.existing->recordID() == shareReference->recordID;
            });
        // Deleting a shared root ends the share with it, unless the share is already gone.
        if (shareReference && !shareDeletedToo)
            if (const auto share = storedRecord(zone, shareReference->recordID.recordName))
                removeShare(zone, *share, saves, deletes);
        break;
    }
    case DeleteKind::ownShare:
        removeShare(zone, existing, saves, deletes);
        break;
    // The share lives on for the others. The caller is taken off its participants, which is
    // written as an ordinary change with a new tag, and then loses the membership that gave
    // access.
    case DeleteKind::leaveShare: {
        Record share = existing;
        auto participants = share.share().participants();
        std::erase_if(participants, [&](const ShareParticipant& participant) {
            return participant.userIdentity.userRecordName == call_.user;
        });
        share.share().setParticipants(std::move(participants));
        writeRecord(zone, std::move(share));
        call_.store.removeMembership(call_.user, zone, existing.recordID().recordName);
        notice(zone).joinedOrLeftUsers.push_back(call_.user);
        break;
    }
    }
}

// Ends a share completely: tombstone, token, memberships and the root's reference to it. Serves
// the owner's deletion of the share itself as well as the deletion of its root.
void RecordWriter::removeShare(const ZoneKey& zone, const Record& share, const std::vector<SavePlan>& saves,
                               const std::vector<DeletePlan>& deletes) {
    const std::string& name = share.recordID().recordName;
    const std::string& rootName = share.share().rootRecordID().recordName;
    call_.store.putRecord(
        zone, StoredRecord{name, share.recordType(), call_.store.nextZoneSequence(zone), true, rootName, {}});
    if (share.share().url())
        if (const auto token = ShareURL::token(call_.configuration, *share.share().url()))
            call_.store.removeShareToken(*token);
    auto& changed = notice(zone);
    // A zone can have members through several shares, so only memberships of this share are
    // removed. Everyone removed is named in the notice.
    for (const auto& member : call_.store.zoneMembers(zone))
        if (member.shareRecordName == name) {
            call_.store.removeMembership(member.userRecordName, zone, name);
            changed.joinedOrLeftUsers.push_back(member.userRecordName);
        }
    // Compares the name and the resolved zone instead of whole IDs, because requestedID may still
    // carry the placeholder as owner.
    const auto rootTouched = [&](const auto& plans) {
        return std::any_of(plans.begin(), plans.end(), [&](const auto& other) {
            return !other.error && other.requestedID.recordName == rootName && other.access &&
                   other.access->zone == zone;
        });
    };
    // A root saved in this call is already written, and a second write would give it a newer tag
    // than the one returned to the caller. A root being deleted needs no new version either.
    if (rootTouched(saves) || rootTouched(deletes))
        return;
    // The root was not part of the call, so it is read again and written without the reference,
    // which gives it a new change tag.
    if (auto root = storedRecord(zone, rootName); root && root->shareReference()) {
        root->setShareReference(std::nullopt);
        writeRecord(zone, std::move(*root));
    }
}

// Adds the zone to the notices with each live record written. Tombstones go to the store directly,
// so the code writing them has to call notice itself.
Record RecordWriter::writeRecord(const ZoneKey& zone, Record record) {
    notice(zone);
    return RecordRows::write(call_, zone, std::move(record));
}

HierarchyMoves& RecordWriter::moves(const ZoneKey& zone) {
    return moves_.try_emplace(zone, call_, zone).first->second;
}

// Creates the zone's entry on first use and returns the same one afterwards, so that a zone gets
// one push per call, however many of its records change.
ZoneChangeNotice& RecordWriter::notice(const ZoneKey& zone) {
    auto& changed = notices_[zone];
    changed.zone = zone;
    return changed;
}

} // namespace platform::cloudkit
