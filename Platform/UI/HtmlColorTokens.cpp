#include "Platform/UI/HtmlColorTokens.h"

#include "Platform/UI/CssValues.h"

#include <cstdio>

namespace platform::ui {
namespace {

std::string hex(Rgb rgb) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
    return buffer;
}

std::string triplet(Rgb rgb) {
    return std::to_string(rgb.red) + ' ' + std::to_string(rgb.green) + ' ' + std::to_string(rgb.blue);
}

} // namespace

std::string HtmlColorTokens::color(const Color& value) {
    std::string alpha = value.opacity == 1 ? std::string() : " / " + css::number(value.opacity);
    if (!value.isDynamic)
        return "rgb(" + triplet(value.light) + alpha + ")";
    const std::string name = "--c-" + hex(value.light) + "-" + hex(value.dark);
    tokens_.emplace(name, value);
    return "rgb(var(" + name + ")" + alpha + ")";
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
