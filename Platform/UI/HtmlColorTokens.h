#pragma once

#include "Platform/UI/Color.h"

#include <map>
#include <string>

namespace platform::ui {

// The colours of one page: fixed ones inline, dynamic ones as CSS variables
// declared once with their dark variant, so the browser follows its scheme.
class HtmlColorTokens {
public:
    // The CSS colour; a dynamic colour is remembered for styleElement.
    std::string color(const Color& value);
    // The <style> element declaring every dynamic colour used so far.
    std::string styleElement() const;

private:
    std::map<std::string, Color> tokens_;
};

} // namespace platform::ui
