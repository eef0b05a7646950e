#pragma once

#include "Platform/Persistence/EntitySchema.h"

#include <string>
#include <typeindex>
#include <vector>

namespace platform::persistence {

struct SchemaVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    std::string text() const; // "1.0.0"
    bool operator==(const SchemaVersion&) const = default;
};

// The stored types of one store, in order, under one version.
class Schema {
public:
    Schema(SchemaVersion version,
           std::vector<EntitySchema> entities); // throws PersistenceError(invalidSchema)

    const SchemaVersion& version() const { return version_; }
    const std::vector<EntitySchema>& entities() const { return entities_; }
    bool hasGroupedAttributes() const;
    // The same schema with every value kept in its row, as stores were laid
    // out before attributes were grouped.
    Schema ungrouped() const;
    // The entity of a model type; throws PersistenceError when the type is not in the schema.
    const EntitySchema& entity(std::type_index type) const;

private:
    SchemaVersion version_;
    std::vector<EntitySchema> entities_;
};

} // namespace platform::persistence
