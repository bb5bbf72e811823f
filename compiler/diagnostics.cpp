#include "compiler/diagnostics.h"

#include "compiler/scan_state.h"
#include "support/host.h"

#include <charconv>

namespace {

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233"
    "34353637383940414243444546474849505152535455565758596061626364656667"
    "6869707172737475767778798081828384858687888990919293949596979899";

// The two digits of n, below 100, at out.
void put_pair(char* out, uint32_t n) {
    std::memcpy(out, digit_pairs + 2 * n, 2);
}

// The decimal text of n at out, where 11 bytes are free; its end. Line and record numbers
// are mostly below 100000, which take a few multiplications instead of std::to_chars' loops.
char* put_decimal(char* out, int32_t n) {
    if (n < 0 || n >= 100000) return std::to_chars(out, out + 11, n).ptr;
    const auto u = static_cast<uint32_t>(n);
    if (u < 10) {
        *out = static_cast<char>('0' + u);
        return out + 1;
    }
    if (u < 100) {
        put_pair(out, u);
        return out + 2;
    }
    if (u < 1000) {
        *out = static_cast<char>('0' + u / 100);
        put_pair(out + 1, u % 100);
        return out + 3;
    }
    if (u < 10000) {
        put_pair(out, u / 100);
        put_pair(out + 2, u % 100);
        return out + 4;
    }
    *out = static_cast<char>('0' + u / 10000);
    put_pair(out + 1, u / 100 % 100);
    put_pair(out + 3, u % 100);
    return out + 5;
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
