#pragma once

#include <cstddef>
#include <limits>

namespace tandri {

// Where one of two lists has no place to pair with the other's.
inline constexpr std::size_t noPlace = std::numeric_limits<std::size_t>::max();

// Walks a list as it was and as it is now, both mostly the same things in
// the same order, pairing the places that hold the same thing: visit(now,
// before) for each pair, visit(now, noPlace) for a place only the new list
// has and visit(noPlace, before) for one only the old list had, in the new
// list's order. A thing the other list holds a few places further on passes
// over the places before it; else both places count as changed. The walk
// stops when visit answers false, and answers whether it went to the end.
template <class Same, class Visit>
bool walkInStep(std::size_t nowSize, std::size_t beforeSize, Same same, Visit visit) {
    constexpr std::size_t lookAhead = 8;
    std::size_t now = 0, before = 0;
    while (now < nowSize && before < beforeSize) {
        if (same(now, before)) {
            if (!visit(now++, before++))
                return false;
            continue;
        }
        std::size_t skipBefore = 0, skipNow = 0;
        for (std::size_t ahead = 1; ahead <= lookAhead && !skipBefore && !skipNow; ++ahead) {
            if (before + ahead < beforeSize && same(now, before + ahead))
                skipBefore = ahead;
            else if (now + ahead < nowSize && same(now + ahead, before))
                skipNow = ahead;
        }
        for (; skipBefore; --skipBefore)
            if (!visit(noPlace, before++))
                return false;
        for (; skipNow; --skipNow)
            if (!visit(now++, noPlace))
                return false;
        if (now < nowSize && before < beforeSize && !same(now, before) &&
            (!visit(noPlace, before++) || !visit(now++, noPlace)))
            return false;
    }
    for (; before < beforeSize; ++before)
        if (!visit(noPlace, before))
            return false;
    for (; now < nowSize; ++now)
        if (!visit(now, noPlace))
            return false;
    return true;
}

} // namespace tandri
