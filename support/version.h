// The "-version" request of the command line.
#pragma once

#include <cstdint>

// The edition label of the version line.
extern const char* edition_label;

// With exactly one argument, "-version", prints the version line on standard output and ends
// the program with status 0; otherwise returns at once.
void show_version(int argc, const char* const* argv);
