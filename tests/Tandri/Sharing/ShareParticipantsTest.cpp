/*
 * Checks how the people on a share become identifiers, and how an owner's share is listed and
 * pruned. The first two tests need no service: they pass participants built in memory straight to
 * the functions under test. The later ones use a simulated cloud, in which Alice's share must be
 * prepared before others can join it from their own containers. They judge the outcome by the
 * identifiers read back from the cloud and by log lines, so clearing the log marks where counting
 * starts.
 */
#include "Tandri/Sharing/ShareParticipants.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"

#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;
using cloudkit::ShareParticipant;
using Role = cloudkit::ShareParticipantRole;
using Status = cloudkit::ShareParticipantAcceptanceStatus;

// Sets just the three fields these tests vary; the other participant fields keep their defaults.
ShareParticipant participant(Role role, Status status, cloudkit::UserIdentity identity) {
    ShareParticipant participant;
    participant.role = role;
    participant.acceptanceStatus = status;
    participant.userIdentity = std::move(identity);
    return participant;
}

// With std::nullopt the participant has accepted but carries nothing to identify them by, which is
// how a nameless joiner is built below.
ShareParticipant accepted(std::optional<std::string> recordName) {
    return participant(Role::privateUser, Status::accepted, {.userRecordName = std::move(recordName)});
}

TEST(ShareParticipantIdentifierTest, RecordNameThenEmailThenPhoneThenName) {
    const cloudkit::PersonNameComponents annLee{.givenName = "Ann", .familyName = "Lee"};
    struct Case {
        const char* name;
        cloudkit::UserIdentity identity;
        std::optional<std::string> expected;
    } cases[] = {
        {"record name, trimmed",
         {.userRecordName = " _bob\n", .lookupInfo = {.emailAddress = "bob@example.com"}},
         "_bob"},
        {"blank record name gives way to the e-mail address",
         {.userRecordName = "  ", .lookupInfo = {.emailAddress = " bob@example.com ", .phoneNumber = "+1"}},
         "bob@example.com"},
        {"phone number",
         {.lookupInfo = {.emailAddress = "", .phoneNumber = "+41 79 000 00 00"}},
         "+41 79 000 00 00"},
        {"look-up record name alone is no identity",
         {.lookupInfo = {.userRecordName = "_bob"}},
         std::nullopt},
        {"name", {.nameComponents = annLee}, "Ann Lee"},
        {"CJK name",
         {.nameComponents = cloudkit::PersonNameComponents{.givenName = "小明", .familyName = "王"}},
         "王小明"},
        {"name with a line break inside",
         {.nameComponents = cloudkit::PersonNameComponents{.givenName = "Ann\nMarie"}},
         "Ann\nMarie"},
        {"blank name", {.nameComponents = cloudkit::PersonNameComponents{.givenName = " "}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    // The identity is all that varies here; role and acceptance stay fixed because they must not
    // matter to the identifier cases.
    for (const auto& c : cases)
        EXPECT_EQ(shareParticipantIdentifier(participant(Role::privateUser, Status::accepted, c.identity)),
                  c.expected)
            << c.name;
}

// Eight participants shrink to two identifiers. Alice has accepted but is the owner; Carol, Dave
// and Erin have not accepted; the nameless one yields no identifier. " _bob " and "_bob" become
// equal once trimmed, so Bob is listed once, at his first position. Frank shows that a public
// participant counts too, and that an e-mail address stands in for a missing record name.
TEST(AcceptedShareParticipantIDsTest, OnlyOthersWhoAcceptedEachOnceInOrder) {
    auto share = cloudkit::Record::makeShare(cloudkit::Record("CoupleSpace", {"couple-space-root", {}}));
    share.share().setParticipants({
        participant(Role::owner, Status::accepted, {.userRecordName = "_alice"}),
        accepted(" _bob "),
        participant(Role::privateUser, Status::pending, {.userRecordName = "_carol"}),
        participant(Role::privateUser, Status::removed, {.userRecordName = "_dave"}),
        participant(Role::publicUser, Status::unknown, {.userRecordName = "_erin"}),
        accepted(std::nullopt),
        participant(Role::publicUser, Status::accepted,
                    {.lookupInfo = {.emailAddress = "frank@example.com"}}),
        accepted("_bob"),
    });
    EXPECT_EQ(acceptedShareParticipantIDs(share), (std::vector<std::string>{"_bob", "frank@example.com"}));
}

// Alice's link share, which others join by opening its URL.
class OutgoingShareParticipantsTest : public CloudServiceFixture {
protected:
    // Must run before join(), which opens the share through the URL stored here.
    void prepare() { url = *prepareShare(*service, "_alice").share.share().url(); }
    // Gives the user an account and a container of their own, then accepts the share through
    // metadata fetched by URL, so the participant comes from a real acceptance instead of being
    // written into the share. A failed ASSERT leaves this helper but not the calling test, which
    // would go on without the participant.
    void join(const std::string& user) {
        cloud.putUser(cloudkit::UserAccount{user});
        auto device = cloud.container("iCloud.app.tandri.Tandri", {user, user + "-phone"});
        const auto joined = device.acceptShares({*device.fetchShareMetadata(url)});
        ASSERT_FALSE(joined.overallError);
    }
    std::vector<std::string> participantIDs() { return fetchOutgoingShareParticipantIDs(*service, "_alice"); }
    // Counts successful record modifications since the log was last cleared, whichever records
    // they saved. Tests must therefore clear the log after their setup, or the setup's saves are
    // counted as well.
    std::size_t shareSaves() { return logLinesStartingWith("modifyRecords succeeded").size(); }

    std::string url;
};

TEST_F(OutgoingShareParticipantsTest, ListsWhoJoinedAndNothingWithoutAShare) {
    // An empty owner ID is no error: the look-up still runs, logs the ID as absent and ends with
    // an empty list because no share exists yet.
    EXPECT_TRUE(fetchOutgoingShareParticipantIDs(*service, "").empty());
    auto lines = logLinesStartingWith("fetchOutgoingShareParticipantIDs");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "fetchOutgoingShareParticipantIDs begin ownerMemberIDPresent=false");
    EXPECT_EQ(lines[1], "fetchOutgoingShareParticipantIDs skipped; share missing");
    EXPECT_TRUE(lines[2].starts_with("fetchOutgoingShareParticipantIDs finished elapsed="));

    prepare();
    join("_bob");
    // Drops the three lines of the first look-up and those of the setup, so that exactly three
    // lines are expected again.
    log->clear();
    EXPECT_EQ(participantIDs(), std::vector<std::string>{"_bob"});
    lines = logLinesStartingWith("fetchOutgoingShareParticipantIDs");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "fetchOutgoingShareParticipantIDs succeeded count=1");

    // One failing fetch is enough, as the permission error is passed on to the caller.
    faults().inject(
        {CloudOperation::fetchRecords, FaultKind::fail, 1, cloudError(CloudErrorCode::permissionFailure)});
    log->clear();
    EXPECT_THROW(participantIDs(), CloudError);
    // The closing line is written even when the look-up throws, so the log shows an end for a
    // failed run too.
    EXPECT_TRUE(logLines().back().starts_with("fetchOutgoingShareParticipantIDs finished elapsed="));
}

TEST_F(OutgoingShareParticipantsTest, RemovesAllButTheKeptParticipantAndSavesOnlyForARemoval) {
    prepare();
    join("_bob");
    join("_carol");
    log->clear();
    // The argument names the participant to keep. With Bob and Carol joined, keeping "_bob"
    // removes Carol alone, in a single save.
    removeOutgoingShareParticipants(*service, "_bob");
    EXPECT_EQ(participantIDs(), std::vector<std::string>{"_bob"});
    EXPECT_EQ(logLinesStartingWith("removeOutgoingShareParticipants removing participant="),
              std::vector<std::string>{"removeOutgoingShareParticipants removing participant=_carol"});
    EXPECT_EQ(shareSaves(), 1u);

    log->clear();
    // Bob is the only one left and is kept, so the share is unchanged and must not be written
    // again.
    removeOutgoingShareParticipants(*service, "_bob");
    EXPECT_EQ(shareSaves(), 0u) << "nothing to remove";

    // Without a participant to keep, everybody but the owner goes. The log still holds the
    // previous call, but that call removed and saved nothing, so the one removal and one save
    // counted below belong to this call.
    removeOutgoingShareParticipants(*service, std::nullopt);
    EXPECT_TRUE(participantIDs().empty());
    EXPECT_EQ(logLinesStartingWith("removeOutgoingShareParticipants removing participant="),
              std::vector<std::string>{"removeOutgoingShareParticipants removing participant=_bob"});
    EXPECT_EQ(shareSaves(), 1u);
}

TEST_F(OutgoingShareParticipantsTest, WithoutAShareThereIsNobodyToRemove) {
    // Makes a root that has no share, so the skip is caused by the missing share and not by a
    // missing root.
    service->ensureShareRoot("_alice");
    log->clear();
    removeOutgoingShareParticipants(*service, std::nullopt);
    // Comparing the whole log shows that nothing else was logged, in particular no save.
    EXPECT_EQ(logLines(), std::vector<std::string>{"removeOutgoingShareParticipants skipped; share missing"});
}

} // namespace
} // namespace tandri::cloudtest
