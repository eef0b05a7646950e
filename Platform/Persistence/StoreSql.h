#pragma once

#include "Platform/Persistence/Schema.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform::persistence {

// The SQL of a store: one table per entity named after it, one column per
// attribute. Names come from the schema, which admits only plain identifiers;
// every value is a bound parameter.
namespace StoreSql {

inline constexpr const char* metadataTable = "ModelStoreMetadata";

std::string quoted(const std::string& identifier);
// CREATE statements of every table and the indexes of its indexed
// attributes, the metadata table last.
std::vector<std::string> createStatements(const Schema& schema);

// Columns: rowid, then the attributes in order. Each equality attribute is
// matched with IS against parameters 1, 2, ... in the order given.
std::string selectRows(const EntitySchema& entity, const std::vector<std::size_t>& equalityAttributes);
// Parameters: the attributes in order.
std::string insertRow(const EntitySchema& entity);
// Parameters: the attributes in order, then the rowid.
std::string updateRow(const EntitySchema& entity);
// Parameter: the rowid.
std::string deleteRow(const EntitySchema& entity);
// Parameter: the attribute's value.
std::string rowIDWhere(const EntitySchema& entity, std::size_t attribute);

} // namespace StoreSql

} // namespace platform::persistence
