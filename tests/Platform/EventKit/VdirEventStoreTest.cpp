/*
 * Exercises VdirEventStore on real folders of .ics files: reading, saving and removing events, its
 * access setting, its log lines, and what it keeps between queries. VdirFixture copies a fixture
 * folder into a temporary one and grants access; tests then change files behind the store's back
 * or edit through it, and compare events, file contents and captured log lines. Two kinds of
 * reference appear: an InMemoryEventStore given the same events, and a fresh VdirEventStore on the
 * same folder, which shows what a long-lived store ought to find. HeldResult plays the caller who
 * rebuilds a full result from a reusing query, and the last test drives it through a long chain of
 * file changes.
 */
#include "Platform/EventKit/VdirEventStore.h"

#include "EventKitTestSupport.h"
#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/InMemoryEventStore.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/TemporaryDirectory.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace platform::eventkit;
using namespace eventkit_test;
namespace fs = std::filesystem;

namespace {

// Reads the bytes unchanged, CRLF included. A file that can't be opened gives an empty string,
// just as an empty file does.
std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Rewrites an existing file in place, so it stays the same file with new contents. Tests that need
// a different file under the same name write elsewhere and rename.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Every file below the folder with its contents.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Keys are paths relative to the folder, so snapshots taken at different times can be
    // compared. Folders themselves are not recorded, which means an empty one leaves no trace.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = readText(entry.path());
    return files;
}

// A copy of a fixture folder of calendars, with access granted.
class VdirFixture {
public:
    // Tests change these files freely, so they work on a copy and never on the fixture itself.
    // Without a fixture name nothing is copied and the root holds no calendars. Access is written
    // after the copy, into the folder the copy made.
    explicit VdirFixture(const std::string& fixture = {}) {
        if (!fixture.empty())
            fs::copy(fixturesFolder() / fixture, root(), fs::copy_options::recursive);
        CalendarAccessFile(root()).write(AuthorizationStatus::fullAccess);
    }
    // The root is a subfolder of the temporary one, so its parent is a place outside the calendars
    // that a test can still watch for stray writes.
    fs::path root() const { return folder_ / "calendars"; }
    // Each call makes a new store that has read nothing yet. A test about what is kept between
    // queries must hold on to one store instead of calling this again.
    VdirEventStore store() const { return VdirEventStore(root(), pinnedOptions()); }

private:
    TemporaryDirectory folder_;
};

// What two stores must agree on for one occurrence.
struct Seen {
    // Identifiers are not part of the comparison, because the folder store builds its own from
    // folder and file names. The calendar is compared by title for the same reason.
    std::optional<std::string> title;
    Date start;
    Date end;
    bool isAllDay;
    std::optional<std::string> timeZoneIdentifier;
    std::optional<std::string> location;
    std::optional<std::string> notes;
    std::optional<std::string> url;
    std::optional<Date> occurrenceDate;
    bool hasRecurrenceRules;
    bool isDetached;
    std::string calendarTitle;

    bool operator==(const Seen&) const = default;
};

// Prints only some of the fields. When two printed events look alike but compare unequal, the
// difference is in one left out here: all-day flag, zone, location, notes, URL or the recurrence
// flag.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << seen.title.value_or("(no title)") << " " << platform::iso8601Text(seen.start) << "-"
               << platform::iso8601Text(seen.end) << " occurrence "
               << (seen.occurrenceDate ? platform::iso8601Text(*seen.occurrenceDate) : "-")
               << (seen.isDetached ? " detached" : "") << " in " << seen.calendarTitle;
}

// The interval is fixed to March and April 2025, which holds the whole standup series as well as
// the two single events.
std::vector<Seen> seenIn(const EventStore& store) {
    std::vector<Seen> seen;
    for (const Event& e : eventsIn(store, utc(2025, 3, 1), utc(2025, 5, 1)))
        seen.push_back({e.title, e.startDate, e.endDate, e.isAllDay, e.timeZoneIdentifier, e.location,
                        e.notes, e.url, e.occurrenceDate, e.hasRecurrenceRules, e.isDetached,
                        e.calendar.title});
    return seen;
}

// The in-memory store goes through the steps a user would take: save a series, remove one
// occurrence, move another. The files hold the outcome, so a match shows that the exceptions in
// them read as those edits.
TEST(VdirEventStoreTest, RealWorldFilesReadAsTheInMemoryStoreSeededWithTheSameEvents) {
    VdirFixture fixture("real-world");
    const VdirEventStore vdir = fixture.store();

    InMemoryEventStore memory(pinnedOptions());
    const CalendarSource local = memory.addSource(SourceType::local, "Local");
    EventCalendar calendar;
    calendar.source = local;
    calendar.title = "Home";
    const EventCalendar home = memory.addCalendar(calendar);
    calendar.title = "Work";
    const EventCalendar work = memory.addCalendar(calendar);

    const std::string standupNotes =
        "Daily sync of the platform team. Bring blockers, not status reports. Dial-in "
        "details are in the team wiki under Meetings > Standup.";
    // 08:30 UTC is 09:30 in Berlin before the change to summer time. The zone set next keeps the
    // series at 09:30 there, which is 07:30 UTC from 31 March on.
    Event standup = newEvent(work, "Team standup", utc(2025, 3, 3, 8, 30), utc(2025, 3, 3, 8, 45));
    standup.timeZoneIdentifier = "Europe/Berlin";
    standup.location = "Room 4.12";
    standup.notes = standupNotes;
    standup.recurrenceRules = {{"FREQ=WEEKLY;COUNT=8;BYDAY=MO"}};
    memory.saveEvent(standup, Span::futureEvents);
    const auto occurrences = eventsIn(memory, utc(2025, 3, 1), utc(2025, 5, 1));
    ASSERT_EQ(occurrences.size(), 8u);
    // The list was taken before this removal and is not refreshed, so index 2 is 17 March and
    // index 4 below is still 31 March. Eight occurrences less this one, with the offsite and the
    // call, make the nine events expected later.
    memory.removeEvent(occurrences[2], Span::thisEvent);
    Event moved = occurrences[4]; // 31 March, the first Monday of summer time
    moved.title = "Team standup (moved)";
    moved.startDate = utc(2025, 4, 1, 12);
    moved.endDate = utc(2025, 4, 1, 12, 15);
    memory.saveEvent(moved, Span::thisEvent);

    // Midnight in Berlin is 22:00 UTC in April, so this covers 10 and 11 April as whole days, with
    // the end exclusive.
    Event offsite = newEvent(work, "Team offsite", utc(2025, 4, 9, 22), utc(2025, 4, 11, 22));
    offsite.isAllDay = true;
    offsite.location = "Lakeside Lodge, Seestraße 5";
    memory.saveEvent(offsite, Span::thisEvent);

    Event call = newEvent(home, "Call with Grandma", utc(2025, 3, 5, 17), utc(2025, 3, 5, 17, 30));
    call.url = "https://meet.example.org/grandma";
    memory.saveEvent(call, Span::thisEvent);

    const auto fromFiles = seenIn(vdir);
    EXPECT_EQ(fromFiles, seenIn(memory));
    // Spot checks against the files themselves: summer time moves the UTC hour,
    // the moved occurrence keeps the Monday it was scheduled for.
    ASSERT_EQ(fromFiles.size(), 9u);
    // In order of start the list runs: 3 March, the call on 5 March, 10 March, 24 March, the moved
    // one on 1 April, 7 April, the offsite, 14 and 21 April. Index 3 is therefore the first
    // standup after the removed 17 March.
    EXPECT_EQ(fromFiles[0].start, utc(2025, 3, 3, 8, 30));
    EXPECT_EQ(fromFiles[3].title, "Team standup");
    EXPECT_EQ(fromFiles[3].start, utc(2025, 3, 24, 8, 30));
    EXPECT_EQ(fromFiles[4].title, "Team standup (moved)");
    EXPECT_EQ(fromFiles[4].occurrenceDate, utc(2025, 3, 31, 7, 30));
    EXPECT_TRUE(fromFiles[4].isDetached);
    EXPECT_EQ(fromFiles[5].start, utc(2025, 4, 7, 7, 30));
    EXPECT_EQ(fromFiles[5].notes, standupNotes);
}

TEST(VdirEventStoreTest, CalendarsComeFromTheirFoldersInNameOrder) {
    VdirFixture fixture("real-world");
    const VdirEventStore store = fixture.store();
    const auto calendars = store.calendars();
    ASSERT_EQ(calendars.size(), 2u);
    // The identifier is the name of the folder, while the title comes from elsewhere and may
    // differ from it, here in its capital letter.
    EXPECT_EQ(calendars[0].calendarIdentifier, "home");
    EXPECT_EQ(calendars[0].title, "Home");
    EXPECT_EQ(calendars[0].color, (Color{1, 0x95 / 255.0, 0}));
    EXPECT_EQ(calendars[1].title, "Work");
    EXPECT_EQ(calendars[1].color, (Color{0x0E / 255.0, 0x61 / 255.0, 0xB9 / 255.0})) << "alpha is dropped";
    EXPECT_EQ(calendars[1].source, (CalendarSource{"local", SourceType::local, "Local"}));
    EXPECT_EQ(store.sources(), std::vector<CalendarSource>{*calendars[1].source});
    EXPECT_FALSE(store.defaultCalendarForNewEvents());
    // An event is identified by its calendar folder and file name, joined by a slash. The external
    // identifier is the UID, which here equals the file name without its extension.
    const auto standup = store.eventWithIdentifier("work/6D1C0A1E-3B1F-4C53-9E0A-2F5E1C7B9A10.ics");
    ASSERT_TRUE(standup);
    EXPECT_EQ(standup->externalIdentifier, "6D1C0A1E-3B1F-4C53-9E0A-2F5E1C7B9A10");
    EXPECT_EQ(standup->recurrenceRules, std::vector<RecurrenceRule>{{"FREQ=WEEKLY;COUNT=8;BYDAY=MO"}});
}

TEST(VdirEventStoreTest, ZonesOnlyTheFileDefinesRecurrenceDatesAndExcludedDays) {
    VdirFixture fixture("more-real-world");
    const auto events = eventsIn(fixture.store(), utc(2025, 3, 1), utc(2025, 5, 1));
    // In March the zone is one hour ahead of UTC, so 15:00 on Tuesdays is 14:00 UTC and the extra
    // Friday at 16:00 is 15:00 UTC. The query runs on to May, so a series that failed to stop
    // after 25 March would show up.
    std::vector<Date> starts;
    for (const Event& event : events)
        starts.push_back(event.startDate);
    // Tuesdays at 15:00 in the file's own zone until 25 March, not on 11 March, and once on Friday at 16:00.
    EXPECT_EQ(starts, (std::vector<Date>{utc(2025, 3, 4, 14), utc(2025, 3, 18, 14), utc(2025, 3, 25, 14),
                                         utc(2025, 3, 28, 15)}));
    // The comparison above doesn't end the test when it fails, so this guards the indexing that
    // follows.
    ASSERT_FALSE(events.empty());
    // The event keeps the TZID as the file writes it, not the name of an equivalent zone.
    EXPECT_EQ(events[0].timeZoneIdentifier, "W. Europe Standard Time");
    EXPECT_EQ(events[0].endDate, utc(2025, 3, 4, 15));
    EXPECT_EQ(events[0].notes, "Quarterly numbers.\n");
    // The added date takes the length of the series, one hour, like the regular occurrences.
    EXPECT_EQ(events[3].endDate, utc(2025, 3, 28, 16));
}

TEST(VdirEventStoreTest, SeriesKeptFromAnEarlierQueryReadAnotherIntervalAsAFreshStoreDoes) {
    // Some kept series let go of their documents, those with zones only the file defines keep them.
    for (const std::string fixtureName : {"real-world", "more-real-world", "several-events"}) {
        VdirFixture fixture(fixtureName);
        const VdirEventStore kept = fixture.store();
        // This first query only makes the store read and keep the files; its result is dropped.
        // Its interval ends before the one compared, so the second query can't simply repeat an
        // earlier answer.
        eventsIn(kept, utc(2024, 1, 1), utc(2025, 2, 1));
        const auto later = eventsIn(kept, utc(2025, 3, 1), utc(2025, 5, 1));
        // Two empty lists would compare equal and prove nothing.
        EXPECT_FALSE(later.empty()) << fixtureName;
        EXPECT_EQ(later, eventsIn(fixture.store(), utc(2025, 3, 1), utc(2025, 5, 1))) << fixtureName;
        // Looking up one event by its identifier must also give the same answer from the kept
        // store as from one that has just read the files.
        for (const Event& event : later)
            EXPECT_EQ(kept.eventWithIdentifier(event.eventIdentifier),
                      fixture.store().eventWithIdentifier(event.eventIdentifier))
                << fixtureName << " " << event.eventIdentifier;
    }
}

TEST(VdirEventStoreTest, BadInputIsSkippedOrDefaultedWithOneLineNamingTheFile) {
    // The attachment must be alive while the store reads, or the lines would go uncaptured. It is
    // therefore made before the store, here and in the other tests that count lines.
    const auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    VdirFixture fixture("bad-input");
    const VdirEventStore store = fixture.store();

    const auto calendars = store.calendars();
    ASSERT_EQ(calendars.size(), 1u);
    EXPECT_EQ(calendars[0].title, "inbox") << "a folder without displayname is titled after itself";
    // The query has no practical end, so what limits the endless series is the store's own horizon
    // and not the interval asked for.
    const auto result = store.events(utc(2025, 3, 1), Date::distantFuture(), calendars);
    std::multiset<std::string> titles;
    for (const Event& event : result.events)
        titles.insert(event.title.value_or(""));
    EXPECT_EQ(titles.count("Lunch"), 1u);
    EXPECT_EQ(titles.count("Rent reminder"), 12u) << "monthly until the horizon";
    ASSERT_EQ(titles.count("Rover check-in"), 1u);
    // Safe to dereference below, because the assertion just before has found exactly one event
    // with this title.
    const auto rover = std::find_if(result.events.begin(), result.events.end(),
                                    [](const Event& event) { return event.title == "Rover check-in"; });
    EXPECT_EQ(rover->timeZoneIdentifier, std::nullopt) << "an unknown zone reads as floating time";
    EXPECT_EQ(rover->startDate, utc(2025, 3, 7, 8));
    // One lunch, twelve rent reminders and one check-in make 14, so nothing from the broken files
    // has slipped in under another title.
    EXPECT_EQ(result.events.size(), 14u);

    const auto root = fixture.root().string();
    for (const std::string name :
         {"garbage.ics", "truncated.ics", "no-start.ics", "unknown-zone.ics", "endless.ics"}) {
        // The count must be exactly one: zero would mean a file was dropped in silence, and two
        // that one problem is reported over and over. The prefix includes the whole path, so the
        // line tells which file to look at.
        const auto messages = sink->messages();
        const auto naming = std::count_if(messages.begin(), messages.end(), [&](const std::string& message) {
            return message.starts_with(root + "/inbox/" + name + ": ");
        });
        EXPECT_EQ(naming, 1) << name;
    }
    // A good file next to the bad ones must not be mentioned at all.
    EXPECT_FALSE(sink->contains("neighbour.ics"));
    EXPECT_TRUE(sink->contains(root + "/inbox/displayname: "));
    EXPECT_TRUE(sink->contains("unknown time zone \"Mars/Olympus_Mons\""));
    EXPECT_TRUE(sink->contains("repeats without end"));
}

TEST(VdirEventStoreTest, AFileNameCannotForgeALogLine) {
    const auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    VdirFixture fixture("bad-input");
    // The file name contains a real line break. Written raw, it would split the message, and the
    // second half would look like a log line of its own.
    writeText(fixture.root() / "inbox" / "x.ics\nKovalt forged.ics", "not a calendar\r\n");

    const VdirEventStore store = fixture.store();
    eventsIn(store, utc(2025, 3, 6), utc(2025, 3, 11));
    // No message may contain a line break, and the check after the loop wants it shown as a
    // backslash and an "n", so the name can still be recognised.
    for (const std::string& message : sink->messages())
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_TRUE(sink->contains("x.ics\\nKovalt forged.ics: "));
}

// Files too large for a fixture, made here: each once took the reader down or
// held it for minutes. Each is read or refused with one line, and the
// folder's other event is still read.
TEST(VdirEventStoreTest, HugeNestingLinesAndUnreadableRunsAreRefusedOrReadInLinearTime) {
    const auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    VdirFixture fixture("bad-input");
    const fs::path inbox = fixture.root() / "inbox";
    // The event itself is complete and valid, with the hostile content placed after its summary.
    // Whether its title is listed therefore shows whether that content cost the file its event.
    const auto event = [](const std::string& title, const std::string& inside) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" + title +
               "\r\nDTSTART:20250310T100000Z\r\nDTEND:20250310T110000Z\r\nSUMMARY:" + title + "\r\n" +
               inside + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    // The nesting is balanced, 50000 components opened and closed again, so depth is the only
    // thing wrong with it. It is far beyond the limit of 32 that the log line names.
    std::string nested, unreadable;
    for (int level = 0; level < 50000; ++level)
        nested += "BEGIN:X-NESTED\r\n";
    for (int level = 0; level < 50000; ++level)
        nested += "END:X-NESTED\r\n";
    // Each line is a DTEND that can't be read, and each differs from the others. The log must name
    // one and count the remaining 99999 instead of writing 100000 complaints.
    for (int line = 0; line < 100000; ++line)
        unreadable += "DTEND:never-" + std::to_string(line) + "\r\n";
    writeText(inbox / "nested.ics", event("Nested", nested));
    writeText(inbox / "unreadable.ics", event("Unreadable", unreadable));
    writeText(inbox / "long-line.ics",
              event("Long line", "DESCRIPTION:" + std::string(10 << 20, 'x') + "\r\n"));
    // Taken after the large files are written and before the store exists, so the comparison at
    // the end covers just what reading does to the folder.
    const auto before = snapshot(fixture.root());

    const VdirEventStore store = fixture.store();
    std::set<std::string> titles;
    for (const Event& each : eventsIn(store, utc(2025, 3, 6), utc(2025, 3, 11)))
        titles.insert(each.title.value_or(""));
    // Only the nested file loses its event. Unreadable lines and an overlong one cost no more than
    // themselves, and the events of the neighbouring files are still read.
    EXPECT_EQ(titles, (std::set<std::string>{"Unreadable", "Long line", "Lunch", "Rover check-in"}));
    const auto messages = sink->messages();
    const auto lineFor = [&](const std::string& name) {
        std::vector<std::string> lines;
        for (const std::string& message : messages)
            if (message.starts_with((inbox / name).string() + ": "))
                lines.push_back(message);
        return lines;
    };
    ASSERT_EQ(lineFor("nested.ics").size(), 1u);
    EXPECT_NE(lineFor("nested.ics")[0].find("skipped: components nested deeper than 32"), std::string::npos);
    ASSERT_EQ(lineFor("unreadable.ics").size(), 1u);
    EXPECT_NE(lineFor("unreadable.ics")[0].find("(and 99999 more)"), std::string::npos)
        << lineFor("unreadable.ics")[0];
    ASSERT_EQ(lineFor("long-line.ics").size(), 1u);
    // The size counts the entire line: 12 bytes for "DESCRIPTION:", 10 << 20 = 10485760 for the
    // text and 2 for the CRLF, which makes 10485774.
    EXPECT_NE(lineFor("long-line.ics")[0].find("a line of 10485774 bytes, longer than 1048576"),
              std::string::npos)
        << lineFor("long-line.ics")[0];
    EXPECT_EQ(snapshot(fixture.root()), before) << "reading rewrites nothing";
}

// An item may hold no event that can be listed, or some that cannot beside
// one that can: each is told in the item's line, and what can be listed is.
TEST(VdirEventStoreTest, EventsWithoutAStartAreSkippedAndTold) {
    const std::string timed = "DTSTART:20250310T100000Z\r\nDTEND:20250310T110000Z\r\n";
    // The UID doubles as the title, so a listed title tells which VEVENT it came from.
    const auto vevent = [](const std::string& uid, const std::string& inside) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + uid + "\r\n" + inside + "END:VEVENT\r\n";
    };
    struct Case {
        std::string name;
        std::string events;
        std::set<std::string> listed;
        std::vector<std::string> told;
    };
    // Two different UIDs are two events, and the one without a start is reported. In the last case
    // both VEVENTs have the same UID, so one usable start is enough for the item and nothing is
    // said. A calendar without any event is worded like one whose event has no start.
    const Case cases[] = {
        {"no-event.ics", "", {}, {"skipped: holds no event with a start"}},
        {"no-start.ics", vevent("Startless", ""), {}, {"skipped: holds no event with a start"}},
        {"one-without-start.ics",
         vevent("Startless", "") + vevent("Standup", timed),
         {"Standup"},
         {"skipped an event without a start", "holds 2 events, each read as its own"}},
        {"one-uid-twice.ics", vevent("Review", timed) + vevent("Review", ""), {"Review"}, {}},
    };
    // Each case gets its own sink and folder, so the counts of lines below can't include those of
    // an earlier case.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto sink = std::make_shared<platform::CapturingLogSink>();
        platform::LogSinkAttachment attachment(sink);
        VdirFixture fixture;
        const fs::path folder = fixture.root() / "work";
        fs::create_directories(folder);
        writeText(folder / each.name,
                  "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + each.events + "END:VCALENDAR\r\n");

        std::set<std::string> listed;
        for (const Event& event : eventsIn(fixture.store(), utc(2025, 3, 9), utc(2025, 3, 12)))
            listed.insert(event.title.value_or(""));
        EXPECT_EQ(listed, each.listed);
        std::vector<std::string> lines;
        for (const std::string& message : sink->messages())
            if (message.starts_with((folder / each.name).string() + ": "))
                lines.push_back(message);
        // An empty list asks for silence: not one line may name the file. The loop then moves on,
        // since there is no line to search.
        if (each.told.empty()) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        // The notes about one file share one line, so each is looked for inside lines[0] and their
        // order is left open.
        for (const std::string& told : each.told)
            EXPECT_NE(lines[0].find(told), std::string::npos) << lines[0];
    }
}

// The VEVENT of the UID as the file writes it.
std::string veventOf(const std::string& text, const std::string& uid) {
    // Finds the UID line first and then goes back to the nearest BEGIN:VEVENT, as properties may
    // stand in any order. The result stops before END:VEVENT, and it is empty when the UID is not
    // in the file, which the test below uses to show a removal.
    const auto at = text.find("UID:" + uid + "\r\n");
    if (at == std::string::npos)
        return {};
    const auto begin = text.rfind("BEGIN:VEVENT", at);
    return text.substr(begin, text.find("END:VEVENT", at) - begin);
}

TEST(VdirEventStoreTest, AFileOfSeveralEventsGivesEachItsOwnAndEditsLeaveTheOthersAlone) {
    const auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    VdirFixture fixture("several-events");
    VdirEventStore store = fixture.store();
    const fs::path file = fixture.root() / "holidays/public-holidays.ics";
    const std::string original = readText(file);
    const std::string goodFriday = "2025-04-18-good-friday@holidays.example";
    const std::string easterMonday = "2025-04-21-easter-monday@holidays.example";
    const std::string labourDay = "2025-05-01-labour-day@holidays.example";

    auto events = eventsIn(store, utc(2025, 4, 1), utc(2025, 6, 1));
    ASSERT_EQ(events.size(), 3u);
    std::set<std::string> identifiers;
    for (const Event& event : events) {
        // The events share one file, so its path alone can't tell them apart. Each needs an
        // identifier of its own that also leads back to the same event.
        identifiers.insert(event.eventIdentifier);
        EXPECT_EQ(store.eventWithIdentifier(event.eventIdentifier)->title, event.title);
    }
    EXPECT_EQ(identifiers.size(), 3u);
    EXPECT_EQ(events[1].title, "Easter Monday");
    EXPECT_EQ(events[1].externalIdentifier, easterMonday);
    EXPECT_TRUE(events[1].isAllDay);
    // A second read of the unchanged file. The note that it holds 3 events must still have been
    // logged only once.
    eventsIn(store, utc(2025, 4, 1), utc(2025, 6, 1));
    const auto messages = sink->messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [&](const std::string& message) {
                                return message.starts_with(file.string() + ": ") &&
                                       message.find("holds 3 events") != std::string::npos;
                            }),
              1);

    // Both edits use events read before either was made. The save must not make the identifier of
    // the first event invalid, or the removal right after it would miss.
    Event renamed = events[1];
    renamed.title = "Easter Monday (bank holiday)";
    store.saveEvent(renamed, Span::thisEvent);
    store.removeEvent(events[0], Span::thisEvent);
    const std::string written = readText(file);
    EXPECT_EQ(veventOf(written, goodFriday), "");
    EXPECT_NE(veventOf(written, easterMonday).find("SUMMARY:Easter Monday (bank holiday)"),
              std::string::npos);
    // Compared as text, not as parsed values: rewriting the file for its neighbours must not even
    // change how this event is laid out. The calendar's own properties have to survive as well,
    // which the next check covers.
    EXPECT_EQ(veventOf(written, labourDay), veventOf(original, labourDay));
    EXPECT_NE(written.find("X-WR-CALNAME:Public holidays"), std::string::npos) << written;
    events = eventsIn(store, utc(2025, 4, 1), utc(2025, 6, 1));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].title, "Easter Monday (bank holiday)");
    EXPECT_EQ(events[1].title, "Labour Day");
}

// Each item the store cannot read is told once, and keeps its calendar from
// counting as read in full; the calendar's other events are read.
TEST(VdirEventStoreTest, ItemsThatCannotBeReadAreToldOnceAndLeaveTheirCalendarPartlyRead) {
    const auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    // Each case puts something at a path ending in .ics that the store can't read as a file: a
    // link to itself, a link to a device, a folder, and a file without permissions.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool needsUnprivilegedUser;
    } cases[] = {
        {"loop.ics", [](const fs::path& path) { fs::create_symlink(path.filename(), path); }, false},
        {"device.ics", [](const fs::path& path) { fs::create_symlink("/dev/null", path); }, false},
        {"folder.ics", [](const fs::path& path) { fs::create_directory(path); }, false},
        {"private.ics",
         [](const fs::path& path) {
             writeText(path, readText(fixturesFolder() / "bad-input/inbox/neighbour.ics"));
             fs::permissions(path, fs::perms::none);
         },
         true},
    };
    for (const Case& c : cases) {
        // Only this case is left out when the tests run as root, who can read the file in spite of
        // its permissions; the other three are still tried.
        if (c.needsUnprivilegedUser && ::geteuid() == 0) {
            std::cout << c.name << " not tried: permissions do not bind the superuser\n";
            continue;
        }
        VdirFixture fixture("real-world");
        const fs::path path = fixture.root() / "home" / c.name;
        // The item must be in place before the store first reads the folder, so that both queries
        // below meet it.
        c.make(path);
        const VdirEventStore store = fixture.store();
        // The second query shows the difference between the two reports: the calendar is marked as
        // partly read in each result, since that stays true, while the log line is written once.
        // The nine events of the fixture are there both times.
        for (int query = 0; query < 2; ++query) {
            const auto result = store.events(utc(2025, 3, 1), utc(2025, 5, 1), store.calendars());
            EXPECT_EQ(result.events.size(), 9u) << c.name;
            EXPECT_EQ(result.partlyReadCalendarIdentifiers, std::set<std::string>{"home"}) << c.name;
        }
        const auto messages = sink->messages();
        EXPECT_EQ(std::count_if(
                      messages.begin(), messages.end(),
                      [&](const std::string& message) { return message.starts_with(path.string() + ": "); }),
                  1)
            << c.name;
    }
}

// A calendar folder that cannot be opened reads as no event, which is not
// "every event deleted".
TEST(VdirEventStoreTest, ACalendarFolderThatCannotBeOpenedIsPartlyRead) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    VdirFixture fixture("real-world");
    // With no permissions the folder can be seen from the root but not listed, so the calendar is
    // known while its events are not.
    fs::permissions(fixture.root() / "work", fs::perms::none);
    const VdirEventStore store = fixture.store();
    for (int query = 0; query < 2; ++query) {
        const auto result = store.events(utc(2025, 3, 1), utc(2025, 5, 1), store.calendars());
        // What is left is the call from the "home" calendar. The partly read set is what tells the
        // caller that the missing work events were not deleted.
        EXPECT_EQ(result.events.size(), 1u);
        EXPECT_EQ(result.partlyReadCalendarIdentifiers, std::set<std::string>{"work"});
    }
    // Permissions come back before the fixture goes, because the contents of a folder that can't
    // be entered can't be removed either.
    fs::permissions(fixture.root() / "work", fs::perms::owner_all);
    const auto messages = sink->messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [&](const std::string& message) {
                                return message.starts_with((fixture.root() / "work").string() +
                                                           ": could not be opened");
                            }),
              1);
}

// Items are kept as read between queries: whatever way a file changes, the next
// query reads it again, and a fault is told once per change of the file.
TEST(VdirEventStoreTest, AQueryReadsEveryChangedFileAgainAndTellsItsFaultsOncePerChange) {
    const auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    VdirFixture fixture("bad-input");
    const fs::path inbox = fixture.root() / "inbox";
    // One store is used throughout; a new one for each query would read all files anew and prove
    // nothing about what is kept.
    const VdirEventStore store = fixture.store();
    // Each call runs a query, so the calls whose result is ignored matter too: they give the store
    // a chance to report a fault a second time.
    const auto titles = [&] {
        std::multiset<std::string> seen;
        for (const Event& event : eventsIn(store, utc(2025, 3, 1), utc(2025, 3, 10)))
            seen.insert(event.title.value_or(""));
        return seen;
    };
    // Counts over the whole life of the sink, not since the last query, so the expected numbers
    // add up through the test.
    const auto toldOf = [&](const std::string& name) {
        const auto messages = sink->messages();
        return std::count_if(messages.begin(), messages.end(), [&](const std::string& message) {
            return message.starts_with((inbox / name).string() + ": ");
        });
    };
    const std::string lunch = readText(inbox / "neighbour.ics");
    // Replaces the 13 characters of "SUMMARY:Lunch". "Long lunch", "Late lunch" and "Cold lunch"
    // have the same length, so files made with them are of equal size, which the steps below
    // depend on.
    const auto retitled = [&](const std::string& title) {
        std::string text = lunch;
        text.replace(text.find("SUMMARY:Lunch"), 13, "SUMMARY:" + title);
        return text;
    };
    // Two queries with no change in between, after which each fault must still have been told
    // once.
    ASSERT_EQ(titles().count("Lunch"), 1u);
    titles();
    EXPECT_EQ(toldOf("garbage.ics"), 1);
    EXPECT_EQ(toldOf("unknown-zone.ics"), 1);

    // The changes build on one another: each starts from the files the one before it left. They
    // can't be reordered or run alone.
    struct Change {
        const char* name;
        std::function<void()> apply;
        std::multiset<std::string> lunches;
    } changes[] = {
        {"rewritten longer",
         [&] { writeText(inbox / "neighbour.ics", retitled("Long lunch")); },
         {"Long lunch"}},
        {"rewritten as long, later",
         [&] {
             writeText(inbox / "neighbour.ics", retitled("Late lunch"));
             // The new text is as long as the old, so the size gives nothing away. The time is
             // pushed on by five seconds, to be sure it differs even where file times are coarse.
             fs::last_write_time(inbox / "neighbour.ics",
                                 fs::last_write_time(inbox / "neighbour.ics") + std::chrono::seconds(5));
         },
         {"Late lunch"}},
        {"replaced by another file of the same size and time",
         [&] {
             // Size and modification time both stay the same here; what differs is that another
             // file now has the name. The replacement is written without an .ics ending, so it is
             // no calendar item until the rename.
             const auto time = fs::last_write_time(inbox / "neighbour.ics");
             writeText(inbox / "replacement", retitled("Cold lunch"));
             fs::last_write_time(inbox / "replacement", time);
             fs::rename(inbox / "replacement", inbox / "neighbour.ics");
         },
         {"Cold lunch"}},
        {"a file added",
         [&] { writeText(inbox / "second.ics", retitled("Team lunch")); },
         {"Cold lunch", "Team lunch"}},
        {"a file removed", [&] { fs::remove(inbox / "neighbour.ics"); }, {"Team lunch"}},
    };
    for (const Change& change : changes) {
        change.apply();
        std::multiset<std::string> lunches;
        // "unch" matches both "Lunch" and "lunch" and leaves out the other events of the fixture.
        for (const std::string& title : titles())
            if (title.ends_with("unch"))
                lunches.insert(title);
        EXPECT_EQ(lunches, change.lunches) << change.name;
    }

    // The file is still unreadable, but it has changed, so its fault is told once more. The second
    // query after it must add nothing, and the file that didn't change stays at one line.
    writeText(inbox / "garbage.ics", readText(inbox / "garbage.ics") + "more garbage\r\n");
    titles();
    titles();
    EXPECT_EQ(toldOf("garbage.ics"), 2) << "told again once the file changed";
    EXPECT_EQ(toldOf("unknown-zone.ics"), 1);
}

TEST(VdirEventStoreTest, ARootNamedWithATrailingSeparatorStillSeesItsFilesChange) {
    VdirFixture fixture("bad-input");
    const fs::path inbox = fixture.root() / "inbox";
    // The store gets the root with a slash at the end, while the test writes through the path
    // without it. Both have to be recognised as the same place for the change to be noticed.
    const VdirEventStore store(fixture.root().string() + "/", pinnedOptions());
    const auto titles = [&] {
        std::multiset<std::string> seen;
        for (const Event& event : eventsIn(store, utc(2025, 3, 1), utc(2025, 3, 10)))
            seen.insert(event.title.value_or(""));
        return seen;
    };
    ASSERT_EQ(titles().count("Lunch"), 1u);
    std::string text = readText(inbox / "neighbour.ics");
    text.replace(text.find("SUMMARY:Lunch"), 13, "SUMMARY:Long lunch");
    writeText(inbox / "neighbour.ics", text);
    // One query serves both checks: the new title has to be there and the old one gone, so the
    // file was read again and not added to what was kept.
    const auto seen = titles();
    EXPECT_EQ(seen.count("Long lunch"), 1u);
    EXPECT_EQ(seen.count("Lunch"), 0u);
}

TEST(VdirEventStoreTest, WritesStayInsideTheCalendarFolderWhateverTheUidSays) {
    VdirFixture fixture;
    VdirEventStore store = fixture.store();
    EventCalendar calendar;
    calendar.title = "Mine";
    // at() throws if the store offers no source, which ends the test with a clear error instead of
    // undefined behaviour.
    calendar.source = store.sources().at(0);
    // The returned calendar replaces the local one because it carries the identifier the store has
    // given it, which is also the name of its folder.
    calendar = store.saveCalendar(calendar);
    const fs::path folder = fixture.root() / calendar.calendarIdentifier;
    // Taken as a path from the calendar's folder, the three "../" lead past the root and past the
    // temporary folder. That target, "escaped", is what the last check of this test looks for.
    writeText(folder / "hostile.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n"
              "UID:../../../escaped/evil\r\nDTSTART:20250310T100000Z\r\n"
              "DTEND:20250310T110000Z\r\nSUMMARY:Hostile\r\nRRULE:FREQ=DAILY;COUNT=3\r\n"
              "END:VEVENT\r\nEND:VCALENDAR\r\n");
    // The snapshot covers the parent of the root, so a file written beside the calendars would be
    // noticed as well.
    const auto before = snapshot(fixture.root().parent_path());

    auto events = eventsIn(store, utc(2025, 3, 1), utc(2025, 4, 1));
    ASSERT_EQ(events.size(), 3u);
    events[1].title = "Moved";
    events[1].startDate = utc(2025, 3, 11, 15);
    events[1].endDate = utc(2025, 3, 11, 16);
    // Changing one occurrence, changing the rest of the series and removing an occurrence each
    // write in their own way, and each is tried on the event with the hostile UID. The removal
    // reads the events again first, because the series has been changed by then.
    store.saveEvent(events[1], Span::thisEvent);
    store.saveEvent(events[2], Span::futureEvents);
    store.removeEvent(eventsIn(store, utc(2025, 3, 1), utc(2025, 4, 1))[0], Span::thisEvent);
    const Event created =
        store.saveEvent(newEvent(calendar, "New", utc(2025, 3, 12), utc(2025, 3, 12, 1)), Span::thisEvent);

    std::set<std::string> changed;
    // Collects files that are new or have other contents. There are three: the hostile file, the
    // new event's file and one more from the edits of the series.
    for (const auto& [path, text] : snapshot(fixture.root().parent_path()))
        if (!before.contains(path) || before.at(path) != text)
            changed.insert(path);
    ASSERT_EQ(changed.size(), 3u);
    for (const std::string& path : changed) {
        EXPECT_TRUE(path.starts_with("calendars/" + calendar.calendarIdentifier + "/")) << path;
        EXPECT_TRUE(path.ends_with(".ics")) << path;
        // The UID must not find its way into a file name, not even in a form that stays inside the
        // folder.
        EXPECT_EQ(path.find("evil"), std::string::npos) << path;
    }
    EXPECT_TRUE(changed.contains("calendars/" + calendar.calendarIdentifier + "/hostile.ics"));
    EXPECT_EQ(created.eventIdentifier.substr(0, calendar.calendarIdentifier.size() + 1),
              calendar.calendarIdentifier + "/");
    EXPECT_FALSE(fs::exists(fixture.root().parent_path().parent_path() / "escaped"));
}

TEST(VdirEventStoreTest, IdentifiersThatLeaveTheirFolderNameNoEvent) {
    VdirFixture fixture("real-world");
    // A readable event really exists at the outside path. If it is not found, the identifier was
    // refused and the file was not just missing.
    writeText(fixture.root().parent_path() / "outside.ics",
              readText(fixture.root() / "home/UMEEZKTJYEH6BXN2Y0OJ9WFA4H0QT4IOSH9Y.ics"));
    VdirEventStore store = fixture.store();
    // Some of these lead out of the folder, one names no file, one is absolute, and one takes a
    // detour that ends at a real event inside "home". That one is refused too, so the form of the
    // identifier counts and not only where it leads. The last two point at a hidden name and at a
    // file that isn't an .ics file.
    for (const std::string identifier :
         {"home/../../outside.ics", "../outside.ics", "home/", "/etc/passwd",
          "home/../home/UMEEZKTJYEH6BXN2Y0OJ9WFA4H0QT4IOSH9Y.ics", "home/.hidden.ics", "work/displayname"}) {
        EXPECT_FALSE(store.eventWithIdentifier(identifier)) << identifier;
        // The calendar is valid, so the identifier is the only reason left for the save and the
        // removal to throw.
        Event event =
            newEvent(*store.calendarWithIdentifier("home"), "x", utc(2025, 3, 5), utc(2025, 3, 5, 1));
        event.eventIdentifier = identifier;
        EXPECT_THROW(store.saveEvent(event, Span::thisEvent), EventStoreError) << identifier;
        EXPECT_THROW(store.removeEvent(event, Span::thisEvent), EventStoreError) << identifier;
    }
    EXPECT_TRUE(fs::exists(fixture.root().parent_path() / "outside.ics"));
}

TEST(VdirEventStoreTest, WritesAreAtomicAndLeftoversAreNotEvents) {
    VdirFixture fixture("real-world");
    const fs::path file = fixture.root() / "home/UMEEZKTJYEH6BXN2Y0OJ9WFA4H0QT4IOSH9Y.ics";
    const std::string original = readText(file);
    // A write that died before its rename leaves a hidden temporary file.
    writeText(fixture.root() / "home/.UMEEZKTJYEH6BXN2Y0OJ9WFA4H0QT4IOSH9Y.ics.Xy12Ab",
              original.substr(0, 40));
    VdirEventStore store = fixture.store();
    const auto home = *store.calendarWithIdentifier("home");
    // Only the real call is found. The leftover beside it starts with a dot, and its contents are
    // cut off after 40 bytes.
    ASSERT_EQ(store.events(utc(2025, 3, 1), utc(2025, 4, 1), {home}).events.size(), 1u);

    // A write that cannot complete keeps the old file and leaves nothing behind.
    Event call = store.events(utc(2025, 3, 1), utc(2025, 4, 1), {home}).events[0];
    // A folder that isn't empty has the name the event is about to be saved under. A file can't be
    // renamed over it, so the write has to fail.
    fs::create_directory(fixture.root() / "home/blocked.ics");
    writeText(fixture.root() / "home/blocked.ics/keep", "x");
    fs::copy_file(file, fixture.root() / "home/blocked.ics.src");
    call.eventIdentifier = "home/blocked.ics";
    EXPECT_THROW(store.saveEvent(call, Span::thisEvent), EventStoreError);
    EXPECT_EQ(readText(file), original);
    // The full list of names shows that the failed write removed its own temporary file. The
    // hidden one still listed is the leftover planted above.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fixture.root() / "home"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{".UMEEZKTJYEH6BXN2Y0OJ9WFA4H0QT4IOSH9Y.ics.Xy12Ab",
                                            "UMEEZKTJYEH6BXN2Y0OJ9WFA4H0QT4IOSH9Y.ics", "blocked.ics",
                                            "blocked.ics.src", "color", "displayname"}));

    // A replaced file keeps its permissions.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    call.eventIdentifier = "home/UMEEZKTJYEH6BXN2Y0OJ9WFA4H0QT4IOSH9Y.ics";
    call.title = "Call with Grandma and Grandpa";
    store.saveEvent(call, Span::thisEvent);
    EXPECT_NE(readText(file), original);
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(VdirEventStoreTest, SavedFilesReadBackInOtherVdirReadersTerms) {
    VdirFixture fixture;
    VdirEventStore store = fixture.store();
    EventCalendar calendar;
    calendar.title = "Kovalt";
    calendar.color = Color::systemPink();
    calendar.source = store.sources().at(0);
    calendar = store.saveCalendar(calendar);
    // The two files hold the bare value, without a line end; the comparison is with the whole
    // contents.
    EXPECT_EQ(readText(fixture.root() / calendar.calendarIdentifier / "displayname"), "Kovalt");
    EXPECT_EQ(readText(fixture.root() / calendar.calendarIdentifier / "color"), "#FF2D55");

    // The title is empty but present. It has to be written as an empty SUMMARY line and not left
    // out, as checked below.
    Event event = newEvent(calendar, "", utc(2025, 3, 5, 9), utc(2025, 3, 5, 10));
    event.timeZoneIdentifier = "Europe/Berlin";
    const Event saved = store.saveEvent(event, Span::thisEvent);
    // Cuts the folder name and the slash off the identifier, which leaves the file name. For a new
    // event that is its UID with .ics.
    const std::string name = saved.eventIdentifier.substr(calendar.calendarIdentifier.size() + 1);
    EXPECT_EQ(name, *saved.externalIdentifier + ".ics");
    const std::string text = readText(fixture.root() / calendar.calendarIdentifier / name);
    EXPECT_NE(text.find("\r\nUID:" + *saved.externalIdentifier + "\r\n"), std::string::npos) << text;
    // 09:00 UTC is 10:00 in Berlin on this date. The start is written as local time with its zone,
    // and the file also carries the definition of that zone for readers that don't know the name.
    EXPECT_NE(text.find("DTSTART;TZID=Europe/Berlin:20250305T100000\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nSUMMARY:\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nPRODID:-//Tandri//Tandri//EN\r\n"), std::string::npos) << text;
    // libical can add properties of its own that start with X-LIC; none may reach the file.
    EXPECT_EQ(text.find("X-LIC"), std::string::npos) << text;
}

TEST(VdirEventStoreTest, AccessIsTheAppsOwnSettingInTheCalendarsFolder) {
    const auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    TemporaryDirectory folder;
    const fs::path root = folder / "calendars";
    // The root folder doesn't exist yet. That must read as "not determined" and not as an error.
    VdirEventStore store(root, pinnedOptions());
    EXPECT_EQ(store.authorizationStatus(), AuthorizationStatus::notDetermined);
    bool answered = false;
    // The flag is checked right after the call, so the handler has to run before the request
    // returns. It must report access as granted and pass no error.
    store.requestFullAccessToEvents(
        [&](bool granted, const std::optional<EventStoreError>& error) { answered = granted && !error; });
    EXPECT_TRUE(answered);
    EXPECT_EQ(readText(root / CalendarAccessFile::fileName), "3\n");
    EXPECT_TRUE(store.calendars().empty()) << "the access file is no calendar";

    // The setting is changed behind the store's back, here and twice more below. The same store
    // has to report the new value each time, so it can't hold on to the first one it read.
    CalendarAccessFile(root).write(AuthorizationStatus::denied);
    EXPECT_EQ(store.authorizationStatus(), AuthorizationStatus::denied);
    writeText(root / CalendarAccessFile::fileName, "7\n");
    EXPECT_EQ(rawValue(store.authorizationStatus()), 7) << "a value the store does not know passes through";
    // Text that is no number counts as no decision and is logged under the path of the file,
    // whereas the unknown number 7 was passed on as it stands.
    writeText(root / CalendarAccessFile::fileName, "yes please");
    EXPECT_EQ(store.authorizationStatus(), AuthorizationStatus::notDetermined);
    EXPECT_TRUE(sink->contains((root / CalendarAccessFile::fileName).string() + ": "));
}

// The lines the store wrote about one file of the folder.
std::vector<std::string> linesNaming(const platform::CapturingLogSink& sink, const fs::path& file) {
    std::vector<std::string> lines;
    for (const std::string& message : sink.messages())
        if (message.starts_with(file.string() + ": "))
            lines.push_back(message);
    return lines;
}

// libical ends the innermost component at any END; the store reads what it
// reads, losing at most the component an END damages, and tells the line.
TEST(VdirEventStoreTest, AMisspeltEndLosesAtMostTheComponentItDamages) {
    const auto vevent = [](const std::string& title, const std::string& day) {
        return "BEGIN:VEVENT\r\nUID:" + title + "\r\nDTSTART:" + day + "T030000Z\r\nDTEND:" + day +
               "T033000Z\r\nSUMMARY:" + title + "\r\nEND:VEVENT\r\n";
    };
    const std::string todo = "BEGIN:VTODO\r\nUID:todo\r\nSUMMARY:Taxes\r\nEND:VTOOD\r\n";
    const std::string opening = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    struct Case {
        std::string name;
        std::string text;
        std::set<std::string> titles;
        std::string told;
    };
    const Case cases[] = {
        {"calendar-end.ics",
         opening + vevent("Early call", "20170224") + "END:VCALENDARD\r\n",
         {"Early call"},
         "ignored what could not be read: line 9: END:VCALENDARD read as the end of VCALENDAR"},
        {"todo-ends.ics",
         opening + todo + vevent("First", "20170224") + todo + vevent("Second", "20170225") +
             "END:VCALENDAR\r\n",
         {"First", "Second"},
         "ignored what could not be read: line 6: END:VTOOD read as the end of VTODO (and 1 more)"},
        {"alarm-without-end.ics",
         opening +
             "BEGIN:VEVENT\r\nUID:a\r\nDTSTART:20170224T030000Z\r\nSUMMARY:Alarmed\r\nBEGIN:VALARM\r\n"
             "ACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nEND:VEVENT\r\n" +
             vevent("After", "20170225") + "END:VCALENDAR\r\n",
         {"Alarmed", "After"},
         "ignored what could not be read: line 10: END:VEVENT also ends VALARM, which had no END"},
        {"stray-end.ics",
         opening + vevent("First", "20170224") + "END:VTODO\r\n" + vevent("Second", "20170225") +
             "END:VCALENDAR\r\n",
         {"First", "Second"},
         "ignored what could not be read: line 9: END:VTODO where none began"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto sink = std::make_shared<platform::CapturingLogSink>();
        platform::LogSinkAttachment attachment(sink);
        VdirFixture fixture;
        const fs::path file = fixture.root() / "home" / each.name;
        // The fixture starts without calendars, so the folder that will count as one is made here.
        fs::create_directories(file.parent_path());
        writeText(file, each.text);

        std::set<std::string> titles;
        for (const Event& event : eventsIn(fixture.store(), utc(2017, 2, 23), utc(2017, 2, 27))) {
            titles.insert(event.title.value_or(""));
            // Checks that the event before the misspelt END kept its times and not just its title.
            if (event.title == "Early call") {
                EXPECT_EQ(event.startDate, utc(2017, 2, 24, 3));
                EXPECT_EQ(event.endDate, utc(2017, 2, 24, 3, 30));
            }
        }
        EXPECT_EQ(titles, each.titles);
        const auto lines = linesNaming(*sink, file);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(each.told), std::string::npos) << lines[0];
    }
}

// libical keeps a duration's numbers in 32 bits and wraps a larger one round
// to some other length, long, short or none, without a word.
TEST(VdirEventStoreTest, ADurationOverAHundredYearsIsRefusedAndTheEventEndsAtItsStart) {
    // The limit is 36525 days of 86400 seconds, which is 3155760000. That value passes and one
    // second more is refused, written either in seconds or as P36525DT1S. P5217W is 36519 days and
    // passes. P4294967297W is one more than 2 to the 32nd power and would wrap round to a single
    // week. A negative length is refused for its size in the same way.
    const struct {
        std::string duration;
        bool refused;
        Date end;
    } cases[] = {
        {"P999999999999999999W", true, utc(2025, 3, 10, 10)},
        {"P4294967297W", true, utc(2025, 3, 10, 10)},
        {"PT99999999999H", true, utc(2025, 3, 10, 10)},
        {"-P999999999999D", true, utc(2025, 3, 10, 10)},
        {"PT3155760001S", true, utc(2025, 3, 10, 10)},
        {"P36525DT1S", true, utc(2025, 3, 10, 10)},
        {"PT3155760000S", false, utc(2025, 3, 10, 10).addingSeconds(3155760000.0)},
        {"P5217W", false, utc(2025, 3, 10, 10).addingSeconds(5217 * 604800.0)},
        {"PT1H30M", false, utc(2025, 3, 10, 11, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        const auto sink = std::make_shared<platform::CapturingLogSink>();
        platform::LogSinkAttachment attachment(sink);
        VdirFixture fixture;
        const fs::path file = fixture.root() / "home" / "long.ics";
        fs::create_directories(file.parent_path());
        writeText(file, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:long\r\nSUMMARY:Long\r\n"
                        "DTSTART:20250310T100000Z\r\nDURATION:" +
                            c.duration + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");

        // The interval holds the start, so the event is listed once whatever its length, even when
        // it runs on for a century.
        const auto events = eventsIn(fixture.store(), utc(2025, 3, 9), utc(2025, 3, 11));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].startDate, utc(2025, 3, 10, 10));
        EXPECT_EQ(events[0].endDate, c.end);
        const auto lines = linesNaming(*sink, file);
        // A duration within the limit must be accepted without a word.
        if (!c.refused) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("line 7: a DURATION over 100 years, left out"), std::string::npos)
            << lines[0];
    }
}

} // namespace

// What a caller of a reusing query holds: the last result whole, each
// occurrence with its origin, and the result's number.
class HeldResult {
public:
    // Asks the store for what differs from the held result and rebuilds the whole from it. The
    // store answers in one of two ways: as a change, giving positions removed and added, or as a
    // full list of origins in which some are marked as held. The new lists are built beside the
    // old ones, since both ways still copy from the old.
    EventQueryResult readAgain(const EventStore& store, Date start, Date end,
                               const std::vector<EventCalendar>& calendars) {
        // Tells the store which expansions this caller still has occurrences of, so that it can
        // refer to them instead of handing them out again.
        const auto isHeld = [&](std::uint64_t expansion) {
            return std::any_of(origins_.begin(), origins_.end(),
                               [&](const EventOrigin& origin) { return origin.expansion == expansion; });
        };
        // The number names the result held so far. It is 0 before the first call, when nothing is
        // held.
        EventQueryResult result = store.eventsReusing(start, end, calendars, isHeld, number_);
        std::vector<Event> events;
        std::vector<EventOrigin> origins;
        std::size_t made = 0, old = 0;
        // Copies one held occurrence with its origin. at() throws for a position that isn't held,
        // so a wrong reference from the store ends the test instead of reading past the end.
        const auto take = [&](std::size_t at) {
            events.push_back(events_.at(at));
            origins.push_back(origins_.at(at));
        };
        if (result.change) {
            // Removed positions count in the old list and added ones in the new list. With A B C D
            // held, removed {1} and added {2}, the loop takes A, skips B, takes C, puts the new
            // event at position 2 and ends with D.
            const auto& [removed, added] = *result.change;
            auto gone = removed.begin();
            for (std::size_t at = 0; at < events_.size() - removed.size() + added.size(); ++at) {
                // The events and origins of a change hold only the added occurrences, in order, so
                // one counter serves both. It moves on with the second use.
                if (made < added.size() && added[made] == at) {
                    events.push_back(result.events.at(made));
                    origins.push_back(result.origins.at(made++));
                    continue;
                }
                // Steps over removed positions that follow one another, so that the next
                // occurrence taken is one that stays. This needs the removed positions in
                // ascending order.
                for (; gone != removed.end() && *gone == old; ++gone)
                    ++old;
                take(old++);
            }
        } else {
            // Here there is an origin for each occurrence of the result, but an event only for
            // those not held. For new, held, new the events list has two entries, and the counter
            // moves on only at the new ones.
            for (const EventOrigin& origin : result.origins) {
                if (!origin.isHeld) {
                    events.push_back(result.events.at(made++));
                    origins.push_back(origin);
                    continue;
                }
                // A held occurrence is found by its expansion and its position within it; neither
                // is enough alone, as one expansion can give many occurrences. If there is no
                // match, the index is the size of the list and take throws.
                const auto at = std::find_if(origins_.begin(), origins_.end(), [&](const EventOrigin& kept) {
                    return kept.expansion == origin.expansion && kept.position == origin.position;
                });
                take(static_cast<std::size_t>(at - origins_.begin()));
            }
        }
        events_ = std::move(events);
        origins_ = std::move(origins);
        number_ = result.number;
        return result;
    }
    const std::vector<Event>& events() const { return events_; }

private:
    // The two vectors run in parallel: entry i of one belongs to entry i of the other, and
    // readAgain replaces both together.
    std::vector<Event> events_;
    std::vector<EventOrigin> origins_;
    // Has to change together with the lists above, as the store relates its answer to the result
    // of this number.
    std::uint64_t number_ = 0;
};

// A store that keeps what it read finds after each change what a fresh store
// finds, handing on as held, or left in place in a result told as a change,
// only occurrences that are still the same; a change is told wherever the
// folders' reports say what changed since the held result of the same query.
// The read's end follows the clock, so items are looked at again as it
// moves; what a fresh store tells of its items, the kept one told.
TEST(VdirEventStoreTest, AKeptReadFindsAfterEachChangeWhatAFreshStoreFinds) {
    const auto sink = std::make_shared<platform::CapturingLogSink>();
    platform::LogSinkAttachment attachment(sink);
    VdirFixture fixture;
    const fs::path home = fixture.root() / "home", work = fixture.root() / "work";
    // Builds a file with one event from 08:00 to 09:00 UTC on a day in March 2025. The day is
    // padded to two digits, and the extra lines go inside the VEVENT.
    const auto event = [](const std::string& uid, const std::string& title, int day,
                          const std::string& more = {}) {
        const std::string date = "202503" + std::string(day < 10 ? "0" : "") + std::to_string(day);
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART:" + date +
               "T080000Z\r\nDTEND:" + date + "T090000Z\r\nSUMMARY:" + title + "\r\n" + more +
               "END:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    fs::create_directories(home);
    fs::create_directories(work);
    writeText(home / "displayname", "Home");
    writeText(work / "displayname", "Work");
    // e0.ics to e5.ics lie on 3 to 8 March, one a day. Later steps refer to these files by name
    // and reuse their UIDs and dates.
    for (int i = 0; i < 6; ++i)
        writeText(home / ("e" + std::to_string(i) + ".ics"),
                  event("h" + std::to_string(i), "Home " + std::to_string(i), 3 + i));
    writeText(work / "w.ics", event("w", "Work", 4));
    // Weekly from 2 March, the third time moved from the 16th to the 20th.
    std::string series = event("s", "Series", 2, "RRULE:FREQ=WEEKLY;COUNT=5\r\n");
    // The changed occurrence goes before END:VCALENDAR, in the same file and with the same UID as
    // the series, so that it replaces the occurrence of the 16th.
    series.insert(series.rfind("END:VCALENDAR"), "BEGIN:VEVENT\r\nUID:s\r\nRECURRENCE-ID:20250316T080000Z\r\n"
                                                 "DTSTART:20250320T080000Z\r\nDTEND:20250320T090000Z\r\n"
                                                 "SUMMARY:Series moved\r\nEND:VEVENT\r\n");
    writeText(work / "s.ics", series);
    // Told of at every read, with the end it was read until.
    writeText(work / "endless.ics", event("n", "Monthly", 5, "RRULE:FREQ=MONTHLY\r\n"));

    // Reads end ten days after now, before the queries' end.
    const auto clock = std::make_shared<platform::ManualClock>(utc(2025, 3, 1));
    EventStoreOptions options = pinnedOptions();
    options.clock = clock;
    // With the clock at 1 March, reads stop at 11 March, so events on the 12th are not listed yet.
    // Setting it to 3 March brings them in. At 7 and 8 March the end is the 17th and 18th, past
    // the 16th but short of the moved occurrence on the 20th; 11 March reaches the 21st, and 14
    // March passes the series' next date, the 23rd.
    options.expansionHorizon = 10 * 86400.0;
    const VdirEventStore kept(fixture.root(), options);
    HeldResult held;
    // The start and the flag below are captured by reference, so that steps of the table can
    // change what the following reads ask for.
    Date start = utc(2025, 3, 1);
    bool onlyHome = false;
    // The calendars are taken from the store that is being asked, so the kept and the fresh store
    // each work with what they found themselves.
    const auto asked = [&](const EventStore& store) {
        std::vector<EventCalendar> calendars = store.calendars();
        if (onlyHome)
            std::erase_if(calendars, [](const EventCalendar& calendar) { return calendar.title != "Home"; });
        return calendars;
    };
    const auto read = [&] { return held.readAgain(kept, start, utc(2025, 4, 1), asked(kept)); };
    // The first read fills the held result; the steps that follow are told as a change or not in
    // relation to it.
    read();
    // The steps run in order on the same folder and clock, and each relies on the files left by
    // those before it. The flag says whether the store has to describe the result as a change to
    // the held one; false means a full list.
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool toldAsChange;
    } changes[] = {
        {"files added, at the same time as others",
         [&] {
             writeText(home / "added.ics", event("a", "Added", 12));
             writeText(home / "far.ics", event("f", "Far", 12));
             // These two start at the same moment as e0.ics, one in the same calendar and one in
             // the other. That tests the order among events of equal start, where an inserted one
             // could land in the wrong place.
             writeText(home / "b0.ics", event("b0", "Beside 0", 3));
             writeText(work / "a0.ics", event("a0", "At work beside 0", 3));
         },
         true},
        {"files removed, one the read's end has yet to reach",
         [&] {
             fs::remove(home / "e2.ics");
             // This event on 12 March was never listed, as reads still end on the 11th. Its
             // removal must not be told as the removal of an occurrence the caller holds.
             fs::remove(home / "far.ics");
         },
         true},
        {"a file edited to the same size within the second",
         [&] {
             const auto time = fs::last_write_time(home / "e3.ics");
             writeText(home / "e3.ics", event("h3", "Emoh 3", 6));
             // The title has as many letters as before and the old time is put back, so neither
             // size nor modification time shows the edit.
             fs::last_write_time(home / "e3.ics", time);
         },
         true},
        {"a file renamed", [&] { fs::rename(home / "e4.ics", home / "d4.ics"); }, true},
        {"a file replaced by another of the same size and time",
         [&] {
             const auto time = fs::last_write_time(home / "e5.ics");
             // The new file is made in the root, outside the calendar folders, and reaches the
             // calendar only through the rename. The store sees a file arrive under a known name,
             // not one being written.
             writeText(fixture.root() / "swap", event("h5", "Moved 5", 8));
             fs::last_write_time(fixture.root() / "swap", time);
             fs::rename(fixture.root() / "swap", home / "e5.ics");
         },
         true},
        {"the read's end moved past a single event's start", [&] { clock->set(utc(2025, 3, 3)); }, true},
        {"the read's end moved past a changed occurrence's date, not its new start",
         [&] { clock->set(utc(2025, 3, 7)); }, true},
        {"the read's end moved, still short of the changed occurrence's start",
         [&] { clock->set(utc(2025, 3, 8)); }, true},
        {"the read's end moved past the changed occurrence's start", [&] { clock->set(utc(2025, 3, 11)); },
         true},
        {"the read's end moved past the series' next occurrence", [&] { clock->set(utc(2025, 3, 14)); },
         true},
        {"a file edited and read with another interval in between",
         [&] {
             writeText(home / "b0.ics", event("b0", "Beside 0 again", 3));
             // The same store answers a query for another interval after the edit and before the
             // next held read. The edit must still be told to the holder of the earlier result and
             // not count as delivered.
             kept.events(utc(2025, 3, 2), utc(2025, 3, 9), kept.calendars());
         },
         true},
        {"a calendar renamed", [&] { writeText(work / "displayname", "Office"); }, false},
        {"one calendar asked", [&] { onlyHome = true; }, false},
        {"every calendar asked again", [&] { onlyHome = false; }, false},
        {"a calendar folder added",
         [&] {
             // The set of calendars itself changes here, so the held result no longer belongs to
             // the same query and a full list is expected.
             fs::create_directories(fixture.root() / "later");
             writeText(fixture.root() / "later" / "l.ics", event("l", "Later", 9));
         },
         false},
        {"a calendar folder removed", [&] { fs::remove_all(work); }, false},
        {"a file replaced by a link to another",
         [&] {
             fs::remove(home / "e1.ics");
             // The link points to e0.ics in the same folder, so the event of that file can now be
             // reached under two names.
             fs::create_symlink("e0.ics", home / "e1.ics");
         },
         false},
        {"the link replaced by a file",
         [&] {
             fs::remove(home / "e1.ics");
             writeText(home / "e1.ics", event("h1", "Back 1", 4));
         },
         false},
        {"a file replaced by a folder",
         [&] {
             fs::remove(home / "e0.ics");
             // The name still ends in .ics but is a folder now. The kept store has to let go of
             // the event and report the calendar as partly read, just as a fresh one does.
             fs::create_directory(home / "e0.ics");
         },
         false},
        {"the folder replaced by a file",
         [&] {
             fs::remove(home / "e0.ics");
             writeText(home / "e0.ics", event("h0", "Back 0", 3));
         },
         false},
        {"a calendar folder removed and made again",
         [&] {
             fs::remove_all(fixture.root() / "later");
             // The folder has the same name as before but is a new one with other contents. What
             // was kept for the old folder must not be used for it.
             fs::create_directories(fixture.root() / "later");
             writeText(fixture.root() / "later" / "m.ics", event("m", "Made again", 10));
         },
         false},
        {"a file edited after a read in full", [&] { writeText(home / "e3.ics", event("h3", "Home 3", 6)); },
         true},
        {"a file added, then others touched more often than the reports are kept by name",
         [&] {
             // This addition comes before the flood of touches, so its report is among the first
             // to be dropped. The store can then no longer tell the change and has to give a full
             // list, which must still contain the new event.
             writeText(home / "late.ics", event("late", "Late", 11));
             // Touches of two files in turn, each one report: the kernel
             // merges a report only with the one just before it.
             const auto time = fs::last_write_time(home / "d4.ics");
             for (int i = 0; i < 4200; ++i)
                 fs::last_write_time(home / (i % 2 ? "d4.ics" : "e5.ics"), time);
         },
         false},
        {"the range moved past an event", [&] { start = utc(2025, 3, 5); }, false},
        {"nothing changed", [] {}, true},
    };
    for (const Change& change : changes) {
        change.apply();
        const EventQueryResult result = read();
        // Taken before the fresh store reads, so that the lines the fresh one adds can be told
        // from those the kept store has written since the start.
        const auto toldByKept = sink->messages();
        // Made after the change with the same options and so the same clock, this store has
        // nothing kept and serves as the reference.
        const VdirEventStore fresh(fixture.root(), options);
        const EventQueryResult expected = fresh.events(start, utc(2025, 4, 1), asked(fresh));
        // Goes through only the lines the fresh store has just added. Each must already be among
        // the earlier ones, at any point, so a fault that the kept store found but never reported
        // fails here.
        for (std::size_t at = toldByKept.size(); at < sink->messages().size(); ++at)
            EXPECT_TRUE(std::find(toldByKept.begin(), toldByKept.end(), sink->messages()[at]) !=
                        toldByKept.end())
                << change.name << ": " << sink->messages()[at];
        // Compares the rebuilt list and not the raw result, which may hold just the new
        // occurrences. A held one that was wrongly reused shows up here.
        EXPECT_EQ(held.events(), expected.events) << change.name;
        EXPECT_EQ(result.covered, expected.covered) << change.name;
        EXPECT_EQ(result.partlyReadCalendarIdentifiers, expected.partlyReadCalendarIdentifiers)
            << change.name;
        EXPECT_EQ(result.change.has_value(), change.toldAsChange) << change.name;
    }
    // With nothing changed the answer is still a change, one with nothing removed and nothing
    // added, as opposed to no change at all, which would stand for a full list.
    const EventQueryResult again = read();
    EXPECT_TRUE(again.events.empty()) << "a read after no change makes nothing anew";
    EXPECT_EQ(again.change, EventQueryChange{});
}
