#pragma once

#include "Platform/UI/Node.h"

#include <string>

namespace platform::ui {

// The node's accessibility as attributes: data-ax for the identifier that
// tests and the browser front find nodes by, and the ARIA a reader hears.
std::string accessibilityAttributes(const Node& node);

} // namespace platform::ui
