// The attrcomp program: command line, error stream, dictionary, compile, and the compiled
// attribute file written only after a compile without a single diagnostic.
#pragma once

#include <cstdint>

// Runs the program on its command line (argc arguments, the program's name first, which may
// be missing); every way out goes through pexit.
[[noreturn]] void attrcomp_main(int argc, const char* const* argv);

// The variable's value, or null when it is unset or empty; exists tells whether it is set.
const char* env_get(const char* name, int16_t& exists);
// A new copy of path with 'l' in front of its last component.
char* l_prefixed(const char* path);

// Forgets everything a run left behind (dictionary, catalogue, files, compiled model), for
// programs that run attrcomp more than once in one process. Call it before anything else is
// opened.
void attrcomp_reset();
