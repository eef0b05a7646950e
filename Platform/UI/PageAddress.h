#pragma once

#include "Platform/Foundation/Url.h"

#include <optional>
#include <string>

namespace platform::ui {

// What the page may be handed to open for the URL: an https address in the
// form every URL parser reads alike (platform::Url::parseWebAddress), written
// back as read there; nothing otherwise, so no browser goes to a host other
// than the one checked here.
std::optional<std::string> pageAddress(const platform::Url& url);

} // namespace platform::ui
