#pragma once

#include "Platform/Foundation/Date.h"

#include <string>
#include <vector>

namespace tandri {

// The platform's ISO 8601 form with its default options, as support reads
// it: UTC, whole seconds ("2026-01-31T08:15:00Z").
std::string diagnosticDateText(platform::Date date);

// The parts with the separator between each two.
std::string joinedText(const std::vector<std::string>& parts, const std::string& separator);

} // namespace tandri
