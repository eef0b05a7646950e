/*
 * Pins down how a list of calendar access requests, which may hold several copies of one request,
 * becomes the rows shown to a member. Copies are grouped by a key of trimmed member IDs and dates,
 * and one copy per key wins. The outgoing and incoming lists first select copies by their source
 * and only then pick winners, so a copy from the other direction can't displace one that belongs
 * in the list. The list of unanswered outgoing requests works differently: it keeps each waiting
 * local copy unless an answer has caught up with it.
 */
#include "Tandri/Model/CalendarAccessRequestListPolicy.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using platform::Date;
using tandri::test_support::idsOf;
using tandri::test_support::request;
namespace Policy = tandri::CalendarAccessRequestListPolicy;

namespace {

// A copy of one logical request (_B asks _A for 100...200) with its own id, status,
// source and times.
std::shared_ptr<tandri::CalendarAccessRequest> copy(std::string id, std::string status,
                                                    std::optional<std::string> source, double updatedAt,
                                                    double createdAt = 0, std::string requester = "_B") {
    // The update time decides which copy wins and the creation time only orders rows, so the two
    // trailing dates must not be swapped. With the default requester, copies share one logical
    // key.
    return request(std::move(id), std::move(requester), "_A", Date{100}, Date{200}, std::move(status),
                   std::move(source), Date{updatedAt}, Date{createdAt});
}

} // namespace

TEST(CalendarAccessRequestListPolicyTest, LogicalKeyTrimsMemberIDsOnly) {
    // Status and source differ between the first two requests on purpose: neither is part of the
    // key, so an answered copy can meet the pending one it replaces.
    const auto padded = request("R1", " _B\n", "_A ", Date{100}, Date{200}, "pending", std::nullopt);
    const auto plain = request("R2", "_B", "_A", Date{100}, Date{200}, "approved", "localOutgoing");
    const auto otherEnd = request("R3", "_B", "_A", Date{100}, Date{201}, "pending", std::nullopt);
    EXPECT_EQ(Policy::logicalKey(*padded), (Policy::LogicalRequestKey{"_B", "_A", Date{100}, Date{200}}));
    EXPECT_EQ(Policy::logicalKey(*padded), Policy::logicalKey(*plain));
    // An end date that differs by 1 already makes another request; dates are compared exactly,
    // without day alignment.
    EXPECT_NE(Policy::logicalKey(*padded), Policy::logicalKey(*otherEnd));
}

// Copies are ranked by update time, then answered over unanswered, then by greater ID. Only the
// exact texts "approved" and "declined" count as answered here: "garbled" and "Approved" rank as
// pending, which is why A beats Z although Z is the greater ID. The first two rows hold the same
// pair in both orders, so the result can't depend on position.
TEST(CalendarAccessRequestListPolicyTest, OneRequestPerKeyPrefersLaterThenAnsweredThenGreaterID) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<tandri::CalendarAccessRequest>> group;
        const char* winner;
    } cases[] = {
        {"answered wins a tie", {copy("P", "pending", {}, 10), copy("A", "approved", {}, 10)}, "A"},
        {"answered pick keeps a tie", {copy("A", "approved", {}, 10), copy("P", "pending", {}, 10)}, "A"},
        {"later pending wins", {copy("A", "approved", {}, 10), copy("P", "pending", {}, 10.001)}, "P"},
        {"greater id among equals", {copy("R2", "declined", {}, 10), copy("R1", "approved", {}, 10)}, "R2"},
        {"greater id among pending", {copy("R1", "pending", {}, 10), copy("R3", "garbled", {}, 10)}, "R3"},
        {"status by exact name", {copy("Z", "Approved", {}, 10), copy("A", "declined", {}, 10)}, "A"},
        {"equal ids keep the pick", {copy("R", "pending", {}, 10, 1), copy("R", "pending", {}, 10, 2)}, "R"},
    };
    for (const auto& c : cases) {
        const auto winners = Policy::oneRequestPerLogicalKey(c.group);
        ASSERT_EQ(winners.size(), 1u) << c.name;
        EXPECT_EQ(winners[0]->id, c.winner) << c.name;
        // Compares pointers, so the winner has to be the very object passed in. In the row with
        // equal IDs the index comes out as 0, which proves that a full tie keeps the earlier copy.
        EXPECT_EQ(winners[0], c.group[std::string(c.winner) == c.group[0]->id ? 0 : 1]) << c.name;
    }
    // R1 and R2 collapse into one winner while O, from another requester, keeps its own, hence two
    // results from three requests.
    const auto other = request("O", "_C", "_A", Date{100}, Date{200}, "pending", std::nullopt);
    EXPECT_EQ(
        Policy::oneRequestPerLogicalKey({copy("R1", "pending", {}, 1), other, copy("R2", "pending", {}, 2)})
            .size(),
        2u);
    EXPECT_TRUE(Policy::oneRequestPerLogicalKey({}).empty());
}

// The requester must match exactly here, although the logical key trims it. Rows are ordered by
// creation time and then by ID: S was created at 4, K0 and K2 both at 5.
TEST(CalendarAccessRequestListPolicyTest, OutgoingRequestsAreTheMembersOwnOnePerKeyByCreation) {
    const auto laterKey =
        request("K2", "_B", "_A", Date{300}, Date{400}, "pending", "localOutgoing", Date{0}, Date{5});
    const auto sameTimeLowerID =
        request("K0", "_B", "_A", Date{500}, Date{600}, "pending", "acceptedSharedZone", Date{0}, Date{5});
    // P, N and X were updated at 20 and have the same trimmed key as L and S. If winners were
    // picked before filtering by source and requester, one of them would beat S and then be
    // dropped, and the request would vanish from the list.
    const std::vector requests{
        copy("L", "pending", "localOutgoing", 10, 3),
        copy("S", "approved", "acceptedSharedZone", 10, 4), // overtakes L: answered at the same time
        laterKey,
        sameTimeLowerID,
        copy("P", "pending", "privateOwnerZone", 20, 1),     // asked of the member, not theirs
        copy("N", "pending", std::nullopt, 20, 1),           // no source: asked of the member
        copy("X", "pending", "localOutgoing", 20, 1, " _B"), // another requester text
    };
    EXPECT_EQ(idsOf(Policy::outgoingRequests(requests, "_B")), (std::vector<std::string>{"S", "K0", "K2"}));
    EXPECT_EQ(idsOf(Policy::outgoingRequests(requests, " _B")), (std::vector<std::string>{"X"}));
    EXPECT_TRUE(Policy::outgoingRequests(requests, "_A").empty());
}

// A local copy is hidden once an answered copy with the same key has an update time equal to or
// later than its own: an answer at 10 or 11 hides a local copy from 10, one at 9 does not. Waiting
// copies are not reduced to one per key, so L1, L2 and L0 all stay, and the pending shared copy
// from 20 hides none of them.
TEST(CalendarAccessRequestListPolicyTest, UnansweredOutgoingRequestsSkipOvertakenLocalCopies) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<tandri::CalendarAccessRequest>> requests;
        std::vector<std::string> ids;
    } cases[] = {
        {"answer came back later",
         {copy("L", "pending", "localOutgoing", 10), copy("S", "approved", "acceptedSharedZone", 11)},
         {}},
        {"answer came back at the same time",
         {copy("L", "pending", "localOutgoing", 10), copy("S", "declined", "acceptedSharedZone", 10)},
         {}},
        {"answer older than the local copy",
         {copy("L", "pending", "localOutgoing", 10), copy("S", "approved", "acceptedSharedZone", 9)},
         {"L"}},
        {"unanswered copies all stay, by update then id",
         {copy("L2", "pending", "localOutgoing", 10), copy("L1", "garbled", "localOutgoing", 10),
          copy("L0", "pending", "localOutgoing", 12), copy("S", "pending", "acceptedSharedZone", 20)},
         {"L1", "L2", "L0"}},
        {"only local copies count",
         {copy("S", "pending", "acceptedSharedZone", 10), copy("N", "pending", std::nullopt, 10)},
         {}},
        {"answered local copy is not waiting", {copy("L", "approved", "localOutgoing", 10)}, {}},
        {"another requester", {copy("L", "pending", "localOutgoing", 10, 0, "_C")}, {}},
        {"an answer of another request does not count",
         {copy("L", "pending", "localOutgoing", 10),
          request("S", "_B", "_A", Date{100}, Date{250}, "approved", "acceptedSharedZone", Date{20})},
         {"L"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idsOf(Policy::unansweredOutgoingRequests(c.requests, "_B")), c.ids) << c.name;
    }
}

TEST(CalendarAccessRequestListPolicyTest, PendingIncomingRequestsAreAskedOfTheUserAndStillPending) {
    // Different start dates give these requests separate keys, so they compete on order only and
    // not for one row.
    const auto another = [](std::string id, double start, double createdAt) {
        return request(std::move(id), "_B", "_A", Date{start}, Date{start + 100}, "pending", std::nullopt,
                       Date{0}, Date{createdAt});
    };
    // The winner is picked among incoming copies before the status is checked; the other way
    // round, P would still be listed after A had answered it. A missing or unknown source counts
    // as incoming. In the last row Q1 starts later than Q2 but comes first, because equal creation
    // times are settled by ID and not by start date.
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<tandri::CalendarAccessRequest>> requests;
        std::vector<std::string> ids;
    } cases[] = {
        {"two copies of one request give one row",
         {copy("P1", "pending", "privateOwnerZone", 10), copy("P2", "pending", std::nullopt, 10)},
         {"P2"}},
        {"answered copy hides the request",
         {copy("P", "pending", "privateOwnerZone", 10), copy("A", "approved", "privateOwnerZone", 10)},
         {}},
        {"shared and local copies are not asked of the user",
         {copy("S", "pending", "acceptedSharedZone", 10), copy("L", "pending", "localOutgoing", 10)},
         {}},
        {"an outgoing answer does not hide an incoming request",
         {copy("P", "pending", "privateOwnerZone", 10), copy("S", "approved", "acceptedSharedZone", 20)},
         {"P"}},
        {"unknown status counts as pending", {copy("G", "Approved", "somewhere", 10)}, {"G"}},
        {"by creation then id",
         {another("Q2", 300, 5), copy("Q9", "pending", std::nullopt, 0, 7), another("Q1", 500, 5)},
         {"Q1", "Q2", "Q9"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idsOf(Policy::pendingIncomingRequests(c.requests)), c.ids) << c.name;
    }
}
