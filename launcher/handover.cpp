/*
 * Measures the arguments against the command line's limit before the hand-over, and turns a failed
 * exec's error number into the text to print.
 */
#include "launcher/handover.h"

#include <cerrno>
#include <cstring>

namespace redirx {

bool fits_command_line(const char* const* args) {
    std::size_t length = 0;
    for (; *args; ++args) {
        length += 1 + std::strlen(*args);
        // Leaves at the first excess, so later arguments are never measured.
        if (length > command_line_max) return false;
    }
    return true;
}

std::string_view exec_failure_message(int err) {
    switch (err) {
    case ENOMEM: return "\r\nerror 2005: Not enough memory on exec\r\n";
    case E2BIG: return "\r\nerror 2007: Bad environment on exec\r\n";
    default: return "\r\nerror 2006: Bad format on exec\r\n";
    }
}

} // namespace redirx
