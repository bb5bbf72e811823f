// The fingerprints by which getrnum and getfnum pick their candidates before they compare a
// stored name with the wanted one byte for byte. Equal names have equal fingerprints; unequal
// names may share one, which costs a comparison and never changes an answer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// 8 and 4 bytes of a name as one word, in the machine's order.
namespace name_words {

inline uint64_t word_at(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

inline uint64_t half_at(const char* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

} // namespace name_words

namespace fingerprint_detail {

using name_words::half_at, name_words::word_at;

inline constexpr uint64_t seed = 0x9E3779B97F4A7C15u, spread = 0xC2B2AE3D27D4EB4Fu;

// A word mixed into h: the multiplication carries each bit of it into the bits above, the
// shift brings the upper half down, so that every bit of the word reaches the lower half.
inline uint64_t mix(uint64_t h, uint64_t word) {
    h ^= word;
    h ^= h >> 32;
    return h * spread;
}

// The hash of the words before the last eight bytes of a name longer than 8 (the length
// counted in), and its last word, which overlaps the one before when n is not a multiple of 8.
inline uint64_t long_name_hash(const char* name, std::size_t n, uint64_t& last) {
    uint64_t h = n * seed;
    for (std::size_t i = 8; i < n; i += 8)
        h = mix(h, word_at(name + i - 8));
    last = word_at(name + n - 8);
    return h;
}

inline uint32_t finish(uint64_t h, uint64_t last) {
    h = mix(h, last);
    return static_cast<uint32_t>(h ^ h >> 32);
}

} // namespace fingerprint_detail

// A 32-bit hash of n bytes, read a word at a time: a name of up to 8 bytes is its bytes as
// one word, zero-filled. Every byte counts, the length too, and none outside the name is read.
inline uint32_t name_fingerprint(const char* name, std::size_t n) {
    using namespace fingerprint_detail;
    uint64_t last = 0;
    if (n > 8) {
        const uint64_t h = long_name_hash(name, n, last);
        return finish(h, last);
    }
    // Two halves that overlap below 8 bytes, the overlap shifted out of the second; below 4,
    // the first, middle and last bytes, which then are all of them.
    if (n >= 4)
        last = half_at(name) | half_at(name + n - 4) >> (8 * (8 - n)) << 32;
    else if (n > 0)
        last = static_cast<uint64_t>(static_cast<unsigned char>(name[0])) |
               static_cast<uint64_t>(static_cast<unsigned char>(name[n / 2])) << (8 * (n / 2)) |
               static_cast<uint64_t>(static_cast<unsigned char>(name[n - 1])) << (8 * (n - 1));
    return finish(n * seed, last);
}
// name_fingerprint of the first n bytes of a block that holds at least 8: a short name is
// read as one word, the bytes behind it masked off.
inline uint32_t block_fingerprint(const char* block, std::size_t n) {
    using namespace fingerprint_detail;
    if (std::endian::native != std::endian::little || n > 8) return name_fingerprint(block, n);
    const uint64_t kept = (uint64_t{1} << (4 * n) << (4 * n)) - 1;
    return finish(n * seed, word_at(block) & kept);
}
// name_fingerprint of a NUL-terminated name, whose length goes to length.
inline uint32_t text_fingerprint(const char* name, std::size_t& length) {
    length = std::strlen(name);
    return name_fingerprint(name, length);
}

// For tests: while set, the lookups take their fingerprints from it instead, so that a test
// can make names collide. Set it before opendb and clear it after closedb.
extern uint32_t (*fingerprint_seam)(const char* name, std::size_t n);
