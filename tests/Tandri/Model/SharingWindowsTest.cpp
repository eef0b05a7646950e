/*
 * Checks the list of date intervals in which a user's events are shared, and the single interval
 * that spans such a list. The list opens with an unbounded window from the pairing date, followed
 * by one window for each request that passes the status, source and range checks. The span is then
 * computed from that list, so it relies on the list not being empty.
 */
#include "Tandri/Model/SharingWindows.h"

#include "CalendarTestSupport.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using platform::Date;
using platform::DateInterval;
using tandri::test_support::at;
using tandri::test_support::request;

TEST(SharingWindowsTest, PairingWindowThenApprovedRequestsAskedOfTheUser) {
    const Date pairing{10000};
    // NaN compares false with every number, so a range check written as end later than start
    // rejects it along with empty and reversed ranges.
    const Date nan{std::numeric_limits<double>::quiet_NaN()};
    const std::optional<std::string> noSource;
    struct Case {
        const char* name;
        std::shared_ptr<tandri::CalendarAccessRequest> request;
        bool addsWindow;
    } cases[] = {
        {"own zone", request("R", "_B", "_A", Date{100}, Date{200}, "approved", "privateOwnerZone"), true},
        {"no source", request("R", "_B", "_A", Date{100}, Date{200}, "approved", noSource), true},
        {"unknown source", request("R", "_B", "_A", Date{100}, Date{200}, "approved", "elsewhere"), true},
        {"after the pairing date", request("R", "_B", "_A", Date{20000}, Date{30000}, "approved", noSource),
         true},
        {"local outgoing", request("R", "_B", "_A", Date{100}, Date{200}, "approved", "localOutgoing"),
         false},
        {"accepted shared", request("R", "_B", "_A", Date{100}, Date{200}, "approved", "acceptedSharedZone"),
         false},
        {"pending", request("R", "_B", "_A", Date{100}, Date{200}, "pending", noSource), false},
        {"declined", request("R", "_B", "_A", Date{100}, Date{200}, "declined", noSource), false},
        {"other letter case", request("R", "_B", "_A", Date{100}, Date{200}, "Approved", noSource), false},
        {"empty range", request("R", "_B", "_A", Date{100}, Date{100}, "approved", noSource), false},
        {"reversed range", request("R", "_B", "_A", Date{200}, Date{100}, "approved", noSource), false},
        {"NaN end", request("R", "_B", "_A", Date{100}, nan, "approved", noSource), false},
    };
    // Each request is passed alone, so one that is refused leaves exactly the pairing window. The
    // request dated 20000 to 30000 still adds its own window although the pairing window, open
    // from 10000, already covers it.
    for (const auto& c : cases) {
        std::vector<DateInterval> expected{{pairing, Date::distantFuture()}};
        if (c.addsWindow)
            expected.push_back({c.request->requestedStartDate, c.request->requestedEndDate});
        EXPECT_EQ(tandri::sharingWindows(pairing, {c.request}), expected) << c.name;
    }
}

TEST(SharingWindowsTest, WindowsKeepRequestOrderAndDuplicates) {
    const auto calendar = tandri::test_support::berlinCalendar();
    const Date pairing = at(calendar, 2024, 3, 15, 10, 30);
    const auto early = request("R1", "_B", "_A", Date{500}, Date{900}, "approved", std::nullopt);
    const auto overlapping = request("R2", "_B", "_A", Date{100}, Date{600}, "approved", std::nullopt);
    // The same request goes in twice and the second one starts earlier, so any sorting, merging or
    // removal of duplicates would change the result.
    const auto windows = tandri::sharingWindows(pairing, {early, overlapping, early});
    const std::vector<DateInterval> expected{{pairing, Date::distantFuture()},
                                             {Date{500}, Date{900}},
                                             {Date{100}, Date{600}},
                                             {Date{500}, Date{900}}};
    EXPECT_EQ(windows, expected); // the first window starts at 10:30, not at midnight
    // The span takes the smallest start and the largest end whatever the order: 100 comes from the
    // third window and the distant future from the first.
    EXPECT_EQ(tandri::spanningDateInterval(windows), (DateInterval{Date{100}, Date::distantFuture()}));
    EXPECT_EQ(tandri::spanningDateInterval(tandri::sharingWindows(pairing, {})),
              (DateInterval{pairing, Date::distantFuture()}));
    // An empty list has no smallest start, so it throws instead of returning a made-up interval.
    EXPECT_THROW(tandri::spanningDateInterval({}), std::invalid_argument);
}
