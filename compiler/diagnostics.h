// Compile diagnostics: one line "line %d: %s." each on the error stream, the line being the
// one on which the error was found. A routine that meets an error reports it here and returns
// the failure to its caller, which passes it on; the statement loop recovers.
#pragma once

#include <cstddef>
#include <cstring>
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

// A diagnostic line being put together in one buffer: "line N: ", its text, cut to
// message_room - 1 bytes, and ".\n" when it is written.
class diagnostic_line {
  public:
    explicit diagnostic_line(const scan_state& ss);
    // Appends as much of the piece as there is room for. Inlined, so that a piece whose length
    // is known when the program is compiled is copied in a few moves.
    void append(const message_piece& piece) {
        const std::string_view t = piece.text();
        const std::size_t left = message_room - 1 - used_;
        if (t.size() <= left) {
            std::memcpy(message_ + used_, t.data(), t.size());
            used_ += t.size();
        } else {
            std::memcpy(message_ + used_, t.data(), left);
            used_ += left;
        }
    }
    // Ends the line and writes it to the error stream; false, the diagnostic's result.
    bool write(scan_state& ss);

  private:
    static constexpr std::size_t prefix_room = sizeof "line -2147483648: " - 1;
    char bytes_[prefix_room + message_room + 2];
    char* message_;
    std::size_t used_ = 0;
};

// Each reports a diagnostic and returns false, the failure for its caller to pass on.
[[nodiscard]] bool compile_error(scan_state& ss, const char* text);
// compile_error with the text made of the pieces, one after the other:
// compile_error(ss, "The field name, ", name, " is not a member of record number ", r).
// Inlined, so that the lengths of literal pieces are known when the program is compiled.
template <typename... Pieces>
[[nodiscard, gnu::always_inline]] inline bool compile_error(scan_state& ss,
                                                            const Pieces&... pieces) {
    diagnostic_line line(ss);
    (line.append(pieces), ...);
    return line.write(ss);
}
// A syntax error about the token at tok: its first 19 characters are shown.
[[nodiscard]] bool syntax_error(scan_state& ss);
