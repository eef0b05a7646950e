/*
 * Feeds scripted batches of pushes to a RemoteNotificationSource and checks where each one ends
 * up. pollOnce takes a batch, but nothing reaches the handler or the notification center until the
 * manually driven actor is run, so the tests alternate pollOnce and runUntilIdle. The fixture's
 * queue of batches stands in for the server, and running out of batches is how a test makes a take
 * fail. A last test calls the static alertRequest directly, with no fixture.
 */
#include "Platform/Notifications/RemoteNotificationSource.h"

#include "Platform/Foundation/Logger.h"
#include "tests/Platform/Foundation/TemporaryDirectory.h"
#include "tests/Platform/Notifications/RecordingPresenter.h"

#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;
using namespace platform::notifications;

namespace {

class RecordingHandler final : public RemoteNotificationHandler {
public:
    void didRegisterForRemoteNotifications(const std::string&) override { lines.push_back("registered"); }
    void didFailToRegisterForRemoteNotifications(const std::string& error) override {
        lines.push_back("failed " + error);
    }
    // Expects ck.nid to be a string, since at() and get() throw otherwise. Completes at once,
    // before returning.
    void didReceiveRemoteNotification(const json::Json& userInfo,
                                      std::function<void(BackgroundFetchResult)> completion) override {
        lines.push_back("fetch " + userInfo.at("ck").at("nid").get<std::string>());
        completion(BackgroundFetchResult::newData);
    }
    std::vector<std::string> lines;
};

// The two flags are independent: with both set, as for n3, one push is shown and also handed on as
// a fetch.
json::Json push(const std::string& id, bool alert, bool contentAvailable) {
    json::Json aps = json::Json::object();
    if (alert)
        aps["alert"] = {{"title", "Anna"}, {"loc-key", "%1$@"}, {"loc-args", {"Dinner?"}}};
    if (alert)
        aps["sound"] = "default";
    if (contentAvailable)
        aps["content-available"] = 1;
    return {{"aps", aps}, {"ck", {{"nid", id}, {"type", "query"}}}};
}

class RemoteNotificationSourceTest : public ::testing::Test {
protected:
    RemoteNotificationSourceTest() {
        // Work for the actor now waits for runUntilIdle, which lets a test look between a poll and
        // its delivery.
        actor.setManualMode(true);
        center.requestAuthorization({});
        center.setDelegate(delegate);
    }
    RemoteNotificationSource::Take taking() {
        return [this]() -> std::vector<json::Json> {
            // An exhausted queue throws, while an empty batch in it is a successful take that
            // brought no pushes.
            if (batches.empty())
                throw std::runtime_error("not signed in");
            auto batch = batches.front();
            batches.pop_front();
            return batch;
        };
    }

    MainActor actor;
    TemporaryDirectory data;
    UserNotificationCenter center{actor, data.path(), actor.manualClock()};
    std::shared_ptr<test_support::RecordingDelegate> delegate =
        std::make_shared<test_support::RecordingDelegate>();
    std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>();
    std::deque<std::vector<json::Json>> batches;
    // Members are built in declaration order and destroyed in reverse, so this must stay below the
    // actor, center, handler and batches it uses.
    RemoteNotificationSource source{actor, center, taking(), handler};
    std::shared_ptr<CapturingLogSink> sink = std::make_shared<CapturingLogSink>();
    LogSinkAttachment attachment{sink};
};

TEST_F(RemoteNotificationSourceTest, PushesReachTheMainActorInOrderAlertsShownAndFetchesHandedOn) {
    batches = {
        {push("n1", true, false), push("n2", false, true), json::Json("not a push"), push("n3", true, true)},
        {},
        {}};
    EXPECT_TRUE(source.pollOnce());
    EXPECT_TRUE(handler->lines.empty()) << "heard off the main actor";
    actor.runUntilIdle();
    EXPECT_TRUE(source.pollOnce());
    actor.runUntilIdle();
    // Two successful polls report the registration once. n1 is absent because it lacks
    // content-available.
    EXPECT_EQ(handler->lines, (std::vector<std::string>{"registered", "fetch n2", "fetch n3"}));
    const auto shown = center.deliveredNotifications();
    // The two are n1 and n3, so the malformed entry between them did not stop the rest of its
    // batch.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].request.identifier, "n1");
    EXPECT_TRUE(shown[0].isPush());
    EXPECT_EQ(shown[0].request.content.title, "Anna");
    EXPECT_EQ(shown[0].request.content.body, "Dinner?");
    EXPECT_TRUE(shown[0].request.content.sound);
    EXPECT_EQ(shown[0].request.content.userInfo, push("n1", true, false));
    EXPECT_TRUE(sink->contains("push dropped: not an object"));

    center.setSceneActive(true);
    batches = {{push("n4", true, false)}};
    source.pollOnce();
    actor.runUntilIdle();
    EXPECT_EQ(delegate->presented, std::vector<std::string>{"n4"})
        << "in front, a push goes through willPresent";
}

TEST_F(RemoteNotificationSourceTest, AFailedTakeIsTheRegistrationsFailureAndEndsThePolling) {
    EXPECT_FALSE(source.pollOnce());
    batches = {{push("n1", true, false)}};
    // A batch is waiting this time, yet polling stays ended: no second failure is heard and n1 is
    // never shown.
    EXPECT_FALSE(source.pollOnce());
    actor.runUntilIdle();
    EXPECT_EQ(handler->lines, std::vector<std::string>{"failed not signed in"});
    EXPECT_TRUE(center.deliveredNotifications().empty());
}

TEST(RemoteNotificationAlertTest, TheLocalisationKeyIsFilledWithItsArguments) {
    struct Case {
        json::Json alert;
        std::string body;
    };
    // Numbered places pick by position, so %2$@ takes "Anna"; bare %@ takes arguments in turn, and
    // %% gives one percent sign. A place with no argument, or a non-string one such as 5, becomes
    // empty, hence the two spaces in "only  %".
    const Case cases[] = {
        {{{"loc-key", "%2$@ on %1$@"}, {"loc-args", {"Dinner", "Anna"}}}, "Anna on Dinner"},
        {{{"loc-key", "%@ and %@ at 100%%"}, {"loc-args", {"a", "b"}}}, "a and b at 100%"},
        {{{"loc-key", "%1$@ %3$@ %"}, {"loc-args", {"only"}}}, "only  %"},
        {{{"loc-key", "%1$@"}, {"loc-args", {5}}}, ""},
        {"plain text", "plain text"},
    };
    for (const auto& [alert, body] : cases) {
        const auto request = RemoteNotificationSource::alertRequest({{"aps", {{"alert", alert}}}});
        ASSERT_TRUE(request) << alert.dump();
        EXPECT_EQ(request->content.body, body) << alert.dump();
        // These payloads carry no ck.nid, and the request must still get an identifier.
        EXPECT_FALSE(request->identifier.empty());
    }
    // No request results without an alert, or when aps is not an object.
    EXPECT_FALSE(RemoteNotificationSource::alertRequest({{"aps", {{"content-available", 1}}}}));
    EXPECT_FALSE(RemoteNotificationSource::alertRequest({{"aps", "alert"}}));
}

} // namespace
