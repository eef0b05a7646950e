#include "tests/e2e/NetworkCloudBrowserSuite.h"

#include <gtest/gtest.h>
#include <string>

namespace tandri::test_support {
namespace {

// Alice and Bob paired through tandri-cloud; then Alice's server goes away
// or is replaced while her app runs, and her screens say so.
class NetworkCloudFaultsBrowser : public NetworkCloudBrowserSuite {};

TEST_F(NetworkCloudFaultsBrowser, ACutShowsTheNetworkErrorOnTheCalendarTabAndTheSyncCarriesOnOnceItIsBack) {
    // The server goes away with its database cluster, and comes back at once on the same state folder.
    CloudServerProcess server(cloud.path() / "state", errors("server"));
    ASSERT_TRUE(startCouple(server, server));
    ASSERT_TRUE(pair());
    ASSERT_EQ(server.stop(), 0);
    EXPECT_TRUE(journey("refused", {aliceURL, "cut-alice", "The cloud server cannot be reached"}));
    server.restart();
    ASSERT_FALSE(server.address().empty()) << contentsOf(errors("server"));
    // Both programs have met the cut; each syncs again before Alice's new event goes up.
    if (journey("returned", {aliceURL, "cut-alice"}) && journey("returned", {bobURL, "cut-bob"}))
        eventReachesBob();
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(NetworkCloudFaultsBrowser, AServerWithAnotherKeyIsRefusedAndTheCalendarTabSaysWhy) {
    CloudServerProcess server(cloud.path() / "state", errors("server"));
    ASSERT_TRUE(startCouple(server, server));
    ASSERT_TRUE(pair());
    const std::string address = server.address();
    ASSERT_EQ(server.stop(), 0);
    // Its own state folder, so its own key, on the address Alice enrolled with.
    CloudServerProcess impostor(cloud.path() / "impostor", errors("impostor"), std::nullopt, address);
    ASSERT_EQ(impostor.address(), address) << contentsOf(errors("impostor"));
    EXPECT_TRUE(journey("refused", {aliceURL, "wrong-key-alice", "not the one this account enrolled with"}));
    EXPECT_EQ(impostor.stop(), 0);
}

} // namespace
} // namespace tandri::test_support
