#include "compiler/scanner.h"

#include <cstring>

void scan_begin(scan_state& ss, host::stream* src) {
    ss.src = src;
    ss.tok = ss.buffer;
    ss.delims = "\n";
    ss.room = token_room;
    ss.stored = 0;
    ss.buffer[0] = '\0';
    ss.line_no = 1;
}

int next_sig(scan_state& ss) {
    for (;;) {
        int c = next_char(ss);
        if (c == ' ' || c == '\t') continue;
        if (c == '\\') {
            c = next_char(ss);
            if (c == '\n') continue;
            return c;
        }
        if (c == '\n') ss.last_delim = '\n';
        return c;
    }
}

namespace {

// Copies the bytes read ahead that get_token would store one by one, none of them in special,
// to p while the token buffer has room; the new end of the token.
char* take_plain(scan_state& ss, const char_set& special, char* p) {
    const char* run = nullptr;
    std::size_t n = host::ahead(ss.src, &run);
    if (n == 0) return p;
    const auto room = static_cast<std::size_t>(ss.room - 1 - (p - ss.buffer));
    if (n > room) n = room;
    std::size_t k = 0;
    while (k < n && !special.has(static_cast<unsigned char>(run[k])))
        ++k;
    std::memcpy(p, run, k);
    host::skip(ss.src, k);
    return p + k;
}

// Ends the token at p; get_token's result.
int end_token(scan_state& ss, char* p, int delim) {
    *p = '\0';
    ss.stored = static_cast<int16_t>(p - ss.tok);
    ss.last_delim = delim == no_token ? 0 : delim;
    return delim;
}

} // namespace

int get_token(scan_state& ss) {
    const token_sets& sets = sets_for(ss.delimiter_cache, ss.delims);
    const char_set& stop = sets.stop;
    const char_set& special = sets.special;
    char* p = ss.tok;
    *p = '\0';
    bool pending_backslash = false;
    for (;;) {
        if (!pending_backslash) p = take_plain(ss, special, p);
        int c = next_char(ss);
        if (c == host::end_of_input) return end_token(ss, p, no_token);
        if (pending_backslash) {
            pending_backslash = false;
            if (c == '\n') continue;
        } else if (stop.has(c)) {
            return end_token(ss, p, c);
        } else if (c == '\\') {
            pending_backslash = true;
            continue;
        }
        if (p - ss.buffer >= ss.room - 1) return end_token(ss, p, no_token);
        *p++ = static_cast<char>(c);
    }
}

int read_word(scan_state& ss, int first) {
    if (first == host::end_of_input || first == '\n') {
        *ss.tok = '\0';
        return no_token;
    }
    *ss.tok++ = static_cast<char>(first);
    int delim = get_token(ss);
    --ss.tok;
    return delim;
}
