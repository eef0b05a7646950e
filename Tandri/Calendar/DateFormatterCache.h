#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/TimeZone.h"

#include <optional>
#include <string>

namespace tandri {

// The shared formatters (Platform/Foundation/SharedDateFormatters.h), by the kinds the app asks for.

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
