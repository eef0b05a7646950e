#include "Tandri/Settings/WordJoiners.h"

#include <gtest/gtest.h>

namespace tandri {
namespace {

TEST(WordJoinersTest, JoinsUserPerceivedCharacters) {
    EXPECT_EQ(joinedWithWordJoiners(""), "");
    EXPECT_EQ(joinedWithWordJoiners("点"), "点");
    EXPECT_EQ(joinedWithWordJoiners("点开"), "点\u2060开");
    // A flag is two scalars and one character; "e" with a combining accent is one too.
    EXPECT_EQ(joinedWithWordJoiners("\U0001F1E8\U0001F1F3e\u0301"), "\U0001F1E8\U0001F1F3\u2060e\u0301");
}

} // namespace
} // namespace tandri
