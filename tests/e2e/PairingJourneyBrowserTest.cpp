#include "tests/Platform/UI/RequireBrowserTools.h"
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

// One person's tandri: XDG folders of its own, calendar access granted
// beforehand, the cloud file shared with the others, the page's language
// from the locale.
struct Person {
    Person(std::string name, const std::string& locale) : name(std::move(name)), locale(locale) {
        fs::create_directories(calendars());
        std::ofstream(calendars() / ".calendar-access") << "3\n";
    }

    fs::path data() const { return rig.directory.path() / "data" / "tandri" / name; }
    fs::path calendars() const { return data() / "calendars"; }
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
// the clipboard, Carol and Dan in the China region through a join request.
class PairingJourneyBrowser : public ::testing::Test {
protected:
    void SetUp() override { browsertools::requireBrowserTools(); }

    void journey(const std::string& language, const std::string& locale) {
        language_ = language;
        Person alice("alice", locale);
        Person bob("bob", locale);
        const auto aliceURL = alice.start(cloudFile());
        const auto bobURL = bob.start(cloudFile());
        ASSERT_FALSE(aliceURL.empty());
        ASSERT_FALSE(bobURL.empty());
        stage("link", {aliceURL, bobURL});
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

    void stage(const std::string& name, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {name, language_, screenshots.string()});
        const auto [status, output] =
            browsertools::runNode(browsertools::sourceRoot(), "web/tests/pairing-journey.mjs", arguments);
        EXPECT_EQ(status, 0) << name << ": " << output;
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
    journey("english", "en_US.UTF-8");
}

TEST_F(PairingJourneyBrowser, Chinese) {
    journey("chinese", "zh_CN.UTF-8");
}

} // namespace
} // namespace tandri::test_support
