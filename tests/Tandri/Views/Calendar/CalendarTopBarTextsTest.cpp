/*
 * Checks the texts of the calendar's top area as plain functions, without drawing a view. Each
 * test runs a table of inputs and expected texts: one for the date title by mode and locale, one
 * for the guidance card by step, language and partner name. The fixture supplies the Berlin
 * calendar and the dates.
 */
#include "CalendarViewFixture.h"
#include "Tandri/Views/Calendar/CalendarGuidanceTexts.h"
#include "Tandri/Views/Calendar/CompactDateTitle.h"

using namespace tandri;

namespace {

class CalendarTopBarTextsTest : public CalendarViewFixture {};

// A week title names the month once when both ends share it and twice when they don't: 1 April
// 2026 lies in the week from 30 March to 5 April. A change of year adds no year, as in "Dec 29-Jan
// 4". In Chinese the day sign 日 appears for a single day and across months, but not in "3月 2-8".
TEST_F(CalendarTopBarTextsTest, CompactDateTitleByModeAndLocale) {
    struct Case {
        platform::Date date;
        CalendarMode mode;
        const char* locale;
        const char* title;
    };
    const Case cases[] = {
        {at(2026, 3, 3, 15), CalendarMode::day, "en_US", "Mar 3"},
        {at(2026, 3, 5), CalendarMode::week, "en_US", "Mar 2-8"},
        {at(2026, 4, 1), CalendarMode::week, "en_US", "Mar 30-Apr 5"},
        {at(2025, 12, 31), CalendarMode::week, "en_US", "Dec 29-Jan 4"},
        {at(2026, 3, 3), CalendarMode::day, "zh_Hans", "3月3日"},
        {at(2026, 3, 5), CalendarMode::week, "zh_Hans", "3月 2-8"},
        {at(2026, 4, 1), CalendarMode::week, "zh_Hans", "3月30日-4月5日"},
    };
    // The calendar is passed apart from the locale, so weeks start on Monday even for "en_US".
    for (const auto& c : cases)
        EXPECT_EQ(compactDateTitle(c.date, c.mode, *calendar, c.locale), c.title) << c.title;
}

// The name is taken from the note first, then from the synced name, then from a general word. A
// note of only spaces counts as missing and " Sam " is trimmed to "Sam"; with neither, the text
// says "your partner" or "TA". When both are given, "小明" wins over "Sam".
TEST_F(CalendarTopBarTextsTest, GuidanceTextsByStepLanguageAndPartnerName) {
    using enum CalendarSetupGuidanceStep;
    struct Case {
        CalendarSetupGuidanceStep step;
        AppLanguage language;
        std::optional<std::string> note, synced;
        CalendarGuidanceTexts texts;
    };
    const Case cases[] = {
        {calendarAccess,
         AppLanguage::english,
         {},
         {},
         {"Choose Calendars to Share", "Allow calendar access, then choose which calendars Tandri can share.",
          "Go to Calendar Settings"}},
        {calendarAccess,
         AppLanguage::chinese,
         {},
         {},
         {"选择要共享的日历", "请先授权日历访问，然后选择 Tandri 可以共享哪些日历。", "前往日历设置"}},
        {pairing,
         AppLanguage::english,
         {},
         {},
         {"Start Pairing", "Calendar sharing is ready. Start pairing to invite your partner.",
          "Go to Pairing"}},
        {pairing,
         AppLanguage::chinese,
         {},
         {},
         {"开启配对", "日历共享设置已准备好。下一步发起配对，邀请对方加入。", "前往配对"}},
        {shareBack,
         AppLanguage::english,
         "  ",
         " Sam ",
         {"Send Your Invite Back", "You accepted Sam's calendar. Send your link back so Sam can see yours.",
          "Send Invite Back"}},
        {shareBack,
         AppLanguage::english,
         "",
         {},
         {"Send Your Invite Back",
          "You accepted your partner's calendar. Send your link back so your partner can see yours.",
          "Send Invite Back"}},
        {shareBack,
         AppLanguage::chinese,
         "小明",
         "Sam",
         {"回发你的邀请", "你已收下小明的日历。把你的链接回发过去，小明就能看到你的日程。",
          "回发邀请给小明"}},
        {shareBack,
         AppLanguage::chinese,
         {},
         {},
         {"回发你的邀请", "你已收下TA的日历。把你的链接回发过去，TA就能看到你的日程。", "回发邀请给TA"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarGuidanceTexts::forStep(c.step, KovaltStrings{c.language}, c.note, c.synced),
                  c.texts)
            << static_cast<int>(c.step) << " " << c.texts.titleText;
}

} // namespace
