/*
 * Covers both sides of asking for access from Carol's device. send() sends the request and
 * remembers the link together with the zone owners already joined, so that a later approval shows
 * as a new owner. detectShareApprovedOutsideApp() handles the other way in: a joined share that no
 * partner, participant or remembered request accounts for is flagged for the next sync and
 * announced. Alice's approvals go through her own service, so each test can choose when Carol gets
 * in.
 */
#include "Tandri/Sharing/ShareAccessRequestSender.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Tandri/Sharing/ShareAccessDecisions.h"
#include "Tandri/Sharing/ShareAccessRequests.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/SharingPartners.h"
#include "tests/Tandri/Sharing/InviteOnlyShareFixture.h"

#include <gtest/gtest.h>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudError;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;

// Carol, Bob's zone she may have joined, and Alice's invite-only share.
class ShareAccessRequestSenderTest : public InviteOnlyShareFixture {
protected:
    ShareAccessRequestSenderTest() {
        url = shareOwnZone();
        observed =
            center.addObserver("KovaltAcceptedCloudKitShare", [this](const auto&) { ++acceptedNotices; });
    }
    // Carol's service is combined with the settings and defaults of the fixture, which play the
    // part of her device. The tests call openSettings() before this.
    bool detect() {
        return ShareAccessRequestSender::detectShareApprovedOutsideApp(*carol.service, *settings, *defaults,
                                                                       center);
    }
    bool aliceLetsCarolIn() { return approveRequester(*service, "_carol"); }

    OtherUser carol = otherUser({.userRecordName = "_carol"});
    SharingPartner bob{cloud, "_bob"};
    std::string url;
    platform::NotificationCenter center;
    int acceptedNotices = 0;
    // Declared last and so destroyed first, before the center and the counter that its callback
    // uses.
    platform::Subscription observed;
};

TEST_F(ShareAccessRequestSenderTest, SendingRemembersTheOwnersJoinedBeforeSoTheApprovalShowsAsANewOne) {
    // Joined before the request is sent, so Bob's zone is among the owners remembered with it.
    bob.shareWith(*carol.container);
    auto& settings = openSettings();
    EXPECT_TRUE(ShareAccessRequestSender::send(url, *carol.service, settings));
    EXPECT_EQ(settings.pendingShareAccessRequestURL().get(), url);
    EXPECT_EQ(settings.pendingShareAccessRequestZoneOwnerIDs().get(), std::vector<std::string>{"_bob"});
    EXPECT_EQ(defaults->stringForKey("pendingShareAccessRequestURL"), url);

    const auto known = settings.pendingShareAccessRequestZoneOwnerIDs().get();
    // Still just Bob, who is known. After the approval Carol also sees Alice's zone, and "_alice"
    // is not in the remembered list.
    EXPECT_FALSE(containsNewZoneOwner(carol.sharedZoneOwners(), known));
    ASSERT_TRUE(aliceLetsCarolIn());
    EXPECT_TRUE(containsNewZoneOwner(carol.sharedZoneOwners(), known));
    EXPECT_FALSE(detect()) << "asked for in the app";
}

TEST_F(ShareAccessRequestSenderTest, ARefusedRequestIsThrownAndNothingRemembered) {
    auto& settings = openSettings();
    const auto error = thrownBy<CloudError>([&] {
        // Changing the last four characters leaves a link that leads to no share, so the cloud
        // refuses it.
        ShareAccessRequestSender::send(url.substr(0, url.size() - 4) + "zzzz", *carol.service, settings);
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), CloudErrorCode::unknownItem);
    EXPECT_EQ(settings.pendingShareAccessRequestURL().get(), std::nullopt);
    EXPECT_FALSE(defaults->hasKey("pendingShareAccessRequestZoneOwnerIDs"));

    // Noting the owners is secondary: when that listing fails the request still goes out, and an
    // empty list is remembered.
    faults().inject({CloudOperation::fetchAllRecordZones, FaultKind::fail, 1,
                     cloudError(CloudErrorCode::networkFailure)});
    EXPECT_TRUE(ShareAccessRequestSender::send(url, *carol.service, settings));
    EXPECT_EQ(settings.pendingShareAccessRequestZoneOwnerIDs().get(), std::vector<std::string>{})
        << "the failed listing noted no owners";
    // One request in total, so the refused attempt above left nothing with Alice.
    EXPECT_EQ(pendingShareAccessRequesters(*service)->size(), 1u);
}

TEST_F(ShareAccessRequestSenderTest, BelowTheSystemWithAccessRequestsNothingIsSentOrDetected) {
    // Switched off for Carol alone. Alice's service can still read the requests and show that none
    // arrived.
    carol.service->setAccessRequestsAvailable(false);
    auto& settings = openSettings();
    EXPECT_FALSE(ShareAccessRequestSender::send(url, *carol.service, settings));
    EXPECT_EQ(pendingShareAccessRequesters(*service)->size(), 0u);
    EXPECT_FALSE(settings.pendingShareAccessRequestURL().get());

    // Asks past the sender, so that there is a real approval to find and the result depends on the
    // switch alone.
    askToJoin(carol, url);
    ASSERT_TRUE(aliceLetsCarolIn());
    EXPECT_FALSE(detect());
}

TEST_F(ShareAccessRequestSenderTest, AnApprovalOfARequestAskedForElsewhereIsPassedToTheNextSync) {
    // Asked for without send(), so the settings hold no remembered link, as if the request came
    // from outside the app.
    askToJoin(carol, url);
    openSettings();
    EXPECT_FALSE(detect()) << "not let in yet";
    ASSERT_TRUE(aliceLetsCarolIn());
    // Carol has joined Alice's share in all rows. Each of the first four has one reason not to
    // report it, and blank IDs in the last are no such reason.
    const struct {
        const char* name;
        std::function<void(SettingsStore&)> setUp;
        bool detected;
    } cases[] = {
        {"a partner recorded", [](SettingsStore& s) { s.setPartnerShareOwnerID(" _bob "); }, false},
        {"someone joined the own share",
         [](SettingsStore& s) { s.setOutgoingShareParticipantIDs({"_dave"}); }, false},
        {"a request sent from here", [&](SettingsStore& s) { s.setPendingShareAccessRequestURL(url); },
         false},
        {"zones cannot be listed",
         [&](SettingsStore&) {
             // Used up within its own row by the single failure, so the last row can list the
             // zones.
             faults().inject({CloudOperation::fetchAllRecordZones, FaultKind::fail, 1,
                              cloudError(CloudErrorCode::networkFailure)});
         },
         false},
        {"blank partner and participants",
         [](SettingsStore& s) {
             s.setPartnerShareOwnerID("  ");
             s.setOutgoingShareParticipantIDs({"", " "});
         },
         true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Removes what earlier rows stored before the settings are opened again. The log is
        // cleared after the setup, so it holds only what detect() writes.
        defaults->removePersistentDomain();
        row.setUp(openSettings());
        log->clear();
        EXPECT_EQ(detect(), row.detected);
        // Without a detection the flag is absent, not stored as false.
        EXPECT_EQ(defaults->boolForKey("KovaltPendingAcceptedCloudKitShareSync"),
                  row.detected ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(syncLogLines(), row.detected
                                      ? std::vector<std::string>{"shareAccessRequests found an approved "
                                                                 "share asked for outside Tandri"}
                                      : std::vector<std::string>{});
    }
    // One notice over all five rows, from the last. The owner is not stored, so the sync learns
    // from the flag alone that there is something to fetch.
    EXPECT_EQ(acceptedNotices, 1);
    EXPECT_FALSE(defaults->hasKey("KovaltPendingAcceptedPartnerOwnerID"));
}

TEST_F(ShareAccessRequestSenderTest, ARequestSentFromHereStopsDetectionBeforeAnyListing) {
    openSettings().setPendingShareAccessRequestURL(url);
    // Armed for one call. Had detect() listed the zones it would have used the fault up, and the
    // listing below would succeed.
    faults().inject({CloudOperation::fetchAllRecordZones, FaultKind::fail, 1,
                     cloudError(CloudErrorCode::networkFailure)});
    EXPECT_FALSE(detect());
    EXPECT_TRUE(thrownBy<CloudError>([&] { carol.service->fetchSharedCoupleSpaceZoneIDs(); }))
        << "the fault is still waiting: nothing was listed";
}

TEST_F(ShareAccessRequestSenderTest, SettingsOfTheWrongTypeReadAsAbsent) {
    askToJoin(carol, url);
    ASSERT_TRUE(aliceLetsCarolIn());
    // Each of the three values would stop the detection if it counted as set. They are stored
    // before the settings are opened, so the store meets them while reading.
    defaults->set("pendingShareAccessRequestURL", std::int64_t{1});
    defaults->set("partnerShareOwnerID", std::vector<std::string>{"_bob"});
    defaults->set("outgoingShareParticipantIDs", true);
    openSettings();
    EXPECT_TRUE(detect());
}

} // namespace
} // namespace tandri::cloudtest
