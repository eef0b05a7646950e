#pragma once

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/TimeZone.h"

#include <memory>
#include <string>
#include <unicode/uversion.h>
#include <vector>

// ICU's namespace is versioned (icu_72); "icu" is an alias of it.
U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

namespace platform {

enum class FormatStyle { none, shortStyle, mediumStyle, longStyle, fullStyle };

// The calendar field a piece of formatted text shows; other fields (a weekday, a zone) and the
// pattern's own punctuation are literal.
enum class DateTextField { literal, year, month, day, hour, minute, dayPeriod };

struct DateTextPart {
    std::string text;
    DateTextField field = DateTextField::literal;
    bool operator==(const DateTextPart&) const = default;
};

// A date formatter over ICU, Gregorian in every locale; output is UTF-8.
// Creating one is the expensive part; reuse it. Creation throws
// std::invalid_argument when ICU rejects the pattern. string() may be called
// from several threads at once (ICU formats on a copy of its calendar); the
// formatter never changes after creation.
//
// Without a calendar the locale's week rules apply; with one, its first weekday
// and minimum days (week-based fields depend on them) and the given zone.
class DateFormatter {
public:
    // A fixed pattern ("yyyy-MM-dd", "HH:mm").
    static DateFormatter withPattern(const std::string& pattern, const std::string& localeIdentifier,
                                     const TimeZone& timeZone);
    static DateFormatter withPattern(const std::string& pattern, const std::string& localeIdentifier,
                                     const Calendar& calendar, const TimeZone& timeZone);
    // A template reduced to a skeleton and localized ("MMMd", "EEE", "jm"):
    // the locale decides order, punctuation and the 12- or 24-hour cycle.
    static DateFormatter withTemplate(const std::string& dateTemplate, const std::string& localeIdentifier,
                                      const TimeZone& timeZone);
    static DateFormatter withTemplate(const std::string& dateTemplate, const std::string& localeIdentifier,
                                      const Calendar& calendar, const TimeZone& timeZone);
    // The locale's own styles; none leaves that part out (both none: empty text).
    static DateFormatter withStyles(FormatStyle dateStyle, FormatStyle timeStyle,
                                    const std::string& localeIdentifier, const TimeZone& timeZone);

    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;
    ~DateFormatter();

    // Empty for NaN.
    std::string string(Date date) const;
    // The same text in pieces, each field on its own and the literals between them; none for NaN.
    std::vector<DateTextPart> parts(Date date) const;
    // The pattern ICU settled on, for tests and diagnostics.
    std::string pattern() const;

private:
    explicit DateFormatter(std::unique_ptr<icu::DateFormat> format);
    std::unique_ptr<icu::DateFormat> format_;
};

} // namespace platform
