#include "Platform/Persistence/StoreSql.h"

#include <algorithm>

namespace platform::persistence::StoreSql {

namespace {

const char* columnType(AttributeType type) {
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

// " INTO table (columns) VALUES (?1, ...)", after the verb.
std::string insertion(const EntitySchema& entity) {
    std::string parameters;
    for (std::size_t i = 0; i < entity.attributes.size(); ++i)
        parameters += (i ? ", ?" : "?") + std::to_string(i + 1);
    return " INTO " + quoted(entity.name) + " (" + columnList(entity) + ") VALUES (" + parameters + ")";
}

} // namespace

std::string quoted(const std::string& identifier) {
    return "\"" + identifier + "\"";
}

std::vector<std::string> createStatements(const Schema& schema) {
    std::vector<std::string> statements;
    for (const auto& entity : schema.entities()) {
        std::string sql = "CREATE TABLE " + quoted(entity.name) + " (";
        for (std::size_t i = 0; i < entity.attributes.size(); ++i) {
            const auto& attribute = entity.attributes[i];
            sql += (i ? ", " : "") + quoted(attribute.name) + " " + columnType(attribute.type);
            if (!attribute.isOptional)
                sql += " NOT NULL";
            if (attribute.isUnique)
                sql += " UNIQUE";
            if (attribute.defaultValue)
                sql += defaultClause(*attribute.defaultValue);
        }
        statements.push_back(sql + ")");
        for (const auto& attribute : entity.attributes)
            if (attribute.isIndexed)
                // The dot keeps index names apart from every table name, which are plain identifiers.
                statements.push_back("CREATE INDEX " + quoted(entity.name + "." + attribute.name) + " ON " +
                                     quoted(entity.name) + " (" + quoted(attribute.name) + ")");
    }
    statements.push_back(std::string("CREATE TABLE ") + quoted(metadataTable) +
                         " (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" TEXT NOT NULL)");
    return statements;
}

std::string selectRows(const EntitySchema& entity, const std::vector<std::size_t>& equalityAttributes) {
    std::string sql = "SELECT rowid, " + columnList(entity) + " FROM " + quoted(entity.name);
    for (std::size_t i = 0; i < equalityAttributes.size(); ++i)
        sql += (i ? " AND " : " WHERE ") + quoted(entity.attributes[equalityAttributes[i]].name) + " IS ?" +
               std::to_string(i + 1);
    return sql + " ORDER BY rowid";
}

std::string insertRow(const EntitySchema& entity) {
    return "INSERT OR IGNORE" + insertion(entity);
}

std::string replaceRow(const EntitySchema& entity) {
    std::string sql = "INSERT" + insertion(entity);
    const auto unique = std::find_if(entity.attributes.begin(), entity.attributes.end(),
                                     [](const AttributeSchema& attribute) { return attribute.isUnique; });
    if (unique != entity.attributes.end()) {
        sql += " ON CONFLICT (" + quoted(unique->name) + ") DO UPDATE SET ";
        for (std::size_t i = 0; i < entity.attributes.size(); ++i)
            sql += (i ? ", " : "") + quoted(entity.attributes[i].name) + " = excluded." +
                   quoted(entity.attributes[i].name);
    }
    return sql + " RETURNING rowid";
}

std::string updateRow(const EntitySchema& entity, const std::vector<std::size_t>& attributes) {
    std::string sql = "UPDATE " + quoted(entity.name) + " SET ";
    for (std::size_t i = 0; i < attributes.size(); ++i)
        sql +=
            (i ? ", " : "") + quoted(entity.attributes[attributes[i]].name) + " = ?" + std::to_string(i + 1);
    return sql + " WHERE rowid = ?" + std::to_string(attributes.size() + 1);
}

std::string updateRowRange(const EntitySchema& entity, std::size_t attribute) {
    return "UPDATE " + quoted(entity.name) + " SET " + quoted(entity.attributes[attribute].name) +
           " = ?1 WHERE rowid BETWEEN ?2 AND ?3";
}

std::string deleteRow(const EntitySchema& entity) {
    return "DELETE FROM " + quoted(entity.name) + " WHERE rowid = ?1";
}

} // namespace platform::persistence::StoreSql
