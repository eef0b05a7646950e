/*
 * Checks that logSyncMessage hands its text on as a single log entry, even when the text holds a
 * line break, and that sync phases turn into raw strings and back by exact match. The log tests
 * attach a capturing sink before they log and then read its entries.
 */
#include "Tandri/Sync/SyncLogger.h"

#include "Tandri/Sync/SyncPhase.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

TEST(SyncLoggerTest, WritesOneInfoLineUnderTheSyncCategory) {
    auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    logSyncMessage("foregroundSync begin");
    const auto entries = sink->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "Sync");
    EXPECT_EQ(entries[0].level, platform::LogLevel::info);
    EXPECT_EQ(entries[0].message, "foregroundSync begin");
}

TEST(SyncLoggerTest, AnOutsideTextCannotEndTheLine) {
    auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    logSyncMessage("relayOwnSettings failed error=bad\nforegroundSync finished");
    const auto entries = sink->entries();
    ASSERT_EQ(entries.size(), 1u);
    // The break must be gone while the text before it survives; what takes its place is left open.
    EXPECT_EQ(entries[0].message.find('\n'), std::string::npos);
    EXPECT_NE(entries[0].message.find("relayOwnSettings failed error=bad"), std::string::npos);
}

TEST(SyncPhaseTest, ParsesOnlyTheExactRawValues) {
    for (SyncPhase phase : allCases<SyncPhase>())
        EXPECT_EQ(fromRawValue<SyncPhase>(rawValue(phase)), phase);
    EXPECT_EQ(rawValue(SyncPhase::syncing), "syncing");
    EXPECT_EQ(fromRawValue<SyncPhase>("Idle"), std::nullopt);
    EXPECT_EQ(fromRawValue<SyncPhase>(" idle"), std::nullopt);
}

} // namespace
} // namespace tandri
