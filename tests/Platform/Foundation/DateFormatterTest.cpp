/*
 * Checks the text a DateFormatter produces from fixed instants, so each expected string depends on
 * locale, zone and calendar rather than on when or where the tests run. Most tests walk a table:
 * every row builds a formatter from a pattern, a template or a pair of styles, formats one instant
 * and compares the exact text. The others cover zones, week numbering, odd input, shared use by
 * threads, and the split of the text into parts. The expected strings hold ICU's locale data down
 * to the kind of space, so different locale data can change them without any change to the
 * formatter.
 */
#include "Platform/Foundation/DateFormatter.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

using platform::Calendar;
using platform::Date;
using platform::DateFormatter;
using platform::FormatStyle;
using platform::TimeZone;

namespace {

// ICU 72 writes U+202F NARROW NO-BREAK SPACE between the time and AM/PM in en_US.
#define NNBSP "\xE2\x80\xAF"

// Shanghai is eight hours ahead of UTC, so 07:05 UTC reads as 15:05. The two instants lie 54000
// seconds, or 15 hours, apart on the same local day.
const TimeZone shanghai = *TimeZone::named("Asia/Shanghai");
const Date afternoon = Date::fromUnixSeconds(1772694300);    // 2026-03-05 15:05 in Shanghai, a Thursday
const Date pastMidnight = Date::fromUnixSeconds(1772640300); // 2026-03-05 00:05 in Shanghai

// A pattern fixes the order and punctuation of the fields; a template only names the fields wanted
// and leaves the layout to the locale.
enum class Kind { pattern, dateTemplate };

} // namespace

// The same template gives "Mar 5, 2026" in en_US and "2026年3月5日" in zh_Hans, so a template's own
// commas and spaces do not survive. The letter j takes the locale's hour cycle: 15:05 becomes
// "3:05 PM" or "15:05", and 00:05 becomes "12:05 AM" or "00:05". Minutes keep two digits whether
// the template says jm or jmm.
TEST(DateFormatterTest, PatternsAndTemplatesInBothLanguages) {
    struct Case {
        Kind kind;
        const char* text;
        const char* locale;
        Date date;
        const char* expected;
    } cases[] = {
        {Kind::pattern, "yyyy-MM-dd HH:mm", "en_US", afternoon, "2026-03-05 15:05"},
        {Kind::pattern, "yyyy年M月d日", "zh_Hans", afternoon, "2026年3月5日"},
        {Kind::pattern, "EEEE", "zh_Hans", afternoon, "星期四"},
        {Kind::pattern, "h:mm a", "en_US", afternoon, "3:05 PM"}, // a fixed pattern keeps its own space
        {Kind::dateTemplate, "MMMd", "en_US", afternoon, "Mar 5"},
        {Kind::dateTemplate, "MMMd", "zh_Hans", afternoon, "3月5日"},
        {Kind::dateTemplate, "EEE", "en_US", afternoon, "Thu"},
        {Kind::dateTemplate, "EEE", "zh_Hans", afternoon, "周四"},
        {Kind::dateTemplate, "jm", "en_US", afternoon, "3:05" NNBSP "PM"},
        {Kind::dateTemplate, "jm", "en_US", pastMidnight, "12:05" NNBSP "AM"},
        {Kind::dateTemplate, "jm", "zh_Hans", afternoon, "15:05"},
        {Kind::dateTemplate, "jmm", "zh_Hans", pastMidnight, "00:05"},
        {Kind::dateTemplate, "MMMdEEE", "en_US", afternoon, "Thu, Mar 5"},
        {Kind::dateTemplate, "MMMdEEE", "zh_Hans", afternoon, "3月5日周四"},
        {Kind::dateTemplate, "MMM d, yyyy", "en_US", afternoon, "Mar 5, 2026"},
        {Kind::dateTemplate, "MMM d, yyyy", "zh_Hans", afternoon, "2026年3月5日"},
        // Device locales.
        {Kind::dateTemplate, "MMMdEEE", "de_DE", afternoon, "Do., 5. März"},
        {Kind::dateTemplate, "jm", "zh_CN", afternoon, "15:05"},
        // Locales that default to other calendar systems still count Gregorian years.
        {Kind::pattern, "yyyy", "th_TH", afternoon, "2026"},
        {Kind::dateTemplate, "yMMM", "ja_JP@calendar=japanese", afternoon, "2026年3月"},
    };
    for (const auto& c : cases) {
        // The zone is passed explicitly in both branches, so the machine's own zone cannot shift
        // the expected hour or day.
        const DateFormatter formatter = c.kind == Kind::pattern
                                            ? DateFormatter::withPattern(c.text, c.locale, shanghai)
                                            : DateFormatter::withTemplate(c.text, c.locale, shanghai);
        // The resolved pattern goes into the failure message because for a template it shows what
        // the locale made of the fields, which the row alone does not.
        EXPECT_EQ(formatter.string(c.date), c.expected)
            << c.text << " in " << c.locale << " (pattern " << formatter.pattern() << ")";
    }
}

// Date and time styles are independent, and none drops its half; with none for both, the text is
// empty. The short year is the locale's choice: "26" in en_US but "2026" in zh_Hans. The Thai row
// expects the Gregorian 2026, not the Buddhist year 2569.
TEST(DateFormatterTest, MediumAndShortStylesInBothLanguages) {
    struct Case {
        FormatStyle dateStyle;
        FormatStyle timeStyle;
        const char* locale;
        const char* expected;
    } cases[] = {
        {FormatStyle::mediumStyle, FormatStyle::none, "en_US", "Mar 5, 2026"},
        {FormatStyle::none, FormatStyle::shortStyle, "en_US", "3:05" NNBSP "PM"},
        {FormatStyle::mediumStyle, FormatStyle::shortStyle, "en_US", "Mar 5, 2026, 3:05" NNBSP "PM"},
        {FormatStyle::shortStyle, FormatStyle::none, "en_US", "3/5/26"},
        {FormatStyle::mediumStyle, FormatStyle::none, "zh_Hans", "2026年3月5日"},
        {FormatStyle::none, FormatStyle::shortStyle, "zh_Hans", "15:05"},
        {FormatStyle::mediumStyle, FormatStyle::shortStyle, "zh_Hans", "2026年3月5日 15:05"},
        {FormatStyle::shortStyle, FormatStyle::none, "zh_Hans", "2026/3/5"},
        {FormatStyle::none, FormatStyle::none, "en_US", ""},
        {FormatStyle::mediumStyle, FormatStyle::none, "th_TH", "5 มี.ค. 2026"},
    };
    for (const auto& c : cases) {
        const auto formatter = DateFormatter::withStyles(c.dateStyle, c.timeStyle, c.locale, shanghai);
        EXPECT_EQ(formatter.string(afternoon), c.expected)
            << c.locale << " (pattern " << formatter.pattern() << ")";
    }
}

// One instant falls on two dates: 22:45 UTC plus 8 hours is 06:45 on March 6 in Shanghai, while
// minus 10 hours it is 12:45 on March 5 in Honolulu.
TEST(DateFormatterTest, TheTimeZoneDecidesTheDay) {
    const Date instant = Date::fromUnixSeconds(1772750700); // 2026-03-05 22:45 UTC
    EXPECT_EQ(DateFormatter::withPattern("yyyy-MM-dd HH:mm", "en_US", shanghai).string(instant),
              "2026-03-06 06:45");
    const TimeZone honolulu = *TimeZone::named("Pacific/Honolulu");
    EXPECT_EQ(DateFormatter::withPattern("yyyy-MM-dd HH:mm", "en_US", honolulu).string(instant),
              "2026-03-05 12:45");
}

// January 1, 2026 is a Thursday, so Sunday January 4 sits on the border where week rules disagree.
TEST(DateFormatterTest, WeekFieldsFollowTheCalendarsWeekRules) {
    const Date sundayJanuary4 = Date::fromUnixSeconds(1767528000); // 2026-01-04 12:00 UTC
    const TimeZone gmt = TimeZone::gmt();
    // Weeks start on Sunday and one day in January is enough for week 1. That week ends on
    // Saturday January 3, so the 4th opens week 2.
    EXPECT_EQ(DateFormatter::withPattern("w", "en_US", Calendar(gmt, 1, 1), gmt).string(sundayJanuary4), "2");
    // Weeks start on Monday and week 1 needs four days of the new year. December 29 to January 4
    // has exactly four, Thursday to Sunday, so the 4th still belongs to week 1.
    EXPECT_EQ(DateFormatter::withPattern("w", "en_US", Calendar(gmt, 2, 4), gmt).string(sundayJanuary4), "1");
    // Without a calendar, the locale's rules: ISO weeks in Germany.
    EXPECT_EQ(DateFormatter::withPattern("w", "de_DE", gmt).string(sundayJanuary4), "1");
    // The calendar's rules also win over the locale's when a template is used: en_US by itself
    // would count this day in week 2.
    EXPECT_EQ(DateFormatter::withTemplate("w", "en_US", Calendar(gmt, 2, 4), gmt).string(sundayJanuary4),
              "1");
}

TEST(DateFormatterTest, OddInputGivesDefinedText) {
    const auto formatter = DateFormatter::withPattern("yyyy", "en_US", TimeZone::gmt());
    // NaN names no instant, so the result is empty text instead of an exception or an arbitrary
    // date.
    EXPECT_EQ(formatter.string(Date{std::numeric_limits<double>::quiet_NaN()}), "");
    // The far limits still format as ordinary four-digit years, the past one padded with zeros.
    EXPECT_EQ(formatter.string(Date::distantFuture()), "4001");
    EXPECT_EQ(formatter.string(Date::distantPast()), "0001");
    // Invalid UTF-8 in a pattern becomes U+FFFD.
    EXPECT_EQ(DateFormatter::withPattern("\xFF'x'", "en_US", TimeZone::gmt()).string(Date{0}), "\uFFFDx");
    // ICU falls back from a locale it does not know; which fallback depends on the process.
    EXPECT_FALSE(DateFormatter::withTemplate("yMd", "\xFF", TimeZone::gmt()).string(Date{0}).empty());
}

// All threads call string() on the same const formatter at once, each with its own date, so state
// leaking between calls would show up as another thread's weekday or day.
TEST(DateFormatterTest, OneFormatterServesSeveralThreads) {
    const auto formatter = DateFormatter::withTemplate("MMMdEEE jm", "en_US", shanghai);
    const std::vector<std::string> expected = {"Thu, Mar 5, 3:05" NNBSP "PM", "Fri, Mar 6, 3:05" NNBSP "PM",
                                               "Sat, Mar 7, 3:05" NNBSP "PM", "Sun, Mar 8, 3:05" NNBSP "PM"};
    // Each thread writes only its own element, which needs no lock. The elements must stay
    // separate objects: vector<bool> packs them into shared words and would make these writes
    // race.
    std::vector<int> mismatches(expected.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < expected.size(); ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs;
        // everything else is shared by reference and outlives the joins below.
        threads.emplace_back([&, t] {
            const Date date = afternoon.addingSeconds(86400.0 * static_cast<double>(t));
            for (int i = 0; i < 500; ++i)
                mismatches[t] += formatter.string(date) != expected[t];
        });
    }
    // The counts may be read only after every join, which also makes the threads' writes visible
    // here.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(expected.size(), 0));
}

// A part is a piece of the formatted text with the field it stands for. Punctuation, spaces and
// units such as 年 come out as literals, and the parts keep the locale's order: month first in
// en_US, year first in zh_Hans.
TEST(DateFormatterTest, PartsNameEachFieldOfTheTextAndKeepTheLiteralsBetween) {
    using platform::DateTextField;
    using platform::DateTextPart;
    using Parts = std::vector<DateTextPart>;
    struct Case {
        FormatStyle dateStyle, timeStyle;
        const char* locale;
        Parts expected;
    } cases[] = {
        {FormatStyle::mediumStyle,
         FormatStyle::none,
         "en_US",
         {{"Mar", DateTextField::month},
          {" ", DateTextField::literal},
          {"5", DateTextField::day},
          {", ", DateTextField::literal},
          {"2026", DateTextField::year}}},
        {FormatStyle::mediumStyle,
         FormatStyle::none,
         "zh_Hans",
         {{"2026", DateTextField::year},
          {"年", DateTextField::literal},
          {"3", DateTextField::month},
          {"月", DateTextField::literal},
          {"5", DateTextField::day},
          {"日", DateTextField::literal}}},
        {FormatStyle::none,
         FormatStyle::shortStyle,
         "en_US",
         {{"3", DateTextField::hour},
          {":", DateTextField::literal},
          {"05", DateTextField::minute},
          {NNBSP, DateTextField::literal},
          {"PM", DateTextField::dayPeriod}}},
        {FormatStyle::none,
         FormatStyle::shortStyle,
         "zh_Hans",
         {{"15", DateTextField::hour}, {":", DateTextField::literal}, {"05", DateTextField::minute}}},
        // A weekday is no field one sets; it joins the literal after it.
        {FormatStyle::fullStyle,
         FormatStyle::none,
         "en_US",
         {{"Thursday, ", DateTextField::literal},
          {"March", DateTextField::month},
          {" ", DateTextField::literal},
          {"5", DateTextField::day},
          {", ", DateTextField::literal},
          {"2026", DateTextField::year}}},
    };
    for (const auto& c : cases) {
        const DateFormatter formatter =
            DateFormatter::withStyles(c.dateStyle, c.timeStyle, c.locale, shanghai);
        EXPECT_EQ(formatter.parts(afternoon), c.expected) << c.locale << " " << formatter.pattern();
        // Joining the parts must give back exactly what string() returns, so no character is lost,
        // doubled or changed by the split.
        std::string joined;
        for (const auto& part : formatter.parts(afternoon))
            joined += part.text;
        EXPECT_EQ(joined, formatter.string(afternoon));
    }
    // An instant that formats to empty text has no parts at all, not one empty literal.
    EXPECT_TRUE(DateFormatter::withStyles(FormatStyle::mediumStyle, FormatStyle::none, "en_US", shanghai)
                    .parts(Date{std::numeric_limits<double>::quiet_NaN()})
                    .empty());
}
