/*
 * Checks that the first name with text left after trimming is chosen, and when two share link
 * failures count as equal.
 */
#include "Tandri/Sharing/FirstNonEmptyTrimmedName.h"

#include "Tandri/Sharing/ShareInvitationLinkFailure.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

TEST(FirstNonEmptyTrimmedNameTest, TakesTheFirstNameThatIsNotBlank) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> otherName;
        std::optional<std::string> expected;
    } cases[] = {
        {" Ann\n", "Bob", "Ann"},
        {"  ", " Bob ", "Bob"},
        {std::nullopt, "Bob", "Bob"},
        {"\t", "\n", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {"Ann Lee", std::nullopt, "Ann Lee"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstNonEmptyTrimmedName(c.name, c.otherName), c.expected);
        // The fallback is handed back as given: " Partner " keeps its spaces, while the name " Bob
        // " becomes "Bob".
        EXPECT_EQ(firstNonEmptyTrimmedNameOrFallback(c.name, c.otherName, " Partner "),
                  c.expected.value_or(" Partner "));
    }
}

TEST(ShareInvitationLinkFailureTest, OtherFailuresAreEqualOnlyWithTheSameText) {
    using Failure = ShareInvitationLinkPolicy::Failure;
    EXPECT_EQ(Failure::other("a"), Failure::other("a"));
    EXPECT_NE(Failure::other("a"), Failure::other("b"));
    // The kind of failure counts besides the text, so an other failure with empty text still
    // differs from a kind that takes no text.
    EXPECT_NE(Failure::other(""), Failure::noLinkFound());
    EXPECT_EQ(Failure::inviteOnly(), Failure::inviteOnly());
    EXPECT_NE(Failure::ownLink(), Failure::linkNoLongerValid());
}

} // namespace
} // namespace tandri
