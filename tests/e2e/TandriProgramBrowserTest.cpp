/*
 * Runs the real tandri program and drives its page with Node scripts in a browser. Each test
 * starts the program through ProgramRig, takes the page URL it gives, passes that to a script and
 * then checks that the program ends with 0. The first test also puts data in place itself: a
 * request in the store between two runs, and a nudge in the cloud during the second. Store and
 * calendar files are written while no program is using them.
 */
#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Persistence/ModelContainer.h"
#include "Tandri/App/AccountIdentity.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Cloud/CoupleSpaceSubscriptions.h"
#include "Tandri/Cloud/PartnerNudgeRecord.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Sharing/ShareRootRecord.h"
#include "tests/Platform/UI/RequireBrowserTools.h"
#include "tests/e2e/TandriProgramRig.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace tandri::test_support {
namespace {

namespace cloudkit = platform::cloudkit;

// alice's program as a newcomer starts it, driven in the system's Chromium.
class TandriProgramBrowser : public ::testing::Test {
protected:
    // A skip or fatal failure inside the helper returns from the helper alone, so the state is
    // checked here before any further set-up. GoogleTest then leaves out the test body.
    void SetUp() override {
        browsertools::requireBrowserTools();
        if (IsSkipped() || HasFatalFailure())
            return;
    }
    // Has to agree with the XDG_DATA_HOME that the rig sets, which is the "data" folder under its
    // root.
    std::filesystem::path dataFolder() const { return rig.directory.path() / "data" / "tandri" / "alice"; }
    // Lies beside the account folders, not inside one, so accounts under this root can share it.
    std::filesystem::path cloudFile() const {
        return rig.directory.path() / "data" / "tandri" / "cloud.sqlite";
    }
    // The screenshots folder goes last, after the script's own arguments. A failed script is
    // reported with its output but does not end the test, so the caller still gets to stop its
    // program.
    void runPageScript(const std::string& script, std::vector<std::string> arguments) {
        arguments.push_back(screenshots.string());
        const auto [status, output] = browsertools::runNode(browsertools::sourceRoot(), script, arguments);
        EXPECT_EQ(status, 0) << output;
    }

    // While the program is stopped: a history request waiting for alice's answer.
    void storePendingRequest(const std::string& ownerMemberID) {
        // The container is local, so it is gone by the time this returns and the next program can
        // open the same file.
        platform::persistence::ModelContainer store(
            modelSchema(), platform::persistence::ModelConfiguration{false, dataFolder() / "store.sqlite"});
        // The program runs on real time, so the request is dated by the system clock, not a fixed
        // date.
        const platform::Date now = platform::Clock::system()->now();
        auto request = std::make_shared<CalendarAccessRequest>();
        request->id = "request-from-partner";
        request->requesterMemberID = "_partner";
        request->ownerMemberID = ownerMemberID;
        // The period asked for is the 30 days up to now, 2592000 seconds.
        request->requestedStartDate = now.addingSeconds(-30 * 86400);
        request->requestedEndDate = now;
        request->setStatus(CalendarAccessRequestStatus::pending);
        request->createdAt = now;
        request->updatedAt = now;
        request->sourceRawValue = "privateOwnerZone";
        store.mainContext().insert(request);
        store.mainContext().save();
    }

    // alice's other device writes a nudge into her zone once the running
    // program has subscribed to it; the cloud pushes it to the program. The
    // failure, if any.
    std::string nudgeFromAnotherDevice(cloudkit::LocalCloud& cloud, const AccountIdentity& identity,
                                       const std::string& text) {
        // Same cloud user as the program but a different device name, so the write counts as
        // coming from elsewhere.
        auto container = cloud.container(cloudkit::Container::defaultIdentifier("app.tandri.Tandri"),
                                         {identity.userRecordName, "browser-test-device"});
        auto database = container.privateCloudDatabase();
        const std::string subscription = nudgeSubscriptionID(PartnerNudgeKind::invitationReceived);
        const auto subscribed = [&] {
            const auto all = database.fetchAllSubscriptions();
            return std::any_of(all.begin(), all.end(),
                               [&](const auto& held) { return held.subscriptionID == subscription; });
        };
        // Waits up to 300 times 100 ms, about 30 seconds plus the time of the fetches. The write
        // follows even when the wait runs out; a missing subscription then shows up in the
        // caller's check for the notification.
        for (int attempt = 0; attempt < 300 && !subscribed(); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const cloudkit::ZoneID zone{CloudKitCoupleSpaceService::zoneName};
        // The program makes its zone only once it has calendars to share.
        database.modifyRecordZones({cloudkit::RecordZone{zone}}, {});
        // The zone has to exist by now, since a record cannot be saved into a zone that is not
        // there.
        const auto saved = database.modifyRecords(
            {makePartnerNudgeRecord({PartnerNudgeKind::invitationReceived, "invite-1", text}, zone,
                                    ShareRootRecord::recordID(zone))},
            {}, cloudkit::SavePolicy::ifServerRecordUnchanged, false);
        // An error of the whole operation comes before that of a single record. The empty string
        // means that neither occurred.
        const auto failure = saved.overallError ? saved.overallError : partialFailureOf(saved.saveResults);
        return failure ? failure->description() : "";
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's folders.
    ProgramRig rig;
    std::filesystem::path screenshots = browsertools::screenshotsFolder();
};

// The steps depend on each other: the first run creates the account's files, the request is stored
// while nothing runs, and the second run has to be up before the nudge is written and the link
// handed over.
TEST_F(TandriProgramBrowser, ShowsTheStartUpSheetTheTabBarItsBadgesAndADeliveredNotification) {
    {
        // A newcomer: no name yet, so the nickname sheet opens over the tabs.
        ChildProcess first(rig.command({"--account", "alice"}), rig.environment(), rig.errors("first"));
        const auto url = first.pageURL();
        ASSERT_TRUE(url);
        runPageScript("web/tests/tandri-program-start.mjs", {*url});
        EXPECT_EQ(first.stop(SIGTERM), 0);
    }
    // The name typed in the page, trimmed.
    EXPECT_NE(contentsOf(dataFolder() / "defaults.json").find("\"Alice\""), std::string::npos);
    auto cloud = cloudkit::LocalCloud::overFile(cloudFile());
    // Reads the identity file the first run left, so the request and the nudge are addressed to
    // the user the program runs as.
    const auto identity = loadOrCreateAccountIdentity(
        rig.directory.path() / "config" / "tandri" / "alice" / "cloud-account.json", "alice", cloud);
    storePendingRequest(identity.userRecordName);

    ChildProcess second(rig.command({"--account", "alice"}), rig.environment(), rig.errors("second"));
    const auto url = second.pageURL();
    ASSERT_TRUE(url);
    // The tag, the ampersand and the accented letter have to reach the page as plain text, not as
    // markup.
    const std::string text = "Dinner <b>Friday</b> & après";
    ASSERT_EQ(nudgeFromAnotherDevice(cloud, identity, text), "");
    // Delivered with no page open: the centre's registry keeps it for the page.
    EXPECT_TRUE(appears(dataFolder() / "notifications.json", "Friday"));
    runPageScript("web/tests/tandri-program-notice.mjs", {*url, text});

    const std::string link = "https://www.icloud.com/share/0abcSECRET#Tandri";
    ChildProcess handOver(rig.command({"--account", "alice", "--open-url", link}), rig.environment(),
                          rig.errors("hand-over"));
    // The third process ends by itself with 0 once the running one has taken the link; the log
    // line is therefore looked for in the second's file.
    EXPECT_EQ(handOver.exitCode(), 0);
    EXPECT_TRUE(appears(rig.errors("second"), "Kovalt opening share link https://www.icloud.com/share/"));
    EXPECT_EQ(second.stop(SIGTERM), 0);
}

// A named newcomer's way in, in each language: calendar access granted from
// the Us tab and a sync there reach both tabs without a reload.
TEST_F(TandriProgramBrowser, CalendarAccessAndTheFirstSyncReachTheUsAndCalendarTabsWithoutAReload) {
    const struct {
        const char* account;
        const char* language;
        const char* systemLanguage;
    } cases[] = {{"alice", "english", "en_US"}, {"bo", "chinese", "zh_CN"}};
    for (const auto& c : cases) {
        auto environment = rig.environment();
        // environment() returns a new map on each call, so the language set here does not carry
        // over to the next case.
        environment["LANGUAGE"] = c.systemLanguage;
        // Seeding the name keeps the nickname sheet from covering the tabs. Each case uses its own
        // account and so starts with a data folder of its own.
        ChildProcess program(rig.command({"--account", c.account, "-KovaltSeedProfileName", c.account}),
                             environment, rig.errors(c.account));
        const auto url = program.pageURL();
        ASSERT_TRUE(url) << c.account;
        runPageScript("web/tests/tandri-program-calendar-access.mjs", {*url, c.language});
        EXPECT_EQ(program.stop(SIGTERM), 0) << c.account;
    }
}

TEST_F(TandriProgramBrowser, APageFitsEveryWindowWritesTheAppLanguageAndSaysWhenItsProgramStopped) {
    // A calendar of alice's own, shared.
    const auto calendars = dataFolder() / "calendars";
    // Creating this folder also creates the data folder above it, which defaults.json needs
    // further down. The name "home" is the calendar's identifier and must match the entry in
    // selectedCalendarIDs.
    std::filesystem::create_directories(calendars / "home");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the program starts.
    std::ofstream(calendars / ".calendar-access") << "3\n";
    std::ofstream(calendars / "home" / "displayname") << "Home";
    std::ofstream(calendars / "home" / "color") << "#1F7A84";
    std::ofstream(dataFolder() / "defaults.json")
        << R"({"selectedCalendarIDs":{"type":"stringArray","value":["home"]}})";

    ChildProcess program(rig.command({"--account", "alice", "-KovaltSeedProfileName", "Alice"}),
                         rig.environment(), rig.errors("program"));
    const auto url = program.pageURL();
    ASSERT_TRUE(url);
    // The script gets the process id because it stops the program itself, to see what the page
    // then says.
    runPageScript("web/tests/tandri-program-page.mjs", {*url, std::to_string(program.pid())});
    // Stopped by the page script; stopped here when the script ended before.
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

} // namespace
} // namespace tandri::test_support
