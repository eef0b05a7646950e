#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tandri {

// The most record names of presented or answered pushes the settings keep.
inline constexpr std::size_t seenPushRecordNameLimit = 200;

// The list with the name remembered: a known name keeps its place, a new one
// goes last, and only the newest names up to the limit stay.
std::vector<std::string> appendingSeenPushRecordName(const std::string& recordName,
                                                     std::vector<std::string> seen);

} // namespace tandri
