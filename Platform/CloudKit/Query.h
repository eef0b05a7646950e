#pragma once

#include "Platform/CloudKit/Record.h"
#include "Platform/Foundation/Data.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cloudkit {

// A condition on one text field: "==", "!=" or "IN"; a record whose field is
// missing or holds another kind matches none of them. `all` matches every record.
struct QueryPredicate {
    enum class Comparison { all, equals, notEquals, in };

    Comparison comparison = Comparison::all;
    std::string key;
    std::vector<std::string> values;

    static QueryPredicate matchingAll() { return {}; }
    static QueryPredicate equals(std::string key, std::string value) {
        return {Comparison::equals, std::move(key), {std::move(value)}};
    }
    static QueryPredicate notEquals(std::string key, std::string value) {
        return {Comparison::notEquals, std::move(key), {std::move(value)}};
    }
    static QueryPredicate in(std::string key, std::vector<std::string> values) {
        return {Comparison::in, std::move(key), std::move(values)};
    }

    bool matches(const Record& record) const;
    // The same test on the field's text alone; absent when the field is missing or not a text.
    bool matchesText(std::optional<std::string_view> value) const;

    bool operator==(const QueryPredicate&) const = default;
};

struct Query {
    std::string recordType;
    QueryPredicate predicate;

    bool operator==(const Query&) const = default;
};

// Where a query's next page begins. Opaque.
struct QueryCursor {
    Data bytes;

    bool operator==(const QueryCursor&) const = default;
};

} // namespace platform::cloudkit
