/*
 * Checks which comments count as unread and which invitations and requests count as pending for
 * the member "_ann", whose partner is "_bo". The models come from small builders, and the
 * last-seen time and the present are passed in as arguments, so the results follow from the rows
 * alone.
 */
#include "Tandri/App/UnreadCounts.h"

#include "tests/Tandri/App/ActivityModels.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using namespace test_support;

TEST(UnreadCountsTest, APartnersLiveCommentIsUnreadWhenNewerThanLastSeen) {
    const struct {
        const char* name;
        std::shared_ptr<EventComment> comment;
        // Without a value the thread was never seen, so a partner's live comment is unread
        // whatever its time.
        std::optional<double> lastSeen;
        bool unread;
    } cases[] = {
        {"never seen", comment("c", "m1", "_bo", 10), std::nullopt, true},
        {"created exactly at last seen", comment("c", "m1", "_bo", 10), 10, false},
        {"a moment after last seen", comment("c", "m1", "_bo", 10.001), 10, true},
        {"before last seen", comment("c", "m1", "_bo", 9), 10, false},
        {"own comment", comment("c", "m1", "_ann", 10), std::nullopt, false},
        {"deleted", deleted(comment("c", "m1", "_bo", 10)), std::nullopt, false},
        {"member IDs compare exactly", comment("c", "m1", "_ann ", 10), std::nullopt, true},
    };
    for (const auto& c : cases) {
        // Converted only when there is a number, so that "never seen" reaches the function as no
        // date, not as second zero.
        const auto lastSeen = c.lastSeen ? std::optional(at(*c.lastSeen)) : std::nullopt;
        EXPECT_EQ(isUnreadComment(*c.comment, "_ann", lastSeen), c.unread) << c.name;
    }
}

TEST(UnreadCountsTest, OnlyCommentsOfExistingThreadsCount) {
    // c1 hangs on the mirror m1 and c2 on the invitation inv-1; c3 names a thread in neither list
    // and c4 is the member's own, which leaves two.
    const std::vector comments{comment("c1", "m1", "_bo", 10), comment("c2", "inv-1", "_bo", 20),
                               comment("c3", "gone", "_bo", 30), comment("c4", "m1", "_ann", 40)};
    const std::vector mirrors{mirror("m1", "_ann", "Run")};
    const std::vector invitations{invitation({.id = "inv-1"})};

    EXPECT_EQ(countUnreadComments(comments, mirrors, invitations, "_ann", std::nullopt), 2);
    // c1 was created exactly at 10 and so counts as seen; c2, from 20, is the one left.
    EXPECT_EQ(countUnreadComments(comments, mirrors, invitations, "_ann", at(10)), 1);
    EXPECT_EQ(countUnreadComments({}, {}, {}, "_ann", std::nullopt), 0);
}

TEST(UnreadCountsTest, PendingActionsAreThePartnersOpenInvitationsAndRequestsAskedOfTheMember) {
    const platform::Calendar gmt(platform::TimeZone::gmt());
    // The row ending at 4'000 is over by now, so its invitation no longer waits for an answer
    // though its status is untouched.
    const auto now = at(5'000);
    const struct {
        const char* name;
        std::vector<std::shared_ptr<EventInvitation>> invitations;
        std::vector<std::shared_ptr<CalendarAccessRequest>> requests;
        int count;
    } cases[] = {
        {"nothing", {}, {}, 0},
        {"partner's pending invitation", {invitation({})}, {}, 1},
        {"unrecognised status counts as pending", {invitation({.status = "snoozed"})}, {}, 1},
        {"already over", {invitation({.endDate = 4'000})}, {}, 0},
        {"archived", {invitation({.archived = true})}, {}, 0},
        {"created by the member", {invitation({.creator = "_ann", .invitee = "_bo"})}, {}, 0},
        {"answered", {invitation({.status = "accepted"}), invitation({.status = "canceled"})}, {}, 0},
        {"request asked of the member", {}, {request({})}, 1},
        {"answered request", {}, {request({.status = "approved"})}, 0},
        {"own outgoing request",
         {},
         {request({.source = "localOutgoing", .owner = "_bo", .requester = "_ann"})},
         0},
        {"both add up", {invitation({}), invitation({.id = "inv-2"})}, {request({})}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countPendingActions(c.invitations, c.requests, "_ann", now, gmt), c.count) << c.name;
}

} // namespace
} // namespace tandri
