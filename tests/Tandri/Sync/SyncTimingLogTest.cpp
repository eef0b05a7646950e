/*
 * Checks, on a manual clock and a captured log, that each mark reports the time since the mark
 * before it and since the log was made.
 */
#include "Tandri/Sync/SyncTimingLog.h"

#include "Platform/Foundation/Logger.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

TEST(SyncTimingLogTest, EachMarkMeasuresFromThePreviousMarkAndFromTheStart) {
    auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    platform::ManualClock clock(platform::Date{780000000});
    SyncTimingLog timing(clock);
    clock.advance(1.5);
    timing.mark("localEventsFetched count=3");
    // Less than the three printed decimals can show: the step reads 0.000s and the total of 1.5004
    // stays at 1.500s.
    clock.advance(0.0004);
    timing.mark("finished");
    EXPECT_EQ(sink->messages("Sync"),
              (std::vector<std::string>{"foregroundSync localEventsFetched count=3 step=1.500s total=1.500s",
                                        "foregroundSync finished step=0.000s total=1.500s"}));
}

} // namespace
} // namespace tandri
