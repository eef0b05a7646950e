/*
 * Turns colours into CSS text and gathers the dynamic ones as variables. color() writes each
 * distinct colour once and answers repeats from a map, while styleElement() declares the variables
 * gathered so far, so it has to be called after the page's colours have been asked for.
 */
#include "Platform/UI/HtmlColorTokens.h"

#include "Platform/UI/CssValues.h"

#include <bit>

namespace platform::ui {
namespace {

// Two lower-case digits a channel; by hand, as every coloured node asks.
std::string hex(Rgb rgb) {
    constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const int channel : {int(rgb.red), int(rgb.green), int(rgb.blue)}) {
        // High four bits first: 171 gives "ab".
        out += digits[(channel >> 4) & 15];
        out += digits[channel & 15];
    }
    return out;
}

// Bare channels without rgb() around them, so that a variable can hold them and each use can add
// its own alpha.
std::string triplet(Rgb rgb) {
    return std::to_string(rgb.red) + ' ' + std::to_string(rgb.green) + ' ' + std::to_string(rgb.blue);
}

} // namespace

const std::string& HtmlColorTokens::color(const Color& value) {
    const auto packed = [](Rgb rgb) {
        return std::uint32_t(rgb.red) << 16 | std::uint32_t(rgb.green) << 8 | rgb.blue;
    };
    // A new key enters with an empty string that is filled in below. A std::map keeps its elements
    // in place, so references returned earlier stay valid.
    auto [found, isNew] = written_.try_emplace(Key{packed(value.light), packed(value.dark), value.isDynamic,
                                                   std::bit_cast<std::uint64_t>(value.opacity)});
    if (!isNew)
        return found->second;
    std::string alpha = value.opacity == 1 ? std::string() : " / " + css::number(value.opacity);
    if (!value.isDynamic)
        return found->second = "rgb(" + triplet(value.light) + alpha + ")";
    // Named by the two colours alone: uses that differ only in opacity share one variable.
    const std::string name = "--c-" + hex(value.light) + "-" + hex(value.dark);
    tokens_.try_emplace(name, value);
    return found->second = "rgb(var(" + name + ")" + alpha + ")";
}

std::string HtmlColorTokens::styleElement() const {
    std::string light = ":root{", dark = "@media (prefers-color-scheme: dark){:root{";
    for (const auto& [name, value] : tokens_) {
        light += name + ":" + triplet(value.light) + ";";
        dark += name + ":" + triplet(value.dark) + ";";
    }
    return "<style id=\"tokens\">" + light + "}" + dark + "}}</style>";
}

} // namespace platform::ui
