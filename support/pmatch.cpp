#include "support/pmatch.h"

namespace {

// Pattern characters compare as signed bytes, as the DOS compiler's char did; a step's text
// character is taken by its low seven bits, so the two never meet above 127.
int pattern_char(char c) {
    return static_cast<signed char>(c);
}

int step_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return 0;
    const int low = byte & 0x7F;
    return low == 0 ? 128 : low;
}

bool rest_is_blank(const char* s) {
    while (*s == ' ')
        ++s;
    return *s == '\0';
}

// The bracket list at p (just after the '['): where the pattern goes on after the ']', or
// null when c is not in the list or the list does not end.
const char* match_list(const char* p, int c) {
    bool hit = false;
    int last = 0x7FFF; // above every character
    for (;;) {
        const char e = *p;
        if (e == '\0') return nullptr;
        if (e == ']') return hit ? p + 1 : nullptr;
        ++p;
        if (e != '-') {
            last = pattern_char(e);
            if (last == c) hit = true;
            continue;
        }
        // A '-' is a range from the last single character when that one is not above c;
        // otherwise it is passed over. A ']' never serves as the upper end: it closes.
        if (last <= c && *p != ']') {
            if (*p == '\0') return nullptr;
            if (c <= pattern_char(*p)) hit = true;
            ++p;
        }
    }
}

} // namespace

int pmatch(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) return 0;
    const char* s = text;
    const char* p = pattern;
    const int c = step_char(*s);
    switch (*p) {
    case '\0': return c == 0 || (c == ' ' && rest_is_blank(s + 1)) ? 1 : 0;
    case '*': return pstar(s, p + 1);
    case '?': return c == 0 ? 0 : pmatch(s + 1, p + 1);
    case '[': {
        if (c == 0) return 0;
        const char* next = match_list(p + 1, c);
        return next == nullptr ? 0 : pmatch(s + 1, next);
    }
    default: break;
    }
    if (pattern_char(*p) != c) return 0;
    // The ordinary characters that follow are compared byte for byte.
    for (++s, ++p;; ++s, ++p) {
        if (*p == '\0') return rest_is_blank(s) ? 1 : 0;
        if (*p == '*' || *p == '?' || *p == '[') return pmatch(s, p);
        if (*s != *p) return 0;
    }
}

int pstar(const char* text, const char* pattern) {
    if (text == nullptr || pattern == nullptr) return 0;
    if (*pattern == '\0') return 1;
    for (const char* s = text; *s != '\0'; ++s) {
        if (pmatch(s, pattern) != 0) return 1;
    }
    return 0;
}
