#include "compiler/diagnostics.h"

#include "compiler/scan_state.h"
#include "support/host.h"

#include <charconv>

diagnostic_line::diagnostic_line(const scan_state& ss) {
    // The newline that ends the offending line may have been read and counted already.
    const int32_t n = ss.last_delim == '\n' ? ss.line_no - 1 : ss.line_no;
    std::memcpy(bytes_, "line ", 5);
    message_ = std::to_chars(bytes_ + 5, bytes_ + prefix_room, n).ptr;
    *message_++ = ':';
    *message_++ = ' ';
}

bool diagnostic_line::write(scan_state& ss) {
    char* end = message_ + used_;
    *end++ = '.';
    *end++ = '\n';
    host::fwrite(bytes_, 1, static_cast<std::size_t>(end - bytes_), ss.err_stream);
    return false;
}

message_piece::message_piece(int number)
    : text_(digits_, static_cast<std::size_t>(
                         std::to_chars(digits_, digits_ + sizeof digits_, number).ptr - digits_)) {}

bool compile_error(scan_state& ss, const char* text) {
    return compile_error(ss, text, "");
}

bool syntax_error(scan_state& ss) {
    ss.tok[19] = '\0';
    if (ss.tok[0] == '\0')
        return compile_error(ss, "A syntax error occurred at or near the end of the line");
    return compile_error(ss, "A syntax error occurred near the string <", ss.tok, ">");
}
