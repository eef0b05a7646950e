/*
 * Checks two list helpers: uniqueRecordIDs, which drops repeated IDs, and chunked, which cuts a
 * list into runs of a given size.
 */
#include "Tandri/Cloud/Chunked.h"
#include "Tandri/Cloud/UniqueRecordIDs.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using platform::cloudkit::RecordID;
using platform::cloudkit::ZoneID;

TEST(RecordIDListsTest, UniqueIDsKeepTheFirstOccurrenceAndCompareNameAndZone) {
    const RecordID a{"a", ZoneID{"CoupleSpace"}};
    const RecordID b{"b", ZoneID{"CoupleSpace"}};
    // Same name under another zone owner, hence a different record that must survive.
    const RecordID aElsewhere{"a", ZoneID{"CoupleSpace", "_bob"}};
    EXPECT_EQ(uniqueRecordIDs({b, a, b, aElsewhere, a}), (std::vector<RecordID>{b, a, aElsewhere}));
    EXPECT_TRUE(uniqueRecordIDs({}).empty());
}

TEST(RecordIDListsTest, ChunksAreConsecutiveAndOnlyTheLastIsShorter) {
    EXPECT_EQ(chunked(std::vector<int>{1, 2, 3, 4, 5}, 2),
              (std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5}}));
    // A length that divides evenly leaves no empty chunk at the end.
    EXPECT_EQ(chunked(std::vector<int>{1, 2}, 2), (std::vector<std::vector<int>>{{1, 2}}));
    EXPECT_TRUE(chunked(std::vector<int>{}, 200).empty());
    // A size of zero could never use up the list, so it is refused.
    EXPECT_THROW(chunked(std::vector<int>{1}, 0), std::invalid_argument);
}

} // namespace
} // namespace tandri
