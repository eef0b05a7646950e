#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TimeZone.h"

#include <optional>
#include <string>

namespace tandri {

enum class DateFormatterKind { localizedTemplate, fixedFormat, styles };

// The process-wide formatter for the pattern (for styles, the two style numbers), locale, calendar system,
// week rules and time zone (the calendar's own when none is given). A formatter is created once per distinct
// combination, under one lock, and serves every later request for the life of the process; callers share it
// and only format with it. Throws what creating the formatter throws; nothing is cached then.
const platform::DateFormatter& cachedDateFormatter(const std::string& pattern,
                                                   const std::string& localeIdentifier,
                                                   const platform::Calendar& calendar,
                                                   const std::optional<platform::TimeZone>& timeZone,
                                                   DateFormatterKind kind);

// The locale's pattern for a template of date field symbols ("MMMdEEE", "jmm").
const platform::DateFormatter&
lookUpTemplateDateFormatter(const std::string& dateTemplate, const std::string& localeIdentifier,
                            const platform::Calendar& calendar,
                            const std::optional<platform::TimeZone>& timeZone = {});
// A fixed format ("yyyy年M月d日").
const platform::DateFormatter&
lookUpFormatDateFormatter(const std::string& format, const std::string& localeIdentifier,
                          const platform::Calendar& calendar,
                          const std::optional<platform::TimeZone>& timeZone = {});

// The locale's own date and time styles; none leaves that part out.
const platform::DateFormatter& lookUpStyleDateFormatter(platform::FormatStyle dateStyle,
                                                        platform::FormatStyle timeStyle,
                                                        const std::string& localeIdentifier,
                                                        const platform::TimeZone& timeZone);
// The locale's short time with the date left out.
const platform::DateFormatter& lookUpShortTimeDateFormatter(const std::string& localeIdentifier,
                                                            const platform::TimeZone& timeZone);

} // namespace tandri
