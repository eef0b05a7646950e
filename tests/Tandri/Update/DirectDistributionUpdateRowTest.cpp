/*
 * Follows the update row through a series of checks in both languages and compares its text, its
 * button and the number of requests after each. The rig plays the server: holding an answer back
 * freezes a check midway so that its running state can be read, and releasing and settling lets
 * the result reach the row. One rig serves all the steps of a language, so each step starts from
 * what the one before it left behind.
 */
#include "Tandri/Update/DirectDistributionUpdateRow.h"

#include "Platform/UI/Views.h"
#include "tests/Tandri/Update/UpdateViewRig.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

namespace ui = platform::ui;

// The row through a day of checks: untouched, an automatic check, presses
// offline and online, and the update found.
TEST(DirectDistributionUpdateRowTest, TheRowFollowsEveryCheckAndOffersAKnownUpdate) {
    const struct {
        KovaltStrings strings;
        std::string label;
        std::string checking;
        std::string couldNotCheck;
        std::string upToDate;
        std::string download;
    } languages[] = {
        {{AppLanguage::english},
         "Check for Updates",
         "Checking…",
         "Couldn't check",
         "Up to date",
         "Version 1.3 available Download"},
        {{AppLanguage::chinese},
         "检查更新",
         "正在检查…",
         "暂时无法检查",
         "已是最新版本",
         "有新版本 1.3 下载"},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.label);
        UpdateViewRig rig;
        rig.show([strings = l.strings] { return ui::view(DirectDistributionUpdateRow{strings}); });
        auto& driver = *rig.driver;
        // Looked up afresh on every call, because the row changes with each check and the button
        // is gone once an update is found.
        const auto status = [&driver] { return driver.readText(*driver.find("update-row-value")); };
        const auto button = [&driver] { return *driver.find("update-row-check"); };
        const auto press = [&] {
            EXPECT_EQ(driver.tap(button()), ui::UiEventResult::handled);
            rig.settle();
        };
        EXPECT_EQ(driver.readText(button()), l.label);
        EXPECT_EQ(status(), "");
        EXPECT_TRUE(driver.isEnabled(button()));
        // The row alone starts no check when it is shown.
        EXPECT_EQ(rig.requests(), 0);

        // Held before the check starts, so that it cannot finish before the running state is read.
        rig.hold();
        rig.updater->checkForUpdates(false);
        driver.runUntilIdle();
        EXPECT_EQ(status(), l.checking);
        EXPECT_FALSE(driver.isEnabled(button()));
        // While a check runs the button refuses the tap, so a second check cannot be started from
        // it.
        EXPECT_EQ(driver.tap(button()), ui::UiEventResult::notAllowed);
        rig.release();
        rig.settle();
        EXPECT_EQ(status(), "") << "a failed automatic check stays quiet";

        // Offline: the press shows the running check, then its failure.
        rig.hold();
        EXPECT_EQ(driver.tap(button()), ui::UiEventResult::handled);
        EXPECT_EQ(status(), l.checking);
        rig.release();
        rig.settle();
        EXPECT_EQ(status(), l.couldNotCheck);

        rig.answer(200, updateFeedJson(120));
        press();
        EXPECT_EQ(status(), l.upToDate);

        // Offline again after that success: not told they are up to date.
        rig.answer(503, "");
        press();
        EXPECT_EQ(status(), l.couldNotCheck);
        // The automatic check and three presses: offline, build 120 and the 503. The refused tap
        // added none.
        EXPECT_EQ(rig.requests(), 4);

        rig.answer(200, updateFeedJson(121));
        press();
        // The download link takes the place of the check button.
        EXPECT_FALSE(driver.find("update-row-check"));
        const auto link = driver.find("update-row-download");
        ASSERT_TRUE(link);
        EXPECT_EQ(driver.readText(*link), l.download);
        EXPECT_EQ(driver.tap(*link), ui::UiEventResult::handled);
        ASSERT_EQ(driver.openedURLs().size(), 1u);
        EXPECT_EQ(driver.openedURLs()[0].absoluteString, updateDownloadURL);
    }
}

TEST(DirectDistributionUpdateRowTest, WithoutAnUpdaterTheRowShowsNothing) {
    platform::MainActor actor;
    actor.setManualMode(true);
    // No updater is put into the environment, so the row has nothing to ask and leaves out both
    // controls.
    ui::HeadlessDriver driver(actor, [] { return ui::view(DirectDistributionUpdateRow{}); });
    EXPECT_FALSE(driver.find("update-row-check"));
    EXPECT_FALSE(driver.find("update-row-download"));
}

} // namespace
} // namespace tandri::test_support
