/*
 * Takes two people through pairing in their browser screens and on to a pushed calendar event,
 * once over one cloud server and once over two server processes on one database. Each test owns
 * its servers and passes them to pairAndPush, then stops them and expects exit status 0.
 */
#include "Platform/Foundation/Json.h"
#include "tests/e2e/NetworkCloudBrowserSuite.h"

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

// They pair through the screens; an event Alice adds reaches Bob's calendar
// tab by push.
class NetworkCloudEndToEnd : public NetworkCloudBrowserSuite {
protected:
    // A failed ASSERT_TRUE leaves only this method, so the calling test still goes on to stop its
    // servers.
    void pairAndPush(CloudServerProcess& aliceServer, CloudServerProcess& bobServer) {
        ASSERT_TRUE(startCouple(aliceServer, bobServer));
        EXPECT_EQ(fs::status(alice.identityFile()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        if (pair())
            eventReachesBob();
        // Runs even when pairing failed, so both programs are stopped. Each is stopped before its
        // error file is searched, so that what it writes while shutting down is searched too.
        for (auto* person : {&alice, &bob}) {
            EXPECT_EQ(person->program->stop(SIGTERM), 0) << person->name;
            const auto token =
                platform::json::parse(contentsOf(person->identityFile())).at("token").get<std::string>();
            EXPECT_EQ(contentsOf(person->rig.errors(person->name)).find(token), std::string::npos);
            EXPECT_EQ(contentsOf(errors("server")).find(token), std::string::npos);
        }
    }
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
