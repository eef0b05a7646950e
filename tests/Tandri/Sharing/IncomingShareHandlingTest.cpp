/*
 * Runs a table of arriving share metadata through handleIncomingShareMetadata and checks where
 * each one ends: accepted and handed off, held back until a replacement is confirmed, reported as
 * an uninvited link, or failed. Each row joins a setup step and a maker of metadata to an expected
 * Outcome, which one builder per ending fills in. The single parameterised test runs setup, maker
 * and handler in that order, settles, and then compares. The held share and the uninvited link sit
 * in slots outside the fixture, so the fixture empties both around every case.
 */
#include "Tandri/Sharing/IncomingShareHandling.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Sharing/PendingReplacementShare.h"
#include "Tandri/Sharing/ShareAcceptanceHandOff.h"
#include "Tandri/Sharing/ShareAccessRequestSender.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Sharing/IncomingShareFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

using ShareAccessRequestSender::UninvitedLink;
using Metadata = cloudkit::ShareMetadata;

class IncomingShareHandlingTest;

// What one case leaves behind.
struct Outcome {
    // Joins made during setup count too: a case that starts from pairWithBob lists "_bob" even
    // when the arriving share is held back or refused.
    std::vector<std::string> acceptedOwners;
    std::vector<std::string> notices;
    std::optional<std::string> heldOwnerID;
    std::optional<UninvitedLink> uninvitedLink;  // a URL of "carol" stands for the link of Carol's share
    std::optional<std::string> handedOffOwnerID; // under the hand-off key, whether or not written just now
    bool syncFlagRaised = false;
    // Left empty, the console is not checked at all.
    std::string consoleLinePrefix;
    // Left unset, the message of a failure is not compared; it does not mean that none was sent.
    std::optional<std::string> failureMessage;
};

// The console prefix and the failure message keep their defaults, so an accepted case checks
// neither.
Outcome acceptedAndHandedOff(std::vector<std::string> acceptedOwners, std::string handedOffOwnerID) {
    return {std::move(acceptedOwners),
            {"KovaltShareAcceptanceStarted", "KovaltAcceptedCloudKitShare"},
            std::nullopt,
            std::nullopt,
            std::move(handedOffOwnerID),
            true};
}
// Every deferral posts a notice of its own, but one owner at most is held. No started notice is
// expected, since a held share must not begin its acceptance.
Outcome heldBack(std::string heldOwnerID, std::vector<std::string> acceptedOwners, int deferrals = 1) {
    return {std::move(acceptedOwners),
            std::vector<std::string>(deferrals, "KovaltAcceptedCloudKitShare"),
            std::move(heldOwnerID),
            std::nullopt,
            std::nullopt,
            false,
            "Kovalt deferring CloudKit share acceptance pending replacement confirmation"};
}
Outcome uninvited(UninvitedLink link, std::string consoleLine) {
    return {{},    {"KovaltUninvitedShareLink"}, std::nullopt, std::move(link), std::nullopt,
            false, std::move(consoleLine)};
}
// The owners are those joined before the failure; the share that failed is not among them.
Outcome failedAcceptance(std::vector<std::string> acceptedOwners,
                         std::optional<std::string> message = std::nullopt) {
    return {std::move(acceptedOwners),
            {"KovaltShareAcceptanceStarted", "KovaltShareAcceptanceFailed"},
            std::nullopt,
            std::nullopt,
            std::nullopt,
            false,
            "Kovalt failed to accept CloudKit share: ",
            std::move(message)};
}

class IncomingShareHandlingTest;
using Arrange = std::function<void(IncomingShareHandlingTest&)>;
using Arriving = std::function<std::vector<Metadata>(IncomingShareHandlingTest&)>;

struct HandlingCase {
    const char* name;
    Arrange arrange;
    Arriving arriving;
    Outcome expected;
};

class IncomingShareHandlingTest : public IncomingShareFixture,
                                  public ::testing::WithParamInterface<HandlingCase> {
public:
    // Emptied on the way in as well, so that a case does not depend on what ran before it in the
    // same process.
    IncomingShareHandlingTest() { emptySlots(); }
    ~IncomingShareHandlingTest() override {
        // Settling comes first, so that work still queued cannot fill a slot after it was emptied.
        settle();
        emptySlots();
    }
    static void emptySlots() {
        pendingReplacementShare().clear();
        ShareAccessRequestSender::pendingUninvitedLink().reset();
    }

    // Alice's pairing with Bob, as her sync recorded it.
    void pairWithBob() {
        // This joins Bob's share in the cloud, which puts "_bob" into acceptedOwners(); the two
        // defaults below are the local record of the pairing.
        bob.shareWith(*container);
        defaults.set("partnerShareOwnerID", std::string("_bob"));
        defaults.set("outgoingShareParticipantIDs", std::vector<std::string>{"_bob"});
    }
};

const Arrange nothing = [](IncomingShareHandlingTest&) {};
const Arrange paired = [](IncomingShareHandlingTest& t) { t.pairWithBob(); };
// Writes defaults only and joins no share, so acceptedOwners() starts out empty. The values are
// captured by copy because the returned function outlives the argument.
Arrange storing(std::vector<std::pair<std::string, platform::DefaultsValue>> values) {
    return [values](IncomingShareHandlingTest& t) {
        for (const auto& [key, value] : values)
            t.defaults.set(key, value);
    };
}
Arriving only(std::function<Metadata(IncomingShareHandlingTest&)> pick) {
    return [pick](IncomingShareHandlingTest& t) { return std::vector<Metadata>{pick(t)}; };
}
const Arriving ofBob = only([](IncomingShareHandlingTest& t) { return t.metadataOf(t.bob); });
const Arriving ofCarol = only([](IncomingShareHandlingTest& t) { return t.metadataOf(t.carol); });

// The table is built before any fixture exists, so rows hold functions that take the fixture and
// look up users, shares and URLs only once the case runs.
const HandlingCase handlingCases[] = {
    {"StubOfAnInviteOnlyShare", [](IncomingShareHandlingTest& t) { t.makeInviteOnly(t.carol); }, ofCarol,
     uninvited(UninvitedLink::withURL("carol"),
               "Kovalt share metadata is the uninvited stub; urlPresent=true")},
    {"StubWithoutALink", nothing, only([](IncomingShareHandlingTest&) {
         // Built by hand and given no URL, which the console line must report as urlPresent=false.
         return Metadata("iCloud.app.tandri.Tandri",
                         cloudkit::Record("cloudkit.share", {"share", {"CoupleSpace", ""}}));
     }),
     uninvited(UninvitedLink::withoutURL(), "Kovalt share metadata is the uninvited stub; urlPresent=false")},
    {"TheRecordedPartnersShareAgain", paired, ofBob, acceptedAndHandedOff({"_bob"}, "_bob")},
    {"AFirstShareWithNothingRecorded", nothing, ofCarol, acceptedAndHandedOff({"_carol"}, "_carol")},
    {"ANewOwnerWhilePaired", paired, ofCarol, heldBack("_carol", {"_bob"})},
    {"ANewOwnerWhileOnlyBobJoinedAlicesShare",
     storing({{"outgoingShareParticipantIDs", std::vector<std::string>{" _bob "}}}), ofCarol,
     heldBack("_carol", {})},
    {"TwoDeferralsKeepTheSecond", paired,
     [](IncomingShareHandlingTest& t) {
         // Both owners differ from the recorded "_bob", so both are deferred. The second takes the
         // place of the first: two notices, but only "_dave" is held.
         return std::vector<Metadata>{t.metadataOf(t.carol), t.metadataOf(t.dave)};
     },
     heldBack("_dave", {"_bob"}, 2)},
    {"AFailedAcceptance",
     [](IncomingShareHandlingTest& t) {
         // The injected error must come out as the full user-facing text below, so rewording that
         // message in the product breaks this case.
         t.faults().inject({cloudkit::CloudOperation::acceptShares, cloudkit::FaultKind::fail, 1,
                            cloudError(cloudkit::CloudErrorCode::quotaExceeded)});
     },
     ofBob,
     failedAcceptance(
         {}, "你的 iCloud 储存空间已满，Tandri 无法保存。请在「设置」→ 你的名字 →「iCloud」里清理空间或升级 "
             "iCloud+，然后下拉重新同步。")},
    {"TheUsersOwnShareWhilePairedIsRefusedNotHeld", paired,
     only([](IncomingShareHandlingTest& t) { return t.metadataAt(t.ownShareURL()); }),
     failedAcceptance({"_bob"})},
    {"ABlankOwnerNameIsAcceptedAndKeepsTheEarlierHandOffOwner",
     [](IncomingShareHandlingTest& t) {
         t.pairWithBob();
         t.defaults.set(ShareAcceptanceHandOff::pendingPartnerOwnerIDKey, std::string("_bob"));
     },
     only([](IncomingShareHandlingTest& t) {
         auto metadata = t.metadataOf(t.carol);
         // Only the owner name in the metadata is blanked; the cloud still joins Carol's share,
         // hence both owners in the result. A blank name cannot be compared with the recorded
         // partner, so nothing is held, and it does not overwrite the "_bob" stored above.
         metadata.share.setRecordID({metadata.share.recordID().recordName, {"CoupleSpace", " \t"}});
         return metadata;
     }),
     acceptedAndHandedOff({"_bob", "_carol"}, "_bob")},
    {"OlderRunsValuesOfOtherTypesReadAsNoPairing",
     storing({{"partnerShareOwnerID", std::int64_t{7}},
              {"outgoingShareParticipantIDs", std::string("_bob")},
              {ShareAcceptanceHandOff::pendingSyncKey, std::string("yes")}}),
     ofCarol, acceptedAndHandedOff({"_carol"}, "_carol")},
    {"ABlankPartnerAndAnEmptyOutgoingList",
     storing({{"partnerShareOwnerID", std::string(" \n")},
              {"outgoingShareParticipantIDs", std::vector<std::string>{}}}),
     ofCarol, acceptedAndHandedOff({"_carol"}, "_carol")},
};

TEST_P(IncomingShareHandlingTest, MetadataEndsWhereItBelongs) {
    const auto& [name, arrange, arrive, c] = GetParam();
    arrange(*this);
    // Made after the setup, which may change the share being described, and completely before the
    // first item is handled.
    const auto arriving = arrive(*this);
    for (const auto& metadata : arriving)
        handleIncomingShareMetadata(metadata, environment);
    // Handling goes on after the call returns, so every check below has to wait for this.
    settle();

    EXPECT_EQ(acceptedOwners(), c.acceptedOwners);
    EXPECT_EQ(noticeNames(), c.notices);
    const auto& held = pendingReplacementShare().peek();
    EXPECT_EQ(held ? std::optional(held->ownerID) : std::nullopt, c.heldOwnerID);
    // The table cannot know the URL of Carol's share, so an expected URL is swapped for the real
    // one here; an expected link without a URL stays as it is.
    auto link = c.uninvitedLink;
    if (link && link->url)
        link = UninvitedLink::withURL(carol.url);
    EXPECT_EQ(ShareAccessRequestSender::pendingUninvitedLink(), link);
    EXPECT_EQ(defaults.stringForKey(ShareAcceptanceHandOff::pendingPartnerOwnerIDKey), c.handedOffOwnerID);
    // A missing key reads as false, so a flag not written and one stored as false pass alike.
    EXPECT_EQ(defaults.boolForKey(ShareAcceptanceHandOff::pendingSyncKey).value_or(false), c.syncFlagRaised);
    if (!c.consoleLinePrefix.empty()) {
        const auto lines = consoleLines();
        EXPECT_TRUE(std::ranges::any_of(lines, [&](const auto& line) {
            return line.starts_with(c.consoleLinePrefix);
        })) << c.consoleLinePrefix;
    }
    for (const auto& notice : notices) {
        // These two names must carry no details. The started and failed notices must give the
        // owner exactly as the metadata has it, untrimmed, so the blank-owner case expects " \t".
        // Looking at the first arrival is enough, because the one case with two arrivals expects
        // neither of those notices.
        if (notice.name == "KovaltUninvitedShareLink" || notice.name == "KovaltAcceptedCloudKitShare")
            EXPECT_TRUE(notice.userInfo.empty()) << notice.name;
        else
            EXPECT_EQ(notice.userInfo.at("ownerID"), arriving.front().share.recordID().zoneID.ownerName);
    }
    if (c.failureMessage) {
        // The failure must be the last notice posted.
        EXPECT_EQ(notices.back().userInfo.at("message"), *c.failureMessage);
    }
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(IncomingShares, IncomingShareHandlingTest, ::testing::ValuesIn(handlingCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tandri::cloudtest
