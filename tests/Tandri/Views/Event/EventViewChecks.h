#pragma once

#include "Platform/UI/Color.h"
#include "Platform/UI/HeadlessDriver.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace tandri::test_support {

// A colour as its light and dark values, "#RRGGBB/#RRGGBB".
inline std::string tones(const platform::ui::Color& color) {
    const auto hex = [](platform::ui::Rgb rgb) {
        char text[8];
        std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
        return std::string(text);
    };
    return hex(color.light) + "/" + hex(color.dark);
}

// The fill of the node's background shape.
inline std::optional<platform::ui::Color> backgroundFill(const platform::ui::Node& node) {
    for (const auto& modifier : node.modifiers)
        if (const auto* layer = std::get_if<platform::ui::LayerModifier>(&modifier))
            if (!layer->isOverlay && !layer->layer.empty() &&
                layer->layer.front().kind == platform::ui::NodeKind::shape)
                return layer->layer.front().shape.fill;
    return std::nullopt;
}

// The node that shows exactly this text; throws when none does.
inline const platform::ui::Node& nodeShowing(const platform::ui::HeadlessDriver& driver,
                                             const std::string& text) {
    const auto found = driver.findText(text);
    if (!found)
        throw std::out_of_range("no text " + text);
    return driver.node(*found);
}

inline bool shows(const platform::ui::HeadlessDriver& driver, const std::string& text) {
    return driver.findText(text).has_value();
}

} // namespace tandri::test_support
