/*
 * Gives views of stored values and the three-way comparisons that order them.
 */
#include "Platform/Persistence/AttributeValue.h"

#include "Platform/Foundation/TextRules.h"

#include <cmath>

namespace platform::persistence {

AttributeView viewOf(const AttributeValue& value) {
    // The view borrows the text, so the value must outlive it.
    return std::visit([](const auto& held) -> AttributeView { return held; }, value);
}

int compareFieldValues(const std::string& a, const std::string& b) {
    return text::compareCanonical(a, b);
}

int compareFieldValues(Date a, Date b) {
    const double x = a.secondsSinceReferenceDate;
    const double y = b.secondsSinceReferenceDate;
    // NaN ranks 0 and a number 1, so NaN against 5 gives -1 and two NaNs give 0. Without this, NaN
    // would compare equal to every date and break sorting.
    if (std::isnan(x) || std::isnan(y))
        return (std::isnan(x) ? 0 : 1) - (std::isnan(y) ? 0 : 1);
    return (x > y) - (x < y);
}

int compareFieldValues(bool a, bool b) {
    return (a ? 1 : 0) - (b ? 1 : 0);
}

} // namespace platform::persistence
