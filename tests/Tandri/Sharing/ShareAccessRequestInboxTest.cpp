/*
 * Follows access requests from the share into the inbox. refresh() reads who is waiting, lets the
 * recorded partner in, offers the others and returns whether it approved someone. The outcome is
 * published in two observed values, the offered requesters and whether the share still takes
 * requests. The tests drive refresh() with different settings and faults, then compare these
 * values, what Bob and Carol can see, and the log.
 */
#include "Tandri/Sharing/ShareAccessRequestInbox.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Settings/SettingsStoreFixture.h"
#include "tests/Tandri/Sharing/InviteOnlyShareFixture.h"

#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;

// Alice's invite-only share, with Bob and Carol waiting to join it.
class ShareAccessRequestInboxTest : public InviteOnlyShareFixture {
protected:
    // Sharing comes first because asking needs the link. Bob asks before Carol, and the expected
    // lists rely on that order.
    ShareAccessRequestInboxTest() {
        const auto url = shareOwnZone();
        askToJoin(bob, url);
        askToJoin(carol, url);
    }
    std::vector<std::string> offeredIDs() const {
        std::vector<std::string> ids;
        for (const auto& requester : inbox.offered().get())
            ids.push_back(requester.id);
        return ids;
    }

    OtherUser bob = otherUser({.userRecordName = "_bob"});
    OtherUser carol = otherUser({.userRecordName = "_carol"});
    ShareAccessRequestInbox inbox;
};

TEST_F(ShareAccessRequestInboxTest, OnlyTheRecordedPartnerIsLetInWithoutAsking) {
    // The first two rows leave the choice to Alice. With someone already joined nobody is offered,
    // though the share still counts as taking requests.
    const struct {
        const char* name;
        std::optional<std::string> partner;
        std::vector<std::string> outgoing;
        bool approved;
        std::vector<std::string> offered;
    } cases[] = {
        {"partner without a user record name", "bob", {}, false, {"_bob", "_carol"}},
        {"no partner", std::nullopt, {}, false, {"_bob", "_carol"}},
        {"someone else recorded as joined", "_bob", {"_dave"}, false, {}},
        // Last: once Bob is in, the share takes no more requests.
        {"partner recorded padded", "\t_bob ", {}, true, {"_carol"}},
    };
    // The rows run one after another on the same share and inbox, so each sets both settings anew
    // and a change to the share lasts into the next row.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto& settings = openSettings();
        settings.setPartnerShareOwnerID(row.partner);
        settings.setOutgoingShareParticipantIDs(row.outgoing);
        EXPECT_EQ(inbox.refresh(*service, settings), row.approved);
        EXPECT_EQ(offeredIDs(), row.offered);
        EXPECT_TRUE(inbox.shareTakesRequests().get());
        // Looks from Bob's side: an approval has to give him Alice's zone, not merely return true.
        EXPECT_EQ(bob.sharedZoneOwners(),
                  row.approved ? std::vector<std::string>{"_alice"} : std::vector<std::string>{});
        EXPECT_TRUE(carol.sharedZoneOwners().empty());
    }
}

TEST_F(ShareAccessRequestInboxTest, AShareThatTakesNoMoreRequestsEmptiesTheInbox) {
    auto& settings = openSettings();
    ASSERT_FALSE(inbox.refresh(*service, settings));
    // Starts counting after the first refresh, so filling the empty inbox is not included.
    HeardCount<std::vector<ShareAccessRequester>> offeredHeard(inbox.offered());
    HeardCount<bool> takesHeard(inbox.shareTakesRequests());
    ASSERT_FALSE(inbox.refresh(*service, settings));
    EXPECT_EQ(offeredHeard.count, 0) << "the same list is stored silently";

    settings.setPartnerShareOwnerID("_bob");
    EXPECT_TRUE(inbox.refresh(*service, settings));
    // The refresh that lets Bob in still offers Carol. The next one finds that the share takes no
    // more requests and drops her too.
    EXPECT_EQ(offeredIDs(), std::vector<std::string>{"_carol"});
    EXPECT_EQ(offeredHeard.count, 1);
    EXPECT_FALSE(inbox.refresh(*service, settings)) << "Bob joined";
    EXPECT_TRUE(inbox.offered().get().empty());
    EXPECT_FALSE(inbox.shareTakesRequests().get());
    EXPECT_EQ(takesHeard.count, 1);
    // The inbox is already empty, so clearing it tells nobody. The two notices about the list come
    // from Bob leaving it and then Carol.
    inbox.clear();
    EXPECT_EQ(offeredHeard.count, 2);
    EXPECT_EQ(takesHeard.count, 1);
}

TEST_F(ShareAccessRequestInboxTest, RemovingARequesterAlwaysTellsTheObservers) {
    ASSERT_FALSE(inbox.refresh(*service, openSettings()));
    HeardCount<std::vector<ShareAccessRequester>> heard(inbox.offered());
    // The leading space matches nobody, yet observers are told, which makes two notices for one
    // actual removal. A refresh with an unchanged list stays silent instead.
    inbox.removeRequester(" _bob");
    EXPECT_EQ(offeredIDs(), (std::vector<std::string>{"_bob", "_carol"})) << "ids compare exactly";
    inbox.removeRequester("_bob");
    EXPECT_EQ(offeredIDs(), std::vector<std::string>{"_carol"});
    EXPECT_EQ(heard.count, 2);
}

TEST_F(ShareAccessRequestInboxTest, FailuresAreLoggedAndLeaveTheInboxAsItWas) {
    auto& settings = openSettings();
    ASSERT_FALSE(inbox.refresh(*service, settings));
    // Strikes the reading of the share. The failure is logged, not thrown, and the offered list
    // from the refresh before stays.
    faults().inject(
        {CloudOperation::fetchRecords, FaultKind::fail, 1, cloudError(CloudErrorCode::permissionFailure)});
    EXPECT_FALSE(inbox.refresh(*service, settings));
    EXPECT_EQ(offeredIDs(), (std::vector<std::string>{"_bob", "_carol"}));
    ASSERT_EQ(syncLogLines().size(), 1u);
    EXPECT_TRUE(
        syncLogLines()[0].starts_with("shareAccessRequests read failed error=domain=CKErrorDomain | code=10"))
        << syncLogLines()[0];

    // The reading now succeeds and the fault strikes the approval that follows it. Bob is then
    // neither let in nor offered, while Carol's offer goes through.
    settings.setPartnerShareOwnerID("_bob");
    faults().inject({CloudOperation::fetchShareParticipants, FaultKind::fail, 1,
                     cloudError(CloudErrorCode::networkFailure)});
    EXPECT_FALSE(inbox.refresh(*service, settings));
    // The line of the earlier read failure is still in the log, so the newest one is looked at.
    EXPECT_TRUE(syncLogLines().back().starts_with(
        "shareAccessRequests automatic approval failed error=domain=CKErrorDomain | code=4"))
        << syncLogLines().back();
    EXPECT_EQ(offeredIDs(), std::vector<std::string>{"_carol"}) << "nor is Bob offered";
}

TEST_F(ShareAccessRequestInboxTest, BelowTheSystemWithAccessRequestsNothingIsRead) {
    // With the feature off, refresh ends before the share is read, so the inbox keeps its starting
    // values: nobody offered and requests taken. The recorded partner is not let in either.
    service->setAccessRequestsAvailable(false);
    auto& settings = openSettings();
    settings.setPartnerShareOwnerID("_bob");
    EXPECT_FALSE(inbox.refresh(*service, settings));
    EXPECT_TRUE(inbox.shareTakesRequests().get());
    EXPECT_TRUE(inbox.offered().get().empty());
    EXPECT_TRUE(bob.sharedZoneOwners().empty());
    EXPECT_TRUE(logLines().empty());
}

TEST_F(ShareAccessRequestInboxTest, SettingsOfTheWrongTypeReadAsAbsent) {
    // A number for the partner and a text for the list. Had "_dave" been read as a joined
    // participant, nobody would be offered, so the two offers show that it was passed over.
    defaults->set("partnerShareOwnerID", std::int64_t{7});
    defaults->set("outgoingShareParticipantIDs", std::string("_dave"));
    EXPECT_FALSE(inbox.refresh(*service, openSettings()));
    EXPECT_EQ(offeredIDs(), (std::vector<std::string>{"_bob", "_carol"}));

    // The list still has the wrong type here and must not stand in the way of the approval.
    defaults->set("partnerShareOwnerID", std::string("_bob"));
    EXPECT_TRUE(inbox.refresh(*service, openSettings()));
}

} // namespace
} // namespace tandri::cloudtest
