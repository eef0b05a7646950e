#include "Platform/Foundation/Json.h"
#include "tests/Platform/UI/RequireBrowserTools.h"
#include "tests/e2e/CloudServerProcess.h"
#include "tests/e2e/TandriProgramRig.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tandri::test_support {
namespace {

namespace fs = std::filesystem;

// One person's tandri over a cloud server: XDG folders of its own, calendar
// access granted beforehand and the app's own calendar made.
struct Person {
    explicit Person(std::string name) : name(std::move(name)) {
        fs::create_directories(appCalendar());
        std::ofstream(calendars() / ".calendar-access") << "3\n";
        std::ofstream(appCalendar() / "displayname") << "Kovalt";
    }
    fs::path calendars() const { return rig.directory.path() / "data" / "tandri" / name / "calendars"; }
    fs::path appCalendar() const { return calendars() / "own"; }
    fs::path identityFile() const {
        return rig.directory.path() / "config" / "tandri" / name / "cloud-account.json";
    }
    std::string start(std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"--account", name});
        auto environment = rig.environment();
        environment["HOME"] = rig.directory.path().string();
        environment["LANG"] = "en_US.UTF-8";
        program = std::make_unique<ChildProcess>(rig.command(options), environment, rig.errors(name));
        const auto url = program->pageURL();
        return url ? *url : "";
    }

    std::string name;
    ProgramRig rig;
    std::unique_ptr<ChildProcess> program;
};

// Alice and Bob on two computers in all but the kernel, each enrolled once by
// a link with a cloud server on loopback, pair through the screens in
// Chromium; an event Alice adds reaches Bob's calendar tab by push.
class NetworkCloudEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { browsertools::requireBrowserTools(); }

    void pairAndPush(CloudServerProcess& aliceServer, CloudServerProcess& bobServer) {
        ASSERT_FALSE(aliceServer.address().empty()) << contentsOf(errors("server"));
        ASSERT_FALSE(bobServer.address().empty()) << contentsOf(errors("server"));
        Person alice("alice");
        Person bob("bob");
        const auto aliceURL = alice.start({"--cloud-link", aliceServer.addUser("alice")});
        const auto bobURL = bob.start({"--cloud-link", bobServer.addUser("bob")});
        ASSERT_FALSE(aliceURL.empty()) << contentsOf(alice.rig.errors("alice"));
        ASSERT_FALSE(bobURL.empty()) << contentsOf(bob.rig.errors("bob"));
        EXPECT_EQ(fs::status(alice.identityFile()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        if (stage("link", {aliceURL, bobURL}) && stage("sheets", {aliceURL, bobURL}))
            stage("live", {aliceURL, bobURL, alice.appCalendar().string()});
        for (auto* person : {&alice, &bob}) {
            EXPECT_EQ(person->program->stop(SIGTERM), 0) << person->name;
            const auto token =
                platform::json::parse(contentsOf(person->identityFile())).at("token").get<std::string>();
            EXPECT_EQ(contentsOf(person->rig.errors(person->name)).find(token), std::string::npos);
            EXPECT_EQ(contentsOf(errors("server")).find(token), std::string::npos);
        }
    }

    bool stage(const std::string& name, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {name, "english", screenshots.string()});
        const auto [status, output] =
            browsertools::runNode(browsertools::sourceRoot(), "web/tests/pairing-journey.mjs", arguments);
        EXPECT_EQ(status, 0) << name << ": " << output;
        return status == 0;
    }
    fs::path errors(const std::string& name) const { return cloud.path() / (name + ".err"); }

    TemporaryDirectory cloud;
    fs::path screenshots = browsertools::screenshotsFolder();
};

TEST_F(NetworkCloudEndToEnd, PairingJourneyBrowserOverOneServer) {
    CloudServerProcess server(cloud.path() / "state", errors("server"));
    pairAndPush(server, server);
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(NetworkCloudEndToEnd, PairingJourneyBrowserAcrossTwoServerProcessesOnOneDatabase) {
    CloudServerProcess first(cloud.path() / "state", errors("server"));
    CloudServerProcess second(cloud.path() / "state", errors("second-server"), first.database());
    pairAndPush(first, second);
    EXPECT_EQ(first.stop(), 0);
    EXPECT_EQ(second.stop(), 0);
}

} // namespace
} // namespace tandri::test_support
