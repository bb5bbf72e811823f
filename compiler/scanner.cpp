#include "compiler/scanner.h"

void scan_begin(scan_state& ss, host::stream* src) {
    ss.src = src;
    ss.tok = ss.buffer;
    ss.delims = &delimiters::line;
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

// Copies the plain bytes read ahead, which get_token would store one by one, to p as far as
// full, the token buffer's last place; the new end of the token.
char* take_plain(scan_state& ss, const delimiter_set& delims, char* p, const char* full) {
    const char* run = nullptr;
    std::size_t n = host::ahead(ss.src, &run);
    const auto room = static_cast<std::size_t>(full - p);
    if (n > room) n = room;
    std::size_t k = 0;
    for (; k < n && delims.plain(run[k]); ++k)
        p[k] = run[k];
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
    const delimiter_set& delims = *ss.delims;
    const char* const full = ss.buffer + (ss.room - 1);
    char* p = ss.tok;
    *p = '\0';
    for (;;) {
        p = take_plain(ss, delims, p, full);
        int c = next_char(ss);
        if (c == host::end_of_input) return end_token(ss, p, no_token);
        if (delims.ends_token(c)) return end_token(ss, p, c);
        if (c == '\\') {
            // The next character is stored as it is, even a delimiter or a backslash; a
            // newline continues the line.
            c = next_char(ss);
            if (c == host::end_of_input) return end_token(ss, p, no_token);
            if (c == '\n') continue;
        }
        if (p >= full) return end_token(ss, p, no_token);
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
