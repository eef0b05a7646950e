/*
 * Checks that a list of strings is trimmed at both ends, loses entries that end up empty, and
 * otherwise keeps its order and its repeats.
 */
#include "Tandri/Model/TrimmedNonEmptyStrings.h"

#include <gtest/gtest.h>

TEST(TrimmedNonEmptyStringsTest, TrimsDropsEmptyAndKeepsOrderAndDuplicates) {
    struct Case {
        std::vector<std::string> input;
        std::vector<std::string> output;
    } cases[] = {
        {{" _A", "", "_B ", "\n"}, {"_A", "_B"}},
        {{"_B", " _A", "_B", "\t_A\r\n"}, {"_B", "_A", "_B", "_A"}},
        {{"a b", "\u3000c\u00a0"}, {"a b", "c"}}, // blanks inside stay
        {{}, {}},
    };
    // Trimming covers Unicode blanks too: the ideographic space and the no-break space around "c"
    // both go.
    for (const auto& c : cases) {
        EXPECT_EQ(tandri::trimmedNonEmptyStrings(c.input), c.output);
    }
}
