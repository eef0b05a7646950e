/*
 * Taps through the start-up prompts as a user would, with the sheet contents, the start-up
 * sequence and the settings joined by a small host view. The sequence names the active sheet, the
 * host presents it, and an answer changes the settings and closes the sheet. Closing runs the
 * sequence again, which opens the next prompt due, until only the tabs are left.
 */
#include "Tandri/App/PromptSheetContent.h"

#include "Platform/UI/HeadlessDriver.h"
#include "Platform/UI/Views.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/Settings/SettingsStoreFixture.h"

namespace tandri {
namespace {

using namespace platform::ui;

// The root view's part: the sheet slot presented over the sequence, a closed
// sheet running the sequence again.
struct PromptSheetHost {
    RootStartUpSequence* sequence;
    SettingsStore* settings;
    Node body(ViewContext&) const {
        // The closures below copy the pointers instead of capturing this, so they do not depend on
        // how long the host value lives.
        RootStartUpSequence* runs = sequence;
        SettingsStore* store = settings;
        // Reading follows the sequence's active sheet. Writing passes on a closing alone, because
        // which sheet opens is for the sequence to decide.
        Binding<std::optional<RootSheet>> slot([runs] { return runs->activeRootSheet().get(); },
                                               [runs](std::optional<RootSheet> value) {
                                                   if (!value)
                                                       runs->closeSheet();
                                               });
        return text("tabs").present(sheet<RootSheet>(
            slot, [](RootSheet sheet) { return std::to_string(static_cast<int>(sheet)); },
            [runs, store](RootSheet sheet) { return promptSheetContent(sheet, *runs, *store, {}); }));
    }
};

class PromptSheetContentTest : public SettingsStoreFixture {
protected:
    PromptSheetContentTest() { actor.setManualMode(true); }

    platform::MainActor actor;
    PairingStatus status = PairingStatus::paired;
};

TEST_F(PromptSheetContentTest, EachAnswerOpensTheNextPromptUntilNoneIsDue) {
    SettingsStore& settings = open();
    // The steps that take a callback answer at once, so run() gets as far as the first prompt
    // without waiting.
    RootStartUpSequence sequence(settings, defaults, {},
                                 {.pairingStatus = [this] { return status; },
                                  .pendingReplacementOwnerID = [] { return std::nullopt; },
                                  .deleteLegacyLocalData = [] {},
                                  .restoreProfileFromICloud = [](const auto& restored) { restored(); },
                                  .syncPendingAcceptedShareIfNeeded = [] {},
                                  .evaluateExistingICloudData = [](const auto& evaluated) { evaluated(); },
                                  .showShareBackInSettings = [] {},
                                  .drawProfileNumber = [] { return 42; }});
    EnvironmentValues environment;
    // Made from an empty owner, this pointer refers to the settings without owning them; they stay
    // the fixture's.
    environment.set(settingsKey, std::shared_ptr<SettingsStore>(std::shared_ptr<void>{}, &settings));
    HeadlessDriver driver(
        actor,
        [&] {
            return view(PromptSheetHost{&sequence, &settings});
        },
        environment);
    sequence.run();
    driver.runUntilIdle();

    const char* steps[][2] = {
        {"Set Your Nickname", "Skip"}, {"Set Partner Note", "Skip"}, {"About Your iCloud Data", "Continue"}};
    for (const auto& [title, button] : steps) {
        SCOPED_TRACE(title);
        // The tabs and one sheet make two layers. A third would mean that a prompt had opened over
        // the one before.
        ASSERT_EQ(driver.layerCount(), 2u);
        ASSERT_TRUE(driver.findText(title));
        const auto label = driver.findText(button);
        ASSERT_TRUE(label);
        // The next round looks for its sheet without running the driver again, so the tap must
        // carry through closing and reopening.
        driver.tap(*label);
    }

    EXPECT_EQ(driver.layerCount(), 1u);
    // Skipping the nickname takes the drawn 42, padded to four digits.
    EXPECT_EQ(settings.currentDisplayName().get(), "Tandri 0042");
    EXPECT_TRUE(settings.hasShownPairingSafetyNoticeForCurrentPairing().get());
}

} // namespace
} // namespace tandri
