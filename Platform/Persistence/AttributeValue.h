#pragma once

#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform::persistence {

enum class AttributeType { text, date, boolean };

// One stored field value; monostate is an absent optional value.
using AttributeValue = std::variant<std::monostate, std::string, Date, bool>;

// A field value as it sits in its field, without a copy of its text.
using AttributeView = std::variant<std::monostate, std::string_view, Date, bool>;
AttributeView viewOf(const AttributeValue& value);

// How a C++ field type is stored: text, date or Boolean, optional or not.
template <class V> struct AttributeCoding;

template <class V, AttributeType storedType> struct ScalarAttributeCoding {
    static constexpr AttributeType type = storedType;
    static AttributeValue encode(const V& value) { return value; }
    static AttributeView view(const V& value) { return value; }
    // Whether the stored value is this one, as encode(value) == stored tells, without a copy.
    static bool holds(const V& value, const AttributeValue& stored) {
        const auto* held = std::get_if<V>(&stored);
        return held && *held == value;
    }
    // A missing value (never stored for a required field) reads as the type's zero.
    static V decode(AttributeValue&& value) {
        auto* stored = std::get_if<V>(&value);
        return stored ? std::move(*stored) : V{};
    }
};

template <> struct AttributeCoding<std::string> : ScalarAttributeCoding<std::string, AttributeType::text> {};
template <> struct AttributeCoding<Date> : ScalarAttributeCoding<Date, AttributeType::date> {};
template <> struct AttributeCoding<bool> : ScalarAttributeCoding<bool, AttributeType::boolean> {};

template <class V> struct AttributeCoding<std::optional<V>> {
    static constexpr AttributeType type = AttributeCoding<V>::type;
    static AttributeValue encode(const std::optional<V>& value) {
        return value ? AttributeCoding<V>::encode(*value) : AttributeValue();
    }
    static AttributeView view(const std::optional<V>& value) {
        return value ? AttributeCoding<V>::view(*value) : AttributeView();
    }
    static bool holds(const std::optional<V>& value, const AttributeValue& stored) {
        return value ? AttributeCoding<V>::holds(*value, stored)
                     : std::holds_alternative<std::monostate>(stored);
    }
    static std::optional<V> decode(AttributeValue&& value) {
        if (std::holds_alternative<std::monostate>(value))
            return std::nullopt;
        return AttributeCoding<V>::decode(std::move(value));
    }
};

template <class V> constexpr bool isOptionalAttribute = false;
template <class V> constexpr bool isOptionalAttribute<std::optional<V>> = true;

// Sort order of field values, <0, 0 or >0: absent first, texts in text order
// (scalar values of the canonical composition), dates by time with NaN first,
// false first.
int compareFieldValues(const std::string& a, const std::string& b);
int compareFieldValues(Date a, Date b);
int compareFieldValues(bool a, bool b);
template <class V> int compareFieldValues(const std::optional<V>& a, const std::optional<V>& b) {
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    return compareFieldValues(*a, *b);
}

} // namespace platform::persistence
