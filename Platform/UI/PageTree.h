#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// The app element the renderer wrote, as the browser builds it from that
// text: each node knows its place in the text, so two renders compare by
// their bytes. Where the browser would build something else from the text (a
// button inside a button, an end tag that closes another element), the tree
// is inexact and only the whole text stands for it. The colour tokens' style
// element, which the renderer writes first, is taken out.
class PageTree {
public:
    struct Node {
        std::string tag; // empty for a text
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t startTagEnd = 0; // past the start tag's '>'
        std::size_t innerEnd = 0;    // where the end tag begins
        // A text among the children: the content is compared and replaced whole.
        bool holdsText = false;
        // Drawn in another namespace (an icon): compared and replaced whole.
        bool opaque = false;
        std::vector<Node> children; // none for a void or raw-text element

        bool isText() const { return tag.empty(); }
    };

    explicit PageTree(std::string html);

    bool exact() const { return exact_; }
    const std::string& html() const { return html_; }
    const std::string& tokens() const { return tokens_; }
    const Node& root() const { return root_; }

    std::string_view outer(const Node& node) const;
    std::string_view startTag(const Node& node) const;
    std::string_view inner(const Node& node) const;

private:
    void parse();

    std::string html_;
    std::string tokens_;
    Node root_;
    bool exact_ = true;
};

} // namespace platform::ui
