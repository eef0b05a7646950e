/*
 * Checks how a kernel release string becomes three version numbers: missing parts count as 0, and
 * a suffix or fourth part is ignored, so "6.8.12+deb13" gives 6, 8, 12.
 */
#include "Platform/Foundation/ProcessInfo.h"

#include <gtest/gtest.h>
#include <string>

TEST(ProcessInfoTest, OperatingSystemVersionFromKernelRelease) {
    const struct {
        std::string release;
        platform::OperatingSystemVersion version;
    } cases[] = {
        {"6.1.0-18-amd64", {6, 1, 0}},
        {"5.15", {5, 15, 0}},
        {"6.8.12+deb13", {6, 8, 12}},
        {"6", {6, 0, 0}},
        {"", {0, 0, 0}},
        {"4.19.0.1", {4, 19, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::operatingSystemVersionFromRelease(c.release), c.version) << c.release;
}
