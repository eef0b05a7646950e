/*
 * Checks how comments are turned into activity feed items and how those items are split into days.
 * The first function matches comments to event mirrors and invitations by thread ID and sums up
 * each live thread; the second takes such items with a calendar and returns day sections. Both
 * results are compared whole, so a change in order, count or chosen text fails a test.
 */
#include "Tandri/App/ActivityFeed.h"

#include "tests/Tandri/App/ActivityModels.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using namespace test_support;

TEST(ActivityFeedTest, LiveThreadsOfKnownEventsBecomeItemsNewestFirst) {
    // A thread with a live comment left just loses its deleted ones: m1 keeps c1, c2 and c7, hence
    // a count of 3. In m2 the sole comment is deleted, so no item appears.
    const auto c3 = deleted(comment("c3", "m1", "_bo", 30, "deleted"));
    const std::vector comments{
        comment("c1", "m1", "_bo", 10, "first"),
        comment("c2", "m1", "_ann", 20, "mine"),
        c3,
        comment("c4", "inv-1", "_bo", 40, "joint"),
        comment("c5", "gone", "_bo", 50, "orphan"),
        deleted(comment("c6", "m2", "_bo", 60, "all deleted")),
        comment("c7", "m1", "_bo", 20, "same time, later in the list"),
    };
    // Two mirrors share the ID m1, and the expected title "Run" shows that the first one wins.
    const std::vector mirrors{mirror("m1", "_ann", "Run"), mirror("m1", "_ann", "Second copy"),
                              mirror("m2", "_bo", "Swim")};
    const std::vector invitations{invitation({.id = "inv-1", .title = "Dinner"})};

    // The viewer is _ann and the read mark is 15. In m1, c1 at 10 is already read and c2 is her
    // own, so only c7 at 20 counts as unread. c2 and c7 tie at 20, and the later in the list
    // supplies the latest body.
    const auto items = buildActivityFeedItems(comments, mirrors, invitations, "_ann", at(15));

    const std::vector<ActivityFeedItem> expected{
        {.eventMirrorID = "inv-1",
         .eventTitle = "Dinner",
         .latestCommentAt = at(40),
         .latestCommentBody = "joint",
         .latestCommentAuthorMemberID = "_bo",
         .commentCount = 1,
         .unreadCount = 1},
        {.eventMirrorID = "m1",
         .eventTitle = "Run",
         .latestCommentAt = at(20),
         .latestCommentBody = "same time, later in the list",
         .latestCommentAuthorMemberID = "_bo",
         .commentCount = 3,
         .unreadCount = 1},
    };
    EXPECT_EQ(items, expected);
}

TEST(ActivityFeedTest, NoCommentsGiveNoItemsAndNoSections) {
    const auto items = buildActivityFeedItems({}, {mirror("m1", "_ann", "Run")}, {}, "_ann", std::nullopt);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(groupActivityFeedByDay(items, platform::Calendar(platform::TimeZone::gmt())).empty());
}

TEST(ActivityFeedTest, ItemsAreGroupedByTheirDayInTheCalendarNewestDayFirst) {
    const platform::Calendar shanghai(*platform::TimeZone::named("Asia/Shanghai"));
    const auto item = [](std::string id, double unixSeconds) {
        return ActivityFeedItem{.eventMirrorID = std::move(id),
                                .latestCommentAt = platform::Date::fromUnixSeconds(unixSeconds)};
    };
    // Midnight in Shanghai falls on 1797609600, so these two items lie 60 seconds either side of
    // it. In GMT both would belong to the same day, which is why the calendar's zone matters here.
    const auto lateEvening = item("evening", 1797609540);  // 18 Dec 23:59 in Shanghai
    const auto earlyMorning = item("morning", 1797609660); // 19 Dec 00:01
    const auto sameDayEarlier = item("noon", 1797609540 - 12 * 3600);

    // The input is deliberately out of order: the evening item comes last here but first in its
    // expected section, so items are sorted newest first within a day too.
    const auto sections = groupActivityFeedByDay({sameDayEarlier, earlyMorning, lateEvening}, shanghai);

    const std::vector<ActivityFeedSection> expected{
        {.dayStart = platform::Date::fromUnixSeconds(1797609600), .items = {earlyMorning}},
        {.dayStart = platform::Date::fromUnixSeconds(1797523200), .items = {lateEvening, sameDayEarlier}},
    };
    EXPECT_EQ(sections, expected);
}

} // namespace
} // namespace tandri
