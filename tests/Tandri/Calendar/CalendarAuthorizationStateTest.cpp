/*
 * Runs a table of raw status numbers through calendarAuthorizationState and on into hasFullAccess,
 * so a number and the access it grants are pinned together. Numbers outside 0 to 4, here 5, 99 and
 * -1, must come out as unknown and grant no full access.
 */
#include "Tandri/Calendar/CalendarAuthorizationState.h"

#include <gtest/gtest.h>

using tandri::CalendarAuthorizationState;

TEST(CalendarAuthorizationStateTest, MapsPlatformStatusValues) {
    struct Case {
        long status;
        CalendarAuthorizationState state;
        bool fullAccess;
    } cases[] = {
        {0, CalendarAuthorizationState::notDetermined, false},
        {1, CalendarAuthorizationState::restricted, false},
        {2, CalendarAuthorizationState::denied, false},
        {3, CalendarAuthorizationState::legacyAuthorized, true},
        {4, CalendarAuthorizationState::writeOnly, false},
        {5, CalendarAuthorizationState::unknown, false},
        {99, CalendarAuthorizationState::unknown, false},
        {-1, CalendarAuthorizationState::unknown, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::calendarAuthorizationState(c.status), c.state) << c.status;
        EXPECT_EQ(tandri::hasFullAccess(tandri::calendarAuthorizationState(c.status)), c.fullAccess)
            << c.status;
    }
    // None of the rows yields fullAccess, so the loop cannot reach it and it is checked directly.
    EXPECT_TRUE(tandri::hasFullAccess(CalendarAuthorizationState::fullAccess));
}
