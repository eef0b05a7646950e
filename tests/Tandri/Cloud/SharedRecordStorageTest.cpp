/*
 * Checks which zone the service writes invitations, history requests and comments to when two
 * members are involved, and which nudges follow. Alice's service works on her own private zone
 * and, through a share accepted before each test body, on Bob's. Results in Bob's zone are looked
 * up from his own device, so they show what reached him. The steps in between, skipped ones
 * included, are read from the log.
 */
#include "Tandri/Cloud/CalendarAccessRequestRecord.h"
#include "Tandri/Cloud/EventCommentRecord.h"
#include "Tandri/Cloud/EventInvitationRecord.h"
#include "Tandri/Cloud/EventMirrorRecord.h"
#include "Tandri/Sharing/ShareRootRecord.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"
#include "tests/Tandri/Cloud/SharingPartners.h"

#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;

// An answer is built by calling this again with the same id and another status; the other fields
// then match the original.
EventInvitation invitation(const std::string& id, const std::string& creator, const std::string& invitee,
                           const std::string& status = "pending") {
    return EventInvitation{.id = id,
                           .creatorMemberID = creator,
                           .inviteeMemberID = invitee,
                           .title = "Picnic",
                           .startDate = platform::Date{800000000},
                           .endDate = platform::Date{800007200},
                           .statusRawValue = status,
                           .createdAt = platform::Date{790000000},
                           .updatedAt = platform::Date{790000000}};
}

// The comment points at "bobs-event" even when a test stores it in Alice's zone: the target zone
// is an argument of the save, not something taken from the comment.
std::shared_ptr<EventComment> comment(const std::string& id, const std::string& body) {
    return std::make_shared<EventComment>(EventComment{.id = id,
                                                       .eventMirrorID = "bobs-event",
                                                       .authorMemberID = "_alice",
                                                       .body = body,
                                                       .createdAt = platform::Date{790000000}});
}

// Both kinds of request name Bob as the owner, so source is what tells them apart: without one the
// request is stored in Alice's own zone, with "localOutgoing" it goes to Bob's.
std::shared_ptr<CalendarAccessRequest> historyRequest(const std::string& id,
                                                      std::optional<std::string> source) {
    return std::make_shared<CalendarAccessRequest>(
        CalendarAccessRequest{.id = id,
                              .requesterMemberID = "_alice",
                              .ownerMemberID = "_bob",
                              .requestedStartDate = platform::Date{0},
                              .requestedEndDate = platform::Date{86400},
                              .statusRawValue = "pending",
                              .createdAt = platform::Date{790000000},
                              .updatedAt = platform::Date{790000000},
                              .sourceRawValue = std::move(source)});
}

// Alice's device; Bob shared his zone with her.
class SharedRecordStorageTest : public CloudServiceFixture {
protected:
    // The member initializer of bob has run by now, so his zone and share exist when Alice's
    // container accepts the share.
    SharedRecordStorageTest() { bob.shareWith(*container); }

    // Reads Bob's private database, where the zone has the default owner name; Alice's shared
    // database names the same zone after "_bob". A name without a result and a result that is not
    // a record both come back as nullopt.
    std::optional<cloudkit::Record> inBobsZone(const std::string& name) {
        const auto fetched = bob.device.privateCloudDatabase().fetchRecords({{name, SharingPartner::zone()}});
        const auto* item = fetched.records.find({name, SharingPartner::zone()});
        if (item && std::holds_alternative<cloudkit::Record>(*item))
            return std::get<cloudkit::Record>(*item);
        return std::nullopt;
    }
    cloudkit::Database& shared() { return container->sharedCloudDatabase(); }

    SharingPartner bob{cloud, "_bob"};
};

TEST_F(SharedRecordStorageTest, AnOwnInvitationIsSavedInTheOwnZoneAndNudgesTheInvitee) {
    service->saveInvitation(invitation("inv-1", "_alice", "_bob"), "_alice");
    const auto saved = service->fetchRecord(ownRecordID("inv-1"));
    EXPECT_EQ(saved.text("title"), "Picnic");
    EXPECT_EQ(saved.parent()->recordID, ShareRootRecord::recordID(service->zoneID()));
    // The nudge is named after its kind and the invitation's id and carries the title as its text.
    const auto nudge = inBobsZone("nudge:invitation:inv-1");
    ASSERT_TRUE(nudge);
    EXPECT_EQ(nudge->text("text"), "Picnic");
    EXPECT_EQ(logLinesStartingWith("sendNudge saved record=nudge:invitation:inv-1 zoneOwner=_bob").size(),
              1u);

    // Bob has not purged the first nudge yet: the second is not written.
    service->saveInvitation(invitation("inv-1", "_alice", "_bob"), "_alice");
    // Code 14 is CloudKit's serverRecordChanged. Both nudges have the same record name, so the
    // second collides with the one still in Bob's zone. That is logged as skipped and does not
    // make saveInvitation fail.
    EXPECT_EQ(
        logLinesStartingWith("sendNudge skipped kind=invitation error=domain=CKErrorDomain | code=14").size(),
        1u);
}

TEST_F(SharedRecordStorageTest, AnAnswerGoesBackIntoTheCreatorsZoneWithItsNudge) {
    const auto created = invitation("inv-2", "_bob", "_alice");
    // Bob's device stores the invitation first, because the service answers into a shared zone
    // that already holds it.
    bob.save({makeEventInvitationRecord(created, SharingPartner::zone(),
                                        ShareRootRecord::recordID(SharingPartner::zone()), std::nullopt)});
    // The space before the member ID must not change the outcome: the call still counts as Alice
    // answering an invitation of Bob's.
    service->saveInvitation(invitation("inv-2", "_bob", "_alice", "accepted"), " _alice");
    EXPECT_EQ(inBobsZone("inv-2")->text("statusRawValue"), "accepted");
    // The status chooses the kind of nudge: "accepted" gives "invitation-accepted".
    EXPECT_TRUE(inBobsZone("nudge:invitation-accepted:inv-2"));
    EXPECT_EQ(
        logLinesStartingWith("saveInvitationsForSync saving records=EventInvitation:inv-2 zoneOwner=_bob")
            .size(),
        1u);
}

TEST_F(SharedRecordStorageTest, APartnersInvitationNoZoneHoldsIsNeitherSavedNorNudged) {
    // Bob is the creator, so Alice's own zone is no fallback, and nothing has put inv-3 into his.
    // The error has to come before a write is started, which the missing log lines below confirm.
    const auto error = thrownBy<CloudError>(
        [&] { service->saveInvitation(invitation("inv-3", "_bob", "_alice"), "_alice"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "No accepted CloudKit share contains invitation inv-3.");
    EXPECT_TRUE(logLinesStartingWith("saveInvitationsForSync").empty());
    EXPECT_TRUE(logLinesStartingWith("sendNudge").empty());
}

TEST_F(SharedRecordStorageTest, ANudgeForSomeoneWithoutAZoneIsSkippedNotSentToTheOnlyZone) {
    // No zone of "_dave" is shared with Alice. The invitation is her own and is stored all the
    // same; just the nudge is given up, with a log line instead of an error.
    service->saveInvitation(invitation("inv-4", "_alice", "_dave"), "_alice");
    EXPECT_TRUE(service->fetchRecordForUpsertIfPresent(ownRecordID("inv-4")));
    EXPECT_EQ(logLinesStartingWith("sendNudge skipped kind=invitation error=").size(), 1u);
    EXPECT_FALSE(inBobsZone("nudge:invitation:inv-4"));
}

TEST_F(SharedRecordStorageTest, HistoryRequestsGoToTheZoneOfTheOwnerAsked) {
    service->saveCalendarAccessRequest(*historyRequest("own", std::nullopt), "_alice");
    service->saveCalendarAccessRequest(*historyRequest("outgoing", "localOutgoing"), "_alice");
    // Request records are named with the prefix "history-access-request:" before the id, so "own"
    // and "outgoing" are looked up under the longer names.
    EXPECT_TRUE(service->fetchRecordForUpsertIfPresent(ownRecordID("history-access-request:own")));
    EXPECT_TRUE(inBobsZone("history-access-request:outgoing"));
    EXPECT_TRUE(logLinesStartingWith("sendNudge").empty());

    // Puts a record of another type into Alice's zone beside her request, so the fetches below
    // also show that each returns its own type alone.
    service->saveInvitation(invitation("inv-5", "_alice", "_bob"), "_alice");
    // Just Bob's zone is passed, yet the own zone is read as well and its records come first.
    const auto requests = service->fetchCalendarAccessRequests({bob.sharedZone()});
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]->id, "own");
    // The source read back tells where the request was found, not what was saved: "own" was saved
    // without one, and "outgoing" went in as "localOutgoing" but returns as "acceptedSharedZone".
    EXPECT_EQ(requests[0]->sourceRawValue, "privateOwnerZone");
    EXPECT_EQ(requests[1]->id, "outgoing");
    EXPECT_EQ(requests[1]->sourceRawValue, "acceptedSharedZone");
    const auto invitations = service->fetchEventInvitations({bob.sharedZone()});
    ASSERT_EQ(invitations.size(), 1u);
    EXPECT_EQ(invitations[0]->id, "inv-5");
}

TEST_F(SharedRecordStorageTest, APartnersCommentIsSavedIntoTheOwnersZoneThroughTheShare) {
    auto event = std::make_shared<EventMirror>(
        EventMirror{.mirrorKey = "bobs-event", .title = "Concert", .visibilityRawValue = "fullDetails"});
    bob.save({makeEventMirrorRecord(*event, SharingPartner::zone(),
                                    ShareRootRecord::recordID(SharingPartner::zone()), std::nullopt)});
    // The zone is found by the event it holds and comes back as Alice's shared database names it,
    // which is why the save below is given shared().
    const auto zoneID = service->acceptedSharedZoneIDForEvent("bobs-event");
    // Three comments name two records. The later "Lovely" replaces "draft" under c-1, while c-1
    // keeps its first place, so the log lists c-1 before c-2 and counts 2.
    service->saveCommentsForSync(
        {comment("c-1", "draft"), comment("c-2", "See you"), comment("c-1", "Lovely")}, zoneID, shared());
    EXPECT_EQ(inBobsZone("c-1")->text("body"), "Lovely") << "the last comment naming a record writes it";
    EXPECT_EQ(inBobsZone("c-1")->parent()->recordID, ShareRootRecord::recordID(SharingPartner::zone()));
    EXPECT_EQ(logLinesStartingWith(
                  "saveCommentsForSync saving records=EventComment:c-1,EventComment:c-2 zoneOwner=_bob")
                  .size(),
              1u);
    EXPECT_EQ(logLinesStartingWith("saveCommentsForSync succeeded count=2").size(), 1u);

    // Comments are saved under their zone's root, so Alice's zone needs its root before the next
    // save.
    service->ensureShareRoot("_alice");
    service->saveCommentsForSync({comment("mine", "On my event")}, service->zoneID(), privateDatabase());
    const auto byZone = service->fetchEventComments({bob.sharedZone()});
    // One entry per zone, the own zone first although only Bob's was passed: "mine" in Alice's,
    // c-1 and c-2 in Bob's.
    ASSERT_EQ(byZone.size(), 2u);
    EXPECT_EQ(byZone[0].first, service->zoneID());
    ASSERT_EQ(byZone[0].second.size(), 1u);
    EXPECT_EQ(byZone[1].first, bob.sharedZone());
    EXPECT_EQ(byZone[1].second.size(), 2u);

    // Deletion goes by id, so the empty body does not matter, and the repeated comment counts
    // once.
    service->deleteOwnZoneCommentsForSync({comment("mine", ""), comment("mine", "")});
    EXPECT_FALSE(service->fetchRecordForUpsertIfPresent(ownRecordID("mine")));
    EXPECT_EQ(logLinesStartingWith("deleteOwnZoneCommentsForSync succeeded count=1").size(), 1u);
}

TEST_F(SharedRecordStorageTest, EmptyBatchesSendNothing) {
    service->saveInvitationsForSync({}, service->zoneID(), privateDatabase());
    service->saveCalendarAccessRequestsForSync({}, service->zoneID(), privateDatabase());
    service->saveCommentsForSync({}, service->zoneID(), privateDatabase());
    service->deleteOwnZoneCommentsForSync({});
    // The whole log is compared: each empty save leaves one line, while the empty delete returns
    // without any.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"saveInvitationsForSync skipped; no invitations",
                                                    "saveCalendarAccessRequestsForSync skipped; no requests",
                                                    "saveCommentsForSync skipped; no comments"}));
}

} // namespace
} // namespace tandri::cloudtest
