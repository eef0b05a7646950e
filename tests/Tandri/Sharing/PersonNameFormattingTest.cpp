/*
 * Runs formattedPersonName over a table of given and family names and compares the joined text,
 * including padded, blank, missing and invalid input.
 */
#include "Tandri/Sharing/PersonNameFormatting.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

// One CJK part is enough to put the family name first without a space: "Ann" with "王" gives
// "王Ann".
TEST(PersonNameFormattingTest, GivenThenFamilyExceptCJKFamilyFirstWithoutSpace) {
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> family;
        std::string expected;
    } cases[] = {
        {"Ann", "Lee", "Ann Lee"},
        {" Ann ", "\tLee\n", "Ann Lee"},
        {"小明", "王", "王小明"},
        {"Ann", "王", "王Ann"},
        {"ゆき", "Sato", "Satoゆき"},
        {"민수", "김", "김민수"},
        {"Zoë", "Müller", "Zoë Müller"},
        {"Ann", std::nullopt, "Ann"},
        {"  ", "Lee", "Lee"},
        {"小明", "", "小明"},
        {std::nullopt, " ", ""},
        {"Ann\xff", "Lee", "Ann\uFFFD Lee"}, // repaired, as every trimmed text
    };
    for (const auto& c : cases) {
        platform::cloudkit::PersonNameComponents components;
        components.givenName = c.given;
        components.familyName = c.family;
        // Set in each case and expected in none, so these two must not leak into the result, not
        // even when it is empty.
        components.middleName = "Middle";
        components.nickname = "Nick";
        EXPECT_EQ(formattedPersonName(components), c.expected)
            << c.given.value_or("-") << "/" << c.family.value_or("-");
    }
}

} // namespace
} // namespace tandri
