/*
 * Checks the object behind the system sharing panel by driving its delegate directly, without any
 * screen. A fixture prepares one share, builds a controller whose three callbacks record into
 * fields, and makes coordinators that read the app language from shared in-memory defaults. The
 * tests then compare panel settings, recorded callbacks and log lines. A coordinator is made from
 * a controller first, then handed to the panel as its delegate.
 */
#include "Tandri/Sharing/CloudSharingController.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Tandri/Sharing/ShareLifecycle.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Cloud/CloudServiceFixture.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;
using Permission = CloudSharingPermission;

// Written out in full, not fetched from the app's own texts, so that a change of wording or a
// mixed-up language fails the test.
const std::string storageFullChinese = "你的 iCloud 储存空间已满，Tandri 无法保存。请在「设置」→ 你的名字 "
                                       "→「iCloud」里清理空间或升级 iCloud+，然后下拉重新同步。";
const std::string storageFullEnglish =
    "Your iCloud storage is full, so Tandri can't save changes. Free up space or upgrade iCloud+ in Settings "
    "→ your name → iCloud, then pull down to sync again.";

// Alice's prepared link share shown in the panel, with what reaches the screen recorded.
class CloudSharingControllerTest : public cloudtest::CloudServiceFixture {
protected:
    // The callbacks capture the fixture and append to its fields, so what a test sees is the order
    // and number of calls. The controller must not outlive the fixture.
    CloudSharingController controller(PreparedCloudShare prepared) {
        return {std::move(prepared), [this](const std::string& message) { errors.push_back(message); },
                [this](const cloudkit::Record& share) { savedShares.push_back(share.recordID().recordName); },
                [this] { ++stops; }};
    }
    // Uses the fixture's defaults, so a language stored there before the call applies. The
    // language list stands for the device's preferences and is English unless a test says
    // otherwise.
    std::shared_ptr<CloudSharingController::Coordinator>
    coordinator(const CloudSharingController& controller, std::vector<std::string> languages = {"en-US"}) {
        return controller.makeCoordinator(defaults, std::move(languages));
    }

    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>();
    // Needs the service of the base class, which is ready because base classes are constructed
    // before members.
    PreparedCloudShare prepared = prepareShare(*service, "_alice");
    std::vector<std::string> errors;
    std::vector<std::string> savedShares;
    int stops = 0;
};

TEST_F(CloudSharingControllerTest, APanelOffersThePublicLinkOnlyForALinkShare) {
    PreparedCloudShare inviteOnly = prepared;
    // Without a public permission, only invited people can open the share. The copy keeps the link
    // share intact for the other case.
    inviteOnly.share.share().setPublicPermission(cloudkit::ShareParticipantPermission::none);
    struct Case {
        const char* name;
        PreparedCloudShare share;
        std::set<Permission> permissions;
    } cases[] = {
        {"link share", prepared, {Permission::allowPublic, Permission::allowReadWrite}},
        {"invite-only share", inviteOnly, {Permission::allowPrivate, Permission::allowReadWrite}},
    };
    for (const auto& c : cases) {
        const auto sharing = controller(c.share);
        const auto delegate = coordinator(sharing);
        const auto panel = sharing.makeViewController(delegate);
        EXPECT_EQ(panel.availablePermissions, c.permissions) << c.name;
        EXPECT_EQ(panel.share->recordID(), prepared.share.recordID()) << c.name;
        EXPECT_EQ(panel.container, prepared.container) << c.name;
        EXPECT_EQ(panel.delegate, delegate) << c.name;
    }
    const std::string presenting =
        "CloudSharingController presenting active share=" + prepared.share.recordID().recordName;
    // Both cases log the same line, since the copied share keeps its record ID.
    EXPECT_EQ(logLinesStartingWith("CloudSharingController"), (std::vector{presenting, presenting}));
}

// A stored language wins over the device's list. Without one, the first preferred language
// decides: "en-GB" before "zh-Hans" gives English, although Chinese is in the list.
TEST_F(CloudSharingControllerTest, ASaveFailureReachesTheScreenInTheAppLanguage) {
    struct Case {
        std::optional<std::string> storedLanguage;
        std::vector<std::string> preferredLanguages;
        std::string message;
    } cases[] = {
        {"chinese", {"en-US"}, storageFullChinese},
        {std::nullopt, {"zh-Hans-CN", "en-US"}, storageFullChinese},
        {"english", {"zh-Hans-CN"}, storageFullEnglish},
        {std::nullopt, {"en-GB", "zh-Hans"}, storageFullEnglish},
    };
    const auto sharing = controller(prepared);
    for (const auto& c : cases) {
        // The defaults are shared by the cases, so the key has to be removed again, or the
        // "chinese" of the first case would hide the device's list in the second.
        if (c.storedLanguage)
            defaults->set("appLanguage", *c.storedLanguage);
        else
            defaults->removeObject("appLanguage");
        coordinator(sharing, c.preferredLanguages)
            ->failedToSaveShare(cloudtest::cloudError(cloudkit::CloudErrorCode::quotaExceeded));
    }
    std::vector<std::string> expected;
    for (const auto& c : cases)
        expected.push_back(c.message);
    // The errors pile up over the loop, so one comparison checks every message, its order and that
    // each failure was reported once.
    EXPECT_EQ(errors, expected);
    const auto lines = logLinesStartingWith("UICloudSharingController delegate failedToSaveShare error=");
    ASSERT_EQ(lines.size(), 4u);
    // The log keeps the raw CloudKit code, 25 for an exceeded quota, whatever language the screen
    // message uses.
    EXPECT_NE(lines[0].find("code=25"), std::string::npos) << lines[0];
}

TEST_F(CloudSharingControllerTest, SavingHandsOnThePanelsShareAndStoppingIsReported) {
    const auto sharing = controller(prepared);
    const auto delegate = coordinator(sharing);
    auto panel = sharing.makeViewController(delegate);
    delegate->didSaveShare(panel);
    // A panel may report a save without having a share. That is still logged, with 0 participants,
    // but nothing is handed on, so only the first call adds to the saved shares.
    panel.share.reset();
    delegate->didSaveShare(panel);
    delegate->didStopSharing();
    EXPECT_EQ(savedShares, std::vector{prepared.share.recordID().recordName});
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(logLinesStartingWith("UICloudSharingController"),
              (std::vector<std::string>{"UICloudSharingController delegate didSaveShare participants=1",
                                        "UICloudSharingController delegate didSaveShare participants=0",
                                        "UICloudSharingController delegate didStopSharing"}));
    EXPECT_TRUE(errors.empty());
}

// The title is a name and not a translated text, so both stored languages must give the same
// result.
TEST_F(CloudSharingControllerTest, TheItemTitleIsTheAppsNameInEveryLanguage) {
    const auto sharing = controller(prepared);
    defaults->set("appLanguage", std::string("chinese"));
    EXPECT_EQ(coordinator(sharing, {"zh-Hans-CN"})->itemTitle(), "Tandri");
    defaults->set("appLanguage", std::string("english"));
    EXPECT_EQ(coordinator(sharing)->itemTitle(), "Tandri");
}

} // namespace
} // namespace tandri
