/*
 * Checks what a sync run does with records already on the phone: comments and invitation answers
 * that the cloud lacks, and approvals that widen the range of events read. The rig plays Alice;
 * bobService acts as her partner, both to put records into the cloud and to read back what
 * arrived. Local records are inserted and saved before sync(), and the outcome is read from the
 * journal's count lines, the zones and the local store.
 */
#include "Tandri/Sync/SyncCloudState.h"
#include "tests/Tandri/Sync/PairedSyncRig.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

std::shared_ptr<EventComment> ownComment(const std::string& id, const std::string& thread,
                                         platform::Date at) {
    return std::make_shared<EventComment>(EventComment{
        .id = id, .eventMirrorID = thread, .authorMemberID = "_alice", .body = "See you", .createdAt = at});
}

// Prefixes each id with its zone's owner, so a comment that landed in the wrong zone shows up as a
// difference.
std::set<std::string> commentIDs(const ZoneComments& zoneComments) {
    std::set<std::string> ids;
    for (const auto& [zone, comments] : zoneComments)
        for (const auto& comment : comments)
            ids.insert(zone.ownerName + "/" + comment->id);
    return ids;
}

// A comment whose first upload failed has neither a record name nor a cloud
// copy: the next run sends it to the zone of its event, once.
TEST(SyncReuploadsTest, ACommentThatNeverReachedTheCloudIsSentToItsEventsZone) {
    PairedSyncRig rig;
    rig.addEvent("Dinner", eventkit_test::utc(2025, 3, 2, 18));
    rig.bobService->saveMirrorsForSync({rig.bobMirror("bob-key")});
    // This first run stores Alice's mirror and the one Bob saved; the comments below need the ids
    // of both as their threads.
    rig.sync();
    std::map<std::string, std::string> mirrorIDs;
    for (const auto& mirror : rig.stored<EventMirror>())
        mirrorIDs[mirror->ownerMemberID] = mirror->id;
    const auto at = rig.clock->now();
    rig.context().insert(ownComment("on-mine", mirrorIDs["_alice"], at));
    rig.context().insert(ownComment("on-bobs", mirrorIDs["_bob"], at));
    // Matches no stored mirror, so no zone can be found for it: it is absent from the count of 2
    // and from the zones read at the end.
    rig.context().insert(ownComment("on-nothing", "no-such-thread", at));
    rig.context().save();

    for (const int expected : {2, 0}) {
        rig.sync();
        EXPECT_TRUE(rig.journal->contains("foregroundSync cloudCommentChangesReuploaded count=" +
                                          std::to_string(expected) + " step=0.000s total=0.000s"))
            << expected;
    }
    // Read with Bob's account, so his own zone carries "__defaultOwner__", CloudKit's owner name
    // for the current user, while Alice's appears under her id.
    EXPECT_EQ(commentIDs(rig.bobService->fetchEventComments({{"CoupleSpace", "_alice"}})),
              (std::set<std::string>{"__defaultOwner__/on-bobs", "_alice/on-mine"}));
}

// The partner can write an approval into the user's zone; only a request
// asked of the user opens a window onto earlier events.
TEST(SyncReuploadsTest, OnlyAnApprovalAskedOfTheUserWidensWhatIsShared) {
    for (const std::string owner : {"_alice", "_bob"}) {
        SyncRig rig;
        rig.settings.setCurrentMemberID("_alice");
        // 15 January lies inside the approved window of 1 January to 1 February but well before
        // the rig's clock of 1 March, so it is fetched only if the approval widens the range:
        // count 1 with "_alice" as owner, 0 with "_bob".
        rig.addEvent("Earlier", eventkit_test::utc(2025, 1, 15, 9));
        rig.context().insert(std::make_shared<CalendarAccessRequest>(
            CalendarAccessRequest{.id = "history",
                                  .requesterMemberID = owner == "_alice" ? "_bob" : "_alice",
                                  .ownerMemberID = owner,
                                  .requestedStartDate = eventkit_test::utc(2025, 1, 1),
                                  .requestedEndDate = eventkit_test::utc(2025, 2, 1),
                                  .statusRawValue = "approved",
                                  .sourceRawValue = "privateOwnerZone"}));
        rig.context().save();
        rig.sync();
        EXPECT_TRUE(rig.journal->contains(std::string("foregroundSync localEventsFetched count=") +
                                          (owner == "_alice" ? "1" : "0") + " step=0.000s total=0.000s"))
            << owner;
    }
}

// Alice accepted Bob's invitation on her phone while its cloud copy still
// waits: her answer stays and goes to Bob's zone, once.
TEST(SyncReuploadsTest, ALocalAnswerToAPendingInvitationIsSentToTheCreatorsZone) {
    PairedSyncRig rig;
    const auto at = rig.clock->now();
    EventInvitation invitation{.id = "picnic",
                               .creatorMemberID = "_bob",
                               .inviteeMemberID = "_alice",
                               .title = "Picnic",
                               .startDate = at.addingSeconds(86400),
                               .endDate = at.addingSeconds(90000),
                               .statusRawValue = "pending",
                               .createdAt = at.addingSeconds(-600),
                               .updatedAt = at.addingSeconds(-60)};
    rig.bobService->saveInvitation(invitation, "_bob");
    // Keeps the id of Bob's copy, so the run meets two versions of one invitation.
    auto answered = std::make_shared<EventInvitation>(invitation);
    answered->statusRawValue = "accepted";
    // The answer is stamped 120 s back and the cloud's pending copy 60 s back. Going by time alone
    // would discard the answer; it has to win by being one.
    answered->updatedAt = at.addingSeconds(-120);
    rig.context().insert(answered);
    rig.context().save();

    // The first run sends one answer; by the second the cloud copy agrees with the local one and
    // nothing is left to send.
    for (const int expected : {1, 0}) {
        rig.sync();
        EXPECT_TRUE(rig.journal->contains("foregroundSync cloudInvitationResponsesReuploaded count=" +
                                          std::to_string(expected) + " step=0.000s total=0.000s"))
            << expected;
    }
    const auto inBobsZone = rig.bobService->fetchEventInvitations({});
    ASSERT_EQ(inBobsZone.size(), 1u);
    EXPECT_EQ(inBobsZone[0]->statusRawValue, "accepted");
    EXPECT_EQ(rig.stored<EventInvitation>().at(0)->statusRawValue, "accepted");
}

} // namespace
} // namespace tandri::test_support
