// Which system the tests run on, for the tests of what exists on one system only: such a test
// says so and is skipped on the other.
#pragma once

#include <string>

namespace testing_util {

#ifdef _WIN32
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

// Standard error as GoogleTest gives back what a death test or CaptureStderr caught of the
// bytes written: on Windows it reads them back in text mode, where each CR LF becomes LF.
inline std::string as_captured(std::string written) {
    if (on_windows)
        for (std::size_t at = written.find("\r\n"); at != std::string::npos;
             at = written.find("\r\n", at))
            written.erase(at, 1);
    return written;
}

} // namespace testing_util
