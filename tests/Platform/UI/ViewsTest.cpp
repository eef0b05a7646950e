/*
 * Checks that nodes() gathers its arguments in order, each with its subtree intact, and accepts a
 * stack without children.
 */
#include "Platform/UI/Views.h"

#include <gtest/gtest.h>

using namespace platform::ui;

TEST(ViewsTest, NodesKeepTheirOrderAndTheirWholeSubtrees) {
    Node row = hstack({text("a"), text("b")});
    const auto list = nodes(std::move(row), text("c"), vstack({}));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].readableText(), "a b");
    EXPECT_EQ(list[1].text, "c");
    EXPECT_TRUE(list[2].children.empty());
}
