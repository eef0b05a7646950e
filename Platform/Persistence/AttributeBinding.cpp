/*
 * Translates between field values and SQLite: bind picks the storage form from the type the value
 * holds, while read relies on the caller's type, because a column doesn't tell a Boolean from
 * another integer.
 */
#include "Platform/Persistence/AttributeBinding.h"

#include "Platform/Sqlite/SqliteError.h"

#include <cmath>
#include <sqlite3.h>

namespace platform::persistence::AttributeBinding {

void bind(sqlite::Statement& statement, int index, const AttributeValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        statement.bindText(index, *text);
    else if (const auto* date = std::get_if<Date>(&value)) {
        // SQLite would store NaN as NULL: an absent value, or a failed NOT NULL.
        if (std::isnan(date->secondsSinceReferenceDate))
            throw sqlite::SqliteError(SQLITE_MISMATCH, "a date that is not a number cannot be stored");
        statement.bindReal(index, date->secondsSinceReferenceDate);
    } else if (const auto* flag = std::get_if<bool>(&value))
        statement.bindInteger(index, *flag ? 1 : 0);
    else
        statement.bindNull(index);
}

AttributeValue read(const sqlite::Statement& statement, int column, AttributeType type) {
    // Must come before the typed reads: SQLite converts NULL to 0 when asked for a number, so an
    // absent Boolean would read as false.
    if (statement.isNull(column))
        return {};
    switch (type) {
    case AttributeType::text:
        return statement.text(column);
    case AttributeType::date:
        return Date{statement.real(column)};
    case AttributeType::boolean:
        // Any integer other than 0 reads as true.
        return statement.integer(column) != 0;
    }
    return {};
}

} // namespace platform::persistence::AttributeBinding
