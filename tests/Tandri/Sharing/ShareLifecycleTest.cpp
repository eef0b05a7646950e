/*
 * Follows the owner's share from its root record to a form others can join: found or created,
 * upgraded to a link share where allowed, otherwise kept invite-only with access requests if the
 * cloud offers them. The fixture can also plant a share directly in the database, which gives the
 * tests a starting point that prepareShare did not make. Results are checked on the returned share
 * and on a freshly fetched copy, because the two may differ after a failed save. The log shows
 * which path was taken, so it is cleared before the step whose lines are counted.
 */
#include "Tandri/Sharing/ShareLifecycle.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/CloudKit/ShareURLMasking.h"
#include "Tandri/Cloud/CloudKitSharingError.h"
#include "Tandri/Sharing/ShareParticipants.h"
#include "Tandri/Sharing/ShareRootRecord.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"

#include <future>
#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;
using cloudkit::Record;
using Permission = cloudkit::ShareParticipantPermission;

// Alice's own zone and share, with the cloud's region rule and access-request
// offer as given; the device's access-request fact matches the cloud's.
class ShareLifecycleFixture : public CloudServiceFixture {
protected:
    // The configuration sets up the cloud, and the service is then told separately whether
    // requests are available. A test can change that second value later to act as an older system.
    explicit ShareLifecycleFixture(cloudkit::CloudConfiguration configuration = {})
        : CloudServiceFixture(configuration) {
        service->setAccessRequestsAvailable(configuration.offersAccessRequests);
    }

    cloudkit::RecordID rootID() const { return ShareRootRecord::recordID(service->zoneID()); }
    // Goes to the server on each call, so it shows what was really saved. It also writes to the
    // log, so checks on the last log line should come before it.
    Record storedRecord(const cloudkit::RecordID& recordID) { return service->fetchRecord(recordID); }
    // A share saved with the root straight through the database, as an earlier run left it.
    Record saveShareDirectly(Permission permission, const std::string& owner = "_alice") {
        // The zone must exist before records can be saved into it.
        service->ensureZone();
        Record root(ShareRootRecord::recordType, rootID());
        root.set(ShareRootRecord::ownerMemberIDKey, cloudkit::FieldValue{owner});
        // Root and share are saved in one call, as CloudKit requires for a new share. No title is
        // set, which lets later checks tell from the title whether prepareShare saved the share.
        auto share = Record::makeShare(root);
        share.share().setPublicPermission(permission);
        saveDirectly({root, share});
        // Drops the lines of the setup, so that a test counts only its own. The fetch below is
        // logged after this.
        log->clear();
        return storedRecord(share.recordID());
    }
    // The lines of the share operations, without those of the calls they make.
    std::vector<std::string> shareLines() const {
        std::vector<std::string> lines;
        for (const auto& line : logLines())
            if (!line.starts_with("ensureZone") && !line.starts_with("fetchRecord") &&
                !line.starts_with("modifyRecords"))
                lines.push_back(line);
        return lines;
    }
    // Counts successful saves since the log was last cleared, so clear it first when checking that
    // nothing was saved.
    std::size_t saves() const { return logLinesStartingWith("modifyRecords succeeded").size(); }
    // The share must already have a URL, which it gets from the cloud on saving; it is read here
    // without a check.
    void expectNoLineHoldsTheToken(const Record& share) const {
        const std::string& url = *share.share().url();
        const std::string token = url.substr(url.rfind('/') + 1);
        // A very short token could turn up in a line by chance and say nothing about the URL.
        ASSERT_GT(token.size(), 8u);
        for (const auto& line : log->messages())
            EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
};

using ShareLifecycleTest = ShareLifecycleFixture;

// The root is saved first and the share after it, in two separate steps, which is what makes the
// race between two devices further down possible.
TEST_F(ShareLifecycleTest, OnAnEmptyZoneSavesTheRootThenALinkShare) {
    const auto prepared = prepareShare(*service, "_alice");
    const std::string shareName = prepared.share.recordID().recordName;
    const auto lines = shareLines();
    ASSERT_EQ(lines.size(), 9u);
    // The last line holds the elapsed time and is checked by its start only. The first eight are
    // compared in full and in order.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
              (std::vector<std::string>{
                  "prepareShare begin ownerMemberIDPresent=true",
                  "root lookup found no record=couple-space-root; creating root",
                  "rootRecordForSharing creating new root=couple-space-root",
                  "saveRootRecord begin root=couple-space-root",
                  "saveRootRecord succeeded root=couple-space-root",
                  "prepareShare needs new share root=couple-space-root",
                  "saveNewShare begin root=couple-space-root inviteOnly=false",
                  "saveNewShare succeeded share=" + shareName + " publicPermission=readWrite url=" +
                      cloudkit::ShareURL::masked(*prepared.share.share().url()),
              }));
    EXPECT_TRUE(lines.back().starts_with("prepareShare finished elapsed=")) << lines.back();
    expectNoLineHoldsTheToken(prepared.share);

    const Record root = storedRecord(rootID());
    EXPECT_EQ(root.text("ownerMemberID"), "_alice");
    // The time comes from the clock of the fixture, so it can be compared exactly.
    EXPECT_EQ(root.date("createdAt"), clock->now());
    // The root was saved before the share existed, so this reference shows that saving the share
    // updated the stored root too.
    EXPECT_EQ(root.shareReference()->recordID, prepared.share.recordID());
    const Record share = storedRecord(prepared.share.recordID());
    EXPECT_EQ(share.text(cloudkit::shareTitleKey), "Tandri");
    EXPECT_EQ(share.share().publicPermission(), Permission::readWrite);
    EXPECT_EQ(prepared.rootRecord.recordID(), rootID());
    EXPECT_EQ(prepared.container, service->containerPointer());
}

TEST_F(ShareLifecycleTest, AnExistingLinkShareIsReturnedAsItIsWithANewIDAndTheRootUnsaved) {
    const auto first = prepareShare(*service, "_alice");
    log->clear();
    // The empty owner differs from the stored one on purpose: if the root were saved again,
    // "_alice" would be lost.
    const auto second = prepareShare(*service, "");
    // The id belongs to one preparation and not to the share, so it changes while the share's
    // record ID stays.
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(second.share.recordID(), first.share.recordID());
    EXPECT_EQ(logLinesStartingWith("prepareShare found existing share root=couple-space-root share=" +
                                   first.share.recordID().recordName)
                  .size(),
              1u);
    EXPECT_EQ(logLinesStartingWith("ensureShareSupportsLinkInvitation already enabled share=" +
                                   first.share.recordID().recordName + " publicPermission=readWrite url=")
                  .size(),
              1u);
    EXPECT_EQ(saves(), 0u);
    EXPECT_EQ(storedRecord(rootID()).text("ownerMemberID"), "_alice")
        << "the owner written into the root is not saved while a share exists";
    expectNoLineHoldsTheToken(first.share);
}

// Opening a share to anyone with the link would change what was agreed with the person already in
// it. Once Bob has accepted, prepareShare leaves the permission at none and saves nothing.
TEST_F(ShareLifecycleTest, AnInviteOnlyShareSomeoneAcceptedIsNeverUpgraded) {
    auto share = saveShareDirectly(Permission::none);
    cloud.putUser(cloudkit::UserAccount{"_bob"});
    const cloudkit::UserLookupInfo bobLookup{.userRecordName = "_bob"};
    const auto lookedUp = container->fetchShareParticipants({bobLookup});
    // The lookup answers with either a participant or an error; std::get throws if it is the
    // error, which ends the test here.
    share.share().addParticipant(
        std::get<cloudkit::ShareParticipant>(*lookedUp.participants.find(bobLookup)));
    // Bob must be on the stored share before he accepts, since an invite-only share admits only
    // people added to it.
    share = saveShare(*service, share);
    auto bob = cloud.container("iCloud.app.tandri.Tandri", {"_bob", "bob-phone"});
    ASSERT_FALSE(bob.acceptShares({*bob.fetchShareMetadata(*share.share().url())}).overallError);
    log->clear();

    const auto prepared = prepareShare(*service, "_alice");
    EXPECT_EQ(prepared.share.share().publicPermission(), Permission::none);
    // The log says "already enabled" although the permission is none: a share somebody has joined
    // needs no further change.
    EXPECT_EQ(logLinesStartingWith("ensureShareSupportsLinkInvitation already enabled share=" +
                                   share.recordID().recordName + " publicPermission=none url=")
                  .size(),
              1u);
    EXPECT_EQ(saves(), 0u);
    EXPECT_EQ(storedRecord(share.recordID()).share().publicPermission(), Permission::none);
}

// Forces one order of events: the pad saves the root and waits, the phone makes the share, then
// the pad goes on with a root that is out of date. The pad has to end up with the phone's share.
TEST_F(ShareLifecycleTest, TwoDevicesOfOneUserPreparingAtOnceGetOneShare) {
    const auto padContainer = std::make_shared<cloudkit::Container>(
        cloud.container("iCloud.app.tandri.Tandri", cloudkit::DeviceSession{"_alice", "alice-pad"}));
    // The pad has its own cache directory and zone readiness, as a separate device would, so it
    // cannot learn of the phone's work from local state.
    CloudKitCoupleSpaceService pad(padContainer, caches.path() / "PadZoneChanges", clock, timer,
                                   std::make_shared<CloudKitZoneReadiness>());
    // The pad's root is saved, but the answer waits until the phone has shared it.
    faults().inject({CloudOperation::modifyRecords, FaultKind::completeLate, 1, std::nullopt, "alice-pad"});
    // Needs a thread of its own, because the call blocks until it is released. A deferred call
    // would not start before get, and the wait below would never end.
    auto padPreparing = std::async(std::launch::async, [&] { return prepareShare(pad, "_alice"); });
    // Without this wait the phone might finish before the pad has saved its root, and the race
    // would not take place.
    faults().waitForHeldCalls(1);
    const auto phone = prepareShare(*service, "_alice");
    faults().releaseLateCompletion();
    // Waits for the pad and rethrows here whatever its thread threw.
    const auto padShare = padPreparing.get();

    const std::string name = phone.share.recordID().recordName;
    EXPECT_EQ(padShare.share.recordID(), phone.share.recordID());
    // The pad's returned root must be up to date as well, not the copy from before the phone
    // shared it.
    EXPECT_EQ(padShare.rootRecord.shareReference()->recordID, phone.share.recordID());
    EXPECT_EQ(storedRecord(rootID()).shareReference()->recordID, phone.share.recordID());
    EXPECT_EQ(logLinesStartingWith("prepareShare reusing share created elsewhere share=" + name).size(), 1u);
    EXPECT_EQ(logLinesStartingWith("ensureShareSupportsLinkInvitation already enabled share=" + name).size(),
              1u);
}

// Goes through three stages: no root, a root without a share, and a root with one. The first two
// give an empty result and no exception.
TEST_F(ShareLifecycleTest, FetchRootShareFindsTheShareOnlyThroughTheRoot) {
    service->ensureZone();
    EXPECT_FALSE(fetchRootShare(*service));
    service->ensureShareRoot("_alice");
    EXPECT_FALSE(fetchRootShare(*service));
    const auto prepared = prepareShare(*service, "_alice");
    const auto found = fetchRootShare(*service);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->recordID(), prepared.share.recordID());
    EXPECT_EQ(logLines().back(), "fetchShare succeeded share=" + prepared.share.recordID().recordName);
}

// Asking for a share and getting another kind of record is told apart from a save that returned no
// result. Both errors carry the ID of the record concerned.
TEST_F(ShareLifecycleTest, RecordsThatAreNotSharesAndMissingResultsAreRefused) {
    const auto share = prepareShare(*service, "_alice").share;
    const auto notAShare = thrownBy<CloudKitSharingError>([&] { fetchShare(*service, rootID()); });
    ASSERT_TRUE(notAShare);
    EXPECT_EQ(notAShare->code(), CloudKitSharingErrorCode::invalidShareRecord);
    EXPECT_EQ(notAShare->recordID(), rootID());
    EXPECT_EQ(logLines().back(), "fetchShare invalid share record=couple-space-root");

    const auto savedRoot =
        thrownBy<CloudKitSharingError>([&] { saveShare(*service, storedRecord(rootID())); });
    ASSERT_TRUE(savedRoot);
    EXPECT_EQ(savedRoot->code(), CloudKitSharingErrorCode::invalidShareRecord);

    // The call succeeds but its answer lacks the share, so success cannot be assumed and
    // missingSavedShare is thrown.
    faults().inject({CloudOperation::modifyRecords, FaultKind::dropFirstItem});
    const auto unanswered = thrownBy<CloudKitSharingError>([&] { saveShare(*service, share); });
    ASSERT_TRUE(unanswered);
    EXPECT_EQ(unanswered->code(), CloudKitSharingErrorCode::missingSavedShare);
    EXPECT_EQ(unanswered->recordID(), share.recordID());
}

TEST_F(ShareLifecycleTest, AccessRequestsThatCannotBeTurnedOnLeaveTheGivenShareWithTheUnsavedChange) {
    const auto share = saveShareDirectly(Permission::none);
    const std::string name = share.recordID().recordName;
    faults().inject(
        {CloudOperation::modifyRecords, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)});
    // The failed save is logged and not thrown, so preparing a share can go on without access
    // requests. The returned copy still has the change pending, while the server keeps the old
    // value.
    const auto returned = ensureAllowsAccessRequests(*service, share);
    EXPECT_EQ(returned.share().pendingChanges().allowsAccessRequests, true);
    EXPECT_EQ(returned.text(cloudkit::shareTitleKey), "Tandri");
    EXPECT_EQ(storedRecord(share.recordID()).share().allowsAccessRequests(), false);
    EXPECT_EQ(logLinesStartingWith("ensureAllowsAccessRequests save failed share=" + name + " error=domain=")
                  .size(),
              1u);

    service->setAccessRequestsAvailable(false);
    log->clear();
    // When requests are not available, the share comes back equal to the one given, without a
    // title, a save or a log line.
    EXPECT_EQ(ensureAllowsAccessRequests(*service, share), share) << "an older system has no requests";
    EXPECT_TRUE(logLines().empty());
}

// The region rule and the access-request offer, for a new share and for an
// upgrade of an invite-only share nobody joined.
struct Region {
    bool refusesLinkShares;
    bool offersAccessRequests;
};

class ShareRegionTest : public ShareLifecycleFixture, public ::testing::WithParamInterface<Region> {
protected:
    // GetParam is static and its value is set before the test object is built, so it can be used
    // while the base class is still being constructed.
    ShareRegionTest()
        : ShareLifecycleFixture({.refusesLinkShares = GetParam().refusesLinkShares,
                                 .offersAccessRequests = GetParam().offersAccessRequests}) {}

    void expectFormFitsTheRegion(const Record& share) {
        const Record stored = storedRecord(share.recordID());
        // Where link shares are allowed, the link is enough to join, so the state of access
        // requests is not checked.
        if (!GetParam().refusesLinkShares) {
            EXPECT_EQ(stored.share().publicPermission(), Permission::readWrite);
            return;
        }
        EXPECT_EQ(stored.share().publicPermission(), Permission::none);
        // The setting may have no value, which counts as off here.
        EXPECT_EQ(stored.share().allowsAccessRequests().value_or(false), GetParam().offersAccessRequests);
        // The returned share must agree with the server, so a change left pending would show up.
        EXPECT_EQ(share.share().allowsAccessRequests(), stored.share().allowsAccessRequests());
    }
};

TEST_P(ShareRegionTest, ANewShareIsALinkShareUnlessTheRegionRefusesIt) {
    const auto prepared = prepareShare(*service, "_alice");
    expectFormFitsTheRegion(prepared.share);
    EXPECT_EQ(prepared.share.text(cloudkit::shareTitleKey), "Tandri");
    // A link share is tried in each region, and the invite-only share is saved only after the
    // cloud has refused it. The refusal is how the region's rule is learned.
    EXPECT_EQ(
        logLinesStartingWith("prepareShare link share refused for region; saving invite-only share").size(),
        GetParam().refusesLinkShares ? 1u : 0u);
    EXPECT_EQ(logLinesStartingWith("saveNewShare begin root=couple-space-root inviteOnly=true").size(),
              GetParam().refusesLinkShares ? 1u : 0u);
    EXPECT_EQ(storedRecord(rootID()).shareReference()->recordID, prepared.share.recordID());
    expectNoLineHoldsTheToken(prepared.share);
}

TEST_P(ShareRegionTest, AnInviteOnlyShareNobodyJoinedIsUpgradedUnlessTheRegionRefusesIt) {
    const auto share = saveShareDirectly(Permission::none);
    const std::string name = share.recordID().recordName;
    const auto prepared = prepareShare(*service, "_alice");
    EXPECT_EQ(prepared.share.recordID(), share.recordID());
    expectFormFitsTheRegion(prepared.share);
    const bool refused = GetParam().refusesLinkShares;
    // Something is saved when the upgrade goes through or when access requests are turned on. Only
    // with link shares refused and no requests on offer is nothing saved; the stored share then
    // still has no title, as it was planted.
    const bool saved = !refused || GetParam().offersAccessRequests;
    EXPECT_EQ(storedRecord(share.recordID()).text(cloudkit::shareTitleKey),
              saved ? std::optional<std::string>("Tandri") : std::nullopt)
        << "the server copy stays as it was when nothing is saved";
    // Logged in each region, as the attempt comes before the cloud's refusal.
    EXPECT_EQ(logLinesStartingWith("ensureShareSupportsLinkInvitation upgrading share=" + name +
                                   " currentPermission=none")
                  .size(),
              1u);
    EXPECT_EQ(logLinesStartingWith("ensureShareSupportsLinkInvitation link share refused for region; "
                                   "keeping invite-only share=" +
                                   name)
                  .size(),
              refused ? 1u : 0u);
    EXPECT_EQ(logLinesStartingWith("ensureShareSupportsLinkInvitation succeeded share=" + name +
                                   " publicPermission=readWrite url=")
                  .size(),
              refused ? 0u : 1u);
    // Requests are turned on only as the fallback: a share that could be upgraded does not need
    // them.
    EXPECT_EQ(logLinesStartingWith("ensureAllowsAccessRequests turned on share=" + name).size(),
              refused && GetParam().offersAccessRequests ? 1u : 0u);
    expectNoLineHoldsTheToken(prepared.share);
}

// Covers the four combinations of the two flags.
INSTANTIATE_TEST_SUITE_P(Regions, ShareRegionTest,
                         ::testing::Values(Region{false, true}, Region{true, true}, Region{true, false},
                                           Region{false, false}),
                         [](const auto& info) {
                             // Gives readable test names such as RefusingWithRequests. GoogleTest
                             // needs them to be unique and without spaces or punctuation.
                             return std::string(info.param.refusesLinkShares ? "Refusing" : "Allowing") +
                                    (info.param.offersAccessRequests ? "WithRequests" : "WithoutRequests");
                         });

} // namespace
} // namespace tandri::cloudtest
