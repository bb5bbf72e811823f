/*
 * Trims and compares byte ranges by index, without allocating or changing them.
 */
#include "support/bytes.h"

int trimlen(const char* s, int n) {
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0'))
        --n;
    return n;
}

int scomp(const char* a, const char* b, int n) {
    for (int i = 0;; ++i) {
        // Tested before the read, so byte n is not touched.
        if (n > 0 && i == n) return 0;
        auto x = static_cast<int8_t>(a[i]), y = static_cast<int8_t>(b[i]);
        if (x != y) return x - y;
        if (n <= 0 && x == 0) return 0;
    }
}
