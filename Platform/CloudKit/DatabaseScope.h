#pragma once

#include <string_view>

namespace platform::cloudkit {

// Raw values are the platform's.
enum class DatabaseScope : int { privateDatabase = 2, sharedDatabase = 3 };

// "private" or "shared".
inline std::string_view name(DatabaseScope scope) {
    return scope == DatabaseScope::sharedDatabase ? "shared" : "private";
}

} // namespace platform::cloudkit
