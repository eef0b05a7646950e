/*
 * Formats the app's version and build for display.
 */
#include "Tandri/Settings/AppVersionText.h"

namespace tandri {

std::string formatAppVersion(const platform::ProcessInfo& info) {
    // Each part falls back alone: "1.4" without a build gives "1.4 (—)".
    auto orDash = [](const std::string& value) { return value.empty() ? std::string("—") : value; };
    return orDash(info.version) + " (" + orDash(info.build) + ")";
}

} // namespace tandri
