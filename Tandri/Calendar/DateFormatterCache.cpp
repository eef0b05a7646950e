#include "Tandri/Calendar/DateFormatterCache.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace tandri {
namespace {

struct DateFormatterCache {
    std::mutex lock;
    // Nodes never move, so references handed out stay valid while entries are added.
    std::unordered_map<std::string, std::unique_ptr<const platform::DateFormatter>> formatters;
};

DateFormatterCache& dateFormatterCache() {
    static DateFormatterCache cache;
    return cache;
}

std::string cacheKey(const std::string& pattern, const std::string& localeIdentifier,
                     const platform::Calendar& calendar, const platform::TimeZone& timeZone,
                     DateFormatterKind kind) {
    std::string key = kind == DateFormatterKind::localizedTemplate ? "template:"
                      : kind == DateFormatterKind::fixedFormat     ? "format:"
                                                                   : "styles:";
    key += pattern;
    key += '|';
    key += localeIdentifier;
    key += '|';
    key += platform::Calendar::identifier();
    key += '|';
    key += std::to_string(calendar.firstWeekday());
    key += '/';
    key += std::to_string(calendar.minimumDaysInFirstWeek());
    key += '|';
    key += timeZone.identifier();
    return key;
}

} // namespace

const platform::DateFormatter& cachedDateFormatter(const std::string& pattern,
                                                   const std::string& localeIdentifier,
                                                   const platform::Calendar& calendar,
                                                   const std::optional<platform::TimeZone>& timeZone,
                                                   DateFormatterKind kind) {
    const platform::TimeZone& zone = timeZone ? *timeZone : calendar.timeZone();
    const std::string key = cacheKey(pattern, localeIdentifier, calendar, zone, kind);
    DateFormatterCache& cache = dateFormatterCache();
    const std::lock_guard guard(cache.lock);
    if (const auto found = cache.formatters.find(key); found != cache.formatters.end())
        return *found->second;
    const auto make = [&] {
        switch (kind) {
        case DateFormatterKind::localizedTemplate:
            return platform::DateFormatter::withTemplate(pattern, localeIdentifier, calendar, zone);
        case DateFormatterKind::fixedFormat:
            break;
        case DateFormatterKind::styles:
            return platform::DateFormatter::withStyles(
                static_cast<platform::FormatStyle>(pattern.at(0) - '0'),
                static_cast<platform::FormatStyle>(pattern.at(1) - '0'), localeIdentifier, zone);
        }
        return platform::DateFormatter::withPattern(pattern, localeIdentifier, calendar, zone);
    };
    auto formatter = std::make_unique<const platform::DateFormatter>(make());
    return *cache.formatters.emplace(key, std::move(formatter)).first->second;
}

const platform::DateFormatter&
lookUpTemplateDateFormatter(const std::string& dateTemplate, const std::string& localeIdentifier,
                            const platform::Calendar& calendar,
                            const std::optional<platform::TimeZone>& timeZone) {
    return cachedDateFormatter(dateTemplate, localeIdentifier, calendar, timeZone,
                               DateFormatterKind::localizedTemplate);
}

const platform::DateFormatter& lookUpFormatDateFormatter(const std::string& format,
                                                         const std::string& localeIdentifier,
                                                         const platform::Calendar& calendar,
                                                         const std::optional<platform::TimeZone>& timeZone) {
    return cachedDateFormatter(format, localeIdentifier, calendar, timeZone, DateFormatterKind::fixedFormat);
}

const platform::DateFormatter& lookUpStyleDateFormatter(platform::FormatStyle dateStyle,
                                                        platform::FormatStyle timeStyle,
                                                        const std::string& localeIdentifier,
                                                        const platform::TimeZone& timeZone) {
    // The styles are the locale's own and follow no week rules, so any calendar keys them.
    static const platform::Calendar anyCalendar(platform::TimeZone::gmt());
    const std::string styles{static_cast<char>('0' + static_cast<int>(dateStyle)),
                             static_cast<char>('0' + static_cast<int>(timeStyle))};
    return cachedDateFormatter(styles, localeIdentifier, anyCalendar, timeZone, DateFormatterKind::styles);
}

const platform::DateFormatter& lookUpShortTimeDateFormatter(const std::string& localeIdentifier,
                                                            const platform::TimeZone& timeZone) {
    return lookUpStyleDateFormatter(platform::FormatStyle::none, platform::FormatStyle::shortStyle,
                                    localeIdentifier, timeZone);
}

} // namespace tandri
