/*
 * Checks three in-place sorts: requests by date and then id, invitations by latest start, and
 * intervals by start and then end. A NaN date compares false with everything, which would break
 * the ordering a standard sort relies on, so each sort gives it a fixed place: first for requests
 * and intervals, last for invitations.
 */
#include "Tandri/Model/ModelListOrders.h"

#include "ModelTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using platform::Date;
using tandri::test_support::idsOf;

namespace {
const double notANumber = std::numeric_limits<double>::quiet_NaN();
}

TEST(ModelListOrdersTest, RequestOrderIsByDateThenIDInTextOrder) {
    const auto at = [](std::string id, double createdAt) {
        return tandri::test_support::request(std::move(id), "_B", "_A", Date{0}, Date{1}, "pending",
                                             std::nullopt, Date{0}, Date{createdAt});
    };
    std::vector requests{at("b", 5),      at("B", 5),        at("a", 1), at("n", notANumber),
                         at("\u00e9", 5), at("e\u0301x", 5), at("c", 5)};
    tandri::sortInRequestOrder(requests, &tandri::CalendarAccessRequest::createdAt);
    // NaN first; then by id: "B" < "b" < "c" < "é" (composed) < "éx".
    EXPECT_EQ(idsOf(requests), (std::vector<std::string>{"n", "a", "B", "b", "c", "\u00e9", "e\u0301x"}));
}

TEST(ModelListOrdersTest, InvitationOrderIsLatestStartFirstAndStable) {
    const auto starting = [](std::string id, double start) {
        return tandri::test_support::invitation(std::move(id), "_A", "pending", Date{start}, Date{start + 1});
    };
    // Equal starts keep their input order: "2" before "5" at 30, then "1" before "3" at 10.
    std::vector invitations{starting("1", 10), starting("2", 30), starting("3", 10),
                            starting("4", notANumber), starting("5", 30)};
    tandri::sortInInvitationOrder(invitations);
    EXPECT_EQ(idsOf(invitations), (std::vector<std::string>{"2", "5", "1", "3", "4"}));
}

TEST(ModelListOrdersTest, IntervalOrderIsByStartThenEnd) {
    std::vector<platform::DateInterval> intervals{{Date{5}, Date{9}},
                                                  {Date{1}, Date{4}},
                                                  {Date{5}, Date{6}},
                                                  {Date{notANumber}, Date{2}},
                                                  {Date{1}, Date{2}}};
    tandri::sortInIntervalOrder(intervals);
    ASSERT_EQ(intervals.size(), 5u);
    // NaN is not equal even to itself, so the first interval is checked on its own and left out of
    // the comparison below.
    EXPECT_TRUE(std::isnan(intervals[0].start.secondsSinceReferenceDate));
    const std::vector<platform::DateInterval> expected{
        {Date{1}, Date{2}}, {Date{1}, Date{4}}, {Date{5}, Date{6}}, {Date{5}, Date{9}}};
    EXPECT_EQ(std::vector(intervals.begin() + 1, intervals.end()), expected);
}
