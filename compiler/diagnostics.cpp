#include "compiler/diagnostics.h"

#include "compiler/scan_state.h"
#include "support/host.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr char prefix_start[] = "line ";
constexpr std::size_t prefix_room = sizeof "line -2147483648: " - 1;

// A diagnostic line is made in one buffer and written at once: its prefix, then its text
// (the message buffer), then ".\n".
struct diagnostic_line {
    char bytes[prefix_room + message_room + 2];
    char* message;

    explicit diagnostic_line(const scan_state& ss) {
        // The newline that ends the offending line may have been read and counted already.
        const int32_t n = ss.last_delim == '\n' ? ss.line_no - 1 : ss.line_no;
        std::memcpy(bytes, prefix_start, sizeof prefix_start - 1);
        char* p = std::to_chars(bytes + sizeof prefix_start - 1, bytes + prefix_room, n).ptr;
        *p++ = ':';
        *p++ = ' ';
        message = p;
    }
    // Ends the line after the message's first n bytes and writes it.
    bool write(scan_state& ss, std::size_t n) {
        char* end = message + n;
        *end++ = '.';
        *end++ = '\n';
        host::fwrite(bytes, 1, static_cast<std::size_t>(end - bytes), ss.err_stream);
        return false;
    }
};

} // namespace

message_piece::message_piece(int number)
    : text_(digits_, static_cast<std::size_t>(
                         std::to_chars(digits_, digits_ + sizeof digits_, number).ptr - digits_)) {}

bool compile_error(scan_state& ss, const char* text) {
    diagnostic_line line(ss);
    std::size_t n = std::strlen(text);
    if (n > message_room - 1) n = message_room - 1;
    std::memcpy(line.message, text, n);
    return line.write(ss, n);
}

bool compile_error(scan_state& ss, std::initializer_list<message_piece> text) {
    diagnostic_line line(ss);
    std::size_t n = 0;
    for (const message_piece& piece : text) {
        const std::string_view t = piece.text();
        const std::size_t k = std::min(t.size(), message_room - 1 - n);
        std::memcpy(line.message + n, t.data(), k);
        n += k;
    }
    return line.write(ss, n);
}

bool syntax_error(scan_state& ss) {
    ss.tok[19] = '\0';
    if (ss.tok[0] == '\0')
        return compile_error(ss, "A syntax error occurred at or near the end of the line");
    return compile_error(ss, {"A syntax error occurred near the string <", ss.tok, ">"});
}
