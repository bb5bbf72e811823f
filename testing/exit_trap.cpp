/*
 * Points two hooks in host::seams at test functions and sets them to null on destruction. Nothing
 * is saved, so only one trap may live at a time.
 */
#include "testing/exit_trap.h"

#include "support/host.h"

namespace testing_util {

namespace {

[[noreturn]] void throw_exit(int status) {
    throw program_exit{status};
}

int ticking_clock() {
    static int tick = 0;
    // Runs 0 to 59 and starts over, like the seconds of a clock.
    return tick++ % 60;
}

} // namespace

exit_trap::exit_trap() {
    host::seams.exit = throw_exit;
    host::seams.clock_seconds = ticking_clock;
}

exit_trap::~exit_trap() {
    host::seams.exit = nullptr;
    host::seams.clock_seconds = nullptr;
}

int exit_status_of(const std::function<void()>& fn) {
    exit_trap trap;
    try {
        fn();
    } catch (const program_exit& e) {
        return e.status;
    }
    return -1;
}

} // namespace testing_util
