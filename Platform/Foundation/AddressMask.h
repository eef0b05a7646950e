#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A few addresses as bits of a 4,096-bit mask: an address not among them
// mostly finds its bit clear, which tells it apart in a few instructions
// before any search of those few.
class AddressMask {
public:
    void add(const void* address) {
        words_[bitOf(address) / 64] |= std::uint64_t{1} << (bitOf(address) % 64);
    }
    // False only for an address never added.
    bool mayHold(const void* address) const {
        return words_[bitOf(address) / 64] >> (bitOf(address) % 64) & 1;
    }

private:
    static constexpr int bitsLog2 = 12;
    static constexpr std::size_t bits = std::size_t{1} << bitsLog2;
    // A multiplying hash spreads addresses that share their low bits, as heap objects of one size do.
    static std::size_t bitOf(const void* address) {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(address) * 0x9E3779B97F4A7C15u) >>
                                        (64 - bitsLog2));
    }

    std::uint64_t words_[bits / 64] = {};
};

} // namespace platform
