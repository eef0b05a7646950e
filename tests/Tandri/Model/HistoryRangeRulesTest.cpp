/*
 * Checks how calendar access requests become ranges of shared history, and the date arithmetic
 * around them. Requests are filtered by status, direction and member, and their dates are then cut
 * down to day starts in the given calendar; ranges left without a full day are dropped. Merging
 * intervals and counting days between dates are tested separately. Berlin time is used so that day
 * starts differ from UTC and a change of clocks falls inside a tested span.
 */
#include "Tandri/Model/HistoryRangeRules.h"

#include "CalendarTestSupport.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using platform::Date;
using platform::DateInterval;
using tandri::test_support::at;
using tandri::test_support::request;

namespace {

using Ranges = std::vector<DateInterval>;

struct HistoryRangeRulesTest : ::testing::Test {
    platform::Calendar calendar = tandri::test_support::berlinCalendar();

    // Runs from midnight to midnight with the last day excluded: days(5, 9) covers 5 to 8 March.
    DateInterval days(int fromDay, int toDay) {
        return {at(calendar, 2024, 3, fromDay), at(calendar, 2024, 3, toDay)};
    }

    // _B asks _A for 5 March 14:00 to 9 March 08:00.
    std::shared_ptr<tandri::CalendarAccessRequest> asked(std::string status,
                                                         std::optional<std::string> source,
                                                         std::string requester = "_B",
                                                         std::string owner = "_A") {
        // Both times lie inside a day, so alignment shows: 5 March 14:00 moves back to 00:00, and
        // 9 March 08:00 also moves back to 00:00, which leaves 9 March out.
        return request("R", std::move(requester), std::move(owner), at(calendar, 2024, 3, 5, 14),
                       at(calendar, 2024, 3, 9, 8), std::move(status), std::move(source));
    }
};

} // namespace

TEST_F(HistoryRangeRulesTest, ApprovedRangesAreDayAligned) {
    const std::optional<std::string> anyOwner;
    // For outgoing ranges the source must be a local copy or the partner's shared zone, and member
    // IDs are compared after trimming. A missing or blank owner argument accepts any owner, but a
    // blank owner on the request doesn't match a named one. Incoming ranges ignore both member
    // arguments, as the "ignored" row shows, and accept requests with a missing or unknown source.
    struct Case {
        const char* name;
        std::shared_ptr<tandri::CalendarAccessRequest> request;
        std::string requester;
        std::optional<std::string> owner;
        bool incoming;
        bool kept;
    } cases[] = {
        {"outgoing, local", asked("approved", "localOutgoing"), "_B", "_A", false, true},
        {"outgoing, from the partner's zone", asked("approved", "acceptedSharedZone"), "_B", anyOwner, false,
         true},
        {"outgoing, padded IDs match", asked("approved", "localOutgoing", " _B", "_A\n"), "_B ", " _A", false,
         true},
        {"outgoing, blank owner argument", asked("approved", "localOutgoing"), "_B", "  ", false, true},
        {"outgoing, other owner", asked("approved", "localOutgoing"), "_B", "_C", false, false},
        {"outgoing, blank request owner", asked("approved", "localOutgoing", "_B", " "), "_B", "_A", false,
         false},
        {"outgoing, other requester", asked("approved", "localOutgoing"), "_C", anyOwner, false, false},
        {"outgoing, blank requester matches blank", asked("approved", "localOutgoing", ""), "   ", anyOwner,
         false, true},
        {"outgoing, own zone is not outgoing", asked("approved", std::nullopt), "_B", anyOwner, false, false},
        {"outgoing, pending", asked("pending", "localOutgoing"), "_B", anyOwner, false, false},
        {"incoming, no source", asked("approved", std::nullopt), "ignored", "ignored", true, true},
        {"incoming, unknown source", asked("approved", "zone?"), "", anyOwner, true, true},
        {"incoming, shared zone", asked("approved", "acceptedSharedZone"), "_B", anyOwner, true, false},
        {"incoming, declined", asked("declined", std::nullopt), "_B", anyOwner, true, false},
    };
    for (const auto& c : cases) {
        // Each row passes one request, so the result is either its aligned range or nothing.
        EXPECT_EQ(tandri::approvedHistoryRanges({c.request}, c.requester, c.owner, c.incoming, calendar),
                  c.kept ? Ranges{days(5, 9)} : Ranges{})
            << c.name;
    }
}

// A status that isn't recognised counts as pending, so "garbled" still yields a range. A request
// without a source is incoming and gives none, even with the right requester.
TEST_F(HistoryRangeRulesTest, PendingRangesAreTheOutgoingUnansweredOnes) {
    const std::optional<std::string> anyOwner;
    EXPECT_EQ(tandri::pendingHistoryRanges({asked("pending", "localOutgoing")}, "_B", anyOwner, calendar),
              Ranges{days(5, 9)});
    EXPECT_EQ(tandri::pendingHistoryRanges({asked("garbled", "acceptedSharedZone")}, "_B", "_A", calendar),
              Ranges{days(5, 9)});
    EXPECT_EQ(tandri::pendingHistoryRanges({asked("approved", "localOutgoing")}, "_B", anyOwner, calendar),
              Ranges{});
    EXPECT_EQ(tandri::pendingHistoryRanges({asked("pending", std::nullopt)}, "_B", anyOwner, calendar),
              Ranges{});
}

TEST_F(HistoryRangeRulesTest, RangesWithinOneDayOrBrokenDatesGiveNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto range = [&](Date start, Date end) {
        return request("R", "_B", "_A", start, end, "approved", std::nullopt);
    };
    // The first range starts and ends on 5 March, so both ends become the same midnight and
    // nothing is left. The last one reaches 2 March by one second, which is enough to cover the
    // whole of 1 March. The second is reversed, and the others hold NaN or values far beyond any
    // calendar.
    const std::vector requests{
        range(at(calendar, 2024, 3, 5, 8), at(calendar, 2024, 3, 5, 20)),
        range(at(calendar, 2024, 3, 9), at(calendar, 2024, 3, 5)),
        range(Date{nan}, at(calendar, 2024, 3, 5)),
        range(Date{-1e300}, Date{1e300}),
        range(at(calendar, 2024, 3, 1), at(calendar, 2024, 3, 2, 0, 0, 1)),
    };
    const auto ranges = tandri::approvedHistoryRanges(requests, "", std::nullopt, true, calendar);
    // Stops the test here if nothing came back, because back() on an empty vector is undefined.
    ASSERT_FALSE(ranges.empty());
    // Only the last range is fixed, and the loop below asks just that each one has a positive
    // length. What the request spanning ±1e300 yields is left open.
    EXPECT_EQ(ranges.back(), days(1, 2));
    for (const auto& r : ranges)
        EXPECT_LT(r.start, r.end);
}

TEST_F(HistoryRangeRulesTest, MergingJoinsOverlappingAndTouchingIntervals) {
    // Intervals must be sorted by start before joining, since the inputs are not in order. The
    // joined end has to be the later of the two: in the row with equal starts, taking the end of 1
    // to 2 after 1 to 4 would shrink the interval to 2 and leave 3 to 6 apart. Kept at 4, it joins
    // 3 to 6, which then touches 6 to 9, giving 1 to 9.
    struct Case {
        const char* name;
        Ranges input;
        Ranges merged;
    } cases[] = {
        {"touching", {days(3, 5), days(1, 3)}, {days(1, 5)}},
        {"contained", {days(1, 10), days(2, 4)}, {days(1, 10)}},
        {"apart, sorted", {days(7, 8), days(1, 2), days(4, 5)}, {days(1, 2), days(4, 5), days(7, 8)}},
        {"equal starts", {days(1, 4), days(1, 2), days(6, 9), days(3, 6)}, {days(1, 9)}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::mergedDateIntervals(c.input), c.merged) << c.name;
    }
}

TEST_F(HistoryRangeRulesTest, WholeDaysBetweenCountsCalendarDaysNeverBelowZero) {
    // Day starts are counted, not elapsed hours: two minutes across midnight give 1, twelve hours
    // within a day give 0. From noon on 30 March to noon on 1 April only 47 hours pass in Berlin,
    // because the clocks go forward on 31 March, so dividing by 24 and rounding down would give 1
    // instead of 2. A reversed pair or a NaN date gives 0.
    struct Case {
        Date first;
        Date second;
        int days;
    } cases[] = {
        {at(calendar, 2024, 3, 3, 23, 59), at(calendar, 2024, 3, 4, 0, 1), 1},
        {at(calendar, 2024, 3, 4, 0, 1), at(calendar, 2024, 3, 3, 23, 59), 0},
        {at(calendar, 2024, 3, 4, 8), at(calendar, 2024, 3, 4, 20), 0},
        {at(calendar, 2024, 3, 30, 12), at(calendar, 2024, 4, 1, 12), 2}, // across the change of clocks
        {at(calendar, 2024, 1, 1), at(calendar, 2025, 1, 1), 366},
        {Date{std::numeric_limits<double>::quiet_NaN()}, at(calendar, 2024, 1, 1), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::wholeDaysBetween(c.first, c.second, calendar), c.days)
            << platform::iso8601Text(c.first);
    }
}
