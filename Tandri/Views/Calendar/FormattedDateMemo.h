#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/DateFormatter.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>

namespace tandri {

// The texts process-wide formatters gave for instants, kept across drawings:
// the calendar tab redraws on every tap and shows the same times each time.
// A formatter's text for an instant never changes, and the formatter cache
// never frees one, so its address names it. Bounded: full, it starts afresh.
class FormattedDateMemo {
public:
    std::string string(const platform::DateFormatter& formatter, platform::Date date);

private:
    struct KeyHash {
        std::size_t operator()(const std::pair<const platform::DateFormatter*, double>& key) const;
    };
    std::unordered_map<std::pair<const platform::DateFormatter*, double>, std::string, KeyHash> texts_;
};

} // namespace tandri
