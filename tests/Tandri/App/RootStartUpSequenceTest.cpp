/*
 * Tests the sequence that decides at start-up which sheet the root view shows and which alerts are
 * armed. The fixture replaces the steps that reach the cloud, the store or the screen with lambdas
 * over its own fields, so a test sets the state, runs the sequence and reads the active sheet.
 * Answering a prompt and closing its sheet are separate calls, in that order, because closing runs
 * the sequence again on the settings as they then are. Slow answers can be held back to look at
 * the state between two steps.
 */
#include "Tandri/App/RootStartUpSequence.h"

#include "Tandri/Settings/SettingsKeys.h"
#include "tests/Tandri/Settings/SettingsStoreFixture.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace tandri {
namespace {

class RootStartUpSequenceTest : public SettingsStoreFixture {
protected:
    // Builds a new subject over the open settings. The steps read the fixture's fields when they
    // are called, so a test can still change the status or the answers after this returns.
    RootStartUpSequence& sequence(std::vector<std::string> launchArguments = {}) {
        SettingsStore& settings = open();
        RootStartUpSequenceSteps steps{
            .pairingStatus = [this] { return status; },
            .pendingReplacementOwnerID = [this] { return replacementOwnerID; },
            .deleteLegacyLocalData =
                [this] {
                    if (legacyPurgeFails) {
                        // The text is compared later with the last sync error, so the two must
                        // stay the same.
                        throw std::runtime_error("The store could not be saved.");
                    }
                },
            .restoreProfileFromICloud =
                [this, &settings](std::function<void()> restored) {
                    // Counted before looking at the name, so look-ups that find nothing count too.
                    // The name is stored before the callback is given to answer(). With slow
                    // answers it is thus already there while the sequence must still wait for the
                    // callback.
                    ++profileLookUps;
                    if (!restoredName.empty()) {
                        settings.setCurrentDisplayName(restoredName);
                    }
                    answer(std::move(restored));
                },
            .syncPendingAcceptedShareIfNeeded = [this] { stepsTaken.push_back("sync accepted share"); },
            .evaluateExistingICloudData =
                [this](std::function<void()> evaluated) {
                    stepsTaken.push_back("evaluate");
                    if (hasExistingICloudData) {
                        // The sheet is presented before the callback, so the sequence finds it in
                        // place when it goes on. The subject is looked up at the time of the call,
                        // as it does not exist yet when the steps are made.
                        subject->presentSheet(RootSheet::existingICloudDataRecovery);
                    }
                    answer(std::move(evaluated));
                },
            .showShareBackInSettings = [this] { ++shareBackFocusRequests; },
            .drawProfileNumber = [] { return 42; },
        };
        subject = std::make_unique<RootStartUpSequence>(settings, defaults, std::move(launchArguments),
                                                        std::move(steps));
        return *subject;
    }

    // At once, or held back as the cloud does when it is slow.
    void answer(std::function<void()> callBack) {
        if (answersLater) {
            heldAnswers.push_back(std::move(callBack));
        } else {
            callBack();
        }
    }
    void answerHeld() {
        // The list is emptied before the calls, because a callback may lead to a further step that
        // holds back its own answer. That one waits for the next answerHeld() and does not disturb
        // this loop.
        auto held = std::move(heldAnswers);
        heldAnswers.clear();
        for (auto& callBack : held) {
            callBack();
        }
    }

    PairingStatus status = PairingStatus::notPaired;
    std::optional<std::string> replacementOwnerID;
    bool answersLater = false;
    std::vector<std::function<void()>> heldAnswers;
    std::vector<std::string> stepsTaken;
    std::string restoredName;
    bool legacyPurgeFails = false;
    bool hasExistingICloudData = false;
    int profileLookUps = 0;
    int shareBackFocusRequests = 0;
    // Empty until sequence() has been called; tests use it afterwards to answer and close sheets.
    std::unique_ptr<RootStartUpSequence> subject;
};

// The defaults describe a named user without a partner who has been asked nothing, so a case lists
// just what differs from that.
struct SheetCase {
    const char* name;
    std::string displayName = "Mia";
    PairingStatus status = PairingStatus::notPaired;
    bool existingICloudData = false;
    bool promptedPartnerNote = false;
    bool shownSafetyNotice = false;
    std::optional<std::string> sentInviteBackTo;
    std::optional<std::string> shareBackShownFor;
    SyncPhase syncPhase = SyncPhase::idle;
    std::vector<std::string> launchArguments;
    std::optional<RootSheet> expected;
};

TEST_F(RootStartUpSequenceTest, StatesDecideWhichSheetOpens) {
    // Where several prompts are due, the order shows: a blank name goes before iCloud data, iCloud
    // data before the partner note, and the note before the safety notice. A name of blanks and
    // line breaks counts as blank. The owner marks are compared without outer blanks, so "
    // _partner " matches "_partner" while "_former" does not. The seed flag needs a value after it
    // to hold back the share-back prompt.
    const SheetCase cases[] = {
        {.name = "blank name", .displayName = " \n ", .expected = RootSheet::initialProfilePrompt},
        {.name = "named, not paired", .expected = std::nullopt},
        {.name = "existing iCloud data",
         .status = PairingStatus::paired,
         .existingICloudData = true,
         .expected = RootSheet::existingICloudDataRecovery},
        {.name = "blank name before iCloud data",
         .displayName = "",
         .existingICloudData = true,
         .expected = RootSheet::initialProfilePrompt},
        {.name = "paired, note not asked",
         .status = PairingStatus::paired,
         .expected = RootSheet::partnerNotePrompt},
        {.name = "paired, note asked",
         .status = PairingStatus::paired,
         .promptedPartnerNote = true,
         .expected = RootSheet::pairingSafetyNotice},
        {.name = "paired, all asked",
         .status = PairingStatus::paired,
         .promptedPartnerNote = true,
         .shownSafetyNotice = true,
         .expected = std::nullopt},
        {.name = "note asked but not paired",
         .status = PairingStatus::waitingForPartner,
         .promptedPartnerNote = true,
         .expected = std::nullopt},
        {.name = "partner shared",
         .status = PairingStatus::waitingForYouToShare,
         .expected = RootSheet::shareBackPrompt},
        {.name = "partner shared during a sync",
         .status = PairingStatus::waitingForYouToShare,
         .syncPhase = SyncPhase::syncing,
         .expected = std::nullopt},
        {.name = "partner shared, seeded profile",
         .status = PairingStatus::waitingForYouToShare,
         .launchArguments = {"-KovaltSeedProfileName", "Mia"},
         .expected = std::nullopt},
        {.name = "partner shared, seed flag without value",
         .status = PairingStatus::waitingForYouToShare,
         .launchArguments = {"-KovaltSeedProfileName"},
         .expected = RootSheet::shareBackPrompt},
        {.name = "already sent back",
         .status = PairingStatus::waitingForYouToShare,
         .sentInviteBackTo = " _partner ",
         .expected = std::nullopt},
        {.name = "already asked",
         .status = PairingStatus::waitingForYouToShare,
         .shareBackShownFor = "_partner",
         .expected = std::nullopt},
        {.name = "asked for a former partner",
         .status = PairingStatus::waitingForYouToShare,
         .shareBackShownFor = "_former",
         .expected = RootSheet::shareBackPrompt},
    };
    for (const SheetCase& example : cases) {
        SCOPED_TRACE(example.name);
        // Both the open store and its file go, or the marks of the previous case would decide this
        // one.
        store.reset();
        std::filesystem::remove(file());
        SettingsStore& settings = open();
        settings.setCurrentDisplayName(example.displayName);
        // Set in every case, so that the check at the end can show a blank name taking the mark
        // back.
        settings.setHasCompletedInitialProfilePrompt(true);
        settings.setPartnerShareOwnerID("_partner");
        settings.setHasPromptedPartnerNoteForCurrentPairing(example.promptedPartnerNote);
        settings.setHasShownPairingSafetyNoticeForCurrentPairing(example.shownSafetyNotice);
        settings.setSentInviteBackToOwnerID(example.sentInviteBackTo);
        settings.setShareBackPromptShownForOwnerID(example.shareBackShownFor);
        settings.setSyncPhase(example.syncPhase);
        status = example.status;
        hasExistingICloudData = example.existingICloudData;

        sequence(example.launchArguments).run();

        EXPECT_EQ(subject->activeRootSheet().get(), example.expected);
        // False is expected just where the profile prompt opens; elsewhere the mark stays as it
        // was set.
        EXPECT_EQ(settings.hasCompletedInitialProfilePrompt().get(),
                  example.expected != RootSheet::initialProfilePrompt);
    }
}

TEST_F(RootStartUpSequenceTest, SkippingTheProfileNamesTheUserWithFourDigits) {
    sequence().run();
    ASSERT_EQ(subject->activeRootSheet().get(), RootSheet::initialProfilePrompt);

    // Skipping has to store a name before the sheet closes. Closing runs the sequence again, and a
    // name still blank would bring the same prompt back.
    subject->skipInitialProfile();
    subject->closeSheet();

    // The drawn 42 is filled up with zeros to four digits.
    EXPECT_EQ(store->currentDisplayName().get(), "Tandri 0042");
    EXPECT_TRUE(store->hasCompletedInitialProfilePrompt().get());
    EXPECT_EQ(subject->activeRootSheet().get(), std::nullopt);
}

TEST_F(RootStartUpSequenceTest, ProfileIsLookedUpOnceWhileTheNameIsBlank) {
    // The first run starts with a blank name, and the look-up fills it, so no prompt is needed and
    // the profile counts as completed.
    restoredName = "Mia";
    sequence().run();
    EXPECT_EQ(subject->activeRootSheet().get(), std::nullopt);
    EXPECT_TRUE(store->hasCompletedInitialProfilePrompt().get());

    // With the name blank again and nothing more to restore, the second run must go straight to
    // the prompt. The count stays at one for the same sequence.
    restoredName.clear();
    store->setCurrentDisplayName("");
    subject->run();
    EXPECT_EQ(profileLookUps, 1);
    EXPECT_EQ(subject->activeRootSheet().get(), RootSheet::initialProfilePrompt);
}

TEST_F(RootStartUpSequenceTest, RunsDuringASlowProfileLookUpStopAndItsAnswerGoesOnInOrder) {
    answersLater = true;
    restoredName = "Mia";
    status = PairingStatus::paired;
    sequence().run();
    // Neither a second run nor a status change may overtake the pending look-up. Otherwise it
    // would be started twice, or a later prompt would open before the name is known.
    subject->run();
    subject->handlePairingStatusChange(PairingStatus::paired);
    EXPECT_EQ(profileLookUps, 1);
    EXPECT_TRUE(stepsTaken.empty());
    EXPECT_EQ(subject->activeRootSheet().get(), std::nullopt);

    // The first release answers the look-up, which leads on to the accepted share and then to the
    // evaluation. The evaluation's answer is held back in its turn, so no sheet is open yet.
    answerHeld();
    EXPECT_EQ(stepsTaken, (std::vector<std::string>{"sync accepted share", "evaluate"}));
    EXPECT_EQ(subject->activeRootSheet().get(), std::nullopt);
    // The second release answers the evaluation, and only then is the partner note, due for a
    // paired user, asked for.
    answerHeld();
    EXPECT_EQ(subject->activeRootSheet().get(), RootSheet::partnerNotePrompt);
}

TEST_F(RootStartUpSequenceTest, PromptsFollowOneAnotherAsEachSheetCloses) {
    status = PairingStatus::paired;
    // An old note is stored so that skipping can be seen to clear it rather than leave it.
    open().setPartnerNoteName("Old name");
    sequence().run();
    ASSERT_EQ(subject->activeRootSheet().get(), RootSheet::initialProfilePrompt);

    subject->saveInitialProfile("Mia");
    subject->closeSheet();
    ASSERT_EQ(subject->activeRootSheet().get(), RootSheet::partnerNotePrompt);

    // Skipping counts as asked, so closing moves on to the safety notice and does not open the
    // note prompt again.
    subject->skipPartnerNote();
    subject->closeSheet();
    EXPECT_EQ(store->partnerNoteName().get(), "");
    ASSERT_EQ(subject->activeRootSheet().get(), RootSheet::pairingSafetyNotice);

    subject->acknowledgePairingSafetyNotice();
    subject->closeSheet();
    EXPECT_EQ(subject->activeRootSheet().get(), std::nullopt);
}

TEST_F(RootStartUpSequenceTest, ShareBackAnswersAreRecordedForThePartner) {
    for (bool sendsBack : {true, false}) {
        SCOPED_TRACE(sendsBack);
        store.reset();
        std::filesystem::remove(file());
        shareBackFocusRequests = 0;
        status = PairingStatus::waitingForYouToShare;
        SettingsStore& settings = open();
        settings.setCurrentDisplayName("Mia");
        settings.setPartnerShareOwnerID("_partner");
        // A note of blanks does not count as a name, so the partner's synced name is used, without
        // its outer blanks: " Leo " becomes "Leo".
        settings.setPartnerNoteName("  ");
        settings.setPartnerSyncedDisplayName(" Leo ");
        sequence().run();
        ASSERT_EQ(subject->activeRootSheet().get(), RootSheet::shareBackPrompt);
        EXPECT_EQ(subject->shareBackPartnerName(), "Leo");

        // Either answer records the partner as asked; sending back also asks for the share-back
        // part of the settings to be shown.
        sendsBack ? subject->sendShareBack() : subject->shareBackLater();
        subject->closeSheet();

        EXPECT_EQ(settings.shareBackPromptShownForOwnerID().get(), "_partner");
        EXPECT_EQ(shareBackFocusRequests, sendsBack ? 1 : 0);
        // The status still waits for the user to share, so the recorded mark alone keeps the
        // prompt from coming back on closing.
        EXPECT_EQ(subject->activeRootSheet().get(), std::nullopt);
    }
}

TEST_F(RootStartUpSequenceTest, PairingCompletedWhileShareBackIsUpOpensThePartnerNote) {
    status = PairingStatus::waitingForYouToShare;
    open().setCurrentDisplayName("Mia");
    store->setPartnerShareOwnerID("_partner");
    sequence().run();
    ASSERT_EQ(subject->activeRootSheet().get(), RootSheet::shareBackPrompt);

    // The step that reports the status reads this field, so it is changed before the sequence is
    // told and both agree.
    status = PairingStatus::paired;
    subject->handlePairingStatusChange(status);

    // Nothing closed the share-back sheet here. The status change itself replaces the outdated
    // prompt with the one now due.
    EXPECT_EQ(subject->activeRootSheet().get(), RootSheet::partnerNotePrompt);
}

TEST_F(RootStartUpSequenceTest, UnpairingForgetsTheShareBackMarks) {
    open().setSentInviteBackToOwnerID("_partner");
    store->setShareBackPromptShownForOwnerID("_partner");
    // The status change is handled without a run before it. Both marks go, so a later pairing with
    // the same person can lead to the prompt again.
    sequence().handlePairingStatusChange(PairingStatus::notPaired);

    EXPECT_EQ(store->sentInviteBackToOwnerID().get(), std::nullopt);
    EXPECT_EQ(store->shareBackPromptShownForOwnerID().get(), std::nullopt);
}

TEST_F(RootStartUpSequenceTest, AlertsAreArmedEvenWithASheetUp) {
    // A waiting replacement and a conflict are set up together with a blank name, which also calls
    // for a sheet.
    replacementOwnerID = "_newcomer";
    open().setPairingConflict(
        TwoPersonPairingConflict{TwoPersonPairingConflict::MultipleIncomingShares{{"_a", "_b"}}});
    sequence().run();

    EXPECT_EQ(subject->activeRootSheet().get(), RootSheet::initialProfilePrompt);
    // An open sheet does not hold back the alerts: both are armed in the same run that opened the
    // profile prompt.
    EXPECT_EQ(subject->pendingReplacementOwnerID(), "_newcomer");
    EXPECT_TRUE(subject->showPairingConflictAlert());
}

TEST_F(RootStartUpSequenceTest, FailedLegacyPurgeIsReportedAndNotTriedAgain) {
    // The flag in the defaults is what makes the run call the purge step.
    openDefaults()->set(SettingsKeys::needsLegacyLocalDataPurge, true);
    legacyPurgeFails = true;
    open().setCurrentDisplayName("Mia");
    // Cleared first, so the error read below can be traced to this run.
    store->setLastSyncError(std::nullopt);
    sequence().run();

    EXPECT_EQ(store->lastSyncError().get(), "The store could not be saved.");
    // The flag is removed although the purge threw, so the next start does not call it again; the
    // stored error is what remains of the failure.
    EXPECT_FALSE(defaults->hasKey(SettingsKeys::needsLegacyLocalDataPurge));
}

} // namespace
} // namespace tandri
