// Compile diagnostics: one line "line %d: %s." each on the error stream, the line being the
// one on which the error was found. A routine that meets an error reports it here and returns
// the failure to its caller, which passes it on; the statement loop recovers.
#pragma once

#include <cstddef>

struct scan_state;

// A diagnostic's text is cut to this many bytes, its NUL included.
inline constexpr std::size_t message_room = 128;

// Each reports a diagnostic and returns false, the failure for its caller to pass on.
[[nodiscard]] bool compile_error(scan_state& ss, const char* text);
// compile_error with a text formatted from format and its arguments.
[[nodiscard]] bool compile_errorf(scan_state& ss, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// A syntax error about the token at tok: its first 19 characters are shown.
[[nodiscard]] bool syntax_error(scan_state& ss);
