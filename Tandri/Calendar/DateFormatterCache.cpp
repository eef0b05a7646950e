/*
 * Turns requests for date formatters into calls on the platform's shared formatters. Nothing is
 * stored here: each look-up passes its arguments on and hands back the reference it gets. The two
 * pattern look-ups differ only in the kind they name, and the short time look-up goes through the
 * style one.
 */
#include "Tandri/Calendar/DateFormatterCache.h"

#include "Platform/Foundation/SharedDateFormatters.h"

namespace tandri {

const platform::DateFormatter&
lookUpTemplateDateFormatter(const std::string& dateTemplate, const std::string& localeIdentifier,
                            const platform::Calendar& calendar,
                            const std::optional<platform::TimeZone>& timeZone) {
    // As a template the text only names the fields wanted; their order and punctuation come from
    // the locale.
    return platform::sharedDateFormatter(dateTemplate, localeIdentifier, calendar, timeZone,
                                         platform::DateFormatterKind::localizedTemplate);
}

const platform::DateFormatter& lookUpFormatDateFormatter(const std::string& format,
                                                         const std::string& localeIdentifier,
                                                         const platform::Calendar& calendar,
                                                         const std::optional<platform::TimeZone>& timeZone) {
    // This kind keeps the pattern's own order and literal characters; as a template it would be
    // rearranged for the locale.
    return platform::sharedDateFormatter(format, localeIdentifier, calendar, timeZone,
                                         platform::DateFormatterKind::fixedFormat);
}

const platform::DateFormatter& lookUpStyleDateFormatter(platform::FormatStyle dateStyle,
                                                        platform::FormatStyle timeStyle,
                                                        const std::string& localeIdentifier,
                                                        const platform::TimeZone& timeZone) {
    return platform::sharedStyleDateFormatter(dateStyle, timeStyle, localeIdentifier, timeZone);
}

const platform::DateFormatter& lookUpShortTimeDateFormatter(const std::string& localeIdentifier,
                                                            const platform::TimeZone& timeZone) {
    return lookUpStyleDateFormatter(platform::FormatStyle::none, platform::FormatStyle::shortStyle,
                                    localeIdentifier, timeZone);
}

} // namespace tandri
