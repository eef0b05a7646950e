#pragma once

#include <memory>
#include <string>

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/TimeZone.h"

namespace icu {
class DateFormat;
}

namespace platform {

enum class FormatStyle { none, shortStyle, mediumStyle, longStyle, fullStyle };

// A date formatter over ICU, Gregorian in every locale. Creating one is the
// expensive part; reuse it. Not thread-safe.
class DateFormatter {
public:
    // A fixed pattern ("yyyy-MM-dd", "HH:mm").
    static DateFormatter withPattern(const std::string& pattern, const std::string& localeIdentifier,
                                     const TimeZone& timeZone);
    // A template reduced to a skeleton and localized ("MMMd", "EEE", "jm").
    static DateFormatter withTemplate(const std::string& dateTemplate, const std::string& localeIdentifier,
                                      const TimeZone& timeZone);
    static DateFormatter withStyles(FormatStyle dateStyle, FormatStyle timeStyle,
                                    const std::string& localeIdentifier, const TimeZone& timeZone);

    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;
    ~DateFormatter();

    std::string string(Date date) const;
    // The pattern ICU settled on, for tests and diagnostics.
    std::string pattern() const;

private:
    explicit DateFormatter(std::unique_ptr<icu::DateFormat> format);
    std::unique_ptr<icu::DateFormat> format_;
};

} // namespace platform
