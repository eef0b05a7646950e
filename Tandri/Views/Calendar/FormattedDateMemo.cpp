/*
 * Remembers each formatted text under the formatter's address and the instant, so a repeated
 * request skips formatting.
 */
#include "Tandri/Views/Calendar/FormattedDateMemo.h"

#include <cmath>
#include <functional>

namespace tandri {
namespace {

// Well above the times of one busy week.
constexpr std::size_t capacity = 4096;

} // namespace

std::size_t
FormattedDateMemo::KeyHash::operator()(const std::pair<const platform::DateFormatter*, double>& key) const {
    // Equal pairs hash alike; formatters sharing an instant differ through the address part.
    return std::hash<const void*>{}(key.first) * 31 + std::hash<double>{}(key.second);
}

std::string FormattedDateMemo::string(const platform::DateFormatter& formatter, platform::Date date) {
    // A NaN instant equals no key.
    if (!std::isfinite(date.secondsSinceReferenceDate))
        return formatter.string(date);
    const std::pair key{&formatter, date.secondsSinceReferenceDate};
    if (const auto found = texts_.find(key); found != texts_.end())
        return found->second;
    // Clearing comes before the insertion, so the map never holds more than 4096 texts and the new
    // one survives.
    if (texts_.size() >= capacity)
        texts_.clear();
    return texts_.emplace(key, formatter.string(date)).first->second;
}

} // namespace tandri
