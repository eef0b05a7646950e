/*
 * Checks how NotificationCenter delivers a posted name to its observers and how a Subscription
 * ends that. Delivery happens inside post(), on the posting thread and in the order observers were
 * added, so the tests can compare the list of calls as soon as post() returns. Observers may
 * themselves post, add or remove.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using platform::Notification;
using platform::NotificationCenter;
using platform::Subscription;

// The subscriptions are kept in variables because an observation ends when its Subscription is
// destroyed.
TEST(NotificationCenterTest, ObserversOfTheNameHearInOrderAddedOnThePostingThread) {
    NotificationCenter center;
    std::vector<std::string> heard;
    std::thread::id observerThread;
    const auto first = center.addObserver("KovaltRemoteChange", [&](const Notification& n) {
        heard.push_back("first " + n.userInfo.at("ownerID"));
        observerThread = std::this_thread::get_id();
    });
    const auto other = center.addObserver("KovaltUninvitedShareLink",
                                          [&](const Notification&) { heard.push_back("other"); });
    const auto second = center.addObserver(
        "KovaltRemoteChange", [&](const Notification& n) { heard.push_back("second " + n.name); });

    // The join comes before heard is read, so the vector is never used by two threads at once.
    std::thread([&] { center.post("KovaltRemoteChange", {{"ownerID", "_a1"}}); }).join();
    EXPECT_EQ(heard, (std::vector<std::string>{"first _a1", "second KovaltRemoteChange"}));
    EXPECT_NE(observerThread, std::this_thread::get_id());
}

TEST(NotificationCenterTest, SubscriptionEndsTheObservationAndMayOutliveTheCentre) {
    auto center = std::make_unique<NotificationCenter>();
    int heard = 0;
    Subscription subscription = center->addObserver("n", [&](const Notification&) { ++heard; });
    center->post("n");
    subscription.cancel();
    center->post("n");
    EXPECT_EQ(heard, 1);

    Subscription outliving = center->addObserver("n", [](const Notification&) {});
    // Destroys the centre while a subscription to it still exists.
    center.reset();
    outliving.cancel(); // nothing left to remove from, and no crash
}

// A removal takes effect at once, even for an observer whose turn has not come in the current
// post, while an observer added during a post first hears the next one.
TEST(NotificationCenterTest, ObserversMayChangeTheObserversWhileHearing) {
    NotificationCenter center;
    std::vector<std::string> heard;
    std::optional<Subscription> self, later, added;
    self = center.addObserver("n", [&](const Notification&) {
        heard.push_back("self");
        self.reset(); // removes itself while being called
    });
    const auto remover = center.addObserver("n", [&](const Notification&) {
        heard.push_back("remover");
        later.reset();
        // The guard keeps the first added observer; without it the second post would replace it.
        if (!added)
            added = center.addObserver("n", [&](const Notification&) { heard.push_back("added"); });
    });
    later = center.addObserver("n", [&](const Notification&) { heard.push_back("later"); });
    const auto nested = center.addObserver("nested", [&](const Notification&) { heard.push_back("nested"); });
    const auto poster = center.addObserver("n", [&](const Notification&) { center.post("nested"); });

    // self removes itself, remover drops later before its turn and adds a new observer, and poster
    // triggers nested in the middle of the delivery. The second post therefore has no self, and
    // added comes last.
    center.post("n");
    EXPECT_EQ(heard, (std::vector<std::string>{"self", "remover", "nested"}));
    heard.clear();
    center.post("n");
    EXPECT_EQ(heard, (std::vector<std::string>{"remover", "nested", "added"}));
}
