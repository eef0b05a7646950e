/*
 * Checks pageTreeChange by the JSON it gives for pairs of small pages, both wrapped in the app
 * element and parsed as PageTree. In that JSON, "d" lists changed children by index, "a" holds
 * attributes with null for a removed one, "h" is new inner HTML, and "c" is the new list of
 * children, each an old child's index or the HTML of a new one. An old index missing from "c"
 * means that the child is removed.
 */
#include "Platform/UI/PageTreeChange.h"

#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>
#include <string>

using namespace platform::ui;

namespace {

std::string app(const std::string& inner) {
    return "<div id=\"app\">" + inner + "</div>";
}

// Gives "none" when no change can be worked out, which differs from {} for two equal trees.
// Parsing and serializing again keeps the spacing of the produced text out of the comparison.
std::string changeBetween(const std::string& before, const std::string& after) {
    const auto change = pageTreeChange(PageTree(app(before)), PageTree(app(after)));
    return change ? platform::json::serialize(platform::json::parse(*change)) : "none";
}

// Each case reads as what the page then does, from the app element down.
TEST(PageTreeChangeTest, NamesOnlyWhatChangedAndKeepsEachKeyedChildTheSameElement) {
    const struct {
        const char* name;
        // Children with a key are matched by key and tag, others by their count within their tag.
        // From span, div to div, span, span the first span is old child 0 and the div old child 1,
        // while the second span has no partner: [1,0,"<span>b</span>"].
        std::string before;
        std::string after;
        // Indexes in "d" count in the new order, after "c" was applied. For the reordered rows
        // [1,0] puts b first, so the 0 beside "B2" means b and not a.
        std::string change;
    } cases[] = {
        {"nothing", "<div><span>a</span></div>", "<div><span>a</span></div>", R"({})"},
        {"a text", "<div><span>a</span><span>b</span></div>", "<div><span>a</span><span>c</span></div>",
         R"({"d":[[0,{"d":[[1,{"h":"c"}]]}]]})"},
        {"attributes, decoded", "<div class=\"v\" hidden></div>",
         "<div class=\"v h\" aria-label=\"&quot;a&quot; &amp; b\"></div>",
         R"({"d":[[0,{"a":{"aria-label":"\"a\" & b","class":"v h","hidden":null}}]]})"},
        {"a row above a field", "<div><div data-key=\"b\">B</div><input data-input=\"f\"></div>",
         "<div><div data-key=\"a\">A</div><div data-key=\"b\">B</div><input data-input=\"f\"></div>",
         R"({"d":[[0,{"c":["<div data-key=\"a\">A</div>",0,1]}]]})"},
        {"rows reordered, one changed", "<div><div data-key=\"a\">A</div><div data-key=\"b\">B</div></div>",
         "<div><div data-key=\"b\">B2</div><div data-key=\"a\">A</div></div>",
         R"({"d":[[0,{"c":[1,0],"d":[[0,{"h":"B2"}]]}]]})"},
        {"a row of another key is another element", "<div><div data-key=\"a\">1</div></div>",
         "<div><div data-key=\"b\">1</div></div>", R"({"d":[[0,{"c":["<div data-key=\"b\">1</div>"]}]]})"},
        {"a keyed child of another tag", "<div><div id=\"L1\"></div></div>",
         "<div><section id=\"L1\"></section></div>",
         R"({"d":[[0,{"c":["<section id=\"L1\"></section>"]}]]})"},
        {"unkeyed children by their tag's count", "<div><span>a</span><div></div></div>",
         "<div><div></div><span>a</span><span>b</span></div>", R"({"d":[[0,{"c":[1,0,"<span>b</span>"]}]]})"},
        {"a layer taken away", "<div id=\"L0\"></div><div id=\"L1\"><span>x</span></div>",
         "<div id=\"L0\"></div>", R"({"c":[0]})"},
        {"an icon's drawing, whole",
         "<span class=\"sy\"><svg viewBox=\"0 0 24 24\"><path d=\"a\" /></svg></span>",
         "<span class=\"sy\"><svg viewBox=\"0 0 24 24\"><path d=\"b\" /></svg></span>",
         R"({"d":[[0,{"d":[[0,{"h":"<path d=\"b\" />"}]]}]]})"},
        {"a text editor's text", "<textarea data-input=\"e\">old</textarea>",
         "<textarea data-input=\"e\">new</textarea>", R"({"d":[[0,{"h":"new"}]]})"},
        {"an inexact tree", "<div></div>", "<button><button></button></button>", "none"},
    };
    for (const auto& example : cases)
        EXPECT_EQ(changeBetween(example.before, example.after), example.change) << example.name;
}

} // namespace
