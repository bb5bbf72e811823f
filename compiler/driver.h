// The attrcomp program: command line, error stream, dictionary, compile, and the compiled
// attribute file written only after a compile without a single diagnostic.
#pragma once

#include "compiler/output.h" // env_get, for the driver's callers

#include <cstdint>

struct scan_state;

// Runs the program on its command line (argc arguments, the program's name first, which may
// be missing) with a state of its own; every way out goes through pexit.
[[noreturn]] void attrcomp_main(int argc, const char* const* argv);
// The same with the caller's state, which must be new: for tests that look at it as it goes.
[[noreturn]] void attrcomp_main(scan_state& ss, int argc, const char* const* argv);

// A new copy of path with 'l' in front of its last component; null when there is no memory
// for it (the diagnostic reported).
[[nodiscard]] char* l_prefixed(scan_state& ss, const char* path);

// Forgets what a run left in the program-wide modules (dictionary, catalogue, files), for
// programs that run attrcomp more than once in one process. Call it before anything else is
// opened.
void attrcomp_reset();
