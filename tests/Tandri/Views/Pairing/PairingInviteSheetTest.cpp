/*
 * Drives the sheet that shows an invite letter and sends it through the system share panel. A
 * draft says whether this is the first letter or the one sent back, and holds the prepared share
 * once there is one; from it follow the letter's text and which buttons work. The fixture counts
 * the two ways out: `sent` for a completed share panel and `appleSheets` for the fallback button.
 */
#include "Tandri/Views/Pairing/PairingInviteSheet.h"

#include "PairingSheetFixture.h"
#include "Platform/UI/ShareSheetAction.h"
#include "Tandri/Settings/KovaltStrings.h"
#include "Tandri/Sharing/AppStorePage.h"

using namespace platform::ui;
using namespace tandri;
namespace ck = platform::cloudkit;

namespace {

const std::string link = "https://www.icloud.com/share/0Ab_secret#CoupleSpace";

// Builds a share that differs only in its URL and public permission. Without a URL there is no
// link to send, and the permission none makes the share invite-only.
PreparedCloudShare preparedShare(std::optional<std::string> url, ck::ShareParticipantPermission permission) {
    ck::Record share("cloudkit.share", ck::RecordID{"share-1", {}});
    ck::ShareInfo info;
    info.setURL(std::move(url));
    info.setStoredPublicPermission(permission);
    // The info is written into the record after both values are set and before the record is moved
    // into the result.
    share.setShareInfo(info);
    return PreparedCloudShare{"prepared-1", ck::Record("CoupleSpace", ck::RecordID{"couple-space-root", {}}),
                              std::move(share), nullptr};
}

class PairingInviteSheetTest : public PairingSheetFixture {
protected:
    std::unique_ptr<HeadlessDriver>
    open(PairingInviteDraft draft, AppLanguage language = AppLanguage::english, bool hasKeyWindow = true) {
        return present(language, [this, draft, hasKeyWindow] {
            // Without a key window the share action is replaced by a default one that has nothing
            // to present, which leaves the rest of the sheet as it is.
            Node sheet =
                view(PairingInviteSheet{draft, "Mia", [this] { ++sent; }, [this] { ++appleSheets; }});
            return hasKeyWindow ? sheet
                                : std::move(sheet).environmentValue(shareSheetKey, ShareSheetAction{});
        });
    }
    // The title varies with permission and language, so the known ones are tried in turn. Throwing
    // when none is found makes the test fail here rather than tap a wrong node.
    static std::string fallbackButton(HeadlessDriver& driver) {
        for (const char* title : {"Use Apple's Sharing Panel (Manage People)",
                                  "Add by phone number or email instead", "用苹果的共享面板（管理共享人）"})
            if (driver.findText(title))
                return buttonWithText(driver, title);
        throw std::out_of_range("no fallback button");
    }
    // A node without an opacity modifier is fully opaque, hence 1.
    static double opacityOf(const Node& node) {
        for (const auto& modifier : node.modifiers)
            if (const auto* opacity = std::get_if<OpacityModifier>(&modifier))
                return opacity->value;
        return 1;
    }

    int sent = 0;
    int appleSheets = 0;
};

TEST_F(PairingInviteSheetTest, TheLetterShowsWhatItWillSendOnceTheShareIsReady) {
    using Permission = ck::ShareParticipantPermission;
    struct Case {
        const char* name;
        bool isSendingBack;
        std::optional<PreparedCloudShare> share;
        AppLanguage language;
        std::vector<std::string> texts;
        std::string bubble;
        bool canSend;
        std::string fallback;
        bool fallbackEnabled;
    };
    const KovaltStrings english{AppLanguage::english};
    // A missing share and a share without a URL both show the waiting text and cannot be sent, but
    // the fallback works in the second case because it needs the share and not its link. An
    // invite-only share can still be sent; what changes is the fallback's title.
    const Case cases[] = {
        {"letter 1 while preparing",
         false,
         std::nullopt,
         AppLanguage::english,
         {"Letter 1 of 2", "Send Your First Letter", "Ask them to do these first",
          "Install Tandri on iPhone and open it once"},
         "Making your link...",
         false,
         "Use Apple's Sharing Panel (Manage People)",
         false},
        {"letter 1 ready",
         false,
         preparedShare(link, Permission::readWrite),
         AppLanguage::english,
         {"Letter 1 of 2", "Ask them to do these first"},
         english.invitationShareMessage(appStorePageURL(), link, false),
         true,
         "Use Apple's Sharing Panel (Manage People)",
         true},
        {"letter 2 ready",
         true,
         preparedShare(link, Permission::readWrite),
         AppLanguage::english,
         {"Letter 2 of 2", "Send Your Letter Back"},
         english.invitationShareMessage(appStorePageURL(), link, true),
         true,
         "Use Apple's Sharing Panel (Manage People)",
         true},
        {"invite-only",
         true,
         preparedShare(link, Permission::none),
         AppLanguage::english,
         {"Letter 2 of 2"},
         english.invitationShareMessage(appStorePageURL(), link, true),
         true,
         "Add by phone number or email instead",
         true},
        {"a share without a URL",
         false,
         preparedShare(std::nullopt, Permission::readWrite),
         AppLanguage::english,
         {"Letter 1 of 2"},
         "Making your link...",
         false,
         "Use Apple's Sharing Panel (Manage People)",
         true},
        {"letter 1 in Chinese",
         false,
         std::nullopt,
         AppLanguage::chinese,
         {"第 1 封 · 共 2 封", "寄出你的第一封信", "请对方先做好这三件事", "对方会收到这段话", "取消"},
         "正在生成链接...",
         false,
         "用苹果的共享面板（管理共享人）",
         false},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        auto driver =
            open(PairingInviteDraft{"letter", example.isSendingBack, example.share}, example.language);
        for (const auto& text : example.texts)
            EXPECT_TRUE(driver->findText(text)) << text;
        // The list of things to do first belongs to letter 1. It is looked up by its English
        // title, so the Chinese case expects it to be absent.
        EXPECT_EQ(driver->findText("Ask them to do these first").has_value(),
                  !example.isSendingBack && example.language == AppLanguage::english);
        ASSERT_TRUE(driver->findText(example.bubble));
        if (example.canSend) {
            EXPECT_TRUE(driver->node(*driver->findText(example.bubble)).selectable);
        }
        // Both sides are true when the install link is missing. Letter 1 ready gives false ==
        // false, as the link is there; letter 2 gives true == true, and so does a letter still
        // being prepared.
        EXPECT_EQ(example.bubble.find(appStorePageURL()) == std::string::npos,
                  example.isSendingBack || !example.canSend)
            << "only letter 1 holds the install link";

        const Node& send = driver->nodeWith("pairing-invite-send");
        EXPECT_EQ(!send.disabled, example.canSend);
        // While nothing can be sent, the send button carries the same waiting text as the letter.
        EXPECT_EQ(driver->readText(send.path), example.canSend ? "Send Invite" : example.bubble);
        const std::string fallback = fallbackButton(*driver);
        EXPECT_TRUE(driver->findText(example.fallback));
        EXPECT_EQ(driver->isEnabled(fallback), example.fallbackEnabled);
        EXPECT_EQ(opacityOf(driver->node(fallback)), example.fallbackEnabled ? 1 : 0.4);

        // Tapped even when disabled, to check that nothing is opened and the sheet stays. When
        // enabled, it opens the other panel once and closes this sheet.
        driver->tap(fallback);
        EXPECT_EQ(appleSheets, example.fallbackEnabled ? 1 : 0);
        EXPECT_EQ(isSheetUp(*driver), !example.fallbackEnabled);
        // Reset for the next case, whereas `sent` runs on through the loop and is checked at the
        // end: the fallback never counts as sending.
        appleSheets = 0;
    }
    EXPECT_EQ(sent, 0);
}

TEST_F(PairingInviteSheetTest, SendInviteCompletesOnceThroughTheSharePanelAndNeverWithoutOne) {
    const PairingInviteDraft draft{"letter", true,
                                   preparedShare(link, ck::ShareParticipantPermission::readWrite)};
    auto driver = open(draft);
    driver->tap(*driver->find("pairing-invite-send"));
    ASSERT_EQ(driver->topLayer().kind, Presentation::Kind::sharePanel);
    EXPECT_EQ(driver->topLayer().request.sharedText,
              KovaltStrings{AppLanguage::english}.invitationShareMessage(appStorePageURL(), link, true));
    driver->tap(*driver->findText("Cancel"));
    EXPECT_EQ(sent, 0);
    ASSERT_TRUE(isSheetUp(*driver)) << "a cancelled share panel keeps the letter";

    driver->tap(*driver->find("pairing-invite-send"));
    // The panel's id has to be read before Copy ends it, as it is needed to address the late event
    // below.
    const std::string panel = driver->topLayer().id();
    driver->tap(*driver->findText("Copy"));
    // Reports completion a second time for the same panel. The letter must still count as sent
    // once.
    driver->runtime().dispatch(UiEvent{panel, UiEventKind::shareCompleted});
    driver->runUntilIdle();
    EXPECT_EQ(sent, 1);
    EXPECT_FALSE(isSheetUp(*driver));

    sent = 0;
    // With no window to present from, the tap must not count the letter as sent.
    auto withoutWindow = open(draft, AppLanguage::english, false);
    withoutWindow->tap(*withoutWindow->find("pairing-invite-send"));
    // Two layers are the root and the letter's sheet; a share panel would be a third.
    EXPECT_EQ(withoutWindow->layerCount(), 2u) << "nothing shown";
    EXPECT_EQ(sent, 0);

    auto cancelled = open(draft);
    cancelled->tap(buttonWithText(*cancelled, "Cancel"));
    EXPECT_FALSE(isSheetUp(*cancelled));
    // Neither counter can go below zero, so a sum of 0 shows that cancelling set off neither way
    // out.
    EXPECT_EQ(sent + appleSheets, 0);
}

} // namespace
