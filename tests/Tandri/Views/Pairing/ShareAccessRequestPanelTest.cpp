/*
 * Runs the panel in a headless driver and checks what it shows, what it writes to the in-memory
 * cloud and when it starts a sync. A request made with askToJoin exists only in the cloud until a
 * poll pass reads it: the pass puts its cloud call in the queue, runCalls lets it finish, and the
 * reading then reaches the inbox and the drawn cards. Tests can therefore look at the panel while
 * a call is still out. The driver doesn't exist until show or open has run, so tapping, advancing
 * and looking up buttons must come after one of them.
 */
#include "Tandri/Views/Pairing/ShareAccessRequestPanel.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"
#include "Tandri/Sharing/ShareAccessRequests.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/SharingPartners.h"
#include "tests/Tandri/Sharing/InviteOnlyShareFixture.h"
#include "tests/Tandri/Views/Pairing/CloudCallQueue.h"

namespace tandri::cloudtest {
namespace {

using namespace platform::ui;
using cloudkit::CloudErrorCode;
using cloudkit::CloudOperation;
using cloudkit::FaultKind;

// Alice's panel over the in-memory cloud: her invite-only share, which Dan
// and Eve may ask to join, and Bob's share, which she may have asked to join.
// The poll's and the answers' cloud calls wait in a queue until the test runs them.
class ShareAccessRequestPanelTest : public InviteOnlyShareFixture {
protected:
    // Manual mode comes first, so that work for the actor waits for the test to drive it. The
    // share is made here too, because the tests need its URL before the panel is opened.
    ShareAccessRequestPanelTest() {
        actor.setManualMode(true);
        url = shareOwnZone();
        openSettings().setHasStartedPairing(true);
    }

    // The panel drawn, its poll's first cloud call held.
    HeadlessDriver& show() {
        // The service belongs to the fixture, so the shared pointer gets a deleter that does
        // nothing; a normal one would free it twice. The sync closure looks at the driver at the
        // moment it is called, which records whether the card was gone by then. It must not run
        // before the driver is assigned below.
        auto dependencies =
            std::make_shared<const ShareAccessRequestPanelDependencies>(ShareAccessRequestPanelDependencies{
                [this] { return std::shared_ptr<CloudKitCoupleSpaceService>(service.get(), [](auto*) {}); },
                [this] { syncs.push_back(driver->findText("Dan wants to join").has_value()); },
                inbox,
                *defaults,
                center,
                {"en-US"}});
        EnvironmentValues values;
        // Borrowed from the fixture like the service, hence the empty deleter.
        values.set(settingsKey, std::shared_ptr<SettingsStore>(settings.get(), [](auto*) {}));
        // Puts the test's queue where the panel looks for its cloud workers, so no call runs until
        // the test asks for it.
        values.set(cloudCallWorkersKey, &calls.workers(actor));
        // The closure keeps its own shared pointer to the dependencies, so they live as long as
        // the driver can draw the view, well after this method has returned.
        driver = std::make_unique<HeadlessDriver>(
            actor, [dependencies] { return view(ShareAccessRequestPanel{dependencies}); }, values);
        driver->runUntilIdle();
        return *driver;
    }
    // For tests that start from a finished first pass; show alone stops while that pass's call is
    // still queued.
    HeadlessDriver& open() {
        show();
        runCalls();
        return *driver;
    }
    void runCalls() { calls.runAll(actor); }
    // Time moves first, and then the calls of any pass that fell due are run. Advancing the driver
    // alone would leave such a pass in the queue and the cards as they were.
    void advance(double seconds) {
        driver->advance(seconds);
        runCalls();
    }
    // The answer buttons of the requester's card.
    std::string buttonOf(const std::string& title, const char* identifier) {
        const auto found = driver->findText(title);
        if (!found)
            throw std::out_of_range("no card " + title);
        // The card's id is the title's id up to the end of its ".k" part: "a.k1.b" gives "a.k1".
        // Searching from one past the dot of ".k" keeps that dot from being taken as the end.
        const std::string card = found->substr(0, found->find('.', found->find(".k") + 1));
        // The dot added to the prefix keeps card "a.k1" from claiming a button of "a.k10".
        for (const auto& id : driver->findAll(identifier))
            if (id.rfind(card + ".", 0) == 0)
                return id;
        throw std::out_of_range("no button in card " + title);
    }
    // Sends the event by id and renders once, without running the call queue, so a test can tap
    // again or look at the busy state before the answer's cloud call has run.
    void tap(const std::string& id) {
        driver->runtime().dispatch(UiEvent{id, UiEventKind::tap});
        driver->runtime().render();
    }

    platform::MainActor actor;
    OtherUser dan = otherUser({.userRecordName = "_dan",
                               .nameComponents = cloudkit::PersonNameComponents{.givenName = "Dan"},
                               .emailAddress = "dan@example.com"});
    // The name is whatever the requester chose, here one that poses as the partner, and there is
    // no email to go with it. The panel has to show that lack beside the name.
    OtherUser eve =
        otherUser({.userRecordName = "_eve",
                   .nameComponents = cloudkit::PersonNameComponents{.givenName = "Alice (your partner)"}});
    std::string url;
    ShareAccessRequestInbox inbox;
    platform::NotificationCenter center;
    test_support::CloudCallQueue calls;
    std::vector<bool> syncs; // whether Dan's card was still shown when each sync began
    // Declared last so that it is destroyed first, while the queue, notification center, inbox and
    // actor it works with still exist.
    std::unique_ptr<HeadlessDriver> driver;
};

TEST_F(ShareAccessRequestPanelTest, StrangersShowWithTheirContactAndAnApprovalDrawsTheListBeforeItsSync) {
    askToJoin(dan, url);
    askToJoin(eve, url);
    open();
    ASSERT_TRUE(driver->findText("Dan wants to join"));
    EXPECT_TRUE(driver->findText("dan@example.com"));
    ASSERT_TRUE(driver->findText("Alice (your partner) wants to join"));
    EXPECT_TRUE(driver->findText("No email or phone number shown")) << "a chosen name alone proves nothing";

    // The id is looked up once and used for both taps, and again below for reading the busy
    // button.
    const std::string approveDan = buttonOf("Dan wants to join", "share-access-approve");
    tap(approveDan);
    // Nothing has run since the first tap, so this one meets an answer still under way; a second
    // queued call would show that it had been accepted.
    tap(approveDan);
    driver->runUntilIdle();
    EXPECT_EQ(calls.size(), 1u) << "one answer at a time";
    for (const auto& id : driver->findAll("share-access-approve"))
        EXPECT_FALSE(driver->isEnabled(id));
    for (const auto& id : driver->findAll("share-access-deny"))
        EXPECT_FALSE(driver->isEnabled(id));
    EXPECT_FALSE(driver->findText("Approve") && driver->readText(approveDan) == "Approve")
        << "the busy card shows a spinner";
    // Eve's buttons are disabled too but keep their label, so the spinner marks just the card
    // being answered.
    EXPECT_EQ(driver->readText(buttonOf("Alice (your partner) wants to join", "share-access-approve")),
              "Approve");

    runCalls();
    EXPECT_FALSE(driver->findText("Dan wants to join"));
    // One entry means one sync, and false means Dan's card had already gone when it began. A true
    // here would mean that the sync started before the list was redrawn.
    EXPECT_EQ(syncs, std::vector<bool>{false});
    EXPECT_EQ(dan.sharedZoneOwners(), std::vector<std::string>{"_alice"});
    EXPECT_TRUE(driver->isEnabled(buttonOf("Alice (your partner) wants to join", "share-access-approve")));
}

TEST_F(ShareAccessRequestPanelTest, AFailedOrMootAnswerKeepsTheErrorUntilTheNextAnswerAndSyncsNothing) {
    askToJoin(dan, url);
    askToJoin(eve, url);
    open();
    // Makes the approval's save fail, so the request stays in the cloud and the card has to stay
    // with it.
    faults().inject(
        {CloudOperation::modifyRecords, FaultKind::fail, 1, cloudError(CloudErrorCode::networkFailure)});
    tap(buttonOf("Dan wants to join", "share-access-approve"));
    runCalls();
    EXPECT_TRUE(driver->findText("Dan wants to join")) << "a failed save keeps the card";
    const std::string error =
        "Couldn't answer the request: " +
        userMessageForCloudKitError(cloudError(CloudErrorCode::networkFailure), AppLanguage::english);
    EXPECT_TRUE(driver->findText(error));

    // Goes straight to the service, so the panel still shows a card for a request that is no
    // longer open.
    denyRequester(*service, "_dan"); // answered on another device meanwhile
    tap(buttonOf("Dan wants to join", "share-access-approve"));
    EXPECT_FALSE(driver->findText(error)) << "the next answer clears the error";
    // Runs just the answer's own call. The call it leaves behind is the new reading of the inbox,
    // and until that has run the stale card is still drawn.
    calls.runNext(actor);
    ASSERT_EQ(calls.size(), 1u) << "the inbox is read again on the workers";
    EXPECT_TRUE(driver->findText("Dan wants to join"));
    runCalls();
    EXPECT_TRUE(driver->findText(
        "Couldn't answer the request: They're no longer waiting, or someone has already joined."));
    EXPECT_FALSE(driver->findText("Dan wants to join")) << "the inbox was read again";
    EXPECT_TRUE(syncs.empty()) << "nobody was let in";

    // A denial that succeeds also clears the message left by the moot approval.
    tap(buttonOf("Alice (your partner) wants to join", "share-access-deny"));
    runCalls();
    EXPECT_FALSE(driver->findText("Alice (your partner) wants to join"));
    EXPECT_TRUE(syncs.empty()) << "a denial syncs nothing";
    EXPECT_FALSE(driver->findText(
        "Couldn't answer the request: They're no longer waiting, or someone has already joined."));
}

TEST_F(ShareAccessRequestPanelTest, BothSidesShowAtOnceAndPollEveryFiveSecondsUntilStopWaiting) {
    SharingPartner bob{cloud, "_bob"};
    // Stored before the panel opens, so the waiting row is there from the start.
    settings->setPendingShareAccessRequestURL(bob.url);
    open();
    ASSERT_TRUE(driver->find("share-access-request-waiting"));
    // The opening pass is already over, so this request can't show before the next one. The two
    // steps below, 4.9 s and 0.1 s, pin that pass to 5 s.
    askToJoin(dan, url);
    advance(4.9);
    EXPECT_FALSE(driver->findText("Dan wants to join"));
    advance(0.1);
    EXPECT_TRUE(driver->findText("Dan wants to join")) << "both sides at once, on the 5 s pass";
    EXPECT_TRUE(driver->find("share-access-request-waiting"));
    EXPECT_TRUE(syncs.empty());

    bob.shareWith(*container); // Bob let Alice in
    advance(5);
    EXPECT_EQ(syncs.size(), 1u) << "a new zone owner shows the request was approved";

    // The observer is added only now, so notices posted during the earlier passes are not counted.
    int acceptedNotices = 0;
    const auto observed = center.addObserver("KovaltAcceptedCloudKitShare",
                                             [&acceptedNotices](const auto&) { ++acceptedNotices; });
    // Besides hiding the row, this clears the stored URL and restarts the poll, which is why the
    // queue has to be run before the checks.
    driver->tap(*driver->findText("Stop waiting"));
    runCalls();
    EXPECT_FALSE(driver->find("share-access-request-waiting"));
    EXPECT_EQ(settings->pendingShareAccessRequestURL().get(), std::nullopt);
    EXPECT_EQ(acceptedNotices, 1) << "the restarted poll's first pass now watches for an approval elsewhere";
    advance(5);
    EXPECT_EQ(syncs.size(), 1u) << "the restarted poll no longer watches the request";
}

TEST_F(ShareAccessRequestPanelTest, AShareThatTakesNoRequestsIsPolledEveryThirtySeconds) {
    // Opening the share to everyone with the link means nobody has to ask, which the inbox reports
    // as taking no requests.
    auto share = storedShare();
    share.share().setPublicPermission(cloudkit::ShareParticipantPermission::readWrite);
    saveDirectly({share});
    open();
    EXPECT_FALSE(inbox.shareTakesRequests().get());

    // The share is made invite-only again directly in the cloud. The panel isn't told, so it stays
    // on its slow interval and finds out on the pass at 29 + 1 = 30 s.
    share = storedShare();
    share.share().setPublicPermission(cloudkit::ShareParticipantPermission::none);
    saveDirectly({share});
    askToJoin(dan, url);
    advance(29);
    EXPECT_FALSE(driver->findText("Dan wants to join"));
    advance(1);
    EXPECT_TRUE(driver->findText("Dan wants to join"));
}

TEST_F(ShareAccessRequestPanelTest, ThePollsCloudCallLeavesTheMainActorFreeAndItsReadingComesBackToIt) {
    SharingPartner bob{cloud, "_bob"};
    settings->setPendingShareAccessRequestURL(bob.url);
    askToJoin(dan, url);
    show();
    ASSERT_EQ(calls.size(), 1u) << "the pass's cloud half waits on the runner";
    EXPECT_FALSE(driver->findText("Dan wants to join"));

    // Tapped while the first pass's call is still queued: the row has to go without waiting for
    // the cloud.
    driver->tap(*driver->findText("Stop waiting"));
    EXPECT_FALSE(driver->find("share-access-request-waiting")) << "the panel answers while the call is out";

    // The pass held since before the tap still delivers Dan's request, so ending the wait doesn't
    // lose the other half of the panel.
    runCalls();
    EXPECT_TRUE(driver->findText("Dan wants to join"));
}

TEST_F(ShareAccessRequestPanelTest, BelowTheSystemWithRequestsOnlyAPendingRequestShows) {
    // Dan's request does reach the cloud, so his missing card comes from this switch and not from
    // an empty inbox. Alice's own pending request depends only on the stored URL and can still be
    // given up.
    service->setAccessRequestsAvailable(false);
    askToJoin(dan, url);
    settings->setPendingShareAccessRequestURL("https://www.icloud.com/share/0bob");
    open();
    EXPECT_TRUE(driver->find("share-access-request-waiting"));
    EXPECT_FALSE(driver->findText("Dan wants to join"));
    driver->tap(*driver->findText("Stop waiting"));
    EXPECT_FALSE(driver->find("share-access-request-waiting"));
}

} // namespace
} // namespace tandri::cloudtest
