/*
 * Tests the lookups that hand out shared formatters by comparing the addresses of the returned
 * references: equal requests must give the same object, and requests differing in one part must
 * not. The text is checked too, for one instant that is 01:00 in Berlin and 09:00 in Tokyo.
 * References are kept across later lookups, so an entry must stay where it is while others are
 * added.
 */
#include "Tandri/Calendar/DateFormatterCache.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace tandri {
namespace {

const platform::TimeZone berlinZone = *platform::TimeZone::named("Europe/Berlin");
const platform::TimeZone tokyoZone = *platform::TimeZone::named("Asia/Tokyo");

TEST(DateFormatterCacheTest, OneFormatterPerPatternLocaleCalendarAndZone) {
    const platform::Calendar calendar(berlinZone, 2, 4);
    const platform::DateFormatter& day = lookUpTemplateDateFormatter("MMMdEEE", "en_US", calendar);
    EXPECT_EQ(&lookUpTemplateDateFormatter("MMMdEEE", "en_US", calendar), &day);
    // A calendar built afresh with equal values must find the same entry: the lookup goes by the
    // calendar's values, not by which object is passed.
    EXPECT_EQ(&lookUpTemplateDateFormatter("MMMdEEE", "en_US", platform::Calendar(berlinZone, 2, 4)), &day);
    // No zone means the calendar's own.
    EXPECT_EQ(&lookUpTemplateDateFormatter("MMMdEEE", "en_US", calendar, berlinZone), &day);

    // From here on each lookup changes one part of the first request and must get another
    // formatter, even where only the calendar's own zone differs and no zone is passed.
    EXPECT_NE(&lookUpTemplateDateFormatter("MMMdEEE", "en_US", calendar, tokyoZone), &day);
    EXPECT_NE(&lookUpTemplateDateFormatter("MMMdEEE", "zh_Hans", calendar), &day);
    EXPECT_NE(&lookUpTemplateDateFormatter("MMMdEEE", "en_US", platform::Calendar(berlinZone, 1, 4)), &day);
    EXPECT_NE(&lookUpTemplateDateFormatter("MMMdEEE", "en_US", platform::Calendar(berlinZone, 2, 1)), &day);
    EXPECT_NE(&lookUpTemplateDateFormatter("MMMdEEE", "en_US", platform::Calendar(tokyoZone, 2, 4)), &day);
    EXPECT_NE(&lookUpTemplateDateFormatter("jmm", "en_US", calendar), &day);
}

TEST(DateFormatterCacheTest, TemplatesAndFixedFormatsAreDifferentEntries) {
    const platform::Calendar calendar(berlinZone);
    // The same letters serve both lookups. As a template they are arranged to suit the locale,
    // giving 5.3.2025 in German; as a fixed format they are used as written, so 2025, 3 and 5 run
    // together as 202535. If the two shared an entry, one would return the other's text.
    const platform::DateFormatter& localized = lookUpTemplateDateFormatter("yMd", "de_DE", calendar);
    const platform::DateFormatter& fixed = lookUpFormatDateFormatter("yMd", "de_DE", calendar);
    EXPECT_NE(&localized, &fixed);
    EXPECT_EQ(&lookUpFormatDateFormatter("yMd", "de_DE", calendar), &fixed);
    const platform::Date date = platform::Date::fromUnixSeconds(1741132800); // 2025-03-05 00:00 UTC
    EXPECT_EQ(localized.string(date), "5.3.2025");
    EXPECT_EQ(fixed.string(date), "202535");
    EXPECT_EQ(lookUpFormatDateFormatter("yyyy年M月d日", "zh_Hans", calendar, tokyoZone).string(date),
              "2025年3月5日");
}

TEST(DateFormatterCacheTest, TheShortTimeIsOneEntryPerLocaleAndZone) {
    const platform::DateFormatter& time = lookUpShortTimeDateFormatter("en_US", berlinZone);
    EXPECT_EQ(&lookUpShortTimeDateFormatter("en_US", berlinZone), &time);
    EXPECT_NE(&lookUpShortTimeDateFormatter("en_US", tokyoZone), &time);
    EXPECT_NE(&lookUpShortTimeDateFormatter("zh_Hans", berlinZone), &time);
    EXPECT_NE(&lookUpTemplateDateFormatter("", "en_US", platform::Calendar(berlinZone)), &time);
    const platform::Date date = platform::Date::fromUnixSeconds(1741132800); // 2025-03-05 00:00 UTC
    // Berlin is one hour ahead of UTC in early March, so midnight UTC reads 1:00. The character
    // before AM is a narrow no-break space, and an ordinary space would not match.
    EXPECT_EQ(time.string(date), "1:00\u202FAM");
    EXPECT_EQ(lookUpShortTimeDateFormatter("zh_Hans", tokyoZone).string(date), "09:00");
}

TEST(DateFormatterCacheTest, EachPairOfStylesIsItsOwnEntry) {
    using platform::FormatStyle;
    const platform::Date date = platform::Date::fromUnixSeconds(1741132800); // 2025-03-05 00:00 UTC
    struct Case {
        FormatStyle dateStyle, timeStyle;
        const char* text;
    };
    const Case cases[] = {
        {FormatStyle::mediumStyle, FormatStyle::none, "Mar 5, 2025"},
        {FormatStyle::none, FormatStyle::shortStyle, "1:00\u202FAM"},
        {FormatStyle::mediumStyle, FormatStyle::shortStyle, "Mar 5, 2025, 1:00\u202FAM"},
    };
    std::vector<const platform::DateFormatter*> seen;
    for (const auto& c : cases) {
        const platform::DateFormatter& formatter =
            lookUpStyleDateFormatter(c.dateStyle, c.timeStyle, "en_US", berlinZone);
        EXPECT_EQ(&lookUpStyleDateFormatter(c.dateStyle, c.timeStyle, "en_US", berlinZone), &formatter);
        EXPECT_EQ(formatter.string(date), c.text);
        for (const auto* earlier : seen)
            EXPECT_NE(earlier, &formatter);
        seen.push_back(&formatter);
    }
    // Index 1 is the row with no date and a short time, so that row has to stay second. The short
    // time lookup must reach the same entry as that pair of styles.
    EXPECT_EQ(&lookUpShortTimeDateFormatter("en_US", berlinZone), seen[1]);
}

TEST(DateFormatterCacheTest, ConcurrentFirstRequestsShareOneFormatter) {
    // No other test here asks with these values, so the threads themselves compete to make the
    // entry.
    const platform::Calendar calendar(tokyoZone, 3, 2);
    // Sized before the threads start, so each writes only to its own slot and the vector does not
    // reallocate under them.
    std::vector<const platform::DateFormatter*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            const platform::Calendar own = calendar;
            seen[i] = &lookUpTemplateDateFormatter("EEEEjmm", "fr_FR", own);
            (void)seen[i]->string(platform::Date{});
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const platform::DateFormatter* formatter : seen)
        EXPECT_EQ(formatter, seen.front());
}

} // namespace
} // namespace tandri
