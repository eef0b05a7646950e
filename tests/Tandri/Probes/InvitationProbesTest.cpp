/*
 * Invitation switches are run through the rig and judged twice: by the console lines that come
 * back and by the invitations and calendar events left in the store. Stored rows outlive a run
 * within a test, so later expectations build on earlier runs. The steps save locally before they
 * upload, which is why several tests pair a failed line with data that must still be there.
 */
#include "Tandri/Probes/InvitationProbes.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Model/EventInvitation.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Probes/ProbeRig.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using Lines = std::vector<std::string>;

struct InvitationProbesTest : ::testing::Test, test_support::ProbeRig {
    std::vector<std::shared_ptr<EventInvitation>> storedInvitations() { return stored<EventInvitation>(); }
};

TEST_F(InvitationProbesTest, SeedingInvitesThePartnerToTheSeedEventAndUploadsIt) {
    // Both runs happen at one clock reading and with identical arguments, so a step that reused
    // its earlier invitation would show up below.
    const Lines first = run({"-KovaltSeedInvitation"});
    const Lines second = run({"-KovaltSeedInvitation"});
    const std::regex succeeded(
        "KovaltDiag seedInvitation succeeded id=[0-9A-F-]{36} title=Kovalt E2E Smoke Test");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(std::regex_match(first.front(), succeeded)) << first.front();
    // The success line varies in nothing but the id, so unequal lines together with two stored
    // rows mean that a repeated seed makes a new invitation.
    EXPECT_NE(first, second);
    const auto invitations = storedInvitations();
    ASSERT_EQ(invitations.size(), 2u);
    for (const auto& invitation : invitations) {
        EXPECT_EQ(invitation->inviteeMemberID, "partner");
        EXPECT_EQ(invitation->creatorMemberID, "_alice");
        EXPECT_EQ(invitation->statusRawValue, "pending");
        // A successful upload clears this flag; the failed upload in the next test leaves it set.
        EXPECT_FALSE(invitation->needsCloudKitUpload);
        // The start is 900 seconds, or 15 minutes, after the clock's reading. Exact equality holds
        // because nothing advances the clock between the runs and this check.
        EXPECT_EQ(invitation->startDate, clock->now().addingSeconds(900));
    }
}

TEST_F(InvitationProbesTest, SeedingFindsOnlyTheExactTitleAndKeepsAFailedUploadForTheNextSync) {
    // The requested title differs from the seeded one in case alone, which is enough for the
    // lookup to fail before an invitation is stored.
    EXPECT_EQ(run({"-KovaltSeedInvitation", "-KovaltSeedInvitationTitle", "kovalt e2e smoke test"}),
              Lines{"KovaltDiag seedInvitation failed: no local event titled kovalt e2e smoke test"});
    EXPECT_TRUE(storedInvitations().empty());
    // The seed event is made even though the title lookup then fails.
    EXPECT_EQ(calendarAccess->eventsTitled("Kovalt E2E Smoke Test", clock->now()).size(), 1u);

    cloud.faults().inject(
        cloudkit::Fault(cloudkit::CloudOperation::modifyRecords, cloudkit::FaultKind::fail, 1,
                        cloudtest::cloudError(cloudkit::CloudErrorCode::permissionFailure, "no")));
    EXPECT_EQ(run({"-KovaltSeedInvitation"}),
              Lines{"KovaltDiag seedInvitation failed: <CKError 10 (permissionFailure): \"no\">"});
    const auto invitations = storedInvitations();
    // The run with the unknown title stored nothing, so this one row comes from the run whose
    // upload failed. Its flag is what lets a later sync pick it up again.
    ASSERT_EQ(invitations.size(), 1u);
    EXPECT_TRUE(invitations.front()->needsCloudKitUpload);
}

TEST_F(InvitationProbesTest, WithdrawingTakesOnlyTheUsersOwnOpenInvitation) {
    // One row passes both conditions, and each of the other two breaks exactly one: "partners" has
    // the wrong creator, "answered" the wrong status.
    storeInvitation("own", "_alice", "pending");
    storeInvitation("partners", "_ben", "pending");
    storeInvitation("answered", "_alice", "accepted");
    const struct {
        std::string id;
        std::string line;
    } cases[] = {
        {"missing", "KovaltDiag withdrawInvitation failed: no invitation id=missing"},
        {"partners", "KovaltDiag withdrawInvitation failed: not withdrawable id=partners status=pending "
                     "creator=_ben me=_alice"},
        {"answered", "KovaltDiag withdrawInvitation failed: not withdrawable id=answered status=accepted "
                     "creator=_alice me=_alice"},
        {"own", "KovaltDiag withdrawInvitation succeeded id=own"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run({"-KovaltWithdrawInvitation", c.id}), Lines{c.line});
    // Comparing two booleans checks both directions at once: "own" must be canceled, and the
    // refused rows must not be.
    for (const auto& invitation : storedInvitations())
        EXPECT_EQ(invitation->statusRawValue == "canceled", invitation->id == "own") << invitation->id;
}

TEST_F(InvitationProbesTest, AcceptingTakesTheFirstPendingInvitationOfSomeoneElse) {
    // A pending invitation the user created is no candidate for acceptance, hence none-pending
    // despite a stored row.
    storeInvitation("own", "_alice", "pending");
    EXPECT_EQ(run({"-KovaltAcceptInvitation"}), Lines{"KovaltDiag acceptInvitation none-pending"});
    // The unknown status "someday" counts as pending here: "first" is taken although "second"
    // carries the literal status. Both have the same creation time.
    storeInvitation("first", "_ben", "someday");
    storeInvitation("second", "_ben", "pending");
    // Without Ben's share the answer cannot be uploaded; the acceptance stays stored.
    EXPECT_EQ(
        run({"-KovaltAcceptInvitation"}),
        Lines{"KovaltDiag acceptInvitation failed: <CKError 11 (unknownItem): \"No accepted CloudKit share "
              "contains invitation first.\">"});
    for (const auto& invitation : storedInvitations())
        EXPECT_EQ(invitation->statusRawValue == "accepted", invitation->id == "first") << invitation->id;
    EXPECT_EQ(calendarAccess->eventsTitled("Walk", clock->now()).size(), 1u) << "the event stays either way";
}

TEST_F(InvitationProbesTest, TheListIsEveryInvitationByCreationTimeWithItsStoredStatus) {
    EXPECT_EQ(run({"-KovaltProbeInvitations"}), Lines{"KovaltDiag invitations count=0 entries=[]"});
    // The later row is inserted first, so the expected order (now - 60 before now + 60) can't come
    // from insertion order. The unknown status is printed as stored, not as the pending it is
    // treated as elsewhere.
    storeInvitation("late", "_alice", "pending", 60);
    storeInvitation("early", "_ben", "someday", -60);
    EXPECT_EQ(run({"-KovaltProbeInvitations"}),
              Lines{"KovaltDiag invitations count=2 entries=[early:someday,late:pending]"});
}

} // namespace
} // namespace tandri
