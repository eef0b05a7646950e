/*
 * Carries whole objects to and from value lists by running an entity's per-field accessors in
 * order, so position i means the same attribute throughout.
 */
#include "Platform/Persistence/EntitySchema.h"

#include <algorithm>

namespace platform::persistence {

std::optional<std::size_t> EntitySchema::attributeIndexOfMember(const std::any& member) const {
    for (std::size_t i = 0; i < access.size(); ++i)
        if (access[i].isMember(member))
            return i;
    return std::nullopt;
}

bool EntitySchema::hasGroupedAttributes() const {
    return std::any_of(attributes.begin(), attributes.end(),
                       [](const AttributeSchema& attribute) { return attribute.isGrouped; });
}

std::vector<AttributeValue> EntitySchema::read(const void* object) const {
    std::vector<AttributeValue> values;
    values.reserve(access.size());
    for (const auto& field : access)
        values.push_back(field.read(object));
    return values;
}

void EntitySchema::write(void* object, const std::vector<AttributeValue>& values) const {
    // The shorter list ends the loop, so fields beyond it stay as they were. Each value is copied
    // because accessors take an rvalue.
    for (std::size_t i = 0; i < access.size() && i < values.size(); ++i)
        access[i].write(object, AttributeValue(values[i]));
}

} // namespace platform::persistence
