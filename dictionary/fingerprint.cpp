// The fingerprints of names and the chains the two lookup indexes keep them in.
#include "dictionary/fingerprint.h"

#include "dictionary/dictionary_state.h"

uint32_t (*fingerprint_seam)(const char* name, std::size_t n) = nullptr;

uint32_t name_fingerprint(const char* name, std::size_t n) {
    uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return h;
}

namespace dict {

uint32_t fingerprint(const char* name, std::size_t n) {
    return fingerprint_seam ? fingerprint_seam(name, n) : name_fingerprint(name, n);
}

int32_t chains_for(int32_t n) {
    int32_t c = 1;
    while (c < n)
        c *= 2;
    return c;
}

uint32_t chain_of(uint32_t print, uint32_t salt, uint32_t mask) {
    uint32_t h = print ^ salt * 0x9E3779B1u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h & mask;
}

} // namespace dict
