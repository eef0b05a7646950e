/*
 * Checks which stored mirrors count as overlapping a candidate mirror for a given owner. One mixed
 * list goes through overlappingMirrors, and the ids that come back prove both the filter and the
 * order. The second call, for an owner with no mirrors, gives an empty result.
 */
#include "Tandri/Model/OverlappingMirrors.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using platform::Date;
using tandri::test_support::idsOf;
using tandri::test_support::mirror;

TEST(OverlappingMirrorsTest, KeepsTheOwnersLiveMirrorsThatOverlapStrictly) {
    const auto candidate = mirror("cand", "_A", Date{100}, Date{200});
    auto deleted = mirror("deleted", "_A", Date{150}, Date{160});
    deleted->deletedAt = Date{1};
    const std::vector mirrors{
        mirror("late", "_A", Date{190}, Date{300}),
        mirror("cand", "_A", Date{100}, Date{200}), // the candidate itself
        mirror("touch-before", "_A", Date{50}, Date{100}),
        mirror("touch-after", "_A", Date{200}, Date{250}),
        mirror("other-owner", "_B", Date{120}, Date{130}),
        mirror("padded-owner", " _A", Date{120}, Date{130}),
        deleted,
        mirror("early", "_A", Date{0}, Date{101}),
        mirror("inside", "_A", Date{120}, Date{130}),
        mirror("inside-same-start", "_A", Date{120}, Date{125}),
        mirror("around", "_A", Date{0}, Date{1000}),
    };
    // The result is sorted by start, and equal starts keep their input order: "early" comes before
    // "around" (both 0) and "inside" before "inside-same-start" (both 120), although the latter
    // ends sooner.
    EXPECT_EQ(idsOf(tandri::overlappingMirrors(*candidate, "_A", mirrors)),
              (std::vector<std::string>{"early", "around", "inside", "inside-same-start", "late"}));
    EXPECT_TRUE(tandri::overlappingMirrors(*candidate, "_C", mirrors).empty());
}
