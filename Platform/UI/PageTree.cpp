/*
 * Turns the renderer's HTML, in one forward pass, into nodes that hold offsets into the text
 * instead of copies of it. The constructor first cuts a leading style element out and only then
 * calls parse, so the offsets fit the text that remains. parse keeps a stack of open elements and
 * stops at the first construct it can't vouch for, which clears exact_ and leaves a partial tree.
 * outer, startTag and inner slice the stored text by those offsets, so a node must be used with
 * the tree that made it.
 */
#include "Platform/UI/PageTree.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform::ui {
namespace {

// The elements the renderer writes, and those of them the parser treats apart.
constexpr std::array<std::string_view, 21> htmlTags{
    "a",   "button", "div", "footer",   "h1",      "h2",     "h3",   "header", "img", "input",   "label",
    "nav", "option", "p",   "progress", "section", "select", "span", "style",  "svg", "textarea"};
constexpr std::array<std::string_view, 2> voidTags{"img", "input"};
constexpr std::array<std::string_view, 2> rawTextTags{"style", "textarea"};
// A start tag that closes an open paragraph.
constexpr std::array<std::string_view, 8> blockTags{"div", "footer", "h1",  "h2",
                                                    "h3",  "header", "nav", "section"};
// A heading's start tag directly inside an open heading makes the browser close the first one.
constexpr std::array<std::string_view, 3> headingTags{"h1", "h2", "h3"};

template <std::size_t N> bool among(const std::array<std::string_view, N>& tags, std::string_view tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Capitals count as part of a name here, so that parse reads the whole name before it refuses it.
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

} // namespace

PageTree::PageTree(std::string html) : html_(std::move(html)) {
    const std::size_t rootEnd = html_.find('>');
    if (rootEnd != std::string::npos && html_.compare(rootEnd + 1, 6, "<style") == 0) {
        const std::size_t contentBegin = html_.find('>', rootEnd + 1);
        const std::size_t close = html_.find("</style>", rootEnd);
        if (contentBegin != std::string::npos && close != std::string::npos) {
            tokens_ = html_.substr(contentBegin + 1, close - contentBegin - 1);
            // The 8 is the length of "</style>". In "<div><style>x</style>" rootEnd is 4 and close
            // is 13, so 16 characters go from offset 5 and "<div>" is left.
            html_.erase(rootEnd + 1, close + 8 - rootEnd - 1);
        }
    }
    parse();
}

std::string_view PageTree::outer(const Node& node) const {
    return std::string_view(html_).substr(node.begin, node.end - node.begin);
}

std::string_view PageTree::startTag(const Node& node) const {
    return std::string_view(html_).substr(node.begin, node.startTagEnd - node.begin);
}

std::string_view PageTree::inner(const Node& node) const {
    return std::string_view(html_).substr(node.startTagEnd, node.innerEnd - node.startTagEnd);
}

void PageTree::parse() {
    const std::string_view text = html_;
    // These pointers into children vectors stay valid because nodes are only added to the
    // innermost open element, so a vector that holds an open element doesn't grow until that
    // element is closed.
    std::vector<Node*> open;
    bool rootDone = false;
    // How many of the elements the parser looks for are open.
    struct OpenCounts {
        int svg = 0, button = 0, a = 0, p = 0;
        int* of(std::string_view tag) {
            return tag == "svg"      ? &svg
                   : tag == "button" ? &button
                   : tag == "a"      ? &a
                   : tag == "p"      ? &p
                                     : nullptr;
        }
    } counts;
    // Only the four counted names may be asked for; for another tag counts.of gives null, which is
    // dereferenced here.
    const auto isOpen = [&](std::string_view tag) { return *counts.of(tag) > 0; };
    // Where the browser would build another tree than the text reads, the text alone stands for it.
    const auto inexact = [this] { exact_ = false; };
    std::size_t at = 0;
    while (exact_ && at < text.size()) {
        if (text[at] != '<') {
            const std::size_t next = std::min(text.find('<', at), text.size());
            // Text outside the root, even a line break, has no parent to go to.
            if (open.empty()) {
                inexact();
                break;
            }
            Node node;
            node.begin = at;
            // A text has no tags, so its three ends coincide: startTag gives the whole text and
            // inner gives nothing.
            node.end = node.startTagEnd = node.innerEnd = next;
            open.back()->children.push_back(std::move(node));
            open.back()->holdsText = true;
            at = next;
            continue;
        }
        const bool isEnd = at + 1 < text.size() && text[at + 1] == '/';
        std::size_t nameEnd = at + (isEnd ? 2 : 1);
        while (nameEnd < text.size() && isNameCharacter(text[nameEnd]))
            ++nameEnd;
        std::string tag(text.substr(at + (isEnd ? 2 : 1), nameEnd - at - (isEnd ? 2 : 1)));
        // The end of the tag: the first '>' outside a quoted attribute value.
        std::size_t close = nameEnd;
        char quote = 0;
        for (; close < text.size() && (quote || text[close] != '>'); ++close)
            if (quote && text[close] == quote)
                quote = 0;
            else if (!quote && (text[close] == '"' || text[close] == '\''))
                quote = text[close];
        // An empty name also covers comments and doctypes, since '!' isn't a name character.
        if (tag.empty() || close == text.size() ||
            std::any_of(tag.begin(), tag.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
            inexact();
            break;
        }
        const bool inSvg = isOpen("svg");
        if (isEnd) {
            // An end tag may close only the innermost open element; for another the browser would
            // ignore it or close several.
            if (open.empty() || open.back()->tag != tag) {
                inexact();
                break;
            }
            open.back()->innerEnd = at;
            open.back()->end = close + 1;
            if (int* count = counts.of(tag))
                --*count;
            open.pop_back();
            rootDone = open.empty();
            at = close + 1;
            continue;
        }
        const bool known = among(htmlTags, tag);
        const Node* current = open.empty() ? nullptr : open.back();
        // The root must be a div with nothing after it. Inside an svg, names not in htmlTags, such
        // as path, pass, while the listed ones other than a, style and svg are refused; outside,
        // an unlisted name is refused, as are nestings the browser would rearrange.
        const bool restructured =
            rootDone || (open.empty() && tag != "div") ||
            (inSvg ? known && tag != "a" && tag != "style" && tag != "svg"
                   : !known || (tag == "button" && isOpen("button")) || (tag == "a" && isOpen("a")) ||
                         ((among(blockTags, tag) || tag == "p") && isOpen("p")) ||
                         (among(headingTags, tag) && current && among(headingTags, current->tag)) ||
                         (current && current->tag == "select" && tag != "option") ||
                         (current && current->tag == "option"));
        if (restructured) {
            inexact();
            break;
        }
        Node node;
        node.tag = std::move(tag);
        node.begin = at;
        node.startTagEnd = close + 1;
        node.opaque = node.tag == "svg" || inSvg;
        Node* parent = open.empty() ? &root_ : open.back();
        Node& placed =
            open.empty() ? (root_ = std::move(node)) : parent->children.emplace_back(std::move(node));
        at = close + 1;
        // The slash closes an element only inside a drawing; on an HTML tag such as "<div/>" the
        // browser ignores it and the element stays open.
        const bool selfClosed = inSvg && text[close - 1] == '/';
        if (selfClosed || (!inSvg && among(voidTags, placed.tag))) {
            placed.end = placed.innerEnd = at;
            if (open.empty())
                rootDone = true;
            continue;
        }
        // Markup inside these is plain characters, so the parser jumps to the end tag and makes no
        // child nodes.
        if (among(rawTextTags, placed.tag)) {
            const std::size_t endTag = text.find("</" + placed.tag + ">", at);
            // A newline just after a text area's start tag is dropped by the parser.
            if (endTag == std::string::npos || (placed.tag == "textarea" && text.substr(at, 1) == "\n") ||
                (placed.tag == "textarea" && text.substr(at, 1) == "\r")) {
                inexact();
                break;
            }
            placed.holdsText = at < endTag;
            placed.innerEnd = endTag;
            // The 3 stands for "</" and ">" around the name.
            placed.end = endTag + placed.tag.size() + 3;
            at = placed.end;
            continue;
        }
        // Counted only once the element really stays open; void, self-closed and raw-text elements
        // have left the loop body by now, and their end tags never reach the decrement.
        if (int* count = counts.of(placed.tag))
            ++*count;
        open.push_back(&placed);
    }
    // Text that is empty or ends with elements still open is inexact too.
    if (!open.empty() || !rootDone)
        inexact();
}

} // namespace platform::ui
