/*
 * Sends the cloud the local changes it lacks, after the pair's invitations have been merged into
 * the store. Each upload step reads the stored records, compares them with the cloud copies held
 * in the shared state and saves what differs, checking for cancellation after each save because
 * those calls get no token. The state's requests and comments must be filled before the call; only
 * the invitations are taken here. An exception that leaves a cloud save ends the whole pass.
 */
#include "Tandri/Sync/SyncReuploads.h"

#include "Tandri/Model/CommentChangeRules.h"
#include "Tandri/Model/EventCommentAnchor.h"
#include "Tandri/Model/InvitationAndRequestReconciliation.h"
#include "Tandri/Model/ModelStoreOperations.h"
#include "Tandri/Sharing/PairingRules.h"
#include "Tandri/Sync/CommentCloudUpload.h"
#include "Tandri/Sync/SyncMerges.h"

#include <map>
#include <unordered_set>

namespace tandri {

namespace {

using platform::cloudkit::ZoneID;
using platform::persistence::FetchDescriptor;
using Comments = std::vector<std::shared_ptr<EventComment>>;

bool isEventOnThisDevice(const CalendarAccessService& calendarAccess, const std::string& eventID) {
    try {
        return calendarAccess.eventStore().eventWithIdentifier(eventID).has_value();
    } catch (const std::exception&) {
        // A store the app cannot read holds no event it may link to.
        return false;
    }
}

void mergeInvitations(SyncRun& run, SyncCloudReads& reads, SyncCloudState& state) {
    // Kept in the state because reuploadInvitations measures the stored invitations against this
    // list, so it has to be filled before that step.
    state.inPairInvitations = PairingRules::eventInvitationsWithinPair(
        reads.invitations->take(), run.settings.currentMemberID().get(), state.resolvedPartnerID());
    const CalendarAccessService& calendarAccess = run.services.calendarAccess;
    SyncMerges::mergeCloudInvitations(state.inPairInvitations, run.context, [&](const std::string& eventID) {
        return isEventOnThisDevice(calendarAccess, eventID);
    });
    run.mark("cloudInvitationsFetched count=" + std::to_string(state.inPairInvitations.size()));
}

void reuploadAccessRequestAnswers(SyncRun& run, const SyncCloudState& state) {
    const std::string memberID = run.settings.currentMemberID().get();
    const auto requests = requestsWithUnsyncedAnswers(
        run.context.fetch(FetchDescriptor<CalendarAccessRequest>()), state.inPairRequests, memberID);
    for (const auto& request : requests) {
        run.services.cloudKit->saveCalendarAccessRequest(*request, run.settings.currentMemberID().get());
        run.throwIfCancelled();
    }
    run.mark("cloudAccessRequestDecisionsReuploaded count=" + std::to_string(requests.size()));
}

void reuploadInvitations(SyncRun& run, const SyncCloudState& state) {
    CloudKitCoupleSpaceService& cloud = *run.services.cloudKit;
    const auto stored = run.context.fetch(FetchDescriptor<EventInvitation>());
    const auto responses = invitationsWithUnsyncedResponses(stored, state.inPairInvitations,
                                                            run.settings.currentMemberID().get());
    for (const auto& invitation : responses) {
        cloud.saveInvitation(*invitation, run.settings.currentMemberID().get());
        run.throwIfCancelled();
    }
    run.mark("cloudInvitationResponsesReuploaded count=" + std::to_string(responses.size()));

    const auto creations = invitationsNeedingUpload(stored, run.settings.currentMemberID().get());
    for (const auto& invitation : creations) {
        cloud.saveInvitation(*invitation, run.settings.currentMemberID().get());
        // Cleared only after the save returned, so an invitation whose save throws stays marked.
        // It comes before the cancellation check because this one has been sent whatever the run
        // does next.
        invitation->needsCloudKitUpload = false;
        run.throwIfCancelled();
    }
    if (!creations.empty()) {
        try {
            run.context.save();
        } catch (const std::exception&) {
            // The flags are set again from the cloud copies by a later run's comparison.
        }
    }
    run.mark("cloudInvitationCreationsReuploaded count=" + std::to_string(creations.size()));
}

// The anchor of the mirror or invitation whose thread the comment is on; none
// when neither is stored.
std::optional<EventCommentAnchor> anchorOfComment(SyncRun& run, const EventComment& comment) {
    auto& context = run.context;
    // The comment's eventMirrorID may hold a mirror's id, a mirror's key or an invitation's id,
    // tried in that order. Invitations are asked only when both mirror fetches came back empty, so
    // a mirror wins over an invitation.
    auto mirrors =
        context.fetch(FetchDescriptor<EventMirror>().whereEqual(&EventMirror::id, comment.eventMirrorID));
    if (mirrors.empty())
        mirrors = context.fetch(
            FetchDescriptor<EventMirror>().whereEqual(&EventMirror::mirrorKey, comment.eventMirrorID));
    if (!mirrors.empty())
        return EventCommentAnchor::forMirror(*mirrors.front());
    const auto invitations = context.fetch(
        FetchDescriptor<EventInvitation>().whereEqual(&EventInvitation::id, comment.eventMirrorID));
    if (!invitations.empty())
        return EventCommentAnchor::forInvitation(*invitations.front());
    return std::nullopt;
}

// Own live comments whose first upload failed: no record name, no cloud copy.
Comments commentsNeverUploaded(const Comments& stored, const SyncCloudState& state,
                               const std::string& memberID) {
    // Gathered by id from the comments of the zones read, so a comment that reached the cloud
    // while its record name was not stored here is not sent twice.
    std::unordered_set<std::string> inCloud;
    for (const auto& [zone, comments] : state.zoneComments)
        for (const auto& comment : comments)
            inCloud.insert(comment->id);
    Comments unsent;
    for (const auto& comment : stored)
        if (isOwnLiveComment(*comment, memberID) && !comment->cloudKitRecordName &&
            !inCloud.contains(comment->id))
            unsent.push_back(comment);
    return unsent;
}

void reuploadComments(SyncRun& run, const SyncCloudState& state) {
    CloudKitCoupleSpaceService& cloud = *run.services.cloudKit;
    const std::string memberID = run.settings.currentMemberID().get();
    const auto stored = run.context.fetch(FetchDescriptor<EventComment>());
    Comments changes = commentsWithUnsyncedDeletions(stored, state.inPairComments, memberID);
    const Comments edits = commentsWithUnsyncedEdits(stored, state.inPairComments, memberID);
    changes.insert(changes.end(), edits.begin(), edits.end());

    // A change has to go back to the zone its cloud copy was read from; emplace keeps the first
    // zone if an id turns up in two.
    std::map<std::string, ZoneID> zoneOfComment;
    for (const auto& [zone, comments] : state.zoneComments)
        for (const auto& comment : comments)
            zoneOfComment.emplace(comment->id, zone);
    std::size_t sent = 0;
    for (const auto& comment : changes) {
        // Without a cloud copy in those zones there is no known place to write to, so the change
        // is passed over and not counted.
        const auto zone = zoneOfComment.find(comment->id);
        if (zone == zoneOfComment.end())
            continue;
        // The user's own zone lives in the private database; a zone another person shared is
        // reached through the shared one.
        auto& database = zone->second == cloud.zoneID() ? cloud.container().privateCloudDatabase()
                                                        : cloud.container().sharedCloudDatabase();
        cloud.saveCommentsForSync({comment}, zone->second, database);
        run.throwIfCancelled();
        ++sent;
    }
    for (const auto& comment : commentsNeverUploaded(stored, state, memberID)) {
        const auto anchor = anchorOfComment(run, *comment);
        // With nothing to anchor it to, the comment stays unsent and is considered again by a
        // later run.
        if (!anchor)
            continue;
        uploadEventComment(cloud, *comment, *anchor, run.settings.currentMemberID().get());
        run.throwIfCancelled();
        ++sent;
    }
    // With three changes of which one has no zone, and two unsent comments of which one has no
    // anchor, sent is 2 + 1 = 3.
    run.mark("cloudCommentChangesReuploaded count=" + std::to_string(sent));
}

} // namespace

void mergeInvitationsAndReupload(SyncRun& run, SyncCloudReads& reads, SyncCloudState& state) {
    mergeInvitations(run, reads, state);
    // Runs before the three upload steps, which fetch from the store again and so no longer find
    // the records dropped here.
    pruneForeignMemberRecords(run.settings.currentMemberID().get(), state.resolvedPartnerID(), run.context);
    reuploadAccessRequestAnswers(run, state);
    reuploadInvitations(run, state);
    reuploadComments(run, state);
}

} // namespace tandri
