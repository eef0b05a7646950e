/*
 * Writes calendars through a folder-backed event store, edits them, and has a Node script read the
 * resulting files with ical.js. The store works on a copy of real-world fixtures plus a calendar
 * of its own, and goes through single edits, a removal, a series split and a change to a fixture
 * event. Both readers' occurrences are then turned into text lines of identifier and Unix seconds
 * and compared as sets. The order of the edits matters, since each one looks up its event in what
 * the earlier ones left.
 */
#include "EventKitTestSupport.h"
#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/VdirEventStore.h"
#include "Platform/Foundation/TemporaryDirectory.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

using namespace platform::eventkit;
using namespace eventkit_test;
namespace fs = std::filesystem;

namespace {

// What a command printed, or absent when it failed.
std::optional<std::string> outputOf(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string output;
    std::array<char, 4096> buffer{};
    // Reads until the pipe is empty before closing it, so a command with much output is not cut
    // off.
    while (const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), count);
    // A non-zero exit status discards the output, so a script that fails midway cannot pass for a
    // short result.
    return ::pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

// Makes one shell word of any path. A single quote cannot be escaped inside single quotes, so the
// quoting is closed, an escaped quote added and the quoting reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

long long seconds(Date date) {
    // Rounds rather than truncates, so a value a hair below a whole second does not come out one
    // second early.
    return std::llround(date.unixSeconds());
}

// Files this store wrote, read by another reader (ical.js, the library web
// calendars use): both must find the same occurrences at the same instants.
TEST(IcalJsInteropTest, WrittenFilesReadToTheSameOccurrencesInIcalJs) {
    // Without node the test is skipped on a developer's machine but fails where CI is "true", so
    // that the comparison cannot silently drop out there.
    if (std::system("node --version > /dev/null 2>&1") != 0) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "node is missing";
        GTEST_SKIP() << "node is missing; ical.js cannot read the files";
    }
    TemporaryDirectory folder;
    const fs::path root = folder / "calendars";
    // The edits below rewrite files, so they must work on a copy and not on the fixtures.
    fs::copy(fixturesFolder() / "more-real-world", root, fs::copy_options::recursive);
    CalendarAccessFile(root).write(AuthorizationStatus::fullAccess);
    // Floating times and days read in UTC, as ical.js reads them.
    auto options = pinnedOptions();
    options.timeZone = platform::TimeZone::gmt();
    VdirEventStore store(root, options);
    EventCalendar mine;
    mine.title = "Mine";
    mine.source = store.sources().at(0);
    mine = store.saveCalendar(mine);
    const Date from = utc(2025, 3, 1), to = utc(2025, 5, 1);
    const auto occurrences = [&] { return store.events(from, to, store.calendars()).events; };

    Event single = newEvent(mine, "Dentist", utc(2025, 3, 5, 9), utc(2025, 3, 5, 10));
    single.timeZoneIdentifier = "Europe/Berlin";
    store.saveEvent(single, Span::thisEvent);
    Event daily = newEvent(mine, "Daily", utc(2025, 3, 24, 8), utc(2025, 3, 24, 9));
    daily.timeZoneIdentifier = "Europe/Berlin";
    daily.recurrenceRules = {RecurrenceRule::every(RecurrenceFrequency::daily, 1, 12)};
    store.saveEvent(daily, Span::futureEvents);
    Event allDay = newEvent(mine, "Trip", utc(2025, 4, 10), utc(2025, 4, 12));
    allDay.isAllDay = true;
    store.saveEvent(allDay, Span::thisEvent);
    Event weeklyDay = newEvent(mine, "Bins", utc(2025, 3, 4), utc(2025, 3, 5));
    weeklyDay.isAllDay = true;
    weeklyDay.recurrenceRules = {RecurrenceRule::every(RecurrenceFrequency::weekly, 1, 6)};
    store.saveEvent(weeklyDay, Span::futureEvents);
    store.saveEvent(newEvent(mine, "Floating", utc(2025, 3, 6, 18), utc(2025, 3, 6, 19)), Span::thisEvent);

    // Queries anew on each call, so the event returned reflects the edits made so far. The start
    // must match exactly. A miss is recorded as a failure but does not stop the test, which goes
    // on with a blank event.
    const auto find = [&](const std::string& title, Date start) {
        for (const Event& event : occurrences())
            if (event.title == title && event.startDate == start)
                return event;
        ADD_FAILURE() << title << " at " << platform::iso8601Text(start);
        return Event{};
    };
    Event edited = find("Dentist", utc(2025, 3, 5, 9));
    edited.startDate = utc(2025, 3, 7, 14);
    edited.endDate = utc(2025, 3, 7, 15);
    store.saveEvent(edited, Span::thisEvent);
    // Summer time starts on 30 March: the series keeps 09:00 in Berlin.
    Event moved = find("Daily", utc(2025, 3, 26, 8));
    moved.startDate = utc(2025, 3, 26, 12);
    moved.endDate = utc(2025, 3, 26, 13);
    moved.title = "Daily, later";
    store.saveEvent(moved, Span::thisEvent);
    store.removeEvent(find("Daily", utc(2025, 3, 27, 8)), Span::thisEvent);
    // 09:00 in Berlin is 08:00 UTC up to 29 March and 07:00 UTC from 30 March, hence the 7 here.
    // The save for future events moves the last four, 1 to 4 April, to 07:30 UTC.
    Event later = find("Daily", utc(2025, 4, 1, 7));
    later.startDate = later.startDate.addingSeconds(1800);
    later.endDate = later.endDate.addingSeconds(1800);
    store.saveEvent(later, Span::futureEvents);
    Event bins = find("Bins", utc(2025, 3, 18));
    bins.title = "Bins, late";
    bins.startDate = utc(2025, 3, 19);
    bins.endDate = utc(2025, 3, 20);
    store.saveEvent(bins, Span::thisEvent);
    // A zone only the Exchange file defines, rewritten by an edit of one occurrence.
    Event review = find("Review", utc(2025, 3, 18, 14));
    review.notes = "Numbers are in.";
    review.startDate = utc(2025, 3, 18, 15);
    review.endDate = utc(2025, 3, 18, 16);
    store.saveEvent(review, Span::thisEvent);

    std::set<std::string> ours;
    // The script has to print the same four fields in the same order with single spaces, as whole
    // lines are compared. The last one falls back to the start for an event without an occurrence
    // date.
    for (const Event& event : occurrences())
        ours.insert(*event.externalIdentifier + " " + std::to_string(seconds(event.startDate)) + " " +
                    std::to_string(seconds(event.endDate)) + " " +
                    std::to_string(seconds(event.occurrenceDate.value_or(event.startDate))));
    std::string command = "node " +
                          quoted((fixturesFolder().parent_path() / "ical-occurrences.mjs").string()) + " " +
                          std::to_string(seconds(from)) + " " + std::to_string(seconds(to));
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".ics")
            command += " " + quoted(entry.path().string());
    // Error output is merged in, so a warning from the script becomes a line that matches nothing
    // and fails the comparison.
    const auto output = outputOf(command + " 2>&1");
    ASSERT_TRUE(output) << command;
    std::set<std::string> theirs;
    std::istringstream lines(*output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            theirs.insert(line);
    // Equal sets alone would also pass if both readers found nothing. The events made here give
    // 20: one Dentist, eleven Daily after one removal, one Trip, six Bins and one Floating. The
    // fixtures supply the other four.
    EXPECT_EQ(ours.size(), 24u);
    EXPECT_EQ(theirs, ours);
}

} // namespace
