#pragma once

#include "Platform/UI/Color.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace platform::ui {

// The colours of one page: fixed ones inline, dynamic ones as CSS variables
// declared once with their dark variant, so the browser follows its scheme.
class HtmlColorTokens {
public:
    // The CSS colour; a dynamic colour is remembered for styleElement.
    const std::string& color(const Color& value);
    // The <style> element declaring every dynamic colour used so far.
    std::string styleElement() const;

private:
    std::map<std::string, Color> tokens_;
    // Each colour's CSS as first written: a page repeats a few colours many
    // times. The opacity by its bits, so that even a NaN keeps the order strict.
    using Key = std::tuple<std::uint32_t, std::uint32_t, bool, std::uint64_t>;
    std::map<Key, std::string> written_;
};

} // namespace platform::ui
