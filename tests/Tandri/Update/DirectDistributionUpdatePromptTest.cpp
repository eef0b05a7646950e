/*
 * Runs the update alert in a headless UI: its wording, when it is raised, and what each answer
 * leads to. Showing the view sets off a check, the rig answers with a prepared feed, and the alert
 * and the row beneath it both draw on what the updater then knows. The answer therefore has to be
 * set before the view is shown, unless a failed check is wanted. The last test repeats the path
 * through the whole root view.
 */
#include "Tandri/Update/DirectDistributionUpdatePrompt.h"

#include "Platform/UI/Views.h"
#include "Tandri/App/RootView.h"
#include "Tandri/Update/DirectDistributionUpdateRow.h"
#include "Tandri/Views/Style/ViewEnvironment.h"
#include "tests/Tandri/App/RootShellRig.h"
#include "tests/Tandri/Update/UpdateViewRig.h"

#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

namespace ui = platform::ui;

const KovaltStrings english{AppLanguage::english};
const KovaltStrings chinese{AppLanguage::chinese};
const std::string englishHint = "Open the downloaded DMG and drag Tandri into Applications to replace this "
                                "version. Your data stays in iCloud.";
const std::string chineseHint =
    "打开下载好的 DMG，把 Tandri 拖进「应用程序」替换当前版本即可，数据都在 iCloud 里，不会丢。";

// The prompt over the settings row, as over the root view's content.
void showPromptedRow(UpdateViewRig& rig, const KovaltStrings& strings) {
    // The strings are captured by value, so the builder does not depend on the caller's reference
    // still being alive when it runs.
    rig.show([strings] {
        return DirectDistributionUpdatePrompt{strings}.apply(ui::view(DirectDistributionUpdateRow{strings}));
    });
}

std::vector<std::string> buttonTitles(const ui::PresentedLayer& layer) {
    std::vector<std::string> titles;
    for (const auto& button : layer.request.alertButtons)
        titles.push_back(button.title);
    return titles;
}

TEST(DirectDistributionUpdatePromptTest, TheFirstCheckRaisesTheAlertInTheAppLanguage) {
    // The message is the notes, a blank line and the install hint; without notes it is the hint
    // alone, with no blank line in front. Title, hint and buttons follow the app language even
    // where the notes had to come from the other one.
    const struct {
        const char* name;
        KovaltStrings strings;
        std::optional<std::string> notesEn;
        // The value "  \\n " holds a backslash and an n, which become a line break once the JSON
        // is decoded. These notes are then only whitespace and count as none.
        std::optional<std::string> notesZh;
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
    } cases[] = {
        {"English with notes",
         english,
         "Faster sync",
         "同步更快",
         "Tandri 1.3 is available",
         "Faster sync\n\n" + englishHint,
         {"Download", "Later"}},
        {"Chinese with notes",
         chinese,
         "Faster sync",
         "同步更快",
         "Tandri 1.3 可以更新了",
         "同步更快\n\n" + chineseHint,
         {"下载", "以后再说"}},
        {"English without notes",
         english,
         std::nullopt,
         "  \\n ",
         "Tandri 1.3 is available",
         englishHint,
         {"Download", "Later"}},
        {"Chinese without notes",
         chinese,
         std::nullopt,
         std::nullopt,
         "Tandri 1.3 可以更新了",
         chineseHint,
         {"下载", "以后再说"}},
        {"English, notes only in Chinese",
         english,
         std::nullopt,
         "同步更快",
         "Tandri 1.3 is available",
         "同步更快\n\n" + englishHint,
         {"Download", "Later"}},
        {"Chinese, notes only in English",
         chinese,
         "Faster sync",
         std::nullopt,
         "Tandri 1.3 可以更新了",
         "Faster sync\n\n" + chineseHint,
         {"下载", "以后再说"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own rig, because a check result kept from an earlier case would
        // decide the next one.
        UpdateViewRig rig;
        rig.answer(200, updateFeedJson(121, c.notesEn, c.notesZh));
        showPromptedRow(rig, c.strings);
        // Stops the case here when no alert is up, since the lines below read the top layer as an
        // alert.
        ASSERT_TRUE(rig.alertIsUp());
        EXPECT_EQ(rig.driver->topLayer().request.alertTitle, c.title);
        EXPECT_EQ(rig.driver->topLayer().request.alertMessage, c.message);
        EXPECT_EQ(buttonTitles(rig.driver->topLayer()), c.buttons);
        // The button that puts the update off comes last and has the cancel role, in both
        // languages.
        EXPECT_EQ(rig.driver->topLayer().request.alertButtons.back().role, ui::ButtonRole::cancel);
    }
}

// The row offers whatever is on offer, put off or not; a download that is
// not https from an allowed host is never offered.
TEST(DirectDistributionUpdatePromptTest, NoOfferOrAPutOffBuildKeepsTheAlertDown) {
    const struct {
        const char* name;
        std::string feed;
        // The alert stays down when the stored build is equal to or higher than the one offered:
        // for build 121, a stored 120 lets it show, while 121 and 122 do not.
        std::optional<std::int64_t> dismissed;
        // Read from the row, which ignores the stored build. The javascript address names an
        // allowed host, so it is the scheme that rules it out.
        bool offered;
        bool shown;
    } cases[] = {
        {"no dismissal", updateFeedJson(121), std::nullopt, true, true},
        {"a lower build put off", updateFeedJson(121), 120, true, true},
        {"this build put off", updateFeedJson(121), 121, true, false},
        {"a higher build put off (an older build published again)", updateFeedJson(121), 122, true, false},
        {"the running build", updateFeedJson(120), std::nullopt, false, false},
        {"a plain-HTTP download", R"({"version":"1.3","build":121,"downloadURL":"http://github.com/a.dmg"})",
         std::nullopt, false, false},
        {"a foreign download host",
         R"({"version":"1.3","build":121,"downloadURL":"https://evil.example/a.dmg"})", std::nullopt, false,
         false},
        {"a javascript download",
         R"j({"version":"1.3","build":121,"downloadURL":"javascript://github.com/%0Aalert(1)"})j",
         std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateViewRig rig;
        rig.answer(200, c.feed);
        // Stored before the view is shown, because the first check already decides whether to
        // raise the alert.
        if (c.dismissed)
            rig.defaults->set(DirectDistributionUpdater::dismissedBuildKey, *c.dismissed);
        showPromptedRow(rig, english);
        EXPECT_EQ(rig.alertIsUp(), c.shown);
        EXPECT_EQ(rig.driver->find("update-row-download").has_value(), c.offered);
        // One request in each case, also where nothing is offered.
        EXPECT_EQ(rig.requests(), 1);
    }
}

// "Later" stores the build and keeps the alert down at the next activation;
// "Download" opens the build, stores nothing, and the alert returns. The row
// offers the download either way.
TEST(DirectDistributionUpdatePromptTest, EachAnswerClosesTheAlertAndDecidesTheNextActivation) {
    const struct {
        KovaltStrings strings;
        std::string answer;
        // Decides three expectations below: whether an address was opened, whether the dismissed
        // build stays empty, and whether the alert returns.
        bool opens;
        std::string row;
    } cases[] = {
        {english, "Later", false, "Version 1.3 available Download"},
        {chinese, "以后再说", false, "有新版本 1.3 下载"},
        {english, "Download", true, "Version 1.3 available Download"},
        {chinese, "下载", true, "有新版本 1.3 下载"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        UpdateViewRig rig;
        rig.answer(200, updateFeedJson(121));
        showPromptedRow(rig, c.strings);
        ASSERT_TRUE(rig.alertIsUp());
        EXPECT_EQ(rig.driver->answerAlert(c.answer), ui::UiEventResult::handled);
        EXPECT_FALSE(rig.alertIsUp());
        // "Later" stores 121, the build on offer. "Download" leaves the value empty, since opening
        // the download does not mean the update was installed.
        EXPECT_EQ(rig.updater->dismissedBuild(), c.opens ? std::nullopt : std::optional<std::int64_t>(121));
        EXPECT_EQ(rig.driver->openedURLs(), c.opens ? std::vector{*platform::Url::parse(updateDownloadURL)}
                                                    : std::vector<platform::Url>{});

        rig.activate();
        EXPECT_EQ(rig.alertIsUp(), c.opens);
        // Still the one request from the first showing, so a returning alert comes from the result
        // already known and not from a new check.
        EXPECT_EQ(rig.requests(), 1);
        EXPECT_EQ(rig.driver->readText(*rig.driver->find("update-row-download")), c.row);
    }
}

TEST(DirectDistributionUpdatePromptTest, WithoutAnOfferTheMessageIsEmptyAndAFailedCheckStaysQuiet) {
    // The message can be asked for with no update at hand and is then empty.
    EXPECT_EQ(DirectDistributionUpdatePrompt::updateMessage(english, std::nullopt), "");
    UpdateViewRig rig;
    // No answer was prepared, so this first check fails.
    showPromptedRow(rig, english);
    EXPECT_FALSE(rig.alertIsUp());
    // The row is silent too: only a check the user asked for reports a failure there.
    EXPECT_EQ(rig.driver->readText(*rig.driver->find("update-row-value")), "");
    // The failed check stored nothing, so an activation checks again.
    rig.answer(200, updateFeedJson(121));
    rig.activate();
    EXPECT_TRUE(rig.alertIsUp());
    // One failed check and one that succeeded.
    EXPECT_EQ(rig.requests(), 2);
}

// The root view of Alice, paired, who reads the app in Chinese, with the updater handed down.
struct RootViewUpdateRig : RootShellRig {
    RootViewUpdateRig() : RootShellRig(ui::ScenePhase::active) {
        settings.setPartnerShareOwnerID("_bob");
        settings.setHasResolvedExistingICloudDataPrompt(true);
        settings.setLastSyncAt(clock->now());
        settings.setAppLanguage(AppLanguage::chinese);
        feed.answer(200, updateFeedJson(121));
    }
    // The driver belongs to the base, which is destroyed after this struct's own members.
    // Releasing it here takes the view down while the updater it points to still exists.
    ~RootViewUpdateRig() { driver.reset(); }

    // Declared before the updater, which is made from it: members are built in this order and
    // destroyed in reverse.
    LocalUpdateFeed feed;
    std::unique_ptr<DirectDistributionUpdater> updater = feed.makeUpdater(defaults, clock, actor);
};

TEST(DirectDistributionUpdatePromptTest, TheRootViewRaisesTheAlertOverAllItShowsInTheAppLanguage) {
    RootViewUpdateRig rig;
    ui::EnvironmentValues environment;
    // The rig owns the settings as a plain member, so this shared pointer has a deleter that does
    // nothing.
    environment.set(settingsKey, std::shared_ptr<SettingsStore>(&rig.settings, [](SettingsStore*) {}));
    // A raw pointer, so the rig has to keep the updater alive for as long as the view is up.
    environment.set(directDistributionUpdaterKey, rig.updater.get());
    rig.openRoot(environment);
    // First the fetch has to finish, then the queued UI work has to run; before that the alert
    // cannot be expected.
    rig.updater->waitForFetch();
    rig.driver->runUntilIdle();
    // The root content and the alert over it. Any other sheet or alert would change this count.
    ASSERT_EQ(rig.driver->layerCount(), 2u);
    EXPECT_EQ(rig.driver->topLayer().request.alertTitle, "Tandri 1.3 可以更新了");
    EXPECT_EQ(rig.feed.requests(), 1);
}

} // namespace
} // namespace tandri::test_support
