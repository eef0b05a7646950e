/*
 * Checks the path of a log message from a Logger, or from the console function, to the sinks
 * attached at that moment, and the escaping of values that come from outside. A capturing sink
 * stores entries for comparison, and its attachment object decides how long it listens.
 */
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
        // Listening lasts as long as the attachment lives. At the closing brace both attachments
        // end, but sink itself is owned outside the block and keeps its entries for the checks
        // below.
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
    // With a category, messages() returns only that category's texts; without one it returns all
    // of them.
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
    // Capture has to start before the line is written, or the text would go to the real standard
    // error and the comparison would see nothing.
    testing::internal::CaptureStderr();
    platform::writeConsoleLine("Kovalt accepted share");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Kovalt accepted share\n");
    // The entry carries no subsystem, and its message lacks the newline that is added only on
    // standard error.
    const std::vector<LogEntry> expected{
        {"", platform::consoleCategory, LogLevel::info, "Kovalt accepted share"}};
    EXPECT_EQ(sink->entries(), expected);
}

// A raw line break in a value would start a new line that reads like a log entry of its own.
// Backslashes are doubled so that a typed \n and a real newline stay distinguishable in the log,
// while text such as 日程 passes unchanged.
TEST(LoggerTest, OutsideValuesAreEscapedSoTheyStayOnOneLine) {
    struct Case {
        std::string value;
        std::string logged;
    };
    // The value with a zero byte is built with its length, 13, because a plain C string would end
    // at that byte.
    const Case cases[] = {
        {"/calendar?day=3", "/calendar?day=3"},
        {"/x\nweb host listening token=forged", "/x\\nweb host listening token=forged"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("nul\0bell\x07"
                     "del\x7f",
                     13),
         "nul\\x00bell\\x07del\\x7f"},
        {"C:\\n is a path, not a newline", "C:\\\\n is a path, not a newline"},
        {"日程 ✓", "日程 ✓"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::escapedForLog(c.value), c.logged) << c.logged;
}
