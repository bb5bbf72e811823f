// Handing the process over to the program: the command line it gets and what is said when
// the exec fails.
#pragma once

#include <cstddef>
#include <string_view>

namespace redirx {

// The longest command line the arguments may make, one blank before each of them.
inline constexpr std::size_t command_line_max = 125;

// Whether the null-terminated argument list fits on the command line.
bool fits_command_line(const char* const* args);

// The message written to standard output when the exec failed with the error number err.
std::string_view exec_failure_message(int err);

} // namespace redirx
