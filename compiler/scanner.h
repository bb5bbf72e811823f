// The attribute source, character by character and word by word, and the diagnostics: one
// line "line %d: %s." each, then back to the single recovery point.
#pragma once

#include "support/host.h"

#include <cstddef>
#include <cstdint>

inline constexpr int token_room = 256;
// get_token's result when no delimiter ended the token: the end of input, or a token too
// long for the buffer.
inline constexpr int no_token = -1;

struct scan_state {
    host::stream* src;
    char* tok;          // where the current token starts; callers may place characters there
    const char* delims; // the characters that end the next token
    int16_t room;       // capacity of the token buffer
    int16_t stored;     // characters the last get_token stored behind tok; a NUL counts
    char buffer[token_room];
};

// Where every diagnostic goes: the error file, or standard error. Chosen by the driver.
extern host::stream* err_stream;
// Number of the source line being read; every newline read adds 1. Kept wider than 16 bits
// so that diagnostics on very long sources do not wrap.
extern int32_t line_no;
// The delimiter that ended the last get_token (0 when it returned no_token), or a newline
// that next_sig returned.
extern int last_delim;
extern int16_t compile_failed;
// Scratch space for a diagnostic with arguments; texts that would be longer are cut.
extern char message_buffer[128];

// What compile_error throws: it lands at the recovery point of whoever is running (the
// statement loop, or the driver while it writes the compiled file).
struct compile_error_raised {};

// Sets the scanner up over an open source: line 1, tok at the start of the buffer.
void scan_begin(scan_state& ss, host::stream* src);

// The next byte 0..255, or host::end_of_input.
inline int next_char(host::stream* src) {
    int c = host::getc(src);
    if (c == '\n') ++line_no;
    return c;
}
// The next significant character: blanks, tabs and backslash-newline skipped; a backslash
// takes the next character literally.
int next_sig(host::stream* src);
// Reads the rest of a token behind the characters already at tok, up to one of delims;
// returns that delimiter (consumed, not stored) or no_token.
int get_token(scan_state& ss);
// Places first at tok and reads the rest of the word behind it; tok is left at the word's
// start. Returns get_token's result. An end of input or a newline in first places nothing:
// the token is empty and the result is no_token.
int read_word(scan_state& ss, int first);

[[noreturn]] void syntax_error(scan_state& ss);
[[noreturn]] void compile_error(const char* text);
// compile_error with a text formatted into message_buffer.
[[noreturn]] void compile_errorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A zero-filled block that lives until compile_release; "Insufficient memory for successful
// compile" when there is none.
void* compile_alloc(std::size_t size);
// A NUL-terminated copy of text in a block of its own length plus one.
char* compile_copy(const char* text);
// The address a block of compile_alloc stands at in the compiled file: the same inputs always
// give the same addresses, and none is 0.
uint32_t compiled_address(const void* block);
// Frees every block and resets the program-wide scanner values, for programs that compile
// more than once in one process.
void compile_release();
