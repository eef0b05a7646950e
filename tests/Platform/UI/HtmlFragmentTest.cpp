/*
 * Checks that an HTML fragment put together from pieces gives its text in document order,
 * whichever way the pieces were joined: with +, += or prepend, from strings or from other
 * fragments. Each row builds one fragment in a function of its own and compares its text() with
 * the expected string.
 */
#include "Platform/UI/HtmlFragment.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using platform::ui::HtmlFragment;

// Text put after a moved-in fragment must follow all of it, and text put
// before must lead, however the fragments were joined.
TEST(HtmlFragmentTest, JoinsKeepDocumentOrder) {
    const struct {
        const char* name;
        std::function<HtmlFragment()> build;
        const char* text;
    } cases[] = {
        {"empty", [] { return HtmlFragment(); }, ""},
        {"empty text makes no chunk", [] { return HtmlFragment(std::string()) + "a"; }, "a"},
        {"wrapped",
         [] {
             HtmlFragment inner("<i>x</i>");
             inner.prepend("<b>");
             inner += "</b>";
             return inner;
         },
         "<b><i>x</i></b>"},
        {"append after a moved-in child",
         [] {
             // The closing tag has to land behind the child that was just moved in, not behind the
             // parent's own first text.
             HtmlFragment parent("<p>");
             parent += HtmlFragment("<c>");
             parent += "</p>";
             return parent;
         },
         "<p><c></p>"},
        {"children in turn, then wrapped",
         [] {
             HtmlFragment children;
             for (const char* child : {"1", "2", "3"})
                 children += "<li>" + HtmlFragment(child) + "</li>";
             // The children are a named variable, so they are moved to hand over their pieces; the
             // closing tag must still follow the last of the three.
             return "<ul>" + std::move(children) + "</ul>";
         },
         "<ul><li>1</li><li>2</li><li>3</li></ul>"},
        {"background layer before the content, overlay after",
         [] {
             // Prepending a whole fragment puts it in front of content that is already there,
             // giving B before C.
             HtmlFragment content("C");
             content.prepend(HtmlFragment("B"));
             content += HtmlFragment("O");
             return content;
         },
         "BCO"},
        {"assigned text replaces",
         [] {
             // Assignment drops the old text, and joining with an empty fragment afterwards adds
             // nothing.
             HtmlFragment fragment("old");
             fragment = std::string("new");
             return std::move(fragment) + HtmlFragment();
         },
         "new"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.build().text(), c.text) << c.name;
}

} // namespace
