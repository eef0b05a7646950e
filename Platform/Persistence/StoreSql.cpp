/*
 * Writes the SQL of a store from its schema and runs none of it. An entity becomes a table whose
 * columns follow the order of its attributes, and insert parameters are numbered in that order. A
 * grouped attribute keeps its values in a side table and only a value's rowid in the entity's row:
 * selects turn that rowid back into the value, while inserts and updates take the rowid itself, so
 * the group must be found or added before the row is written.
 */
#include "Platform/Persistence/StoreSql.h"

#include <algorithm>

namespace platform::persistence::StoreSql {

namespace {

// These match how values are bound: dates as doubles, Booleans as 0 or 1.
const char* valueType(AttributeType type) {
    switch (type) {
    case AttributeType::text:
        return "TEXT";
    case AttributeType::date:
        return "REAL";
    case AttributeType::boolean:
        return "INTEGER";
    }
    return "";
}

// A grouped attribute's column holds the rowid of its value's row.
const char* columnType(const AttributeSchema& attribute) {
    return attribute.isGrouped ? "INTEGER" : valueType(attribute.type);
}

// The schema admits Boolean defaults only.
std::string defaultClause(const AttributeValue& value) {
    return std::get<bool>(value) ? " DEFAULT 1" : " DEFAULT 0";
}

std::string columnList(const EntitySchema& entity) {
    std::string columns;
    for (const auto& attribute : entity.attributes)
        columns += (columns.empty() ? "" : ", ") + quoted(attribute.name);
    return columns;
}

// The table name is needed inside valueOf's subselect: a bare name would be looked up in the group
// table first, so an attribute called "value" would mean the group's own column.
std::string column(const EntitySchema& entity, const AttributeSchema& attribute) {
    return quoted(entity.name) + "." + quoted(attribute.name);
}

// The attribute's value as a row holds it, through its group for a grouped one.
std::string valueOf(const EntitySchema& entity, const AttributeSchema& attribute) {
    if (!attribute.isGrouped)
        return column(entity, attribute);
    // An absent value has NULL in the column, which equals no rowid, so the subselect gives NULL
    // just as an ungrouped column would.
    const std::string groups = quoted(groupTable(entity, attribute));
    return "(SELECT \"value\" FROM " + groups + " WHERE " + groups + ".rowid = " + column(entity, attribute) +
           ")";
}

std::string createTable(const EntitySchema& entity) {
    std::string sql = "CREATE TABLE " + quoted(entity.name) + " (";
    for (std::size_t i = 0; i < entity.attributes.size(); ++i) {
        const auto& attribute = entity.attributes[i];
        sql += (i ? ", " : "") + quoted(attribute.name) + " " + columnType(attribute);
        if (!attribute.isOptional)
            sql += " NOT NULL";
        if (attribute.isUnique)
            sql += " UNIQUE";
        if (attribute.defaultValue)
            sql += defaultClause(*attribute.defaultValue);
    }
    return sql + ")";
}

// A grouped attribute's column is indexed too: a group is dropped once no row points at it.
std::vector<std::string> createIndexes(const EntitySchema& entity) {
    std::vector<std::string> statements;
    for (const auto& attribute : entity.attributes)
        if (attribute.isIndexed || attribute.isGrouped)
            // The dot keeps index names apart from every table name, which are plain identifiers.
            statements.push_back("CREATE INDEX " + quoted(entity.name + "." + attribute.name) + " ON " +
                                 quoted(entity.name) + " (" + quoted(attribute.name) + ")");
    return statements;
}

// Each grouped attribute's table of values and the index that finds a value's group.
std::vector<std::string> createGroupTables(const EntitySchema& entity) {
    std::vector<std::string> statements;
    for (const auto& attribute : entity.attributes)
        if (attribute.isGrouped) {
            const std::string groups = groupTable(entity, attribute);
            statements.push_back("CREATE TABLE " + quoted(groups) + " (\"value\" " +
                                 valueType(attribute.type) + " NOT NULL)");
            // This index is not unique, so the table itself does not stop two groups from holding
            // the same value; looking for a group before adding one is what keeps values shared.
            statements.push_back("CREATE INDEX " + quoted(groups + ".value") + " ON " + quoted(groups) +
                                 " (\"value\")");
        }
    return statements;
}

void append(std::vector<std::string>& statements, std::vector<std::string> more) {
    statements.insert(statements.end(), std::make_move_iterator(more.begin()),
                      std::make_move_iterator(more.end()));
}

// " INTO table (columns) VALUES (?1, ...)", after the verb.
std::string insertion(const EntitySchema& entity) {
    // Three attributes give "?1, ?2, ?3", in the same order as columnList.
    std::string parameters;
    for (std::size_t i = 0; i < entity.attributes.size(); ++i)
        parameters += (i ? ", ?" : "?") + std::to_string(i + 1);
    return " INTO " + quoted(entity.name) + " (" + columnList(entity) + ") VALUES (" + parameters + ")";
}

} // namespace

// Nothing is escaped here: the names come from a validated schema or are joined from such names
// with a dot or colon, so they hold no quote.
std::string quoted(const std::string& identifier) {
    return "\"" + identifier + "\"";
}

std::string groupTable(const EntitySchema& entity, const AttributeSchema& attribute) {
    // The colon keeps these names apart from every table and index name.
    return entity.name + ":" + attribute.name;
}

std::vector<std::string> createStatements(const Schema& schema) {
    std::vector<std::string> statements;
    // A table comes before the indexes on it, which could not be created otherwise.
    for (const auto& entity : schema.entities()) {
        statements.push_back(createTable(entity));
        append(statements, createGroupTables(entity));
        append(statements, createIndexes(entity));
    }
    statements.push_back(std::string("CREATE TABLE ") + quoted(metadataTable) +
                         " (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" TEXT NOT NULL)");
    return statements;
}

// Turns a table that keeps its values in its rows into the grouped layout. The old table is set
// aside, the groups are filled from it, the rows are copied over and the old table is dropped. The
// statements depend on their order and belong together: stopping partway would leave rows under
// the ":previous" name.
std::vector<std::string> groupingStatements(const EntitySchema& entity) {
    const std::string previous = quoted(entity.name + ":previous");
    std::vector<std::string> statements{"ALTER TABLE " + quoted(entity.name) + " RENAME TO " + previous};
    append(statements, createGroupTables(entity));
    statements.push_back(createTable(entity));
    std::string values;
    for (const auto& attribute : entity.attributes) {
        const std::string old = previous + "." + quoted(attribute.name);
        if (attribute.isGrouped) {
            const std::string groups = quoted(groupTable(entity, attribute));
            // Values A, B, A and NULL in four rows make two groups. Rows one and three then get
            // the same group rowid, and row four gets NULL because the lookup below finds nothing.
            statements.push_back("INSERT INTO " + groups + " (\"value\") SELECT DISTINCT " + old + " FROM " +
                                 previous + " WHERE " + old + " IS NOT NULL");
            values += ", (SELECT " + groups + ".rowid FROM " + groups + " WHERE " + groups +
                      ".\"value\" = " + old + ")";
        } else {
            values += ", " + old;
        }
    }
    // The rowid is copied explicitly so that each row keeps its number. The values string starts
    // with a comma and so follows it directly.
    statements.push_back("INSERT INTO " + quoted(entity.name) + " (rowid, " + columnList(entity) +
                         ") SELECT " + previous + ".rowid" + values + " FROM " + previous);
    // Renaming leaves the old indexes, under their old names, on the previous table. Dropping it
    // frees those names, so the new indexes can be created only after this.
    statements.push_back("DROP TABLE " + previous);
    append(statements, createIndexes(entity));
    return statements;
}

// Column 0 is the rowid, then come the attribute values in schema order, then the group rowids of
// the grouped attributes. With attributes a, b and c where b is grouped, the columns are rowid, a,
// b, c, and b's group at index 4.
std::string selectRows(const EntitySchema& entity, const std::vector<std::size_t>& equalityAttributes) {
    std::string sql = "SELECT " + quoted(entity.name) + ".rowid";
    for (const auto& attribute : entity.attributes)
        sql += ", " + valueOf(entity, attribute);
    for (const auto& attribute : entity.attributes)
        if (attribute.isGrouped)
            sql += ", " + column(entity, attribute);
    sql += " FROM " + quoted(entity.name);
    // IS lets a bound NULL match an absent value, which = would not. Parameters follow the order
    // of equalityAttributes, whose entries are unchecked positions in entity.attributes.
    for (std::size_t i = 0; i < equalityAttributes.size(); ++i)
        sql += (i ? " AND " : " WHERE ") + valueOf(entity, entity.attributes[equalityAttributes[i]]) +
               " IS ?" + std::to_string(i + 1);
    return sql + " ORDER BY " + quoted(entity.name) + ".rowid";
}

// A row that breaks a UNIQUE or NOT NULL rule is skipped without an error, and the connection's
// last insert rowid then stays that of an earlier insert.
std::string insertRow(const EntitySchema& entity) {
    return "INSERT OR IGNORE" + insertion(entity);
}

std::string replaceRow(const EntitySchema& entity) {
    std::string sql = "INSERT" + insertion(entity);
    // Only the first unique attribute decides which row is replaced; a clash on another one still
    // fails the statement. Without a unique attribute this is a plain insert.
    const auto unique = std::find_if(entity.attributes.begin(), entity.attributes.end(),
                                     [](const AttributeSchema& attribute) { return attribute.isUnique; });
    if (unique != entity.attributes.end()) {
        sql += " ON CONFLICT (" + quoted(unique->name) + ") DO UPDATE SET ";
        for (std::size_t i = 0; i < entity.attributes.size(); ++i)
            sql += (i ? ", " : "") + quoted(entity.attributes[i].name) + " = excluded." +
                   quoted(entity.attributes[i].name);
    }
    // A replaced row keeps its rowid, and an update does not set the last insert rowid, so the
    // statement returns the number itself in both cases.
    return sql + " RETURNING rowid";
}

// The rowid is the last parameter: two attributes take ?1 and ?2, and the rowid ?3. The list must
// not be empty, as SET needs at least one column.
std::string updateRow(const EntitySchema& entity, const std::vector<std::size_t>& attributes) {
    std::string sql = "UPDATE " + quoted(entity.name) + " SET ";
    for (std::size_t i = 0; i < attributes.size(); ++i)
        sql +=
            (i ? ", " : "") + quoted(entity.attributes[attributes[i]].name) + " = ?" + std::to_string(i + 1);
    return sql + " WHERE rowid = ?" + std::to_string(attributes.size() + 1);
}

// Both ends are included, and every row that exists between them gets the same value, so the range
// must hold no row that should keep its own.
std::string updateRowRange(const EntitySchema& entity, std::size_t attribute) {
    return "UPDATE " + quoted(entity.name) + " SET " + quoted(entity.attributes[attribute].name) +
           " = ?1 WHERE rowid BETWEEN ?2 AND ?3";
}

std::string deleteRow(const EntitySchema& entity) {
    return "DELETE FROM " + quoted(entity.name) + " WHERE rowid = ?1";
}

// NULL equals nothing in SQL, so an absent value finds no group; its column holds NULL instead.
std::string findGroup(const EntitySchema& entity, std::size_t attribute) {
    return "SELECT rowid FROM " + quoted(groupTable(entity, entity.attributes[attribute])) +
           " WHERE \"value\" = ?1 LIMIT 1";
}

std::string insertGroup(const EntitySchema& entity, std::size_t attribute) {
    return "INSERT INTO " + quoted(groupTable(entity, entity.attributes[attribute])) +
           " (\"value\") VALUES (?1)";
}

// Changes the value for all rows that point at the group at once, without touching the rows.
std::string moveGroup(const EntitySchema& entity, std::size_t attribute) {
    return "UPDATE " + quoted(groupTable(entity, entity.attributes[attribute])) +
           " SET \"value\" = ?1 WHERE rowid = ?2";
}

// Run this after the rows have been written: a group just added that no row points at yet would be
// deleted too. The index on the grouped column spares a scan of the entity's table for each group.
std::string dropUnusedGroups(const EntitySchema& entity, std::size_t attribute) {
    const auto& grouped = entity.attributes[attribute];
    const std::string groups = quoted(groupTable(entity, grouped));
    return "DELETE FROM " + groups + " WHERE NOT EXISTS (SELECT 1 FROM " + quoted(entity.name) + " WHERE " +
           column(entity, grouped) + " = " + groups + ".rowid)";
}

} // namespace platform::persistence::StoreSql
