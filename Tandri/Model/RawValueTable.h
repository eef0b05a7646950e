#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tandri {

// An enumeration stored by its case names. Each enumeration specialises
// RawValueTable<E> with `cases`: every case with its name, in declared order.
template <class E> struct RawValueTable;

template <class E> constexpr std::string_view rawValue(E value) {
    for (const auto& [element, name] : RawValueTable<E>::cases)
        if (element == value)
            return name;
    return {};
}

template <class E> constexpr auto allCases() {
    constexpr auto& table = RawValueTable<E>::cases;
    std::array<E, table.size()> elements{};
    for (std::size_t i = 0; i < table.size(); ++i)
        elements[i] = table[i].first;
    return elements;
}

// Exact, case-sensitive match of a case name; anything else names no case.
template <class E> constexpr std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [element, name] : RawValueTable<E>::cases)
        if (name == text)
            return element;
    return std::nullopt;
}

} // namespace tandri
