// Byte routines whose rules differ from the standard library's.
#pragma once

#include <cstdint>

// Length of the first n bytes of s without trailing blanks and NULs.
int trimlen(const char* s, int n);

// n > 0: compares exactly n bytes, NUL not special; n <= 0: compares up to and including the
// first NUL. The difference a[i] - b[i] of the first differing bytes, taken as signed 8-bit
// values, else 0.
int scomp(const char* a, const char* b, int n);
