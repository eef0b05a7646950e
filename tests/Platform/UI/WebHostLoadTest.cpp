#include "tests/Platform/UI/WebHostFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using webhostfixture::RawConnection;
using webhostfixture::WebHostTest;

namespace {

// Many open streams, slow strangers and reloads together: the person's page
// and events are still answered, and every stream still gets new trees.
TEST_F(WebHostTest, KeepsServingThePageUnderStreamsSlowConnectionsAndReloads) {
    settle();
    std::vector<std::unique_ptr<RawConnection>> streams;
    for (int i = 0; i < 50; ++i) {
        streams.push_back(std::make_unique<RawConnection>(host->port()));
        ASSERT_TRUE(streams.back()->send(request("GET", withToken("/events"))));
        ASSERT_NE(streams.back()->receiveUntil("taps 0").find("taps 0"), std::string::npos) << "stream " << i;
    }
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<RawConnection>(host->port()));
        ASSERT_TRUE(slow.back()->send("GET / HTTP/1.1\r\nX-Slow: " + std::to_string(i) + "\r\n"));
    }
    // A person reloading again and again: each reload closes a stream and opens another.
    for (int i = 0; i < 30; ++i) {
        RawConnection reload(host->port());
        ASSERT_TRUE(reload.send(request("GET", withToken("/events"))));
        ASSERT_NE(reload.receiveUntil("taps 0").find("taps 0"), std::string::npos) << "reload " << i;
    }

    const auto page = client->Get(withToken("/").c_str());
    ASSERT_TRUE(page) << "the page was not answered";
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(postEvent(R"({"node": "L0.0", "kind": "tap"})"), 204);
    for (std::size_t i = 0; i < streams.size(); ++i)
        EXPECT_NE(streams[i]->receiveUntil("taps 1").find("taps 1"), std::string::npos) << "stream " << i;
}

} // namespace
