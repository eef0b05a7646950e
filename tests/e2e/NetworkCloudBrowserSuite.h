#pragma once

#include "tests/Platform/UI/RequireBrowserTools.h"
#include "tests/e2e/CloudServerProcess.h"
#include "tests/e2e/TandriProgramRig.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tandri::test_support {

// One person's tandri over a cloud server: XDG folders of its own, calendar
// access granted beforehand and the app's own calendar made.
struct NetworkCloudPerson {
    explicit NetworkCloudPerson(std::string name) : name(std::move(name)) {
        std::filesystem::create_directories(appCalendar());
        std::ofstream(calendars() / ".calendar-access") << "3\n";
        std::ofstream(appCalendar() / "displayname") << "Kovalt";
    }
    std::filesystem::path calendars() const {
        return rig.directory.path() / "data" / "tandri" / name / "calendars";
    }
    std::filesystem::path appCalendar() const { return calendars() / "own"; }
    std::filesystem::path identityFile() const {
        return rig.directory.path() / "config" / "tandri" / name / "cloud-account.json";
    }
    // The page's address, or empty when the program does not serve.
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
// a link with a cloud server on loopback, driven through their screens in
// Chromium.
class NetworkCloudBrowserSuite : public ::testing::Test {
protected:
    void SetUp() override { browsertools::requireBrowserTools(); }

    // Both started with links of their servers; false, with the reason recorded, when either does not serve.
    bool startCouple(const CloudServerProcess& aliceServer, const CloudServerProcess& bobServer) {
        if (aliceServer.address().empty() || bobServer.address().empty()) {
            ADD_FAILURE() << "a cloud server did not start: " << contentsOf(errors("server"));
            return false;
        }
        aliceURL = alice.start({"--cloud-link", aliceServer.addUser("alice")});
        bobURL = bob.start({"--cloud-link", bobServer.addUser("bob")});
        EXPECT_FALSE(aliceURL.empty()) << contentsOf(alice.rig.errors("alice"));
        EXPECT_FALSE(bobURL.empty()) << contentsOf(bob.rig.errors("bob"));
        return !aliceURL.empty() && !bobURL.empty();
    }
    // Letters both ways, then the sheets a pairing leaves answered.
    bool pair() { return journey("link", {aliceURL, bobURL}) && journey("sheets", {aliceURL, bobURL}); }
    // An event Alice adds reaches Bob's calendar once she syncs.
    bool eventReachesBob() { return journey("live", {aliceURL, bobURL, alice.appCalendar().string()}); }

    bool journey(const std::string& stage, const std::vector<std::string>& arguments) {
        return run("web/tests/pairing-journey.mjs", stage, arguments);
    }
    bool run(const std::string& script, const std::string& stage, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {stage, "english", screenshots.string()});
        const auto [status, output] = browsertools::runNode(browsertools::sourceRoot(), script, arguments);
        EXPECT_EQ(status, 0) << stage << ": " << output;
        return status == 0;
    }
    std::filesystem::path errors(const std::string& name) const { return cloud.path() / (name + ".err"); }

    TemporaryDirectory cloud;
    std::filesystem::path screenshots = browsertools::screenshotsFolder();
    NetworkCloudPerson alice{"alice"};
    NetworkCloudPerson bob{"bob"};
    std::string aliceURL;
    std::string bobURL;
};

} // namespace tandri::test_support
