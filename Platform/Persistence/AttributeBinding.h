#pragma once

#include "Platform/Persistence/AttributeValue.h"
#include "Platform/Sqlite/Statement.h"

namespace platform::persistence {

// How field values sit in SQLite: texts as text, dates as seconds since the
// reference date, Booleans as 0 or 1, an absent value as NULL.
namespace AttributeBinding {

// Parameters count from 1. The value must outlive the steps that use it.
void bind(sqlite::Statement& statement, int index, const AttributeValue& value);
AttributeValue read(const sqlite::Statement& statement, int column, AttributeType type);

} // namespace AttributeBinding

} // namespace platform::persistence
