/*
 * Decides, record by record, what a cloud copy may change in the local store. Requests, comments
 * and invitations share one path, mergeByID, and differ in the callback that settles a conflict
 * between the stored record and the cloud's. Mirrors go their own way, since a key or id may be
 * held by another owner: pruneOwnerMirrors clears what the cloud no longer has, then
 * upsertSharedMirrors writes the rest, and that order frees keys the upsert would otherwise find
 * taken.
 */
#include "Tandri/Sync/SyncMerges.h"

#include "Tandri/Model/CalendarAccessRequestStatus.h"
#include "Tandri/Model/InvitationStatus.h"
#include "Tandri/Sync/UpsertByID.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tandri::SyncMerges {

namespace {

using platform::persistence::FetchDescriptor;
using platform::persistence::ModelContext;

// Edits this close to the cloud's count as the same edit.
constexpr double sameEditToleranceSeconds = 1.0;

// A raw value that does not parse counts as undecided, so an unknown status cannot beat a known
// decision.
bool isDecided(const std::string& status) {
    const auto parsed = fromRawValue<CalendarAccessRequestStatus>(status);
    return parsed && *parsed != CalendarAccessRequestStatus::pending;
}

// The same for invitations: an unknown status reads as unanswered.
bool isAnswered(const std::string& status) {
    const auto parsed = fromRawValue<InvitationStatus>(status);
    return parsed && *parsed != InvitationStatus::pending;
}

// A settled copy beats an unsettled one; otherwise the later update wins, a tie going to the cloud.
template <class T> bool cloudCopyWins(const T& local, const T& cloud, bool (*isSettled)(const std::string&)) {
    const bool localSettled = isSettled(local.statusRawValue);
    const bool cloudSettled = isSettled(cloud.statusRawValue);
    // The times do not matter here: a cloud copy decided at 10:00 beats a local one still pending
    // but updated at 10:05.
    if (localSettled != cloudSettled)
        return cloudSettled;
    return cloud.updatedAt >= local.updatedAt;
}

// Each cloud copy inserted when no stored record has its id, else applied
// onto the first that has; one save at the end. No copies touch nothing, and
// a save would only compare every object the context holds.
template <class T, class Apply>
void mergeByID(const std::vector<std::shared_ptr<T>>& cloudCopies, ModelContext& context,
               Apply applyCloudCopy) {
    if (cloudCopies.empty())
        return;
    upsertByID(cloudCopies, context, applyCloudCopy);
    context.save();
}

// Without a local edit the cloud's text is taken; a local edit the cloud knows nothing of wins.
// With both, a local edit 0.8 seconds later loses and one 1.5 seconds later wins; exactly one
// second still goes to the cloud.
bool localEditWins(const EventComment& local, const EventComment& cloud) {
    if (!local.editedAt)
        return false;
    return !cloud.editedAt || local.editedAt->timeIntervalSince(*cloud.editedAt) > sameEditToleranceSeconds;
}

} // namespace

void mergeCloudAccessRequests(const Requests& requests, ModelContext& context) {
    mergeByID(requests, context, [](CalendarAccessRequest& local, const CalendarAccessRequest& cloud) {
        // All or nothing: when the local request wins, even the record name stays as it was.
        if (!cloudCopyWins(local, cloud, isDecided))
            return;
        local.requesterMemberID = cloud.requesterMemberID;
        local.ownerMemberID = cloud.ownerMemberID;
        local.requestedStartDate = cloud.requestedStartDate;
        local.requestedEndDate = cloud.requestedEndDate;
        local.statusRawValue = cloud.statusRawValue;
        local.createdAt = cloud.createdAt;
        local.updatedAt = cloud.updatedAt;
        local.cloudKitRecordName = cloud.cloudKitRecordName;
        local.sourceRawValue = cloud.sourceRawValue;
    });
}

void pruneOwnerMirrors(const ReadMirrors& mirrors, const std::set<std::string>& unreadableRecordNames,
                       const std::string& ownerMemberID, ModelContext& context) {
    // Views into the given mirrors' keys, valid as long as the caller's list lives. With an empty
    // list no key is kept, so just the unreadable records protect a stored mirror.
    std::unordered_set<std::string_view> keys;
    keys.reserve(mirrors.size());
    for (const auto& mirror : mirrors)
        keys.insert(mirror->mirrorKey);
    // A stored mirror without a record name is looked up among the unreadable names by its key.
    for (const auto& stored :
         context.fetch(FetchDescriptor<EventMirror>().whereEqual(&EventMirror::ownerMemberID, ownerMemberID)))
        if (!keys.contains(stored->mirrorKey) &&
            !unreadableRecordNames.contains(stored->cloudKitRecordName.value_or(stored->mirrorKey)))
            context.remove(stored);
    context.save();
}

std::size_t upsertSharedMirrors(const ReadMirrors& mirrors, ModelContext& context) {
    // Per key and per id, from one fetch: the first stored mirror in store
    // order and whether stored mirrors of more than one owner share it.
    struct Holders {
        std::shared_ptr<EventMirror> first;
        bool severalOwners = false;
        // Comparing with the first is enough: owners A, A, B set the flag at B, and it is never
        // cleared. From then on the key or id counts as foreign to A and B alike.
        void add(const std::shared_ptr<EventMirror>& mirror) {
            if (!first)
                first = mirror;
            else if (first->ownerMemberID != mirror->ownerMemberID)
                severalOwners = true;
        }
        bool heldByOwnerOtherThan(const std::string& owner) const {
            return severalOwners || (first && first->ownerMemberID != owner);
        }
    };
    // Views into the stored and inserted mirrors, whose keys and ids no write here changes.
    std::unordered_map<std::string_view, Holders> byKey, byID;
    std::vector<std::shared_ptr<EventMirror>> stored;
    if (!mirrors.empty())
        stored = context.fetch(FetchDescriptor<EventMirror>());
    byKey.reserve(stored.size() + mirrors.size());
    byID.reserve(stored.size() + mirrors.size());
    for (const auto& mirror : stored) {
        byKey[mirror->mirrorKey].add(mirror);
        byID[mirror->id].add(mirror);
    }
    std::size_t skipped = 0;
    for (const auto& mirror : mirrors) {
        // A key or id not met before gets an empty entry here, which reads as free. Its view
        // points into the incoming mirror, which the caller's list keeps alive.
        Holders& sameKey = byKey[mirror->mirrorKey];
        Holders& sameID = byID[mirror->id];
        // Either one is enough to skip: a mirror whose key is its owner's own is still left out
        // when its id belongs to someone else's.
        if (sameKey.heldByOwnerOtherThan(mirror->ownerMemberID) ||
            sameID.heldByOwnerOtherThan(mirror->ownerMemberID)) {
            ++skipped;
            continue;
        }
        if (!sameKey.first) {
            const auto copy = std::make_shared<EventMirror>(*mirror);
            context.insert(copy);
            // The copy is entered at once, so a second incoming mirror with the same key and owner
            // updates it instead of being inserted beside it.
            sameKey.add(copy);
            sameID.add(copy);
        } else {
            // Where one owner has several stored mirrors under a key, the first in store order is
            // updated and the others are left alone.
            sameKey.first->assignFieldsExceptKeys(*mirror);
        }
    }
    context.save();
    return skipped;
}

Comments flattenZoneComments(const ZoneComments& zoneComments) {
    Comments all;
    for (const auto& [zone, comments] : zoneComments)
        all.insert(all.end(), comments.begin(), comments.end());
    return all;
}

void mergeCloudComments(const Comments& comments, ModelContext& context) {
    mergeByID(comments, context, [](EventComment& local, const EventComment& cloud) {
        local.eventMirrorID = cloud.eventMirrorID;
        local.authorMemberID = cloud.authorMemberID;
        // Body and edit time move together, so the next merge compares the time that belongs to
        // the stored text.
        if (!localEditWins(local, cloud)) {
            local.body = cloud.body;
            local.editedAt = cloud.editedAt;
        }
        local.createdAt = cloud.createdAt;
        // A deletion already stored keeps its own time; otherwise the cloud's value is taken,
        // which may be none.
        if (!local.deletedAt)
            local.deletedAt = cloud.deletedAt;
        local.isRead = cloud.isRead;
        local.cloudKitRecordName = cloud.cloudKitRecordName;
    });
}

void mergeCloudInvitations(const Invitations& invitations, ModelContext& context,
                           const std::function<bool(const std::string&)>& isEventOnThisDevice) {
    mergeByID(invitations, context, [&](EventInvitation& local, const EventInvitation& cloud) {
        // As for requests, a losing cloud copy changes no field.
        if (!cloudCopyWins(local, cloud, isAnswered))
            return;
        local.creatorMemberID = cloud.creatorMemberID;
        local.inviteeMemberID = cloud.inviteeMemberID;
        local.title = cloud.title;
        local.startDate = cloud.startDate;
        local.endDate = cloud.endDate;
        local.isAllDay = cloud.isAllDay;
        local.location = cloud.location;
        local.notes = cloud.notes;
        local.statusRawValue = cloud.statusRawValue;
        local.createdAt = cloud.createdAt;
        local.updatedAt = cloud.updatedAt;
        // A cloud copy naming no event clears the local link, one naming an event held here
        // replaces it, and one naming an unknown event leaves it.
        if (!cloud.createdLocalEventID || isEventOnThisDevice(*cloud.createdLocalEventID))
            local.createdLocalEventID = cloud.createdLocalEventID;
        local.cloudKitRecordName = cloud.cloudKitRecordName;
    });
}

} // namespace tandri::SyncMerges
