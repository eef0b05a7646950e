/*
 * Checks which deleted mirrors are old enough to be removed for good, and which comments belong to
 * them. A key expires when its copies in both lists that are in scope have been deleted for thirty
 * days or more, and no caller protects it. A mirror is in scope through its source calendar or
 * through its key being among the uploaded ones. Time is a fixed date, so the limit can be tested
 * to the second.
 */
#include "Tandri/Calendar/MirrorTombstoneExpiry.h"

#include "Tandri/Calendar/CalendarFixtures.h"
#include "Tandri/Model/ModelTestSupport.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using test_support::idsOf;
using test_support::unixDate;

const platform::Date now = unixDate(10'000'000);
const std::set<std::string> deviceCalendars{"C1"};

// The age counts back from the fixed date, so a negative one gives a deletion in the future. The
// default calendar is one of the device's, which puts the mirror in scope.
std::shared_ptr<EventMirror> tombstone(const std::string& key, double secondsAgo,
                                       const std::string& sourceCalendarID = "C1") {
    auto made = test_support::mirror(key, 0, sourceCalendarID);
    made->deletedAt = now.addingSeconds(-secondsAgo);
    return made;
}

std::vector<std::string>
expiredKeys(const std::vector<std::shared_ptr<EventMirror>>& mirrors,
            const std::optional<std::vector<std::shared_ptr<EventMirror>>>& more = {},
            const std::unordered_set<std::string>& protectedKeys = {},
            const std::unordered_set<std::string>& uploadedKeys = {}) {
    std::vector<std::string> keys;
    for (const auto& mirror :
         findExpiredMirrorTombstones(mirrors, more, protectedKeys, uploadedKeys, deviceCalendars, now))
        keys.push_back(mirror->mirrorKey);
    return keys;
}

TEST(MirrorTombstoneExpiryTest, ExpiresAtThirtyDays) {
    // Thirty days are 30 * 86400 = 2592000 seconds: exactly that age expires, one second less does
    // not.
    EXPECT_EQ(expiredKeys({tombstone("old", 2592000), tombstone("young", 2591999)}),
              (std::vector<std::string>{"old"}));
    // A younger copy, a live copy or a copy deleted in the future protects the key.
    EXPECT_TRUE(expiredKeys({tombstone("K", 2592000), tombstone("K", 2591999)}).empty());
    // The live copy comes in the second list, so both lists are looked at together before a key
    // may expire. An age of 9e6 seconds is about 104 days, well past the limit.
    EXPECT_TRUE(expiredKeys({tombstone("K", 9e6)}, {{test_support::mirror("K", 0)}}).empty());
    EXPECT_TRUE(expiredKeys({tombstone("K", 9e6), tombstone("K", -60)}).empty());
    EXPECT_TRUE(expiredKeys({tombstone("K", 9e6)}, std::nullopt, {"K"}).empty());
}

TEST(MirrorTombstoneExpiryTest, OnlyMirrorsThisDeviceIsConcernedWith) {
    const auto foreign = tombstone("foreign", 9e6, "C9");
    EXPECT_TRUE(expiredKeys({foreign}).empty());
    // The calendar is still not the device's; the uploaded key alone brings the mirror into scope.
    EXPECT_EQ(expiredKeys({foreign}, std::nullopt, {}, {"foreign"}), (std::vector<std::string>{"foreign"}));
    // Out of scope, even a live copy protects nothing.
    EXPECT_EQ(expiredKeys({tombstone("K", 9e6)}, {{test_support::mirror("K", 0, "C9")}}),
              (std::vector<std::string>{"K"}));
}

TEST(MirrorTombstoneExpiryTest, FirstCopyOfAKeySortedByKey) {
    const auto stored = tombstone("b", 9e6);
    // Both copies of "b" have expired, so either could be returned; the one from the first list
    // must win although it is the older.
    const auto cloud = tombstone("b", 8e6);
    const auto result = findExpiredMirrorTombstones(
        {tombstone("c", 9e6), stored}, {{cloud, tombstone("a", 9e6)}}, {}, {}, deviceCalendars, now);
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0]->mirrorKey, "a");
    // Compares the pointer, because the key would be the same for either copy.
    EXPECT_EQ(result[1], stored);
    EXPECT_EQ(result[2]->mirrorKey, "c");
}

TEST(MirrorTombstoneExpiryTest, CommentsByIdKeyOrRecordName) {
    auto expired = tombstone("key", 9e6);
    expired->id = "mirror-id";
    expired->cloudKitRecordName = "record";
    // A mirror without a record name must not draw in comments through that gap, so the fourth
    // comment has to stay out.
    auto unnamed = tombstone("key-2", 9e6);
    unnamed->cloudKitRecordName.reset();
    const auto byID = test_support::comment("1", "_a");
    byID->eventMirrorID = "mirror-id";
    const auto byKey = test_support::comment("2", "_a");
    byKey->eventMirrorID = "key";
    const auto byRecord = test_support::comment("3", "_a");
    byRecord->eventMirrorID = "record";
    const auto other = test_support::comment("4", "_a");
    other->eventMirrorID = "";
    // The unrelated comment stands between the others, which shows that the matches keep the order
    // of the input.
    const std::vector<std::shared_ptr<EventComment>> comments{byID, other, byKey, byRecord};
    EXPECT_EQ(idsOf(findCommentsOfMirrors(comments, {expired, unnamed})),
              (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(findCommentsOfMirrors(comments, {}).empty());
}

} // namespace
} // namespace tandri
