#pragma once

#include <string>

namespace tandri {

// The app's numeric identifier in the App Store.
inline constexpr const char* appStoreAppIdentifier = "6740251193";

// The app's page in the China storefront, the install link of the invite letters.
const std::string& appStorePageURL();

} // namespace tandri
