/*
 * Checks that sets of environment values behave as independent values when copied and moved, and
 * that a key never set reads as the default given with it.
 */
#include "Platform/UI/Environment.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

using namespace platform::ui;

namespace {

const EnvironmentKey<std::string> nameKey{"name", "none"};
const EnvironmentKey<int> countKey{"count", 0};

TEST(EnvironmentValuesTest, ACopyAndItsOriginalSetValuesApart) {
    EnvironmentValues outer;
    outer.set(nameKey, std::string("outer"));
    EnvironmentValues inner = outer;
    // Both sides are changed after the copy, so storage shared between them would show in either
    // direction.
    inner.set(nameKey, std::string("inner"));
    inner.set(countKey, 2);
    outer.set(countKey, 1);

    EXPECT_EQ(outer.get(nameKey), "outer");
    EXPECT_EQ(outer.get(countKey), 1);
    EXPECT_EQ(inner.get(nameKey), "inner");
    EXPECT_EQ(inner.get(countKey), 2);
    EnvironmentValues untouched = inner;
    EXPECT_EQ(untouched.get(nameKey), "inner");
}

TEST(EnvironmentValuesTest, AValueMovedFromStillReadsItsDefaultsAndTakesNewValues) {
    EnvironmentValues source;
    source.set(countKey, 3);
    const EnvironmentValues target = std::move(source);
    EXPECT_EQ(target.get(countKey), 3);
    // Setting a key on the moved-from object must work and must not reach the target, which still
    // reads "none".
    source.set(nameKey, std::string("again"));
    EXPECT_EQ(source.get(nameKey), "again");
    EXPECT_EQ(target.get(nameKey), "none");
}

} // namespace
