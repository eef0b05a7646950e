#pragma once

#include "Platform/Foundation/Json.h"
#include "Tandri/Model/RawValueTable.h"

#include <string>

namespace tandri {

// JSON form of a stored enumeration: the bare case name; a text that names no
// case is a data error.
template <class E, class BasicJson> void encodeRawValue(BasicJson& json, E value) {
    json = std::string(rawValue(value));
}

template <class E, class BasicJson> void decodeRawValue(const BasicJson& json, E& value) {
    const std::string typeName(RawValueTable<E>::typeName);
    if (!json.is_string())
        throw platform::json::JsonDecodingError(typeName + ": expected a text, found " + json.type_name());
    const auto& text = json.template get_ref<const std::string&>();
    const auto parsed = fromRawValue<E>(text);
    if (!parsed)
        throw platform::json::JsonDecodingError(typeName + ": \"" + text + "\" names no case");
    value = *parsed;
}

} // namespace tandri
