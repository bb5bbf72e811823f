// Value slots for the tests, written byte by byte, little-endian, without the converters
// under test.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace slots {

using slot = std::array<uint8_t, 8>;

inline slot i16(int16_t v) {
    slot s{};
    s[0] = static_cast<uint8_t>(v);
    s[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    return s;
}
inline slot i32(int32_t v) {
    slot s{};
    for (std::size_t i = 0; i < 4; ++i)
        s[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    return s;
}
inline slot dbl(double d) {
    slot s{};
    const auto bits = std::bit_cast<uint64_t>(d);
    for (std::size_t i = 0; i < 8; ++i)
        s[i] = static_cast<uint8_t>(bits >> (8 * i));
    return s;
}

} // namespace slots
