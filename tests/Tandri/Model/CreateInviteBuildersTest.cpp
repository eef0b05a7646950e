/*
 * Checks the builders that turn an invite draft into an invitation, a preview mirror of a created
 * calendar event, or a candidate mirror for a new invite. Each validates the draft before building
 * and takes over its trimmed texts. The mirrors get keys made from the calendar, the event and the
 * start second, so the expected strings here fix a format that must stay stable for mirrors to be
 * found again.
 */
#include "Tandri/Model/CreateInviteBuilders.h"

#include "CalendarTestSupport.h"
#include "Tandri/Model/CreateInviteValidation.h"

#include <gtest/gtest.h>

using platform::Date;
using tandri::CreatedCalendarEvent;
using tandri::CreateInviteDraft;
using tandri::CreateInviteValidationError;
using tandri::CreateInviteValidationErrorCode;
using tandri::test_support::at;

namespace {

// The members build on one another in declaration order: the time zone feeds the calendar, and the
// calendar feeds the draft's dates and the current time.
struct CreateInviteBuildersTest : ::testing::Test {
    platform::TimeZone berlin = *platform::TimeZone::named("Europe/Berlin");
    platform::Calendar calendar{berlin};
    // 2024-03-16 09:00 to 10:00 in Berlin: 08:00 and 09:00 UTC.
    CreateInviteDraft draft{
        " Dinner ", at(calendar, 2024, 3, 16, 9), at(calendar, 2024, 3, 16, 10), false, " ", "\n bring cake"};
    // Used only to judge whether the draft has ended. It differs from the clock's 424242, so a
    // test can tell which of the two a timestamp came from.
    Date now = at(calendar, 2024, 3, 15, 12);
    platform::ManualClock clock{Date{424242}};
};

} // namespace

TEST_F(CreateInviteBuildersTest, InvitationIsPendingWithAFreshIDAndTheClocksTimes) {
    // The creator ID keeps its leading space, unlike the title and notes, which are trimmed. The
    // blank location becomes no value and not an empty string.
    const auto invitation = tandri::makeInvitationFromDraft(draft, " _A", "_B", now, clock, calendar);
    EXPECT_EQ(invitation->id.size(), 36u);
    EXPECT_NE(invitation->id, tandri::makeInvitationFromDraft(draft, "_A", "_B", now, clock, calendar)->id);
    EXPECT_EQ(invitation->creatorMemberID, " _A");
    EXPECT_EQ(invitation->inviteeMemberID, "_B");
    EXPECT_EQ(invitation->title, "Dinner");
    EXPECT_EQ(invitation->startDate, draft.startDate);
    EXPECT_EQ(invitation->endDate, draft.endDate);
    EXPECT_FALSE(invitation->isAllDay);
    EXPECT_EQ(invitation->location, std::nullopt);
    EXPECT_EQ(invitation->notes, "bring cake");
    EXPECT_EQ(invitation->statusRawValue, "pending");
    // Both times come from the clock and not from the time passed for validation, and they are
    // equal on a new invitation.
    EXPECT_EQ(invitation->createdAt, Date{424242});
    EXPECT_EQ(invitation->updatedAt, Date{424242});
    EXPECT_EQ(invitation->createdLocalEventID, std::nullopt);
    EXPECT_EQ(invitation->cloudKitRecordName, std::nullopt);
    EXPECT_EQ(invitation->archivedAt, std::nullopt);
    EXPECT_FALSE(invitation->needsCloudKitUpload);
}

TEST_F(CreateInviteBuildersTest, BuildersRefuseInvalidDraftsBeforeBuilding) {
    // Lasts two hours and ends exactly now, so its range is valid and only the check for ended
    // events can refuse it.
    CreateInviteDraft ended = draft;
    ended.startDate = now.addingSeconds(-7200);
    ended.endDate = now;
    // Catches validation errors only; another exception type escapes and fails the test instead of
    // passing as a refusal.
    const auto failureOf = [](auto build) -> std::optional<CreateInviteValidationErrorCode> {
        try {
            build();
            return std::nullopt;
        } catch (const CreateInviteValidationError& failure) {
            return failure.code();
        }
    };
    const CreatedCalendarEvent created{"EV", "CAL", "Home", "#000000"};
    EXPECT_EQ(failureOf([&] { tandri::makeInvitationFromDraft(ended, "_A", "_B", now, clock, calendar); }),
              CreateInviteValidationErrorCode::alreadyEnded);
    EXPECT_EQ(
        failureOf([&] { tandri::makeDraftPreviewMirror(ended, created, "_A", "UTC", true, now, calendar); }),
        CreateInviteValidationErrorCode::alreadyEnded);
    // The same draft passes once the flag is false, so a preview can also be built for an event
    // that is already over.
    EXPECT_EQ(
        failureOf([&] { tandri::makeDraftPreviewMirror(ended, created, "_A", "UTC", false, now, calendar); }),
        std::nullopt);
    // The candidate builder reads the current time from its clock. With the fixture's clock at
    // 424242 the ended draft would still lie in the future and be accepted.
    platform::ManualClock atNow{now};
    EXPECT_EQ(failureOf([&] { tandri::makeNewInviteCandidateMirror(ended, "_A", atNow, berlin); }),
              CreateInviteValidationErrorCode::alreadyEnded);
    // Still ahead of the current time, so the blank title is the only reason to refuse it.
    CreateInviteDraft untitled = draft;
    untitled.title = "\t";
    EXPECT_EQ(failureOf([&] { tandri::makeNewInviteCandidateMirror(untitled, "_A", atNow, berlin); }),
              CreateInviteValidationErrorCode::emptyTitle);
}

TEST_F(CreateInviteBuildersTest, PreviewMirrorIsKeyedByTheCreatedEvent) {
    const CreatedCalendarEvent created{"EV-1", "CAL-1", "Home", "#194CB2"};
    const auto mirror =
        tandri::makeDraftPreviewMirror(draft, created, "_A", "Europe/Berlin", true, now, calendar);
    // Calendar ID, event ID and start second joined by colons. 09:00 in Berlin on 16 March 2024 is
    // 08:00 UTC, which is 1710576000 in Unix time.
    EXPECT_EQ(mirror->id, "CAL-1:EV-1:1710576000");
    EXPECT_EQ(mirror->mirrorKey, mirror->id);
    // The ID, the mirror key and the record name are one text, so building the mirror again for
    // the same event and start gives the same identity.
    EXPECT_EQ(mirror->cloudKitRecordName, mirror->id);
    EXPECT_EQ(mirror->ownerMemberID, "_A");
    EXPECT_EQ(mirror->sourceCalendarID, "CAL-1");
    EXPECT_EQ(mirror->sourceCalendarTitle, "Home");
    EXPECT_EQ(mirror->calendarColorHex, "#194CB2");
    EXPECT_EQ(mirror->occurrenceStartDate, draft.startDate);
    EXPECT_EQ(mirror->title, "Dinner");
    EXPECT_EQ(mirror->location, std::nullopt);
    EXPECT_EQ(mirror->notes, "bring cake");
    EXPECT_EQ(mirror->timeZoneIdentifier, "Europe/Berlin");
    EXPECT_EQ(mirror->visibilityRawValue, "fullDetails");

    // Without an event ID, the middle part is made from the start, the end and the trimmed title.
    // The end, 1710579600, is 3600 s after the start. The start still follows as the last part.
    const CreatedCalendarEvent withoutIdentifier{"", "CAL-1", "Home", "#194CB2"};
    EXPECT_EQ(
        tandri::makeDraftPreviewMirror(draft, withoutIdentifier, "_A", "UTC", true, now, calendar)->mirrorKey,
        "CAL-1:|1710576000|1710579600|Dinner:1710576000");
}

TEST_F(CreateInviteBuildersTest, CandidateMirrorLivesInTheAppsOwnCalendar) {
    // The key holds a fixed middle part and the start second but no title, so two drafts starting
    // in the same second get the same key. The time zone identifier comes from the zone passed in.
    const auto candidate = tandri::makeNewInviteCandidateMirror(draft, "_A", clock, berlin);
    EXPECT_EQ(candidate->mirrorKey, "Kovalt:new-invite-candidate:1710576000");
    EXPECT_EQ(candidate->sourceCalendarID, "Kovalt");
    EXPECT_EQ(candidate->sourceCalendarTitle, "Kovalt");
    EXPECT_EQ(candidate->calendarColorHex, "#FF2D55");
    EXPECT_EQ(candidate->timeZoneIdentifier, "Europe/Berlin");
}
