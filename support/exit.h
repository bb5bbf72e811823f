// The single way out of the program.
#pragma once

#include <cstdint>

// Closes every registered file, makes the error log (when there is one) the standard error
// for whatever the run time still writes there, and ends the process with the status.
[[noreturn]] void pexit(int16_t status);
