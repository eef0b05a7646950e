#pragma once

#include "Platform/Persistence/AttributeValue.h"
#include "Platform/Persistence/ModelState.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <typeindex>
#include <utility>
#include <vector>

namespace platform::persistence {

struct AttributeSchema {
    std::string name;
    AttributeType type = AttributeType::text;
    bool isOptional = false;
    bool isUnique = false;
    // Looked up by value, so the store keeps an index of it (unique ones have theirs).
    bool isIndexed = false;
    std::optional<AttributeValue> defaultValue;
    // Set for many rows at once: the store keeps each value once, in a row
    // of a table of its own that rows point at, so that a setting moving every
    // row of a value to another rewrites that one row.
    bool isGrouped = false;

    bool operator==(const AttributeSchema&) const = default;
};

// How a context reaches one field of an object it knows only by address.
struct AttributeAccess {
    std::function<AttributeValue(const void*)> read;
    std::function<AttributeView(const void*)> view; // valid while the field is unchanged
    std::function<void(void*, AttributeValue&&)> write;
    std::function<bool(const std::any& member)> isMember;
};

// One stored type: its name (the table), its fields in order, and how to make,
// read and write its objects.
struct EntitySchema {
    std::string name;
    std::type_index type = typeid(void);
    std::vector<AttributeSchema> attributes;
    std::vector<AttributeAccess> access; // one per attribute, same order
    std::function<std::shared_ptr<void>()> makeObject;
    std::function<ModelState&(void*)> stateOf;
    // Whether the object's fields still equal these values, one per attribute
    // in order. One call compares every field in place, so a context can check
    // each object it tracks at every save without copying any.
    std::function<bool(const void* object, const std::vector<AttributeValue>& values)> holds;

    std::optional<std::size_t> attributeIndexOfMember(const std::any& member) const;
    bool hasGroupedAttributes() const;
    std::vector<AttributeValue> read(const void* object) const;
    void write(void* object, const std::vector<AttributeValue>& values) const;
};

// A field of model type T held in member V T::*, as the schema lists it.
template <class T, class V> struct Attribute {
    AttributeSchema schema;
    V T::*member;

    Attribute defaultingTo(V value) && {
        schema.defaultValue = AttributeCoding<V>::encode(value);
        return std::move(*this);
    }
    Attribute indexed() && {
        schema.isIndexed = true;
        return std::move(*this);
    }
    Attribute grouped() && {
        schema.isGrouped = true;
        return std::move(*this);
    }
};

enum class Uniqueness { none, unique };

template <class T, class V>
Attribute<T, V> attribute(std::string name, V T::*member, Uniqueness uniqueness = Uniqueness::none) {
    return {AttributeSchema{std::move(name), AttributeCoding<V>::type, isOptionalAttribute<V>,
                            uniqueness == Uniqueness::unique, false, std::nullopt, false},
            member};
}

// A model type: a default-constructible class with public fields and a
// `ModelState modelState` member.
template <class T, class... V> EntitySchema entity(std::string name, Attribute<T, V>... attributes) {
    EntitySchema schema;
    schema.name = std::move(name);
    schema.type = typeid(T);
    schema.makeObject = [] { return std::static_pointer_cast<void>(std::make_shared<T>()); };
    schema.stateOf = [](void* object) -> ModelState& { return static_cast<T*>(object)->modelState; };
    schema.holds = [members = std::tuple{attributes.member...}](const void* object,
                                                                const std::vector<AttributeValue>& values) {
        const T& typed = *static_cast<const T*>(object);
        return std::apply(
            [&](auto... member) {
                std::size_t i = 0;
                return (AttributeCoding<V>::holds(typed.*member, values[i++]) && ...);
            },
            members);
    };
    auto add = [&schema](auto attribute) {
        using Value = std::remove_reference_t<decltype(std::declval<T&>().*attribute.member)>;
        const auto member = attribute.member;
        schema.attributes.push_back(attribute.schema);
        schema.access.push_back(AttributeAccess{
            [member](const void* object) {
                return AttributeCoding<Value>::encode(static_cast<const T*>(object)->*member);
            },
            [member](const void* object) {
                return AttributeCoding<Value>::view(static_cast<const T*>(object)->*member);
            },
            [member](void* object, AttributeValue&& value) {
                static_cast<T*>(object)->*member = AttributeCoding<Value>::decode(std::move(value));
            },
            [member](const std::any& candidate) {
                const auto* other = std::any_cast<Value T::*>(&candidate);
                return other && *other == member;
            }});
    };
    (add(std::move(attributes)), ...);
    return schema;
}

} // namespace platform::persistence
