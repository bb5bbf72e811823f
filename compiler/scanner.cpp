#include "compiler/scanner.h"

void scan_begin(scan_state& ss, host::stream* src) {
    ss.src = src;
    ss.tok = ss.buffer;
    ss.delims = &delimiters::line;
    ss.stored = 0;
    ss.buffer[0] = '\0';
    ss.line_no = 1;
}

int next_sig_rest(scan_state& ss) {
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

// Ends the token at p; get_token's result.
int end_token(scan_state& ss, char* p, int delim) {
    *p = '\0';
    ss.stored = static_cast<int16_t>(p - ss.tok);
    ss.last_delim = delim == no_token ? 0 : delim;
    return delim;
}

// Copies the plain bytes read ahead to p as far as full, the token buffer's last place, and
// takes them from the source; the new end of the token. delim receives the delimiter that
// follows them when it is read ahead too and ends the token as it stands (it is taken as
// well), and otherwise no_token. Inlined in both places, so that get_token's common case
// makes no call but the copy's.
[[gnu::always_inline]] inline char* take_plain(scan_state& ss, const delimiter_set& delims, char* p,
                                               const char* full, int& delim) {
    const char* run = nullptr;
    const std::size_t ahead = host::ahead(ss.src, &run);
    const auto room = static_cast<std::size_t>(full - p);
    const std::size_t k = delims.copy_plain(run, ahead < room ? ahead : room, p);
    delim = no_token;
    if (k < ahead && delims.ends_token_as_read(run[k])) {
        delim = static_cast<unsigned char>(run[k]);
        if (delim == '\n') ++ss.line_no;
        host::skip(ss.src, k + 1);
    } else {
        host::skip(ss.src, k);
    }
    return p + k;
}

// get_token from p on, c being the character after the plain bytes, when it does not end the
// token: that character, then the next plain run and the character after it, and so on.
[[gnu::noinline]] int get_token_rest(scan_state& ss, char* p, int c) {
    const delimiter_set& delims = *ss.delims;
    const char* const full = ss.buffer + (token_room - 1);
    for (;;) {
        if (c == host::end_of_input) return end_token(ss, p, no_token);
        if (delims.ends_token(c)) return end_token(ss, p, c);
        bool stored = true;
        if (c == '\\') {
            // The next character is stored as it is, even a delimiter or a backslash; a
            // newline continues the line.
            c = next_char(ss);
            if (c == host::end_of_input) return end_token(ss, p, no_token);
            stored = c != '\n';
        }
        if (stored) {
            if (p >= full) return end_token(ss, p, no_token);
            *p++ = static_cast<char>(c);
        }
        int delim;
        p = take_plain(ss, delims, p, full, delim);
        if (delim != no_token) return end_token(ss, p, delim);
        c = next_char(ss);
    }
}

} // namespace

int get_token(scan_state& ss) {
    int delim;
    char* p = take_plain(ss, *ss.delims, ss.tok, ss.buffer + (token_room - 1), delim);
    if (delim != no_token) return end_token(ss, p, delim);
    // Mostly a line end that the stream translates.
    const int c = next_char(ss);
    if (c != host::end_of_input && ss.delims->ends_token(c)) return end_token(ss, p, c);
    return get_token_rest(ss, p, c);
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
