#include "Platform/UI/WebHost.h"

#include "Platform/Foundation/Logger.h"
#include "Platform/UI/Views.h"

#include <future>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <thread>

using namespace platform::ui;

namespace {

struct Tapper {
    Node body(ViewContext& context) const {
        auto taps = context.state("taps", 0);
        auto open = context.state("open", false);
        return vstack({button("taps " + std::to_string(taps.get()), [taps] { taps.set(taps.get() + 1); }),
                       button("open", [open] { open.set(true); })})
            .present(sheet(open.binding(), [] { return button("inside", [] {}); }));
    }
};

class WebHostTest : public ::testing::Test {
protected:
    WebHostTest() {
        thread = std::thread([this] { actor.run(); });
        host = std::make_unique<WebHost>(
            actor, [] { return view(Tapper{}); }, EnvironmentValues{});
        EXPECT_TRUE(host->start());
        client = std::make_unique<httplib::Client>("127.0.0.1", host->port());
    }
    ~WebHostTest() override {
        host.reset();
        actor.stop();
        thread.join();
    }
    std::string withToken(const std::string& path) { return path + "?token=" + host->token(); }
    int postEvent(const std::string& body) {
        const auto result = client->Post(withToken("/event").c_str(), body, "application/json");
        return result ? result->status : -1;
    }
    // Waits until the main actor rendered and handled what was sent so far.
    void settle() {
        std::promise<void> done;
        actor.post([&] { done.set_value(); });
        done.get_future().wait();
    }

    std::shared_ptr<platform::CapturingLogSink> sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment{sink};
    platform::MainActor actor;
    std::thread thread;
    std::unique_ptr<WebHost> host;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(WebHostTest, ServesThePageOnlyWithTheTokenAndItsOwnHost) {
    const auto page = client->Get(withToken("/").c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("app.js"), std::string::npos);

    EXPECT_EQ(client->Get("/")->status, 403);
    EXPECT_EQ(client->Get("/?token=wrong")->status, 403);
    EXPECT_EQ(client->Get("/app.js")->status, 403);
    EXPECT_TRUE(sink->contains("web host refused a request without the token path=/"));
    EXPECT_FALSE(sink->contains(host->token())) << "the token never reaches the log";

    httplib::Headers foreign{{"Host", "evil.example:80"}};
    EXPECT_EQ(client->Get(withToken("/").c_str(), foreign)->status, 403);
    EXPECT_TRUE(sink->contains("foreign Host header"));
}

TEST_F(WebHostTest, RefusesBadEventsWithA4xxAndKeepsRunning) {
    settle();
    struct Case {
        std::string body;
        int status;
        const char* logged;
    };
    const Case cases[] = {
        {"{not json", 400, "malformed event"},
        {R"({"node": "L0.0"})", 400, "malformed event"},
        {R"({"node": "L0.0", "kind": "explode"})", 400, "unknown event kind"},
        {R"({"node": 7, "kind": "tap"})", 400, "malformed event"},
        {R"({"node": "L0.9", "kind": "tap"})", 404, "reason=unknown node"},
        {R"({"node": "L0.0", "kind": "toggle", "flag": true})", 422, "reason=unsupported event"},
        {R"({"node": "L0.0", "kind": "swipeAction", "index": 1e300})", 400, "index is not a whole number"},
        {R"({"node": "L0.0", "kind": "swipeAction", "index": 0.5})", 400, "index is not a whole number"},
        {R"({"node": "L0.0", "kind": "tap", "text": ")" + std::string(20000, 'x') + "\"}", 413, "oversized"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(postEvent(c.body), c.status) << c.body.substr(0, 60);
        EXPECT_TRUE(sink->contains(c.logged)) << c.logged;
    }
    EXPECT_EQ(postEvent(R"({"node": "L0.0", "kind": "tap"})"), 204) << "still serving";
}

TEST_F(WebHostTest, EventsForASheetThatIsGoneAreStale) {
    settle();
    EXPECT_EQ(postEvent(R"({"node": "L0.1", "kind": "tap"})"), 204);
    settle();
    EXPECT_EQ(postEvent(R"({"node": "L1", "kind": "dismissSheet"})"), 204);
    settle();
    EXPECT_EQ(postEvent(R"({"node": "L1.0", "kind": "tap"})"), 410);
    EXPECT_TRUE(sink->contains("reason=view is gone"));
}

TEST_F(WebHostTest, TreesGoOutOverServerSentEvents) {
    settle();
    EXPECT_EQ(postEvent(R"({"node": "L0.0", "kind": "tap"})"), 204);
    settle();
    std::string received;
    httplib::Client events("127.0.0.1", host->port());
    events.Get(withToken("/events").c_str(), [&](const char* data, size_t length) {
        received.append(data, length);
        return received.find("\n\n") == std::string::npos;
    });
    EXPECT_EQ(received.rfind("data: {\"html\":", 0), 0u) << received.substr(0, 80);
    EXPECT_NE(received.find("taps 1"), std::string::npos);
}

} // namespace
