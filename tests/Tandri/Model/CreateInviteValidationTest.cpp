/*
 * Checks the validation that an invite draft passes before anything is built from it. The title is
 * checked first, then the date range, then, if asked for, whether the event has already ended; the
 * first failure is thrown as an error with a code. A valid draft comes back with trimmed texts and
 * unchanged dates. Berlin time is used because the end of an all-day event depends on the
 * calendar's day boundaries.
 */
#include "Tandri/Model/CreateInviteValidation.h"

#include "CalendarTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using tandri::CreateInviteDraft;
using tandri::CreateInviteValidationError;
using tandri::CreateInviteValidationErrorCode;
using tandri::LocalCalendarEventDraft;
using tandri::test_support::at;

namespace {

// Turns the thrown error into a value, so that valid and refused drafts can share one table. No
// value means the draft was accepted.
std::optional<CreateInviteValidationErrorCode> failureOf(const CreateInviteDraft& draft, bool requireNotEnded,
                                                         platform::Date now,
                                                         const platform::Calendar& calendar) {
    try {
        tandri::validateInviteDraft(draft, requireNotEnded, now, calendar);
        return std::nullopt;
    } catch (const CreateInviteValidationError& failure) {
        return failure.code();
    }
}

} // namespace

TEST(CreateInviteValidationTest, ChecksTitleThenRangeThenEnd) {
    const auto calendar = tandri::test_support::berlinCalendar();
    // Noon, so that both all-day rows have end times before it: only rounding to the end of the
    // day separates the trip still running from the finished one.
    const platform::Date now = at(calendar, 2024, 3, 15, 12);
    const auto draft = [&](std::string title, platform::Date start, platform::Date end, bool allDay) {
        return CreateInviteDraft{std::move(title), start, end, allDay, std::nullopt, std::nullopt};
    };
    const std::optional<CreateInviteValidationErrorCode> valid;
    // A timed draft has ended when its end is equal to or before now, so it needs at least a
    // moment left. An all-day draft lasts to the end of its last day: an end at 00:00:01 on 15
    // March counts until 16 March 00:00 and is valid at noon, while 23:59 on 14 March counts until
    // 15 March 00:00 and is over. The NaN row matters because each ordered comparison with NaN is
    // false, so a test for "end not after start" written as end <= start would let it through.
    struct Case {
        const char* name;
        CreateInviteDraft draft;
        bool requireNotEnded;
        std::optional<CreateInviteValidationErrorCode> failure;
    } cases[] = {
        {"blank title before a wrong range", draft(" \n\t", now, now.addingSeconds(-1), false), true,
         CreateInviteValidationErrorCode::emptyTitle},
        {"zero length", draft("Tea", now, now, false), false,
         CreateInviteValidationErrorCode::invalidDateRange},
        {"end before start", draft("Tea", now, now.addingSeconds(-1), false), false,
         CreateInviteValidationErrorCode::invalidDateRange},
        {"timed, ending now", draft("Tea", now.addingSeconds(-3600), now, false), true,
         CreateInviteValidationErrorCode::alreadyEnded},
        {"timed, ending a second later", draft("Tea", now.addingSeconds(-3600), now.addingSeconds(1), false),
         true, valid},
        {"past, without the ended check",
         draft("Tea", at(calendar, 2020, 1, 1), at(calendar, 2020, 1, 2), false), false, valid},
        {"all-day ending today",
         draft("Trip", at(calendar, 2024, 3, 14), at(calendar, 2024, 3, 15, 0, 0, 1), true), true, valid},
        {"all-day ending yesterday late",
         draft("Trip", at(calendar, 2024, 3, 13), at(calendar, 2024, 3, 14, 23, 59), true), true,
         CreateInviteValidationErrorCode::alreadyEnded},
        {"NaN end", draft("Tea", now, platform::Date{std::numeric_limits<double>::quiet_NaN()}, false), true,
         CreateInviteValidationErrorCode::invalidDateRange},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf(c.draft, c.requireNotEnded, now, calendar), c.failure) << c.name;
    }
    // An all-day draft ending today has ended at the very start of tomorrow.
    EXPECT_EQ(failureOf(draft("Trip", at(calendar, 2024, 3, 14), at(calendar, 2024, 3, 15, 9), true), true,
                        at(calendar, 2024, 3, 16), calendar),
              CreateInviteValidationErrorCode::alreadyEnded);
    // One second before midnight the same draft is still valid, although its own end time, 09:00,
    // passed long ago.
    EXPECT_EQ(failureOf(draft("Trip", at(calendar, 2024, 3, 14), at(calendar, 2024, 3, 15, 9), true), true,
                        at(calendar, 2024, 3, 15, 23, 59, 59), calendar),
              valid);
}

TEST(CreateInviteValidationTest, ResultTrimsTextsAndKeepsDates) {
    const auto calendar = tandri::test_support::berlinCalendar();
    const platform::Date start = at(calendar, 2024, 3, 16, 9);
    const platform::Date end = at(calendar, 2024, 3, 16, 10);
    // All-day with times of 09:00 and 10:00: the result keeps them as given, since the day
    // rounding serves only the ended check. A location of spaces becomes no value, the same as
    // notes that were never set.
    const CreateInviteDraft draft{"  Dinner \n", start, end, true, "  ", std::nullopt};
    EXPECT_EQ(tandri::validateInviteDraft(draft, true, at(calendar, 2024, 3, 15), calendar),
              (LocalCalendarEventDraft{"Dinner", start, end, true, std::nullopt, std::nullopt}));

    // Only the outer whitespace goes; the space inside "bring cake" and the accented letter stay.
    const CreateInviteDraft withTexts{"Tea", start, end, false, " Café \t", "\n bring cake \n"};
    EXPECT_EQ(tandri::validateInviteDraft(withTexts, false, start, calendar),
              (LocalCalendarEventDraft{"Tea", start, end, false, "Café", "bring cake"}));
}

// These sentences are compared word for word, so a change of wording has to be made here too.
TEST(CreateInviteValidationTest, ErrorsDescribeThemselves) {
    EXPECT_EQ(CreateInviteValidationError(CreateInviteValidationErrorCode::emptyTitle).localizedDescription(),
              "Invite title is required.");
    EXPECT_EQ(
        CreateInviteValidationError(CreateInviteValidationErrorCode::invalidDateRange).localizedDescription(),
        "Invite end time must be after the start time.");
    // Reads the text through the standard exception interface, so code that catches a plain
    // std::exception gets the same kind of sentence. EXPECT_STREQ compares the characters, where
    // EXPECT_EQ would compare two pointers.
    EXPECT_STREQ(CreateInviteValidationError(CreateInviteValidationErrorCode::alreadyEnded).what(),
                 "Invitations can only be sent for events that have not ended.");
}
