/*
 * Pins the two rules that tell an outsider from a member of the pair. An ID is a user record name
 * only if it begins with an underscore once trimmed, and such an ID is a third party when it
 * equals neither the own nor the partner ID, both trimmed as well. Placeholders, e-mail addresses
 * and blanks are therefore not outsiders.
 */
#include "Tandri/Sharing/MemberIdentityRules.h"

#include <gtest/gtest.h>

TEST(MemberIdentityRulesTest, ThirdPartyIsAnOtherUserRecordName) {
    const std::optional<std::string> none;
    struct Case {
        const char* memberID;
        const char* ownID;
        // Unset and blank act alike and exclude nobody, so "_B" is then an outsider to "_A".
        std::optional<std::string> partnerID;
        bool thirdParty;
    } cases[] = {
        {"_C", "_A", "_B", true},
        {"_A", "_A", "_B", false},
        {"_B", "_A", "_B", false},
        {" _A\n", "_A ", "_B", false}, // compared after trimming
        {"_B", "_A", " _B\t", false},
        {"_B", "_A", none, true}, // no partner: every other user ID is an outsider
        {"_B", "_A", "  ", true}, // a blank partner ID is not compared
        {"_A", "", "_B", true},   // a blank own ID is not compared
        {"_A", " \n", none, true},
        {"local-user", "_A", "_B", false}, // placeholders are never outsiders
        {"partner", "_A", none, false},
        {"someone@example.com", "_A", "_B", false},
        {"", "_A", "_B", false},
        {"   ", "", none, false},
        {"_a", "_A", "_B", true}, // exact, case-sensitive comparison
        {" _", "", none, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::isThirdPartyMemberID(c.memberID, c.ownID, c.partnerID), c.thirdParty)
            << "'" << c.memberID << "' own '" << c.ownID << "'";
    }
}

// Only the first character after trimming decides: a lone "_" passes, while "a_A" fails despite
// its underscore.
TEST(MemberIdentityRulesTest, OnlyATrimmedIDBeginningWithAnUnderscoreIsAUserRecordName) {
    struct Case {
        const char* memberID;
        bool userRecordName;
    } cases[] = {
        {"_A", true},   {" _A\n", true}, {"_", true},      {"local-user", false},          {"partner", false},
        {"a_A", false}, {"", false},     {" \t\n", false}, {"someone@example.com", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tandri::isCloudKitUserRecordName(c.memberID), c.userRecordName) << "'" << c.memberID << "'";
}
