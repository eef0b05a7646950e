/*
 * Checks two decisions that work on plain values, without a cloud or settings.
 * decideShareAccessRequests answers each requester in the order given with offer, approve or
 * ignore. containsNewZoneOwner tells whether a list of zone owners names a person missing from the
 * known ones. IDs are compared trimmed in both.
 */
#include "Tandri/Sharing/ShareAccessDecisions.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

using Decision = ShareAccessRequestDecision;

// The id and the record name are set apart, so that a requester can have an id but a blank or
// absent record name.
ShareAccessRequester requester(const std::string& id, std::optional<std::string> userRecordID) {
    return {id, std::move(userRecordID), std::nullopt};
}

// A joined participant makes all requests ignored. Otherwise the partner's first request is
// approved, a repeat of it ignored and the rest offered: Bob, Bob padded and Carol give approve,
// ignore, offer.
TEST(ShareAccessDecisionsTest, OnlyTheFirstRequesterWhoIsTheRecordedPartnerIsApprovedWithoutAsking) {
    const auto bob = requester("_bob", "_bob");
    const auto paddedBob = requester(" _bob\n", " _bob\n");
    const auto carol = requester("_carol", "_carol");
    const auto blank = requester("requester-1", "  ");
    const auto anonymous = requester("requester-2", std::nullopt);
    // Matching the recorded partner is not enough. "partner" and the e-mail address equal their
    // requester exactly and are still only offered, because neither is a user record name. Blank
    // outgoing IDs count as nobody joined, so Bob is still approved there.
    const struct {
        const char* name;
        std::vector<ShareAccessRequester> requesters;
        std::vector<std::string> outgoing;
        std::optional<std::string> partner;
        std::vector<Decision> expected;
    } cases[] = {
        {"partner among others",
         {carol, bob, anonymous},
         {},
         "_bob",
         {Decision::offer, Decision::approveAutomatically, Decision::offer}},
        {"partner recorded padded", {bob}, {}, " _bob\t", {Decision::approveAutomatically}},
        {"requester padded", {paddedBob}, {}, "_bob", {Decision::approveAutomatically}},
        {"partner asks twice",
         {bob, paddedBob, carol},
         {},
         "_bob",
         {Decision::approveAutomatically, Decision::ignore, Decision::offer}},
        {"someone joined", {bob, carol}, {"_dave"}, "_bob", {Decision::ignore, Decision::ignore}},
        {"joined padded", {carol}, {" _bob "}, std::nullopt, {Decision::ignore}},
        {"blank outgoing IDs are nobody", {bob}, {"", " \n"}, "_bob", {Decision::approveAutomatically}},
        {"no partner recorded", {bob, carol}, {}, std::nullopt, {Decision::offer, Decision::offer}},
        {"blank partner", {bob}, {}, "  ", {Decision::offer}},
        {"partner is no user record name",
         {requester("partner", "partner")},
         {},
         "partner",
         {Decision::offer}},
        {"e-mail partner",
         {requester("bob@example.com", "bob@example.com")},
         {},
         "bob@example.com",
         {Decision::offer}},
        {"requester without record name", {blank, anonymous}, {}, "_bob", {Decision::offer, Decision::offer}},
        {"nobody waiting", {}, {}, "_bob", {}},
    };
    for (const auto& row : cases) {
        const auto decided = decideShareAccessRequests(row.requesters, row.outgoing, row.partner);
        // Asserted because the loop below indexes both lists by the same position.
        ASSERT_EQ(decided.size(), row.expected.size()) << row.name;
        for (std::size_t i = 0; i < decided.size(); ++i) {
            // The requester comes back as it was given, padding included, although it was compared
            // trimmed.
            EXPECT_EQ(decided[i].requester, row.requesters[i]) << row.name << " #" << i;
            EXPECT_EQ(decided[i].decision, row.expected[i]) << row.name << " #" << i;
        }
    }
}

TEST(ShareAccessDecisionsTest, ANewZoneOwnerIsAPersonNoKnownOwnerNames) {
    // One new person suffices: "_alice" and "_bob" against a known "_alice" is true. Names such as
    // "local-user" or blanks are no person and stay false even when nobody is known.
    const struct {
        std::vector<std::string> owners;
        std::vector<std::string> known;
        bool expected;
    } cases[] = {
        {{"_alice"}, {}, true},
        {{"_alice"}, {" _alice\n"}, false},
        {{" _alice "}, {"_alice"}, false},
        {{"_alice", "_bob"}, {"_alice"}, true},
        {{"_bob"}, {"_alice"}, true},
        {{"alice", "local-user", "partner"}, {}, false},
        {{"", "  "}, {}, false},
        {{}, {"_alice"}, false},
        {{"_alice"}, {"", "_alice"}, false},
    };
    for (const auto& row : cases) {
        // The rows have no names, so a failure prints the owners. The quotes make blank ones
        // visible.
        std::string owners;
        for (const auto& owner : row.owners)
            owners += "'" + owner + "' ";
        EXPECT_EQ(containsNewZoneOwner(row.owners, row.known), row.expected) << owners;
    }
}

} // namespace
} // namespace tandri
