/*
 * Checks when requestSync begins a run, when it turns a request away, and that later runs share
 * the first one's cloud service. A request is refused while the stored phase says syncing or while
 * another entry holds the gate. The tests arrange such a state, make the request and count the
 * runs begun.
 */
#include "Tandri/Sync/RequestSync.h"

#include "tests/Tandri/Sync/SyncEntryRig.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace tandri::test_support {
namespace {

TEST(RequestSyncTest, ARequestRunsOnlyWhileNoSyncIsInProgress) {
    struct Case {
        const char* name;
        std::function<std::optional<SyncGate::Hold>(SyncEntryRig&)> arrange;
        bool runs;
    };
    const Case cases[] = {
        {"idle", [](SyncEntryRig&) { return std::nullopt; }, true},
        {"after a failed sync",
         [](SyncEntryRig& test) {
             test.settings.setSyncPhase(SyncPhase::failed);
             return std::nullopt;
         },
         true},
        {"while syncing",
         [](SyncEntryRig& test) {
             test.settings.setSyncPhase(SyncPhase::syncing);
             return std::nullopt;
         },
         false},
        {"while another entry holds the gate", [](SyncEntryRig& test) { return test.gate.tryAcquire(); },
         false},
    };
    for (const Case& c : cases) {
        SyncEntryRig test;
        // Kept in a local until the case ends, so a gate taken by arrange is still held while the
        // request is made.
        const auto hold = c.arrange(test);
        requestSync(test.environment, test.settings, test.context());
        EXPECT_EQ(test.runsBegun(), c.runs ? 1 : 0) << c.name;
        // The time of the last sync shows that an accepted run got to its end; a refused request
        // must leave it empty.
        EXPECT_EQ(test.settings.lastSyncAt().get().has_value(), c.runs) << c.name;
        if (!c.runs) {
            EXPECT_FALSE(test.journal->hasLineStartingWith("foregroundSync")) << c.name;
        }
    }
}

TEST(RequestSyncTest, TheFirstRequestMakesTheCloudServiceThatLaterOnesShare) {
    SyncEntryRig test;
    ASSERT_FALSE(test.services.cloudKitStorage());
    requestSync(test.environment, test.settings, test.context());
    const auto service = test.services.cloudKitStorage();
    ASSERT_TRUE(service);
    requestSync(test.environment, test.settings, test.context());
    EXPECT_EQ(test.services.cloudKitStorage(), service);
    EXPECT_EQ(test.runsBegun(), 2);
}

// The finished exit sets the phase idle before its last mark: a screen that
// asks again on seeing idle is still inside the first run.
TEST(RequestSyncTest, ARequestFromInsideARunIsRefused) {
    SyncEntryRig test;
    int nestedRequests = 0;
    const auto askAgainWhenIdle = test.settings.syncPhase().observe([&](SyncPhase phase) {
        // Other phases return before the counter moves. The first idle raises it to 1 and asks
        // again; a second idle would raise it to 2 and fail the check below.
        if (phase != SyncPhase::idle || nestedRequests++ > 0)
            return;
        requestSync(test.environment, test.settings, test.context());
    });
    requestSync(test.environment, test.settings, test.context());
    EXPECT_EQ(nestedRequests, 1);
    EXPECT_EQ(test.runsBegun(), 1);
    // The refused inner request must not disturb the outer run's hold, which is given back once
    // that run ends.
    EXPECT_FALSE(test.gate.isHeld());
    EXPECT_EQ(test.journal->labels({"finished"}), (std::vector<std::string>{"finished"}));
}

} // namespace
} // namespace tandri::test_support
