#pragma once

#include <optional>
#include <string>
#include <variant>

#include "Platform/Foundation/Date.h"

namespace platform::persistence {

enum class AttributeType { text, date, boolean };

// One stored field value; monostate is an absent optional value.
using AttributeValue = std::variant<std::monostate, std::string, Date, bool>;

// How a C++ field type is stored: text, date or Boolean, optional or not.
template <class V>
struct AttributeCoding;

template <>
struct AttributeCoding<std::string> {
    static constexpr AttributeType type = AttributeType::text;
    static AttributeValue encode(const std::string& value) { return value; }
    static std::string decode(AttributeValue&& value) {
        auto* text = std::get_if<std::string>(&value);
        return text ? std::move(*text) : std::string();
    }
};

template <>
struct AttributeCoding<Date> {
    static constexpr AttributeType type = AttributeType::date;
    static AttributeValue encode(Date value) { return value; }
    static Date decode(AttributeValue&& value) {
        auto* date = std::get_if<Date>(&value);
        return date ? *date : Date{};
    }
};

template <>
struct AttributeCoding<bool> {
    static constexpr AttributeType type = AttributeType::boolean;
    static AttributeValue encode(bool value) { return value; }
    static bool decode(AttributeValue&& value) {
        auto* flag = std::get_if<bool>(&value);
        return flag && *flag;
    }
};

template <class V>
struct AttributeCoding<std::optional<V>> {
    static constexpr AttributeType type = AttributeCoding<V>::type;
    static AttributeValue encode(const std::optional<V>& value) {
        return value ? AttributeCoding<V>::encode(*value) : AttributeValue();
    }
    static std::optional<V> decode(AttributeValue&& value) {
        if (std::holds_alternative<std::monostate>(value))
            return std::nullopt;
        return AttributeCoding<V>::decode(std::move(value));
    }
};

template <class V>
constexpr bool isOptionalAttribute = false;
template <class V>
constexpr bool isOptionalAttribute<std::optional<V>> = true;

// Sort order of field values, <0, 0 or >0: absent first, texts in text order
// (scalar values of the canonical composition), dates by time with NaN first,
// false first.
int compareFieldValues(const std::string& a, const std::string& b);
int compareFieldValues(Date a, Date b);
int compareFieldValues(bool a, bool b);
template <class V>
int compareFieldValues(const std::optional<V>& a, const std::optional<V>& b) {
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    return compareFieldValues(*a, *b);
}

} // namespace platform::persistence
