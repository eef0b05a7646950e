/*
 * Builds page text as a linked list of strings: joining fragments relinks their nodes, and text()
 * copies the characters into one string at the end. Empty strings are dropped on the way in, so an
 * empty list is the same as empty text.
 */
#include "Platform/UI/HtmlFragment.h"

#include <utility>

namespace platform::ui {

HtmlFragment::HtmlFragment(std::string text) {
    *this = std::move(text);
}

HtmlFragment& HtmlFragment::operator=(std::string text) {
    chunks_.clear();
    if (!text.empty())
        chunks_.push_back(std::move(text));
    return *this;
}

HtmlFragment& HtmlFragment::operator+=(std::string_view text) {
    if (text.empty())
        return *this;
    // The last chunk is this fragment's own (a closing tag, a text): it grows in place.
    if (chunks_.empty())
        chunks_.emplace_back(text);
    else
        chunks_.back().append(text);
    return *this;
}

HtmlFragment& HtmlFragment::operator+=(HtmlFragment&& other) {
    // Splicing leaves the other fragment empty; it must not be this same fragment.
    chunks_.splice(chunks_.end(), other.chunks_);
    return *this;
}

void HtmlFragment::prepend(std::string text) {
    if (!text.empty())
        chunks_.push_front(std::move(text));
}

void HtmlFragment::prepend(HtmlFragment&& other) {
    chunks_.splice(chunks_.begin(), other.chunks_);
}

std::string HtmlFragment::text() && {
    // Summing the sizes first lets the second pass append without reallocating.
    std::size_t size = 0;
    for (const auto& chunk : chunks_)
        size += chunk.size();
    std::string out;
    out.reserve(size);
    for (const auto& chunk : chunks_)
        out += chunk;
    chunks_.clear();
    return out;
}

// The left fragment is changed in place and moved out, so a chain of additions carries one list
// along.
HtmlFragment operator+(HtmlFragment&& fragment, std::string_view text) {
    fragment += text;
    return std::move(fragment);
}

HtmlFragment operator+(HtmlFragment&& fragment, HtmlFragment&& other) {
    fragment += std::move(other);
    return std::move(fragment);
}

HtmlFragment operator+(std::string text, HtmlFragment&& fragment) {
    fragment.prepend(std::move(text));
    return std::move(fragment);
}

} // namespace platform::ui
