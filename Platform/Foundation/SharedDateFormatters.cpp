/*
 * Hands out date formatters from one process-wide map, so that equal requests share one object. A
 * request is turned into a text key, the key is looked up under the cache's mutex, and a miss
 * builds the formatter before the lock is released. Requests by date and time style take the same
 * path, with the two styles packed into the pattern as digits.
 */
#include "Platform/Foundation/SharedDateFormatters.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct DateFormatterCache {
    std::mutex lock;
    // Nodes never move, so references handed out stay valid while entries are added.
    std::unordered_map<std::string, std::unique_ptr<const DateFormatter>> formatters;
};

DateFormatterCache& dateFormatterCache() {
    static DateFormatterCache cache;
    return cache;
}

std::string cacheKey(const std::string& pattern, const std::string& localeIdentifier,
                     const Calendar& calendar, const TimeZone& timeZone, DateFormatterKind kind) {
    // The prefix keeps the kinds apart: the same pattern text, such as "yMMMd", yields different
    // formatters as a template and as a fixed format.
    std::string key = kind == DateFormatterKind::localizedTemplate ? "template:"
                      : kind == DateFormatterKind::fixedFormat     ? "format:"
                                                                   : "styles:";
    key += pattern;
    key += '|';
    key += localeIdentifier;
    key += '|';
    key += Calendar::identifier();
    key += '|';
    key += std::to_string(calendar.firstWeekday());
    key += '/';
    key += std::to_string(calendar.minimumDaysInFirstWeek());
    key += '|';
    key += timeZone.identifier();
    return key;
}

} // namespace

const DateFormatter& sharedDateFormatter(const std::string& pattern, const std::string& localeIdentifier,
                                         const Calendar& calendar, const std::optional<TimeZone>& timeZone,
                                         DateFormatterKind kind) {
    // The zone is settled before the key is built, so naming the calendar's own zone and leaving
    // it out reach the same entry.
    const TimeZone& zone = timeZone ? *timeZone : calendar.timeZone();
    const std::string key = cacheKey(pattern, localeIdentifier, calendar, zone, kind);
    DateFormatterCache& cache = dateFormatterCache();
    // Held through creation as well, so two threads that miss on the same key cannot both build a
    // formatter.
    const std::lock_guard guard(cache.lock);
    if (const auto found = cache.formatters.find(key); found != cache.formatters.end())
        return *found->second;
    const auto make = [&] {
        switch (kind) {
        case DateFormatterKind::localizedTemplate:
            return DateFormatter::withTemplate(pattern, localeIdentifier, calendar, zone);
        case DateFormatterKind::fixedFormat:
            break;
        case DateFormatterKind::styles:
            // Undoes the packing of sharedStyleDateFormatter: "31" gives date style 3 and time
            // style 1. at() throws if a digit is missing.
            return DateFormatter::withStyles(static_cast<FormatStyle>(pattern.at(0) - '0'),
                                             static_cast<FormatStyle>(pattern.at(1) - '0'), localeIdentifier,
                                             zone);
        }
        return DateFormatter::withPattern(pattern, localeIdentifier, calendar, zone);
    };
    // Built before the map is touched, so a throw leaves no empty entry behind.
    auto formatter = std::make_unique<const DateFormatter>(make());
    return *cache.formatters.emplace(key, std::move(formatter)).first->second;
}

const DateFormatter& sharedStyleDateFormatter(FormatStyle dateStyle, FormatStyle timeStyle,
                                              const std::string& localeIdentifier, const TimeZone& timeZone) {
    // The styles are the locale's own and follow no week rules, so any calendar keys them.
    static const Calendar anyCalendar(TimeZone::gmt());
    // One character per style, which reads back correctly only while the enum's values stay within
    // 0 to 9.
    const std::string styles{static_cast<char>('0' + static_cast<int>(dateStyle)),
                             static_cast<char>('0' + static_cast<int>(timeStyle))};
    return sharedDateFormatter(styles, localeIdentifier, anyCalendar, timeZone, DateFormatterKind::styles);
}

} // namespace platform
