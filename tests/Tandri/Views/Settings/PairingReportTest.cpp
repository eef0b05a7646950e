/*
 * Follows the diagnostic report for a failed pairing from the button under the error message to
 * the text on the pasteboard, and checks how the device details in it are built. The view tests
 * inject a cloud failure, press the pairing button and run the held calls by hand, which lets them
 * see the label change from idle to collecting to copied. One test calls the collection directly
 * on a detached state, without a view. The last test needs no tab and feeds raw system strings to
 * the function that fills in the device.
 */
#include "Tandri/Views/Settings/PairingReport.h"

#include "Platform/CloudKit/FaultInjector.h"
#include "Platform/CloudKit/ShareURLMasking.h"
#include "Platform/UI/Pasteboard.h"
#include "Tandri/Sharing/ShareAccessRequestInbox.h"
#include "Tandri/Views/Settings/PairingReportDevice.h"
#include "tests/Tandri/Cloud/CloudErrorBuilders.h"
#include "tests/Tandri/Views/Settings/SettingsTabFixture.h"

using namespace tandri;
using namespace tandri::test_support;
namespace cloudkit = platform::cloudkit;
using platform::ui::Pasteboard;

namespace {

// The token below is the last path component of this link. The two have to stay in step, or the
// check that the token is absent from the report would pass without proving anything.
const std::string shareURL = "https://www.icloud.com/share/0AbCdEfGhIjKlMnOpQrStUvW";
const std::string shareToken = "0AbCdEfGhIjKlMnOpQrStUvW";

// Alice's tab before pairing, whose share preparation fails on a message
// naming a share link.
class PairingReportTest : public SettingsTabFixture {
protected:
    // Unpaired, so that the tab shows the pairing guide whose primary button starts the
    // preparation.
    PairingReportTest() {
        unpair();
        settings.setCurrentDisplayName("Alice");
        withPairingActions();
    }

    // The fault is injected before the button is pressed, because startPairing runs the queued
    // calls to their end before returning. The message carries the full share link, so the report
    // has something to mask.
    void failPreparation(platform::ui::HeadlessDriver& driver) {
        settings.setCurrentMemberID("local-user");
        cloud.faults().inject({cloudkit::CloudOperation::fetchUserRecordID, cloudkit::FaultKind::fail, 1,
                               cloudtest::cloudError(cloudkit::CloudErrorCode::networkFailure,
                                                     "Nothing at " + shareURL + " any more.")});
        startPairing(driver);
    }
    // The tap queues the work, runAll performs it, and runUntilIdle draws the outcome; a check
    // made before the last step could still see the old screen.
    void startPairing(platform::ui::HeadlessDriver& driver) {
        driver.tap(*driver.find("pairing-guide-primary"));
        calls.runAll(actor);
        driver.runUntilIdle();
    }
    // Gives nothing when the button is absent and its label otherwise, so one comparison tells a
    // hidden button from an idle one.
    static std::optional<std::string> reportButton(const platform::ui::HeadlessDriver& driver) {
        if (const auto button = driver.find("settings-pairing-report"))
            return driver.readText(*button);
        return std::nullopt;
    }
    // Builds by hand what a collection needs, for the test that has no view. The service is looked
    // up through a lambda that captures the fixture, so the environment must not outlive it.
    // Language and time zone are fixed to keep the report independent of the machine.
    SettingsTabPairingEnvironment pairingEnvironment() {
        return {settings,
                [this] { return service; },
                prewarm,
                inbox,
                pairingDefaults,
                {"en-US"},
                std::make_shared<const platform::Calendar>(platform::TimeZone::gmt()),
                actor,
                calls.workers(actor)};
    }

    ShareAccessRequestInbox inbox;
};

TEST_F(PairingReportTest, TheButtonUnderTheFailureCollectsCopiesAndOffersItselfAgainInBothLanguages) {
    struct Case {
        AppLanguage language;
        const char* idle;
        const char* collecting;
        const char* copied;
    } cases[] = {
        {AppLanguage::english, "Copy diagnostic report", "Collecting… (about 10 seconds)",
         "Copied. Paste it to the developer."},
        {AppLanguage::chinese, "复制诊断信息", "正在收集…（约 10 秒）", "已复制，请粘贴发给开发者。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idle);
        settings.setAppLanguage(c.language);
        // The general pasteboard is shared and keeps its text between cases, so a known marker is
        // needed to tell whether a report has been written.
        Pasteboard::general().setString("before");
        const auto driver = openTab();
        EXPECT_EQ(reportButton(*driver), std::nullopt) << "nothing failed yet";
        failPreparation(*driver);
        ASSERT_EQ(reportButton(*driver), c.idle);

        driver->tap(*driver->find("settings-pairing-report"));
        // Draws the waiting state without running the held collection; that happens only at runAll
        // further down.
        driver->runUntilIdle();
        EXPECT_EQ(reportButton(*driver), c.collecting);
        EXPECT_FALSE(driver->isEnabled(*driver->find("settings-pairing-report")));
        EXPECT_EQ(Pasteboard::general().string(), "before") << "copied only once collected";

        calls.runAll(actor);
        driver->runUntilIdle();
        EXPECT_EQ(reportButton(*driver), c.copied);
        const auto copied = Pasteboard::general().string().value_or("");
        // A search limited to position 0 is a prefix test: the report has to begin with this
        // heading, not merely contain it.
        EXPECT_EQ(copied.rfind("Tandri pairing report\n", 0), 0u) << copied;
        EXPECT_NE(copied.find("Failure:"), std::string::npos) << copied;
        // Both halves matter: the masked link shows that the failure's message reached the report,
        // and the missing token shows that it did not arrive in full.
        EXPECT_NE(copied.find(cloudkit::ShareURL::masked(shareURL)), std::string::npos) << copied;
        EXPECT_EQ(copied.find(shareToken), std::string::npos) << copied;

        // The label already says copied and will say so again, so only replacing the pasteboard
        // text can show that the second press did anything.
        Pasteboard::general().setString("since");
        driver->tap(*driver->find("settings-pairing-report"));
        calls.runAll(actor);
        driver->runUntilIdle();
        EXPECT_NE(Pasteboard::general().string(), "since") << "a further press copies a fresh report";
        EXPECT_EQ(reportButton(*driver), c.copied);
    }
}

TEST_F(PairingReportTest, TheButtonShowsOnlyWhileTheFailuresMessageIsOnScreenAndStartsIdleAgain) {
    const auto driver = openTab();
    failPreparation(*driver);
    driver->tap(*driver->find("settings-pairing-report"));
    calls.runAll(actor);
    driver->runUntilIdle();
    ASSERT_EQ(reportButton(*driver), "Copied. Paste it to the developer.");

    // A nickname of just a space counts as empty, so this start ends with a different message and
    // never reaches the cloud failure.
    settings.setCurrentDisplayName(" ");
    startPairing(*driver);
    EXPECT_TRUE(shows(*driver, "Enter your nickname before pairing."));
    EXPECT_EQ(reportButton(*driver), std::nullopt) << "another message hides it, the failure still recorded";

    settings.setCurrentDisplayName("Alice");
    // Brings the failure's message back. The label was left at copied earlier, so the idle text
    // proves that it was reset.
    failPreparation(*driver);
    EXPECT_EQ(reportButton(*driver), "Copy diagnostic report") << "a new start resets the label";
}

TEST_F(PairingReportTest, ASecondCollectionWhileOneRunsChangesNothing) {
    const auto state = SettingsTabPairingState::detached();
    const auto environment = pairingEnvironment();
    const auto failure =
        std::make_exception_ptr(cloudtest::cloudError(cloudkit::CloudErrorCode::networkFailure));
    const PairingShareFailureReport::Device device{.appVersion = "2.4", .appBuild = "118"};
    PairingReport::collectPairingReport(state, environment, failure, device);
    // The first collection is still queued and the state already says collecting, so this call
    // returns without queuing another: one call, not two.
    PairingReport::collectPairingReport(state, environment, failure, device);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(state.pairingReportState.get(), PairingReportState::collecting);
    calls.runAll(actor);
    EXPECT_EQ(state.pairingReportState.get(), PairingReportState::copied);
    // Version and build come from the device passed in above, not from the running process.
    EXPECT_NE(Pasteboard::general().string().value_or("").find("App: 2.4 (118) Production"),
              std::string::npos);
}

TEST(PairingReportDeviceTest, TakesTheAppTheKernelsFieldsAndTheDevicesLocaleLanguagesAndZone) {
    using namespace std::string_literals;
    // The machine name ends at the first NUL or after 256 bytes, whichever comes first, and bytes
    // that are not valid UTF-8 become U+FFFD. Two bytes of a three-byte character at the end give
    // one replacement mark, not two. With 255 letters before 日, the limit keeps just the first of
    // its three bytes, which again becomes one mark. An empty version or build is reported as a
    // question mark.
    struct Case {
        const char* name;
        // These are std::string and the literals carry the s suffix, because a plain character
        // pointer would end at the first NUL and the padding would never reach the code under
        // test.
        std::string version;
        std::string build;
        std::string machine;
        std::string appVersion;
        std::string appBuild;
        std::string model;
    } cases[] = {
        {"padded", "2.4", "118", "x86_64\0\0\0\0"s, "2.4", "118", "x86_64"},
        {"no version or build", "", "", "aarch64\0"s, "?", "?", "aarch64"},
        {"up to the first NUL", "2.4", "118", "arm\0junk"s, "2.4", "118", "arm"},
        {"invalid bytes", "2.4", "118",
         "arm\xff"
         "64\0"s,
         "2.4", "118", "arm\uFFFD64"},
        {"cut sequence at the end", "2.4", "118", "M\xe6\x97"s, "2.4", "118", "M\uFFFD"},
        {"no NUL in 300 bytes", "2.4", "118", std::string(300, 'a'), "2.4", "118", std::string(256, 'a')},
        {"the 256th byte opens a sequence", "2.4", "118", std::string(255, 'a') + "日", "2.4", "118",
         std::string(255, 'a') + "\uFFFD"},
    };
    const platform::DeviceEnvironment device{
        nullptr, "zh_Hans_CN", {"zh-Hans-CN", "en-CN"}, *platform::TimeZone::named("Asia/Shanghai")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ProcessInfo process;
        process.version = c.version;
        process.build = c.build;
        // The system name and version are NUL-padded in every case too, so their trimming is
        // checked along with the machine's.
        const auto made = makePairingReportDevice(
            process, SystemIdentity{"Linux\0\0"s, "6.1.0-18-amd64\0"s, c.machine}, device);
        // Compares the whole struct, so a field that is filled from the wrong source fails here as
        // well.
        EXPECT_EQ(made, (PairingShareFailureReport::Device{.appVersion = c.appVersion,
                                                           .appBuild = c.appBuild,
                                                           .systemName = "Linux",
                                                           .systemVersion = "6.1.0-18-amd64",
                                                           .model = c.model,
                                                           .localeIdentifier = "zh_Hans_CN",
                                                           .preferredLanguages = {"zh-Hans-CN", "en-CN"},
                                                           .timeZoneIdentifier = "Asia/Shanghai"}));
    }
}

} // namespace
