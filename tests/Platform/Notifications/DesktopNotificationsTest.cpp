#include "Platform/Notifications/DesktopNotifications.h"

#include "Platform/Foundation/Logger.h"
#include "tests/Platform/Notifications/FakeNotificationServer.h"
#include "tests/Platform/Notifications/PrivateSessionBus.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace platform::notifications;
using namespace platform::notifications::test_support;

namespace {

DeliveredNotification notification(const std::string& identifier, const std::string& title,
                                   const std::string& body, bool sound = true) {
    DeliveredNotification made;
    made.request.identifier = identifier;
    made.request.content.title = title;
    made.request.content.body = body;
    made.request.content.sound = sound;
    return made;
}

// What the presenter reported back, in order, waited for by count.
class HeardEvents {
public:
    DesktopNotifications::Events events() {
        return {[this](const std::string& identifier, const std::string& action) {
                    add(identifier + " " + action);
                },
                [this](const std::string& identifier) { add("closed " + identifier); }};
    }
    std::vector<std::string> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return lines_.size() >= count; });
        return lines_;
    }

private:
    void add(std::string line) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

class DesktopNotificationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus = new PrivateSessionBus; }
    static void TearDownTestSuite() {
        delete bus;
        bus = nullptr;
    }
    DesktopNotificationOptions onTestBus(double timeout = 2) const { return {bus->address(), timeout}; }
    bool eventuallyLogged(const std::string& fragment) const {
        for (int attempt = 0; attempt < 2000 && !sink->contains(fragment); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return sink->contains(fragment);
    }

    static PrivateSessionBus* bus;
    std::shared_ptr<CapturingLogSink> sink = std::make_shared<CapturingLogSink>();
    LogSinkAttachment attachment{sink};
    HeardEvents heard;
};
PrivateSessionBus* DesktopNotificationsTest::bus = nullptr;

TEST_F(DesktopNotificationsTest, NotifyCarriesTheAppTheActionAndTheSoundAndRepairsPartnerTexts) {
    const std::string partnerText = "<b>Tom & \"Jerry\"</b> \xE4\xBD\xA0 \xFF";
    struct Case {
        std::vector<std::string> capabilities;
        std::string body;
    };
    const Case cases[] = {
        {{"actions", "body-markup"},
         "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; \xE4\xBD\xA0 \xEF\xBF\xBD"},
        {{"actions"}, "<b>Tom & \"Jerry\"</b> \xE4\xBD\xA0 \xEF\xBF\xBD"},
    };
    for (const auto& [capabilities, body] : cases) {
        FakeNotificationServer server(bus->address(), capabilities);
        DesktopNotifications desktop(onTestBus(), heard.events());
        desktop.show(notification("comment-1", "Anna \xC3", partnerText));
        const auto calls = server.waitForCalls(1);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].appName, "Tandri");
        EXPECT_EQ(calls[0].replacesID, 0u);
        EXPECT_EQ(calls[0].appIcon, "");
        EXPECT_EQ(calls[0].summary, "Anna \xEF\xBF\xBD");
        EXPECT_EQ(calls[0].body, body);
        EXPECT_EQ(calls[0].actions, (std::vector<std::string>{"default", "Open"}));
        EXPECT_EQ(calls[0].textHints,
                  (std::map<std::string, std::string>{{"sound-name", "message-new-instant"}}));
        EXPECT_EQ(calls[0].expireTimeout, -1);
    }
}

TEST_F(DesktopNotificationsTest, ARepeatedIdentifierReplacesItsNotificationEvenBeforeTheFirstIsAnswered) {
    FakeNotificationServer server(bus->address(), {"actions"});
    DesktopNotifications desktop(onTestBus(), heard.events());
    desktop.show(notification("comment-1", "first", "", false));
    desktop.show(notification("comment-2", "other", "", false));
    desktop.show(notification("comment-1", "second", "", false));
    const auto calls = server.waitForCalls(3);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].replacesID, 0u);
    EXPECT_EQ(calls[2].summary, "second");
    EXPECT_EQ(calls[2].replacesID, 1u) << "the second show of comment-1 became a notification of its own";
    EXPECT_TRUE(calls[2].textHints.empty());
}

TEST_F(DesktopNotificationsTest, TheServersActionAndCloseReachTheCentreAndAWithdrawalClosesOnTheServer) {
    FakeNotificationServer server(bus->address(), {"actions"});
    DesktopNotifications desktop(onTestBus(), heard.events());
    desktop.show(notification("comment-1", "one", ""));
    desktop.show(notification("comment-2", "two", ""));
    server.waitForCalls(2);
    server.invokeAction(1, "default");
    server.closeByUser(1);
    EXPECT_EQ(heard.waitFor(2), (std::vector<std::string>{"comment-1 default", "closed comment-1"}));

    // The centre withdrew it itself: the server's close is not heard again,
    // nor an action on it.
    desktop.withdraw("comment-2");
    EXPECT_EQ(server.waitForClosed(1), std::vector<std::uint32_t>{2});
    server.invokeAction(2, "default");
    desktop.show(notification("comment-3", "three", ""));
    server.waitForCalls(3);
    server.invokeAction(3, "default");
    EXPECT_EQ(heard.waitFor(3),
              (std::vector<std::string>{"comment-1 default", "closed comment-1", "comment-3 default"}));

    // Withdrawn before the server answered with its ID: closed once it does.
    desktop.show(notification("comment-4", "four", ""));
    desktop.withdraw("comment-4");
    EXPECT_EQ(server.waitForClosed(2), (std::vector<std::uint32_t>{2, 4}));
}

TEST_F(DesktopNotificationsTest, ASilentServerTimesOutOnTheDBusThreadAlone) {
    FakeNotificationServer server(bus->address(), {"actions"}, true);
    DesktopNotifications desktop(onTestBus(0.3), heard.events());
    desktop.show(notification("comment-1", "one", ""));
    EXPECT_FALSE(sink->contains("desktop notification not shown")) << "show waited for the server";
    EXPECT_TRUE(eventuallyLogged("desktop notification server gave no capabilities"));
    EXPECT_TRUE(eventuallyLogged("desktop notification not shown error="));
}

TEST_F(DesktopNotificationsTest, WithoutABusOrAServerNothingIsSentAndOneLineSaysSo) {
    struct Case {
        std::string address;
        std::string line;
    };
    const Case cases[] = {
        {"unix:path=/nonexistent/tandri-test-bus",
         "desktop notifications off: no session bus; shown in the page only"},
        {bus->address(), "desktop notifications off: no notification server; shown in the page only"},
    };
    for (const auto& [address, line] : cases) {
        sink->clear();
        {
            DesktopNotifications desktop({address, 2}, heard.events());
            desktop.show(notification("comment-1", "one", ""));
            desktop.withdraw("comment-1");
            EXPECT_TRUE(eventuallyLogged(line));
        }
        EXPECT_EQ(sink->messages("Notifications"), std::vector<std::string>{line});
    }
}

} // namespace
