/*
 * Checks that an empty version or build is replaced by an em dash on its own, with the build's
 * parentheses kept.
 */
#include "Tandri/Settings/AppVersionText.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

TEST(AppVersionTextTest, WritesAnEmDashForAMissingPart) {
    platform::ProcessInfo info;
    info.version = "1.4";
    info.build = "27";
    EXPECT_EQ(formatAppVersion(info), "1.4 (27)");
    info.build = "";
    EXPECT_EQ(formatAppVersion(info), "1.4 (—)");
    info.version = "";
    EXPECT_EQ(formatAppVersion(info), "— (—)");
}

} // namespace
} // namespace tandri
