/*
 * Drives the launch arguments that seed, move, delete and list calendar events, and compares the
 * console lines they write with what the event store then holds. The first two tests call the
 * argument parsing directly; the others send whole argument lists through the rig's run(), which
 * returns the lines. A row that fails writes its own failure line and leaves the remaining rows to
 * run. Titles act as the key throughout, so seeding a title again replaces or moves what is there
 * instead of adding to it.
 */
#include "Tandri/Probes/CalendarEventProbes.h"

#include "Platform/EventKit/EventStoreError.h"
#include "Platform/EventKit/InMemoryEventStore.h"
#include "tests/Platform/EventKit/EventKitTestSupport.h"
#include "tests/Tandri/Probes/ProbeRig.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tandri {
namespace {

namespace eventkit = platform::eventkit;
using Arguments = std::vector<std::string>;
using eventkit_test::utc;
using Lines = std::vector<std::string>;

// The value is trimmed, must carry a zone and must name a real day. 15:30 at +05:30 is 10:00 UTC,
// while fractional seconds, a missing zone and 30 February all give no date.
TEST(CalendarEventProbesTest, ALaunchDateIsAnInternetDateTimeWithItsZone) {
    const struct {
        std::string value;
        std::optional<platform::Date> date;
    } cases[] = {
        {"2025-03-02T10:00:00Z", utc(2025, 3, 2, 10)},
        {" 2025-03-02T15:30:00+05:30 ", utc(2025, 3, 2, 10)},
        {"2025-03-02T10:00:00.250Z", std::nullopt},
        {"2025-03-02T10:00:00", std::nullopt},
        {"2025-02-30T10:00:00Z", std::nullopt},
        {"", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            launchArgumentDate("-KovaltSeedCalendarEventStart", {"-KovaltSeedCalendarEventStart", c.value}),
            c.date)
            << c.value;
    // Without the argument there is no date either, so callers cannot tell an absent value from a
    // malformed one.
    EXPECT_EQ(launchArgumentDate("-KovaltSeedCalendarEventStart", {}), std::nullopt);
}

TEST(CalendarEventProbesTest, TheSeedDraftTakesBothGivenTimesOnlyWhenTheEndIsLater) {
    const platform::Date now = utc(2025, 3, 1, 9);
    // The fallback event runs from 15 to 45 minutes after now: with now at 09:00 that is 09:15 to
    // 09:45.
    const platform::Date defaultStart = now.addingSeconds(900), defaultEnd = now.addingSeconds(2700);
    const struct {
        Arguments arguments;
        std::string title;
        platform::Date start, end;
    } cases[] = {
        {{}, "Kovalt E2E Smoke Test", defaultStart, defaultEnd},
        {{"-KovaltSeedCalendarEventTitle", "  ", "-KovaltSeedCalendarEventStart", "2025-03-02T10:00:00Z",
          "-KovaltSeedCalendarEventEnd", "2025-03-02T11:00:00Z"},
         "Kovalt E2E Smoke Test",
         utc(2025, 3, 2, 10),
         utc(2025, 3, 2, 11)},
        {{"-KovaltSeedCalendarEventTitle", " Run ", "-KovaltSeedCalendarEventStart", "2025-03-02T10:00:00Z"},
         "Run",
         defaultStart,
         defaultEnd},
        {{"-KovaltSeedCalendarEventStart", "2025-03-02T10:00:00Z", "-KovaltSeedCalendarEventEnd",
          "2025-03-02T10:00:00Z"},
         "Kovalt E2E Smoke Test",
         defaultStart,
         defaultEnd},
        {{"-KovaltSeedCalendarEventStart", "2025-03-02T10:00:00Z", "-KovaltSeedCalendarEventEnd",
          "2025-03-02T09:00:00Z"},
         "Kovalt E2E Smoke Test",
         defaultStart,
         defaultEnd},
        {{"-KovaltSeedCalendarEventStart", "2025-03-02T10:00", "-KovaltSeedCalendarEventEnd",
          "2025-03-02T11:00:00Z"},
         "Kovalt E2E Smoke Test",
         defaultStart,
         defaultEnd},
    };
    // The two times are taken as a pair. A missing, malformed, equal or earlier end discards a
    // valid start as well, since mixing a given start with a default end could yield a reversed
    // event. The title is judged separately: blank falls back to the default, " Run " is trimmed.
    for (const auto& c : cases) {
        const LocalCalendarEventDraft draft = probeSeedEventDraft(c.arguments, now);
        EXPECT_EQ(draft, (LocalCalendarEventDraft{c.title, c.start, c.end, false, std::nullopt,
                                                  "Created by Kovalt simulator validation."}))
            << c.arguments.size();
    }
}

// Joins the test framework's fixture to the probe rig, so each test starts with its own event
// store, clock and console.
struct CalendarEventProbesRigTest : ::testing::Test, test_support::ProbeRig {
    // Reads events back through the same calendar access that the probes use, relative to the
    // rig's clock; a recurring event comes back as one entry per occurrence.
    std::vector<eventkit::Event> appEvents(const std::string& title) {
        return calendarAccess->eventsTitled(title, clock->now());
    }
    void seedWalkSeries() { seedDailySeries(*calendarAccess, "Walk", clock->now()); }
};

TEST_F(CalendarEventProbesRigTest, SeedingAgainReusesTheEventOfItsTitleAndMovesItToTheNewTimes) {
    const Arguments at10{"-KovaltSeedCalendarEvent", "-KovaltSeedCalendarEventStart", "2025-03-02T10:00:00Z",
                         "-KovaltSeedCalendarEventEnd", "2025-03-02T11:00:00Z"};
    // The line holds the event's identifier, so equal lines from later runs prove that the same
    // event was reused.
    const Lines first = run(at10);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(run(at10), first);
    const Lines moved = run({"-KovaltSeedCalendarEvent", "-KovaltSeedCalendarEventStart",
                             "2025-03-02T20:00:00Z", "-KovaltSeedCalendarEventEnd", "2025-03-02T21:00:00Z"});
    EXPECT_EQ(moved, first);
    // One event under the title, at 20:00 rather than 10:00, shows that the last run moved the
    // existing event and did not add a second.
    const auto events = appEvents("Kovalt E2E Smoke Test");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(first.front(), "Kovalt seeded calendar event: " + events.front().eventIdentifier);
    EXPECT_EQ(events.front().startDate, utc(2025, 3, 2, 20));
    EXPECT_EQ(events.front().notes, "Created by Kovalt simulator validation.");
}

TEST_F(CalendarEventProbesRigTest, AStoreFailureEndsOnlyItsOwnRowWithItsFailureLine) {
    seedWalkSeries();
    // A separate "Run" event gives the dump row something to list that none of the failing rows
    // touches.
    eventStore->saveEvent(eventkit_test::newEvent(calendarAccess->ensureAppCalendar(), "Run",
                                                  clock->now().addingSeconds(3600),
                                                  clock->now().addingSeconds(7200)),
                          eventkit::Span::thisEvent);
    // Every failing row ends its line with the error's own text, so the expected suffix is built
    // from the same error that is injected below.
    const std::string refused = eventkit::EventStoreError(eventkit::EventStoreErrorCode::writeFailed).what();
    const struct {
        Arguments arguments;
        eventkit::StoreOperation failing;
        std::string line;
    } cases[] = {
        {{"-KovaltSeedCalendarEvent"},
         eventkit::StoreOperation::saveEvent,
         "Kovalt failed to seed calendar event: " + refused},
        {{"-KovaltMoveCalendarEventTitled", "Walk"},
         eventkit::StoreOperation::saveEvent,
         "KovaltDiag moveCalendarEvent failed: " + refused},
        {{"-KovaltDeleteCalendarEventTitled", "Walk"},
         eventkit::StoreOperation::removeEvent,
         "KovaltDiag deleteCalendarEvent failed: " + refused},
        {{"-KovaltSeedDailySeriesTitled", "Walk"},
         eventkit::StoreOperation::removeEvent,
         "KovaltDiag seedDailySeries failed: " + refused},
        {{"-KovaltMoveSeriesTitled", "Walk"},
         eventkit::StoreOperation::saveEvent,
         "KovaltDiag moveSeries failed: " + refused},
        {{"-KovaltDeleteSeriesTitled", "Walk"},
         eventkit::StoreOperation::removeEvent,
         "KovaltDiag deleteSeries failed: " + refused},
    };
    // The cases share one store and run in turn, so each depends on the earlier failures having
    // changed nothing. The daily series case fails on a removal, which shows that seeding again
    // clears the old series first; when that removal fails, no second series is added.
    for (const auto& c : cases) {
        eventStore->failNext(c.failing,
                             eventkit::EventStoreError(eventkit::EventStoreErrorCode::writeFailed));
        Arguments arguments = c.arguments;
        // A dump request follows each failing one, to show that a failure does not stop the other
        // rows.
        arguments.insert(arguments.end(), {"-KovaltDumpEventIdentifiers", "Run"});
        const Lines lines = run(arguments);
        ASSERT_EQ(lines.size(), 3u) << c.line;
        const bool dumpFirst = lines.front().starts_with("KovaltDiag dump");
        EXPECT_EQ(lines[dumpFirst ? 2 : 0], c.line);
        EXPECT_EQ(lines[dumpFirst ? 0 : 1], "KovaltDiag dumpEventIdentifiers prefix=Run count=1") << c.line;
    }
    EXPECT_EQ(appEvents("Walk").size(), 5u) << "every failure left the series as it was";
}

TEST_F(CalendarEventProbesRigTest, WithoutAWritableSourceTheSeedWritesWhyAndTheNextRowsStillRun) {
    // The first seed has to create the app's calendar before it can save an event, so a failure
    // there already ends the row, and the dump then counts no events.
    eventStore->failNext(eventkit::StoreOperation::saveCalendar,
                         eventkit::EventStoreError(eventkit::EventStoreErrorCode::writeFailed));
    const Lines lines = run({"-KovaltSeedCalendarEvent", "-KovaltDumpEventIdentifiers", "Kovalt"});
    EXPECT_EQ(
        lines,
        (Lines{"Kovalt failed to seed calendar event: " +
                   std::string(eventkit::EventStoreError(eventkit::EventStoreErrorCode::writeFailed).what()),
               "KovaltDiag dumpEventIdentifiers prefix=Kovalt count=0"}));
}

TEST_F(CalendarEventProbesRigTest, MovingMovesEachMatchAnHourMoreAndDeletingCountsWhatItRemoved) {
    // The series has five occurrences, the first one 900 seconds after now.
    seedWalkSeries();
    EXPECT_EQ(run({"-KovaltMoveCalendarEventTitled", "Walk"}),
              Lines{"KovaltDiag moveCalendarEvent succeeded title=Walk count=5"});
    run({"-KovaltMoveCalendarEventTitled", "Walk"});
    // Two runs move the first occurrence by 3600 seconds each, so it starts 900 + 7200 seconds
    // after now. Moves add up, unlike seeding, which sets fixed times.
    EXPECT_EQ(appEvents("Walk").front().startDate, clock->now().addingSeconds(900 + 7200));
    // Titles are matched with their letter case, so "walk" finds nothing; that is still reported
    // as a success, with a count of 0.
    EXPECT_EQ(run({"-KovaltDeleteCalendarEventTitled", "walk"}),
              Lines{"KovaltDiag deleteCalendarEvent succeeded title=walk count=0"});
    EXPECT_EQ(run({"-KovaltDeleteCalendarEventTitled", "Walk"}),
              Lines{"KovaltDiag deleteCalendarEvent succeeded title=Walk count=5"});
    EXPECT_TRUE(appEvents("Walk").empty());
}

TEST_F(CalendarEventProbesRigTest, MovingASeriesOccurrenceShowsTheOccurrencesBeforeAndAfter) {
    // Giving the argument twice still seeds the first title.
    run({"-KovaltSeedDailySeriesTitled", "Walk", "-KovaltSeedDailySeriesTitled", "Run"});
    EXPECT_EQ(appEvents("Walk").size(), 5u);
    run({"-KovaltSeedDailySeriesTitled", "Walk"});
    const auto before = appEvents("Walk");
    ASSERT_EQ(before.size(), 5u) << "seeding again leaves one series";
    // Occurrences are numbered from 0, so with five of them the last is 4. Asking for 5 fails
    // before anything is saved, and the series stays equal to its earlier state.
    EXPECT_EQ(run({"-KovaltMoveSeriesTitled", "Walk", "-KovaltMoveSeriesFromOccurrence", "5"}),
              Lines{"KovaltDiag moveSeries failed: no occurrence 5 titled 'Walk'"});
    EXPECT_EQ(appEvents("Walk"), before);

    // Without an occurrence argument the move begins at number 2, the third one. It goes an hour
    // later while number 1 stays where it was.
    const Lines lines = run({"-KovaltMoveSeriesTitled", "Walk"});
    const auto after = appEvents("Walk");
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[2].startDate, before[2].startDate.addingSeconds(3600));
    EXPECT_EQ(after[1].startDate, before[1].startDate);
    // Joins the entries with single spaces, as the probe does inside its brackets. The entries
    // come from the shared describing function, so this test checks which events are listed, not
    // how each one is written.
    const auto entries = [](const std::vector<eventkit::Event>& events) {
        std::string text;
        for (const std::string& entry : describeEventOccurrences(events))
            text += (text.empty() ? "" : " ") + entry;
        return text;
    };
    EXPECT_EQ(lines, Lines{"KovaltDiag moveSeries succeeded title=Walk from=2 before=[" + entries(before) +
                           "] after=[" + entries(after) + "]"});
}

TEST_F(CalendarEventProbesRigTest, DeletingSeriesStopsAfterTwentyRemovals) {
    // Makes 21 separate weekly series of two occurrences each, one more series than the limit on
    // removals.
    for (int i = 0; i < 21; ++i) {
        eventkit::Event event = eventkit_test::newEvent(calendarAccess->ensureAppCalendar(), "Walk",
                                                        clock->now().addingSeconds(3600 * (i + 1)),
                                                        clock->now().addingSeconds(3600 * (i + 1) + 600));
        event.recurrenceRules = {
            eventkit::RecurrenceRule::every(eventkit::RecurrenceFrequency::weekly, 1, 2)};
        eventStore->saveEvent(event, eventkit::Span::futureEvents);
    }
    EXPECT_EQ(run({"-KovaltDeleteSeriesTitled", "Walk"}),
              Lines{"KovaltDiag deleteSeries succeeded title=Walk count=20"});
    // One removal takes a whole series: 20 removals clear 40 of the 42 occurrences and leave the
    // two of the last series.
    EXPECT_EQ(appEvents("Walk").size(), 2u);
}

TEST_F(CalendarEventProbesRigTest, TheDumpListsEveryCalendarsEventsOfThePrefixSortedAndEscaped) {
    // The later event is added first, so the order of the dump cannot simply be the order of
    // insertion. The other three must be left out: one lies before the dump's time range, one
    // differs in letter case, and one has another prefix.
    const auto lunch = addEvent("Kv lunch\n\x1b", utc(2025, 3, 3, 12));
    const auto early = addEvent("Kv early", utc(2025, 1, 1, 12));
    addEvent("Kv too early", utc(2024, 12, 30, 12));
    addEvent("kv lower case", utc(2025, 3, 3, 12));
    addEvent("Other", utc(2025, 3, 3, 12));
    const Lines lines = run({"-KovaltDumpEventIdentifiers", "Kv"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "KovaltDiag dumpEventIdentifiers prefix=Kv count=2");
    // Builds a line up to its stable key, which is left open because its value is not fixed here.
    // Occurrence and start share one epoch value, as these events do not recur.
    const auto line = [](const eventkit::Event& event, const std::string& title, const char* epoch) {
        return "KovaltDiag eventIdentifiers calendar=Home | title=" + title + " | occurrence=" + epoch +
               " | start=" + epoch +
               " | allDay=false | recurring=false | detached=false | external=" + *event.externalIdentifier +
               " | eventID=" + event.eventIdentifier + " | stableKey=";
    };
    EXPECT_TRUE(lines[1].starts_with(line(early, "Kv early", "1735732800"))) << lines[1];
    EXPECT_TRUE(lines[2].starts_with(line(lunch, "Kv lunch\\n\\u{1B}", "1741003200"))) << lines[2];
    EXPECT_NE(lines[1], line(early, "Kv early", "1735732800")) << "a named event has a stable key";
}

} // namespace
} // namespace tandri
