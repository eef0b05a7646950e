/*
 * Drives the sheet that finds an invite link in pasted text, looks it up and asks before accepting
 * it. The fixture gives the sheet closures that record each call in its members and answer from
 * `answer` and `participants`, so a test sets those before the look-up runs. A tap on the open
 * button puts the look-up in `calls`, where it waits until the test runs it; the reply then comes
 * back on the main actor and raises an alert, shows a failure or closes the sheet. Tests that loop
 * over cases share one fixture, so they reset the records they compare between cases.
 */
#include "Tandri/Views/Pairing/AcceptInviteLinkSheet.h"

#include "CloudCallQueue.h"
#include "PairingSheetFixture.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Style/TandriPalette.h"

using namespace platform::ui;
using namespace tandri;
namespace ck = platform::cloudkit;
using ShareInvitationLinkPolicy::Failure;
using ShareInvitationLinkPolicy::LookupOutcome;

namespace {

const std::string link = "https://www.icloud.com/share/0Ab_token#CoupleSpace";
// The link sits between other words and is followed by a line break, so the sheet has to cut it
// out of the text rather than take the text whole.
const std::string message = "Let's share our calendars.\n2. Copy this link: " + link + "\n3. Send one back.";

// Only the zone's owner differs between tests. It is what the sheet turns into a name and compares
// with the participants, and what the accept closure records.
ck::ShareMetadata metadataOwnedBy(const std::string& owner) {
    return ck::ShareMetadata(
        "iCloud.tandri",
        ck::Record("cloudkit.share", ck::RecordID{"share-1", ck::ZoneID{"CoupleSpace", owner}}));
}

// The look-up and the participant read are queued and run only when the test says.
class AcceptInviteLinkSheetTest : public PairingSheetFixture {
protected:
    // Shows the sheet on a fresh driver. The closures capture the fixture and read its members
    // when they run, so a test may change `answer` or `participants` after opening.
    std::unique_ptr<HeadlessDriver> open(AppLanguage language = AppLanguage::english) {
        auto driver = present(language, [this] {
            AcceptInviteLinkSheet sheet{
                [this](const std::string& url, const platform::CancellationToken& token) {
                    lookedUp.push_back(url);
                    // The token is read when the work runs, not when it is queued, so a stop
                    // between the tap and the run is counted here.
                    cancelledLookUps += token.isCancelled() ? 1 : 0;
                    steps.push_back("work");
                    // The settle step is handed back with the answer instead of being run here,
                    // which lets a test see whether and when the reply runs it.
                    return AcceptInviteLinkSheet::LookedUp{answer, [this] { steps.push_back("settle"); }};
                },
                [](const std::string& ownerID) -> std::optional<std::string> {
                    // Three kinds of owner: "_alice" has a name, "_blank" has a name made of a
                    // single space, and other IDs have none. The confirmation has to treat the
                    // last two alike.
                    return ownerID == "_alice" || ownerID == "_blank"
                               ? std::optional<std::string>(ownerID == "_alice" ? "Alice" : " ")
                               : std::nullopt;
                },
                [this](const platform::CancellationToken&) {
                    ++participantReads;
                    return participants;
                },
                [this](const ck::ShareMetadata& metadata) {
                    accepted.push_back(metadata.share.recordID().zoneID.ownerName);
                },
                [this] { steps.push_back("starts"); }};
            // Replaces the workers the sheet takes from its environment with those of the queue,
            // so a look-up is held in `calls` instead of running by itself.
            return view(sheet).environmentValue(cloudCallWorkersKey, &calls.workers(actor));
        });
        return driver;
    }
    // Runs what the main actor has queued first, so that a look-up not yet handed to the workers
    // still gets into the queue and is run too.
    void runCalls(HeadlessDriver&) { calls.runAll(actor); }
    static std::string input(HeadlessDriver& driver) { return *driver.find("accept-invite-input"); }
    static std::string status(HeadlessDriver& driver) {
        return driver.readText(*driver.find("accept-invite-status"));
    }
    // The border is not on the input itself but on the node around it. Cutting the input's path at
    // its last dot gives that parent: 0.2.1 becomes 0.2. The colour is the stroke of the first
    // overlay layer found there; without an overlay the result is empty and equals no expected
    // colour.
    static std::optional<Color> border(HeadlessDriver& driver) {
        const std::string field = input(driver);
        const Node& box = driver.node(field.substr(0, field.rfind('.')));
        for (const auto& modifier : box.modifiers)
            if (const auto* layer = std::get_if<LayerModifier>(&modifier); layer && layer->isOverlay)
                return layer->layer.front().shape.stroke->color;
        return std::nullopt;
    }
    // A failed ASSERT in a helper leaves only the helper, so the calling test goes on and fails at
    // its own checks.
    void paste(HeadlessDriver& driver, const std::string& clipboard) {
        const auto pasteText = driver.findText("Paste");
        ASSERT_TRUE(pasteText);
        driver.pasteFromClipboard(buttonWithText(driver, "Paste"), clipboard);
    }
    // The tap alone leaves the look-up waiting; running the queue carries out the look-up and then
    // its reply, so the outcome is on screen when this returns.
    void openInvite(HeadlessDriver& driver) {
        driver.tap(*driver.find("accept-invite-open"));
        runCalls(driver);
    }
    bool alertUp(HeadlessDriver& driver) { return driver.topLayer().kind == Presentation::Kind::alert; }

    // The queue's workers reply on the actor of the base fixture. Base members are destroyed after
    // those of the derived class, so the actor outlives them.
    test_support::CloudCallQueue calls;
    // Holds either an outcome or a failure. By default the look-up finds an invite from "_alice",
    // which is enough to raise the confirmation.
    AcceptInviteLinkSheet::LookupResult answer =
        LookupOutcome{LookupOutcome::Invite{metadataOwnedBy("_alice")}};
    // The IDs that the sheet compares with the invite's owner; while this is empty, no invite
    // finishes the pairing.
    std::vector<std::string> participants;
    std::vector<std::string> lookedUp;
    int cancelledLookUps = 0;
    int participantReads = 0;
    std::vector<std::string> accepted;
    // The presenter's side of each look-up, in order.
    std::vector<std::string> steps;
};

// Each case types its text into a new sheet and checks the status row, border, placeholder, Clear
// button and open button together, then taps the open button to see whether a look-up really
// starts.
TEST_F(AcceptInviteLinkSheetTest, TheStatusRowBorderAndOpenButtonFollowThePastedText) {
    const std::string noLinkEnglish =
        "No invite link in this text. It starts with https://www.icloud.com/share/ or "
        "https://www.icloud.com.cn/share/.";
    struct Case {
        const char* name;
        AppLanguage language;
        std::string text;
        std::string status;
        Color border;
        bool placeholder;
        bool clear;
        bool canOpen;
    };
    const auto en = AppLanguage::english;
    const Case cases[] = {
        {"empty", en, "", "Nothing pasted yet", TandriPalette::hairline(), true, false, false},
        {"blanks only", en, " \n\t", "Nothing pasted yet", TandriPalette::hairline(), false, true, false},
        {"a whole message", en, message, "Invite link found\nwww.icloud.com/share/0Ab_token", Color::green(),
         false, true, true},
        {"two links, the first counts", en,
         "https://www.icloud.com.cn/share/first?x=1 then https://www.icloud.com/share/second",
         "Invite link found\nwww.icloud.com.cn/share/first", Color::green(), false, true, true},
        {"look-alike host", en, "https://www.icloud.com.evil.example/share/x", noLinkEnglish, Color::orange(),
         false, true, false},
        {"an ordinary link", en, "see https://example.com/share/x", noLinkEnglish, Color::orange(), false,
         true, false},
        {"Chinese, empty", AppLanguage::chinese, "", "还没有粘贴内容", TandriPalette::hairline(), true, false,
         false},
        {"Chinese, no link", AppLanguage::chinese, "你好",
         "这段文字里没有邀请链接。链接以 https://www.icloud.com/share/ 或 https://www.icloud.com.cn/share/ "
         "开头。",
         Color::orange(), false, true, false},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        auto driver = open(example.language);
        if (!example.text.empty())
            driver->type(input(*driver), example.text);
        EXPECT_EQ(status(*driver), example.status);
        EXPECT_EQ(border(*driver), example.border);
        const bool chinese = example.language == AppLanguage::chinese;
        EXPECT_EQ(driver->findText(chinese ? "粘贴到这里" : "Paste here").has_value(), example.placeholder);
        EXPECT_EQ(driver->findText(chinese ? "清空" : "Clear").has_value(), example.clear);
        EXPECT_EQ(driver->isEnabled(*driver->find("accept-invite-open")), example.canOpen);
        // The button is tapped in the disabled cases as well, which checks that the tap has no
        // effect there and not just that the button looks disabled.
        driver->tap(*driver->find("accept-invite-open"));
        runCalls(*driver);
        EXPECT_EQ(lookedUp.size(), example.canOpen ? 1u : 0u);
        // The list belongs to the fixture and would otherwise carry this case's look-up into the
        // next count.
        lookedUp.clear();
    }
}

// The quit falls between queuing the look-up and running it. The work still runs, but with a
// cancelled token, and its reply must not reach the sheet.
TEST_F(AcceptInviteLinkSheetTest, QuittingWhileTheLookUpRunsCancelsItsTokenAndShowsNothingAfter) {
    auto driver = open();
    paste(*driver, message);
    driver->tap(*driver->find("accept-invite-open"));
    actor.runUntilIdle();
    ASSERT_EQ(calls.size(), 1u) << "the look-up is under way";
    calls.workers(actor).stop();
    // Stopping the workers does not empty the queue, so the held call still runs here; that is why
    // one look-up is recorded although the app has quit.
    calls.runAll(actor);
    driver->runUntilIdle();
    EXPECT_EQ(lookedUp.size(), 1u);
    EXPECT_EQ(cancelledLookUps, 1) << "the look-up runs with its call's token, which quitting cancels";
    EXPECT_FALSE(alertUp(*driver)) << "no reply runs after the quit";
}

// The presenter's card goes busy on the main actor before the work runs, and
// settles in the reply, before the sheet shows the outcome; after a quit it
// settles no more.
TEST_F(AcceptInviteLinkSheetTest, ThePresenterStartsBeforeTheWorkAndSettlesInTheReply) {
    // The quitting pass comes last because the queue hands out the same workers each time; a pass
    // after it would get workers that are already stopped.
    for (const bool quits : {false, true}) {
        SCOPED_TRACE(quits ? "quitting" : "answered");
        steps.clear();
        auto driver = open();
        paste(*driver, message);
        driver->tap(*driver->find("accept-invite-open"));
        // The look-up is still held at this point, so "starts" can only come from the tap itself.
        EXPECT_EQ(steps, std::vector<std::string>{"starts"});
        ASSERT_EQ(calls.size(), 1u);
        // Runs just the held call and not the main actor, unlike runCalls, which would run the
        // reply too. This opens the gap between the work and its reply that the next steps look
        // at.
        calls.take()();
        EXPECT_EQ(steps, (std::vector<std::string>{"starts", "work"})) << "the work posts nothing to settle";
        // The work is done but its reply has not run yet. Stopping now leaves the steps at starts,
        // work; otherwise the reply adds settle and raises the alert.
        if (quits)
            calls.workers(actor).stop();
        driver->runUntilIdle();
        EXPECT_EQ(steps.back(), quits ? "work" : "settle");
        EXPECT_EQ(alertUp(*driver), !quits);
    }
}

TEST_F(AcceptInviteLinkSheetTest, PastingReplacesTheTextAnEmptyPasteChangesNothing) {
    auto driver = open();
    driver->type(input(*driver), "typed before");
    paste(*driver, message);
    EXPECT_EQ(driver->node(input(*driver)).details().textValue.get(), message);
    // An empty clipboard must not wipe the text, whereas a paste with content replaces what was
    // typed instead of adding to it.
    paste(*driver, "");
    EXPECT_EQ(driver->node(input(*driver)).details().textValue.get(), message);
    EXPECT_TRUE(lookedUp.empty()) << "a paste never looks up";
    driver->tap(buttonWithText(*driver, "Clear"));
    EXPECT_EQ(status(*driver), "Nothing pasted yet");
}

TEST_F(AcceptInviteLinkSheetTest, AFailureStaysAcrossARetryAndUnderTheAlertUntilTheTextChanges) {
    auto driver = open();
    paste(*driver, message);
    // Set before the tap is carried out, as the look-up closure reads `answer` when it runs.
    answer = Failure::linkNoLongerValid();
    openInvite(*driver);
    const std::string failureText =
        KovaltStrings{AppLanguage::english}.invitationLinkFailureMessage(Failure::linkNoLongerValid());
    EXPECT_EQ(status(*driver), failureText);
    EXPECT_EQ(border(*driver), TandriPalette::danger());
    // The failure does not block the button, since the same link may be tried again.
    EXPECT_TRUE(driver->isEnabled(*driver->find("accept-invite-open")));

    // The retry succeeds, yet the old failure stays in the status row until the text changes.
    // Neither the new look-up nor cancelling its alert is such a change.
    answer = LookupOutcome{LookupOutcome::Invite{metadataOwnedBy("_alice")}};
    openInvite(*driver);
    ASSERT_TRUE(alertUp(*driver));
    EXPECT_EQ(status(*driver), failureText) << "a retry keeps the failure, also under the alert";
    driver->answerAlert("Cancel");

    // A single blank after the message is enough of a change. The link is still in the text, so
    // the row goes back to the found link.
    driver->type(input(*driver), " ");
    EXPECT_EQ(status(*driver), "Invite link found\nwww.icloud.com/share/0Ab_token");
}

// The alert's title and text depend on the owner's name and on whether the owner is already among
// the participants, which is when accepting completes the pairing.
TEST_F(AcceptInviteLinkSheetTest, TheConfirmationNamesTheOwnerAndSaysWhetherItFinishesThePairing) {
    const KovaltStrings strings{AppLanguage::english};
    // " _alice\n" matches "_alice", so blanks around an ID are ignored in the comparison. A
    // stranger without a name can still complete the pairing, because name and match are decided
    // apart. An owner of " " matches neither " " nor "", so a blank ID never counts as a partner
    // who has joined.
    const struct {
        const char* owner;
        std::vector<std::string> participants;
        std::optional<std::string> name;
        bool completes;
    } cases[] = {
        {"_alice", {}, "Alice", false},
        {"_alice", {" _alice\n", ""}, "Alice", true},
        {"_stranger", {"_stranger"}, std::nullopt, true},
        {"_blank", {}, std::nullopt, false},
        {" ", {" ", ""}, std::nullopt, false},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.owner);
        answer = LookupOutcome{LookupOutcome::Invite{metadataOwnedBy(example.owner)}};
        participants = example.participants;
        // The counters go back to zero for each case because the fixture lives through the whole
        // loop.
        participantReads = 0;
        accepted.clear();
        auto driver = open();
        paste(*driver, message);
        openInvite(*driver);
        ASSERT_TRUE(alertUp(*driver));
        EXPECT_EQ(participantReads, 1);
        EXPECT_EQ(driver->topLayer().request.alertTitle, strings.openPartnerInviteTitle(example.name));
        EXPECT_EQ(driver->topLayer().request.alertMessage,
                  strings.acceptInviteExplanation(example.name, example.completes));
        driver->answerAlert("Open");
        // The invite is accepted with the metadata as it was found; even the blank owner " " is
        // passed on unchanged.
        EXPECT_EQ(accepted, std::vector<std::string>{example.owner});
        EXPECT_FALSE(isSheetUp(*driver));
    }
}

TEST_F(AcceptInviteLinkSheetTest, CancelKeepsTheSheetAndALookUpAgainRaisesANewInvite) {
    auto driver = open();
    paste(*driver, message);
    openInvite(*driver);
    ASSERT_TRUE(alertUp(*driver));
    // The alert's id is kept so that the second alert can be told from the first, which looks the
    // same.
    const std::string firstAlert = driver->topLayer().id();
    driver->answerAlert("Cancel");
    EXPECT_TRUE(isSheetUp(*driver));
    EXPECT_EQ(driver->node(input(*driver)).details().textValue.get(), message);

    // The text was not touched, so the same link is looked up a second time and has to raise an
    // alert of its own.
    openInvite(*driver);
    ASSERT_TRUE(alertUp(*driver));
    EXPECT_NE(driver->topLayer().id(), firstAlert) << "a new invite, not the old one again";
    EXPECT_TRUE(accepted.empty());
}

TEST_F(AcceptInviteLinkSheetTest, OwnLinksFailAndARequestToJoinClosesWithoutAlert) {
    // Neither outcome is an invite to confirm, so the participants are not read. A failure keeps
    // the sheet up to show its text, while a request to join has nothing more to ask and closes
    // it.
    const struct {
        const char* name;
        AcceptInviteLinkSheet::LookupResult answer;
        bool sheetStays;
        int participantReads;
    } cases[] = {
        {"own link", Failure::ownLink(), true, 0},
        {"request sent", LookupOutcome{LookupOutcome::AccessRequested{}}, false, 0},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        answer = example.answer;
        participantReads = 0;
        auto driver = open();
        paste(*driver, message);
        openInvite(*driver);
        EXPECT_FALSE(alertUp(*driver));
        EXPECT_EQ(isSheetUp(*driver), example.sheetStays);
        EXPECT_EQ(participantReads, example.participantReads);
        if (example.sheetStays) {
            EXPECT_EQ(status(*driver), "This is your own invite link. Send it to your partner instead.");
        }
    }
    EXPECT_TRUE(accepted.empty());
}

TEST_F(AcceptInviteLinkSheetTest, TheBusyButtonIsDrawnBeforeTheLookUpRunsAndTwoQuickTapsStartOne) {
    auto driver = open();
    paste(*driver, message);
    const std::string openButton = *driver->find("accept-invite-open");
    // Both taps are dispatched straight to the runtime, so the second arrives before the main
    // actor has run anything for the first. The sheet has to refuse it by its own state, as the
    // disabled button is not drawn yet.
    driver->runtime().dispatch(UiEvent{openButton, UiEventKind::tap});
    driver->runtime().dispatch(UiEvent{openButton, UiEventKind::tap});
    driver->runUntilIdle();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(lookedUp.empty()) << "nothing ran before the busy sheet was drawn";
    EXPECT_TRUE(driver->findText("Checking the invite..."));
    EXPECT_FALSE(driver->isEnabled(*driver->find("accept-invite-open")));

    // Typing while the look-up is held neither changes the URL it was started with nor drops its
    // reply; the alert still comes up.
    driver->type(input(*driver), " more");
    runCalls(*driver);
    EXPECT_EQ(lookedUp, std::vector<std::string>{link}) << "the running look-up keeps its URL";
    EXPECT_TRUE(alertUp(*driver));
}

} // namespace
