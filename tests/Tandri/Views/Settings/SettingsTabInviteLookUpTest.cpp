/*
 * Tests looking up a pasted invite link, accepting the invite it leads to, and the notice shown
 * for an invite-only share. A look-up has three steps in a fixed order: the start marks the card
 * busy, the work talks to the cloud, and settling writes the outcome to the state and the
 * settings. lookUp() plays these steps one after another and takes a snapshot before settling,
 * which lets the tests prove that the middle step leaves the main actor's data alone. Accepting is
 * tested separately, with its cloud work held in the queue.
 */
#include "Tandri/Views/Settings/SettingsTabInviteLookUp.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/IncomingShareAcceptance.h"
#include "Tandri/Sharing/PendingReplacementShare.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"
#include "Tandri/Sharing/ShareAccessRequests.h"
#include "tests/Tandri/App/JoinedPrewarm.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/SharingPartners.h"
#include "tests/Tandri/Sharing/InviteOnlyShareFixture.h"
#include "tests/Tandri/Views/Pairing/CloudCallQueue.h"

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;
using ShareInvitationLinkPolicy::Failure;
using ShareInvitationLinkPolicy::LookupOutcome;
namespace LookUp = SettingsTabInviteLookUp;

// Alice's invite-only share, Bob's link share and Carol, who may look up
// either; the looker's tab runs on a manual main actor and its workers in a queue.
class SettingsTabInviteLookUpTest : public InviteOnlyShareFixture {
protected:
    SettingsTabInviteLookUpTest() {
        actor.setManualMode(true);
        aliceURL = shareOwnZone();
        openSettings();
    }
    // The acceptance posts its notices to the process's main actor: run here,
    // while the notification center they name lives, and the held share let go.
    ~SettingsTabInviteLookUpTest() override {
        platform::MainActor::shared().runUntilIdle();
        pendingReplacementShare().clear();
    }

    SettingsTabInviteEnvironment environmentOf(CloudKitCoupleSpaceService& looker) {
        // The deleter does nothing because the service belongs to the fixture or to Carol. Without
        // it, replacing lookerService on the next call would delete a service still in use.
        lookerService = std::shared_ptr<CloudKitCoupleSpaceService>(&looker, [](auto*) {});
        // Rebuilt for the current looker, which destroys the one from the previous call, so work
        // with one environment at a time. The status handed to the refresh callback below is
        // ignored, as the tests just count the refreshes.
        incomingShares.emplace(IncomingShareEnvironment{looker, *defaults, center, {"en-US"}, calls.hold()});
        return SettingsTabInviteEnvironment{
            SettingsTabPairingEnvironment{
                *settings,
                [this] { return lookerService; },
                prewarm,
                inbox,
                *defaults,
                {"en-US"},
                std::make_shared<const platform::Calendar>(platform::TimeZone::gmt()),
                actor,
                calls.workers(actor)},
            *incomingShares, [this](platform::cloudkit::AccountStatus) { ++problemRefreshes; }};
    }
    // The sheet's look-up as it starts, as its worker runs it, then as its reply settles it.
    AcceptInviteLinkSheet::LookupResult lookUp(CloudKitCoupleSpaceService& looker, const std::string& url) {
        const auto sheet = LookUp::acceptInviteLinkSheet(state, environmentOf(looker));
        sheet.lookUpStarts();
        auto lookedUp = sheet.lookUp(url, platform::CancellationToken{});
        // Taken between the work and settle(). A posted task, a refresh or a remembered request at
        // this point would mean that the work had reached into what belongs to the main actor.
        beforeSettling = {actor.hasReadyWork(), problemRefreshes,
                          settings->pendingShareAccessRequestURL().get().has_value(),
                          state.isAcceptingInviteLink.get()};
        lookedUp.settle();
        return lookedUp.result;
    }
    void runCalls() { calls.runAll(actor); }

    platform::MainActor actor;
    OtherUser carol = otherUser({.userRecordName = "_carol"});
    SharingPartner bob{cloud, "_bob"};
    std::string aliceURL;
    SettingsTabPairingState state = SettingsTabPairingState::detached();
    std::shared_ptr<CloudKitCoupleSpaceService> lookerService;
    std::optional<IncomingShareEnvironment> incomingShares;
    test_support::JoinedPrewarm<PreparedCloudShare> prewarm;
    ShareAccessRequestInbox inbox;
    platform::NotificationCenter center;
    test_support::CloudCallQueue calls;
    int problemRefreshes = 0;
    // What the main actor held once the work had run.
    struct {
        bool posted = false;
        int problemRefreshes = 0;
        bool requestRemembered = false;
        bool accepting = false;
    } beforeSettling;
};

// Gives nothing for a look-up that succeeded, so comparing with an absent failure checks for
// success.
std::optional<Failure> failureOf(const AcceptInviteLinkSheet::LookupResult& result) {
    if (const auto* failure = std::get_if<Failure>(&result))
        return *failure;
    return std::nullopt;
}

TEST_F(SettingsTabInviteLookUpTest, EachLinkTurnsIntoItsOutcome) {
    struct Case {
        const char* name;
        bool byAlice; // else Carol looks up
        std::string url;
        std::optional<CloudErrorCode> fault;
        bool accessRequests;
        std::optional<Failure> failure; // absent: a request to join was sent
        int problemRefreshes;
    };
    // The same link gives different outcomes depending on who asks and what is available. Carol's
    // look-up of Alice's link sends a request to join when requests are available and ends as
    // invite-only when they aren't. With a fault, its code picks the failure, and of these codes
    // notAuthenticated alone also refreshes the iCloud problem.
    const Case cases[] = {
        {"the own link", true, aliceURL, std::nullopt, true, Failure::ownLink(), 0},
        {"uninvited", false, aliceURL, std::nullopt, true, std::nullopt, 0},
        {"uninvited below the system with requests", false, aliceURL, std::nullopt, false,
         Failure::inviteOnly(), 0},
        {"iCloud unavailable", false, aliceURL, CloudErrorCode::notAuthenticated, true,
         Failure::iCloudUnavailable(), 1},
        {"gone", false, aliceURL, CloudErrorCode::unknownItem, true, Failure::linkNoLongerValid(), 0},
        {"needs verification", false, aliceURL, CloudErrorCode::participantMayNeedVerification, true,
         Failure::inviteOnly(), 0},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // One fixture serves all cases, so traces of the last one have to go. The request
        // remembered by "uninvited", for example, would otherwise fail the requestRemembered check
        // of the case after it.
        problemRefreshes = 0;
        settings->clearPendingShareAccessRequest();
        auto& looker = example.byAlice ? *service : *carol.service;
        looker.setAccessRequestsAvailable(example.accessRequests);
        // Fails a single fetch, which the look-up of this case uses up, so the next case starts
        // without a fault.
        if (example.fault)
            faults().inject(
                {CloudOperation::fetchShareMetadata, FaultKind::fail, 1, cloudError(*example.fault)});
        log->clear();
        const auto result = lookUp(looker, example.url);
        EXPECT_EQ(failureOf(result), example.failure);
        EXPECT_EQ(problemRefreshes, example.problemRefreshes);
        EXPECT_FALSE(beforeSettling.posted) << "the work posts nothing to the main actor";
        EXPECT_EQ(beforeSettling.problemRefreshes, 0);
        EXPECT_FALSE(beforeSettling.requestRemembered);
        EXPECT_TRUE(beforeSettling.accepting) << "the card is busy while the work runs";
        EXPECT_FALSE(state.isAcceptingInviteLink.get());
        const bool requested = !example.failure;
        EXPECT_EQ(settings->pendingShareAccessRequestURL().get().has_value(), requested);
        if (requested) {
            EXPECT_TRUE(std::holds_alternative<LookupOutcome::AccessRequested>(
                std::get<LookupOutcome>(result).value));
            // Asked through Alice's service: the request must have arrived at her share, not just
            // been noted in Carol's settings.
            EXPECT_EQ(pendingShareAccessRequesters(*service)->size(), 1u);
        }
        const auto lines = logLines();
        // The failure line belongs to a fetch that failed. The own link and the refusal below the
        // system with requests are ordinary answers and must not log one.
        EXPECT_EQ(std::any_of(
                      lines.begin(), lines.end(),
                      [](const std::string& line) { return line.starts_with("lookUpInvite failed error="); }),
                  example.fault.has_value());
    }
}

TEST_F(SettingsTabInviteLookUpTest, APartnersLinkIsAnInviteNamedAfterTheKnownPartner) {
    settings->setPartnerSyncedDisplayName("Bob");
    const auto result = lookUp(*service, bob.url);
    ASSERT_TRUE(std::holds_alternative<LookupOutcome>(result));
    const auto& invite = std::get<LookupOutcome::Invite>(std::get<LookupOutcome>(result).value);
    EXPECT_EQ(invite.metadata.share.recordID().zoneID.ownerName, "_bob");

    // The stored owner ID is trimmed but the one asked for is not: " _bob " in the settings
    // matches "_bob", while asking for " _bob" finds nobody. The note wins over the synced name
    // and is trimmed as well, so " Bobby " gives "Bobby". A blank note falls back to the synced
    // name, and two blank names give none.
    const struct {
        const char* name;
        std::optional<std::string> partner;
        std::vector<std::string> participants;
        std::string note;
        std::optional<std::string> synced;
        std::string owner;
        std::optional<std::string> known;
    } cases[] = {
        {"stored with spaces", " _bob ", {}, "", "Bob", "_bob", "Bob"},
        {"asked with spaces", "_bob", {}, "", "Bob", " _bob", std::nullopt},
        {"the note first", "_bob", {}, " Bobby ", "Bob", "_bob", "Bobby"},
        {"both names blank", "_bob", {}, " ", " ", "_bob", std::nullopt},
        {"someone who joined", std::nullopt, {"", "_bob"}, "", "Bob", "_bob", "Bob"},
        {"a stranger", "_bob", {"_dan"}, "", "Bob", "_eve", std::nullopt},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        // Each case writes all four settings, since a value left from the case before could supply
        // the match.
        settings->setPartnerShareOwnerID(example.partner);
        settings->setOutgoingShareParticipantIDs(example.participants);
        settings->setPartnerNoteName(example.note);
        settings->setPartnerSyncedDisplayName(example.synced);
        EXPECT_EQ(LookUp::knownPartnerName(*settings, example.owner), example.known);
    }
}

TEST_F(SettingsTabInviteLookUpTest, AFailedAccountReadStillSettlesTheCard) {
    // Two faults in a row: the fetch says that the user isn't signed in, which makes the look-up
    // read the account status, and that read fails too. The result still follows the first error,
    // and settling still has to free the card.
    faults().inject({CloudOperation::fetchShareMetadata, FaultKind::fail, 1,
                     cloudError(CloudErrorCode::notAuthenticated)});
    faults().inject(
        {CloudOperation::accountStatus, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)});
    log->clear();
    EXPECT_EQ(failureOf(lookUp(*carol.service, aliceURL)), Failure::iCloudUnavailable());
    EXPECT_EQ(problemRefreshes, 0) << "no status was read to show";
    EXPECT_FALSE(state.isAcceptingInviteLink.get());
    const auto lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("lookUpInvite account read failed error=");
    }));
}

TEST_F(SettingsTabInviteLookUpTest, AFailedFetchLeavesTheStoredParticipants) {
    settings->setOutgoingShareParticipantIDs({"_bob"});
    // The sheet fetches the participants when asked, not when it is made, so a fault armed
    // afterwards still hits. The denied fetch must give the stored list, because an empty one
    // would look as if nobody had joined.
    const auto sheet = LookUp::acceptInviteLinkSheet(state, environmentOf(*service));
    faults().inject(
        {CloudOperation::fetchRecords, FaultKind::fail, 1, cloudError(CloudErrorCode::permissionFailure)});
    EXPECT_EQ(sheet.outgoingParticipantIDs(platform::CancellationToken{}), std::vector<std::string>{"_bob"});
}

TEST_F(SettingsTabInviteLookUpTest, AcceptingRunsOnAWorkerUnlessItWouldReplaceThePartner) {
    const auto bobsInvite = fetchShareMetadata(*service, bob.url);
    settings->setShareAcceptanceFailureMessage("an earlier failure");

    // With "_dan" stored as the partner, Bob's invite would replace him. Accepting therefore stops
    // before it marks the card busy, names an owner or clears the earlier failure.
    settings->setPartnerShareOwnerID("_dan");
    auto environment = environmentOf(*service);
    LookUp::acceptFoundInvite(state, environment, bobsInvite);
    EXPECT_FALSE(state.isAcceptingInviteLink.get()) << "the replacement waits for the user's confirmation";
    EXPECT_EQ(settings->acceptingShareOwnerID().get(), std::nullopt);
    EXPECT_EQ(settings->shareAcceptanceFailureMessage().get(), "an earlier failure");
    // Drops whatever the first attempt may have queued, so that runCalls() further down runs the
    // second attempt alone.
    calls.clear();

    // Nobody is replaced now, so the busy mark, the owner and the cleared failure are there as
    // soon as the call returns, and the rest waits in the queue.
    settings->setPartnerShareOwnerID(std::nullopt);
    LookUp::acceptFoundInvite(state, environment, bobsInvite);
    EXPECT_TRUE(state.isAcceptingInviteLink.get());
    EXPECT_EQ(settings->acceptingShareOwnerID().get(), "_bob");
    EXPECT_EQ(settings->shareAcceptanceFailureMessage().get(), std::nullopt);
    runCalls();
    EXPECT_FALSE(state.isAcceptingInviteLink.get());
    // Read from the cloud again, which shows that the share was really joined and not just that
    // the card became free.
    const auto zones = service->fetchSharedCoupleSpaceZoneIDs();
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones.front().ownerName, "_bob");
}

TEST_F(SettingsTabInviteLookUpTest, TheInviteOnlyNoticeOpensThePanelForExactlyItsShare) {
    const PreparedCloudShare noticed{"noticed", storedShare(), storedShare(), container};
    // Cancel has to come first. The state isn't reset between the passes, so the share that Add
    // Partner puts into preparedShare would break the check that Cancel leaves it empty.
    for (const bool adds : {false, true}) {
        SCOPED_TRACE(adds ? "Add Partner" : "Cancel");
        state.inviteOnlyNoticeShare.set(noticed);
        const auto notice = LookUp::inviteOnlyNotice(state, AppLanguage::english);
        ASSERT_TRUE(notice.isActive);
        EXPECT_EQ(notice.alertTitle, "Add by phone number or email");
        ASSERT_EQ(notice.alertButtons.size(), 2u);
        const auto& button = notice.alertButtons[adds ? 0 : 1];
        EXPECT_EQ(button.title, adds ? "Add Partner" : "Cancel");
        // A button may come without an action, in which case pressing it does no more than close
        // the alert.
        if (button.action)
            button.action();
        // Plays the alert's dismissal, which follows the button's action. The noticed share must
        // go, while the one already handed to preparedShare has to stay.
        notice.clear();
        EXPECT_FALSE(state.inviteOnlyNoticeShare.get());
        EXPECT_EQ(state.preparedShare.get().has_value(), adds);
        if (adds) {
            EXPECT_EQ(state.preparedShare.get()->id, "noticed");
        }
    }
    // The noticed share is gone by now, so this also shows that the title doesn't depend on one
    // waiting.
    EXPECT_EQ(LookUp::inviteOnlyNotice(state, AppLanguage::chinese).alertTitle, "用手机号或邮箱添加");
}

} // namespace
} // namespace tandri::cloudtest
