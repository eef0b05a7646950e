// Writes the detail range of 100,000 events with the process-wide formatter
// cache and, in the same run, with the two formatters created anew for every
// event: one map look-up per formatter against creating and resolving it.
#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormatter.h"
#include "SecondsTaken.h"
#include "Tandri/Calendar/EventTimeTexts.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using platform::Calendar;
using platform::Date;
using platform::DateFormatter;

namespace {

constexpr int rangeCount = 100000;
const char* const locale = "en_US";

struct TimeRange {
    Date start;
    Date end;
    bool isAllDay;
};

// The same texts as formatEventDateRange, without the cache.
std::string uncachedRange(const TimeRange& range, const Calendar& calendar) {
    const auto day = DateFormatter::withTemplate("MMMdEEE", locale, calendar, calendar.timeZone());
    if (range.isAllDay) {
        // The end of an all-day event is exclusive: midnight to the next midnight gives a last
        // moment of 23:59:59 on the same day, so one date is written. The maximum keeps an event
        // of no length from ending before it starts.
        const Date last = std::max(range.start, range.end.addingSeconds(-1));
        if (calendar.isSameDay(range.start, last))
            return day.string(range.start) + " \u00B7 All day";
        return day.string(range.start) + " \u2013 " + day.string(last) + " \u00B7 All day";
    }
    // Created after the all-day return, so those events pay for one formatter and the timed ones
    // for two.
    const auto time = DateFormatter::withTemplate("jmm", locale, calendar, calendar.timeZone());
    if (calendar.isSameDay(range.start, range.end))
        return day.string(range.start) + " \u00B7 " + time.string(range.start) + " \u2013 " +
               time.string(range.end);
    return day.string(range.start) + " " + time.string(range.start) + " \u2013 " + day.string(range.end) +
           " " + time.string(range.end);
}

} // namespace

int main() {
    const Calendar calendar(*platform::TimeZone::named("Europe/Berlin"), 2, 4);
    std::vector<TimeRange> ranges;
    ranges.reserve(rangeCount);
    const Date yearStart = Date::fromUnixSeconds(1735689600); // 2025-01-01
    // Steps of 315 seconds spread the 100,000 starts over 364.6 days, so the texts cover the whole
    // year.
    for (int i = 0; i < rangeCount; ++i) {
        const Date start = yearStart.addingSeconds(315.0 * i);
        const bool isAllDay = i % 10 == 0;
        // All-day events last one to three days, timed ones 30 minutes to 3.5 hours, so some timed
        // ones cross midnight and reach the two-day form.
        const double length = isAllDay ? 86400.0 * (1 + i % 3) : 1800.0 * (1 + i % 7);
        ranges.push_back({start, start.addingSeconds(length), isAllDay});
    }

    std::vector<std::string> cachedTexts;
    // Reserved before timing, so growing the list is not measured.
    cachedTexts.reserve(rangeCount);
    const double cached = secondsTaken([&] {
        for (const TimeRange& range : ranges)
            cachedTexts.push_back(tandri::formatEventDateRange(range.start, range.end, range.isAllDay, false,
                                                               locale, calendar));
    });
    std::vector<std::string> uncachedTexts;
    uncachedTexts.reserve(rangeCount);
    const double uncached = secondsTaken([&] {
        for (const TimeRange& range : ranges)
            uncachedTexts.push_back(uncachedRange(range, calendar));
    });
    benchmark::DoNotOptimize(cachedTexts.data());
    benchmark::DoNotOptimize(uncachedTexts.data());
    // The ratio means something only if both ways write the same texts, so a difference fails the
    // run.
    if (cachedTexts != uncachedTexts) {
        std::fprintf(stderr, "the two runs wrote different texts\n");
        return 1;
    }
    std::printf("%d event time ranges: formatter cache %.3f s, formatters created per range %.3f s\n",
                rangeCount, cached, uncached);
    // Here a higher number is better: 2.0 s uncached against 0.2 s cached gives 10.0 and meets the
    // goal.
    std::printf("ratio formatter_cache %.1f goal >=10\n", uncached / cached);
    return 0;
}
