/*
 * Checks how an accepted invitation and the calendar event created for it are turned into a mirror
 * record. The calendar fields come from the created event, the times and texts from the
 * invitation, and the owner and time zone from the arguments. One key built from these parts
 * serves as id, mirror key and record name, so it has to come out well formed for any date or
 * missing event identifier.
 */
#include "Tandri/Model/InvitationPreviewMirror.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using platform::Date;
using tandri::CreatedCalendarEvent;

namespace {

// 2024-03-15 09:00:00 and 10:00:00 UTC.
constexpr double startUnix = 1710493200;
constexpr double endUnix = 1710496800;

// Marks the invitation as all-day and fills in location and notes, so the test can see that each
// of these is carried over.
std::shared_ptr<tandri::EventInvitation> acceptedInvitation(Date start, Date end) {
    auto invitation = tandri::test_support::invitation("INV-1", "_B", "accepted", start, end, true);
    invitation->location = "Café";
    invitation->notes = "bring cake";
    return invitation;
}

} // namespace

TEST(InvitationPreviewMirrorTest, MirrorsTheCreatedEventWithFullDetails) {
    const auto invitation =
        acceptedInvitation(Date::fromUnixSeconds(startUnix), Date::fromUnixSeconds(endUnix));
    const CreatedCalendarEvent created{"EV-9", "CAL-1", "Kovalt", "#FF2D55"};
    const auto mirror = tandri::makeInvitationPreviewMirror(*invitation, created, "_A", "Europe/Berlin");
    // The key joins calendar id, event id and the start in whole Unix seconds with colons.
    const std::string key = "CAL-1:EV-9:1710493200";
    EXPECT_EQ(mirror->id, key);
    EXPECT_EQ(mirror->mirrorKey, key);
    EXPECT_EQ(mirror->cloudKitRecordName, key);
    EXPECT_EQ(mirror->ownerMemberID, "_A");
    EXPECT_EQ(mirror->sourceCalendarID, "CAL-1");
    EXPECT_EQ(mirror->sourceCalendarTitle, "Kovalt");
    EXPECT_EQ(mirror->calendarColorHex, "#FF2D55");
    EXPECT_EQ(mirror->occurrenceStartDate, invitation->startDate);
    EXPECT_EQ(mirror->startDate, invitation->startDate);
    EXPECT_EQ(mirror->endDate, invitation->endDate);
    EXPECT_TRUE(mirror->isAllDay);
    EXPECT_EQ(mirror->timeZoneIdentifier, "Europe/Berlin");
    EXPECT_EQ(mirror->title, "Dinner");
    EXPECT_EQ(mirror->location, "Café");
    EXPECT_EQ(mirror->notes, "bring cake");
    EXPECT_EQ(mirror->urlString, std::nullopt);
    EXPECT_EQ(mirror->visibilityRawValue, "fullDetails");
    EXPECT_EQ(mirror->deletedAt, std::nullopt);
    EXPECT_EQ(mirror->stableKey, std::nullopt);
    // The mirror is returned without a model context.
    EXPECT_FALSE(mirror->modelState.hasContext());
}

TEST(InvitationPreviewMirrorTest, KeysStayTotalForAnyDateFromThePartner) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // With an empty event identifier, a text made from the invitation's id, start, end and title
    // takes the place of the event id, and the start still follows after the last colon.
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these values
    // need fixed results: NaN becomes 0, and infinity or 1e300 is held at the limits of a signed
    // 64-bit integer.
    struct Case {
        double startUnix;
        double endUnix;
        const char* eventIdentifier;
        const char* key;
    } cases[] = {
        {startUnix, endUnix, "", "CAL-1:INV-1||1710493200|1710496800|Dinner:1710493200"},
        {-0.5, 0.5, "", "CAL-1:INV-1||-1|1|Dinner:-1"}, // halves away from zero
        {nan, nan, "EV", "CAL-1:EV:0"},
        {nan, inf, "", "CAL-1:INV-1||0|9223372036854775807|Dinner:0"},
        {-1e300, 1e300, "",
         "CAL-1:INV-1||-9223372036854775808|9223372036854775807|Dinner:-9223372036854775808"},
    };
    for (const auto& c : cases) {
        const auto invitation =
            acceptedInvitation(Date::fromUnixSeconds(c.startUnix), Date::fromUnixSeconds(c.endUnix));
        const CreatedCalendarEvent created{c.eventIdentifier, "CAL-1", "Kovalt", "#FF2D55"};
        const auto mirror = tandri::makeInvitationPreviewMirror(*invitation, created, "_A", "UTC");
        EXPECT_EQ(mirror->mirrorKey, c.key);
        EXPECT_EQ(mirror->id, c.key);
    }
}
