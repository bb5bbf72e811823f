#include "compiler/delimiter_sets.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::size_t delimiter_set::copy_plain(const char* from, std::size_t n, char* to) const {
    std::size_t k = 0;
#if defined(__SSE2__)
    if (by_blocks_) {
        for (; k + 16 <= n; k += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), block);
            __m128i hit = _mm_setzero_si128();
#pragma GCC unroll 8
            for (const auto& stop : stops_)
                hit = _mm_or_si128(
                    hit,
                    _mm_cmpeq_epi8(block, _mm_load_si128(reinterpret_cast<const __m128i*>(stop))));
            if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit)))
                return k + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
#endif
    for (; k < n && plain(from[k]); ++k)
        to[k] = from[k];
    return k;
}
