/*
 * Tables for the rules that work out a user's partner from the recorded partner, the participants
 * of the outgoing share and the owners of incoming shares, and for what follows from that:
 * replacement, status, prompts and the filtering of records. Throughout, IDs are trimmed before
 * they are compared and a blank one counts as none. The rules differ on IDs without a leading
 * underscore: evaluation and replacement ignore them among outgoing participants, while the
 * vanished, never-synced and status rules count them. Code shared between the rules must keep that
 * difference.
 */
#include "Tandri/Sharing/PairingRules.h"

#include <gtest/gtest.h>

namespace PairingRules = tandri::PairingRules;
using tandri::PairingStatus;
using tandri::TwoPersonPairingConflict;
using tandri::TwoPersonPairingEvaluation;
using Mismatch = TwoPersonPairingConflict::OutgoingIncomingMismatch;
using MultipleIncoming = TwoPersonPairingConflict::MultipleIncomingShares;
using MultipleOutgoing = TwoPersonPairingConflict::MultipleOutgoingParticipants;
using IDs = std::vector<std::string>;

namespace {

const std::optional<std::string> none;

// The second list holds the incoming owners other than the chosen partner, sorted; a row that
// omits it expects none.
TwoPersonPairingEvaluation partner(const std::string& id, IDs leave = {}) {
    return {id, std::move(leave), std::nullopt};
}

// A conflict names no partner and lists nobody to leave, so the two results exclude each other.
TwoPersonPairingEvaluation conflict(TwoPersonPairingConflict c) {
    return {std::nullopt, {}, std::move(c)};
}

} // namespace

// "N" stands for a participant that is no person: an e-mail address, a telephone number or a name.
TEST(PairingRulesTest, EvaluationTakesTheFirstRowThatHolds) {
    // The number in each name is the rule that decides. Rules 1 to 3 cover IDs found on both
    // sides: one mutual ID that is also the only outgoing person, one beside further outgoing
    // people, and several. Rules 4 and 5 cover no incoming share, with at most one or with several
    // outgoing people. Rule 6 is both sides filled with nothing in common. Rules 7 to 9 have no
    // outgoing person: the record is among the owners, there is a single owner, or there are
    // several without the record.
    struct Case {
        const char* row;
        // Counts only while the outgoing share holds no person. With "_A" outgoing, a recorded and
        // incoming "_B" still ends in a mismatch; with nobody outgoing, the same record picks "_B"
        // out of two owners. A single owner who differs from the record replaces it.
        std::optional<std::string> recordedPartner;
        // Participants without a leading underscore drop out before the rules apply: {"N", "_A"}
        // is one person, so rule 1 decides and not rule 2, and {"N"} alone is the same as an empty
        // list.
        IDs outgoing;
        IDs incoming;
        // Lists in a result are sorted and free of repeats whatever the input order: {"_C", "_A",
        // " _A"} gives {"_A", "_C"}.
        TwoPersonPairingEvaluation expected;
    } cases[] = {
        {"1: the one mutual ID wins over the record", "_C", {"_A"}, {"_B", "_A"}, partner("_A", {"_B"})},
        {"1: padded and repeated IDs are one person", none, {" _A\n", "_A"}, {"_A ", "\t_A"}, partner("_A")},
        {"1: a non-person participant beside the mutual ID", none, {"N", "_A"}, {"_A"}, partner("_A")},
        {"2", none, {"_C", "_A"}, {"_A"}, conflict({Mismatch{{"_A", "_C"}, {"_A"}}})},
        {"2: the incoming list stays whole",
         "_A",
         {"_C", "_A"},
         {"_B", "_A"},
         conflict({Mismatch{{"_A", "_C"}, {"_A", "_B"}}})},
        {"3", none, {"_B", "_A"}, {"_A", "_B"}, conflict({MultipleIncoming{{"_A", "_B"}}})},
        {"3: only the mutual owners",
         "_A",
         {"_B", "_A"},
         {"_C", "_B", "_A"},
         conflict({MultipleIncoming{{"_A", "_B"}}})},
        {"4: nothing at all", none, {}, {}, {}},
        {"4: a recorded partner without an incoming share", "_B", {"_A"}, {}, {}},
        {"4: a non-person does not count", none, {"N", "_A"}, {}, {}},
        {"4: blanks only", " ", {"", " \n"}, {"\t"}, {}},
        {"5", none, {"_C", "_A", " _A"}, {}, conflict({MultipleOutgoing{{"_A", "_C"}}})},
        {"6", none, {"_A"}, {"_B"}, conflict({Mismatch{{"_A"}, {"_B"}}})},
        {"6: despite a matching record",
         "_B",
         {"_A"},
         {"_B", "_C"},
         conflict({Mismatch{{"_A"}, {"_B", "_C"}}})},
        {"7", " _B ", {}, {"_B", "_A"}, partner("_B", {"_A"})},
        {"7: with a non-person participant", "_A", {"N"}, {"_C", "_A", "_B"}, partner("_A", {"_B", "_C"})},
        {"8: no record", none, {}, {"_A"}, partner("_A")},
        {"8: replaces a different record", "_A", {"N"}, {"_B"}, partner("_B")},
        {"8: incoming owners are not filtered by \"_\"", none, {}, {" owner "}, partner("owner")},
        {"9", none, {}, {"_A", "_B"}, conflict({MultipleIncoming{{"_A", "_B"}}})},
        {"9: the record is not among them",
         "_C",
         {},
         {"_B", "_A", "_B"},
         conflict({MultipleIncoming{{"_A", "_B"}}})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PairingRules::evaluateTwoPersonPairing(c.recordedPartner, c.outgoing, c.incoming),
                  c.expected)
            << "row " << c.row;
}

// The order is plain character order, so "N" comes before the underscore and upper case before
// lower. IDs that differ only in case stay apart, and "N" survives because nothing is filtered by
// its first character here.
TEST(PairingRulesTest, SortedUniqueMemberIDsTrimsDropsBlanksAndRepeats) {
    EXPECT_EQ(PairingRules::sortedUniqueMemberIDs({"_b", " _A", "", "_B\n", "_A", " ", "N"}),
              (IDs{"N", "_A", "_B", "_b"}));
}

// A recorded partner decides alone: with " _A " on record, owner "_B" replaces the pairing
// although "_B" is also an outgoing participant. Only without a partner on record do the outgoing
// people count, and then one who is not the owner is enough. A blank owner replaces nothing.
TEST(PairingRulesTest, WouldReplaceCurrentPairing) {
    struct Case {
        const char* owner;
        std::optional<std::string> recordedPartner;
        IDs recordedOutgoing;
        bool replaces;
    } cases[] = {
        {"", "_A", {"_A"}, false},      {" \n", none, {"_A"}, false},   {" _A", "_A", {}, false},
        {"_B", "_A", {}, true},         {"_B", " _A ", {"_B"}, true},   {"_B", none, {"_A"}, true},
        {"_B", none, {" _B "}, false},  {"_B", none, {"N"}, false},     {"_B", none, {}, false},
        {"_B", " ", {"_A", "N"}, true}, {"_B", none, {" ", ""}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PairingRules::wouldReplaceCurrentPairing(c.owner, c.recordedPartner, c.recordedOutgoing),
                  c.replaces)
            << "'" << c.owner << "' partner '" << c.recordedPartner.value_or("<none>") << "'";
}

// Needs a trace of a pairing on record, either a partner or a participant, and neither of the two
// in what was just fetched. Any non-blank participant counts on both sides, so a fetched "N" is
// enough to keep the pairing, and a recorded "N" is enough to lose one.
TEST(PairingRulesTest, PairingVanishesWhenARecordedPairingFindsNothingInOneRun) {
    struct Case {
        const char* name;
        std::optional<std::string> recordedPartner;
        IDs recordedOutgoing;
        // A blank value is the same as none here, so " \t" does not save the pairing.
        std::optional<std::string> resolvedPartner;
        IDs fetchedOutgoing;
        bool vanished;
    } cases[] = {
        {"recorded partner, nothing found", "_A", {}, none, {}, true},
        {"a non-person participant still counts", "_A", {}, none, {"N"}, false},
        {"nothing recorded", none, {}, none, {}, false},
        {"recorded outgoing IDs all blank", " ", {"", " \n"}, none, {}, false},
        {"only a recorded participant", none, {"_B"}, none, {" "}, true},
        {"a non-person on record counts", none, {"N"}, none, {}, true},
        {"a partner resolved", "_A", {"_A"}, "_A", {}, false},
        {"a blank resolved partner is none", "_A", {}, " \t", {}, true},
        {"a participant fetched", "_A", {}, none, {"_A"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PairingRules::pairingVanishedFromCloud(c.recordedPartner, c.recordedOutgoing,
                                                         c.resolvedPartner, c.fetchedOutgoing),
                  c.vanished)
            << c.name;
}

// The trimmed ID is added beside the placeholder and does not displace it, so a lookup by either
// name finds the partner. An unset or blank ID adds no entry of its own.
TEST(PairingRulesTest, PartnerAliasesAlwaysHoldThePlaceholder) {
    EXPECT_EQ(PairingRules::partnerMemberIDAliases(none), (std::set<std::string>{"partner"}));
    EXPECT_EQ(PairingRules::partnerMemberIDAliases(" \n"), (std::set<std::string>{"partner"}));
    EXPECT_EQ(PairingRules::partnerMemberIDAliases("_A\n"), (std::set<std::string>{"_A", "partner"}));
}

TEST(PairingRulesTest, FiltersKeepRecordsInsideThePairInOrder) {
    // A record stays only if neither of its two IDs is a third party. Placeholders, blanks and
    // e-mail addresses are not, so they pass. A blank current member is not compared with
    // anything, which turns "_A" itself into an outsider and drops the record.
    struct Case {
        const char* name;
        const char* first;  // requester, creator, one author
        const char* second; // owner, invitee, another author
        const char* current;
        std::optional<std::string> partner;
        bool kept;
    } cases[] = {
        {"own and partner", "_A", " _B ", "_A", "_B", true},
        {"placeholders", "local-user", "partner", "_A", "_B", true},
        {"blank and non-person IDs", "", "someone@example.com", "_A", "_B", true},
        {"a third person", "_C", "_A", "_A", "_B", false},
        {"no partner: every other person is a third", "_A", "_B", "_A", none, false},
        {"a blank current member matches nothing", "_A", "partner", " ", "_B", false},
        {"a blank partner matches nothing", "_A", "_B", "_A", " ", false},
        {"padded own ID", "_A\n", "_B", " _A", "_B", true},
    };
    using tandri::CalendarAccessRequest;
    using tandri::EventComment;
    using tandri::EventInvitation;
    for (const auto& c : cases) {
        const auto request = std::make_shared<CalendarAccessRequest>(
            CalendarAccessRequest{.requesterMemberID = c.first, .ownerMemberID = c.second});
        const auto invitation = std::make_shared<EventInvitation>(
            EventInvitation{.creatorMemberID = c.first, .inviteeMemberID = c.second});
        // The same IDs in swapped roles, so that a filter looking at only one of the two fields
        // would fail.
        const auto mixedUpRequest = std::make_shared<CalendarAccessRequest>(
            CalendarAccessRequest{.requesterMemberID = c.second, .ownerMemberID = c.first});
        const auto firstAuthor = std::make_shared<EventComment>(EventComment{.authorMemberID = c.first});
        const auto secondAuthor = std::make_shared<EventComment>(EventComment{.authorMemberID = c.second});
        // The expected list holds the same pointer that went in, so the filters must return the
        // original objects and not copies.
        const auto keptIf = [&](auto record) {
            return c.kept ? std::vector{record} : std::vector<decltype(record)>{};
        };
        EXPECT_EQ(PairingRules::calendarAccessRequestsWithinPair({request}, c.current, c.partner),
                  keptIf(request))
            << c.name;
        EXPECT_EQ(PairingRules::calendarAccessRequestsWithinPair({mixedUpRequest}, c.current, c.partner),
                  keptIf(mixedUpRequest))
            << c.name;
        EXPECT_EQ(PairingRules::eventInvitationsWithinPair({invitation}, c.current, c.partner),
                  keptIf(invitation))
            << c.name;
        const auto comments =
            PairingRules::eventCommentsWithinPair({firstAuthor, secondAuthor}, c.current, c.partner);
        // Each comment has one author and is judged alone, so an outsider removes just one of the
        // two. This only tells whether both stayed; the next test checks which ones remain.
        const bool bothKept = comments == std::vector{firstAuthor, secondAuthor};
        EXPECT_EQ(bothKept, c.kept) << c.name;
    }
}

TEST(PairingRulesTest, FiltersKeepTheInputOrderAndDropOnlyThirdParties) {
    using tandri::EventComment;
    std::vector<std::shared_ptr<EventComment>> comments;
    for (const char* author : {"_B", "_C", "local-user", "_A", " _C", "partner", "_B"})
        comments.push_back(std::make_shared<EventComment>(EventComment{.authorMemberID = author}));
    // Indexes 1 and 4 are "_C" and " _C", the same outsider once trimmed. Both comments by "_B",
    // first and last, stay in place, so the filter must neither sort nor merge.
    EXPECT_EQ(PairingRules::eventCommentsWithinPair(comments, "_A", "_B"),
              (std::vector{comments[0], comments[2], comments[3], comments[5], comments[6]}));
}

// All four inputs must be empty: not started, no partner, no participant and no sync date. Blank
// IDs leave the gate open, but a participant such as "N" closes it even though it is no person.
TEST(PairingRulesTest, UnpairedAndNeverSyncedNeedsNoTraceOfAPairing) {
    const platform::Date synced(1000);
    struct Case {
        bool started;
        std::optional<std::string> partner;
        IDs outgoing;
        std::optional<platform::Date> lastSyncAt;
        bool gate;
    } cases[] = {
        {false, none, {}, std::nullopt, true},     {false, " ", {"", "\n"}, std::nullopt, true},
        {true, none, {}, std::nullopt, false},     {false, "_A", {}, std::nullopt, false},
        {false, none, {"N"}, std::nullopt, false}, {false, none, {}, synced, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PairingRules::isUnpairedAndNeverSynced(c.started, c.partner, c.outgoing, c.lastSyncAt),
                  c.gate);
}

// The two IDs decide first: both present means paired, and one alone means waiting for the other
// side to share. Whether pairing was started matters only when both are missing, where it
// separates waitingForPartner from notPaired.
TEST(PairingRulesTest, DerivePairingStatusCountsAnyNonBlankID) {
    struct Case {
        std::optional<std::string> partner;
        IDs outgoing;
        bool started;
        PairingStatus status;
    } cases[] = {
        {"_A", {"_A"}, false, PairingStatus::paired},
        {"_A", {"N"}, false, PairingStatus::paired},
        {"N", {"N"}, true, PairingStatus::paired},
        {" _A ", {" "}, true, PairingStatus::waitingForYouToShare},
        {"_A", {}, false, PairingStatus::waitingForYouToShare},
        {none, {"_B"}, false, PairingStatus::waitingForPartnerToShare},
        {"\t", {"_B"}, true, PairingStatus::waitingForPartnerToShare},
        {none, {}, true, PairingStatus::waitingForPartner},
        {" ", {""}, true, PairingStatus::waitingForPartner},
        {" ", {" "}, false, PairingStatus::notPaired},
        {none, {}, false, PairingStatus::notPaired},
    };
    // The call takes the started flag first and the partner last, the reverse of the columns
    // above.
    for (const auto& c : cases)
        EXPECT_EQ(PairingRules::derivePairingStatus(c.started, c.outgoing, c.partner), c.status)
            << "partner '" << c.partner.value_or("<none>") << "'";
}

TEST(PairingRulesTest, ShareBackPromptOnlyWhileWaitingForYouAndNotYetSentOrShownForThisPartner) {
    struct Case {
        const char* name;
        PairingStatus status;
        std::optional<std::string> partner;
        // Silences the prompt only for the partner it names: a record of "_B" does not hide it for
        // "_A", so a new partner brings the prompt back. Blank counts as nothing sent.
        std::optional<std::string> sentInviteBackTo;
        // Works the same way, on its own: either of the two records is enough to hide the prompt.
        std::optional<std::string> promptShownFor;
        bool shows;
    } cases[] = {
        {"first time", PairingStatus::waitingForYouToShare, "_A", none, none, true},
        {"another status", PairingStatus::paired, "_A", none, none, false},
        {"no partner", PairingStatus::waitingForYouToShare, none, none, none, false},
        {"blank partner", PairingStatus::waitingForYouToShare, " ", none, none, false},
        {"sent back already", PairingStatus::waitingForYouToShare, "_A", " _A\n", none, false},
        {"sent back to someone else", PairingStatus::waitingForYouToShare, "_A", "_B", none, true},
        {"shown already", PairingStatus::waitingForYouToShare, " _A", none, "_A ", false},
        {"shown for someone else", PairingStatus::waitingForYouToShare, "_A", none, "_B", true},
        {"shown record blank", PairingStatus::waitingForYouToShare, "_A", " ", "\n", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PairingRules::shouldShowShareBackPrompt(c.status, c.partner, c.sentInviteBackTo,
                                                          c.promptShownFor),
                  c.shows)
            << c.name;
}

// Two missing or two blank IDs do not match, so a pair of unset records is not mistaken for the
// same person.
TEST(PairingRulesTest, TrimmedIDsMatchAndListMembership) {
    struct MatchCase {
        std::optional<std::string> id;
        std::optional<std::string> other;
        bool match;
    } matches[] = {
        {"_A", " _A\n", true}, {"_A", "_B", false}, {none, none, false},
        {" ", " ", false},     {"_A", none, false}, {none, "_A", false},
    };
    for (const auto& c : matches)
        EXPECT_EQ(PairingRules::trimmedIDsMatch(c.id, c.other), c.match)
            << "'" << c.id.value_or("<none>") << "' '" << c.other.value_or("<none>") << "'";

    // A blank ID is not found even in a list of blanks. No underscore is needed, so "N" is found
    // in {" N "}.
    struct ListCase {
        const char* id;
        IDs ids;
        bool contains;
    } lists[] = {
        {" _A", {"_B", "_A\n"}, true}, {"_A", {"_B"}, false}, {"", {"", " "}, false},
        {" ", {" "}, false},           {"N", {" N "}, true},
    };
    for (const auto& c : lists)
        EXPECT_EQ(PairingRules::listContainsTrimmedID(c.id, c.ids), c.contains) << "'" << c.id << "'";
}
