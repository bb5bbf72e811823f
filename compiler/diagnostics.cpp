#include "compiler/diagnostics.h"

#include "compiler/scan_state.h"
#include "support/host.h"

#include <charconv>

namespace {

// The decimal text of n at out, where 11 bytes are free; its end. Unsigned, when it can be,
// since that conversion takes no sign.
char* put_decimal(char* out, int32_t n) {
    if (n >= 0) return std::to_chars(out, out + 11, static_cast<uint32_t>(n)).ptr;
    return std::to_chars(out, out + 11, n).ptr;
}

} // namespace

diagnostic_line::diagnostic_line(const scan_state& ss) {
    // The newline that ends the offending line may have been read and counted already.
    const int32_t n = ss.last_delim == '\n' ? ss.line_no - 1 : ss.line_no;
    std::memcpy(bytes_, "line ", 5);
    message_ = put_decimal(bytes_ + 5, n);
    *message_++ = ':';
    *message_++ = ' ';
}

bool diagnostic_line::write(scan_state& ss) {
    char* end = message_ + used_;
    *end++ = '.';
    *end++ = '\n';
    (void)host::put_line(ss.err_stream, bytes_, static_cast<std::size_t>(end - bytes_));
    return false;
}

message_piece::message_piece(int number)
    : text_(digits_, static_cast<std::size_t>(put_decimal(digits_, number) - digits_)) {}

bool compile_error(scan_state& ss, const char* text) {
    return compile_error(ss, text, "");
}

bool syntax_error(scan_state& ss) {
    ss.tok[19] = '\0';
    if (ss.tok[0] == '\0')
        return compile_error(ss, "A syntax error occurred at or near the end of the line");
    return compile_error(ss, "A syntax error occurred near the string <", ss.tok, ">");
}
