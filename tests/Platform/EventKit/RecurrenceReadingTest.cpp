/*
 * Checks how VdirEventStore turns the text of .ics files into listed occurrences and log lines:
 * recurrence rules, changed and cancelled occurrences, durations and time zones. A test builds
 * VEVENT text with small helpers, CalendarFolder writes it into one temporary calendar, and a new
 * store reads that folder back. The tables of cases go through expectReading or expectStart, which
 * compare both the occurrences and what was logged about the file, so an unexpected complaint
 * fails a case as surely as a wrong date. Expected times are in UTC while most inputs are
 * wall-clock times in a named zone.
 */
#include "EventKitTestSupport.h"
#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/EventSeries.h"
#include "Platform/EventKit/VdirEventStore.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace platform::eventkit;
using namespace eventkit_test;
namespace fs = std::filesystem;

namespace {

// The lines are joined to END:VCALENDAR with nothing in between, so a non-empty argument must end
// in its own CRLF. An empty one gives a calendar without components.
std::string calendarWith(const std::string& lines) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + lines + "END:VCALENDAR\r\n";
}

// One calendar folder, "inbox", whose files the test writes; access granted,
// and every line the store logs captured.
class CalendarFolder {
public:
    // The sink is attached while the members are initialised, before anything is written or read.
    // Access is granted by a file in the root folder, beside "inbox" and not inside it.
    CalendarFolder() : sink_(std::make_shared<platform::CapturingLogSink>()), attachment_(sink_) {
        fs::create_directories(inbox());
        CalendarAccessFile(root()).write(AuthorizationStatus::fullAccess);
    }
    fs::path root() const { return folder_ / "calendars"; }
    fs::path inbox() const { return root() / "inbox"; }
    // Binary mode keeps the CRLF line ends as given on each platform. The stream is a temporary,
    // closed at the end of the statement, so the text is on disk before a following read.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(inbox() / name, std::ios::binary) << text;
    }
    // Each call makes a new store, so nothing kept from an earlier read can hide a change to the
    // files. The sink belongs to the folder and outlives the store, so its lines can still be
    // checked afterwards.
    EventQueryResult read(Date from, Date to) const {
        const VdirEventStore store(root(), pinnedOptions());
        return store.events(from, to, store.calendars());
    }
    // The lines logged about one file.
    std::vector<std::string> linesAbout(const std::string& name) const {
        // Log lines start with the file's full path and ": ". That prefix is cut off, because the
        // temporary path differs between runs and the tests compare the rest of the line exactly.
        std::vector<std::string> lines;
        const std::string prefix = (inbox() / name).string() + ": ";
        for (const std::string& message : sink_->messages())
            if (message.starts_with(prefix))
                lines.push_back(message.substr(prefix.size()));
        return lines;
    }

private:
    // Members are initialised in this order, and the attachment takes the sink, so the sink must
    // stay declared before it. On destruction the attachment goes first, then the sink, then the
    // folder.
    TemporaryDirectory folder_;
    std::shared_ptr<platform::CapturingLogSink> sink_;
    platform::LogSinkAttachment attachment_;
};

// A file that reaches the limit must be cut short without shortening its neighbours. The cut shows
// in three places that have to agree: the end of the covered interval, the last occurrence listed
// and the log line.
TEST(RecurrenceReadingTest, TheRulesOfOneSeriesShareOneInstanceLimit) {
    // Three minutely rules 20 seconds apart interleave: each alone reaches the
    // limit after 69 days, together they reach it after 23.
    std::string rules;
    for (const char* second : {"0", "20", "40"})
        rules += std::string("RRULE:FREQ=MINUTELY;BYSECOND=") + second + "\r\n";
    CalendarFolder folder;
    folder.write("dense.ics", calendarWith("BEGIN:VEVENT\r\nUID:dense\r\nSUMMARY:Dense\r\n"
                                           "DTSTART:20250301T000000Z\r\n" +
                                           rules + "END:VEVENT\r\n"));
    folder.write("lunch.ics", calendarWith("BEGIN:VEVENT\r\nUID:lunch\r\nSUMMARY:Lunch\r\n"
                                           "DTSTART:20250601T110000Z\r\nEND:VEVENT\r\n"));
    const auto result = folder.read(utc(2025, 3, 1), utc(2025, 12, 1));

    const Date reached = result.covered.end;
    // At most 100000 starts 20 seconds apart span 99999 * 20 = 1999980 seconds, a little over 23
    // days, so the cut can't fall later than 24 March. With a limit for each rule it would fall in
    // May.
    EXPECT_LT(reached, utc(2025, 3, 25)) << "one limit for the three rules";
    std::vector<Date> dense;
    std::vector<Date> lunch;
    for (const Event& event : result.events)
        (event.title == "Dense" ? dense : lunch).push_back(event.startDate);
    EXPECT_EQ(lunch, std::vector<Date>{utc(2025, 6, 1, 11)}) << "another item is read to the asked end";
    // An assertion and not an expectation, since back() on an empty vector below would be
    // undefined.
    ASSERT_FALSE(dense.empty());
    EXPECT_LE(dense.size(), static_cast<std::size_t>(EventSeries::instanceLimit));
    // The covered interval ends at the start of the last occurrence read, although the lunch in
    // June lies beyond it and is still listed. A caller can't take covered.end as the latest event
    // in the result.
    EXPECT_EQ(dense.back(), reached);
    // Occurrence i must start 20 * i seconds after midnight, for example 00:01:20 for i = 4. One
    // gap or duplicate would shift every later entry, so the loop stops at the first mismatch
    // instead of reporting thousands.
    for (std::size_t i = 0; i < dense.size(); ++i)
        ASSERT_EQ(dense[i], utc(2025, 3, 1).addingSeconds(20.0 * static_cast<double>(i)))
            << "every occurrence up to the cut is read";
    EXPECT_EQ(folder.linesAbout("dense.ics"),
              std::vector<std::string>{"more than 100000 occurrences, read until " + iso8601Text(reached)});
}

// The part of an event these tests compare. A missing title becomes an empty one in seenIn, so the
// two can't be told apart here.
struct Seen {
    std::string title;
    Date start;
    Date end;
    bool operator==(const Seen&) const = default;
};

// Lets GoogleTest print the events of a failed comparison as text. It has to stay in the namespace
// of Seen to be found there.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.title << " " << iso8601Text(seen.start) << "-" << iso8601Text(seen.end);
}

std::vector<Seen> seenIn(const EventQueryResult& result) {
    std::vector<Seen> seen;
    for (const Event& event : result.events)
        seen.push_back({event.title.value_or(""), event.startDate, event.endDate});
    return seen;
}

// A daily 09:00 Berlin series of three from 2025-03-10, and its lines as given.
std::string dailyMaster(const std::string& extraLines = {}) {
    // The three days lie before the change to summer time on 30 March, so 09:00 in Berlin is 08:00
    // UTC, as daily10 to daily12 expect. Extra lines go inside the VEVENT and apply to the whole
    // series.
    return "BEGIN:VEVENT\r\nUID:daily\r\nSUMMARY:Daily\r\nDTSTART;TZID=Europe/Berlin:20250310T090000\r\n"
           "DURATION:PT1H\r\nRRULE:FREQ=DAILY;COUNT=3\r\n" +
           extraLines + "END:VEVENT\r\n";
}

// The occurrence of 11 March, moved to 14:00.
std::string changedOccurrence(const std::string& title, const std::string& extraLines = {}) {
    // The UID shared with dailyMaster and the RECURRENCE-ID, which names the original 09:00 start,
    // tie this VEVENT to the second day of the series. DTSTART only says where that occurrence has
    // moved to.
    return "BEGIN:VEVENT\r\nUID:daily\r\nSUMMARY:" + title +
           "\r\nRECURRENCE-ID;TZID=Europe/Berlin:20250311T090000\r\n"
           "DTSTART;TZID=Europe/Berlin:20250311T140000\r\nDURATION:PT1H\r\n" +
           extraLines + "END:VEVENT\r\n";
}

// The logged entries are the parts of one expected line, in order, not separate lines. An empty
// list means that nothing may be logged about the file.
struct ReadingCase {
    const char* name;
    std::string events;
    std::vector<Seen> seen;
    std::vector<std::string> logged;
};

// The one line the store logs for these problems, or none.
std::vector<std::string> lineFor(const std::vector<std::string>& problems) {
    if (problems.empty())
        return {};
    // The problems of one item share a line, joined by "; ", so {"a", "b"} becomes the single line
    // "a; b". Their order therefore matters.
    std::string line = problems.front();
    for (std::size_t i = 1; i < problems.size(); ++i)
        line += "; " + problems[i];
    return {line};
}

// A folder for each case keeps files and captured lines of one case out of the next. The default
// interval is March 2025 in UTC; cases with dates elsewhere must pass their own.
void expectReading(const ReadingCase& c, Date from = utc(2025, 3, 1), Date to = utc(2025, 4, 1)) {
    CalendarFolder folder;
    folder.write("item.ics", calendarWith(c.events));
    EXPECT_EQ(seenIn(folder.read(from, to)), c.seen) << c.name;
    EXPECT_EQ(folder.linesAbout("item.ics"), lineFor(c.logged)) << c.name;
}

const Seen daily10{"Daily", utc(2025, 3, 10, 8), utc(2025, 3, 10, 9)};
const Seen daily11{"Daily", utc(2025, 3, 11, 8), utc(2025, 3, 11, 9)};
const Seen daily12{"Daily", utc(2025, 3, 12, 8), utc(2025, 3, 12, 9)};

// The line names the occurrence by the time the series gave it, 08:00 UTC, and not by the 13:00
// UTC it was moved to.
std::string cancelledOn11() {
    return "the cancelled occurrence of " + iso8601Text(utc(2025, 3, 11, 8)) + " not listed";
}

// 14:00 in Berlin is still one hour ahead of UTC on this date, hence 13:00 to 14:00 UTC.
Seen movedTo14(const std::string& title) {
    return {title, utc(2025, 3, 11, 13), utc(2025, 3, 11, 14)};
}

TEST(RecurrenceReadingTest, ChangedOccurrencesWithoutTheirSeriesAreEventsOfTheirOwn) {
    // This one keeps its scheduled time and changes only title and length: its RECURRENCE-ID and
    // DTSTART are equal. It must be listed by itself all the same, even when the other VEVENT of
    // the same UID is cancelled.
    const std::string secondOccurrence =
        "BEGIN:VEVENT\r\nUID:daily\r\nSUMMARY:Review\r\nRECURRENCE-ID;TZID=Europe/Berlin:20250318T090000\r\n"
        "DTSTART;TZID=Europe/Berlin:20250318T090000\r\nDTEND;TZID=Europe/Berlin:20250318T093000\r\n"
        "END:VEVENT\r\n";
    const ReadingCase cases[] = {
        {"one invitation", changedOccurrence("Planning"), {movedTo14("Planning")}, {}},
        {"two invitations",
         changedOccurrence("Planning") + secondOccurrence,
         {movedTo14("Planning"), {"Review", utc(2025, 3, 18, 8), utc(2025, 3, 18, 8, 30)}},
         {}},
        {"a cancelled one among them",
         changedOccurrence("Planning", "STATUS:CANCELLED\r\n") + secondOccurrence,
         {{"Review", utc(2025, 3, 18, 8), utc(2025, 3, 18, 8, 30)}},
         {cancelledOn11()}},
        {"one cancelled invitation",
         changedOccurrence("Planning", "STATUS:CANCELLED\r\n"),
         {},
         {cancelledOn11()}},
    };
    for (const ReadingCase& c : cases)
        expectReading(c);
}

// Such an event carries the UID and the original date of a series that the folder doesn't hold. It
// counts as detached and without rules, and both saving and removing it must throw for either span
// and leave the file as it was.
TEST(RecurrenceReadingTest, AnInvitationToOneOccurrenceStandsForThatOccurrenceAndOnlyItsOrganizerChangesIt) {
    // Each invitation to an occurrence of one meeting comes as a file of its own.
    CalendarFolder folder;
    const std::string planning = calendarWith(changedOccurrence("Planning"));
    folder.write("planning.ics", planning);
    // Moved from 09:00 to 10:00, so that the check of occurrenceDate below can tell the scheduled
    // time (08:00 UTC) from the new start (09:00 UTC).
    folder.write("review.ics", calendarWith("BEGIN:VEVENT\r\nUID:daily\r\nSUMMARY:Review\r\n"
                                            "RECURRENCE-ID;TZID=Europe/Berlin:20250318T090000\r\n"
                                            "DTSTART;TZID=Europe/Berlin:20250318T100000\r\nEND:VEVENT\r\n"));
    const auto events = folder.read(utc(2025, 3, 1), utc(2025, 4, 1)).events;
    ASSERT_EQ(events.size(), 2u);
    // The pairs rely on the events coming in order of their start. The first pair is spelled out
    // because it gives the list its element type; the braces of the second then take that type.
    for (const auto& [event, occurrence] :
         {std::pair{events[0], utc(2025, 3, 11, 8)}, {events[1], utc(2025, 3, 18, 8)}}) {
        EXPECT_EQ(event.externalIdentifier, "daily");
        EXPECT_EQ(event.occurrenceDate, occurrence) << "the occurrence of the organizer's series";
        EXPECT_TRUE(event.isDetached);
        EXPECT_FALSE(event.hasRecurrenceRules);
    }

    VdirEventStore store(folder.root(), pinnedOptions());
    // A real change of the start by an hour, so that a save which was let through would alter the
    // file and fail the comparison below.
    Event moved = events[0];
    moved.startDate = moved.startDate.addingSeconds(3600);
    for (const Span span : {Span::thisEvent, Span::futureEvents}) {
        EXPECT_THROW(store.saveEvent(moved, span), EventStoreError);
        EXPECT_THROW(store.removeEvent(moved, span), EventStoreError);
    }
    // The bytes are compared with the text first written, which also catches a file that was
    // rewritten with the same meaning but another layout.
    std::ifstream file(folder.inbox() / "planning.ics", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), planning);
}

// Cancelling the master takes its changed occurrences with it, even one that carries no STATUS of
// its own, and the log then has one entry for the series and none for the occurrence. TENTATIVE
// hides nothing.
TEST(RecurrenceReadingTest, CancelledOccurrencesAndSeriesAreNotListed) {
    const ReadingCase cases[] = {
        {"a cancelled occurrence",
         dailyMaster() + changedOccurrence("Daily", "STATUS:CANCELLED\r\n"),
         {daily10, daily12},
         {cancelledOn11()}},
        {"a cancelled series with a changed occurrence",
         dailyMaster("STATUS:CANCELLED\r\n") + changedOccurrence("Moved"),
         {},
         {"cancelled, not listed"}},
        {"a tentative series and a confirmed occurrence",
         dailyMaster("STATUS:TENTATIVE\r\n") + changedOccurrence("Moved", "STATUS:CONFIRMED\r\n"),
         {daily10, movedTo14("Moved"), daily12},
         {}},
        {"a cancelled single event",
         "BEGIN:VEVENT\r\nUID:once\r\nSUMMARY:Once\r\nDTSTART:20250310T080000Z\r\nSTATUS:CANCELLED\r\n"
         "END:VEVENT\r\n",
         {},
         {"cancelled, not listed"}},
    };
    for (const ReadingCase& c : cases)
        expectReading(c);
}

// SEQUENCE decides first and DTSTAMP only breaks a tie: SEQUENCE 3 stamped 1 March beats SEQUENCE
// 2 stamped 5 March. A version without SEQUENCE loses to one with SEQUENCE 2, whatever its stamp.
// The order in the file doesn't matter, as both "First" and "Second" win in turn.
TEST(RecurrenceReadingTest, OfTwoVersionsOfAnOccurrenceTheLaterOneIsShown) {
    const std::string older =
        "an older version of the occurrence of " + iso8601Text(utc(2025, 3, 11, 8)) + " ignored";
    // The lines of the version written first and of the one written second,
    // and which of them is shown.
    const struct {
        const char* first;
        const char* second;
        const char* shown;
    } cases[] = {
        {"SEQUENCE:1\r\nDTSTAMP:20250305T120000Z\r\n", "SEQUENCE:2\r\nDTSTAMP:20250301T120000Z\r\n",
         "Second"},
        {"SEQUENCE:3\r\nDTSTAMP:20250301T120000Z\r\n", "SEQUENCE:2\r\nDTSTAMP:20250305T120000Z\r\n", "First"},
        {"SEQUENCE:1\r\nDTSTAMP:20250305T120000Z\r\n", "SEQUENCE:1\r\nDTSTAMP:20250301T120000Z\r\n", "First"},
        {"DTSTAMP:20250301T120000Z\r\n", "DTSTAMP:20250305T120000Z\r\n", "Second"},
        {"SEQUENCE:2\r\n", "DTSTAMP:20250305T120000Z\r\n", "First"},
    };
    // The lines of the second version serve as the name of the case, so a failure message shows
    // them. The loser is reported each time, whichever version it is.
    for (const auto& c : cases)
        expectReading(
            {c.second,
             dailyMaster() + changedOccurrence("First", c.first) + changedOccurrence("Second", c.second),
             {daily10, movedTo14(c.shown), daily12},
             {older}});
    // The versions are compared before STATUS is looked at. The cancelled version wins, so the
    // occurrence disappears and the older one doesn't come back in its place; both facts land in
    // the same log line.
    expectReading({"the later version cancels it",
                   dailyMaster() + changedOccurrence("First", "SEQUENCE:1\r\n") +
                       changedOccurrence("Second", "SEQUENCE:2\r\nSTATUS:CANCELLED\r\n"),
                   {daily10, daily12},
                   {older, cancelledOn11()}});
}

TEST(RecurrenceReadingTest, DurationCountsDaysOnTheWallClockAndTimeExactly) {
    // Berlin moves to summer time on 30 March 2025: that day has 23 hours.
    const auto event = [](const std::string& lines) {
        return "BEGIN:VEVENT\r\nUID:d\r\nSUMMARY:D\r\n" + lines + "END:VEVENT\r\n";
    };
    // From 29 March 09:00 in Berlin (08:00 UTC), P1D ends at 09:00 the next day, which is 07:00
    // UTC and 23 hours later, while PT24H ends at 08:00 UTC. DTEND is different again: the first
    // occurrence lasts 23 hours, so the second runs from 07:00 UTC on 30 March to 06:00 UTC on the
    // 31st, which is 08:00 in Berlin and not 09:00.
    const ReadingCase cases[] = {
        {"a day",
         event("DTSTART;TZID=Europe/Berlin:20250329T090000\r\nDURATION:P1D\r\n"),
         {{"D", utc(2025, 3, 29, 8), utc(2025, 3, 30, 7)}},
         {}},
        {"24 hours",
         event("DTSTART;TZID=Europe/Berlin:20250329T090000\r\nDURATION:PT24H\r\n"),
         {{"D", utc(2025, 3, 29, 8), utc(2025, 3, 30, 8)}},
         {}},
        {"a week",
         event("DTSTART;TZID=Europe/Berlin:20250327T090000\r\nDURATION:P1W\r\n"),
         {{"D", utc(2025, 3, 27, 8), utc(2025, 4, 3, 7)}},
         {}},
        {"a day and an hour, each occurrence on its own days",
         event("DTSTART;TZID=Europe/Berlin:20250328T090000\r\nDURATION:P1DT1H\r\n"
               "RRULE:FREQ=DAILY;COUNT=3\r\n"),
         {{"D", utc(2025, 3, 28, 8), utc(2025, 3, 29, 9)},
          {"D", utc(2025, 3, 29, 8), utc(2025, 3, 30, 8)},
          {"D", utc(2025, 3, 30, 7), utc(2025, 3, 31, 8)}},
         {}},
        {"an added date takes the nominal length too",
         event("DTSTART;TZID=Europe/Berlin:20250320T090000\r\nDURATION:P1D\r\n"
               "RDATE;TZID=Europe/Berlin:20250329T090000\r\n"),
         {{"D", utc(2025, 3, 20, 8), utc(2025, 3, 21, 8)}, {"D", utc(2025, 3, 29, 8), utc(2025, 3, 30, 7)}},
         {}},
        {"an end gives every occurrence the master's exact length",
         event("DTSTART;TZID=Europe/Berlin:20250329T090000\r\nDTEND;TZID=Europe/Berlin:20250330T090000\r\n"
               "RRULE:FREQ=DAILY;COUNT=2\r\n"),
         {{"D", utc(2025, 3, 29, 8), utc(2025, 3, 30, 7)}, {"D", utc(2025, 3, 30, 7), utc(2025, 3, 31, 6)}},
         {}},
        {"a negative duration",
         event("DTSTART:20250310T080000Z\r\nDURATION:-P1D\r\n"),
         {{"D", utc(2025, 3, 10, 8), utc(2025, 3, 10, 8)}},
         {"an event ends before it starts, read as ending at its start"}},
    };
    for (const ReadingCase& c : cases)
        expectReading(c);
}

// A VTIMEZONE with summer time from the last Sunday of March to the last
// Sunday of October, changing at 01:00 UTC, as in the European Union.
std::string europeanZone(const std::string& tzid, const std::string& standard, const std::string& summer,
                         const std::string& standardChange, const std::string& summerChange) {
    // The two change times are wall-clock times under the offset in force before the change, so
    // they depend on the zone. For 01:00 UTC, a zone of +0100 and +0200 needs 030000 in autumn and
    // 020000 in spring; one of +0000 and +0100 needs 020000 and 010000.
    return "BEGIN:VTIMEZONE\r\nTZID:" + tzid + "\r\nBEGIN:STANDARD\r\nDTSTART:19701025T" + standardChange +
           "\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:" + summer +
           "\r\nTZOFFSETTO:" + standard + "\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T" +
           summerChange + "\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:" + standard +
           "\r\nTZOFFSETTO:" + summer + "\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

// Summer time from the second Sunday of March to the first Sunday of
// November, changing at 02:00 local time, as in most of North America.
std::string northAmericanZone(const std::string& tzid, const std::string& standard,
                              const std::string& summer) {
    // Both changes happen at 02:00 on the clock in force before them, whatever the offset, so no
    // change times need to be passed. The two DTSTART dates of 1970 are themselves Sundays that
    // match their rules.
    return "BEGIN:VTIMEZONE\r\nTZID:" + tzid +
           "\r\nBEGIN:STANDARD\r\nDTSTART:19701101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
           "TZOFFSETFROM:" +
           summer + "\r\nTZOFFSETTO:" + standard +
           "\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700308T020000\r\n"
           "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nTZOFFSETFROM:" +
           standard + "\r\nTZOFFSETTO:" + summer + "\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

TEST(RecurrenceReadingTest, RulesReadAsLibicalExpandsThemAndAMisspeltOneIsRefused) {
    const auto event = [](const std::string& lines) {
        return "BEGIN:VEVENT\r\nUID:r\r\nSUMMARY:R\r\n" + lines + "END:VEVENT\r\n";
    };
    // An event of one whole day. Adding 86400 seconds is enough because neither date used below
    // has a clock change; the expected starts at 22:00 UTC are midnight in a zone two hours ahead.
    const auto day = [](Date start) { return Seen{"R", start, start.addingSeconds(86400)}; };
    // In the first case 31 February doesn't exist and moves to 1 March, yet the next occurrence is
    // 31 March again: the skip doesn't shift the series, and the moved date uses up one of the
    // three. An unreadable rule is dropped whole, which leaves a single event at DTSTART.
    const ReadingCase cases[] = {
        {"a month too short for the day skips forward",
         event("DTSTART:20250131T090000Z\r\nRRULE:RSCALE=GREGORIAN;FREQ=MONTHLY;SKIP=FORWARD;COUNT=3\r\n"),
         {{"R", utc(2025, 1, 31, 9), utc(2025, 1, 31, 9)},
          {"R", utc(2025, 3, 1, 9), utc(2025, 3, 1, 9)},
          {"R", utc(2025, 3, 31, 9), utc(2025, 3, 31, 9)}},
         {}},
        {"a yearly day of the Hebrew calendar",
         event("DTSTART;VALUE=DATE:20240423\r\nRRULE:RSCALE=HEBREW;FREQ=YEARLY;COUNT=2\r\n"),
         {day(utc(2024, 4, 22, 22)), day(utc(2025, 4, 12, 22))},
         {}},
        {"a misspelt rule part",
         event("DTSTART:20250303T090000Z\r\nRRULE:FREQ=DAILY;COUNTT=3\r\n"),
         {{"R", utc(2025, 3, 3, 9), utc(2025, 3, 3, 9)}},
         {"ignored what could not be read: Can't parse as RECUR value in RRULE property. Removing entire "
          "property: FREQ=DAILY;COUNTT=3"}},
        {"this and future changes only that occurrence",
         event("DTSTART:20250303T090000Z\r\nRRULE:FREQ=DAILY;COUNT=3\r\n") +
             "BEGIN:VEVENT\r\nUID:r\r\nSUMMARY:Moved\r\nRECURRENCE-ID;RANGE=THISANDFUTURE:"
             "20250304T090000Z\r\n"
             "DTSTART:20250304T100000Z\r\nEND:VEVENT\r\n",
         {{"R", utc(2025, 3, 3, 9), utc(2025, 3, 3, 9)},
          {"Moved", utc(2025, 3, 4, 10), utc(2025, 3, 4, 10)},
          {"R", utc(2025, 3, 5, 9), utc(2025, 3, 5, 9)}},
         {}},
    };
    // Two years, because the Hebrew case has one occurrence in April 2024 and the next in April
    // 2025.
    for (const ReadingCase& c : cases)
        expectReading(c, utc(2024, 1, 1), utc(2026, 1, 1));
}

// The start is a full DTSTART line with its parameters but without the CRLF, which expectStart
// adds. The zones may be empty, and then the TZID has to be resolved without help from the file.
struct ZoneCase {
    const char* name;
    std::string zones;
    std::string start;
    Date expected;
};

// An event starting at the DTSTART line given, with the VTIMEZONEs given.
void expectStart(const ZoneCase& c) {
    CalendarFolder folder;
    folder.write("zoned.ics", calendarWith(c.zones + "BEGIN:VEVENT\r\nUID:z\r\nSUMMARY:Z\r\n" + c.start +
                                           "\r\nEND:VEVENT\r\n"));
    // The VEVENT has neither DTEND nor DURATION, so it ends where it starts and the expected date
    // stands for both.
    const auto seen = seenIn(folder.read(utc(2025, 1, 1), utc(2026, 1, 1)));
    EXPECT_EQ(seen, (std::vector<Seen>{{"Z", c.expected, c.expected}})) << c.name;
    EXPECT_EQ(folder.linesAbout("zoned.ics"), std::vector<std::string>{}) << c.name;
}

// With the file's own EST, 09:00 in June is 13:00 UTC, as it has summer time; without a definition
// the same line gives 14:00 UTC, a fixed five hours. Europe/Berlin goes the other way: the file
// claims +0600 for summer, which would give 03:00 UTC, but the result is 07:00 UTC from the
// database.
TEST(RecurrenceReadingTest, ALegacyZoneAbbreviationMeansWhatTheFileDefines) {
    const std::string british = europeanZone("BST", "+0000", "+0100", "020000", "010000");
    const std::string irish = europeanZone("IST", "+0000", "+0100", "020000", "010000");
    const std::string central = northAmericanZone("CST", "-0600", "-0500");
    const std::string eastern = northAmericanZone("EST", "-0500", "-0400");
    const std::string atlantic = northAmericanZone("AST", "-0400", "-0300");
    const std::string newfoundland = northAmericanZone("NST", "-0330", "-0230");
    const ZoneCase cases[] = {
        {"British summer time", british, "DTSTART;TZID=BST:20250610T090000", utc(2025, 6, 10, 8)},
        {"Irish summer time", irish, "DTSTART;TZID=IST:20250610T090000", utc(2025, 6, 10, 8)},
        {"Central in summer", central, "DTSTART;TZID=CST:20250610T090000", utc(2025, 6, 10, 14)},
        {"Eastern in summer", eastern, "DTSTART;TZID=EST:20250610T090000", utc(2025, 6, 10, 13)},
        {"Eastern in winter", eastern, "DTSTART;TZID=EST:20250110T090000", utc(2025, 1, 10, 14)},
        {"Atlantic in summer", atlantic, "DTSTART;TZID=AST:20250610T090000", utc(2025, 6, 10, 12)},
        {"Newfoundland in summer", newfoundland, "DTSTART;TZID=NST:20250610T090000",
         utc(2025, 6, 10, 11, 30)},
        {"an undefined abbreviation is ICU's", "", "DTSTART;TZID=EST:20250610T090000", utc(2025, 6, 10, 14)},
        {"the database's zone whatever the file says",
         europeanZone("Europe/Berlin", "+0500", "+0600", "030000", "020000"),
         "DTSTART;TZID=Europe/Berlin:20250610T090000", utc(2025, 6, 10, 7)},
    };
    for (const ZoneCase& c : cases)
        expectStart(c);
}

// A skipped time is read with the offset before the gap: 02:30 in Berlin at +0100 is 01:30 UTC,
// which clocks there show as 03:30. A repeated 02:30 takes the earlier pass at +0200, so 00:30
// UTC. In New York the same rules give 07:30 UTC at -0500 and 05:30 UTC at -0400. File-defined and
// database zones must agree.
TEST(RecurrenceReadingTest, ASkippedTimeMovesOnByTheGapAndARepeatedTimeIsTheFirst) {
    // Berlin skips 02:00-03:00 on 30 March 2025 and repeats it on 26 October;
    // New York skips 02:00-03:00 on 9 March and repeats 01:00-02:00 on 2 November.
    const std::string defined = europeanZone("W. Europe Standard Time", "+0100", "+0200", "030000", "020000");
    const std::string definedEastern = northAmericanZone("Eastern Standard Time", "-0500", "-0400");
    const ZoneCase cases[] = {
        {"a skipped time, defined by the file", defined,
         "DTSTART;TZID=W. Europe Standard Time:20250330T023000", utc(2025, 3, 30, 1, 30)},
        {"a repeated time, defined by the file", defined,
         "DTSTART;TZID=W. Europe Standard Time:20251026T023000", utc(2025, 10, 26, 0, 30)},
        {"after the repeated hour, defined by the file", defined,
         "DTSTART;TZID=W. Europe Standard Time:20251026T030000", utc(2025, 10, 26, 2)},
        {"a skipped time in the database's zone", "", "DTSTART;TZID=Europe/Berlin:20250330T023000",
         utc(2025, 3, 30, 1, 30)},
        {"a repeated time in the database's zone", "", "DTSTART;TZID=Europe/Berlin:20251026T023000",
         utc(2025, 10, 26, 0, 30)},
        {"a skipped time west of UTC, defined by the file", definedEastern,
         "DTSTART;TZID=Eastern Standard Time:20250309T023000", utc(2025, 3, 9, 7, 30)},
        {"a repeated time west of UTC, defined by the file", definedEastern,
         "DTSTART;TZID=Eastern Standard Time:20251102T013000", utc(2025, 11, 2, 5, 30)},
    };
    for (const ZoneCase& c : cases)
        expectStart(c);
}

} // namespace
