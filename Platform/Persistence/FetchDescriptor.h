#pragma once

#include "Platform/Persistence/AttributeValue.h"

#include <any>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace platform::persistence {

enum class SortOrder { forward, reverse };

// What to fetch of model type T: field equalities (answered by the store's
// query, and checked again on objects changed in memory), further predicates,
// and sort keys. Without sort keys, objects come in store order: stored rows
// in the order they were first saved, then pending inserts in insertion order.
template <class T> class FetchDescriptor {
public:
    struct Equality {
        std::any member;
        AttributeValue value;
        std::function<bool(const T&)> holds;
    };

    FetchDescriptor() = default;

    template <class V> FetchDescriptor& whereEqual(V T::*member, std::type_identity_t<V> value) {
        AttributeValue stored = AttributeCoding<V>::encode(value);
        shape_ += '=' + memberText(member);
        equalities_.push_back(
            Equality{member, std::move(stored), [member, value = std::move(value)](const T& object) {
                         return object.*member == value;
                     }});
        return *this;
    }

    FetchDescriptor& where(std::function<bool(const T&)> predicate) {
        predicates_.push_back(std::move(predicate));
        hasPredicates_ = true;
        return *this;
    }

    // Sort keys apply in the order given; ties (canonically equal texts
    // included) keep store order.
    template <class V> FetchDescriptor& sortBy(V T::*member, SortOrder order = SortOrder::forward) {
        shape_ += (order == SortOrder::forward ? '<' : '>') + memberText(member);
        comparators_.push_back([member, order](const T& a, const T& b) {
            const int result = compareFieldValues(a.*member, b.*member);
            return order == SortOrder::forward ? result : -result;
        });
        return *this;
    }

    FetchDescriptor& limit(std::size_t count) {
        fetchLimit_ = count;
        shape_ += '#' + std::to_string(count);
        return *this;
    }

    const std::vector<Equality>& equalities() const { return equalities_; }
    bool matches(const T& object) const {
        for (const auto& equality : equalities_)
            if (!equality.holds(object))
                return false;
        for (const auto& predicate : predicates_)
            if (!predicate(object))
                return false;
        return true;
    }
    // <0 when a sorts before b.
    int compare(const T& a, const T& b) const {
        for (const auto& comparator : comparators_)
            if (const int result = comparator(a, b))
                return result;
        return 0;
    }
    bool isSorted() const { return !comparators_.empty(); }
    const std::optional<std::size_t>& fetchLimit() const { return fetchLimit_; }
    // The fields it matches, sorts by and the limit, as text, equality values
    // aside: two descriptors built alike have the same shape and find the same
    // objects when their equality values agree. Predicates are closures no
    // shape can tell apart, so a descriptor with one is never alike another.
    const std::string& shape() const { return shape_; }
    bool hasPredicates() const { return hasPredicates_; }

private:
    template <class V> static std::string memberText(V T::*member) {
        std::string bytes(sizeof member, '\0');
        std::memcpy(bytes.data(), &member, sizeof member);
        return typeid(V).name() + (':' + bytes);
    }

    std::vector<Equality> equalities_;
    std::vector<std::function<bool(const T&)>> predicates_;
    std::vector<std::function<int(const T&, const T&)>> comparators_;
    std::optional<std::size_t> fetchLimit_;
    std::string shape_;
    bool hasPredicates_ = false;
};

} // namespace platform::persistence
