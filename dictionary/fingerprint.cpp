// The fingerprint of a name; the two lookup indexes keep their candidates by it.
#include "dictionary/fingerprint.h"

uint32_t (*fingerprint_seam)(const char* name, std::size_t n) = nullptr;

uint32_t name_fingerprint(const char* name, std::size_t n) {
    uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return h;
}

uint32_t text_fingerprint(const char* name, std::size_t& length) {
    uint32_t h = 2166136261u;
    const char* p = name;
    for (; *p; ++p)
        h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    length = static_cast<std::size_t>(p - name);
    return h;
}
