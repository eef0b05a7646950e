/*
 * Checks the texts a calendar event shows for its time. The first test runs a table of cases
 * through formatEventDateRange in English and in Chinese. The second sends one event, once as a
 * mirror and once as a joint event, through the two short range formatters and expects the same
 * text from both. Dates are built as Berlin wall-clock times, so the expected hours hold whatever
 * zone the machine runs in.
 */
#include "Tandri/Calendar/EventTimeTexts.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

// This looks the zone up itself because berlinZone is declared below it: globals of one file are
// initialised in order of declaration, so berlinZone does not exist yet here.
const platform::Calendar berlin(*platform::TimeZone::named("Europe/Berlin"));
const platform::TimeZone berlinZone = *platform::TimeZone::named("Europe/Berlin");

// The year is fixed, and the weekdays in the expected texts depend on it: 5 March 2025 is a
// Wednesday. Left-out hours mean midnight, which the all-day cases use as their bounds.
platform::Date berlinTime(int month, int day, int hour = 0, int minute = 0) {
    return *berlin.date(platform::DateComponents{2025, month, day, hour, minute});
}

// ICU puts a narrow no-break space before the day period.
#define NNBSP "\u202F"

TEST(EventTimeTextsTest, EventDateRangeInBothLanguages) {
    struct Case {
        const char* name;
        platform::Date start;
        platform::Date end;
        bool isAllDay;
        std::string english;
        std::string chinese;
    };
    // An all-day end is exclusive: 5 March to 8 March reads as 5 to 7 March. An end equal to the
    // start still gives that one day instead of stepping back to 4 March.
    const Case cases[] = {
        {"all-day, one day", berlinTime(3, 5), berlinTime(3, 6), true, "Wed, Mar 5 \u00B7 All day",
         "3月5日周三 \u00B7 全天"},
        {"all-day, three days", berlinTime(3, 5), berlinTime(3, 8), true,
         "Wed, Mar 5 \u2013 Fri, Mar 7 \u00B7 All day", "3月5日周三 \u2013 3月7日周五 \u00B7 全天"},
        {"all-day, end equals start", berlinTime(3, 5), berlinTime(3, 5), true, "Wed, Mar 5 \u00B7 All day",
         "3月5日周三 \u00B7 全天"},
        {"timed, one day", berlinTime(3, 5, 9, 30), berlinTime(3, 5, 17), false,
         "Wed, Mar 5 \u00B7 9:30" NNBSP "AM \u2013 5:00" NNBSP "PM", "3月5日周三 \u00B7 09:30 \u2013 17:00"},
        {"timed, over midnight", berlinTime(3, 5, 23), berlinTime(3, 6, 1), false,
         "Wed, Mar 5 11:00" NNBSP "PM \u2013 Thu, Mar 6 1:00" NNBSP "AM",
         "3月5日周三 23:00 \u2013 3月6日周四 01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatEventDateRange(c.start, c.end, c.isAllDay, false, "en_US", berlin), c.english);
        EXPECT_EQ(formatEventDateRange(c.start, c.end, c.isAllDay, true, "zh_Hans", berlin), c.chinese);
    }
}

TEST(EventTimeTextsTest, ShortTimeRangesFollowTheDeviceTheAllDayWordTheAppLanguage) {
    EventMirror mirror;
    mirror.startDate = berlinTime(3, 5, 9, 30);
    mirror.endDate = berlinTime(3, 5, 17);
    const JointScheduleEvent joint{"inv-1",        "Dinner", "Kovalt", mirror.startDate,
                                   mirror.endDate, false,    {},       {}};
    // The locale stays en_US while the language flag flips, so a timed range that followed the
    // flag would fail in one of the two passes.
    for (const bool chinese : {false, true}) {
        SCOPED_TRACE(chinese);
        EXPECT_EQ(formatMirrorTimeRange(mirror, chinese, "en_US", berlinZone),
                  "9:30" NNBSP "AM - 5:00" NNBSP "PM");
        EXPECT_EQ(formatJointEventTimeRange(joint, chinese, "en_US", berlinZone),
                  "9:30" NNBSP "AM - 5:00" NNBSP "PM");
    }
    EXPECT_EQ(formatMirrorTimeRange(mirror, false, "de_DE", berlinZone), "09:30 - 17:00");
    // Berlin is one hour ahead of GMT in early March, so 09:30 there reads 08:30 here.
    EXPECT_EQ(formatMirrorTimeRange(mirror, false, "de_DE", platform::TimeZone::gmt()), "08:30 - 16:00");

    mirror.isAllDay = true;
    // Locale and flag now disagree on purpose: the word must come from the flag.
    EXPECT_EQ(formatMirrorTimeRange(mirror, false, "zh_Hans", berlinZone), "All day");
    EXPECT_EQ(formatMirrorTimeRange(mirror, true, "en_US", berlinZone), "全天");
    const JointScheduleEvent allDay{"inv-2",        "Trip", "Kovalt", mirror.startDate,
                                    mirror.endDate, true,   {},       {}};
    EXPECT_EQ(formatJointEventTimeRange(allDay, false, "en_US", berlinZone), "All day");
    EXPECT_EQ(formatJointEventTimeRange(allDay, true, "en_US", berlinZone), "全天");
}

} // namespace
} // namespace tandri
