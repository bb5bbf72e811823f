// The attribute source, character by character and word by word. Which characters end a word
// is chosen by the caller before each read; the scanner holds no grammar of its own.
#pragma once

#include "compiler/scan_state.h"
#include "support/host.h"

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
// The next significant character: blanks, tabs and backslash-newline skipped; a backslash
// takes the next character literally.
int next_sig(scan_state& ss);
// Reads the rest of a token behind the characters already at tok, up to one of delims;
// returns that delimiter (consumed, not stored) or no_token.
int get_token(scan_state& ss);
// Places first at tok and reads the rest of the word behind it; tok is left at the word's
// start. Returns get_token's result. An end of input or a newline in first places nothing:
// the token is empty and the result is no_token.
int read_word(scan_state& ss, int first);
