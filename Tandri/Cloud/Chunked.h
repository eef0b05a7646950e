#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace tandri {

// Consecutive slices of at most `size` elements in input order; only the last may be shorter.
template <class T> std::vector<std::vector<T>> chunked(const std::vector<T>& elements, std::size_t size) {
    if (size == 0)
        throw std::invalid_argument("chunked needs a positive size");
    std::vector<std::vector<T>> chunks;
    for (std::size_t start = 0; start < elements.size(); start += size) {
        const std::size_t end = std::min(elements.size(), start + size);
        chunks.emplace_back(elements.begin() + start, elements.begin() + end);
    }
    return chunks;
}

} // namespace tandri
