#include "Platform/Foundation/DateFormatter.h"

#include "Platform/Foundation/IcuBridge.h"

#include <cmath>
#include <stdexcept>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

namespace platform {

namespace {

std::unique_ptr<icu::DateFormat> configured(icu::DateFormat* format, UErrorCode status,
                                            const Calendar& calendar, const TimeZone& timeZone,
                                            const std::string& description) {
    std::unique_ptr<icu::DateFormat> owned(format);
    if (U_FAILURE(status) || !owned)
        throw std::invalid_argument("ICU could not make a date formatter for " + description + ": " +
                                    u_errorName(status));
    owned->setCalendar(calendar.icuCalendar());
    owned->setTimeZone(timeZone.icuZone());
    return owned;
}

icu::DateFormat::EStyle icuStyle(FormatStyle style) {
    switch (style) {
    case FormatStyle::none:
        return icu::DateFormat::kNone;
    case FormatStyle::shortStyle:
        return icu::DateFormat::kShort;
    case FormatStyle::mediumStyle:
        return icu::DateFormat::kMedium;
    case FormatStyle::longStyle:
        return icu::DateFormat::kLong;
    case FormatStyle::fullStyle:
        return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

std::unique_ptr<icu::DateFormat> fixedPattern(const icu::UnicodeString& pattern,
                                              const std::string& localeIdentifier, const Calendar& calendar,
                                              const TimeZone& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    auto* format = new icu::SimpleDateFormat(pattern, icubridge::gregorianLocale(localeIdentifier), status);
    return configured(format, status, calendar, timeZone, "the pattern \"" + icubridge::utf8(pattern) + "\"");
}

} // namespace

DateFormatter::DateFormatter(std::unique_ptr<icu::DateFormat> format) : format_(std::move(format)) {}
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;
DateFormatter::~DateFormatter() = default;

DateFormatter DateFormatter::withPattern(const std::string& pattern, const std::string& localeIdentifier,
                                         const TimeZone& timeZone) {
    return withPattern(pattern, localeIdentifier, Calendar::forLocale(timeZone, localeIdentifier), timeZone);
}

DateFormatter DateFormatter::withPattern(const std::string& pattern, const std::string& localeIdentifier,
                                         const Calendar& calendar, const TimeZone& timeZone) {
    return DateFormatter(fixedPattern(icubridge::unicode(pattern), localeIdentifier, calendar, timeZone));
}

DateFormatter DateFormatter::withTemplate(const std::string& dateTemplate,
                                          const std::string& localeIdentifier, const TimeZone& timeZone) {
    return withTemplate(dateTemplate, localeIdentifier, Calendar::forLocale(timeZone, localeIdentifier),
                        timeZone);
}

DateFormatter DateFormatter::withTemplate(const std::string& dateTemplate,
                                          const std::string& localeIdentifier, const Calendar& calendar,
                                          const TimeZone& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icubridge::gregorianLocale(localeIdentifier), status));
    // The skeleton drops the template's literals and order ("MMM d, yyyy" -> "yyyyMMMd").
    const icu::UnicodeString skeleton =
        icu::DateTimePatternGenerator::staticGetSkeleton(icubridge::unicode(dateTemplate), status);
    const icu::UnicodeString pattern =
        U_SUCCESS(status) ? generator->getBestPattern(skeleton, status) : skeleton;
    if (U_FAILURE(status))
        throw std::invalid_argument("ICU could not resolve the date template \"" + dateTemplate +
                                    "\": " + u_errorName(status));
    return DateFormatter(fixedPattern(pattern, localeIdentifier, calendar, timeZone));
}

DateFormatter DateFormatter::withStyles(FormatStyle dateStyle, FormatStyle timeStyle,
                                        const std::string& localeIdentifier, const TimeZone& timeZone) {
    const Calendar calendar = Calendar::forLocale(timeZone, localeIdentifier);
    // ICU substitutes a default pattern when both parts are left out.
    if (dateStyle == FormatStyle::none && timeStyle == FormatStyle::none)
        return DateFormatter(fixedPattern({}, localeIdentifier, calendar, timeZone));
    icu::DateFormat* format = icu::DateFormat::createDateTimeInstance(
        icuStyle(dateStyle), icuStyle(timeStyle), icubridge::gregorianLocale(localeIdentifier));
    return DateFormatter(configured(format, U_ZERO_ERROR, calendar, timeZone, "the locale's styles"));
}

std::string DateFormatter::string(Date date) const {
    if (std::isnan(date.secondsSinceReferenceDate))
        return {};
    icu::UnicodeString text;
    format_->format(icubridge::udate(date), text);
    return icubridge::utf8(text);
}

std::string DateFormatter::pattern() const {
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format_.get());
    if (!simple)
        return {};
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return icubridge::utf8(pattern);
}

} // namespace platform
