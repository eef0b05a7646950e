/*
 * Checks a schema once, on construction, so that its names can later be put into SQL between
 * quotes without escaping. The constructor validates each entity by itself, then rejects an entity
 * name or C++ type that occurs twice. A failure throws invalidSchema, so no Schema with broken
 * rules comes to exist.
 */
#include "Platform/Persistence/Schema.h"

#include "Platform/Persistence/PersistenceError.h"
#include "Platform/Persistence/StoreSql.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace platform::persistence {

namespace {

// Names become table and column names, so only plain identifiers are admitted.
bool isPlainIdentifier(const std::string& name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    // SQLite keeps this prefix for its own tables. Searching from position 0 can match only at the
    // start, so "my_sqlite_x" passes and "sqlite_x" does not.
    return name.rfind("sqlite_", 0) != 0;
}

void validate(const EntitySchema& entity) {
    if (!isPlainIdentifier(entity.name) || entity.name == StoreSql::metadataTable)
        throw PersistenceError(PersistenceErrorCode::invalidSchema, "Entity name \"" + entity.name + "\".");
    std::set<std::string> names;
    for (const auto& attribute : entity.attributes) {
        // A column called rowid would hide SQLite's own row key, which the store's statements read
        // and write by that name.
        if (!isPlainIdentifier(attribute.name) || !names.insert(attribute.name).second ||
            attribute.name == "rowid")
            throw PersistenceError(PersistenceErrorCode::invalidSchema,
                                   "Attribute \"" + attribute.name + "\" of " + entity.name + ".");
        // The column of a grouped attribute holds the rowid of a shared value, so UNIQUE would
        // forbid the sharing and a default of 0 or 1 would be taken for a group's rowid.
        if (attribute.isGrouped && (attribute.isUnique || attribute.defaultValue))
            throw PersistenceError(PersistenceErrorCode::invalidSchema,
                                   "A grouped attribute is neither unique nor defaulted: " + entity.name +
                                       "." + attribute.name + ".");
        // The SQL for a default is made with std::get<bool>, which throws on any other
        // alternative.
        if (attribute.defaultValue && !std::holds_alternative<bool>(*attribute.defaultValue))
            throw PersistenceError(PersistenceErrorCode::invalidSchema,
                                   "Only Boolean defaults: " + entity.name + "." + attribute.name + ".");
    }
}

} // namespace

std::string SchemaVersion::text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

Schema::Schema(SchemaVersion version, std::vector<EntitySchema> entities)
    : version_(version), entities_(std::move(entities)) {
    std::set<std::string> names;
    std::set<std::type_index> types;
    for (const auto& entity : entities_) {
        validate(entity);
        if (!names.insert(entity.name).second || !types.insert(entity.type).second)
            throw PersistenceError(PersistenceErrorCode::invalidSchema, "Entity " + entity.name + " twice.");
    }
}

bool Schema::hasGroupedAttributes() const {
    return std::any_of(entities_.begin(), entities_.end(),
                       [](const EntitySchema& entity) { return entity.hasGroupedAttributes(); });
}

// The copy passes through the validating constructor again; clearing isGrouped only lifts a
// restriction, so a valid schema stays valid.
Schema Schema::ungrouped() const {
    std::vector<EntitySchema> entities = entities_;
    for (auto& entity : entities)
        for (auto& attribute : entity.attributes)
            attribute.isGrouped = false;
    return Schema(version_, std::move(entities));
}

// The reference points into this Schema and must not outlive it.
const EntitySchema& Schema::entity(std::type_index type) const {
    for (const auto& entity : entities_)
        if (entity.type == type)
            return entity;
    throw PersistenceError(PersistenceErrorCode::invalidSchema,
                           std::string("No entity for ") + type.name() + ".");
}

} // namespace platform::persistence
