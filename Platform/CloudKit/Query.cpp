/*
 * Decides whether a record satisfies a query's condition: the record's field is read as text, then
 * compared with the predicate's values.
 */
#include "Platform/CloudKit/Query.h"

#include <algorithm>

namespace platform::cloudkit {

bool QueryPredicate::matches(const Record& record) const {
    if (comparison == Comparison::all)
        return true;
    return matchesText(record.text(key));
}

bool QueryPredicate::matchesText(std::optional<std::string_view> value) const {
    if (comparison == Comparison::all)
        return true;
    if (!value)
        return false;
    switch (comparison) {
    case Comparison::equals:
        // With no value or several, equals and notEquals both match nothing; in with an empty list
        // matches nothing either.
        return values.size() == 1 && *value == values.front();
    case Comparison::notEquals:
        return values.size() == 1 && *value != values.front();
    case Comparison::in:
        return std::find(values.begin(), values.end(), *value) != values.end();
    case Comparison::all:
        break;
    }
    return true;
}

} // namespace platform::cloudkit
