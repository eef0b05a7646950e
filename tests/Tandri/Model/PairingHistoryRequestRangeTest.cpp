/*
 * Checks that the default history range for a pairing moment depends on its calendar day and not
 * on its time of day, using a Berlin calendar.
 */
#include "Tandri/Model/PairingHistoryRequestRange.h"

#include "CalendarTestSupport.h"

#include <gtest/gtest.h>

using platform::Date;
using tandri::test_support::at;

TEST(PairingHistoryRequestRangeTest, DefaultRangeIsTheThirtyDaysBeforeThePairingDay) {
    const auto calendar = tandri::test_support::berlinCalendar();
    struct Case {
        Date pairing;
        Date start;
        Date end;
    } cases[] = {
        {at(calendar, 2023, 3, 15, 0, 0), at(calendar, 2023, 2, 13), at(calendar, 2023, 3, 14)},
        {at(calendar, 2023, 3, 15, 23, 59, 59), at(calendar, 2023, 2, 13), at(calendar, 2023, 3, 14)},
        {at(calendar, 2024, 3, 15, 12), at(calendar, 2024, 2, 14), at(calendar, 2024, 3, 14)}, // leap year
        // Across the spring change of clocks (31 March 2024 in Berlin): whole calendar days.
        {at(calendar, 2024, 4, 2, 8), at(calendar, 2024, 3, 3), at(calendar, 2024, 4, 1)},
    };
    // The start is the pairing day minus 30 and the end is the day before pairing. For 15 March
    // 2023, 15 days back is 28 February and 15 more is 13 February; the leap day makes that 14
    // February in 2024.
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::PairingHistoryRequestRange::defaultRange(c.pairing, calendar),
                  (tandri::PairingHistoryRequestRange{c.start, c.end}))
            << platform::iso8601Text(c.pairing);
    }
}
