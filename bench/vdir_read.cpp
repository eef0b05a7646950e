// Reads one year of 5,000 events (500 of them weekly series) from a folder of
// calendars in the vdir layout, keys every occurrence and plans its mirror and
// shadow, as a first sync does; in the same run, libical alone parses the same
// files and expands their series over the same year. Then one store is asked
// for a week twice, one file changing in between, as paging back to it does.
#include "ICalendarUtcText.h"
#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/VdirEventStore.h"
#include "Platform/Foundation/Calendar.h"
#include "SecondsTaken.h"
#include "Tandri/Calendar/CalendarAccessService.h"
#include "Tandri/Calendar/EventMirrorKeyInheritance.h"
#include "Tandri/Calendar/EventMirrorService.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <libical/ical.h>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using platform::Date;

namespace {

constexpr int calendarCount = 5;
constexpr int eventCount = 5000;
// With 5,000 events that makes 500 series and 4,500 single events.
constexpr int seriesEvery = 10;              // every tenth event is a weekly series
constexpr double yearStartUnix = 1735689600; // 2025-01-01 00:00 UTC
// Used for the query window, for the store's expansion horizon and for libical's cut-off alike;
// the two occurrence counts can agree only while all three are the same.
constexpr double yearSeconds = 365 * 86400.0;

// The stream closes on return, so the file is complete before anything reads it. An existing file
// is replaced, which the paging test relies on.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
}

// One event per file, as calendar servers and vdirsyncer write them.
std::vector<fs::path> writeCalendars(const fs::path& root) {
    // Paths are kept in event order, so files[i] is event i; main later rewrites files[1] and
    // counts on its being a single event.
    std::vector<fs::path> files;
    for (int c = 0; c < calendarCount; ++c) {
        const fs::path folder = root / ("calendar-" + std::to_string(c));
        fs::create_directories(folder);
        writeFile(folder / "displayname", "Calendar " + std::to_string(c));
        writeFile(folder / "color", "#3A87AD");
    }
    for (int i = 0; i < eventCount; ++i) {
        // Event 30 is a series: 30 / 10 % 7 = 3 gives 4 January, and since i % 10 is 0 for every
        // series, the hour is 08:00. Event 1 is single: 6,301 seconds less a remainder of 1 gives
        // 6,300, or 01:45 on 1 January, so singles start on quarter hours. The last one, 4999,
        // starts at about 31.5 million seconds, still inside the year.
        const bool weekly = i % seriesEvery == 0;
        // Series begin in the first week; single events spread over the year.
        const double start = yearStartUnix + (weekly ? (i / seriesEvery % 7) * 86400.0 + 3600.0 * (8 + i % 10)
                                                     : (i * 6301.0) - std::fmod(i * 6301.0, 900.0));
        // Lengths run through 30, 60, 90 and 120 minutes.
        const double end = start + 1800.0 * (1 + i % 4);
        std::string text =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tandri//bench//EN\r\nBEGIN:VEVENT\r\n";
        text += "UID:bench-" + std::to_string(i) + "@example.com\r\n";
        text += "DTSTAMP:20241201T120000Z\r\n";
        text += "DTSTART:" + icalUtc(start) + "\r\nDTEND:" + icalUtc(end) + "\r\n";
        text += "SUMMARY:Event number " + std::to_string(i) + "\r\n";
        if (i % 3 == 0)
            text += "LOCATION:Room " + std::to_string(i % 17) + "\r\n";
        // The rule has neither COUNT nor UNTIL, so a series never ends by itself and each reader
        // has to stop at the end of the year.
        if (weekly)
            text += "RRULE:FREQ=WEEKLY\r\n";
        text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
        // Files are dealt out over the five calendars by number. Series have numbers divisible by
        // ten, so all 500 lie in calendar-0, next to 500 single events.
        const fs::path path = root / ("calendar-" + std::to_string(i % calendarCount)) /
                              ("bench-" + std::to_string(i) + ".ics");
        writeFile(path, text);
        files.push_back(path);
    }
    return files;
}

std::string readWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// libical alone: parse each file and count the occurrences that overlap the year.
std::size_t libicalOccurrences(const std::vector<fs::path>& files) {
    const double yearEnd = yearStartUnix + yearSeconds;
    std::size_t occurrences = 0;
    for (const fs::path& path : files) {
        const std::string text = readWhole(path);
        icalcomponent* root = icalparser_parse_string(text.c_str());
        icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
        const icaltimetype start = icalcomponent_get_dtstart(event);
        // The length comes from the first occurrence and is used for all the others in the series.
        const double duration =
            static_cast<double>(icaltime_as_timet(icalcomponent_get_dtend(event)) - icaltime_as_timet(start));
        // An occurrence starting exactly at the year's end counts, while one ending exactly at its
        // start does not. Main fails if the app's read draws these borders differently.
        const auto overlaps = [&](icaltimetype occurrence) {
            const double at = static_cast<double>(icaltime_as_timet(occurrence));
            return at <= yearEnd && at + duration > yearStartUnix;
        };
        if (icalproperty* rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)) {
            icalrecur_iterator* iterator = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
            // The iterator gives the series' own start first, so that is counted in the loop and
            // not apart. The test against yearEnd is what ends the loop for these unending rules;
            // the null time would end a finite one.
            for (icaltimetype next = icalrecur_iterator_next(iterator);
                 !icaltime_is_null_time(next) && icaltime_as_timet(next) <= yearEnd;
                 next = icalrecur_iterator_next(iterator))
                occurrences += overlaps(next) ? 1 : 0;
            icalrecur_iterator_free(iterator);
        } else {
            occurrences += overlaps(start) ? 1 : 0;
        }
        // Event and properties belong to the parsed root and go with it, so nothing taken from
        // them may be used after this.
        icalcomponent_free(root);
    }
    return occurrences;
}

// The store the app reads through, timing the store's own queries, so that
// the share of the read they take is measured inside the read itself.
class QueryTimingStore final : public platform::eventkit::EventStore {
public:
    // Only a reference to the caller's total is kept, so that variable has to outlive the store.
    QueryTimingStore(std::shared_ptr<platform::eventkit::EventStore> store, double& querySeconds)
        : store_(std::move(store)), querySeconds_(querySeconds) {}

    platform::eventkit::AuthorizationStatus authorizationStatus() const override {
        return store_->authorizationStatus();
    }
    void requestFullAccessToEvents(AccessCompletion completion) override {
        store_->requestFullAccessToEvents(std::move(completion));
    }
    // Apart from events(), the methods pass straight through and their time is not counted.
    std::vector<platform::eventkit::EventCalendar> calendars() const override { return store_->calendars(); }
    std::optional<platform::eventkit::EventCalendar>
    calendarWithIdentifier(const std::string& identifier) const override {
        return store_->calendarWithIdentifier(identifier);
    }
    std::optional<platform::eventkit::EventCalendar> defaultCalendarForNewEvents() const override {
        return store_->defaultCalendarForNewEvents();
    }
    std::vector<platform::eventkit::CalendarSource> sources() const override { return store_->sources(); }
    platform::eventkit::EventCalendar
    saveCalendar(const platform::eventkit::EventCalendar& calendar) override {
        return store_->saveCalendar(calendar);
    }
    platform::eventkit::EventQueryResult
    events(Date start, Date end,
           const std::vector<platform::eventkit::EventCalendar>& calendars) const override {
        platform::eventkit::EventQueryResult result;
        // The time is added up over all calls. A const method may do this because the member is a
        // reference, and constness does not reach the double behind it. The result is declared
        // outside the lambda so that it survives the timing.
        querySeconds_ += secondsTaken([&] { result = store_->events(start, end, calendars); });
        return result;
    }
    std::optional<platform::eventkit::Event>
    eventWithIdentifier(const std::string& identifier) const override {
        return store_->eventWithIdentifier(identifier);
    }
    platform::eventkit::Event saveEvent(const platform::eventkit::Event& event,
                                        platform::eventkit::Span span) override {
        return store_->saveEvent(event, span);
    }
    void removeEvent(const platform::eventkit::Event& event, platform::eventkit::Span span) override {
        store_->removeEvent(event, span);
    }

private:
    std::shared_ptr<platform::eventkit::EventStore> store_;
    double& querySeconds_;
};

// Times phases back to back, so that they add up to the whole.
class Laps {
public:
    // Seconds since the last lap, or since the start.
    double lap() {
        // A single clock reading ends one lap and begins the next, so no time is lost between
        // phases.
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return seconds;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// One round of the app's side: what each phase took.
struct AppRound {
    double read = 0;
    // Part of read already, and for that reason left out of total(); adding it would count the
    // store's queries twice.
    double query = 0;
    double key = 0;
    double plan = 0;
    // Time taken to destroy the store and everything the round built.
    double letGo = 0;

    double total() const { return read + key + plan + letGo; }
};

} // namespace

int main() {
    char pattern[] = "/tmp/tandri-vdir-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const std::vector<fs::path> files = writeCalendars(root);
    platform::eventkit::CalendarAccessFile(root).write(platform::eventkit::AuthorizationStatus::fullAccess);

    const Date yearStart = Date::fromUnixSeconds(yearStartUnix);
    const Date yearEnd = yearStart.addingSeconds(yearSeconds);
    const platform::TimeZone utc = platform::TimeZone::gmt();
    platform::eventkit::EventStoreOptions options;
    // The clock is fixed at the start of the year and the horizon reaches one year on, so
    // expansion covers the queried year whatever the real date.
    options.clock = std::make_shared<platform::ManualClock>(yearStart);
    options.timeZone = utc;
    options.expansionHorizon = yearSeconds;

    // The best of a few rounds, alternating, so that a busy machine disturbs neither side alone.
    // Both sides pay for letting go of what they read: libical frees each file as it goes.
    constexpr int rounds = 5;
    // The fastest round is kept whole. Taking the minimum of each phase would print phases from
    // different rounds that do not add up to the total.
    std::optional<AppRound> best;
    double libical = 1e9;
    std::size_t ourOccurrences = 0, libicalCount = 0, planned = 0;
    for (int round = 0; round < rounds; ++round) {
        AppRound app;
        Laps laps;
        {
            // Each round builds a new store, so nothing an earlier one held in memory can shorten
            // the read. Building it falls into the read lap too.
            auto store = std::make_shared<QueryTimingStore>(
                std::make_shared<platform::eventkit::VdirEventStore>(root, options), app.query);
            tandri::CalendarAccessService access(store, {options.clock, "en_US", {"en-US"}, utc});
            // Every calendar is selected, as libical is given every file.
            std::set<std::string> selected;
            for (const auto& calendar : access.eventCalendars())
                selected.insert(calendar.id);
            const tandri::CalendarEventsRead events =
                access.sourceEventsForCalendarIDs(yearStart, yearEnd, selected);
            app.read = laps.lap();
            // The two empty arguments stand for a first sync, with nothing earlier to inherit keys
            // from.
            const tandri::OccurrenceKeyMap keyMap =
                tandri::EventMirrorKeyPolicy::keysForRescheduledEvents(events.events, {}, {}, true);
            app.key = laps.lap();
            const tandri::EventMirrorService service;
            const platform::Calendar calendar(utc);
            const auto mirrors =
                service.makeMirrors(events.events, selected, "_bench", tandri::EventVisibility::fullDetails,
                                    std::nullopt, keyMap, calendar);
            const auto shadows =
                service.makeShadows(events.events, selected, std::nullopt, std::nullopt, keyMap);
            // One mirror and one shadow for each occurrence make this twice the occurrence count,
            // which is checked at the end. Both counts are copied out here because the containers
            // die with the block.
            planned = mirrors.size() + shadows.size();
            ourOccurrences = events.events.size();
            app.plan = laps.lap();
        }
        // Taken just after the block closes, so the lap holds the destructors of the store,
        // events, keys, mirrors and shadows.
        app.letGo = laps.lap();
        if (!best || app.total() < best->total())
            best = app;
        // libical runs in the same round, right after the app's side, and keeps its own fastest
        // time.
        libical = std::min(libical, secondsTaken([&] { libicalCount = libicalOccurrences(files); }));
    }
    benchmark::DoNotOptimize(planned);

    // Paging back to a week after one file changed: the store reads that file alone again.
    const Date weekStart = yearStart.addingSeconds(60 * 86400.0),
               weekEnd = weekStart.addingSeconds(7 * 86400.0);
    double firstQuery = 1e9, requery = 1e9;
    // The original text is read once and each round's version is made from it, so the prefixes do
    // not pile up. Event 1 lies on 1 January, outside the week asked for, so the change costs a
    // read without altering the week's events.
    const std::string changing = readWhole(files[1]);
    for (int round = 0; round < rounds; ++round) {
        // A new store each round makes the first query start with nothing in memory; the second
        // asks the same store again.
        const platform::eventkit::VdirEventStore store(root, options);
        const auto calendars = store.calendars();
        const auto query = [&] {
            benchmark::DoNotOptimize(store.events(weekStart, weekEnd, calendars).events.size());
        };
        firstQuery = std::min(firstQuery, secondsTaken(query));
        std::string changed = changing;
        // "SUMMARY:Event number 1" becomes "SUMMARY:Round 0: Event number 1". The round number
        // makes the text differ from what the previous round left on disk, so each requery meets a
        // real change.
        changed.replace(changed.find("SUMMARY:"), 8, "SUMMARY:Round " + std::to_string(round) + ": ");
        writeFile(files[1], changed);
        requery = std::min(requery, secondsTaken(query));
    }
    // Removed before the check below, so the folder is gone on either way out.
    fs::remove_all(root);

    // The times mean something only if both sides did the same work, so differing counts end the
    // run before a ratio is printed.
    if (ourOccurrences != libicalCount || planned != 2 * ourOccurrences) {
        std::fprintf(stderr, "occurrences differ: ours %zu, libical %zu, planned %zu\n", ourOccurrences,
                     libicalCount, planned);
        return 1;
    }
    std::printf(
        "%d events, %zu occurrences in the year, best of %d: read, key, plan and letting go %.3f s "
        "(read %.3f, of it the store's query %.3f; key %.3f; plan %.3f; letting go %.3f), libical alone "
        "%.3f s\n",
        eventCount, ourOccurrences, rounds, best->total(), best->read, best->query, best->key, best->plan,
        best->letGo, libical);
    std::printf("a week's query again after one file changed: %.4f s, first %.3f s\n", requery, firstQuery);
    std::printf("ratio vdir_read %.2f goal <=2\n", best->total() / libical);
    // This compares the fastest requery with the fastest first query, which may come from
    // different rounds; the goal is a tenth of a first read.
    std::printf("ratio vdir_requery %.3f goal <=0.1\n", requery / firstQuery);
    return 0;
}
