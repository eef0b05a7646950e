#pragma once

#include "Platform/Persistence/Schema.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform::persistence {

// The SQL of a store: one table per entity named after it, one column per
// attribute. A grouped attribute's column holds the rowid of a row of its own
// table of values ("value"), named by groupTable(); reads see the value. Names
// come from the schema, which admits only plain identifiers; every value is a
// bound parameter.
namespace StoreSql {

inline constexpr const char* metadataTable = "ModelStoreMetadata";

std::string quoted(const std::string& identifier);
std::string groupTable(const EntitySchema& entity, const AttributeSchema& attribute);
// CREATE statements of every table and the indexes of its indexed and
// grouped attributes, the metadata table last.
std::vector<std::string> createStatements(const Schema& schema);
// Turns the entity's table as stored with every value in its row into its
// grouped form, one group per distinct value, every row keeping its rowid.
std::vector<std::string> groupingStatements(const EntitySchema& entity);

// Columns: rowid, the attributes' values in order, then the group rowids of
// the grouped ones. Each equality attribute's value is matched with IS
// against parameters 1, 2, ... in the order given.
std::string selectRows(const EntitySchema& entity, const std::vector<std::size_t>& equalityAttributes);
// Parameters: the attributes in order. Inserts nothing when the row breaks a
// constraint, such as a unique value already stored; the connection's last
// insert rowid is the row's.
std::string insertRow(const EntitySchema& entity);
// Parameters as insertRow's. Answers the row's rowid; a stored row with the
// same value of the first unique attribute is overwritten instead, keeping
// its rowid. A row that breaks another constraint fails.
std::string replaceRow(const EntitySchema& entity);
// Sets the given attributes. Parameters: their values in that order, then the rowid.
std::string updateRow(const EntitySchema& entity, const std::vector<std::size_t>& attributes);
// Sets the attribute on every row of a rowid range. Parameters: the value,
// then the first and last rowid.
std::string updateRowRange(const EntitySchema& entity, std::size_t attribute);
// Parameter: the rowid.
std::string deleteRow(const EntitySchema& entity);

// Of a grouped attribute. Parameter: the value; answers a group's rowid.
std::string findGroup(const EntitySchema& entity, std::size_t attribute);
// Parameter: the value.
std::string insertGroup(const EntitySchema& entity, std::size_t attribute);
// Parameters: the value, then the group's rowid.
std::string moveGroup(const EntitySchema& entity, std::size_t attribute);
std::string dropUnusedGroups(const EntitySchema& entity, std::size_t attribute);

} // namespace StoreSql

} // namespace platform::persistence
