/*
 * Reparses a URL's text and gives back the parser's own spelling for https, or nothing.
 */
#include "Platform/UI/PageAddress.h"

namespace platform::ui {

std::optional<std::string> pageAddress(const platform::Url& url) {
    auto checked = platform::Url::parseWebAddress(url.absoluteString);
    if (!checked || checked->scheme != "https")
        return std::nullopt;
    return std::move(checked->absoluteString);
}

} // namespace platform::ui
