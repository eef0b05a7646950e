/*
 * Checks a timer that never fires by itself: tests read the pending delays and fire by hand, so no
 * real time passes.
 */
#include "Platform/Foundation/Timer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// Delays are only recorded and do not affect the order: the 30-second job runs before the 1-second
// one because it was scheduled first. Cancelling succeeds once; a second attempt returns false.
TEST(ManualTimerTest, HoldsTimersUntilFiredInSchedulingOrderAndForgetsCancelledOnes) {
    platform::ManualTimer timer;
    std::vector<std::string> ran;
    timer.schedule(30, [&] { ran.push_back("watchdog"); });
    const auto cancelled = timer.schedule(5, [&] { ran.push_back("cancelled"); });
    timer.schedule(1, [&] {
        ran.push_back("short");
        // Scheduled while firing: waits for the next round.
        timer.schedule(2, [&] { ran.push_back("next round"); });
    });
    EXPECT_TRUE(timer.cancel(cancelled));
    EXPECT_FALSE(timer.cancel(cancelled));
    EXPECT_EQ(timer.pendingDelays(), (std::vector<double>{30, 1}));
    EXPECT_TRUE(ran.empty());

    timer.fireAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"watchdog", "short"}));
    EXPECT_EQ(timer.pendingDelays(), std::vector<double>{2});
    timer.fireAll();
    EXPECT_EQ(ran.back(), "next round");
    EXPECT_TRUE(timer.pendingDelays().empty());
}
