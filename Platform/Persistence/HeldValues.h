#pragma once

#include "Platform/Foundation/Date.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::persistence {

// Whether two field values are the same down to the bit: -0 is not 0, nor
// one NaN another of a different payload, so that one stands in for the
// other only where nobody could tell.
inline bool isSameExactly(const std::string& a, const std::string& b) {
    return a == b;
}
inline bool isSameExactly(bool a, bool b) {
    return a == b;
}
inline bool isSameExactly(Date a, Date b) {
    return std::bit_cast<std::uint64_t>(a.secondsSinceReferenceDate) ==
           std::bit_cast<std::uint64_t>(b.secondsSinceReferenceDate);
}
template <class V> bool isSameExactly(const std::optional<V>& a, const std::optional<V>& b) {
    return a.has_value() == b.has_value() && (!a || isSameExactly(*a, *b));
}

// The values a setting took from its objects, in order, for a failed save to
// give back. Mostly every object held the same one (the last upload time of a
// stamp), so that one stands for all; the list of each is made only at the
// first object that held another.
template <class V> class HeldValues {
public:
    explicit HeldValues(std::size_t room) : room_(room) {}

    void hold(V value) {
        if (count_++ == 0) {
            first_ = std::move(value);
        } else if (!each_.empty()) {
            each_.push_back(std::move(value));
        } else if (!isSameExactly(value, first_)) {
            each_.reserve(room_);
            each_.assign(count_ - 1, first_);
            each_.push_back(std::move(value));
        }
    }

    // The last value held and not given back yet.
    V giveBack() {
        --count_;
        if (each_.empty())
            return count_ == 0 ? std::move(first_) : first_;
        V value = std::move(each_.back());
        each_.pop_back();
        return value;
    }

private:
    std::size_t room_;
    std::size_t count_ = 0;
    V first_{};
    std::vector<V> each_;
};

} // namespace platform::persistence
