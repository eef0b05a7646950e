/*
 * Checks the job queue of MainActor in its two modes. In manual mode nothing runs until the test
 * asks, and time is a virtual clock moved by advance(), so order and due times can be compared
 * exactly. In real mode run() works on the calling thread until a job calls stop(), while other
 * threads may post.
 */
#include "Platform/Foundation/MainActor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using platform::Date;
using platform::MainActor;

namespace {
// Gives each test a fresh actor already in manual mode and a list in which jobs record that they
// ran.
class ManualMainActorTest : public ::testing::Test {
protected:
    ManualMainActorTest() { actor.setManualMode(true); }

    // Records the job's name and the main actor's time when it ran.
    MainActor::Job note(std::string name) {
        // The name is copied into the job because it runs after note() has returned. The time is
        // read when the job runs, not when it is made, and int() drops fractions of a second.
        return [this, name] { ran.push_back(name + "@" + std::to_string(int(now()))); };
    }
    double now() const { return actor.clock()->now().secondsSinceReferenceDate; }

    MainActor actor;
    std::vector<std::string> ran;
};
} // namespace

// A job posted by a running job joins the end of the queue, so it comes after c, which was already
// waiting, yet still within the same runUntilIdle().
TEST_F(ManualMainActorTest, NothingRunsUntilAskedThenAllInPostingOrder) {
    actor.post(note("a"));
    actor.post([this] {
        ran.push_back("b");
        actor.post(note("posted by b"));
    });
    actor.post(note("c"));
    EXPECT_TRUE(ran.empty());
    actor.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"a@0", "b", "c@0", "posted by b@0"}));
}

// The clock steps to each due time before the job runs, so a job sees its own due time and not the
// end of the advance. Negative and NaN delays count as zero and run at 1000.
TEST_F(ManualMainActorTest, AdvanceRunsWhatFallsDueInDueOrderAtItsDueTime) {
    actor.manualClock()->set(Date{1000});
    actor.postAfter(10, [this] {
        ran.push_back("a@" + std::to_string(int(now())));
        actor.postAfter(1, note("after a")); // due at 1011: beyond this advance
    });
    actor.postAfter(5, [this] {
        ran.push_back("b@" + std::to_string(int(now())));
        actor.postAfter(2, note("after b")); // due at 1007: within it
        actor.post(note("posted by b"));
    });
    actor.postAfter(5, note("c")); // same due time as b: posting order
    actor.postAfter(-3, note("negative"));
    actor.postAfter(std::numeric_limits<double>::quiet_NaN(), note("nan"));

    // Moves from 1000 to 1010. b and c run at 1005, then the job b posted; b's delayed job follows
    // at 1007 and a at 1010, since the end is included. The job from a is due at 1011 and stays
    // queued.
    actor.advance(10);
    EXPECT_EQ(ran, (std::vector<std::string>{"negative@1000", "nan@1000", "b@1005", "c@1005",
                                             "posted by b@1005", "after b@1007", "a@1010"}));
    EXPECT_EQ(now(), 1010);
    ran.clear();
    actor.advance(0.5);
    EXPECT_TRUE(ran.empty());
    actor.advance(0.5);
    EXPECT_EQ(ran, std::vector<std::string>{"after a@1011"});
}

TEST_F(ManualMainActorTest, ClockIsVirtualOnlyInManualMode) {
    EXPECT_EQ(actor.clock(), actor.manualClock());
    actor.setManualMode(false);
    EXPECT_NE(actor.clock(), actor.manualClock());
    EXPECT_THROW(actor.advance(1), std::logic_error);
}

// A job queued under the real clock keeps its remaining delay on the virtual one. After 59 seconds
// the 60-second job is still waiting; another 1.5 reach 60.5 and run it.
TEST_F(ManualMainActorTest, SwitchingModesKeepsTheRemainingDelay) {
    MainActor real;
    real.postAfter(100, [] {});
    bool ran = false;
    real.postAfter(60, [&] { ran = true; });
    real.setManualMode(true);
    real.advance(59);
    EXPECT_FALSE(ran);
    real.advance(1.5);
    EXPECT_TRUE(ran);
}

TEST(MainActorTest, RealModeRunsPostsFromOtherThreadsInOrderOnTheMainThread) {
    MainActor actor;
    std::vector<int> order;
    bool allOnMain = true;
    bool posterOnMain = true;
    // The jobs alone touch order and allOnMain, and they all run on the thread inside run(), so no
    // lock is needed. posterOnMain is written by the poster and read only after join().
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            actor.post([&, i] {
                order.push_back(i);
                allOnMain = allOnMain && actor.isOnMainThread();
            });
        posterOnMain = actor.isOnMainThread();
        // Short real delays, the later one posted first.
        actor.postAfter(0.02, [&] {
            order.push_back(-2);
            actor.stop();
        });
        actor.postAfter(0.01, [&] { order.push_back(-1); });
    });
    actor.run();
    poster.join();
    // Must stop the test on a wrong count, because the checks below index up to element 101.
    ASSERT_EQ(order.size(), 102u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(order[100], -1);
    EXPECT_EQ(order[101], -2);
    EXPECT_TRUE(allOnMain);
    EXPECT_FALSE(posterOnMain);
}
