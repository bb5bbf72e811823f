// The attribute source, character by character and word by word. Which characters end a word
// is chosen by the caller before each read; the scanner holds no grammar of its own.
#pragma once

#include "compiler/scan_state.h"
#include "support/host.h"

#include <cstddef>
#include <cstring>

// Whether text, up to its NUL, is the keyword: strcmp's equality, for a keyword known when
// the program is compiled. No byte of text behind a difference is read.
template <std::size_t N>
bool is_keyword(const char* text, const char (&keyword)[N]) {
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i)
        if (text[i] != keyword[i]) return false;
    return true;
}

// read_word of a word known beforehand, where it lies: when first and the bytes read ahead
// are the keyword, plain bytes of the current delimiter set, followed by a delimiter that ends
// the token as it stands, takes them and leaves the scanner as read_word would, delim
// receiving that delimiter. Otherwise it takes nothing and returns false.
template <std::size_t N>
bool read_keyword(scan_state& ss, int first, const char (&keyword)[N], int& delim) {
    constexpr std::size_t rest = N - 2; // the keyword's bytes after the first
    const char* run;
    if (first != static_cast<unsigned char>(keyword[0]) || host::ahead(ss.src, &run) <= rest ||
        ss.tok + N > ss.buffer + token_room)
        return false;
    const delimiter_set& delims = *ss.delims;
#pragma GCC unroll 16
    for (std::size_t i = 0; i < rest; ++i)
        if (run[i] != keyword[i + 1] || !delims.plain(run[i])) return false;
    if (!delims.ends_token_as_read(run[rest])) return false;
    delim = static_cast<unsigned char>(run[rest]);
    if (delim == '\n') ++ss.line_no;
    host::skip(ss.src, rest + 1);
    std::memcpy(ss.tok, keyword, N);
    ss.stored = static_cast<int16_t>(rest);
    ss.last_delim = delim;
    return true;
}

// get_token's result when no delimiter ended the token: the end of input, or a token too
// long for the buffer.
inline constexpr int no_token = -1;

// Sets the scanner up over an open source: line 1, tok at the start of the buffer.
void scan_begin(scan_state& ss, host::stream* src);

// The next byte 0..255, or host::end_of_input.
inline int next_char(scan_state& ss) {
    int c = host::getc(ss.src);
    if (c == '\n') ++ss.line_no;
    return c;
}
// next_sig for every character that is not simply the next one read ahead.
int next_sig_rest(scan_state& ss);
// The next significant character: blanks, tabs and backslash-newline skipped; a backslash
// takes the next character literally.
inline int next_sig(scan_state& ss) {
    const char* run;
    if (host::ahead(ss.src, &run) > 0) {
        // Above the blank, and not a backslash: the character itself.
        const auto c = static_cast<unsigned char>(*run);
        if (c > ' ' && c != '\\') {
            host::skip(ss.src, 1);
            return c;
        }
    }
    return next_sig_rest(ss);
}
// Reads the rest of a token behind the characters already at tok, up to one of delims;
// returns that delimiter (consumed, not stored) or no_token.
int get_token(scan_state& ss);
// Places first at tok and reads the rest of the word behind it; tok is left at the word's
// start. Returns get_token's result. An end of input or a newline in first places nothing:
// the token is empty and the result is no_token.
int read_word(scan_state& ss, int first);
