#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/Foundation/Subscription.h"
#include "Platform/UI/WebHost.h"
#include "Tandri/Views/Settings/SettingsTabView.h"
#include "tests/Platform/UI/RequireBrowserTools.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Views/Settings/AvatarEditorPhotos.h"
#include "tests/Tandri/Views/Settings/SettingsTabFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tandri::test_support {
namespace {

using namespace platform::ui;

// Alice's Us tab, paired with Bob, served in a real page: the rig's store and
// in-memory cloud, the pairing actions wired, the cloud calls on threads of
// their own joined at the end. The page pairs nothing, so it starts paired;
// once unpaired, the cloud refuses to make a share.
class SettingsBrowser : public SettingsTabFixture {
protected:
    SettingsBrowser() {
        withPairingActions();
        settings.setAppLanguage(AppLanguage::english);
        settings.setCurrentDisplayName("Ally");
        context().insert(bobMirror("climb"));
        context().save();
    }
    ~SettingsBrowser() override {
        host.reset();
        actor.stop();
        if (thread.joinable())
            thread.join();
        browserWorkers.stop();
    }

    struct Tab {
        SettingsBrowser* fixture;
        // Dates in the app language, as the root view hands them down.
        Node body(ViewContext& context) const {
            return view(SettingsTabView{fixture->focusBinding(), &fixture->scenePhase, {}})
                .environmentValue(settingsTabPairingSourcesKey, fixture->pairingSources)
                .environmentValue(syncGateKey, &fixture->gate)
                .environmentValue(cloudCallWorkersKey, &fixture->browserWorkers)
                .environmentValue(localeKey, appLanguageLocale(viewLanguage(context)));
        }
    };

    bool serve() {
        thread = std::thread([this] { actor.run(); });
        host = std::make_unique<WebHost>(
            actor, [this] { return view(Tab{this}); }, screenEnvironment());
        return host->start();
    }

    // Once Alice has unpaired the cloud refuses to save records, so that pairing again fails and
    // offers its report.
    platform::Subscription refuseSavesOnceUnpaired = settings.hasStartedPairing().observe([this](
                                                                                              bool started) {
        if (!started)
            cloud.faults().inject(
                {platform::cloudkit::CloudOperation::modifyRecords, platform::cloudkit::FaultKind::fail, 100,
                 cloudtest::cloudError(platform::cloudkit::CloudErrorCode::networkFailure, "offline")});
    });
    std::thread thread;
    std::unique_ptr<WebHost> host;
    CloudCallWorkers browserWorkers{actor};
};

TEST_F(SettingsBrowser, TheUsTabInBothLanguagesWithItsSheetsAndAPhoneUpload) {
    browsertools::requireBrowserTools();
    if (testing::Test::IsSkipped())
        return;
    const auto screenshots = browsertools::screenshotsFolder();
    const auto photoPath = screenshots.parent_path() / "settings-phone-photo.jpg";
    writeFile(photoPath, phonePhoto());
    ASSERT_TRUE(serve());
    const auto [status, output] =
        browsertools::runNode(browsertools::sourceRoot(), "web/tests/settings.mjs",
                              {host->url(), photoPath.string(), screenshots.string()});
    EXPECT_EQ(status, 0) << output;
    std::filesystem::remove(photoPath);
}

} // namespace
} // namespace tandri::test_support
