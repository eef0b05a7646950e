#pragma once

#include "Platform/Foundation/Date.h"

#include <cstddef>
#include <functional>

namespace tandri {

inline std::size_t hashOf(platform::Date date) {
    return std::hash<double>{}(date.secondsSinceReferenceDate);
}
template <class T> std::size_t hashOf(const T& value) {
    return std::hash<T>{}(value);
}

// Combines the hashes of the fields in the order given.
template <class... Fields> std::size_t combinedHash(const Fields&... fields) {
    std::size_t seed = 0;
    ((seed ^= hashOf(fields) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)), ...);
    return seed;
}

} // namespace tandri
