#include "Platform/CloudKit/LocalCloud.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/Uuid.h"
#include "Tandri/App/AccountIdentity.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Cloud/CloudKitCoupleSpaceService.h"
#include "Tandri/Model/CalendarAccessRequest.h"
#include "tests/Platform/UI/RequireBrowserTools.h"
#include "tests/e2e/CalendarEventFile.h"
#include "tests/e2e/TandriProgramRig.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace tandri::test_support {
namespace {

namespace fs = std::filesystem;
namespace cloudkit = platform::cloudkit;

platform::Date dateOf(std::time_t when) {
    return platform::Date::fromUnixSeconds(static_cast<double>(when));
}

// One person's tandri: XDG folders of its own, calendar access granted
// beforehand and the app's own calendar made, the cloud file shared with the
// others, the page's language from the locale.
struct Person {
    Person(std::string name, const std::string& locale) : name(std::move(name)), locale(locale) {
        fs::create_directories(appCalendar());
        std::ofstream(calendars() / ".calendar-access") << "3\n";
        std::ofstream(appCalendar() / "displayname") << appCalendarTitle;
    }

    fs::path data() const { return rig.directory.path() / "data" / "tandri" / name; }
    fs::path calendars() const { return data() / "calendars"; }
    // The calendar the program reads and shares at first.
    fs::path appCalendar() const { return calendars() / "own"; }
    // The cloud user and device the program made at its first start.
    AccountIdentity identity(cloudkit::LocalCloud& cloud) const {
        return loadOrCreateAccountIdentity(
            rig.directory.path() / "config" / "tandri" / name / "cloud-account.json", name, cloud);
    }
    // Started with the shared cloud file and any further options; the page's address.
    std::string start(const fs::path& cloudFile, std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"--account", name, "--cloud-file", cloudFile.string()});
        auto environment = rig.environment();
        environment["LANG"] = locale;
        program = std::make_unique<ChildProcess>(rig.command(options), environment, rig.errors(name));
        const auto url = program->pageURL();
        return url ? *url : "";
    }

    std::string name;
    std::string locale;
    ProgramRig rig;
    std::unique_ptr<ChildProcess> program;
};

// Two pairings driven in the system's Chromium, each person a running tandri
// of their own over one cloud file: Alice and Bob by letters passed through
// the clipboard, then Bob's history request granted and an event Alice adds
// reaching him; Carol and Dan in the China region through a join request.
class PairingJourneyBrowser : public ::testing::Test {
protected:
    void SetUp() override { browsertools::requireBrowserTools(); }

    // The history event's title in the language of the run.
    void journey(const std::string& language, const std::string& locale, const std::string& historyTitle) {
        language_ = language;
        Person alice("alice", locale);
        Person bob("bob", locale);
        writeEventFile(alice.appCalendar() / "last-month.ics", historyTitle, localTime(-1, 15, 12), 3600);
        const auto aliceURL = alice.start(cloudFile());
        const auto bobURL = bob.start(cloudFile());
        ASSERT_FALSE(aliceURL.empty());
        ASSERT_FALSE(bobURL.empty());
        if (stage("link", {aliceURL, bobURL})) {
            askForLastMonth(bob, alice);
            stage("history", {aliceURL, bobURL, historyTitle});
            stage("live", {aliceURL, bobURL, alice.appCalendar().string()});
        }
        stop(alice);
        stop(bob);

        Person carol("carol", locale);
        Person dan("dan", locale);
        const auto carolURL = carol.start(cloudFile(), {"--cloud-region"});
        const auto danURL = dan.start(cloudFile(), {"--cloud-region"});
        ASSERT_FALSE(carolURL.empty());
        ASSERT_FALSE(danURL.empty());
        stage("region", {carolURL, danURL});
        stop(carol);
        stop(dan);
    }

    bool stage(const std::string& name, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {name, language_, screenshots.string()});
        const auto [status, output] =
            browsertools::runNode(browsertools::sourceRoot(), "web/tests/pairing-journey.mjs", arguments);
        EXPECT_EQ(status, 0) << name << ": " << output;
        return status == 0;
    }

    // Bob asks to see Alice's last month as his program's history request
    // sheet saves it: pending, into the zone of hers that he accepted.
    void askForLastMonth(const Person& requester, const Person& owner) {
        auto localCloud = cloudkit::LocalCloud::overFile(cloudFile());
        const auto requesterIdentity = requester.identity(localCloud);
        platform::ManualTimer timer;
        CloudKitCoupleSpaceService service(std::make_shared<cloudkit::Container>(localCloud.container(
                                               "iCloud.app.tandri.Tandri", requesterIdentity.session())),
                                           cloud.path() / "zone-changes", platform::Clock::system(), timer,
                                           std::make_shared<CloudKitZoneReadiness>());
        const auto now = platform::Clock::system()->now();
        service.saveCalendarAccessRequest(
            CalendarAccessRequest{.id = platform::makeUuidString(),
                                  .requesterMemberID = requesterIdentity.userRecordName,
                                  .ownerMemberID = owner.identity(localCloud).userRecordName,
                                  .requestedStartDate = dateOf(localTime(-1, 1, 0)),
                                  .requestedEndDate = dateOf(localTime(0, 1, 0)),
                                  .statusRawValue = "pending",
                                  .createdAt = now,
                                  .updatedAt = now,
                                  .sourceRawValue = "localOutgoing"},
            requesterIdentity.userRecordName);
    }

    // A share URL's token is the key to the calendar behind it: a line may
    // carry its first characters, never all of it.
    static void stop(Person& person) {
        EXPECT_EQ(person.program->stop(SIGTERM), 0) << person.name;
        static const std::regex wholeToken("/share/[0-9a-f]{32}");
        EXPECT_FALSE(std::regex_search(contentsOf(person.rig.errors(person.name)), wholeToken))
            << person.name;
    }

    fs::path cloudFile() const { return cloud.path() / "cloud.sqlite"; }

    TemporaryDirectory cloud;
    fs::path screenshots = browsertools::screenshotsFolder();
    std::string language_;
};

TEST_F(PairingJourneyBrowser, English) {
    journey("english", "en_US.UTF-8", "Museum visit");
}

TEST_F(PairingJourneyBrowser, Chinese) {
    journey("chinese", "zh_CN.UTF-8", "参观博物馆");
}

} // namespace
} // namespace tandri::test_support
