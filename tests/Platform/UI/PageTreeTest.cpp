/*
 * Checks how PageTree reads a page's HTML: whether the tree is exact, meaning that a browser would
 * build just what the text says, and where each node's text lies. Exactness matters because a
 * change names elements by place, and a parser that moves, closes or adds elements would shift
 * those places. The colour tokens are taken out of the text and kept apart.
 */
#include "Platform/UI/PageTree.h"

#include <gtest/gtest.h>
#include <string>

using platform::ui::PageTree;

namespace {

std::string app(const std::string& inner) {
    return "<div id=\"app\">" + inner + "</div>";
}

// Only a tree the browser builds exactly as the text reads may be changed by
// place; anything it would build otherwise makes the tree inexact.
TEST(PageTreeTest, IsExactOnlyWhereTheBrowserBuildsWhatTheTextReads) {
    const struct {
        // The refused cases include markup that an HTML parser repairs: a button or link ends an
        // open one of its kind, a div ends an open p, a table row gets a tbody round it, and a div
        // inside an svg moves out of it.
        const char* html;
        // A line break inside a textarea is kept, but one right after its start tag is dropped by
        // the parser, so only the leading one makes the tree inexact.
        bool exact;
    } cases[] = {
        {"<div class=\"v\"><span class=\"t\">a &amp; b</span><button "
         "data-tap=\"L0.1\"><span>Go</span></button></div>",
         true},
        {"<span class=\"sy\"><svg\n  viewBox=\"0 0 24 24\"\n>\n  <path d=\"m9 18 6-6-6-6\" />\n</svg></span>",
         true},
        {"<label class=\"tg\"><input type=\"checkbox\" checked data-toggle=\"L0.0\"><span>On</span></label>",
         true},
        {"<textarea data-input=\"L0.0\">line one\nline two</textarea><textarea "
         "data-input=\"L0.1\"></textarea>",
         true},
        {"<select data-select=\"L0.0\"><option value=\"a\" selected>A</option><option "
         "value=\"b\">B</option></select>",
         true},
        {"<a class=\"ln\" href=\"https://example.org/\"><button class=\"b\"><span>x</span></button></a>",
         true},
        {"<button><button>inner</button></button>", false},
        {"<a href=\"https://a.example/\"><a href=\"https://b.example/\">b</a></a>", false},
        {"<p>text<div>block</div></p>", false},
        {"<h1><h2>heading</h2></h1>", false},
        {"<select><span>no option</span></select>", false},
        {"<div><span>closed by another</div></span>", false},
        {"<table><tr><td>cell</td></tr></table>", false},
        {"<!-- a comment --><div></div>", false},
        {"<textarea>\nleading line break</textarea>", false},
        {"<svg><div>out of the icon</div></svg>", false},
        {"<div>unclosed", false},
    };
    for (const auto& example : cases)
        EXPECT_EQ(PageTree(app(example.html)).exact(), example.exact) << example.html;
    // These two put their extra content after the app element, which must be the single root.
    EXPECT_FALSE(PageTree(app("") + "<div></div>").exact()) << "a second root";
    EXPECT_FALSE(PageTree(app("") + "text").exact()) << "text after the root";
}

TEST(PageTreeTest, TakesOutTheColourTokensAndKnowsWhereEachNodeIs) {
    const PageTree tree(
        app("<style id=\"tokens\">:root{--c-1:0 0 0;}</style><div class=\"v\"><span>a</span><img "
            "data-picture=\"ab\"><textarea>t</textarea></div>"));
    ASSERT_TRUE(tree.exact());
    EXPECT_EQ(tree.tokens(), ":root{--c-1:0 0 0;}");
    EXPECT_EQ(tree.html(),
              app("<div class=\"v\"><span>a</span><img data-picture=\"ab\"><textarea>t</textarea></div>"));
    // The style element is not among the children, so the div is child 0 and places agree with the
    // html given above.
    ASSERT_EQ(tree.root().children.size(), 1u);
    const auto& stack = tree.root().children[0];
    // The div holds elements alone; the span and the textarea below hold text, which is what the
    // flag tells apart.
    EXPECT_FALSE(stack.holdsText);
    ASSERT_EQ(stack.children.size(), 3u);
    EXPECT_EQ(tree.outer(stack.children[0]), "<span>a</span>");
    EXPECT_TRUE(stack.children[0].holdsText);
    // An img has no end tag, so its start tag is the whole element.
    EXPECT_EQ(tree.startTag(stack.children[1]), "<img data-picture=\"ab\">");
    EXPECT_EQ(tree.inner(stack.children[2]), "t");
    EXPECT_TRUE(stack.children[2].holdsText);
}

} // namespace
