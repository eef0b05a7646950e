#pragma once

#include "Tandri/Settings/SettingsStore.h"

#include <string>

namespace tandri {

// The first letter of the trimmed own display name, upper-cased; "Me" / "我" without one.
std::string currentAvatarFallbackText(const SettingsStore& settings);
// The same on the partner's display name, with "Partner" / "对方".
std::string partnerAvatarFallbackText(const SettingsStore& settings);

} // namespace tandri
