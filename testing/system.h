// Which system the tests run on, for the tests of what exists on one system only: such a test
// says so and is skipped on the other.
#pragma once

namespace testing_util {

#ifdef _WIN32
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

} // namespace testing_util
