/*
 * Checks the rules that sort invitations into expired, open, closed and archived ones. Whether an
 * invitation has ended depends on its end date, its all-day flag, the current time and a calendar,
 * and that decision feeds the display state, the open checks for both directions and the split
 * into two lists. An end matters just for invitations that are still pending, since an answered
 * one keeps its status however much time has passed.
 */
#include "Tandri/Model/InvitationListRules.h"

#include "CalendarTestSupport.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using platform::Date;
using tandri::InvitationDisplayState;
using tandri::test_support::at;
using tandri::test_support::idsOf;
using tandri::test_support::invitation;

namespace {

using Ids = std::vector<std::string>;

// Test dates are built with the same Berlin calendar that is handed to the rules, so both sides
// agree on where a day begins.
struct InvitationListRulesTest : ::testing::Test {
    platform::Calendar calendar = tandri::test_support::berlinCalendar();
};

} // namespace

TEST_F(InvitationListRulesTest, EndedAndDisplayStateFollowTheEndBoundary) {
    const auto timed = [&](std::string status) {
        return invitation("I", "_A", std::move(status), at(calendar, 2024, 3, 3, 9),
                          at(calendar, 2024, 3, 3, 10));
    };
    // The stored end is 12:00, but the all-day flag is set, so the invitation must run until the
    // start of the next day, 4 March at 00:00.
    const auto allDay = [&](std::string status) {
        return invitation("I", "_A", std::move(status), at(calendar, 2024, 3, 3),
                          at(calendar, 2024, 3, 3, 12), true);
    };
    // The end itself already counts as ended: a timed invitation until 10:00 is pending at 9:59:59
    // and expired at 10:00:00. The status "soon" names no case, is read as pending and so expires
    // too. The accepted and canceled rows look back from 2025 and still show their own status.
    struct Case {
        const char* name;
        std::shared_ptr<tandri::EventInvitation> invitation;
        Date now;
        bool expired;
        InvitationDisplayState state;
    } cases[] = {
        {"timed, a second before its end", timed("pending"), at(calendar, 2024, 3, 3, 9, 59, 59), false,
         InvitationDisplayState::pending},
        {"timed, at its end", timed("pending"), at(calendar, 2024, 3, 3, 10), true,
         InvitationDisplayState::expired},
        {"all-day, after endDate on its day", allDay("pending"), at(calendar, 2024, 3, 3, 23, 59, 59), false,
         InvitationDisplayState::pending},
        {"all-day, at the start of the next day", allDay("pending"), at(calendar, 2024, 3, 4), true,
         InvitationDisplayState::expired},
        {"unparseable status is pending", timed("soon"), at(calendar, 2024, 3, 3, 11), true,
         InvitationDisplayState::expired},
        {"accepted in the past", timed("accepted"), at(calendar, 2025, 1, 1), false,
         InvitationDisplayState::accepted},
        {"declined", timed("declined"), at(calendar, 2024, 3, 1), false, InvitationDisplayState::declined},
        {"canceled", timed("canceled"), at(calendar, 2025, 1, 1), false, InvitationDisplayState::canceled},
    };
    // Both functions run on each row because they must agree: the state is expired exactly where
    // the first one returns true.
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::isExpiredPendingInvitation(*c.invitation, c.now, calendar), c.expired) << c.name;
        EXPECT_EQ(tandri::invitationDisplayState(*c.invitation, c.now, calendar), c.state) << c.name;
    }
    EXPECT_TRUE(tandri::isAcceptedInvitation(*timed("accepted")));
    // The status text is matched with its case, so "Accepted" does not count as accepted.
    EXPECT_FALSE(tandri::isAcceptedInvitation(*timed("Accepted")));
    EXPECT_FALSE(tandri::isAcceptedInvitation(*timed("pending")));
}

TEST_F(InvitationListRulesTest, OpenInvitationsArePendingAndNotEndedByDirection) {
    const Date now = at(calendar, 2024, 3, 3, 12);
    const Date later = at(calendar, 2024, 3, 5);
    // The direction comes from comparing the creator with "_A", the member id passed in, so " _A"
    // with a space is incoming. An empty status counts as pending. The "ended" row ends exactly at
    // now and is open in neither direction.
    struct Case {
        const char* name;
        std::shared_ptr<tandri::EventInvitation> invitation;
        bool outgoing;
        bool incoming;
    } cases[] = {
        {"own pending", invitation("I", "_A", "pending", now, later), true, false},
        {"partner's pending", invitation("I", "_B", "", now, later), false, true},
        {"padded creator is someone else", invitation("I", " _A", "pending", now, later), false, true},
        {"ended", invitation("I", "_A", "pending", now.addingSeconds(-7200), now), false, false},
        {"answered", invitation("I", "_B", "declined", now, later), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::isOpenOutgoingInvitation(*c.invitation, "_A", now, calendar), c.outgoing) << c.name;
        EXPECT_EQ(tandri::isOpenIncomingInvitation(*c.invitation, "_A", now, calendar), c.incoming) << c.name;
    }
}

TEST_F(InvitationListRulesTest, SplitSortsBothListsLatestStartFirst) {
    const Date now = at(calendar, 2024, 3, 3, 12);
    // Each invitation lasts one hour, so with now at 12:00 on 3 March those on days 1 and 2 have
    // ended and those from day 5 on have not.
    const auto at3 = [&](std::string id, std::string status, int day, int hour = 9) {
        return invitation(std::move(id), "_A", std::move(status), at(calendar, 2024, 3, day, hour),
                          at(calendar, 2024, 3, day, hour + 1));
    };
    const std::vector invitations{
        at3("open-5", "pending", 5),      at3("open-9", "pending", 9),  at3("ended-1", "pending", 1),
        at3("accepted-7", "accepted", 7), at3("open-5b", "pending", 5), at3("declined-2", "declined", 2),
    };
    const auto split = tandri::splitOpenAndClosedInvitations(invitations, now, calendar);
    // "open-5" and "open-5b" start at the same moment and keep their input order, so the sort must
    // be stable.
    EXPECT_EQ(idsOf(split.open), (Ids{"open-9", "open-5", "open-5b"}));
    // Closed takes in answered invitations, even one still ahead such as "accepted-7", and pending
    // ones that have ended, such as "ended-1".
    EXPECT_EQ(idsOf(split.closed), (Ids{"accepted-7", "declined-2", "ended-1"}));
    const auto empty = tandri::splitOpenAndClosedInvitations({}, now, calendar);
    EXPECT_TRUE(empty.open.empty() && empty.closed.empty());
}

TEST_F(InvitationListRulesTest, UnarchivedInvitationsKeepTheirOrder) {
    auto archived = invitation("A", "_A", "accepted");
    // A set archivedAt is what makes an invitation archived; the pending and declined ones below
    // have none and are kept.
    archived->archivedAt = Date{5};
    const std::vector invitations{invitation("Z", "_A", "pending"), archived,
                                  invitation("B", "_B", "declined")};
    EXPECT_EQ(idsOf(tandri::unarchivedInvitations(invitations)), (Ids{"Z", "B"}));
    EXPECT_FALSE(tandri::isUnarchivedInvitation(*archived));
    EXPECT_TRUE(tandri::unarchivedInvitations({}).empty());
}
