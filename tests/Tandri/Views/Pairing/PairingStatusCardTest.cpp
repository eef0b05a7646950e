/*
 * Draws the pairing status card headless and checks what it shows and which callbacks its controls
 * fire. card builds a card with fixed names and counting callbacks, a test changes the inputs it
 * cares about, and draw renders a copy of it. Taps on the drawn tree come back as counts in the
 * fixture's map, so a test can tell that a control ran its callback, or that a disabled one did
 * not. Where the day count matters, the clock is pinned before drawing.
 */
#include "Tandri/Views/Pairing/PairingStatusCard.h"

#include "PairingCardFixture.h"
#include "Tandri/Views/Style/TandriPalette.h"

#include <map>

using namespace platform::ui;
using namespace tandri;

namespace {

class PairingStatusCardTest : public PairingCardFixture {
protected:
    // The status and guide step are separate arguments because the card reads both: the same
    // status can show a different button and chip at another step.
    PairingStatusCard card(PairingStatus status, std::optional<PairingGuideState> guideState) {
        PairingStatusCard value;
        value.status = status;
        value.partnerName = "Mia";
        value.syncStatusText = "Synced just now";
        value.guideState = guideState;
        value.guidePartnerName = "Mia";
        // Makes a callback that adds one under its name. It holds the fixture pointer, so a card
        // or driver must not be used after the fixture is gone.
        const auto count = [this](const char* name) { return [this, name] { ++taps[name]; }; };
        value.onStartPairing = count("start");
        value.onShowInviteHelp = count("help");
        value.onPasteInviteLink = count("paste");
        value.onCheckCloudKitStatus = count("check");
        value.onSync = count("sync");
        value.onEditMyAvatar = count("my avatar");
        value.onEditPartnerAvatar = count("partner avatar");
        value.onHideCloudKitDiagnostic = count("hide diagnostic");
        return value;
    }
    std::unique_ptr<HeadlessDriver> draw(PairingStatusCard value,
                                         AppLanguage language = AppLanguage::english) {
        return show(language, [value] { return view(value); });
    }
    // Gives an empty string when the identifier is absent, which lets a table write "" for a
    // control that should not be there.
    static std::string textOf(HeadlessDriver& driver, const std::string& identifier) {
        const auto found = driver.find(identifier);
        return found ? driver.readText(*found) : "";
    }
    // Looks only in the top layer, so with a panel open it would not reach the card beneath.
    // Throws when nothing matches, as callers use the node at once.
    const Node& labelledNode(HeadlessDriver& driver, const std::string& label) {
        const Node* found = labelled(driver.topLayer().tree, label);
        if (!found)
            throw std::out_of_range("nothing labelled " + label);
        return *found;
    }

    // A name gets its entry at the first tap. Reading with taps["x"] also inserts a zero entry,
    // which would upset a later comparison of the whole map.
    std::map<std::string, int> taps;
};

using Role = PairingGuideRole;
using Step = PairingGuideStep;

TEST_F(PairingStatusCardTest, EachStatusShowsItsGuideActionsChipAndPasteEntry) {
    struct Case {
        PairingStatus status;
        std::optional<PairingGuideState> guide;
        AppLanguage language;
        std::string primary;  // the primary button's title; empty for the reminder or none
        std::string reminder; // the reminder control's title, if shown
        bool help;
        bool paste;
        std::string chip;
    };
    const auto en = AppLanguage::english;
    const auto zh = AppLanguage::chinese;
    // Status alone does not decide the result: waitingForYouToShare with linkSentBack offers Send
    // Invite Back, while with linkBackAccepted it offers Send Again plus help, and the chip
    // changes too.
    const Case cases[] = {
        {PairingStatus::notPaired, PairingGuideState{Role::initiator, Step::firstLinkSent}, en,
         "Start Pairing", "", false, true, "Not Paired"},
        {PairingStatus::waitingForPartner, PairingGuideState{Role::initiator, Step::firstLinkAccepted}, en,
         "Send Again", "", true, true, "Waiting for Partner"},
        {PairingStatus::waitingForPartnerToShare, PairingGuideState{Role::initiator, Step::linkSentBack}, en,
         "", "Remind Mia", false, true, "Waiting for Partner to Share"},
        {PairingStatus::waitingForYouToShare, PairingGuideState{Role::receiver, Step::linkSentBack}, en,
         "Send Invite Back", "", false, false, "Waiting for You to Share"},
        {PairingStatus::waitingForYouToShare, PairingGuideState{Role::receiver, Step::linkBackAccepted}, en,
         "Send Again", "", true, false, "Waiting for Partner to Open"},
        {PairingStatus::paired, std::nullopt, en, "", "", false, false, "Paired"},
        {PairingStatus::notPaired, PairingGuideState{Role::initiator, Step::firstLinkSent}, zh, "发起配对",
         "", false, true, "未配对"},
        {PairingStatus::waitingForPartnerToShare, PairingGuideState{Role::initiator, Step::linkSentBack}, zh,
         "", "提醒Mia回发", false, true, "等待对方共享"},
        {PairingStatus::waitingForYouToShare, PairingGuideState{Role::receiver, Step::linkBackAccepted}, zh,
         "再发一次", "", true, false, "等待对方点开"},
        // The tab never passes a guide with a pairing; the card still shows its actions.
        {PairingStatus::paired, PairingGuideState{Role::receiver, Step::linkBackAccepted}, en, "Send Again",
         "", true, false, "Waiting for Partner to Open"},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(example.status)) + " " + example.chip);
        auto driver = draw(card(example.status, example.guide), example.language);
        EXPECT_EQ(textOf(*driver, "pairing-guide-primary"), example.primary);
        EXPECT_EQ(textOf(*driver, "pairing-guide-remind"), example.reminder);
        EXPECT_EQ(driver->find("pairing-guide-help").has_value(), example.help);
        EXPECT_EQ(driver->find("paste-invite-link").has_value(), example.paste);
        EXPECT_TRUE(driver->findText(example.chip)) << example.chip;
        EXPECT_EQ(driver->find("pairing-day-count").has_value(), example.status == PairingStatus::paired);
        // The day count follows the status alone, but the progress guide needs a guide state and a
        // card that is not paired. The last case has both a guide and a pairing, so it shows the
        // day count and the actions without the progress guide.
        EXPECT_EQ(driver->find("pairing-guide").has_value(),
                  example.guide && example.status != PairingStatus::paired);
        // The sync text is passed in ready-made, so it stays English in the Chinese cases.
        EXPECT_TRUE(driver->findText("Synced just now"));
    }
}

TEST_F(PairingStatusCardTest, PreparingChangesOnlyThePrimaryTitleAndDisablesIt) {
    const struct {
        PairingGuideState guide;
        const char* symbol;
    } cases[] = {{{Role::initiator, Step::firstLinkSent}, "person.badge.plus"},
                 {{Role::receiver, Step::linkSentBack}, "arrowshape.turn.up.left"},
                 {{Role::initiator, Step::firstLinkAccepted}, "arrow.clockwise"}};
    for (const auto& example : cases) {
        SCOPED_TRACE(example.symbol);
        // The status stays the same throughout, so the symbol can differ only because of the guide
        // step.
        PairingStatusCard value = card(PairingStatus::waitingForPartner, example.guide);
        value.isPreparingShare = true;
        for (const auto language : {AppLanguage::english, AppLanguage::chinese}) {
            auto driver = draw(value, language);
            const std::string primary = *driver->find("pairing-guide-primary");
            EXPECT_EQ(driver->readText(primary),
                      language == AppLanguage::english ? "Preparing Pairing..." : "正在准备配对...");
            EXPECT_FALSE(driver->isEnabled(primary));
            // The symbol sits on a label node inside the button. The walk goes down through first
            // children and stops at a label or a leaf, so a button without a label cannot run it
            // off the tree.
            const Node* label = &driver->node(primary);
            while (label->kind != NodeKind::label && !label->children.empty())
                label = &label->children.front();
            EXPECT_EQ(label->symbol, example.symbol);
            driver->tap(primary);
        }
    }
    // Six taps, three guides in two languages, must leave no count here; a name never tapped reads
    // as 0.
    EXPECT_EQ(taps["start"], 0);
}

// The number is calendar days passed plus one, never below 1. From 23:50 on Dec 18 to 00:05 on Dec
// 19 is 15 minutes but gives Day 2; Dec 12 at 8:00 to Dec 19 at 7:00 is an hour short of seven
// full days but gives Day 8. A future date, or none, gives Day 1.
TEST_F(PairingStatusCardTest, TheDayCountCountsCalendarDaysOnThePinnedClock) {
    const struct {
        const char* name;
        std::optional<platform::Date> pairingDate;
        platform::Date now;
        const char* dayCount;
        const char* since; // absent without a pairing date
    } cases[] = {
        {"no pairing date", std::nullopt, at(2026, 12, 19, 10, 0), "Day 1 paired", nullptr},
        {"late yesterday, just after midnight", at(2026, 12, 18, 23, 50), at(2026, 12, 19, 0, 5),
         "Day 2 paired", "You & Mia · since Dec 18, 2026"},
        {"in the future", at(2026, 12, 25, 9, 0), at(2026, 12, 19, 10, 0), "Day 1 paired",
         "You & Mia · since Dec 25, 2026"},
        {"a week ago", at(2026, 12, 12, 8, 0), at(2026, 12, 19, 7, 0), "Day 8 paired",
         "You & Mia · since Dec 12, 2026"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        pinClock(example.now);
        PairingStatusCard value = card(PairingStatus::paired, std::nullopt);
        value.pairingDate = example.pairingDate;
        auto driver = draw(value);
        const Node& dayCount = driver->nodeWith("pairing-day-count");
        EXPECT_EQ(dayCount.children.at(0).text, example.dayCount);
        // Checked before child 1 is read: without a pairing date the since line is absent, not
        // empty.
        ASSERT_EQ(dayCount.children.size(), example.since ? 2u : 1u);
        if (example.since) {
            EXPECT_EQ(dayCount.children.at(1).text, example.since);
        }
    }

    // One minute before midnight, so that a short advance crosses into the next day on the same
    // driver. The card is not built again by the test, so the new number must come from its own
    // redraw.
    pinClock(at(2026, 12, 19, 23, 59));
    PairingStatusCard value = card(PairingStatus::paired, std::nullopt);
    value.pairingDate = at(2026, 12, 19, 8, 0);
    auto driver = show(AppLanguage::chinese, [value] { return view(value); });
    EXPECT_EQ(driver->nodeWith("pairing-day-count").children.at(0).text, "配对第 1 天");
    EXPECT_EQ(driver->nodeWith("pairing-day-count").children.at(1).text, "你和Mia · 自 2026年12月19日 起");
    driver->advance(90);
    EXPECT_EQ(driver->nodeWith("pairing-day-count").children.at(0).text, "配对第 2 天") << "midnight redraws";
}

TEST_F(PairingStatusCardTest, ALocalBuildDisablesThePairingButtonsButNotTheReminderOrSync) {
    // The two steps cover both kinds of main action, the primary button and the reminder. The ifs
    // below let one body check either.
    for (const auto& guide : {PairingGuideState{Role::initiator, Step::firstLinkAccepted},
                              PairingGuideState{Role::initiator, Step::linkSentBack}}) {
        PairingStatusCard value = card(PairingStatus::waitingForPartner, guide);
        value.isCloudKitEnabled = false;
        auto driver = draw(value);
        EXPECT_TRUE(driver->findText("Pairing is unavailable in this local build."));
        EXPECT_FALSE(driver->isEnabled(*driver->find("paste-invite-link")));
        EXPECT_TRUE(labelledNode(*driver, "Check iCloud Status").disabled);
        EXPECT_FALSE(labelledNode(*driver, "Sync").disabled);
        if (const auto primary = driver->find("pairing-guide-primary")) {
            EXPECT_FALSE(driver->isEnabled(*primary));
        }
        if (const auto remind = driver->find("pairing-guide-remind")) {
            EXPECT_TRUE(driver->isEnabled(*remind));
            driver->tap(*remind);
            // The reminder opens a share panel as a new top layer; the request below is only
            // meaningful if that panel is really on top.
            ASSERT_EQ(driver->topLayer().kind, Presentation::Kind::sharePanel);
            EXPECT_EQ(
                driver->topLayer().request.sharedText,
                "I accepted your Tandri invite, but I can't see your calendar yet. Open Tandri, tap Send "
                "Invite Back on the Us tab and send me the link.");
        }
        // With the panel open this closes it through Cancel; otherwise it taps the disabled paste
        // entry, whose count must stay at zero.
        driver->tap(driver->topLayer().kind == Presentation::Kind::sharePanel
                        ? *driver->findText("Cancel")
                        : *driver->find("paste-invite-link"));
    }
    EXPECT_EQ(taps["paste"], 0);
}

TEST_F(PairingStatusCardTest, TheICloudNoticeHintAndDiagnosticsFollowTheirInputs) {
    PairingStatusCard value = card(PairingStatus::notPaired, PairingGuideState{});
    value.iCloudProblem = ICloudAvailabilityPolicy::Problem::restricted;
    auto driver = draw(value);
    ASSERT_TRUE(driver->find("icloud-problem-notice"));
    EXPECT_TRUE(driver->findText("Tandri can't use your iCloud"));
    EXPECT_TRUE(
        driver->findText("If tapping the link in WeChat asks you to sign in to iCloud, copy the message, "
                         "come back here and paste it in."));
    EXPECT_FALSE(driver->findText("Diagnostics"));
    EXPECT_FALSE(labelled(driver->topLayer().tree, "Avatar for Mia")) << "a placeholder, not the partner";

    // The same card value is changed from stage to stage. The iCloud problem stays set, so the
    // notice has to disappear although its input is still there.
    value.status = PairingStatus::paired;
    value.guideState.reset();
    value.inviteLinkMessage = "Joining failed: <b>try again</b>";
    value.cloudKitDiagnosticMessage = "CKError 4 · network";
    driver = draw(value);
    EXPECT_FALSE(driver->find("icloud-problem-notice")) << "never while paired";
    EXPECT_TRUE(driver->findText("CKError 4 · network"));
    // The close button of the diagnostics box is labelled Cancel; its tap is counted as "hide
    // diagnostic".
    const Node& close = labelledNode(*driver, "Cancel");
    driver->tap(close.path);
    driver->tap(labelledNode(*driver, "Avatar for Mia").path);
    driver->tap(labelledNode(*driver, "My Avatar").path);
    driver->tap(labelledNode(*driver, "Sync").path);
    // Comparing the whole map also shows that no other callback ran.
    EXPECT_EQ(taps, (std::map<std::string, int>{
                        {"hide diagnostic", 1}, {"my avatar", 1}, {"partner avatar", 1}, {"sync", 1}}));
    EXPECT_TRUE(driver->findText("CKError 4 · network")) << "the box stays until the tab clears it";

    value.status = PairingStatus::waitingForPartner;
    value.guideState = PairingGuideState{Role::initiator, Step::firstLinkAccepted};
    value.isAcceptingInviteLink = true;
    value.isSyncing = true;
    driver = draw(value);
    // The message set in the previous stage is still in the card. Its angle brackets must appear
    // as typed, not be read as markup.
    EXPECT_TRUE(driver->findText("Joining failed: <b>try again</b>"))
        << "the message replaces the hint as text";
    EXPECT_TRUE(driver->findText("Joining your partner..."));
    // Accepting a link blocks another paste and syncing blocks Sync, while help stays usable.
    EXPECT_FALSE(driver->isEnabled(*driver->find("paste-invite-link")));
    EXPECT_TRUE(labelledNode(*driver, "Sync").disabled);
    driver->tap(*driver->find("pairing-guide-help"));
    EXPECT_EQ(taps["help"], 1);
}

} // namespace
