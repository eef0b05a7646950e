/*
 * Pins down the JSON form, equality and member list of a pairing conflict, which holds exactly one
 * of three cases. The JSON object has one member, whose key names the case and whose value holds
 * that case's ID lists. Encoding and decoding are checked against the same texts, so a change to a
 * key or to the layout shows up in both directions.
 */
#include "Tandri/Sharing/TwoPersonPairingConflict.h"

#include <gtest/gtest.h>

using platform::json::Json;
using platform::json::JsonDecodingError;
using tandri::TwoPersonPairingConflict;
using Mismatch = TwoPersonPairingConflict::OutgoingIncomingMismatch;
using MultipleIncoming = TwoPersonPairingConflict::MultipleIncomingShares;
using MultipleOutgoing = TwoPersonPairingConflict::MultipleOutgoingParticipants;

TEST(TwoPersonPairingConflictTest, JsonFormIsOneMemberNamedAfterTheCase) {
    struct Case {
        TwoPersonPairingConflict conflict;
        const char* json;
    } cases[] = {
        {{Mismatch{{"_A", "_C"}, {"_B"}}},
         R"({"outgoingIncomingMismatch":{"outgoingIDs":["_A","_C"],"incomingOwnerIDs":["_B"]}})"},
        {{MultipleIncoming{{"_A", "_B"}}}, R"({"multipleIncomingShares":{"ownerIDs":["_A","_B"]}})"},
        {{MultipleOutgoing{{}}}, R"({"multipleOutgoingParticipants":{"participantIDs":[]}})"},
    };
    for (const auto& c : cases) {
        // Compares the exact text, so member order and the lack of spaces count, and an empty list
        // must be written as [] instead of being left out.
        EXPECT_EQ(platform::json::serialize(c.conflict.toJson()), c.json);
        EXPECT_EQ(TwoPersonPairingConflict::fromJson(platform::json::parse(c.json)), c.conflict) << c.json;
    }
}

TEST(TwoPersonPairingConflictTest, DecodingIgnoresUnknownMembersAndNeedsExactlyOneCase) {
    // Unknown members are skipped both beside the case ("note") and inside it ("extra").
    EXPECT_EQ(TwoPersonPairingConflict::fromJson(platform::json::parse(
                  R"({"note":1,"multipleIncomingShares":{"ownerIDs":["_A"],"extra":true}})")),
              TwoPersonPairingConflict{MultipleIncoming{{"_A"}}});

    struct Case {
        const char* json;
        const char* message; // empty: any decoding error
    } failures[] = {
        {R"({"multipleIncomingShares":{"ownerIDs":[]},"multipleOutgoingParticipants":{"participantIDs":[]}})",
         "Invalid number of keys found, expected one."},
        {R"({})", "Invalid number of keys found, expected one."},
        {R"({"other":{}})", "Invalid number of keys found, expected one."},
        {R"([])", "Invalid number of keys found, expected one."},
        {R"({"outgoingIncomingMismatch":{"outgoingIDs":["_A"]}})", ""},
        {R"({"multipleIncomingShares":{"ownerIDs":["_A",1]}})", ""},
        {R"({"multipleIncomingShares":{"ownerIDs":"_A"}})", ""},
        {R"({"multipleIncomingShares":null})", ""},
    };
    for (const auto& c : failures) {
        // Catches the error by hand to compare its message; an exception of another type leaves
        // the loop and fails the test.
        try {
            TwoPersonPairingConflict::fromJson(platform::json::parse(c.json));
            ADD_FAILURE() << "decoded " << c.json;
        } catch (const JsonDecodingError& error) {
            if (*c.message) {
                EXPECT_STREQ(error.what(), c.message) << c.json;
            }
        }
    }
}

TEST(TwoPersonPairingConflictTest, EqualityComparesCaseAndListsInOrder) {
    EXPECT_EQ((TwoPersonPairingConflict{MultipleIncoming{{"_A", "_B"}}}),
              (TwoPersonPairingConflict{MultipleIncoming{{"_A", "_B"}}}));
    // The same IDs in another order make a different conflict.
    EXPECT_NE((TwoPersonPairingConflict{MultipleIncoming{{"_A", "_B"}}}),
              (TwoPersonPairingConflict{MultipleIncoming{{"_B", "_A"}}}));
    // Equal lists are not enough when the cases differ.
    EXPECT_NE((TwoPersonPairingConflict{MultipleIncoming{{"_A"}}}),
              (TwoPersonPairingConflict{MultipleOutgoing{{"_A"}}}));
}

// A mismatch joins two lists, outgoing first, and keeps each ID at its first place: _A, _C and
// then _A, _B give _A, _C, _B. Repeats within one of its lists are dropped too, so _A, _A with no
// incoming owner gives _A.
TEST(TwoPersonPairingConflictTest, InvolvedMemberIDs) {
    struct Case {
        TwoPersonPairingConflict conflict;
        std::vector<std::string> ids;
    } cases[] = {
        {{Mismatch{{"_A", "_C"}, {"_A", "_B"}}}, {"_A", "_C", "_B"}},
        {{Mismatch{{"_A", "_A"}, {}}}, {"_A"}},
        {{MultipleIncoming{{"_B", "_A", "_B"}}}, {"_B", "_A", "_B"}}, // a single list stays as it is
        {{MultipleOutgoing{{"_C"}}}, {"_C"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.conflict.involvedMemberIDs(), c.ids);
    }
}
