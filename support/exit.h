// The single way out of the program.
#pragma once

#include <cstdint>

// Closes every registered file, makes the error log (when there is one) the standard error
// for whatever the run time still writes there, and ends the process with the status.
[[noreturn]] void pexit(int16_t status);

// A last check of the program's own before pexit closes anything: it is given the status and
// returns the status to end with. pexit makes it once; null for none.
void set_exit_check(int16_t (*check)(int16_t status));
