/*
 * Checks that uniqueRecordIDs removes repeated IDs and otherwise keeps the order of the list.
 */
#include "Tandri/Cloud/UniqueRecordIDs.h"

#include <gtest/gtest.h>
#include <vector>

namespace tandri {
namespace {

namespace cloudkit = platform::cloudkit;

TEST(UniqueRecordIDsTest, RepeatsOfNameAndZoneGoTheFirstOfEachStaysInPlace) {
    const cloudkit::ZoneID own{"CoupleSpace", cloudkit::currentUserDefaultName};
    const cloudkit::ZoneID partners{"CoupleSpace", "_partner"};
    // The name "a" appears under two zone owners. These are two records, so a and aShared both
    // stay and just their repeats go.
    const cloudkit::RecordID b{"b", own}, a{"a", own}, aShared{"a", partners};
    EXPECT_EQ(uniqueRecordIDs({b, a, b, aShared, a, aShared}), (std::vector{b, a, aShared}));
    EXPECT_TRUE(uniqueRecordIDs({}).empty());
}

} // namespace
} // namespace tandri
