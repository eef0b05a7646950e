// The identifier dump of the probe harness over a calendar folder of 5,000
// occurrences from 60 days back to a year ahead (4,500 single events and 50
// weekly series of 10), 4,500 of them under the dumped prefix, run 20 times
// through the dispatcher. In the same run the same work by hand: the store's
// read over every calendar, the stable keys of the kept events, the ten-part
// lines with fmt, a sort and one console line each. The read dominates both.
#define FMT_HEADER_ONLY
#include "ICalendarUtcText.h"
#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/VdirEventStore.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SecondsTaken.h"
#include "Tandri/App/AppServices.h"
#include "Tandri/Calendar/EventMirrorStableKeys.h"
#include "Tandri/Model/ModelSchema.h"
#include "Tandri/Probes/LaunchArgumentProbes.h"
#include "Tandri/Sync/SyncEnvironment.h"
#include "Tandri/Sync/SyncGate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::Date;

namespace {

// Main checks its final count against these: 4,500 singles less the 500 titled "Other" leaves
// 4,000, and 50 series of 10 bring it back to 4,500 dumped lines. A change to one of them moves
// the expected count with it.
constexpr int singleEvents = 4500;
constexpr int weeklySeries = 50;
constexpr int seriesLength = 10;
constexpr int singlesOutsidePrefix = 500;
constexpr int runs = 20;
constexpr double nowUnix = 1767225600; // 2026-01-01 00:00 UTC
// 60 days of 86,400 seconds; windowAfter is 365 of them. The fixtures and the by-hand read both
// use the pair, so an event placed by span falls inside what is read.
constexpr double windowBefore = 5184000;
constexpr double windowAfter = 31536000;

// The number makes both the file name and the UID, so each call needs its own or the later event
// overwrites the earlier one. The title goes into SUMMARY as it stands, without iCalendar
// escaping, so it must hold no comma, semicolon, backslash or line break.
void writeEvent(const fs::path& folder, int number, const std::string& title, double start, bool weekly) {
    // Binary mode keeps the \r\n line ends that iCalendar asks for exactly as written.
    std::ofstream file(folder / ("probe-" + std::to_string(number) + ".ics"), std::ios::binary);
    file << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tandri//bench//EN\r\nBEGIN:VEVENT\r\n"
         << "UID:probe-" << number << "@example.com\r\nDTSTAMP:20251201T120000Z\r\n"
         << "DTSTART:" << icalUtc(start) << "\r\nDTEND:" << icalUtc(start + 1800) << "\r\n"
         << "SUMMARY:" << title << "\r\n"
         << (weekly ? "RRULE:FREQ=WEEKLY;COUNT=" + std::to_string(seriesLength) + "\r\n" : "")
         << "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

void writeCalendars(const fs::path& root) {
    for (int c = 0; c < 3; ++c) {
        fs::create_directories(root / ("calendar-" + std::to_string(c)));
        std::ofstream(root / ("calendar-" + std::to_string(c)) / "displayname") << "Calendar " << c;
    }
    // One day is taken off so that the last single event still ends inside the window. The
    // 36,633,600 seconds left put the 4,500 starts 8,140.8 seconds apart, and the last one begins
    // about 25 hours before the window closes.
    const double span = windowBefore + windowAfter - 86400;
    for (int i = 0; i < singleEvents; ++i) {
        const double start = nowUnix - windowBefore + 3600 + span * i / singleEvents;
        // The first 500 numbers are also the earliest starts, so the events the prefix drops all
        // lie in the first 47 or so days of the window, before now.
        const bool underPrefix = i >= singlesOutsidePrefix;
        writeEvent(root / ("calendar-" + std::to_string(i % 3)), i,
                   (underPrefix ? "Kv single " : "Other ") + std::to_string(i), start, false);
    }
    // Numbering goes on from singleEvents, so no series overwrites a single event's file. Series s
    // starts s + 1 hours after now; the last one begins at 50 hours and ends nine weeks later,
    // well inside the window, so all ten occurrences of each are read.
    for (int s = 0; s < weeklySeries; ++s)
        writeEvent(root / ("calendar-" + std::to_string(s % 3)), singleEvents + s,
                   "Kv weekly " + std::to_string(s), nowUnix + 3600.0 * (s + 1), true);
}

// The sync environment needs a notification step; this one does nothing, so no delivery work is
// counted in the timings.
class NoNotifications final : public tandri::SyncNotificationStep {
public:
    void deliverLocalNotifications(platform::persistence::ModelContext&, tandri::SettingsStore&,
                                   Date) noexcept override {}
};

// The dump by hand, as little as it takes.
std::size_t baselineDump(tandri::CalendarAccessService& access, const std::string& prefix, Date now,
                         const platform::Calendar& calendar) {
    // Filtering comes after the read, so the 500 unwanted events are paid for here too.
    auto events = access.readSourceEvents(now.addingSeconds(-windowBefore), now.addingSeconds(windowAfter),
                                          access.eventStore().calendars());
    std::erase_if(events, [&prefix](const tandri::CalendarSourceEvent& event) {
        return !event.title.starts_with(prefix);
    });
    // stableKeys is given a CalendarSourceEvents, so the kept events are moved across rather than
    // copied. The elements of events are moved-from afterwards and must not be read again.
    tandri::CalendarSourceEvents kept;
    kept.reserve(events.size());
    for (auto& event : events)
        kept.push_back(std::move(event));
    // Keys are worked out for the whole kept batch at once, then looked up one event at a time
    // below.
    const auto keys = tandri::EventMirrorKeyPolicy::stableKeys(kept, calendar);
    std::vector<std::string> lines;
    lines.reserve(kept.size());
    for (const auto& event : kept) {
        // An event without an entry in the map still gets its line, with nothing after
        // "stableKey=".
        const auto key = keys.find(tandri::EventMirrorKeyPolicy::occurrenceKey(event));
        lines.push_back(fmt::format(
            "calendar={} | title={} | occurrence={} | start={} | allDay={} | recurring={} | detached={} | "
            "external={} | eventID={} | stableKey={}",
            event.calendarTitle, event.title, platform::epochSeconds(event.occurrenceStartDate),
            platform::epochSeconds(event.startDate), event.isAllDay, event.isRecurring, event.isDetached,
            event.externalIdentifier.value_or("nil"), event.eventIdentifier,
            key == keys.end() ? std::string() : key->second));
    }
    // The order is that of the whole text: calendar title first, then event title, compared
    // character by character. "Kv single 1000" therefore comes before "Kv single 501".
    std::sort(lines.begin(), lines.end());
    platform::writeConsoleLine(
        fmt::format("KovaltDiag dumpEventIdentifiers prefix={} count={}", prefix, lines.size()));
    for (const auto& line : lines)
        platform::writeConsoleLine("KovaltDiag eventIdentifiers " + line);
    // Main compares this count with the number of matching occurrences it wrote.
    return lines.size();
}

} // namespace

int main() {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/tandri-probe-dump-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    writeCalendars(root / "calendars");
    // Full access is recorded before the store is built on the same folder, so the grant is there
    // from the first read.
    platform::eventkit::CalendarAccessFile(root / "calendars")
        .write(platform::eventkit::AuthorizationStatus::fullAccess);

    const Date now = Date::fromUnixSeconds(nowUnix);
    // The clock stands still at the date the fixtures are placed around, so the same events fall
    // in the window on whatever day the benchmark runs.
    const auto clock = std::make_shared<platform::ManualClock>(now);
    const platform::TimeZone utc = platform::TimeZone::gmt();
    const platform::Calendar calendar(utc);
    const platform::DeviceEnvironment device{clock, "en_US", {"en-US"}, utc};
    auto store = std::make_shared<platform::eventkit::VdirEventStore>(
        root / "calendars", platform::eventkit::EventStoreOptions{clock, utc, windowAfter});
    // The dispatcher's services and baselineDump share this one access object, so both sides read
    // through the same store and neither has a warmer one.
    auto access = std::make_shared<tandri::CalendarAccessService>(store, device);
    // The factory returns an empty pointer: there is no couple space in this run.
    tandri::AppServices services(
        access, [] { return std::shared_ptr<tandri::CloudKitCoupleSpaceService>(); }, clock);
    auto defaults = std::make_shared<platform::UserDefaults>(root / "defaults.json");
    tandri::SettingsStore settings(defaults, device);
    const auto models = tandri::makeModelContainer(true);
    NoNotifications notifications;
    tandri::SyncGate gate;
    tandri::SyncEnvironment sync{services, notifications, tandri::SyncDevice{clock, calendar, {"en-US"}, {}},
                                 gate};
    platform::NotificationCenter center;
    const tandri::LaunchArgumentProbeContext context{sync,      settings, models->mainContext(),
                                                     *defaults, center,   {}};
    // The flag is followed by its value. "Kv" matches both "Kv single" and "Kv weekly" titles, but
    // not "Other".
    const std::vector<std::string> arguments{"-KovaltDumpEventIdentifiers", "Kv"};

    // The lines would flood the terminal; both sides write them all the same.
    std::fflush(stderr);
    // Results are printed with printf to stdout, which is left alone, so the ratio still shows.
    if (!std::freopen("/dev/null", "w", stderr))
        return 1;
    // Both are sums over all 20 runs, not the best of them.
    double ours = 0, baseline = 0;
    std::size_t dumped = 0;
    for (int run = 0; run < runs; ++run)
        inTurn(
            run, [&] { ours += secondsTaken([&] { tandri::runLaunchArgumentProbes(context, arguments); }); },
            [&] { baseline += secondsTaken([&] { dumped = baselineDump(*access, "Kv", now, calendar); }); });
    std::printf("%d runs, %zu lines each: probes %.3f s, baseline %.3f s\n", runs, dumped, ours, baseline);
    std::printf("ratio probe_dump %.2f goal <=1.3\n", ours / baseline);
    // The defaults file lies under the same root, so it goes as well.
    fs::remove_all(root);
    // 4,500 - 500 + 50 * 10 = 4,500 lines are expected from the last by-hand dump; with another
    // count the ratio has been printed but the exit status is 1.
    return dumped == singleEvents - singlesOutsidePrefix + weeklySeries * seriesLength ? 0 : 1;
}
