/*
 * Runs requests to join a share from the asking user to the owner's answer, and pins down the ids,
 * return values and log lines on the way. The first tests need no cloud: they build requesters and
 * shares by hand and check how an id is derived and looked up again. The fixture tests work on a
 * local cloud, where the owner must share the zone first, because the URL from that step is what
 * the others ask with. Faults are injected just before the call meant to meet them, and checks on
 * the last log line must run before another operation logs.
 */
#include "Tandri/Sharing/ShareAccessRequests.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Cloud/CloudKitSharingError.h"
#include "Tandri/Sharing/OutgoingShareAccessState.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Sharing/InviteOnlyShareFixture.h"

#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;
using cloudkit::PersonNameComponents;
using cloudkit::ShareParticipantPermission;
using cloudkit::UserLookupInfo;
using PlatformRequester = cloudkit::ShareAccessRequester;

// The address goes into the lookup info and the name into the identity, while both record names
// stay empty. A requester built here therefore has no record name to serve as its id and gets a
// digest id.
PlatformRequester withEmail(const std::string& address, std::optional<PersonNameComponents> name = {}) {
    return {UserLookupInfo{address, std::nullopt, std::nullopt}, {std::nullopt, {}, std::move(name)}};
}

// The share is built in memory and not saved, so the requesters waiting on it are just those
// passed in, in that order.
cloudkit::Record shareWaitedOnBy(std::vector<PlatformRequester> requesters) {
    auto share =
        cloudkit::Record::makeShare(cloudkit::Record("CoupleSpace", {"couple-space-root", {"CoupleSpace"}}));
    share.share().setRequesters(std::move(requesters));
    return share;
}

// Keeps the order of shareAccessRequesters. The tests rely on this when they take index 0 for the
// first requester they passed in and index 1 for the second.
std::vector<std::string> idsOf(const cloudkit::Record& share) {
    std::vector<std::string> ids;
    for (const auto& [requester, fromCloud] : shareAccessRequesters(share))
        ids.push_back(requester.id);
    return ids;
}

// The rows run from the strongest source of an id to none. A record name in the lookup info wins
// over the identity's, so "_dave" is used and "_other" ignored; then comes the identity's record
// name; failing both, the id is a digest.
TEST(ShareAccessRequesterTest, EachRequesterIsNamedByWhatTheCloudTellsOfThem) {
    const PersonNameComponents wei{"Wei", std::nullopt, "Zhang", std::nullopt};
    const auto recordName = [](const char* name) { return UserLookupInfo{std::nullopt, std::nullopt, name}; };
    // A null id stands for a digest id.
    const struct {
        const char* name;
        PlatformRequester requester;
        // A usable record name becomes the id unchanged, with its padding: " _dave " is not
        // trimmed. Only a blank one such as " \n" falls back to a digest.
        const char* id;
        // Filled from the record name even where the id is a digest: the blank row still expects "
        // \n" here.
        std::optional<std::string> userRecordID;
        std::optional<std::string> displayName;
        // Tells which facts are present without giving their values. A blank record name still
        // counts as present.
        const char* presence;
    } cases[] = {
        {"record name",
         {recordName("_dave"), {"_other", {}, wei}},
         "_dave",
         "_dave",
         "Wei Zhang",
         "name=true email=false phone=false userRecordID=true"},
        {"identity's record name",
         {{}, {"_erin", {}, std::nullopt}},
         "_erin",
         "_erin",
         std::nullopt,
         "name=false email=false phone=false userRecordID=true"},
        {"padded record name",
         {recordName(" _dave "), {}},
         " _dave ",
         " _dave ",
         std::nullopt,
         "name=false email=false phone=false userRecordID=true"},
        {"blank record name",
         {recordName(" \n"), {}},
         nullptr,
         " \n",
         std::nullopt,
         "name=false email=false phone=false userRecordID=true"},
        {"e-mail", withEmail("dave@example.com"), nullptr, std::nullopt, std::nullopt,
         "name=false email=true phone=false userRecordID=false"},
        {"identity's phone",
         {{}, {std::nullopt, UserLookupInfo{std::nullopt, "+8613800000000", std::nullopt}, std::nullopt}},
         nullptr,
         std::nullopt,
         std::nullopt,
         "name=false email=false phone=true userRecordID=false"},
        {"name only",
         {{}, {std::nullopt, {}, wei}},
         nullptr,
         std::nullopt,
         "Wei Zhang",
         "name=true email=false phone=false userRecordID=false"},
        {"nothing",
         {},
         nullptr,
         std::nullopt,
         std::nullopt,
         "name=false email=false phone=false userRecordID=false"},
    };
    for (const auto& row : cases) {
        const auto made = makeShareAccessRequester(row.requester);
        EXPECT_EQ(made.userRecordID, row.userRecordID) << row.name;
        EXPECT_EQ(made.displayName, row.displayName) << row.name;
        EXPECT_EQ(identityPresenceText(identityPresenceOf(row.requester)), row.presence) << row.name;
        // A digest id is "requester-", 10 characters, followed by 16 more, which makes the 26
        // checked below.
        if (row.id)
            EXPECT_EQ(made.id, row.id) << row.name;
        else
            EXPECT_TRUE(made.id.starts_with("requester-") && made.id.size() == 26)
                << row.name << ": " << made.id;
        // Converting the same requester again must give the same id. An id from a counter or a
        // random source would fail here, and an id handed out in one listing could not be found in
        // the next.
        EXPECT_EQ(makeShareAccessRequester(row.requester).id, made.id) << row.name << ": stable";
    }
    // Different addresses must give different ids, or approving one person could pick another.
    EXPECT_NE(makeShareAccessRequester(withEmail("a@example.com")).id,
              makeShareAccessRequester(withEmail("b@example.com")).id);
    EXPECT_NE(makeShareAccessRequester(withEmail("a@example.com")).id,
              makeShareAccessRequester(withEmail("a@example.com", wei)).id)
        << "the name counts too";
}

// Ids must not depend on the position in the list. The second requester moves from index 1 to
// index 0 when the first leaves, yet has to keep its id; otherwise an owner looking at an old list
// could let in the wrong person.
TEST(ShareAccessRequesterTest, AnIdStillNamesItsRequesterAfterSomeoneAheadLeft) {
    const auto first = withEmail("first@example.com");
    const auto second = withEmail("second@example.com");
    const auto before = idsOf(shareWaitedOnBy({first, second}));
    const auto after = shareWaitedOnBy({second});

    EXPECT_EQ(idsOf(after), std::vector<std::string>{before[1]});
    // The lookup gives back the platform's requester, equal to the one put in, and not the
    // converted form that the listing holds.
    EXPECT_EQ(findShareAccessRequester(after, before[1]), second);
    EXPECT_EQ(findShareAccessRequester(after, before[0]), std::nullopt) << "the first one left";
}

// A requester without any facts is still listed and has an id, but that id finds nobody. Equal
// input gives equal ids, so two such requesters could not be told apart.
TEST(ShareAccessRequesterTest, ARequesterTheCloudTellsNothingOfMatchesNoId) {
    const auto share = shareWaitedOnBy({PlatformRequester{}, withEmail("dave@example.com")});
    const auto ids = idsOf(share);
    EXPECT_EQ(findShareAccessRequester(share, ids[0]), std::nullopt);
    EXPECT_EQ(findShareAccessRequester(share, ids[1]), withEmail("dave@example.com"));
    // Has the prefix of a digest id but belongs to nobody on the share, so it is simply not found.
    EXPECT_EQ(findShareAccessRequester(share, "requester-0"), std::nullopt);
}

TEST(OutgoingShareAccessStateTest, TheSummaryLineHasTheSixPartsAndNoSpaceInAParticipantLine) {
    // The nullopt stands for access requests that cannot be told and prints as "unavailable",
    // which is distinct from false in the second state below.
    OutgoingShareAccessState empty{"Share-1", ShareParticipantPermission::none, std::nullopt, false, {}, {}};
    EXPECT_EQ(empty.summaryLine(),
              "share=Share-1 publicPermission=1 allowsAccessRequests=unavailable url=false "
              "participants=[] count=0 requesters=[]");

    cloudkit::ShareParticipant owner;
    owner.role = cloudkit::ShareParticipantRole::owner;
    owner.acceptanceStatus = cloudkit::ShareParticipantAcceptanceStatus::accepted;
    owner.permission = ShareParticipantPermission::readWrite;
    owner.userIdentity.userRecordName = "_alice";
    // Role and permission are left at their defaults, which the expected line shows as role=3 and
    // permission=2.
    cloudkit::ShareParticipant approved;
    approved.acceptanceStatus = cloudkit::ShareParticipantAcceptanceStatus::pending;
    approved.isApprovedRequester = true;
    const OutgoingShareAccessState state{
        "Share-2",
        ShareParticipantPermission::readWrite,
        false,
        true,
        {shareParticipantLine(owner), shareParticipantLine(approved)},
        {identityPresenceOf(withEmail("a@example.com")), identityPresenceOf({})}};
    // Entries in both lists are separated by "; ". Inside a participant the fields are joined by
    // commas without spaces, while the facts of a requester are separated by spaces. The second
    // requester is an empty identity and still takes up an entry.
    EXPECT_EQ(state.summaryLine(),
              "share=Share-2 publicPermission=3 allowsAccessRequests=false url=true "
              "participants=[role=1,acceptance=2,permission=3,approvedRequester=false,userRecordID=true; "
              "role=3,acceptance=1,permission=2,approvedRequester=true,userRecordID=false] count=2 "
              "requesters=[name=false email=true phone=false userRecordID=false; "
              "name=false email=false phone=false userRecordID=false]");
}

class ShareAccessRequestsTest : public InviteOnlyShareFixture {
protected:
    // The line break in the family name is deliberate: the display name must keep it, while no log
    // line may contain one.
    OtherUser carol = otherUser({.userRecordName = "_carol",
                                 .nameComponents = PersonNameComponents{"Carol", std::nullopt, "Chen\nX", {}},
                                 .emailAddress = "carol@example.com"});
    // Has neither name nor e-mail, so the record name alone identifies this user.
    OtherUser dave = otherUser({.userRecordName = "_dave"});
};

// Follows one request through its whole life: asked, listed, summarised, approved. It then shows
// that approving a single requester is closed once somebody has joined.
TEST_F(ShareAccessRequestsTest, AThirdUserAsksToJoinAndTheOwnerLetsThemIn) {
    const auto url = shareOwnZone();
    // An empty list and nullopt mean different things. Empty says that the share takes requests
    // and nobody waits; nullopt says that there is nothing to ask for, as after someone has
    // joined.
    EXPECT_EQ(pendingShareAccessRequesters(*service), std::vector<ShareAccessRequester>{})
        << "the share takes requests; nobody waits";

    requestShareAccess(*carol.service, url);
    const auto asked = logLinesStartingWith("requestShareAccess");
    // A successful request logs three lines. The elapsed time varies between runs, so only the
    // text around it is compared.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "requestShareAccess begin");
    EXPECT_EQ(asked[1], "requestShareAccess perShare succeeded");
    EXPECT_TRUE(asked[2].starts_with("requestShareAccess finished elapsed=") && asked[2].ends_with("ms"))
        << asked[2];

    // The first two values agree because a usable record name serves as both the id and the user
    // record ID.
    const ShareAccessRequester expected{"_carol", "_carol", "Carol Chen\nX", "carol@example.com"};
    EXPECT_EQ(pendingShareAccessRequesters(*service), std::vector<ShareAccessRequester>{expected});
    EXPECT_EQ(logLines().back(), "pendingShareAccessRequesters count=1");
    // The URL appears in the summary only as url=true, and the requester only as facts present or
    // absent, so neither the link nor Carol's name and address get into the log.
    const auto state = outgoingShareAccessState(*service);
    ASSERT_TRUE(state);
    EXPECT_EQ(logLines().back(),
              "outgoingShareAccessState share=" + shareRecordName +
                  " publicPermission=1 allowsAccessRequests=true url=true "
                  "participants=[role=1,acceptance=2,permission=3,approvedRequester=false,userRecordID=true] "
                  "count=1 requesters=[name=true email=true phone=false userRecordID=true]");

    EXPECT_TRUE(approveRequester(*service, "_carol"));
    EXPECT_EQ(logLines().back(), "approveRequester succeeded userRecordID=true");
    // The approval alone gives Carol access to Alice's zone; she takes no further step here.
    EXPECT_EQ(carol.sharedZoneOwners(), std::vector<std::string>{"_alice"});
    const auto participants = storedShare().share().participants();
    // Index 0 is the owner, who was the sole participant before, so the newly added Carol is at
    // index 1.
    ASSERT_EQ(participants.size(), 2u);
    EXPECT_EQ(participants[1].permission, ShareParticipantPermission::readWrite);
    EXPECT_TRUE(participants[1].isApprovedRequester);

    EXPECT_EQ(pendingShareAccessRequesters(*service), std::nullopt) << "someone joined";
    // Dave's request still reaches the cloud, since asking does not depend on who has joined. It
    // is the owner's side that turns the approval down, returning false instead of throwing.
    askToJoin(dave, url);
    EXPECT_FALSE(approveRequester(*service, "_dave"));
    EXPECT_EQ(logLines().back(), "approveRequester skipped; someone already joined");
    EXPECT_EQ(dave.sharedZoneOwners(), std::vector<std::string>{});
    // Covers the log of the whole test, including the steps during which Carol's name with its
    // line break was handled.
    for (const auto& line : logLines())
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

// With two people waiting, removing one must leave the other in place. An id that matches nobody
// is no error, neither when approving nor when denying.
TEST_F(ShareAccessRequestsTest, TheOwnerTurnsARequesterAwayAndUnknownIdsChangeNothing) {
    const auto url = shareOwnZone();
    askToJoin(carol, url);
    askToJoin(dave, url);

    EXPECT_FALSE(approveRequester(*service, "requester-0"));
    EXPECT_EQ(logLines().back(), "approveRequester skipped; requester no longer waiting");
    // Unlike an approval, which logs that it was skipped, denying an unknown id writes no line at
    // all.
    denyRequester(*service, "_nobody");
    EXPECT_TRUE(logLinesStartingWith("denyRequester").empty()) << "silent";

    denyRequester(*service, "_carol");
    EXPECT_EQ(logLines().back(), "denyRequester succeeded");
    const auto waiting = pendingShareAccessRequesters(*service);
    ASSERT_TRUE(waiting);
    ASSERT_EQ(waiting->size(), 1u);
    EXPECT_EQ(waiting->front().id, "_dave");
    EXPECT_EQ(carol.sharedZoneOwners(), std::vector<std::string>{});
    // A denied requester is gone from the share, so approving the same id afterwards has the same
    // outcome as for an unknown id.
    EXPECT_FALSE(approveRequester(*service, "_carol"));
}

TEST_F(ShareAccessRequestsTest, OnlyAnInviteOnlyShareOfTheOwnTakesRequests) {
    // Before anything is shared, the listing and the state give nullopt and approving everyone
    // gives 0; none of them throws.
    EXPECT_EQ(pendingShareAccessRequesters(*service), std::nullopt);
    EXPECT_EQ(outgoingShareAccessState(*service), std::nullopt);
    EXPECT_EQ(logLines().back(), "outgoingShareAccessState skipped; share missing");
    EXPECT_EQ(approveShareRequesters(*service), 0);
    EXPECT_EQ(logLines().back(), "approveShareRequesters skipped; share missing");

    const auto url = shareOwnZone(ShareParticipantPermission::readWrite);
    EXPECT_EQ(pendingShareAccessRequesters(*service), std::nullopt) << "a link share";
    // A link share is refused by the cloud as well: the request throws, so the nullopt above is
    // not merely the owner's view.
    const auto refused = thrownBy<CloudError>([&] { requestShareAccess(*carol.service, url); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), CloudErrorCode::permissionFailure);
}

TEST_F(ShareAccessRequestsTest, ARefusedRequestThrowsTheErrorOfItsURL) {
    const auto url = shareOwnZone();
    // The text after the last slash identifies the share. It is searched for in the log below, so
    // a URL written out in full would be caught.
    const std::string token = url.substr(url.rfind('/') + 1);
    const struct {
        const char* name;
        std::function<void()> request;
        CloudErrorCode expected;
        // True when the cloud answers the call but reports an error for this URL; false when the
        // call as a whole fails and no answer per share exists.
        bool perShare;
    } cases[] = {
        {"unknown share", [&] { requestShareAccess(*carol.service, url.substr(0, url.size() - 4) + "zzzz"); },
         CloudErrorCode::unknownItem, true},
        {"the owner asks", [&] { requestShareAccess(*service, url); }, CloudErrorCode::invalidArguments,
         true},
        {"item fault",
         [&] {
             faults().inject({CloudOperation::requestShareAccess, FaultKind::failFirstItem, 1,
                              cloudError(CloudErrorCode::zoneBusy)});
             requestShareAccess(*carol.service, url);
         },
         CloudErrorCode::zoneBusy, true},
        {"whole call fails",
         [&] {
             faults().inject({CloudOperation::requestShareAccess, FaultKind::fail, 1,
                              cloudError(CloudErrorCode::networkFailure)});
             requestShareAccess(*carol.service, url);
         },
         CloudErrorCode::networkFailure, false},
    };
    for (const auto& row : cases) {
        // Cleared for each row, since the counts below would otherwise include lines of the rows
        // before.
        log->clear();
        const auto error = thrownBy<CloudError>(row.request);
        ASSERT_TRUE(error) << row.name;
        EXPECT_EQ(error->code(), row.expected) << row.name;
        const auto perShare =
            logLinesStartingWith("requestShareAccess perShare failed error=domain=CKErrorDomain | code=" +
                                 std::to_string(static_cast<int>(row.expected)));
        EXPECT_EQ(perShare.size(), row.perShare ? 1u : 0u) << row.name;
        // For an error of a single share, the logged error of the whole call is code 2, CloudKit's
        // partial failure, while the caller gets the error of the URL itself. For the zoneBusy
        // row, the log shows code=2 and the thrown error has zoneBusy. When the whole call fails,
        // the logged and the thrown error are both networkFailure, code 4.
        const auto failed =
            logLinesStartingWith("requestShareAccess failed error=domain=CKErrorDomain | code=");
        ASSERT_EQ(failed.size(), 1u) << row.name;
        EXPECT_TRUE(failed[0].starts_with(
            row.perShare ? "requestShareAccess failed error=domain=CKErrorDomain | code=2 "
                         : "requestShareAccess failed error=domain=CKErrorDomain | code=4 "))
            << failed[0];
        // The elapsed line is written even though the request throws.
        EXPECT_EQ(logLinesStartingWith("requestShareAccess finished elapsed=").size(), 1u) << row.name;
        for (const auto& line : logLines())
            EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
}

// One requester who cannot be looked up must not keep the rest out. Three ask and Carol's lookup
// fails, so two are added.
TEST_F(ShareAccessRequestsTest, ApprovingEveryoneSkipsFailedLookupsAndSavesOnce) {
    const auto url = shareOwnZone();
    const auto erin = otherUser({.userRecordName = "_erin"});
    askToJoin(carol, url);
    askToJoin(dave, url);
    askToJoin(erin, url);
    // Fails one lookup call, and in it the first requester only. Carol asked first, so she is the
    // one hit, and the next approval can succeed for her.
    faults().inject({CloudOperation::fetchShareParticipants, FaultKind::failFirstItem, 1,
                     cloudError(CloudErrorCode::unknownItem)});

    EXPECT_EQ(approveShareRequesters(*service), 2);
    EXPECT_EQ(logLinesStartingWith("approveShareRequesters begin requesters=3").size(), 1u);
    EXPECT_EQ(
        logLinesStartingWith("approveShareRequesters lookup failed error=domain=CKErrorDomain | code=11")
            .size(),
        1u);
    EXPECT_EQ(logLines().back(), "approveShareRequesters succeeded added=2");
    EXPECT_EQ(carol.sharedZoneOwners(), std::vector<std::string>{});
    EXPECT_EQ(dave.sharedZoneOwners(), std::vector<std::string>{"_alice"});
    EXPECT_EQ(erin.sharedZoneOwners(), std::vector<std::string>{"_alice"});

    // Carol's request was left waiting, so a second run picks her up. Approving everyone does not
    // stop because others have joined, as approveRequester does.
    EXPECT_EQ(approveShareRequesters(*service), 1) << "whoever joined before, Carol is let in too";
    EXPECT_EQ(carol.sharedZoneOwners(), std::vector<std::string>{"_alice"});
    // With nobody waiting, the run ends after its begin line and logs no success.
    EXPECT_EQ(approveShareRequesters(*service), 0);
    EXPECT_EQ(logLines().back(), "approveShareRequesters begin requesters=0");
}

// Three ways an approval can fail, each ending in an exception. None of them uses up the request,
// which the approval at the end proves.
TEST_F(ShareAccessRequestsTest, ALookUpWithoutAnswerIsRequesterLookupFailedAndAFailedOneItsError) {
    askToJoin(carol, shareOwnZone());
    // The lookup succeeds but leaves Carol out of its answer. There is no cloud error to pass on,
    // so the sharing error of this program is thrown.
    faults().inject({CloudOperation::fetchShareParticipants, FaultKind::dropFirstItem});
    const auto missing = thrownBy<CloudKitSharingError>([&] { approveRequester(*service, "_carol"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code(), CloudKitSharingErrorCode::requesterLookupFailed);
    EXPECT_EQ(logLines().back(), "approveRequester lookup returned nothing");

    faults().inject({CloudOperation::fetchShareParticipants, FaultKind::failFirstItem, 1,
                     cloudError(CloudErrorCode::unknownItem)});
    const auto failed = thrownBy<CloudError>([&] { approveRequester(*service, "_carol"); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code(), CloudErrorCode::unknownItem);

    // Now the lookup works and the save after it fails. The cloud's error reaches the caller, and
    // the log names the save as the step that failed.
    faults().inject(
        {CloudOperation::modifyRecords, FaultKind::fail, 1, cloudError(CloudErrorCode::zoneBusy)});
    EXPECT_TRUE(thrownBy<CloudError>([&] { approveRequester(*service, "_carol"); }));
    EXPECT_TRUE(
        logLines().back().starts_with("approveRequester save failed error=domain=CKErrorDomain | code=23"))
        << logLines().back();
    EXPECT_EQ(carol.sharedZoneOwners(), std::vector<std::string>{});
    EXPECT_TRUE(approveRequester(*service, "_carol")) << "still waiting after the failures";
}

} // namespace
} // namespace tandri::cloudtest
