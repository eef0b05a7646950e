#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TimeZone.h"

#include <optional>
#include <string>

namespace platform {

enum class DateFormatterKind { localizedTemplate, fixedFormat, styles };

// The process-wide formatter for the pattern (for styles, the two style numbers), locale, calendar system,
// week rules and time zone (the calendar's own when none is given). A formatter is created once per distinct
// combination, under one lock, and serves every later request for the life of the process; callers share it
// and only format with it. Throws what creating the formatter throws; nothing is cached then.
const DateFormatter& sharedDateFormatter(const std::string& pattern, const std::string& localeIdentifier,
                                         const Calendar& calendar, const std::optional<TimeZone>& timeZone,
                                         DateFormatterKind kind);

// The locale's own date and time styles; none leaves that part out.
const DateFormatter& sharedStyleDateFormatter(FormatStyle dateStyle, FormatStyle timeStyle,
                                              const std::string& localeIdentifier, const TimeZone& timeZone);

} // namespace platform
