// The error selector of the command line: the number that says what standard error becomes.
#pragma once

#include <cstdint>
#include <string_view>

namespace redirx {

// Reads text as a decimal conversion does: blanks and tabs are skipped, one '+' or '-' is
// taken, then digits up to the first other character. Text without digits reads as 0. The
// value wraps to 16 bits.
int16_t read_selector(std::string_view text);

} // namespace redirx
