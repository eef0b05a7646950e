/*
 * Checks how a week of agenda days is built from event mirrors and joint events. The tests cover
 * turning accepted invitations into joint events, day boundaries across clock changes, the day
 * that lists an item, and the order within a day. Those that build a week go through one helper,
 * which passes _me as the current member, and then read the days by index or by item id. The
 * ordering and overlap rules are also checked directly, with small tables of pairs and intervals.
 */
#include "Tandri/Views/Calendar/WeekAgendaDay.h"

#include "CalendarEventSamples.h"
#include "CalendarViewFixture.h"
#include "Tandri/Calendar/DisplayMirrors.h"
#include "Tandri/Views/Calendar/JointEventsFromInvitations.h"

using platform::Date;
using platform::DateInterval;
using namespace tandri;
using namespace tandri::test_support;

namespace {

class WeekAgendaDayTest : public CalendarViewFixture {
protected:
    std::vector<WeekAgendaDay> week(Date date, const MirrorList& mirrors,
                                    const std::vector<JointScheduleEvent>& joint = {}) const {
        return WeekAgendaDay::makeWeek(date, mirrors, joint, "_me", *calendar);
    }
    // The day numbers (of the month) on which the item is listed.
    std::vector<int> daysListing(const std::vector<WeekAgendaDay>& days, const std::string& id) const {
        // An item listed twice adds its day twice, so comparing these numbers catches duplicates
        // as well as missing or misplaced items.
        std::vector<int> numbers;
        for (const auto& day : days)
            for (const auto& item : day.items)
                if (item.id == id)
                    numbers.push_back(calendar->components(day.date).day);
        return numbers;
    }
};

TEST_F(WeekAgendaDayTest, OnlyTheExactAcceptedStatusGivesAJointEvent) {
    struct Case {
        const char* status;
        bool archived;
        bool joint;
    };
    // The comparison is case-sensitive, so "Accepted" gives no joint event. Archiving makes no
    // difference: an accepted invitation still counts after archivedAt is set.
    const Case cases[] = {{"accepted", false, true},  {"accepted", true, true},  {"Accepted", false, false},
                          {"canceled", false, false}, {"pending", false, false}, {"declined", false, false},
                          {"", false, false}};
    for (const auto& c : cases) {
        auto invitation = sampleInvitation("inv", c.status, at(2026, 3, 10, 18), at(2026, 3, 10, 19));
        if (c.archived)
            invitation->archivedAt = at(2026, 3, 11);
        const auto events = fromAcceptedInvitations({invitation});
        EXPECT_EQ(events.size(), c.joint ? 1u : 0u) << c.status;
    }
    // The optional fields are filled in so that comparing the whole event shows that each one is
    // carried over. The title is not set here and comes from the sample.
    auto accepted = sampleInvitation("inv-1", "accepted", at(2026, 3, 10, 18), at(2026, 3, 10, 19));
    accepted->isAllDay = true;
    accepted->location = "Home";
    accepted->notes = "Bring wine";
    EXPECT_EQ(fromAcceptedInvitations({accepted}).front(),
              (JointScheduleEvent{"inv-1", "Dinner", "Kovalt", at(2026, 3, 10, 18), at(2026, 3, 10, 19), true,
                                  "Home", "Bring wine"}));
}

TEST_F(WeekAgendaDayTest, AWeekIsSevenDayStartsFromTheFirstWeekday) {
    struct Case {
        const char* name;
        Date date;
        Date firstDay;
        std::vector<double> hoursPerDay; // empty: all 24
    };
    // The week of 25 March ends on Sunday the 29th, when Berlin moves its clocks forward, so its
    // last day has 23 hours. The week of 21 October ends on Sunday the 25th, when they go back,
    // which gives 25.
    const Case cases[] = {
        // Sunday 15 March 2026 in a Monday-first calendar
        {"Monday-first week from a Sunday", at(2026, 3, 15, 12), at(2026, 3, 9), {}},
        {"23-hour day", at(2026, 3, 25), at(2026, 3, 23), {24, 24, 24, 24, 24, 24, 23}},
        {"25-hour day", at(2026, 10, 21), at(2026, 10, 19), {24, 24, 24, 24, 24, 24, 25}},
    };
    for (const auto& c : cases) {
        const auto days = week(c.date, {});
        // Stops the test on a wrong count, since the checks below index hoursPerDay by day and
        // call front().
        ASSERT_EQ(days.size(), 7u) << c.name;
        EXPECT_EQ(days.front().date, c.firstDay) << c.name;
        for (std::size_t i = 0; i < days.size(); ++i) {
            EXPECT_TRUE(days[i].items.empty()) << c.name;
            EXPECT_EQ(days[i].id, days[i].date) << c.name;
            EXPECT_EQ(calendar->components(days[i].date).hour, 0) << c.name << " day " << i;
            // The last day has no successor in the list, so its end is the next day start by
            // calendar arithmetic. Adding a fixed 24 hours would miss the very change tested: on
            // 29 March the expected difference is 23 * 3600 = 82800 seconds.
            const Date next = i + 1 < days.size() ? days[i + 1].date : calendar->addingDays(1, days[i].date);
            const double hours = c.hoursPerDay.empty() ? 24 : c.hoursPerDay[i];
            EXPECT_EQ(next.timeIntervalSince(days[i].date), hours * 3600) << c.name << " day " << i;
        }
    }
}

// A mirror is listed once, on the day it starts, however far it runs. Monday 23:00 to 01:00
// appears on the 9th alone, and a mirror that starts on Sunday the 8th appears nowhere in this
// week, even though it lasts into Tuesday.
TEST_F(WeekAgendaDayTest, OnlyTheStartDecidesTheDayOfAMirror) {
    struct Case {
        const char* name;
        std::shared_ptr<EventMirror> mirror;
        std::vector<int> days;
    };
    // Its start lies inside the week, so only deletedAt can keep it off the list.
    auto deleted = sampleMirror("deleted", "_me", at(2026, 3, 11, 9), at(2026, 3, 11, 10));
    deleted->deletedAt = at(2026, 3, 11, 8);
    const Case cases[] = {
        {"all-day Tuesday",
         sampleMirror("allday", "_me", at(2026, 3, 10), at(2026, 3, 11), "Off", true),
         {10}},
        {"Monday 23:00-01:00", sampleMirror("late", "_me", at(2026, 3, 9, 23), at(2026, 3, 10, 1)), {9}},
        {"pre-week mirror running in",
         sampleMirror("early", "_me", at(2026, 3, 8, 20), at(2026, 3, 10, 9)),
         {}},
        {"deleted", deleted, {}},
        {"starts at the next week's first instant",
         sampleMirror("next", "_me", at(2026, 3, 16), at(2026, 3, 16, 1)),
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(daysListing(week(at(2026, 3, 11), {c.mirror}), c.mirror->id), c.days) << c.name;
}

// Any member id other than the current one gives the partner kind, as "partner" and "_someone"
// both show; the id itself is not matched against a known partner.
TEST_F(WeekAgendaDayTest, ItemsCarryTheirKindAndSource) {
    const auto mine = sampleMirror("m", "_me", at(2026, 3, 11, 9), at(2026, 3, 11, 10), "Gym");
    const auto partner = sampleMirror("p", "partner", at(2026, 3, 11, 11), at(2026, 3, 11, 12), "Work");
    const auto third = sampleMirror("t", "_someone", at(2026, 3, 11, 13), at(2026, 3, 11, 14), "Call");
    const auto days = week(at(2026, 3, 11), {mine, partner, third},
                           {sampleJoint("j", at(2026, 3, 11, 18), at(2026, 3, 11, 19))});
    // Index 2 is Wednesday 11 March, counted from Monday the 9th at index 0.
    const auto& items = days[2].items;
    ASSERT_EQ(items.size(), 4u);
    // The last field repeats the id of the mirror behind the item. The joint item below has no
    // mirror and leaves that field empty, though its own id is set.
    EXPECT_EQ(items[0],
              (WeekAgendaItem{"m", "Gym", at(2026, 3, 11, 9), at(2026, 3, 11, 10), false, std::nullopt,
                              std::nullopt, "Home", "#3366FF", WeekAgendaItemKind::currentMember, "m"}));
    EXPECT_EQ(items[1].kind, WeekAgendaItemKind::partner);
    EXPECT_EQ(items[2].kind, WeekAgendaItemKind::partner);
    EXPECT_EQ(items[3],
              (WeekAgendaItem{"j", "Dinner", at(2026, 3, 11, 18), at(2026, 3, 11, 19), false, std::nullopt,
                              std::nullopt, "Kovalt", "#FF2D55", WeekAgendaItemKind::joint, std::nullopt}));
}

TEST_F(WeekAgendaDayTest, AgendaOrderPutsAllDayFirstThenStartThenTitle) {
    const Date nine = at(2026, 3, 11, 9);
    // The input order differs from the expected one, so the result depends on sorting. Five items
    // share the 9:00 start, which leaves their titles to decide.
    const auto days = week(at(2026, 3, 11),
                           {sampleMirror("zoo", "_me", nine, nine, "zoo"),
                            sampleMirror("apple", "_me", nine, nine, "apple"),
                            sampleMirror("Zed", "_me", nine, nine, "Zed"),
                            sampleMirror("midnight", "_me", at(2026, 3, 11), at(2026, 3, 11, 1), "a"),
                            sampleMirror("allday", "_me", at(2026, 3, 11), at(2026, 3, 12), "z", true),
                            sampleMirror("same", "_me", nine, at(2026, 3, 11, 10), "Dinner")},
                           {sampleJoint("joint", nine, at(2026, 3, 11, 10), "Dinner")});
    std::vector<std::string> ids;
    for (const auto& item : days[2].items)
        ids.push_back(item.id);
    // The all-day item leads despite its title "z", then comes the one at midnight. At 9:00 the
    // titles run Dinner, Zed, apple, zoo, since capitals have lower code points than small
    // letters. The two called Dinner tie, and the mirror stays ahead of the joint event.
    EXPECT_EQ(ids, (std::vector<std::string>{"allday", "midnight", "same", "joint", "Zed", "apple", "zoo"}));
}

TEST_F(WeekAgendaDayTest, SortsBeforeComparesCanonicalTitlesByCodePoint) {
    // With the defaults, two items differ in title alone, so a case sets the all-day flag or the
    // start only when that is what it tests.
    const auto item = [](std::string title, bool allDay = false, double start = 0) {
        WeekAgendaItem value;
        value.title = std::move(title);
        value.isAllDay = allDay;
        value.startDate = Date{start};
        return value;
    };
    struct Case {
        WeekAgendaItem a, b;
        bool aFirst, bFirst;
    };
    // Small a is code point 97 and capital B is 66, so Banana precedes apple. The e with a
    // separate accent would precede f if compared raw, but it equals the single character U+00E9,
    // which is 233 and follows f at 102.
    const Case cases[] = {
        {item("b", true), item("a"), true, false},
        {item("a", false, 10), item("a", false, 5), false, true},
        {item("Banana"), item("apple"), true, false},
        {item("same"), item("same"), false, false},
        {item("e\u0301"), item("\u00e9"), false, false}, // canonically equal
        {item("\u00e9"), item("f"), false, true},
    };
    for (const auto& c : cases) {
        // Each pair is compared both ways. Equal items must give false twice, because a standard
        // sort needs a strict ordering and may misbehave if two items each claim to come first.
        EXPECT_EQ(WeekAgendaItem::sortsBefore(c.a, c.b), c.aFirst) << c.a.title << " " << c.b.title;
        EXPECT_EQ(WeekAgendaItem::sortsBefore(c.b, c.a), c.bFirst) << c.b.title << " " << c.a.title;
    }
}

TEST_F(WeekAgendaDayTest, EventIntersectsVisibleInterval) {
    // The visible interval runs from 10:00 to 10:00 the next day, so its edges are not midnights
    // and the result cannot come from comparing calendar days.
    const DateInterval day{at(2026, 3, 11, 10), at(2026, 3, 12, 10)};
    struct Case {
        const char* name;
        DateInterval event;
        bool intersects;
    };
    // The start of the visible interval is included and its end is not, which is why a zero-length
    // event counts at 10:00 on the 11th but not at 10:00 on the 12th. The inverted event is read
    // as 9:00 to 11:00 and so overlaps from 10:00 to 11:00.
    const Case cases[] = {
        {"ends at the visible start", {at(2026, 3, 11, 9), at(2026, 3, 11, 10)}, false},
        {"zero length at the visible end", {at(2026, 3, 12, 10), at(2026, 3, 12, 10)}, false},
        {"zero length at the visible start", {at(2026, 3, 11, 10), at(2026, 3, 11, 10)}, true},
        {"starts at the visible end", {at(2026, 3, 12, 10), at(2026, 3, 12, 11)}, false},
        {"runs into the interval", {at(2026, 3, 11, 9), at(2026, 3, 11, 11)}, true},
        {"inverted, taken earlier to later", {at(2026, 3, 11, 11), at(2026, 3, 11, 9)}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eventIntersectsVisibleInterval(c.event, day), c.intersects) << c.name;
}

} // namespace
