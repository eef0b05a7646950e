/*
 * Checks that a Node without details reads shared defaults, and that copies carry details of their
 * own, down through the children. Reading goes through details(), which creates nothing, and
 * changing goes through editDetails().
 */
#include "Platform/UI/Views.h"

#include <gtest/gtest.h>

using namespace platform::ui;

TEST(NodeDetailsTest, APlainNodeReadsTheDefaultsAndGetsDetailsOnlyWhenOneIsSet) {
    // Padding and an identifier are kept outside the details, so setting them creates none.
    const Node plain = text("a").padding(4).accessibilityIdentifier("a");
    EXPECT_FALSE(plain.hasDetails());
    EXPECT_FALSE(plain.details().onTapGesture);
    EXPECT_FALSE(plain.details().drag);
    EXPECT_TRUE(plain.details().presentations.empty());

    int taps = 0;
    const Node tapped = text("b").onTap([&taps] { ++taps; }).navigationTitled("Title");
    ASSERT_TRUE(tapped.hasDetails());
    tapped.details().onTapGesture();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(tapped.details().navigationTitle, "Title");
    // What one node set stays its own: the defaults the others read are untouched.
    EXPECT_FALSE(plain.details().navigationTitle);
    EXPECT_FALSE(Node{}.details().onTapGesture);
}

TEST(NodeDetailsTest, ACopyHoldsDetailsOfItsOwn) {
    Node original = vstack({button("Go", [] {}).onDrag(DragGesture{{}, {}, 10})}).navigationTitled("First");
    Node copy = original;
    copy.editDetails().navigationTitle = "Second";
    // A shallow copy of the children would change the original's distance from 10 to 20 here.
    copy.children.front().editDetails().drag->minimumDistance = 20;
    EXPECT_EQ(original.details().navigationTitle, "First");
    EXPECT_EQ(original.children.front().details().drag->minimumDistance, 10);

    Node assigned = text("c");
    assigned = original;
    EXPECT_EQ(assigned.details().navigationTitle, "First");
    // Assigning a node without details must also drop those held from the assignment before.
    assigned = text("d");
    EXPECT_FALSE(assigned.hasDetails());
    EXPECT_EQ(original.details().navigationTitle, "First");
}
