/*
 * Holds DayStepRule to libical's own iterator. For the daily and weekly rules it takes on, both
 * must give the same instances; for the other rules and starts listed, DayStepRule::of must return
 * nothing. libicalInstances and steppedInstances turn the two sides into lists of texts in the
 * same form, cut at the same length, so one comparison covers the values, their order and where
 * the series ends.
 */
#include "Platform/EventKit/DayStepRule.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using platform::eventkit::DayStepRule;

namespace {

// Bounds the loops for endless rules; a closing "end" counts as one entry. 600 daily instances
// from 2025-01-01 reach 2026-08-23.
constexpr int compared = 600;

std::string text(const icaltimetype& time) {
    return icaltime_is_null_time(time) ? "end" : icaltime_as_ical_string(time);
}

// Up to the limit, as the series opens libical's iterator: in UTC.
std::vector<std::string> libicalInstances(const icalrecurrencetype& rule, icaltimetype start) {
    start.zone = icaltimezone_get_utc_timezone();
    const std::unique_ptr<icalrecur_iterator, void (*)(icalrecur_iterator*)> iterator(
        icalrecur_iterator_new(rule, start), &icalrecur_iterator_free);
    EXPECT_TRUE(iterator);
    std::vector<std::string> instances;
    // The iterator is tested again because EXPECT_TRUE reports a null one but lets the function go
    // on.
    while (iterator && instances.size() < compared) {
        icaltimetype next = icalrecur_iterator_next(iterator.get());
        // Takes off the UTC zone set above, since libical writes UTC times with a trailing Z,
        // which the stepped texts do not have.
        next.zone = nullptr;
        // Added before the check for the end, so a series that stops leaves "end" in the list and
        // differs from one cut at the limit.
        instances.push_back(text(next));
        if (icaltime_is_null_time(next))
            break;
    }
    return instances;
}

// The rule comes by value, so stepping moves a copy on and leaves the caller's where it was.
std::vector<std::string> steppedInstances(DayStepRule rule) {
    std::vector<std::string> instances;
    while (instances.size() < compared) {
        const icaltimetype next = rule.next();
        instances.push_back(text(next));
        if (icaltime_is_null_time(next))
            break;
    }
    return instances;
}

struct Case {
    const char* rule;
    const char* start;
};

TEST(DayStepRuleTest, StepsAsLibicalsIteratorDoes) {
    // A counted rule shows the end: COUNT=5 from 30 January gives 30 and 31 January, 1, 2 and 3
    // February, then "end", six entries in all.
    const Case cases[] = {
        {"FREQ=DAILY", "20250101T090000"},
        {"FREQ=WEEKLY", "20250101T090000"},
        {"FREQ=DAILY;INTERVAL=3", "20240227T233059"},
        {"FREQ=WEEKLY;INTERVAL=2", "20240229T000000"},
        {"FREQ=WEEKLY;INTERVAL=5;WKST=SU", "20231231T120000"},
        {"FREQ=DAILY;COUNT=5", "20250130T080000"},
        {"FREQ=WEEKLY;COUNT=1", "20250101T080000"},
        {"FREQ=DAILY;INTERVAL=400;COUNT=20", "20000229T100000"},
        {"FREQ=WEEKLY;INTERVAL=32767", "20250101T100000"},
        {"FREQ=DAILY", "20250301"},
        {"FREQ=WEEKLY;INTERVAL=3", "21000225"},
        // The first year after the reform, and the last years libical steps.
        {"FREQ=DAILY;INTERVAL=7", "15830101T000000"},
        {"FREQ=DAILY", "25821120T235959"},
        {"FREQ=WEEKLY", "25821224T100000"},
        {"FREQ=WEEKLY;COUNT=10", "25821231"},
    };
    for (const Case& c : cases) {
        const icalrecurrencetype rule = icalrecurrencetype_from_string(c.rule);
        const icaltimetype start = icaltime_from_string(c.start);
        const auto stepped = DayStepRule::of(rule, start);
        // Has to be an ASSERT, as the next line dereferences the result.
        ASSERT_TRUE(stepped) << c.rule << " from " << c.start;
        EXPECT_EQ(steppedInstances(*stepped), libicalInstances(rule, start)) << c.rule << " from " << c.start;
    }
}

TEST(DayStepRuleTest, LeavesOtherRulesAndStartsToLibical) {
    // Refused are other frequencies, BY parts, UNTIL and RSCALE, then starts that are no valid
    // time (30 February, hour 24, second 60) and starts in 1582 and 2583, just outside the years
    // stepped above.
    const Case cases[] = {
        {"FREQ=MONTHLY", "20250101T090000"},
        {"FREQ=HOURLY", "20250101T090000"},
        {"FREQ=WEEKLY;BYDAY=WE", "20250101T090000"},
        {"FREQ=DAILY;BYMONTH=1", "20250101T090000"},
        {"FREQ=DAILY;BYHOUR=9", "20250101T090000"},
        {"FREQ=DAILY;BYSETPOS=1", "20250101T090000"},
        {"FREQ=DAILY;UNTIL=20250201T000000Z", "20250101T090000"},
        {"RSCALE=GREGORIAN;FREQ=DAILY", "20250101T090000"},
        {"FREQ=DAILY", "20250230T090000"},
        {"FREQ=DAILY", "20250101T240000"},
        {"FREQ=DAILY", "20250101T235960"},
        {"FREQ=DAILY", "15821001T090000"},
        {"FREQ=DAILY", "25830101T090000"},
    };
    for (const Case& c : cases) {
        icalrecurrencetype rule = icalrecurrencetype_from_string(c.rule);
        EXPECT_FALSE(DayStepRule::of(rule, icaltime_from_string(c.start))) << c.rule << " from " << c.start;
        // The parsed calendar scale is the caller's to free.
        std::free(rule.rscale);
    }
}

} // namespace
