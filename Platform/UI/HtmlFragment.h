#pragma once

#include <list>
#include <string>
#include <string_view>

namespace platform::ui {

// Part of a page held as a chain of chunks: text goes around a written
// subtree by relinking chunks, never by copying the subtree, so each byte of
// a deep page is copied once, when text() joins it.
class HtmlFragment {
public:
    HtmlFragment() = default;
    explicit HtmlFragment(std::string text);
    HtmlFragment(HtmlFragment&&) noexcept = default;
    HtmlFragment& operator=(HtmlFragment&&) noexcept = default;
    HtmlFragment(const HtmlFragment&) = delete;
    HtmlFragment& operator=(const HtmlFragment&) = delete;

    HtmlFragment& operator=(std::string text);

    bool empty() const { return chunks_.empty(); }
    HtmlFragment& operator+=(std::string_view text);
    HtmlFragment& operator+=(HtmlFragment&& other);
    void prepend(std::string text);
    void prepend(HtmlFragment&& other);
    std::string text() &&;

private:
    std::list<std::string> chunks_; // none empty
};

HtmlFragment operator+(HtmlFragment&& fragment, std::string_view text);
HtmlFragment operator+(HtmlFragment&& fragment, HtmlFragment&& other);
HtmlFragment operator+(std::string text, HtmlFragment&& fragment);

} // namespace platform::ui
