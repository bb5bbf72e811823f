// In-process runs of code that ends the program: while an exit_trap lives, the program exit
// throws program_exit instead of ending the test process, and the clock behind the
// five-second wait ticks at every reading.
#pragma once

#include <functional>

namespace testing_util {

struct program_exit {
    int status;
};

class exit_trap {
  public:
    exit_trap();
    ~exit_trap();
    exit_trap(const exit_trap&) = delete;
    exit_trap& operator=(const exit_trap&) = delete;
};

// Runs fn under an exit trap: the exit status it ended with, or -1 when it returned.
int exit_status_of(const std::function<void()>& fn);

} // namespace testing_util
