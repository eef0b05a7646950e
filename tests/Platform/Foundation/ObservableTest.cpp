/*
 * Checks which changes an Observable delivers, what observers may do to subscriptions during
 * delivery, and that a subscription can be cancelled after its observable is gone. Observers
 * append to a local list, so one comparison covers both who was called and in what order.
 */
#include "Platform/Foundation/Observable.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using platform::Observable;
using platform::Subscription;

TEST(ObservableTest, ObserversHearOnlyRealChanges) {
    Observable<std::string> name("Ana");
    std::vector<std::string> heard;
    const auto subscription = name.observe([&](const std::string& value) { heard.push_back(value); });

    // Setting the value already held returns false and notifies nobody. Subscribing does not
    // deliver the current value either, so "Ana" never reaches the list.
    EXPECT_FALSE(name.set("Ana"));
    EXPECT_TRUE(name.set("Bo"));
    name = "Bo";
    name = "Cy";
    EXPECT_EQ(heard, (std::vector<std::string>{"Bo", "Cy"}));
    EXPECT_EQ(name.get(), "Cy");
}

TEST(ObservableTest, ObserversMayUnsubscribeThemselvesAndOthersWhileHearing) {
    Observable<int> value;
    std::vector<std::string> heard;
    std::optional<Subscription> self, other;
    // The other observer's owner goes away with its subscription; it must not
    // be called afterwards, not even for the change being delivered.
    auto otherOwner = std::make_unique<std::string>("other");
    self = value.observe([&](int) {
        heard.push_back("self");
        self.reset();
    });
    const auto remover = value.observe([&](int) {
        heard.push_back("remover");
        other.reset();
        otherOwner.reset();
    });
    other = value.observe([&](int) { heard.push_back(*otherOwner); });

    // The first change runs self, then remover, which drops other before its turn. The second
    // finds just remover, which makes three entries.
    value = 1;
    value = 2;
    EXPECT_EQ(heard, (std::vector<std::string>{"self", "remover", "remover"}));
}

TEST(ObservableTest, SubscriptionMayOutliveTheObservable) {
    auto value = std::make_unique<Observable<int>>();
    Subscription subscription = value->observe([](int) {});
    value.reset();
    subscription.cancel();
}
