#include "Platform/UI/PageTreeChange.h"

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::ui {
namespace {

using platform::json::OrderedJson;
using Node = PageTree::Node;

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
            if (semicolon != std::string_view::npos && semicolon > at + (hex ? 3 : 2)) {
                const std::string digits(raw.substr(at + (hex ? 3 : 2), semicolon - at - (hex ? 3 : 2)));
                char* end = nullptr;
                const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
                if (end && *end == 0) {
                    appendUtf8(out, code);
                    at = semicolon + 1;
                    replaced = true;
                }
            }
        }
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
    std::size_t at = 1;
    while (at < startTag.size() && !isSpace(startTag[at]) && startTag[at] != '>' && startTag[at] != '/')
        ++at;
    while (at < startTag.size()) {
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

OrderedJson attributeChanges(std::string_view before, std::string_view after) {
    const auto old = attributes(before);
    const auto now = attributes(after);
    OrderedJson changes = OrderedJson::object();
    const auto find = [](const auto& list, const std::string& name) -> const std::string* {
        for (const auto& [known, value] : list)
            if (known == name)
                return &value;
        return nullptr;
    };
    for (const auto& [name, value] : now)
        if (const std::string* was = find(old, name); !was || *was != value)
            changes[name] = value;
    for (const auto& [name, value] : old)
        if (!find(now, name))
            changes[name] = nullptr;
    return changes;
}

// The keys of the children, as the page gives them.
std::vector<std::string> childKeys(const PageTree& tree, const Node& parent) {
    std::vector<std::string> keys;
    keys.reserve(parent.children.size());
    std::map<std::string, int, std::less<>> counts;
    for (const Node& child : parent.children) {
        std::string id, dataKey;
        bool keyed = false;
        for (auto& [name, value] : attributes(tree.startTag(child)))
            if (name == "id" && !value.empty())
                id = std::move(value);
            else if (name == "data-key") {
                dataKey = std::move(value);
                keyed = true;
            }
        if (!id.empty())
            keys.push_back("#" + id);
        else if (keyed)
            keys.push_back("k:" + dataKey);
        else
            keys.push_back(child.tag + std::to_string(++counts[child.tag]));
    }
    return keys;
}

OrderedJson change(const PageTree& beforeTree, const Node& before, const PageTree& afterTree,
                   const Node& after) {
    OrderedJson result = OrderedJson::object();
    if (beforeTree.outer(before) == afterTree.outer(after))
        return result;
    if (beforeTree.startTag(before) != afterTree.startTag(after))
        result["a"] = attributeChanges(beforeTree.startTag(before), afterTree.startTag(after));
    if (before.holdsText || after.holdsText || before.opaque || after.opaque) {
        if (beforeTree.inner(before) != afterTree.inner(after))
            result["h"] = std::string(afterTree.inner(after));
        return result;
    }
    const auto oldKeys = childKeys(beforeTree, before);
    const auto newKeys = childKeys(afterTree, after);
    std::map<std::string_view, std::vector<std::size_t>> unused;
    for (std::size_t i = oldKeys.size(); i-- > 0;)
        unused[oldKeys[i]].push_back(i);
    // The old child each new one keeps; past the end for a new element.
    std::vector<std::size_t> kept(newKeys.size(), oldKeys.size());
    bool inPlace = oldKeys.size() == newKeys.size();
    for (std::size_t j = 0; j < newKeys.size(); ++j) {
        auto found = unused.find(newKeys[j]);
        if (found == unused.end() || found->second.empty())
            continue;
        const std::size_t i = found->second.back();
        // A keyed element of another tag is another element.
        if (before.children[i].tag != after.children[j].tag)
            continue;
        found->second.pop_back();
        kept[j] = i;
    }
    OrderedJson inside = OrderedJson::array();
    for (std::size_t j = 0; j < newKeys.size(); ++j) {
        inPlace = inPlace && kept[j] == j;
        if (kept[j] == oldKeys.size())
            continue;
        OrderedJson sub = change(beforeTree, before.children[kept[j]], afterTree, after.children[j]);
        if (!sub.empty())
            inside.push_back(OrderedJson::array({j, std::move(sub)}));
    }
    if (!inPlace) {
        OrderedJson children = OrderedJson::array();
        for (std::size_t j = 0; j < newKeys.size(); ++j)
            if (kept[j] == oldKeys.size())
                children.push_back(std::string(afterTree.outer(after.children[j])));
            else
                children.push_back(kept[j]);
        result["c"] = std::move(children);
    }
    if (!inside.empty())
        result["d"] = std::move(inside);
    return result;
}

} // namespace

std::optional<OrderedJson> pageTreeChange(const PageTree& before, const PageTree& after) {
    if (!before.exact() || !after.exact())
        return std::nullopt;
    return change(before, before.root(), after, after.root());
}

} // namespace platform::ui
