#include "EventKitTestSupport.h"
#include "Platform/EventKit/CalendarAccessFile.h"
#include "Platform/EventKit/EventSeries.h"
#include "Platform/EventKit/VdirEventStore.h"
#include "Platform/Foundation/Logger.h"
#include "Platform/Foundation/TemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace platform::eventkit;
using namespace eventkit_test;
namespace fs = std::filesystem;

namespace {

std::string calendarWith(const std::string& lines) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + lines + "END:VCALENDAR\r\n";
}

// One calendar folder, "inbox", whose files the test writes; access granted,
// and every line the store logs captured.
class CalendarFolder {
public:
    CalendarFolder() : sink_(std::make_shared<platform::CapturingLogSink>()), attachment_(sink_) {
        fs::create_directories(inbox());
        CalendarAccessFile(root()).write(AuthorizationStatus::fullAccess);
    }
    fs::path root() const { return folder_ / "calendars"; }
    fs::path inbox() const { return root() / "inbox"; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(inbox() / name, std::ios::binary) << text;
    }
    EventQueryResult read(Date from, Date to) const {
        const VdirEventStore store(root(), pinnedOptions());
        return store.events(from, to, store.calendars());
    }
    // The lines logged about one file.
    std::vector<std::string> linesAbout(const std::string& name) const {
        std::vector<std::string> lines;
        const std::string prefix = (inbox() / name).string() + ": ";
        for (const std::string& message : sink_->messages())
            if (message.starts_with(prefix))
                lines.push_back(message.substr(prefix.size()));
        return lines;
    }

private:
    TemporaryDirectory folder_;
    std::shared_ptr<platform::CapturingLogSink> sink_;
    platform::LogSinkAttachment attachment_;
};

TEST(RecurrenceReadingTest, TheRulesOfOneSeriesShareOneInstanceLimit) {
    // Three rules a second apart interleave; each alone stays within the limit
    // for weeks, together they reach it in a third of that.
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
    EXPECT_LT(reached, utc(2025, 3, 25)) << "one limit for the three rules";
    std::vector<Date> dense;
    for (const Event& event : result.events)
        if (event.title == "Dense")
            dense.push_back(event.startDate);
    ASSERT_FALSE(dense.empty());
    EXPECT_LE(dense.size(), static_cast<std::size_t>(EventSeries::instanceLimit));
    EXPECT_EQ(dense.back(), reached);
    for (std::size_t i = 0; i < dense.size(); ++i)
        ASSERT_EQ(dense[i], utc(2025, 3, 1).addingSeconds(20.0 * static_cast<double>(i)))
            << "every occurrence up to the cut is read";
    EXPECT_EQ(folder.linesAbout("dense.ics"),
              std::vector<std::string>{"more than 100000 occurrences, read until " + iso8601Text(reached)});
}

} // namespace
