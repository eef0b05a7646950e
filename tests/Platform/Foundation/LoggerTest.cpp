#include "Platform/Foundation/Logger.h"

#include <gtest/gtest.h>
#include <memory>

using platform::CapturingLogSink;
using platform::LogEntry;
using platform::Logger;
using platform::LogLevel;
using platform::LogSinkAttachment;

TEST(LoggerTest, AttachedSinksGetExactEntriesWhileAttached) {
    const auto sink = std::make_shared<CapturingLogSink>();
    const Logger sync("app.tandri.Tandri", "Sync");
    const Logger sharing("app.tandri.Tandri", "CloudKitSharing");
    {
        LogSinkAttachment attachment(sink);
        const auto second = std::make_shared<CapturingLogSink>();
        LogSinkAttachment secondAttachment(second);
        sync.info("saveMirrorsForSync saving records=2");
        sharing.error("fetchShare failed error=%s%n"); // a message is never a format
        sync.debug("d");
        sync.fault("f");
        EXPECT_EQ(second->entries().size(), 4u);
    }
    sync.info("not heard");

    EXPECT_EQ(sink->entries(),
              (std::vector<LogEntry>{
                  {"app.tandri.Tandri", "Sync", LogLevel::info, "saveMirrorsForSync saving records=2"},
                  {"app.tandri.Tandri", "CloudKitSharing", LogLevel::error, "fetchShare failed error=%s%n"},
                  {"app.tandri.Tandri", "Sync", LogLevel::debug, "d"},
                  {"app.tandri.Tandri", "Sync", LogLevel::fault, "f"},
              }));
    EXPECT_EQ(sink->messages("CloudKitSharing"), std::vector<std::string>{"fetchShare failed error=%s%n"});
    EXPECT_EQ(sink->messages().size(), 4u);
    EXPECT_TRUE(sink->contains("records=2"));
    EXPECT_FALSE(sink->contains("not heard"));
    sink->clear();
    EXPECT_TRUE(sink->entries().empty());
}

TEST(LoggerTest, ConsoleLineGoesToStandardErrorAndToSinksUnderTheConsoleCategory) {
    const auto sink = std::make_shared<CapturingLogSink>();
    LogSinkAttachment attachment(sink);
    testing::internal::CaptureStderr();
    platform::writeConsoleLine("Kovalt accepted share");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kovalt accepted share\n");
    const std::vector<LogEntry> expected{
        {"", platform::consoleCategory, LogLevel::info, "Kovalt accepted share"}};
    EXPECT_EQ(sink->entries(), expected);
}
