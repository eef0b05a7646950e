/*
 * Builds ICU date formatters from a fixed pattern, a localized template or the locale's styles,
 * and writes dates with them. Each way of creating one ends in configured(), which checks ICU's
 * result and then sets the calendar and the zone. Templates are first resolved to a pattern and
 * then take the fixed-pattern path. Afterwards the formatter is only read: string() gives the
 * whole text, while parts() cuts the same text along the field positions ICU reports.
 */
#include "Platform/Foundation/DateFormatter.h"

#include "Platform/Foundation/IcuBridge.h"

#include <cmath>
#include <stdexcept>
#include <unicode/dtptngen.h>
#include <unicode/fpositer.h>
#include <unicode/smpdtfmt.h>

namespace platform {

namespace {

// Takes ownership of the raw pointer before testing anything, so a format that ICU returned along
// with an error is freed when this throws. ICU's warnings, such as falling back to default locale
// data, do not count as failures.
std::unique_ptr<icu::DateFormat> configured(icu::DateFormat* format, UErrorCode status,
                                            const Calendar& calendar, const TimeZone& timeZone,
                                            const std::string& description) {
    std::unique_ptr<icu::DateFormat> owned(format);
    if (U_FAILURE(status) || !owned)
        throw std::invalid_argument("ICU could not make a date formatter for " + description + ": " +
                                    u_errorName(status));
    owned->setCalendar(calendar.icuCalendar());
    // Must follow setCalendar: the zone is kept in the format's calendar, so replacing the
    // calendar afterwards would bring back that calendar's own zone.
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
    // Reached only by a value outside the enumerators.
    return icu::DateFormat::kNone;
}

std::unique_ptr<icu::DateFormat> fixedPattern(const icu::UnicodeString& pattern,
                                              const std::string& localeIdentifier, const Calendar& calendar,
                                              const TimeZone& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    // The constructor reports a bad pattern through the status and still yields an object, so both
    // go to configured() together.
    auto* format = new icu::SimpleDateFormat(pattern, icubridge::gregorianLocale(localeIdentifier), status);
    return configured(format, status, calendar, timeZone, "the pattern \"" + icubridge::utf8(pattern) + "\"");
}

// Several pattern letters share one field here: the four hour variants cover the 12- and 24-hour
// cycles, counted from 0 or from 1. A field without a case, such as the weekday, falls to the
// default.
DateTextField textField(int32_t field) {
    switch (field) {
    case UDAT_YEAR_FIELD:
    case UDAT_EXTENDED_YEAR_FIELD:
        return DateTextField::year;
    case UDAT_MONTH_FIELD:
    case UDAT_STANDALONE_MONTH_FIELD:
        return DateTextField::month;
    case UDAT_DATE_FIELD:
        return DateTextField::day;
    case UDAT_HOUR_OF_DAY1_FIELD:
    case UDAT_HOUR_OF_DAY0_FIELD:
    case UDAT_HOUR1_FIELD:
    case UDAT_HOUR0_FIELD:
        return DateTextField::hour;
    case UDAT_MINUTE_FIELD:
        return DateTextField::minute;
    case UDAT_AM_PM_FIELD:
    case UDAT_AM_PM_MIDNIGHT_NOON_FIELD:
    case UDAT_FLEXIBLE_DAY_PERIOD_FIELD:
        return DateTextField::dayPeriod;
    default:
        return DateTextField::literal;
    }
}

} // namespace

DateFormatter::DateFormatter(std::unique_ptr<icu::DateFormat> format) : format_(std::move(format)) {}
// The move operations and the destructor are defaulted here because the header only
// forward-declares icu::DateFormat, and deleting it needs the complete type. A moved-from
// formatter holds no format, so it may only be assigned to or destroyed.
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;
DateFormatter::~DateFormatter() = default;

DateFormatter DateFormatter::withPattern(const std::string& pattern, const std::string& localeIdentifier,
                                         const TimeZone& timeZone) {
    // The locale's calendar contributes its week rules; the zone is the same one in both places.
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
    // The generator may be null when its creation failed, so it is used only while the status is
    // still good. The skeleton merely fills the other branch, as the check below throws before it
    // could serve as a pattern.
    const icu::UnicodeString pattern =
        U_SUCCESS(status) ? generator->getBestPattern(skeleton, status) : skeleton;
    // One check covers all the ICU calls above, since they share the status and ICU functions do
    // nothing once it holds an error.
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
    // This ICU factory takes no status and signals failure by returning null, which configured()
    // tests; hence the constant success code.
    return DateFormatter(configured(format, U_ZERO_ERROR, calendar, timeZone, "the locale's styles"));
}

std::string DateFormatter::string(Date date) const {
    if (std::isnan(date.secondsSinceReferenceDate))
        return {};
    icu::UnicodeString text;
    format_->format(icubridge::udate(date), text);
    return icubridge::utf8(text);
}

std::vector<DateTextPart> DateFormatter::parts(Date date) const {
    std::vector<DateTextPart> result;
    if (std::isnan(date.secondsSinceReferenceDate))
        return result;
    icu::UnicodeString text;
    icu::FieldPositionIterator positions;
    UErrorCode status = U_ZERO_ERROR;
    format_->format(icubridge::udate(date), text, &positions, status);
    // Without usable positions the text is still returned, as a single literal piece.
    if (U_FAILURE(status))
        return {{icubridge::utf8(text), DateTextField::literal}};
    // Appends the half-open range as one piece, skipping empty ranges so that no part has empty
    // text. Positions count UTF-16 units, so the cut is made on ICU's string and only the piece is
    // converted to UTF-8.
    const auto add = [&](int32_t from, int32_t to, DateTextField field) {
        if (from >= to)
            return;
        const std::string piece = icubridge::utf8(text.tempSubStringBetween(from, to));
        // Literals next to each other (a weekday and its comma) read as one.
        if (field == DateTextField::literal && !result.empty() && result.back().field == field)
            result.back().text += piece;
        else
            result.push_back({piece, field});
    };
    // Everything before this index is already in the result. For "Mar 5, 2024" the pieces are
    // month "Mar", literal " ", day "5", literal ", " and year "2024".
    int32_t done = 0;
    icu::FieldPosition position;
    while (positions.next(position)) {
        // A field that starts inside text already added would repeat it, so it is passed over.
        if (position.getBeginIndex() < done)
            continue;
        add(done, position.getBeginIndex(), DateTextField::literal);
        add(position.getBeginIndex(), position.getEndIndex(), textField(position.getField()));
        done = position.getEndIndex();
    }
    // Text after the last field, or the whole text when ICU reported no field.
    add(done, text.length(), DateTextField::literal);
    return result;
}

std::string DateFormatter::pattern() const {
    // The styles factory promises just a DateFormat; one that is no SimpleDateFormat has no
    // pattern to show.
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format_.get());
    if (!simple)
        return {};
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return icubridge::utf8(pattern);
}

} // namespace platform
