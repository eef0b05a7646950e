/*
 * Checks the settings tab at two levels. Static functions that turn settings into a sync line, a
 * guide step, a partner name or an account problem are called directly with tables of cases, while
 * rows, sheets, name fields, scrolling and calendars go through a headless driver. Both levels
 * work on the fixture's one settings object, so the loops set their inputs afresh for each case.
 * When settings, calendars or the scene phase change under an open tab, the test lets the driver
 * go idle before it reads the screen, and uploads wait until the queued calls are run.
 */
#include "Tandri/Views/Settings/SettingsTabView.h"

#include "Platform/UI/UiEvent.h"
#include "Tandri/Cloud/CalendarAccessRequestRecord.h"
#include "Tandri/Cloud/CloudKitUserMessages.h"
#include "Tandri/Views/Settings/SettingsProfileSection.h"
#include "tests/Tandri/Views/Settings/SettingsTabFixture.h"

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;
using platform::cloudkit::AccountStatus;
using Problem = ICloudAvailabilityPolicy::Problem;

namespace {

using SettingsTabViewTest = SettingsTabFixture;

// A running sync wins over the last sync time. A failed one gets no wording of its own: it shows
// the last time, or that there was none, just as idle does.
TEST_F(SettingsTabViewTest, TheSyncLineSaysWhatRunsOrTheLastSyncTimeAlone) {
    // 21 * 3600 + 5 * 60 is 75,900 seconds after midnight, which gives the 21:05 expected below.
    // The day is left out of the text even though a full date is stored.
    const platform::Date yesterdayEvening = utcDay(2025, 2, 28).addingSeconds(21 * 3600 + 5 * 60);
    const struct {
        SyncPhase phase;
        std::optional<platform::Date> lastSync;
        AppLanguage language;
        const char* expected;
    } cases[] = {
        {SyncPhase::syncing, yesterdayEvening, AppLanguage::english, "Syncing selected calendars..."},
        {SyncPhase::syncing, yesterdayEvening, AppLanguage::chinese, "正在同步已选日历..."},
        {SyncPhase::idle, std::nullopt, AppLanguage::english, "Not synced yet"},
        {SyncPhase::failed, std::nullopt, AppLanguage::chinese, "尚未同步"},
        {SyncPhase::idle, yesterdayEvening, AppLanguage::english, "Last sync 21:05"},
        {SyncPhase::failed, yesterdayEvening, AppLanguage::chinese, "上次同步 21:05"},
    };
    for (const auto& c : cases) {
        settings.setSyncPhase(c.phase);
        settings.setLastSyncAt(c.lastSync);
        // Language and locale are separate inputs: the language picks the words and the locale the
        // clock format, so English text with "de_DE" still reads 21:05 and not 9:05 PM.
        EXPECT_EQ(SettingsTabView::syncStatusText(settings, c.language, "de_DE", calendar.timeZone()),
                  c.expected)
            << c.expected;
    }
}

TEST_F(SettingsTabViewTest, TheGuideFollowsThePairingStatusAndEndsOncePaired) {
    using Role = PairingGuideRole;
    using Step = PairingGuideStep;
    // The guide takes its role from which side has moved. A started pairing or none at all makes
    // the user the initiator; a partner share, accepted or being accepted, makes them the
    // receiver. With both sides in place there is no state left to show. The last member of the
    // state is true only while an acceptance is under way.
    const struct {
        const char* name;
        bool started;
        std::vector<std::string> outgoing;
        std::optional<std::string> partner, accepting, sentBackTo;
        std::optional<PairingGuideState> expected;
    } cases[] = {
        {"not paired", false, {}, {}, {}, {}, PairingGuideState{Role::initiator, Step::firstLinkSent, false}},
        {"link sent",
         true,
         {},
         {},
         {},
         {},
         PairingGuideState{Role::initiator, Step::firstLinkAccepted, false}},
        {"partner joined",
         true,
         {"_bob"},
         {},
         {},
         {},
         PairingGuideState{Role::initiator, Step::linkSentBack, false}},
        {"accepting", false, {}, {}, "_bob", {}, PairingGuideState{Role::receiver, Step::linkSentBack, true}},
        {"accepted", false, {}, "_bob", {}, {}, PairingGuideState{Role::receiver, Step::linkSentBack, false}},
        {"sent back",
         false,
         {},
         "_bob",
         {},
         " _bob ",
         PairingGuideState{Role::receiver, Step::linkBackAccepted, false}},
        {"paired", true, {"_bob"}, "_bob", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // All five values are written for each case, since one left over from the case before
        // would change the role or step. The padded " _bob " in the sent back case must still
        // match the partner "_bob", so the IDs can't be compared as raw strings.
        settings.setHasStartedPairing(c.started);
        settings.setOutgoingShareParticipantIDs(c.outgoing);
        settings.setPartnerShareOwnerID(c.partner);
        settings.setAcceptingShareOwnerID(c.accepting);
        settings.setSentInviteBackToOwnerID(c.sentBackTo);
        EXPECT_EQ(SettingsTabView::guideState(settings), c.expected) << c.name;
    }
}

TEST_F(SettingsTabViewTest, SharingScopeAndThePartnerRowShowOnlyOnceAPairingHasBegun) {
    const struct {
        AppLanguage language;
        const char* scope;
        const char* partnerNote;
        const char* more;
    } languages[] = {{AppLanguage::english, "Sharing Scope", "Partner Note", "More"},
                     {AppLanguage::chinese, "共享范围", "对方备注名", "更多"}};
    for (const auto& l : languages) {
        settings.setAppLanguage(l.language);
        // The pass before ended unpaired, so the pairing is set up again before the tab opens.
        settings.setHasStartedPairing(true);
        settings.setPartnerShareOwnerID("_bob");
        auto paired = openTab();
        EXPECT_TRUE(shows(*paired, l.scope));
        EXPECT_TRUE(shows(*paired, l.more));
        EXPECT_TRUE(paired->find("settings-partner-name"));
        // The tab is already open here, so the rows must go in answer to the settings change and
        // not just be missing from a newly built screen. The user's own name and the last section
        // don't depend on pairing and stay.
        unpair();
        paired->runUntilIdle();
        EXPECT_FALSE(shows(*paired, l.scope));
        EXPECT_FALSE(paired->find("settings-partner-name"));
        EXPECT_TRUE(paired->find("settings-my-name"));
        EXPECT_TRUE(shows(*paired, l.more));
    }
}

TEST_F(SettingsTabViewTest, TheAccountIsAskedOnlyWhileNotPaired) {
    auto paired = openTab();
    EXPECT_EQ(cloudServiceRequests, 0);
    unpair();
    auto unpaired = openTab();
    // The count was 0 after the paired tab opened, so this single request comes from the tab
    // opened without a pairing.
    EXPECT_EQ(cloudServiceRequests, 1);
    // A calendar the user adds shows at once, as the store reports it; a
    // permission taken away in the system's settings shows once the app is
    // back in the foreground.
    eventStore->addCalendar(calendarNamed("Gym"));
    unpaired->runUntilIdle();
    EXPECT_TRUE(shows(*unpaired, "Gym"));
    eventStore->setAuthorizationStatus(platform::eventkit::AuthorizationStatus::denied);
    scenePhase.set(ScenePhase::background);
    unpaired->runUntilIdle();
    // The permission is already denied, but the list is not read again in the background, so the
    // old calendar still shows. The return to active is what triggers the new read.
    EXPECT_TRUE(shows(*unpaired, "Gym"));
    scenePhase.set(ScenePhase::active);
    unpaired->runUntilIdle();
    EXPECT_FALSE(shows(*unpaired, "Gym"));
    EXPECT_TRUE(unpaired->find("settings-calendar-access-button"));

    // A status that can't be determined is not reported as a problem, and neither is a value
    // outside the named ones, such as the 9 cast here. Only the three statuses that name a
    // definite obstacle map to one.
    const struct {
        AccountStatus status;
        std::optional<Problem> problem;
    } statuses[] = {{AccountStatus::couldNotDetermine, std::nullopt},
                    {AccountStatus::available, std::nullopt},
                    {AccountStatus::restricted, Problem::restricted},
                    {AccountStatus::noAccount, Problem::unavailableForApp},
                    {AccountStatus::temporarilyUnavailable, Problem::needsReauthentication},
                    {static_cast<AccountStatus>(9), std::nullopt}};
    for (const auto& s : statuses)
        EXPECT_EQ(SettingsTabView::iCloudProblem(s.status), s.problem) << static_cast<int>(s.status);
}

TEST_F(SettingsTabViewTest, AFocusBringsItsSectionIntoViewAndIsCleared) {
    const struct {
        SettingsFocusTarget target;
        const char* section;
        int sendBackLetters;
    } cases[] = {{SettingsFocusTarget::pairing, "pairing", 0},
                 {SettingsFocusTarget::calendarAccess, "calendarAccess", 0},
                 {SettingsFocusTarget::shareBack, "pairing", 1}};
    for (const auto& c : cases) {
        // The focus can arrive in two ways: set before the tab exists and picked up as it opens,
        // or set while the tab is on screen and picked up as a change. Both must end the same way.
        for (const bool beforeShown : {true, false}) {
            // The counter belongs to the fixture and would otherwise add up over the six passes.
            sendBackLetters = 0;
            if (beforeShown)
                focus.set(c.target);
            auto driver = openTab();
            if (!beforeShown) {
                focus.set(c.target);
                driver->runUntilIdle();
            }
            // The focus is used once. Since a tab acts on a focus it finds when it opens, one left
            // in place would scroll the next tab too.
            EXPECT_EQ(focus.get(), std::nullopt) << c.section;
            const auto target = driver->nodeWith("settings-list").details().scrollTarget;
            ASSERT_TRUE(target.has_value()) << c.section;
            EXPECT_EQ(target->id, c.section);
            // The shareBack target shares the pairing section with the plain pairing target and
            // differs only in asking for the letter that sends the invite back, once for each
            // focus.
            EXPECT_EQ(sendBackLetters, c.sendBackLetters) << c.section;
        }
    }
}

TEST_F(SettingsTabViewTest, NamesAreStoredAsTypedAndShownAsText) {
    settings.setPartnerSyncedDisplayName("  <b>Bob</b>  ");
    auto driver = openTab();
    EXPECT_EQ(driver->nodeWith("settings-partner-name").details().placeholder, "  <b>Bob</b>  ");
    // Markup, 10,000 characters, outer spaces with a line break, and an empty name: none may be
    // escaped, cut, trimmed or refused on the way into settings.
    const std::string typed[] = {"<script>alert(1)</script>", std::string(10000, 'x'), "  two\nlines  ", ""};
    for (const auto& name : typed) {
        for (const char* field : {"settings-my-name", "settings-partner-name"})
            driver->runtime().dispatch(UiEvent{*driver->find(field), UiEventKind::input, name});
        driver->runUntilIdle();
        // Comparing inside EXPECT_TRUE means a failure prints the length of the name and not
        // 10,000 characters.
        EXPECT_TRUE(settings.currentDisplayName().get() == name) << name.size();
        EXPECT_TRUE(settings.partnerNoteName().get() == name) << name.size();
    }
    EXPECT_EQ(driver->nodeWith("settings-partner-name").details().placeholder, "  <b>Bob</b>  ");
    // Typing a note never touched the placeholder, which follows the partner's synced name.
    // Without one it falls back to a fixed label.
    settings.setPartnerSyncedDisplayName(std::nullopt);
    driver->runUntilIdle();
    EXPECT_EQ(driver->nodeWith("settings-partner-name").details().placeholder, "Partner note");
}

TEST_F(SettingsTabViewTest, TheAvatarButtonsOpenTheirSheets) {
    auto driver = openTab();
    driver->tap(*driver->find("settings-my-avatar"));
    // The driver counts 3 layers with a sheet open and 2 with none, so the sheet is dismissed
    // before the second button is tried from the same base.
    EXPECT_EQ(driver->layerCount(), 3u);
    driver->dismissSheet();
    driver->tap(*driver->find("settings-partner-avatar"));
    EXPECT_EQ(driver->layerCount(), 3u);
}

TEST_F(SettingsTabViewTest, AHistoryRequestIsStoredUploadedAndSaidInTheFooter) {
    auto driver = openTab();
    driver->tap(*driver->find("settings-history-request-button"));
    ASSERT_EQ(driver->layerCount(), 3u);
    // The pickers take no day after the one before the pairing day.
    const platform::Date latest = calendar.addingDays(-1, calendar.startOfDay(*settings.pairingDate().get()));
    // The event carries the date as text, in seconds since the reference date. It asks for
    // tomorrow, and the picker must pull that back to the latest day allowed.
    driver->runtime().dispatch(UiEvent{*driver->find("history-request-end"), UiEventKind::setDate,
                                       std::to_string(now().addingSeconds(86400).secondsSinceReferenceDate)});
    driver->runUntilIdle();
    EXPECT_EQ(driver->nodeWith("history-request-end").details().date.get(), latest);

    driver->tap(*driver->find("history-request-send"));
    // The request is saved and the sheet closed by the tap, but the upload is only queued; it has
    // to run before the record can be looked up in the cloud.
    runCalls();
    EXPECT_EQ(driver->layerCount(), 2u);
    const auto requests = context().fetch(platform::persistence::FetchDescriptor<CalendarAccessRequest>());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(inBobsZone(calendarAccessRequestRecordName(*requests[0]))->text("statusRawValue"), "pending");
    EXPECT_EQ(requests[0]->statusRawValue, "pending");
    EXPECT_EQ(requests[0]->sourceRawValue, "localOutgoing");
    EXPECT_EQ(requests[0]->ownerMemberID, "_bob");
    // The stored end is exclusive, one day after the last day picked. With a pairing on 10 March
    // at 15:00 the picker stops at 9 March 00:00, and the request ends at 10 March 00:00, so the
    // whole of the 9th is covered.
    EXPECT_EQ(requests[0]->requestedEndDate, calendar.startOfDay(*settings.pairingDate().get()));
    EXPECT_TRUE(shows(*driver, "Request sent."));
    EXPECT_FALSE(driver->find("settings-error-message"));

    // The same days again: refused, the sheet stays and the footer says why.
    driver->tap(*driver->find("settings-history-request-button"));
    driver->tap(*driver->find("history-request-send"));
    // The overlap is found before anything is queued, so the refusal shows without running any
    // calls.
    EXPECT_EQ(driver->layerCount(), 3u);
    EXPECT_TRUE(shows(*driver, "This range overlaps an existing request. Please adjust the dates."));
}

// The upload runs after the sheet has closed; a refused one says why in the
// tab and leaves the request pending.
TEST_F(SettingsTabViewTest, AHistoryRequestTheCloudRefusesShowsTheCloudsMessage) {
    auto driver = openTab();
    driver->tap(*driver->find("settings-history-request-button"));
    // The failure must be set up before the send, and it hits the upload, not the local save.
    failNextUpload(platform::cloudkit::CloudErrorCode::serverRejectedRequest);
    driver->tap(*driver->find("history-request-send"));
    EXPECT_EQ(driver->layerCount(), 2u);
    // Nothing has reached the cloud yet, so there is no error to show at this point.
    EXPECT_FALSE(driver->find("settings-error-message"));

    runCalls();
    EXPECT_EQ(driver->readText(*driver->find("settings-error-message")),
              userMessageForCloudKitError(
                  platform::cloudkit::CloudError(platform::cloudkit::CloudErrorCode::serverRejectedRequest),
                  AppLanguage::english));
    const auto requests = context().fetch(platform::persistence::FetchDescriptor<CalendarAccessRequest>());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->statusRawValue, "pending");
    // The request lives on locally as pending although the cloud holds no record of it.
    EXPECT_FALSE(inBobsZone(calendarAccessRequestRecordName(*requests[0])));
}

} // namespace

namespace {

TEST_F(SettingsTabViewTest, MyAvatarAsksForASyncOnlyOncePairingHasBegunAndNoneRuns) {
    const MemberAvatar avatar{.text = std::string("A")};
    const struct {
        PairingStatus status;
        SyncPhase phase;
        int syncs;
    } cases[] = {{PairingStatus::notPaired, SyncPhase::idle, 0},
                 {PairingStatus::waitingForPartner, SyncPhase::idle, 1},
                 {PairingStatus::paired, SyncPhase::failed, 1},
                 {PairingStatus::paired, SyncPhase::syncing, 0}};
    for (const auto& c : cases) {
        int syncs = 0;
        // The sync phase is read from settings, while the pairing status is passed in, so only the
        // phase has to be stored before the call.
        settings.setSyncPhase(c.phase);
        saveMyAvatar(settings, c.status, avatar, [&syncs] { ++syncs; });
        EXPECT_EQ(syncs, c.syncs) << static_cast<int>(c.status) << static_cast<int>(c.phase);
        // The avatar is stored in normalized form in each case, whether or not a sync is asked
        // for. A sync already running suppresses only the callback.
        EXPECT_EQ(settings.currentAvatar().get(), MemberAvatar::normalized(avatar));
    }
    // While not paired no sync is asked for, so an empty callback will do here. Passing no avatar
    // clears the stored one.
    saveMyAvatar(settings, PairingStatus::notPaired, std::nullopt, {});
    EXPECT_EQ(settings.currentAvatar().get(), std::nullopt);
    // The partner's picture is an override in the user's own settings, so saving it takes neither
    // a pairing status nor a sync callback.
    savePartnerAvatar(settings, avatar);
    EXPECT_EQ(settings.partnerAvatarOverride().get(), MemberAvatar::normalized(avatar));
    savePartnerAvatar(settings, std::nullopt);
    EXPECT_EQ(settings.partnerAvatarOverride().get(), std::nullopt);
}

} // namespace

namespace {

TEST_F(SettingsTabViewTest, TheCardCarriesTheSyncLineAndTheGuideNamesThePartnerByNoteFirst) {
    settings.setLastSyncAt(std::nullopt);
    auto driver = openTab();
    EXPECT_TRUE(shows(*driver, "Not synced yet"));
    settings.setSyncPhase(SyncPhase::syncing);
    driver->runUntilIdle();
    EXPECT_TRUE(shows(*driver, "Syncing selected calendars..."));

    // The note is trimmed and used if anything is left, then the synced name is treated the same
    // way. "Bobby " gives "Bobby" although "Bob" is synced; a note of two spaces falls through to
    // " Bob " and gives "Bob"; two blanks give no name. Names are stored as typed, so the trimming
    // has to happen here, on reading.
    const struct {
        const char* note;
        std::optional<std::string> synced;
        std::optional<std::string> expected;
    } names[] = {{"  ", " Bob ", "Bob"},
                 {"Bobby ", "Bob", "Bobby"},
                 {"", std::nullopt, std::nullopt},
                 {" ", " ", std::nullopt}};
    for (const auto& n : names) {
        settings.setPartnerNoteName(n.note);
        settings.setPartnerSyncedDisplayName(n.synced);
        EXPECT_EQ(SettingsTabView::guidePartnerName(settings), n.expected) << n.note;
    }
}

} // namespace
