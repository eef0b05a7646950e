/*
 * Sends lines through the sharing log with a capturing sink attached and compares what arrives,
 * then checks the text for elapsed times. The token in a share URL is cut to its first four
 * characters and followed by four asterisks, while the text around it stays as written apart from
 * escaped line breaks.
 */
#include "Tandri/Cloud/CloudKitSharingLog.h"

#include <gtest/gtest.h>
#include <memory>

namespace tandri {
namespace {

TEST(CloudKitSharingLogTest, EveryShareURLInALineIsMaskedAndTheRestKept) {
    const auto log = std::make_shared<platform::CapturingLogSink>();
    const platform::LogSinkAttachment attachment(log);
    logCloudKitSharingInfo(
        "prepareShare succeeded url=https://www.icloud.com/share/0123456789abcdef0123456789abcdef "
        "owner=_bob");
    // Covers an upper-case scheme, a second host and two links in one call. The token "aa" is
    // shorter than four characters, so it stays whole and still gets the asterisks.
    logCloudKitSharingError("accept failed url=HTTPS://www.icloud.com.cn/share/fedcba9876543210\nnext "
                            "url=https://www.icloud.com/share/aa");
    logCloudKitSharingInfo("no link here https:// at all");
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message,
              "prepareShare succeeded url=https://www.icloud.com/share/0123**** owner=_bob");
    EXPECT_EQ(entries[0].level, platform::LogLevel::info);
    EXPECT_EQ(entries[0].category, "CloudKitSharing");
    EXPECT_EQ(entries[0].subsystem, "app.tandri.Tandri");
    // A line break from outside is escaped, so it cannot start a forged line.
    EXPECT_EQ(entries[1].message, "accept failed url=HTTPS://www.icloud.com.cn/share/fedc****\\nnext "
                                  "url=https://www.icloud.com/share/aa****");
    EXPECT_EQ(entries[1].level, platform::LogLevel::error);
    EXPECT_EQ(entries[2].message, "no link here https:// at all");
}

TEST(CloudKitSharingLogTest, ElapsedTimeIsInWholeMillisecondsTruncated) {
    using namespace std::chrono;
    // 1,234,500 microseconds are 1234.5 milliseconds; rounding up would give 1235.
    EXPECT_EQ(elapsedMillisecondsText(duration_cast<steady_clock::duration>(microseconds(1234500))),
              "elapsed=1234ms");
    EXPECT_EQ(elapsedMillisecondsText(steady_clock::duration::zero()), "elapsed=0ms");
    // Measures from a start time to now, so the number depends on the run and only the prefix can
    // be checked.
    EXPECT_TRUE(elapsedMillisecondsText(steady_clock::now()).starts_with("elapsed="));
}

} // namespace
} // namespace tandri
