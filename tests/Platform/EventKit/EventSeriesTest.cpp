/*
 * Checks how EventSeries turns iCalendar text into occurrences: zones, summer time, the end of a
 * rule and moved occurrences. expand takes the whole path for one text: it parses the document,
 * reads a series with a resolver for the device's zone, asks for the occurrences in a range and
 * splits them into starts and ends. Expected times are in UTC, so the offset of the zone shows in
 * each of them. The last test keeps one series over several queries instead, because it is about
 * what an earlier expansion leaves behind.
 */
#include "Platform/EventKit/EventSeries.h"

#include "EventKitTestSupport.h"

#include <gtest/gtest.h>

using namespace platform::eventkit;
using namespace eventkit_test;

namespace {

// Joins the lines as they are, so eventLines has to bring its own components and close each line
// with CRLF.
std::string calendarWith(const std::string& eventLines) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + eventLines + "END:VCALENDAR\r\n";
}

// The lists run in step: starts[i] and ends[i] belong to the same occurrence.
struct Expanded {
    std::vector<Date> starts;
    std::vector<Date> ends;
};

Expanded expand(const std::string& text, Date from, Date to,
                const std::string& deviceZone = "Europe/Berlin") {
    const auto document = ICalendarDocument::parse(text);
    EXPECT_TRUE(document);
    // The device's zone decides what floating times and whole days mean as instants.
    TimeZoneResolver zones(*platform::TimeZone::named(deviceZone));
    std::vector<std::string> problems;
    const auto series = EventSeries::read(*document, zones, problems);
    EXPECT_TRUE(series);
    Expanded expanded;
    const auto expansion = series->occurrences(from, to);
    for (const SeriesOccurrence& occurrence : expansion.occurrences) {
        expanded.starts.push_back(occurrence.start);
        expanded.ends.push_back(occurrence.end);
    }
    return expanded;
}

TEST(EventSeriesTest, WallClockTimesAcrossSummerTimeChanges) {
    // 02:30 does not exist on 30 March in Berlin and comes twice on 26 October.
    const auto spring =
        expand(calendarWith("BEGIN:VEVENT\r\nUID:a\r\nDTSTART;TZID=Europe/Berlin:20250329T023000\r\n"
                            "DURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=3\r\nEND:VEVENT\r\n"),
               utc(2025, 3, 1), utc(2025, 4, 1));
    // On 29 March Berlin is at UTC+1, so 02:30 is 01:30 UTC. The missing 02:30 of 30 March is read
    // with that same offset and gives 01:30 UTC, which the clock shows as 03:30. On 31 March the
    // offset is +2, hence 00:30 UTC.
    EXPECT_EQ(spring.starts,
              (std::vector<Date>{utc(2025, 3, 29, 1, 30), utc(2025, 3, 30, 1, 30), utc(2025, 3, 31, 0, 30)}));
    EXPECT_EQ(spring.ends[0], utc(2025, 3, 29, 2, 30));
    const auto autumn =
        expand(calendarWith("BEGIN:VEVENT\r\nUID:b\r\nDTSTART;TZID=Europe/Berlin:20251026T023000\r\n"
                            "END:VEVENT\r\n"),
               utc(2025, 10, 1), utc(2025, 11, 1));
    // 02:30 comes first at UTC+2, which is 00:30 UTC, and an hour later at UTC+1, which would be
    // 01:30 UTC.
    EXPECT_EQ(autumn.starts, std::vector<Date>{utc(2025, 10, 26, 0, 30)}) << "the first of the two";
}

TEST(EventSeriesTest, UntilIncludesItsInstantAndAnUntilDateItsDay) {
    // The rules run daily from 3 March. An UNTIL at 09:00 on the 5th keeps that day, one second
    // earlier leaves the 3rd and 4th. In the last case UNTIL is a bare date although the start has
    // a time, and 09:00 on the 5th still counts.
    struct Case {
        const char* lines;
        std::size_t count;
    } cases[] = {
        {"DTSTART:20250303T090000Z\r\nRRULE:FREQ=DAILY;UNTIL=20250305T090000Z\r\n", 3},
        {"DTSTART:20250303T090000Z\r\nRRULE:FREQ=DAILY;UNTIL=20250305T085959Z\r\n", 2},
        // A floating series ends by the wall clock of the device's zone.
        {"DTSTART:20250303T090000\r\nRRULE:FREQ=DAILY;UNTIL=20250305T090000\r\n", 3},
        {"DTSTART;VALUE=DATE:20250303\r\nRRULE:FREQ=DAILY;UNTIL=20250305\r\n", 3},
        {"DTSTART;TZID=Europe/Berlin:20250303T090000\r\nRRULE:FREQ=DAILY;UNTIL=20250305\r\n", 3},
    };
    for (const Case& c : cases) {
        const auto expanded =
            expand(calendarWith(std::string("BEGIN:VEVENT\r\nUID:u\r\n") + c.lines + "END:VEVENT\r\n"),
                   utc(2025, 3, 1), utc(2025, 4, 1));
        EXPECT_EQ(expanded.starts.size(), c.count) << c.lines;
    }
}

TEST(EventSeriesTest, FloatingAndAllDayEventsFollowTheDevicesZone) {
    const std::string text =
        calendarWith("BEGIN:VEVENT\r\nUID:f\r\nDTSTART:20250305T180000\r\n"
                     "DTEND:20250305T190000\r\nEND:VEVENT\r\n"
                     "BEGIN:VEVENT\r\nUID:g\r\nDTSTART;VALUE=DATE:20250306\r\nEND:VEVENT\r\n");
    // 18:00 is 17:00 UTC in Berlin and, below, 09:00 UTC in Tokyo. The all-day event has a UID of
    // its own and appears in neither result: the series read here covers the first UID.
    EXPECT_EQ(expand(text, utc(2025, 3, 1), utc(2025, 4, 1), "Europe/Berlin").starts,
              std::vector<Date>{utc(2025, 3, 5, 17)});
    EXPECT_EQ(expand(text, utc(2025, 3, 1), utc(2025, 4, 1), "Asia/Tokyo").starts,
              std::vector<Date>{utc(2025, 3, 5, 9)});
    const auto allDay =
        expand(calendarWith("BEGIN:VEVENT\r\nUID:g\r\nDTSTART;VALUE=DATE:20250306\r\nEND:VEVENT\r\n"),
               utc(2025, 3, 1), utc(2025, 4, 1), "America/Los_Angeles");
    // Midnight in Los Angeles is 08:00 UTC on these days, before its summer time begins.
    EXPECT_EQ(allDay.starts, std::vector<Date>{utc(2025, 3, 6, 8)});
    EXPECT_EQ(allDay.ends, std::vector<Date>{utc(2025, 3, 7, 8)}) << "one day without DTEND";
}

TEST(EventSeriesTest, AMovedOccurrenceIsFoundWhereItWentNotWhereItWas) {
    // Ten weekly occurrences from 3 March end on 5 May. The second component moves that last one
    // to 20 March, weeks ahead of its place.
    const std::string text =
        calendarWith("BEGIN:VEVENT\r\nUID:m\r\nDTSTART:20250303T090000Z\r\nDTEND:20250303T100000Z\r\n"
                     "RRULE:FREQ=WEEKLY;COUNT=10\r\nEND:VEVENT\r\n"
                     "BEGIN:VEVENT\r\nUID:m\r\nRECURRENCE-ID:20250505T090000Z\r\nDTSTART:20250320T090000Z\r\n"
                     "DTEND:20250320T100000Z\r\nEND:VEVENT\r\n");
    const auto march = expand(text, utc(2025, 3, 15), utc(2025, 3, 25));
    // The rule itself gives 17 and 24 March within the range; the moved occurrence has to be
    // sorted in between them.
    EXPECT_EQ(march.starts,
              (std::vector<Date>{utc(2025, 3, 17, 9), utc(2025, 3, 20, 9), utc(2025, 3, 24, 9)}));
    // 5 May was the one occurrence the rule had in this range, so nothing may be left.
    const auto may = expand(text, utc(2025, 5, 1), utc(2025, 5, 10));
    EXPECT_TRUE(may.starts.empty());
}

TEST(EventSeriesTest, EveryExpansionOfOneSeriesStepsItsRulesFromTheStart) {
    // Reading checks each rule with an iterator the first expansion goes on to step.
    const auto document = ICalendarDocument::parse(calendarWith(
        "BEGIN:VEVENT\r\nUID:r\r\nDTSTART:20250303T090000Z\r\nDURATION:PT1H\r\n"
        "RRULE:FREQ=WEEKLY;COUNT=3\r\nRRULE:FREQ=MONTHLY;COUNT=2;BYMONTHDAY=20\r\nEND:VEVENT\r\n"));
    ASSERT_TRUE(document);
    TimeZoneResolver zones(*platform::TimeZone::named("Europe/Berlin"));
    std::vector<std::string> problems;
    auto series = EventSeries::read(*document, zones, problems);
    ASSERT_TRUE(series);
    const auto startsOf = [&](Date from, Date to) {
        std::vector<Date> starts;
        for (const SeriesOccurrence& occurrence : series->occurrences(from, to).occurrences)
            starts.push_back(occurrence.start);
        return starts;
    };
    // The weekly rule gives 3, 10 and 17 March, the monthly one 20 March and 20 April; the results
    // come merged in order of time.
    const std::vector<Date> all{utc(2025, 3, 3, 9), utc(2025, 3, 10, 9), utc(2025, 3, 17, 9),
                                utc(2025, 3, 20, 9), utc(2025, 4, 20, 9)};
    // The short range comes first on purpose: it ends partway through the weekly rule. If the next
    // query went on from there instead of from the start, it would miss the first occurrences.
    EXPECT_EQ(startsOf(utc(2025, 3, 1), utc(2025, 3, 12)), std::vector<Date>(all.begin(), all.begin() + 2));
    EXPECT_EQ(startsOf(utc(2025, 3, 1), utc(2025, 5, 1)), all);
    // Rules count from 0, so this is the monthly one, and of its two instances 20 March alone lies
    // before 1 April.
    EXPECT_EQ(series->ruleReach(1, utc(2025, 4, 1)).instancesBefore, 1);
    // From here on the series has to expand from what it keeps itself.
    series->forgetDocument();
    EXPECT_EQ(startsOf(utc(2025, 3, 1), utc(2025, 5, 1)), all) << "once the document is let go";
}

} // namespace
