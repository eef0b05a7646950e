/*
 * Serves the avatar sheet to a real browser and lets a Node script pick a rotated photo in it and
 * judge the preview. The test passes the script the page's address, the photo's path and a folder
 * for screenshots, and takes its exit status as the result.
 */
#include "Platform/Foundation/MainActor.h"
#include "Platform/UI/Views.h"
#include "Platform/UI/WebHost.h"
#include "Tandri/Views/CloudCallEnvironment.h"
#include "Tandri/Views/Settings/AvatarEditorSheet.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Platform/UI/RequireBrowserTools.h"
#include "tests/Tandri/Views/Settings/AvatarEditorPhotos.h"
#include "tests/Tandri/Views/Style/ViewSettingsFixture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace tandri {
namespace {

using namespace platform::ui;
using namespace test_support;

TEST(AvatarEditorBrowser, APickedPhotoShowsTurnedInThePreview) {
    browsertools::requireBrowserTools();
    const auto screenshots = browsertools::screenshotsFolder();
    const auto photoPath = screenshots.parent_path() / "avatar-editor-phone-photo.jpg";
    // The page picks a file from disk, so the generated photo has to be written out before the
    // script starts.
    writeFile(photoPath, phonePhoto());

    platform::MainActor actor;
    // The actor needs a thread of its own: this one is blocked in runNode while the page's events
    // arrive.
    std::thread thread([&actor] { actor.run(); });
    CloudCallWorkers photoLoads(actor);
    EnvironmentValues values;
    values.set(settingsKey, makeViewSettings(AppLanguage::english));
    values.set(cloudCallWorkersKey, &photoLoads);
    const AvatarEditorSheet sheet{"My Avatar", std::nullopt,       std::nullopt,
                                  "ZQ",        TandriIdentity::me, "Shown to your partner."};
    auto host = std::make_unique<WebHost>(
        actor, [sheet] { return view(sheet); }, values);
    ASSERT_TRUE(host->start());
    const auto [status, output] =
        browsertools::runNode(browsertools::sourceRoot(), "web/tests/avatar-editor.mjs",
                              {host->url(), photoPath.string(), screenshots.string()});
    EXPECT_EQ(status, 0) << output;
    // The host goes first, while the actor it was given is still running. The actor's thread is
    // joined next, before the actor itself goes out of scope.
    host.reset();
    actor.stop();
    thread.join();
    photoLoads.stop();
    std::filesystem::remove(photoPath);
}

} // namespace
} // namespace tandri
