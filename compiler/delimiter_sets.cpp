#include "compiler/delimiter_sets.h"

#include <cstring>
#include <initializer_list>

namespace {

bool same_text(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b)
        if (*a == '\0') return true;
    return false;
}

// What get_token must see byte by byte besides the delimiters: a backslash, a newline (it
// counts lines) and what the stream translates.
constexpr const char* byte_by_byte = "\\\n\r\x1a";

} // namespace

char_set::char_set(const char* chars, const char* more) : in_{} {
    for (const char* list : {chars, more})
        for (const char* c = list; *c; ++c)
            in_[static_cast<unsigned char>(*c)] = true;
}

const token_sets& sets_for(delimiter_sets& cache, const char* delims) {
    for (const token_sets& k : cache.kept)
        if (k.delims == delims && same_text(k.text, delims)) return k;
    token_sets made{delims, "", char_set(delims), char_set(delims, byte_by_byte)};
    if (std::strlen(delims) >= sizeof made.text) {
        cache.fresh = made;
        return cache.fresh;
    }
    std::strcpy(made.text, delims);
    token_sets& slot = cache.kept[cache.next++ % delimiter_sets::kept_sets];
    slot = made;
    return slot;
}
