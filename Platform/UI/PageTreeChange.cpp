/*
 * Compares two exact trees from the root down and writes their difference as JSON text. A pair of
 * elements with the same bytes is left at once; for the others appendChange writes the attribute
 * differences and then either replaces the content whole or pairs the children by key and calls
 * itself for the kept pairs. The helpers before it read attributes as the browser does and work
 * out the keys. Output grows in one string, and a call that appends nothing is the sign that
 * nothing changed, which both the recursion and pageTreeChange rely on.
 */
#include "Platform/UI/PageTreeChange.h"

#include "Platform/Foundation/Json.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ui {
namespace {

using Node = PageTree::Node;

// Zero, surrogates and codes past 0x10ffff become U+FFFD, so the output stays valid UTF-8. For
// 0xe9 the second branch writes 0xc3 and 0xa9.
void appendUtf8(std::string& out, unsigned long code) {
    if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        code = 0xfffd;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// An attribute value as the browser reads it: the renderer's entities and
// character references decoded, line breaks made line feeds.
std::string decoded(std::string_view raw) {
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    out.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        const char c = raw[at];
        if (c == '\r') {
            out += '\n';
            at += raw.substr(at, 2) == "\r\n" ? 2 : 1;
            continue;
        }
        if (c != '&') {
            out += c;
            ++at;
            continue;
        }
        bool replaced = false;
        // What an entity yields isn't scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
        for (const auto& [entity, character] : entities)
            if (raw.substr(at, entity.size()) == entity) {
                out += character;
                at += entity.size();
                replaced = true;
                break;
            }
        if (!replaced && raw.substr(at, 2) == "&#") {
            const std::size_t semicolon = raw.find(';', at);
            const bool hex = raw.substr(at, 3) == "&#x" || raw.substr(at, 3) == "&#X";
            // At least one character must stand before the semicolon, so "&#;" stays as it is. For
            // "&#x41;" the digits are "41", read in base 16 as 'A'.
            if (semicolon != std::string_view::npos && semicolon > at + (hex ? 3 : 2)) {
                const std::string digits(raw.substr(at + (hex ? 3 : 2), semicolon - at - (hex ? 3 : 2)));
                char* end = nullptr;
                const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
                // The number must reach the end of the digits; "&#12a;" stops at the 'a' and is
                // kept as text.
                if (end && *end == 0) {
                    appendUtf8(out, code);
                    at = semicolon + 1;
                    replaced = true;
                }
            }
        }
        // An ampersand that starts nothing known is copied alone, and the scan goes on with the
        // character after it.
        if (!replaced) {
            out += c;
            ++at;
        }
    }
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
}

// Name and value of each attribute, in order; of a name given twice the first counts, as in the browser.
std::vector<std::pair<std::string, std::string>> attributes(std::string_view startTag) {
    std::vector<std::pair<std::string, std::string>> out;
    // Starts past the '<' and skips the tag's name.
    std::size_t at = 1;
    while (at < startTag.size() && !isSpace(startTag[at]) && startTag[at] != '>' && startTag[at] != '/')
        ++at;
    while (at < startTag.size()) {
        // A slash separates like a space, so the one in "/>" doesn't become an attribute.
        while (at < startTag.size() && (isSpace(startTag[at]) || startTag[at] == '/'))
            ++at;
        if (at >= startTag.size() || startTag[at] == '>')
            break;
        const std::size_t nameBegin = at;
        while (at < startTag.size() && !isSpace(startTag[at]) && startTag[at] != '=' && startTag[at] != '>' &&
               startTag[at] != '/')
            ++at;
        std::string name(startTag.substr(nameBegin, at - nameBegin));
        std::string value;
        // A name without '=' keeps an empty value, as the browser gives a bare attribute such as
        // disabled.
        if (at < startTag.size() && startTag[at] == '=') {
            ++at;
            const char quote = at < startTag.size() ? startTag[at] : 0;
            if (quote == '"' || quote == '\'') {
                const std::size_t close = startTag.find(quote, at + 1);
                value = decoded(startTag.substr(at + 1, close - at - 1));
                at = close == std::string_view::npos ? startTag.size() : close + 1;
            } else {
                const std::size_t valueBegin = at;
                while (at < startTag.size() && !isSpace(startTag[at]) && startTag[at] != '>')
                    ++at;
                value = decoded(startTag.substr(valueBegin, at - valueBegin));
            }
        }
        bool seen = false;
        for (const auto& [known, ignored] : out)
            seen = seen || known == name;
        if (!seen)
            out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

// Values are compared decoded, so a tag that differs only in escaping or in the order of its
// attributes gives "{}". Going from class "x" and id "y" to class "z" alone gives
// {"class":"z","id":null}.
void appendAttributeChanges(std::string& out, std::string_view before, std::string_view after) {
    const auto old = attributes(before);
    const auto now = attributes(after);
    const auto find = [](const auto& list, const std::string& name) -> const std::string* {
        for (const auto& [known, value] : list)
            if (known == name)
                return &value;
        return nullptr;
    };
    out += '{';
    bool first = true;
    const auto name = [&](const std::string& text) {
        if (!first)
            out += ',';
        first = false;
        platform::json::appendString(out, text);
        out += ':';
    };
    for (const auto& [key, value] : now)
        if (const std::string* was = find(old, key); !was || *was != value) {
            name(key);
            platform::json::appendString(out, value);
        }
    for (const auto& [key, value] : old)
        if (!find(now, key)) {
            name(key);
            out += "null";
        }
    out += '}';
}

// The raw value of an attribute the renderer wrote (` name="value"`); a
// quote inside a value is always escaped, so the first match is the attribute.
std::optional<std::string_view> attributeValue(std::string_view startTag, std::string_view marker) {
    // The marker brings its leading space and opening quote, so the one for id doesn't match
    // inside data-id.
    const std::size_t at = startTag.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t begin = at + marker.size();
    const std::size_t close = startTag.find('"', begin);
    return startTag.substr(begin, close == std::string_view::npos ? 0 : close - begin);
}

// The keys of the children, as the page gives them.
std::vector<std::string> childKeys(const PageTree& tree, const Node& parent) {
    // A div, a div with id "x" and another div get "div1", "#x" and "div2": only the unkeyed ones
    // are counted, tag by tag. The prefixes "#" and "k:" keep ids, data keys and counted tags from
    // being taken for each other.
    std::vector<std::string> keys;
    keys.reserve(parent.children.size());
    std::vector<std::pair<std::string_view, int>> counts;
    for (const Node& child : parent.children) {
        const std::string_view startTag = tree.startTag(child);
        // An empty id names nothing, so such a child goes on to its data-key. Keys are the raw
        // attribute text, entities not decoded.
        if (const auto id = attributeValue(startTag, " id=\""); id && !id->empty()) {
            keys.push_back("#" + std::string(*id));
        } else if (const auto key = attributeValue(startTag, " data-key=\"")) {
            keys.push_back("k:" + std::string(*key));
        } else {
            auto found = std::find_if(counts.begin(), counts.end(),
                                      [&](const auto& count) { return count.first == child.tag; });
            if (found == counts.end())
                found = counts.insert(counts.end(), {child.tag, 0});
            keys.push_back(child.tag + std::to_string(++found->second));
        }
    }
    return keys;
}

// The element's change as a JSON object at the end of out; nothing when it is unchanged.
void appendChange(std::string& out, const PageTree& beforeTree, const Node& before, const PageTree& afterTree,
                  const Node& after) {
    if (beforeTree.outer(before) == afterTree.outer(after))
        return;
    out += '{';
    bool first = true;
    const auto field = [&](const char* name) {
        out += first ? "\"" : ",\"";
        first = false;
        out += name;
        out += "\":";
    };
    // Compared as bytes first, so the attributes are parsed only for a tag that differs.
    if (beforeTree.startTag(before) != afterTree.startTag(after)) {
        field("a");
        appendAttributeChanges(out, beforeTree.startTag(before), afterTree.startTag(after));
    }
    // One side is enough: when an element that had only elements now holds text, its children
    // can't be paired by key and the new content goes out whole. Where only the start tag differs,
    // no "h" is written.
    if (before.holdsText || after.holdsText || before.opaque || after.opaque) {
        if (beforeTree.inner(before) != afterTree.inner(after)) {
            field("h");
            platform::json::appendString(out, afterTree.inner(after));
        }
        out += '}';
        return;
    }
    const auto oldKeys = childKeys(beforeTree, before);
    const auto newKeys = childKeys(afterTree, after);
    // The views point into oldKeys, which must stay unchanged while this map is in use.
    std::map<std::string_view, std::vector<std::size_t>> unused;
    // Filled from the last child to the first, so that back() is the lowest index still free. Two
    // old children with the same key at 0 and 1 are stored as 1, 0, and new ones with that key
    // take 0 first, then 1.
    for (std::size_t i = oldKeys.size(); i-- > 0;)
        unused[oldKeys[i]].push_back(i);
    // The old child each new one keeps; past the end for a new element.
    const std::size_t none = oldKeys.size();
    std::vector<std::size_t> kept(newKeys.size(), none);
    for (std::size_t j = 0; j < newKeys.size(); ++j) {
        auto found = unused.find(newKeys[j]);
        // A keyed element of another tag is another element.
        if (found == unused.end() || found->second.empty() ||
            before.children[found->second.back()].tag != after.children[j].tag)
            continue;
        kept[j] = found->second.back();
        found->second.pop_back();
    }
    // Stays true only if the counts match and each new child keeps the old one at its own index;
    // then no list of children is needed.
    bool inPlace = oldKeys.size() == newKeys.size();
    std::string inside;
    for (std::size_t j = 0; j < newKeys.size(); ++j) {
        inPlace = inPlace && kept[j] == j;
        if (kept[j] == none)
            continue;
        // The child's opening "[j," is written before it is known whether the child changed. If
        // the recursive call adds nothing, cutting back to the mark takes the opening away again,
        // with its comma.
        const std::size_t mark = inside.size();
        inside += (mark == 0 ? "[" : ",[") + std::to_string(j) + ',';
        const std::size_t changeAt = inside.size();
        appendChange(inside, beforeTree, before.children[kept[j]], afterTree, after.children[j]);
        if (inside.size() == changeAt)
            inside.resize(mark);
        else
            inside += ']';
    }
    // A number keeps an old child and a string is the HTML of a new one. From keys a, b, c to c,
    // n, a the list is 2, the HTML of n, 0; b is named nowhere, so it is gone.
    if (!inPlace) {
        field("c");
        out += '[';
        for (std::size_t j = 0; j < newKeys.size(); ++j) {
            if (j > 0)
                out += ',';
            if (kept[j] == none)
                platform::json::appendString(out, afterTree.outer(after.children[j]));
            else
                out += std::to_string(kept[j]);
        }
        out += ']';
    }
    if (!inside.empty()) {
        field("d");
        out += '[' + inside + ']';
    }
    out += '}';
}

} // namespace

std::optional<std::string> pageTreeChange(const PageTree& before, const PageTree& after) {
    // Must come before the comparison, since an inexact tree may be cut short. It also ensures
    // that both roots are a div, which matters because appendChange doesn't compare the tags of
    // the pair it is given.
    if (!before.exact() || !after.exact())
        return std::nullopt;
    std::string out;
    appendChange(out, before, before.root(), after, after.root());
    return out.empty() ? "{}" : out;
}

} // namespace platform::ui
