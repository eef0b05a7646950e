/*
 * Opens the avatar editor from both avatars of the settings tab, edits or clears the avatar, and
 * checks which stored value changed and how many syncs were asked for. My avatar and the override
 * for the partner are separate settings edited through the same editor, so the tests fill both
 * beforehand and look at both, or at the fallback, afterwards. The editor writes to the store on
 * Done; typing and Use Default are steps before it.
 */
#include "Platform/UI/UiEvent.h"
#include "Tandri/Views/Settings/SettingsTabView.h"
#include "tests/Tandri/Views/Settings/SettingsTabFixture.h"

using namespace platform::ui;
using namespace tandri;
using namespace tandri::test_support;

namespace {

using SettingsAvatarSheetsTest = SettingsTabFixture;

// Each avatar of the profile section opens the editor for that avatar; Done
// stores what it made where that avatar lives, and only my own avatar asks for
// a sync, none while one runs.
TEST_F(SettingsAvatarSheetsTest, EachAvatarOpensItsEditorWhoseSaveReachesTheStore) {
    // Both avatars start from this same value, so a save that lands in the wrong place shows up as
    // a difference in the other one.
    const MemberAvatar stored{.text = std::string("OLD"), .background = AvatarBackground::sage};
    // The title and footnote differ by avatar and language. The sync count is 1 just for my own
    // avatar while idle; with a sync already running the save still happens but asks for none.
    const struct {
        const char* name;
        const char* avatarButton;
        AppLanguage language;
        SyncPhase phase;
        const char* title;
        const char* footnote;
        int syncRequests;
    } cases[] = {
        {"mine", "settings-my-avatar", AppLanguage::english, SyncPhase::idle, "My Avatar",
         "The ring is your identity color and stays no matter which avatar you pick, so Bob can always tell "
         "your events and comments apart. Your avatar syncs to Bob.",
         1},
        {"mine during a sync", "settings-my-avatar", AppLanguage::chinese, SyncPhase::syncing, "我的头像",
         "外圈是你的身份色，头像怎么换它都在，让Bob在日历和评论里一眼认出你。头像会同步给Bob。", 0},
        {"the partner's", "settings-partner-avatar", AppLanguage::english, SyncPhase::idle, "Avatar for Bob",
         "Only shown on this iPhone", 0},
        {"the partner's in Chinese", "settings-partner-avatar", AppLanguage::chinese, SyncPhase::idle,
         "给Bob换个头像", "只在你的手机上显示", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool partner = std::string(c.avatarButton) == "settings-partner-avatar";
        settings.setAppLanguage(c.language);
        settings.setSyncPhase(c.phase);
        settings.setCurrentAvatar(stored);
        settings.setPartnerAvatarOverride(stored);
        // The counter belongs to the fixture and would otherwise carry the request of an earlier
        // case into this one.
        syncRequests = 0;
        auto driver = openTab();
        driver->tap(*driver->find(c.avatarButton));
        ASSERT_TRUE(driver->find("avatarEditor.preview"));
        EXPECT_TRUE(driver->findText(c.title));
        EXPECT_TRUE(driver->findText(c.footnote));
        EXPECT_EQ(driver->nodeWith("avatarEditor.text").details().textValue.get(), "OLD")
            << "the editor starts from the stored avatar";

        // Sends the input event straight to the field; its text becomes the new content, replacing
        // OLD rather than adding to it.
        driver->runtime().dispatch(UiEvent{*driver->find("avatarEditor.text"), UiEventKind::input, "zq"});
        driver->runUntilIdle();
        driver->tap(*driver->find("avatarEditor.done"));
        driver->runUntilIdle();
        EXPECT_FALSE(driver->find("avatarEditor.preview")) << "the editor closed";
        // Editing the text leaves the background alone, so sage is carried over from the stored
        // avatar.
        const MemberAvatar made{.text = std::string("zq"), .background = AvatarBackground::sage};
        // The avatar that was not opened has to keep the stored value.
        EXPECT_EQ(settings.currentAvatar().get(), partner ? stored : made);
        EXPECT_EQ(settings.partnerAvatarOverride().get(), partner ? made : stored);
        EXPECT_EQ(syncRequests, c.syncRequests);
    }
}

// Use Default hands over none: my avatar is removed and the partner's row
// falls back to the partner's own synced avatar.
TEST_F(SettingsAvatarSheetsTest, UseDefaultRemovesTheStoredAvatar) {
    // The text B differs from the A and C set below, so finding it later can only mean that the
    // synced avatar was used.
    const MemberAvatar own{.text = std::string("B"), .background = AvatarBackground::ink};
    settings.setPartnerSyncedAvatar(own);
    for (const char* avatarButton : {"settings-my-avatar", "settings-partner-avatar"}) {
        SCOPED_TRACE(avatarButton);
        // Set again in each round, because the round before has removed one of the two.
        settings.setCurrentAvatar(MemberAvatar{.text = std::string("A")});
        settings.setPartnerAvatarOverride(MemberAvatar{.text = std::string("C")});
        auto driver = openTab();
        driver->tap(*driver->find(avatarButton));
        driver->tap(*driver->find("avatarEditor.useDefault"));
        // Use Default alone does not close the editor or finish the change; Done hands the empty
        // choice over.
        driver->tap(*driver->find("avatarEditor.done"));
        if (std::string(avatarButton) == "settings-my-avatar") {
            EXPECT_EQ(settings.currentAvatar().get(), std::nullopt);
        } else {
            EXPECT_EQ(settings.partnerAvatarOverride().get(), std::nullopt);
            // The override is gone, but the avatar shown for the partner is not empty: it is the
            // synced one.
            EXPECT_EQ(settings.partnerAvatar(), own);
        }
    }
}

} // namespace
