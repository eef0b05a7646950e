/*
 * Tests the preparation of Alice's share from the tap to the letter or the sharing panel, together
 * with the record of a sent letter and the account check. start() opens the letter and marks the
 * tab busy at once; the queued work then finds or makes a share, routes it, and uploads her
 * profile as a call of its own. Meanwhile a watchdog on the actor's clock gives up after 30
 * seconds, and a share that arrives later must change nothing. Tests control the two sides
 * separately, the cloud through runCalls() and time through advance(), so they can choose which
 * comes first.
 */
#include "Tandri/Views/Settings/SettingsTabPairing.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/Foundation/DeviceEnvironment.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Cloud/MemberProfileRecord.h"
#include "Tandri/Settings/SettingsStore.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"
#include "tests/Tandri/App/JoinedPrewarm.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"
#include "tests/Tandri/Views/Pairing/CloudCallQueue.h"

#include <future>

namespace tandri::cloudtest {
namespace {

using cloudkit::CloudErrorCode;
using cloudkit::ShareParticipantPermission;
namespace Pairing = SettingsTabPairing;

// Spelled out so that the tests compare the whole sentence the user reads.
const std::string timeoutText =
    "CloudKit share preparation timed out. Try again after iCloud finishes syncing.";

// A share made ready early, as the prewarm slot would hold it.
PreparedCloudShare earlyShare(std::string id, std::optional<std::string> url,
                              ShareParticipantPermission permission) {
    cloudkit::Record root("CoupleSpace",
                          {"couple-space-root", {"CoupleSpace", cloudkit::currentUserDefaultName}});
    auto share = cloudkit::Record::makeShare(root);
    // The link and the permission are set on the record in memory and nothing is saved. Such a
    // share can be routed to a letter or panel, but a look into the cloud won't find it.
    share.share().setURL(std::move(url));
    share.share().setStoredPublicPermission(permission);
    return PreparedCloudShare{std::move(id), root, share, nullptr};
}

// Alice's tab over the in-memory cloud; the preparation's cloud calls wait in
// a queue until the test runs them, and the main actor runs by hand.
class SettingsTabPairingTest : public CloudServiceFixture {
protected:
    SettingsTabPairingTest() {
        actor.setManualMode(true);
        // A fixed moment from which prewarm() counts ages backwards.
        actor.manualClock()->set(platform::Date{800000000});
        // The surrounding blanks let the tests see that a plain "Alice" ends up in the settings
        // and in the uploaded profile.
        settings.setCurrentDisplayName(" Alice \n");
    }

    void start(bool opensSharedPeople = false) {
        Pairing::startPairing(state, environment, opensSharedPeople);
    }
    void runCalls() { calls.runAll(actor); }
    // The key is the member the share was made for and the age is in seconds: 299 dates the start
    // 299 seconds before the actor's present time.
    void prewarm(const std::string& key, double age, std::function<PreparedCloudShare()> prepare) {
        prewarmSlot.start(key, platform::Date{actor.clock()->now().secondsSinceReferenceDate - age},
                          std::move(prepare));
    }
    // Errors of all kinds read as "no profile uploaded", so an absent name doesn't say why the
    // record couldn't be read.
    std::optional<std::string> uploadedName() {
        try {
            return service->fetchRecord(ownRecordID(memberProfileRecordName("_alice"))).text("displayName");
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    platform::MainActor actor;
    SettingsStore settings{std::make_shared<platform::UserDefaults>(),
                           platform::DeviceEnvironment{clock, "en_US", {"en-US"}, platform::TimeZone::gmt()}};
    test_support::JoinedPrewarm<PreparedCloudShare> prewarmSlot;
    ShareAccessRequestInbox inbox;
    platform::UserDefaults defaults;
    test_support::CloudCallQueue calls;
    SettingsTabPairingState state = SettingsTabPairingState::detached();
    // Declared last because it is built from the members above. The service pointer has a deleter
    // that does nothing, since the fixture goes on owning the service.
    SettingsTabPairingEnvironment environment{
        settings,
        [this] { return std::shared_ptr<CloudKitCoupleSpaceService>(service.get(), [](auto*) {}); },
        prewarmSlot,
        inbox,
        defaults,
        {"en-US"},
        std::make_shared<const platform::Calendar>(platform::TimeZone::gmt()),
        actor,
        calls.workers(actor)};
};

TEST_F(SettingsTabPairingTest, ABlankNicknameStopsBeforeAnyLetter) {
    for (const auto language : {AppLanguage::english, AppLanguage::chinese}) {
        settings.setAppLanguage(language);
        // Set again for each language; blanks and a line break alone count as no nickname.
        settings.setCurrentDisplayName(" \n ");
        start();
        EXPECT_EQ(state.errorMessage.get(), language == AppLanguage::english
                                                ? "Enter your nickname before pairing."
                                                : "配对前请先填写我的昵称。");
        EXPECT_FALSE(state.isPreparingShare.get());
        EXPECT_FALSE(state.inviteDraft.get());
        // Draining the queue shows that the refused start left nothing behind that could begin the
        // pairing later.
        runCalls();
        EXPECT_FALSE(settings.hasStartedPairing().get());
    }
}

TEST_F(SettingsTabPairingTest, TheLetterOpensAtOnceAndGetsItsShareThenTheProfileGoesUp) {
    start();
    const auto opened = state.inviteDraft.get();
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened->isSendingBack);
    EXPECT_FALSE(opened->preparedShare);
    EXPECT_EQ(settings.currentDisplayName().get(), "Alice");
    EXPECT_TRUE(state.isPreparingShare.get());

    start();
    EXPECT_EQ(state.inviteDraft.get()->id, opened->id) << "a second tap while preparing changes nothing";
    // One queued call means that the second tap started no preparation of its own.
    EXPECT_EQ(calls.size(), 1u);

    runCalls();
    EXPECT_EQ(settings.currentMemberID().get(), "_alice") << "fetched first, in place of local-user";
    const auto letter = state.inviteDraft.get();
    ASSERT_TRUE(letter && letter->preparedShare);
    // The same ID: the open letter is filled in place, not replaced by a new one under the user's
    // hands.
    EXPECT_EQ(letter->id, opened->id);
    EXPECT_TRUE(letter->preparedShare->share.share().url());
    EXPECT_EQ(uploadedName(), "Alice");
    EXPECT_FALSE(state.isPreparingShare.get());
    EXPECT_FALSE(settings.hasStartedPairing().get()) << "set when the letter goes out";

    // One second past the 30 second limit, so a watchdog still armed would have set the timeout
    // message.
    actor.advance(31);
    EXPECT_EQ(state.errorMessage.get(), std::nullopt)
        << "the watchdog of a finished preparation does nothing";
}

// The letter goes back exactly while the tab's status waits for the user's
// share, whose partner may still be the owner of a share being accepted.
TEST_F(SettingsTabPairingTest, TheLetterIsTheOneSentBackWhileThePartnersShareIsKnownAndNoneOfOursIsOut) {
    const struct {
        const char* name;
        std::optional<std::string> partner;
        std::optional<std::string> accepting;
        std::vector<std::string> outgoing;
        bool sendsBack;
    } examples[] = {
        {"no partner yet", std::nullopt, std::nullopt, {}, false},
        {"partner's share accepted", "_bob", std::nullopt, {}, true},
        {"partner's share being accepted", std::nullopt, "_bob", {}, true},
        {"our share already joined", std::nullopt, "_bob", {"_bob"}, false},
    };
    for (const auto& example : examples) {
        SCOPED_TRACE(example.name);
        settings.setPartnerShareOwnerID(example.partner);
        settings.setAcceptingShareOwnerID(example.accepting);
        settings.setOutgoingShareParticipantIDs(example.outgoing);
        // Reset by hand because the previous case's queued calls were never run. The tab would
        // still count as preparing, and start() would then do nothing.
        state.inviteDraft.set(std::nullopt);
        state.isPreparingShare.set(false);
        start();
        ASSERT_TRUE(state.inviteDraft.get());
        EXPECT_EQ(state.inviteDraft.get()->isSendingBack, example.sendsBack);
    }
}

TEST_F(SettingsTabPairingTest, APrewarmedShareServesOnlyTheSameMemberWithinFiveMinutes) {
    // The age limit excludes its end: a share 299 seconds old is used, one 300 seconds old is not.
    // In the unused cases the letter still gets a share, a newly made one, so the ID is what tells
    // them apart.
    const struct {
        const char* name;
        std::string key;
        double age;
        bool fails;
        bool used;
    } cases[] = {
        {"299 s old", "_alice", 299, false, true},
        {"300 s old", "_alice", 300, false, false},
        {"another member", "_bob", 10, false, false},
        {"a failed preparation", "_alice", 10, true, false},
    };
    settings.setCurrentMemberID("_alice");
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        prewarm(example.key, example.age, [fails = example.fails] {
            if (fails)
                throw cloudError(CloudErrorCode::networkFailure);
            return earlyShare("prewarmed", "https://www.icloud.com/share/0early",
                              ShareParticipantPermission::readWrite);
        });
        // Without this the letter filled in the last case could pass for this one's.
        state.inviteDraft.set(std::nullopt);
        start();
        runCalls();
        const auto letter = state.inviteDraft.get();
        ASSERT_TRUE(letter && letter->preparedShare);
        EXPECT_EQ(letter->preparedShare->id == "prewarmed", example.used);
        EXPECT_FALSE(prewarmSlot.take()) << "the slot is emptied whatever happened";
        // A prewarm that failed stays silent, as the user never asked for it; a new preparation
        // takes its place.
        EXPECT_EQ(state.errorMessage.get(), std::nullopt);
    }
}

TEST_F(SettingsTabPairingTest, AShareAfterTheTimeoutIsDroppedEvenWhileANewPreparationRuns) {
    settings.setCurrentMemberID("_alice");
    // Stands for a share that takes very long. Whoever waits for it blocks until set_value(), so
    // the promise has to be fulfilled before runCalls(), or the test would hang.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    prewarm("_alice", 0, [released] {
        released.wait();
        return earlyShare("late", "https://www.icloud.com/share/0late",
                          ShareParticipantPermission::readWrite);
    });
    start();
    // Time passes while the preparation is still queued, so the watchdog acts without any answer
    // from the cloud.
    actor.advance(30);
    EXPECT_EQ(state.errorMessage.get(), timeoutText);
    EXPECT_FALSE(state.inviteDraft.get()) << "the letter closes";
    EXPECT_FALSE(state.isPreparingShare.get());
    EXPECT_FALSE(state.pairingShareFailure.get());

    // Starts a second preparation with the first one's call still in the queue. runCalls() then
    // ends both, and the first must not pass its share to the second's letter.
    start();
    ASSERT_TRUE(state.inviteDraft.get());
    EXPECT_EQ(state.errorMessage.get(), std::nullopt);
    release.set_value();
    runCalls();
    const auto letter = state.inviteDraft.get();
    ASSERT_TRUE(letter && letter->preparedShare);
    EXPECT_NE(letter->preparedShare->id, "late") << "the late share fills no letter";
    EXPECT_EQ(uploadedName(), "Alice");
}

TEST_F(SettingsTabPairingTest, AShareAnsweringAfterThirtyFiveSecondsChangesNothing) {
    settings.setCurrentMemberID("_alice");
    // A marker: a share that is accepted replaces this list with its own participants, so "stale"
    // surviving to the end proves that the late one was dropped before that.
    settings.setOutgoingShareParticipantIDs({"stale"});
    std::promise<void> release;
    prewarm("_alice", 0, [released = release.get_future().share()] {
        released.wait();
        return earlyShare("late", "https://www.icloud.com/share/0late",
                          ShareParticipantPermission::readWrite);
    });
    start();
    // 29 seconds leave the letter open and one more reaches the limit of 30. Another 5 bring the
    // answer to second 35, well after the watchdog has closed the letter.
    actor.advance(29);
    EXPECT_TRUE(state.inviteDraft.get());
    EXPECT_EQ(state.errorMessage.get(), std::nullopt);
    actor.advance(1);
    EXPECT_EQ(state.errorMessage.get(), timeoutText);
    EXPECT_FALSE(state.inviteDraft.get());
    actor.advance(5);
    release.set_value();
    runCalls();
    EXPECT_EQ(settings.outgoingShareParticipantIDs().get(), std::vector<std::string>{"stale"});
    EXPECT_EQ(uploadedName(), std::nullopt) << "a dropped share uploads no profile";
    EXPECT_FALSE(state.inviteDraft.get() || state.preparedShare.get() ||
                 state.pendingAppleSharingShare.get());
    EXPECT_FALSE(state.isPreparingShare.get());
    EXPECT_EQ(state.errorMessage.get(), timeoutText);
}

TEST_F(SettingsTabPairingTest, APreparationEndsOnceItsShareIsRoutedNotWhenItsProfileUploadEnds) {
    settings.setCurrentMemberID("_alice");
    start();
    // This one call covers everything up to the filled letter and queues the profile upload as the
    // next.
    calls.runNext(actor);
    ASSERT_EQ(calls.size(), 1u) << "the profile upload is still to run";
    EXPECT_FALSE(state.isPreparingShare.get());
    EXPECT_EQ(state.activeSharePreparationID.get(), std::nullopt);

    actor.advance(31);
    const auto letter = state.inviteDraft.get();
    ASSERT_TRUE(letter && letter->preparedShare) << "no watchdog is left to close a letter with its link";
    EXPECT_EQ(state.errorMessage.get(), std::nullopt);

    start();
    const auto newer = state.activeSharePreparationID.get();
    ASSERT_TRUE(newer);
    // The queue now holds the first upload followed by the newer preparation, so this runs the
    // upload alone. Ending it must not clear the ID or the busy mark, which by now belong to the
    // newer one.
    calls.runNext(actor);
    EXPECT_EQ(state.activeSharePreparationID.get(), newer)
        << "the first upload's end leaves the newer one be";
    EXPECT_TRUE(state.isPreparingShare.get());
    EXPECT_EQ(uploadedName(), "Alice");
    runCalls();
    ASSERT_TRUE(state.inviteDraft.get());
    EXPECT_TRUE(state.inviteDraft.get()->preparedShare);
    // A new tap after a finished preparation opens a new letter, unlike a tap during one.
    EXPECT_NE(state.inviteDraft.get()->id, letter->id);
}

TEST_F(SettingsTabPairingTest, ALetterClosedBeforeTheShareStillStoresTheParticipantsAndUploadsTheProfile) {
    settings.setCurrentMemberID("_alice");
    settings.setOutgoingShareParticipantIDs({"stale"});
    start();
    // The user closes the letter while its share is still on the way.
    state.inviteDraft.set(std::nullopt);
    runCalls();
    // Nobody has joined the share, so its empty list replaces "stale". Closing the letter takes
    // away the place to show the link, not the rest of the work.
    EXPECT_EQ(settings.outgoingShareParticipantIDs().get(), std::vector<std::string>{});
    EXPECT_EQ(uploadedName(), "Alice");
    EXPECT_FALSE(settings.hasStartedPairing().get());
    // With no letter left the share isn't shown elsewhere either, as a panel opening by itself
    // would surprise the user.
    EXPECT_FALSE(state.preparedShare.get() || state.pendingAppleSharingShare.get() ||
                 state.inviteOnlyNoticeShare.get());
}

TEST_F(SettingsTabPairingTest, AShareWithoutAUsableLinkHandsTheLetterToTheSharingPanel) {
    // A letter needs a link its reader can use. Without a URL none is usable, and the permission
    // decides between the panel (readWrite) and the notice (none). With a URL a readWrite share
    // always fills the letter, while an invite-only one does so just when access requests are
    // available, since the partner can then ask to join.
    const struct {
        const char* name;
        std::optional<std::string> url;
        ShareParticipantPermission permission;
        bool accessRequests;
        bool fillsLetter;
        bool notice; // the invite-only notice instead of the panel
    } cases[] = {
        {"no URL", std::nullopt, ShareParticipantPermission::readWrite, true, false, false},
        {"no URL below the system with requests", std::nullopt, ShareParticipantPermission::readWrite, false,
         false, false},
        {"no URL, invite-only", std::nullopt, ShareParticipantPermission::none, true, false, true},
        {"no URL, invite-only, below the system with requests", std::nullopt,
         ShareParticipantPermission::none, false, false, true},
        {"a link", "https://www.icloud.com/share/0x", ShareParticipantPermission::readWrite, false, true,
         false},
        {"invite-only below the system with requests", "https://www.icloud.com/share/0x",
         ShareParticipantPermission::none, false, false, true},
        {"invite-only with requests", "https://www.icloud.com/share/0x", ShareParticipantPermission::none,
         true, true, false},
    };
    settings.setCurrentMemberID("_alice");
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        // A new state and a cleared mark for each case, so that a share routed earlier can't
        // satisfy the checks.
        state = SettingsTabPairingState::detached();
        settings.setHasStartedPairing(false);
        service->setAccessRequestsAvailable(example.accessRequests);
        prewarm("_alice", 0, [example] { return earlyShare("early", example.url, example.permission); });
        start();
        runCalls();
        EXPECT_EQ(state.inviteDraft.get().has_value(), example.fillsLetter);
        // Handing the share to the panel or the notice already counts as started, whereas a filled
        // letter waits until it is sent.
        EXPECT_EQ(settings.hasStartedPairing().get(), !example.fillsLetter);
        // The share is parked at first and moves on to the panel or the notice with this call,
        // which must also leave the parking place empty.
        Pairing::presentPendingAppleSharing(state);
        EXPECT_EQ(state.inviteOnlyNoticeShare.get().has_value(), !example.fillsLetter && example.notice);
        EXPECT_EQ(state.preparedShare.get().has_value(), !example.fillsLetter && !example.notice);
        EXPECT_FALSE(state.pendingAppleSharingShare.get());
    }
}

// The letter of an invite-only share gets its share at once; the inbox is
// read again afterwards, on the workers.
TEST_F(SettingsTabPairingTest, AnInviteOnlyLetterReadsTheInboxAgainOnTheWorkers) {
    settings.setCurrentMemberID("_alice");
    service->setAccessRequestsAvailable(true);
    prewarm("_alice", 0, [] {
        return earlyShare("early", "https://www.icloud.com/share/0x", ShareParticipantPermission::none);
    });
    start();
    const auto filled = [this] { return state.inviteDraft.get() && state.inviteDraft.get()->preparedShare; };
    // Runs one call at a time and stops as soon as the letter has its share, so that the inbox
    // read is still waiting in the queue. The size check ends the loop if the letter is never
    // filled.
    while (calls.size() > 0 && !filled())
        calls.runNext(actor);
    ASSERT_TRUE(filled());
    EXPECT_TRUE(inbox.shareTakesRequests().get()) << "not read on the main actor";
    runCalls();
    // earlyShare() saved nothing to the cloud, so the read finds no share that takes requests and
    // the flag turns off.
    EXPECT_FALSE(inbox.shareTakesRequests().get()) << "no share of Alice's in the cloud takes requests";
}

TEST_F(SettingsTabPairingTest, TheDataPageOpensThePanelAndAFailureClosesTheLetter) {
    settings.setCurrentMemberID("_alice");
    // The argument asks for the panel directly, so the finished share goes to preparedShare
    // without passing through a letter.
    start(true);
    EXPECT_FALSE(state.inviteDraft.get()) << "no letter from the data page";
    runCalls();
    EXPECT_TRUE(state.preparedShare.get());
    EXPECT_TRUE(settings.hasStartedPairing().get());
    EXPECT_TRUE(settings.pairingDate().get());

    // Back to the placeholder ID, which forces the fetch of the real one that the fault then hits.
    settings.setCurrentMemberID("local-user");
    faults().inject({cloudkit::CloudOperation::fetchUserRecordID, cloudkit::FaultKind::fail, 1,
                     cloudError(CloudErrorCode::networkFailure)});
    start();
    ASSERT_TRUE(state.inviteDraft.get());
    runCalls();
    const std::string message =
        userMessageForCloudKitError(cloudError(CloudErrorCode::networkFailure), AppLanguage::english);
    EXPECT_EQ(state.errorMessage.get(), message);
    // A failed cloud call fills this as well as the error line, whereas the timeout sets the line
    // alone.
    ASSERT_TRUE(state.pairingShareFailure.get());
    EXPECT_EQ(state.pairingShareFailure.get()->message, message);
    EXPECT_FALSE(state.inviteDraft.get());
    EXPECT_FALSE(state.isPreparingShare.get());
}

TEST_F(SettingsTabPairingTest, TheLetterIsTheSendBackOneOnlyWhileThePartnersShareWaitsForOurs) {
    const struct {
        const char* name;
        std::optional<std::string> partner;
        std::optional<std::string> accepting;
        std::vector<std::string> participants;
        bool sendingBack;
    } cases[] = {
        {"nobody yet", std::nullopt, std::nullopt, {}, false},
        {"the partner's share accepted", "_bob", std::nullopt, {}, true},
        {"the partner's share being accepted", std::nullopt, "_bob", {}, true},
        {"paired", "_bob", std::nullopt, {"_bob"}, false},
    };
    settings.setCurrentMemberID("_alice");
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        // A new state drops the busy mark and the letter of the case before, either of which would
        // spoil this start().
        state = SettingsTabPairingState::detached();
        settings.setPartnerShareOwnerID(example.partner);
        settings.setAcceptingShareOwnerID(example.accepting);
        settings.setOutgoingShareParticipantIDs(example.participants);
        start();
        ASSERT_TRUE(state.inviteDraft.get());
        EXPECT_EQ(state.inviteDraft.get()->isSendingBack, example.sendingBack);
        // The flag is decided when the letter opens, so the queued preparation is dropped unrun
        // and can't reach into the next case.
        calls.clear();
    }
}

TEST_F(SettingsTabPairingTest, ALetterSentBackRecordsThePartnerItWentTo) {
    settings.setPartnerShareOwnerID("_bob");
    // Not marked as sent back, so no partner is recorded for it although "_bob" is known. Pairing
    // counts as started all the same.
    const PairingInviteDraft first{"letter-1", false, std::nullopt};
    Pairing::recordInviteSent(environment, first);
    EXPECT_EQ(settings.sentInviteBackToOwnerID().get(), std::nullopt);
    EXPECT_TRUE(settings.hasStartedPairing().get());
    EXPECT_TRUE(settings.iCloudSharingEnabled().get());

    const PairingInviteDraft second{
        "letter-2", true,
        earlyShare("s", "https://www.icloud.com/share/0x", ShareParticipantPermission::readWrite)};
    Pairing::recordInviteSent(environment, second);
    EXPECT_EQ(settings.sentInviteBackToOwnerID().get(), "_bob");

    // Takes the share out of the letter and parks it; the next call moves it into the panel.
    Pairing::useAppleSharingSheet(state, environment, second);
    Pairing::presentPendingAppleSharing(state);
    ASSERT_TRUE(state.preparedShare.get());
    EXPECT_EQ(state.preparedShare.get()->id, "s");
}

TEST_F(SettingsTabPairingTest, TheAccountCheckShowsTheDiagnosticAndSaysAStatusOtherThanAvailable) {
    const struct {
        const char* name;
        cloudkit::AccountStatus status;
        std::optional<std::string> partner;
        std::optional<std::string> message;
        std::string idLines;
    } cases[] = {
        {"available", cloudkit::AccountStatus::available, std::nullopt, std::nullopt,
         "Member ID: _alice-12345\nPartner Owner ID: none\n\n"},
        {"restricted", cloudkit::AccountStatus::restricted, " _bob ",
         "CloudKit account status is restricted.", "Member ID: _alice-12345\nPartner Owner ID: _bob\n\n"},
    };
    // The diagnostic shows the first 12 characters of the member ID, so this one appears as
    // "_alice-12345".
    settings.setCurrentMemberID("_alice-123456789012");
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        cloud.putUser(cloudkit::UserAccount{"_alice", example.status});
        settings.setPartnerShareOwnerID(example.partner);
        // Starting a check has to clear this message, so that an available account ends with no
        // error at all.
        state.errorMessage.set("an earlier message");
        Pairing::checkCloudKitStatus(state, environment);
        EXPECT_TRUE(state.isCheckingCloudKitAccount.get());
        EXPECT_EQ(state.errorMessage.get(), std::nullopt);
        runCalls();
        EXPECT_FALSE(state.isCheckingCloudKitAccount.get());
        EXPECT_EQ(state.errorMessage.get(), example.message);
        const auto text = state.cloudKitDiagnosticMessage.get();
        ASSERT_TRUE(text);
        // The ID lines are compared with fixed text and the rest with a diagnostic asked for anew,
        // so the account part follows its own wording. The partner's ID appears trimmed, " _bob "
        // as "_bob", and a missing one as "none".
        EXPECT_EQ(text->substr(0, example.idLines.size()), example.idLines);
        EXPECT_EQ(text->substr(example.idLines.size()), accountDiagnostic(*service).text());
    }
}

} // namespace
} // namespace tandri::cloudtest
