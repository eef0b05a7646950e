/*
 * Checks how locally held invitations and access requests are reconciled with calendar events and
 * with the copies from the cloud. The cancelling function writes to the invitations through their
 * shared pointers, and it both takes and returns a set of seen ids, so each run can work from the
 * set of the run before. The remaining functions are checked by which items they return. Member
 * ids are compared exactly throughout, and a status that names no case is read as pending.
 */
#include "Tandri/Model/InvitationAndRequestReconciliation.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using platform::Date;
using tandri::test_support::idsOf;
using tandri::test_support::invitation;
using tandri::test_support::request;

namespace {

using Ids = std::vector<std::string>;
using Seen = std::set<std::string>;

// Callable passed to the code under test as its event lookup. It goes by invitation id alone, so a
// test decides which events exist by listing ids, and a default-constructed one reports every
// event as gone.
struct LocalEvents {
    std::set<std::string> existing; // invitation ids whose calendar event exists
    bool operator()(const tandri::EventInvitation& invitation) const {
        return existing.contains(invitation.id);
    }
};

} // namespace

TEST(InvitationAndRequestReconciliationTest, CancelsAcceptedInvitationsWhoseSeenEventIsGone) {
    const Date now{777};
    // Cancelling needs three things together: status "accepted", no event, and the id in the
    // previous set. The "never seen here" row differs from "seen event gone" in the last one alone
    // and stays accepted, because an event that was never observed cannot be said to have been
    // deleted. The new set takes in accepted invitations whose event exists, so the declined row
    // is left out although its event is there.
    struct Case {
        const char* name;
        const char* status;
        bool eventExists;
        bool seenBefore;
        const char* newStatus;
        bool inNewSet;
    } cases[] = {
        {"event exists", "accepted", true, false, "accepted", true},
        {"event exists, seen", "accepted", true, true, "accepted", true},
        {"seen event gone", "accepted", false, true, "canceled", false},
        {"never seen here", "accepted", false, false, "accepted", false},
        {"pending", "pending", false, true, "pending", false},
        {"unparseable", "Accepted", false, true, "Accepted", false},
        {"declined", "declined", true, true, "declined", false},
    };
    for (const auto& c : cases) {
        // Built anew for each case, since the call changes the status and date of the object it is
        // given.
        auto subject = invitation("I", "_B", c.status);
        subject->updatedAt = Date{1};
        // The id "old" belongs to no invitation in the input. The exact comparison of the returned
        // set below therefore also shows that such ids are dropped and not carried over.
        const Seen previous = c.seenBefore ? Seen{"I", "old"} : Seen{"old"};
        const LocalEvents events{c.eventExists ? std::set<std::string>{"I"} : std::set<std::string>{}};
        const auto result =
            tandri::cancelAcceptedInvitationsWithDeletedLocalEvents({subject}, previous, true, now, events);
        // One row expects a change: "seen event gone" moves updatedAt from Date{1} to now,
        // Date{777}, and returns "I". In the other rows the date must stay at Date{1} and the
        // returned list must be empty.
        const bool cancelled = std::string(c.newStatus) == "canceled";
        EXPECT_EQ(subject->statusRawValue, c.newStatus) << c.name;
        EXPECT_EQ(subject->updatedAt, cancelled ? now : Date{1}) << c.name;
        // A cancellation made here does not raise the upload flag, unlike
        // InvitationService::cancel, which sets it.
        EXPECT_FALSE(subject->needsCloudKitUpload) << c.name;
        EXPECT_EQ(idsOf(result.cancelled), cancelled ? Ids{"I"} : Ids{}) << c.name;
        EXPECT_EQ(result.seenInvitationIDs, c.inNewSet ? Seen{"I"} : Seen{}) << c.name;
    }
}

TEST(InvitationAndRequestReconciliationTest, WithoutFullAccessNothingChangesAndTheSetIsKept) {
    auto accepted = invitation("I", "_B", "accepted");
    const Seen previous{"I", "J"};
    // The same invitation, previous id and missing event would lead to a cancellation if the third
    // argument were true. With false, the lookup's answer must not count as a deletion, and the
    // previous set comes back whole, including "J", which has no invitation here.
    const auto result = tandri::cancelAcceptedInvitationsWithDeletedLocalEvents({accepted}, previous, false,
                                                                                Date{9}, LocalEvents{});
    EXPECT_TRUE(result.cancelled.empty());
    EXPECT_EQ(result.seenInvitationIDs, previous);
    EXPECT_EQ(accepted->statusRawValue, "accepted");

    // With access but no invitations, the new set is built from nothing and comes back empty.
    // Keeping the previous set is tied to the missing access, not to having nothing to do.
    const auto empty =
        tandri::cancelAcceptedInvitationsWithDeletedLocalEvents({}, previous, true, Date{9}, LocalEvents{});
    EXPECT_TRUE(empty.cancelled.empty());
    EXPECT_TRUE(empty.seenInvitationIDs.empty());
}

TEST(InvitationAndRequestReconciliationTest, CancellationsComeInInputOrderAndHappenOnce) {
    const std::vector invitations{invitation("B", "_B", "accepted"), invitation("A", "_B", "accepted"),
                                  invitation("C", "_B", "accepted")};
    // "B" stands before "A" in the input, so the expected result {"B", "A"} tells input order from
    // id order. "C" still has its event and is the one id left in the new set.
    const auto first = tandri::cancelAcceptedInvitationsWithDeletedLocalEvents(
        invitations, Seen{"A", "B", "C"}, true, Date{5}, LocalEvents{{"C"}});
    EXPECT_EQ(idsOf(first.cancelled), (Ids{"B", "A"}));
    EXPECT_EQ(first.seenInvitationIDs, Seen{"C"});
    // The vector is const but holds shared pointers, so "A" and "B" are already canceled from the
    // first call. Passing the old set again shows that their status alone prevents a second
    // cancellation.
    const auto second = tandri::cancelAcceptedInvitationsWithDeletedLocalEvents(
        invitations, Seen{"A", "B", "C"}, true, Date{6}, LocalEvents{{"C"}});
    EXPECT_TRUE(second.cancelled.empty());
}

TEST(InvitationAndRequestReconciliationTest, RequestsAnsweredLocallyThatTheCloudShowsUnanswered) {
    // Leaves as parameters just what the cases vary. By default the owner is "_A", the member id
    // passed to the call below, and there is no source.
    const auto asked = [](std::string id, std::string status,
                          std::optional<std::string> source = std::nullopt, std::string owner = "_A") {
        return request(std::move(id), "_B", std::move(owner), Date{0}, Date{1}, std::move(status),
                       std::move(source));
    };
    // A request is returned when it is answered locally, belongs to "_A", lies in the owner's own
    // zone and has no answered cloud copy. A missing or unknown source counts as the own zone.
    // Reading unknown statuses as pending works both ways: cloud "Approved" leaves the local
    // answer unsynced, while local "APPROVED" is no answer at all. Among cloud copies with the
    // same id the first decides, so {pending, approved} returns the request and {approved,
    // pending} does not.
    struct Case {
        const char* name;
        std::shared_ptr<tandri::CalendarAccessRequest> local;
        std::vector<std::shared_ptr<tandri::CalendarAccessRequest>> cloud;
        bool returned;
    } cases[] = {
        {"cloud still pending", asked("R", "approved"), {asked("R", "pending")}, true},
        {"cloud status names no case", asked("R", "declined"), {asked("R", "Approved")}, true},
        {"no cloud copy", asked("R", "approved", "privateOwnerZone"), {}, true},
        {"unknown source is the own zone", asked("R", "approved", "zone?"), {}, true},
        {"cloud already answered", asked("R", "approved"), {asked("R", "declined")}, false},
        {"first cloud copy wins",
         asked("R", "approved"),
         {asked("R", "pending"), asked("R", "approved")},
         true},
        {"first cloud copy wins, answered",
         asked("R", "approved"),
         {asked("R", "approved"), asked("R", "pending")},
         false},
        {"local still pending", asked("R", "pending"), {}, false},
        {"local status names no case", asked("R", "APPROVED"), {}, false},
        {"local outgoing", asked("R", "approved", "localOutgoing"), {}, false},
        {"accepted shared zone", asked("R", "approved", "acceptedSharedZone"), {}, false},
        {"another owner", asked("R", "approved", std::nullopt, "_C"), {}, false},
        {"owner padded", asked("R", "approved", std::nullopt, " _A"), {}, false},
    };
    for (const auto& c : cases) {
        // Each call gets a single local request, so a size of 1 or 0 is enough to tell whether it
        // was returned.
        EXPECT_EQ(tandri::requestsWithUnsyncedAnswers({c.local}, c.cloud, "_A").size(), c.returned ? 1u : 0u)
            << c.name;
    }
}

TEST(InvitationAndRequestReconciliationTest, ReceivedInvitationsAnsweredLocallyWhileTheCloudCopyIsPending) {
    // Unlike requests, an invitation without a cloud copy is not returned; there must be a copy
    // that still reads as pending. Invitations created by the member are left out, as they are not
    // received ones. The creator " _A" with its leading space is not "_A", so that invitation
    // counts as received.
    struct Case {
        const char* name;
        std::shared_ptr<tandri::EventInvitation> local;
        std::vector<std::shared_ptr<tandri::EventInvitation>> cloud;
        bool returned;
    } cases[] = {
        {"declined, cloud pending",
         invitation("I", "_B", "declined"),
         {invitation("I", "_B", "pending")},
         true},
        {"accepted, cloud unparseable", invitation("I", "_B", "accepted"), {invitation("I", "_B", "")}, true},
        {"canceled, cloud pending",
         invitation("I", "_B", "canceled"),
         {invitation("I", "_B", "pending")},
         true},
        {"no cloud copy", invitation("I", "_B", "declined"), {}, false},
        {"cloud already declined",
         invitation("I", "_B", "declined"),
         {invitation("I", "_B", "declined")},
         false},
        {"first cloud copy pending",
         invitation("I", "_B", "accepted"),
         {invitation("I", "_B", "pending"), invitation("I", "_B", "accepted")},
         true},
        {"still pending locally",
         invitation("I", "_B", "pending"),
         {invitation("I", "_B", "pending")},
         false},
        {"created by the member",
         invitation("I", "_A", "canceled"),
         {invitation("I", "_A", "pending")},
         false},
        {"creator padded is someone else",
         invitation("I", " _A", "declined"),
         {invitation("I", "_A", "pending")},
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::invitationsWithUnsyncedResponses({c.local}, c.cloud, "_A").size(),
                  c.returned ? 1u : 0u)
            << c.name;
    }
}

TEST(InvitationAndRequestReconciliationTest, InvitationsNeedingUploadAreTheCreatorsFlaggedOnes) {
    auto flagged = invitation("F", "_A", "canceled");
    flagged->needsCloudKitUpload = true;
    auto flaggedOther = invitation("O", "_B", "canceled");
    flaggedOther->needsCloudKitUpload = true;
    // The trailing space makes this creator a different id from "_A", so the raised flag is not
    // enough.
    auto padded = invitation("P", "_A ", "canceled");
    padded->needsCloudKitUpload = true;
    auto flaggedLater = invitation("L", "_A", "pending");
    flaggedLater->needsCloudKitUpload = true;
    const auto unflagged = invitation("U", "_A", "pending");
    // Of the input L, O, U, P, F, the entries O and P fail on the creator and U on the flag. The
    // result keeps the input order, L before F, and the status plays no part: L is pending and F
    // is canceled.
    EXPECT_EQ(idsOf(tandri::invitationsNeedingUpload({flaggedLater, flaggedOther, unflagged, padded, flagged},
                                                     "_A")),
              (Ids{"L", "F"}));
}
