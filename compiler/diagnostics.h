// Compile diagnostics: one line "line %d: %s." each on the error stream, the line being the
// one on which the error was found. A routine that meets an error reports it here and returns
// the failure to its caller, which passes it on; the statement loop recovers.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

struct scan_state;

// A diagnostic's text is cut to this many bytes, its NUL included.
inline constexpr std::size_t message_room = 128;

// One piece of a diagnostic's text: a text, or a number in decimal.
class message_piece {
  public:
    message_piece(const char* text) : text_(text) {}
    message_piece(int number);
    message_piece(const message_piece&) = delete; // a number's text is in the piece itself
    message_piece& operator=(const message_piece&) = delete;
    std::string_view text() const { return text_; }

  private:
    char digits_[12];
    std::string_view text_;
};

// Each reports a diagnostic and returns false, the failure for its caller to pass on.
[[nodiscard]] bool compile_error(scan_state& ss, const char* text);
// compile_error with the text made of the pieces, one after the other:
// compile_error(ss, {"The field name, ", name, " is not a member of record number ", r}).
[[nodiscard]] bool compile_error(scan_state& ss, std::initializer_list<message_piece> text);
// A syntax error about the token at tok: its first 19 characters are shown.
[[nodiscard]] bool syntax_error(scan_state& ss);
