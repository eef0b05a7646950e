#include "Platform/CloudKit/Postgres/PostgresBinaryArray.h"

#include <stdexcept>

namespace platform::cloudkit {

namespace {
// The header's words: dimensions, whether any element is null, the element's type.
constexpr std::size_t flagsOffset = 4;
constexpr std::uint32_t nullLength = 0xffffffff;
} // namespace

PostgresBinaryArray::PostgresBinaryArray(Element element, std::size_t count) : count_(count) {
    // No dimension at all for no element: the database's own form of an empty array.
    put(count == 0 ? 0 : 1);
    put(0);
    put(static_cast<std::uint32_t>(element));
    if (count != 0) {
        put(static_cast<std::uint32_t>(count));
        put(1); // the first index
    }
}

void PostgresBinaryArray::put(std::uint32_t value) {
    // Network byte order, as every number of the binary form.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes_ += static_cast<char>((value >> shift) & 0xff);
}

void PostgresBinaryArray::add(const void* bytes, std::size_t size) {
    put(static_cast<std::uint32_t>(size));
    bytes_.append(static_cast<const char*>(bytes), size);
    ++added_;
}

void PostgresBinaryArray::add(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    put(8);
    put(static_cast<std::uint32_t>(bits >> 32));
    put(static_cast<std::uint32_t>(bits));
    ++added_;
}

void PostgresBinaryArray::add(bool value) {
    put(1);
    bytes_ += value ? '\1' : '\0';
    ++added_;
}

void PostgresBinaryArray::addNull() {
    put(nullLength);
    bytes_[flagsOffset + 3] = 1;
    ++added_;
}

pqxx::binarystring PostgresBinaryArray::parameter() const {
    if (added_ != count_)
        throw std::logic_error("an array parameter holds " + std::to_string(added_) + " of its " +
                               std::to_string(count_) + " elements");
    return pqxx::binarystring(bytes_.data(), bytes_.size());
}

} // namespace platform::cloudkit
